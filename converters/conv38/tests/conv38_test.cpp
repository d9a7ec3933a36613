// Conv38: runs of a melodic figure found and each note treated by its position in the figure.
#include <gtest/gtest.h>

#include "conv38/blob.h"
#include "conv38/conv38.h"
#include "convkit/testing/harness.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"

using namespace qv::conv;
namespace t = qv::convtest;
using t::BlockBuilder;
using t::CallSetup;

namespace {

std::optional<qv::EventRecord> Carried(const qv::EventRecord& r, uint8_t) {
    if (r.IsNote()) return t::NoteIdentity(r);  // velocity, duration and level may change
    if (r.IsTempo() || r.StatusType() == 0xE0) return std::nullopt;
    return r;
}

const t::ConverterSpec kSpec{"Conv38", qv::conv38::RunConv38, qv::conv38::kConv38Fields,
                             sizeof(qv::conv38::Conv38Blob), Carried};

// n-note figures rising by two semitones an eighth (60 ticks at division 120) apart.
t::BlobBuilder Rising(int n, int minimum, int maximum) {
    t::BlobBuilder b = t::NeutralBlob(kSpec);
    b.Set("figureNotes", n).Set("minOccurrences", minimum).Set("maxOccurrences", maximum);
    b.Fill("intervalMin", 2).Fill("intervalMax", 2).Fill("gapMin", 8).Fill("gapMax", 8);
    return b;
}

BlockBuilder Scale(int count, uint8_t first = 60) {
    BlockBuilder b;
    for (int i = 0; i < count; ++i) b.Note(uint32_t(i) * 60, uint8_t(first + 2 * i), 100, 50);
    return b;
}

std::vector<qv::EventRecord> Convert(const CallSetup& setup, const std::vector<qv::EventRecord>& in) {
    t::TestBlock block(in);
    EXPECT_EQ(t::Run(kSpec, block, setup), 1);
    return block.Records();
}

std::vector<int> Velocities(const std::vector<qv::EventRecord>& records) {
    std::vector<int> v;
    for (const auto& r : records)
        if (r.IsNote()) v.push_back(r.Velocity());
    return v;
}

}  // namespace

TEST(Conv38, OccurrencesAreFoundWhileTheirFirstKeyIsInRange) {
    // Sixteen eighths rising in whole tones: figures of four start at keys 60, 68, 76 and 84.
    // The first position gets 110 %. A key range ending at 70 stops the run after two figures,
    // which are still treated.
    struct Case { int highest; int treated; };
    for (const Case c : {Case{84, 4}, Case{70, 2}}) {
        t::BlobBuilder b = Rising(4, 2, 4);
        b.Set("lowestKey", 60).Set("highestKey", c.highest).Set("velocityFactor", 0, 110);
        std::vector<int> expected(16, 100);
        for (int i = 0; i < c.treated; ++i) expected[size_t(4 * i)] = 110;
        EXPECT_EQ(Velocities(Convert(CallSetup(b), Scale(16).RecordsWithEnd(960))), expected) << c.highest;
    }
}

TEST(Conv38, NoteOfAnotherChannelBreaksTheFigure) {
    t::BlobBuilder b = Rising(4, 2, 4);
    b.Set("velocityFactor", 0, 110);
    const auto plain = Scale(8).RecordsWithEnd(480);
    EXPECT_EQ(Velocities(Convert(CallSetup(b), plain)), (std::vector<int>{110, 100, 100, 100, 110, 100, 100, 100}));
    const auto broken = Scale(8).Note(90, 30, 100, 10, 1).Sorted().RecordsWithEnd(480);
    EXPECT_EQ(Velocities(Convert(CallSetup(b), broken)), std::vector<int>(9, 100));
}

TEST(Conv38, NoFigureOnTheDrumChannel) {
    // The same rising keys on channel 10 name drum sounds: no accent, no bend.
    t::BlobBuilder b = Rising(4, 2, 4);
    b.Set("velocityFactor", 0, 110).Set("bendOffset", 3, 6);
    BlockBuilder kit;
    for (int i = 0; i < 8; ++i) kit.Note(uint32_t(i) * 60, uint8_t(36 + 2 * i), 100, 50, 9);
    const auto in = kit.RecordsWithEnd(480);
    EXPECT_EQ(Convert(CallSetup(b), in), in);
}

TEST(Conv38, ChordNoteUnderTheHeadTakesNoPosition) {
    // A bass note at the head's tick, before it in the block: the figures still open at 60.
    t::BlobBuilder b = Rising(4, 2, 4);
    b.Set("velocityFactor", 0, 110).Set("markFlag", 1).Set("level", 2);
    BlockBuilder bass = BlockBuilder().Note(0, 40, 100, 50);
    for (int i = 0; i < 8; ++i) bass.Note(uint32_t(i) * 60, uint8_t(60 + 2 * i), 100, 50);
    const auto in = bass.RecordsWithEnd(480);
    const auto out = Convert(CallSetup(b), in);
    EXPECT_EQ(Velocities(out), (std::vector<int>{100, 110, 100, 100, 100, 110, 100, 100, 100}));
    EXPECT_EQ(out[0].TreatmentLevel(), 0) << "the bass note was not treated";
}

TEST(Conv38, OverlapBreaksTheFigureAndScaledFactorsStopAt400) {
    struct Case { const char* what; uint32_t firstDuration; int factor; int16_t depth; uint8_t first; };
    const Case cases[] = {
        {"a note ending where the next starts is part of the figure", 60, 110, 100, 33},
        {"a note sounding into the next breaks it", 61, 110, 100, 30},
        // 300 at depth 200 is 100 + 400, held at 400: four times, not five (which would reach 127).
        {"a scaled factor stops at 400", 60, 300, 200, 120},
    };
    for (const Case& c : cases) {
        t::BlobBuilder b = Rising(2, 1, 1);
        b.Set("velocityFactor", 0, c.factor);
        CallSetup setup(b);
        setup.global.pairs[kPairVelocity] = {c.depth, 0};
        const auto in = BlockBuilder().Note(0, 60, 30, c.firstDuration).Note(60, 62, 30, 50).RecordsWithEnd(200);
        EXPECT_EQ(Velocities(Convert(setup, in)), (std::vector<int>{c.first, 30})) << c.what;
    }
}

TEST(Conv38, DurationFactorIsClippedAtTheNextNoteAndScaledByTheGlobalDepth) {
    t::BlobBuilder b = Rising(2, 1, 1);
    b.Set("durationFactor", 0, 200).Set("velocityFactor", 1, 50);
    const auto in = Scale(2).RecordsWithEnd(110);
    struct Case { int16_t depth; uint32_t duration; uint8_t velocity; };
    // Depth 50 % halves each factor's distance from 100: 150 % and 75 %.
    for (const Case c : {Case{100, 60, 50}, Case{50, 60, 75}}) {
        CallSetup setup(b);
        setup.global.pairs[kPairDurations].depth = c.depth;
        setup.global.pairs[kPairVelocity].depth = c.depth;
        const auto out = Convert(setup, in);
        EXPECT_EQ(out[0], t::Note(0, 60, 100, c.duration)) << c.depth;
        EXPECT_EQ(out[1], t::Note(60, 62, c.velocity, 50)) << c.depth;
        EXPECT_EQ(out[2], t::End(110)) << c.depth;
    }
}

TEST(Conv38, TempoAtEachFirstNoteIsRestoredAtItsEnd) {
    t::BlobBuilder b = Rising(2, 1, 8);
    b.Set("tempoFactor", 0, 110);
    const auto in = BlockBuilder()
                        .Tempo(0, 100)
                        .Add(t::Note(0, 60, 90, 50))
                        .Add(t::Note(60, 62, 90, 50))
                        .Add(t::Note(120, 64, 90, 50))
                        .Add(t::Note(180, 66, 90, 60))
                        .RecordsWithEnd(240);
    const auto expected = BlockBuilder()
                              .Tempo(0, 110)
                              .Add(t::Note(0, 60, 90, 50))
                              .Tempo(50, 100)
                              .Add(t::Note(60, 62, 90, 50))
                              .Tempo(120, 110)
                              .Add(t::Note(120, 64, 90, 50))
                              .Tempo(170, 100)
                              .Add(t::Note(180, 66, 90, 60))
                              .RecordsWithEnd(240);
    EXPECT_EQ(Convert(CallSetup(b), in), expected);
}

TEST(Conv38, TempoStandingAtTheNoteEndIsKeptAndBecomesTheTempoInEffect) {
    t::BlobBuilder b = Rising(2, 1, 8);
    b.Set("tempoFactor", 0, 110);
    const auto in = BlockBuilder()
                        .Tempo(0, 100)
                        .Add(t::Note(0, 60, 90, 50))
                        .Tempo(50, 90)
                        .Add(t::Note(60, 62, 90, 50))
                        .Add(t::Note(120, 64, 90, 50))
                        .Add(t::Note(180, 66, 90, 60))
                        .RecordsWithEnd(240);
    const auto expected = BlockBuilder()
                              .Tempo(0, 110)
                              .Add(t::Note(0, 60, 90, 50))
                              .Tempo(50, 90)
                              .Add(t::Note(60, 62, 90, 50))
                              .Tempo(120, 99)
                              .Add(t::Note(120, 64, 90, 50))
                              .Tempo(170, 90)
                              .Add(t::Note(180, 66, 90, 60))
                              .RecordsWithEnd(240);
    EXPECT_EQ(Convert(CallSetup(b), in), expected);
}

TEST(Conv38, NoteEndingTheTrackRestoresNothing) {
    t::BlobBuilder b = Rising(1, 1, 1);
    b.Set("tempoFactor", 0, 110);
    const auto in = BlockBuilder().Tempo(0, 100).Add(t::Note(0, 60, 90, 100)).RecordsWithEnd(100);
    const auto expected = BlockBuilder().Tempo(0, 110).Add(t::Note(0, 60, 90, 100)).RecordsWithEnd(100);
    EXPECT_EQ(Convert(CallSetup(b), in), expected);
}

TEST(Conv38, BendOffsetAtTheOnsetAndTheCentreRestoredAtTheEnd) {
    t::BlobBuilder b = Rising(1, 1, 1);
    b.Set("lowestKey", 60).Set("highestKey", 60).Set("bendOffset", 0, 64);
    const auto in = BlockBuilder().Note(0, 60, 90, 50, 3).Note(100, 70, 90, 10, 3).RecordsWithEnd(200);
    const auto out = Convert(CallSetup(b), in);
    const auto expected = std::vector<qv::EventRecord>{
        qv::EventRecord::ChannelMessage(0, 0xE3, 0x00, 0x50), t::Note(0, 60, 90, 50, 3),
        qv::EventRecord::ChannelMessage(50, 0xE3, 0x00, 0x40), t::Note(100, 70, 90, 10, 3), t::End(200)};
    EXPECT_EQ(out, expected);
}

TEST(Conv38, FailedSearchDoesNotReturnToANoteSharingItsTick) {
    // A tempo record on the first note's tick: a search that restarted at the first record of
    // that tick would meet the same note again for ever.
    t::BlobBuilder b = Rising(2, 1, 4);
    b.Set("velocityFactor", 0, 110).Set("markFlag", 1);
    const auto in = BlockBuilder()
                        .Tempo(0, 100)
                        .Add(t::Note(0, 60, 90, 50))
                        .Add(t::Note(60, 61, 90, 50))  // a semitone: no figure
                        .Add(t::Note(120, 63, 90, 50))
                        .RecordsWithEnd(200);
    const auto out = Convert(CallSetup(b), in);
    // Only 61 -> 63 is a figure.
    EXPECT_EQ(Velocities(out), (std::vector<int>{90, 99, 90}));
    EXPECT_EQ(out[2].TreatmentLevel(), 1);
    EXPECT_EQ(out[3].TreatmentLevel(), 1);
    EXPECT_EQ(out[1].TreatmentLevel(), 0);
}

TEST(Conv38, RunBelowTheMinimumStillLetsAnotherAlignmentMatch) {
    // Pairs of notes, any interval, an eighth apart, first keys 60..70, at least three in a row.
    // From the first note two pairs match and the third opens on 90: too few. The search moves on
    // one note and finds three pairs there (61-62, 63-90, 64-65), whose first notes get 110 %;
    // the heads of the short run (62, 90) are passed over without changing that.
    t::BlobBuilder b = Rising(2, 3, 8);
    b.Set("lowestKey", 60).Set("highestKey", 70).Fill("intervalMin", -40).Fill("intervalMax", 40);
    b.Set("velocityFactor", 0, 110);
    BlockBuilder in;
    const uint8_t keys[] = {60, 61, 62, 63, 90, 64, 65};
    for (int i = 0; i < 7; ++i) in.Note(uint32_t(i) * 60, keys[i], 100, 50);
    EXPECT_EQ(Velocities(Convert(CallSetup(b), in.RecordsWithEnd(480))),
              (std::vector<int>{100, 110, 100, 110, 100, 110, 100}));
    // With the minimum at two, the first run is long enough and takes the notes from 60 to 63.
    b.Set("minOccurrences", 2);
    EXPECT_EQ(Velocities(Convert(CallSetup(b), in.RecordsWithEnd(480))),
              (std::vector<int>{110, 100, 110, 100, 100, 100, 100}));
    // A head that failed only for the channel of the run before it is searched from afresh: the
    // pair on channel 1 stops at 62 on channel 0, where two pairs of channel 0 begin.
    BlockBuilder channels;
    for (int i = 0; i < 6; ++i) channels.Note(uint32_t(i) * 60, uint8_t(60 + i), 100, 50, i < 2 ? 1 : 0);
    EXPECT_EQ(Velocities(Convert(CallSetup(b), channels.RecordsWithEnd(480))),
              (std::vector<int>{100, 100, 110, 100, 110, 100}));
}

TEST(Conv38, TreatedNotesEndTheFigure) {
    t::BlobBuilder b = Rising(2, 1, 4);
    b.Set("velocityFactor", 0, 110).Set("level", 2);
    const auto in = BlockBuilder().Note(0, 60, 90, 50).Note(60, 62, 90, 50, 0, 2).RecordsWithEnd(200);
    EXPECT_EQ(Convert(CallSetup(b), in), in);
}

TEST(Conv38, StepsThatDoNothingLeaveTheBlockAlone) {
    const auto in = Scale(8).RecordsWithEnd(480);
    struct Case { const char* what; t::BlobBuilder blob; };
    const Case cases[] = {
        {"neutral factors", Rising(4, 2, 4)},
        {"factor beyond the figure's notes", Rising(2, 1, 4).Set("velocityFactor", 2, 110)},
        {"figure of 0 notes", Rising(4, 2, 4).Set("figureNotes", 0).Set("velocityFactor", 0, 110)},
        {"figure of 9 notes", Rising(4, 2, 4).Set("figureNotes", 9).Set("velocityFactor", 0, 110)},
        {"minimum of 0", Rising(4, 0, 4).Set("velocityFactor", 0, 110)},
        {"maximum below the minimum", Rising(4, 3, 2).Set("velocityFactor", 0, 110)},
        {"level 0: every note counts as treated", Rising(1, 1, 4).Set("velocityFactor", 0, 110).Set("level", 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(CallSetup(c.blob), in), in) << c.what;
}

TEST(Conv38, SurvivesTheRobustnessSweep) { t::RunSweep(kSpec); }

TEST(Conv38, ShippedModuleMatchesTheCore) {
    t::BlobBuilder b = Rising(4, 2, 4);
    b.Set("tempoFactor", 0, 110).Set("bendOffset", 1, 20).Set("durationFactor", 2, 150);
    t::CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM, Scale(16).RecordsWithEnd(960), CallSetup(b));
}
