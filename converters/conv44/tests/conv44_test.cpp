// Conv44: groups of notes of chosen keys, reshaped along curves over each group.
#include <gtest/gtest.h>

#include "conv44/blob.h"
#include "conv44/conv44.h"
#include "convkit/testing/harness.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"

using namespace qv::conv;
namespace t = qv::convtest;
using t::BlockBuilder;
using t::CallSetup;

namespace {

std::optional<qv::EventRecord> Carried(const qv::EventRecord& r, uint8_t) {
    if (r.IsNote()) return std::nullopt;  // moved, reshaped, trimmed or deleted
    return r;
}

const t::ConverterSpec kSpec{"Conv44", qv::conv44::RunConv44, qv::conv44::kConv44Fields,
                             sizeof(qv::conv44::Conv44Blob), Carried};

// Keys 38 and 40 enabled, 2..8 notes within a whole measure, onsets 16 ticks later.
t::BlobBuilder Drums() {
    t::BlobBuilder b = t::NeutralBlob(kSpec);
    b.Set("keyMask", 38, 1).Set("keyMask", 40, 1).Fill("onsetCurve", 80);
    return b;
}

std::vector<qv::EventRecord> Convert(const CallSetup& setup, const std::vector<qv::EventRecord>& in) {
    t::TestBlock block(in);
    EXPECT_EQ(t::Run(kSpec, block, setup), 1);
    return block.Records();
}

}  // namespace

TEST(Conv44, OnlyEnabledKeysFormAndMoveWithAGroup) {
    const auto in = BlockBuilder()
                        .Note(0, 38, 90, 10)
                        .Note(30, 42, 90, 10)  // not enabled: neither starts, ends nor moves
                        .Note(60, 40, 90, 10)
                        .Note(120, 38, 90, 10)
                        .RecordsWithEnd(480);
    const auto expected = BlockBuilder()
                              .Note(16, 38, 90, 10)
                              .Note(30, 42, 90, 10)
                              .Note(76, 40, 90, 10)
                              .Note(136, 38, 90, 10)
                              .RecordsWithEnd(480);
    EXPECT_EQ(Convert(CallSetup(Drums()), in), expected);
}

TEST(Conv44, BlockChordIsRolledFromTheBassUp) {
    // Three voices at 0, 300 ticks long, in block order 64, 48, 55: along the curves they lie at
    // 0, 100 and 200 from the bass up (indexes 0, 42, 85), shifted 0, 6 and 12 ticks; velocity
    // adds the shift: indexes 0, 45 and 90.
    t::BlobBuilder b = t::NeutralBlob(kSpec);
    b.Fill("keyMask", 1).Set("minNotes", 3).Set("maxNotes", 6).Set("maxDistance", 2);
    for (int i = 0; i < 128; ++i)
        b.Set("onsetCurve", i, i < 40 ? 64 : i < 80 ? 70 : 76).Set("velocityCurve", i, i < 40 ? 100 : i < 80 ? 95 : 90);
    const auto in = BlockBuilder().Note(0, 64, 80, 300).Note(0, 48, 80, 300).Note(0, 55, 80, 300).RecordsWithEnd(480);
    const auto expected =
        BlockBuilder().Note(0, 48, 80, 300).Note(6, 55, 76, 300).Note(12, 64, 72, 300).RecordsWithEnd(480);
    EXPECT_EQ(Convert(CallSetup(b), in), expected);
}

TEST(Conv44, VelocityTakesTheShiftedTick) {
    // A run at 0, 30 and 60 spanning 70 ticks, every onset 6 later: the first note's velocity is
    // read at 6 (index 10), not at 0.
    t::BlobBuilder b = Drums();
    b.Fill("onsetCurve", 70).Set("velocityCurve", 10, 150).Set("minNotes", 3);
    const auto in = BlockBuilder().Note(0, 38, 80, 10).Note(30, 38, 80, 10).Note(60, 38, 80, 10).RecordsWithEnd(480);
    const auto expected =
        BlockBuilder().Note(6, 38, 120, 10).Note(36, 38, 80, 10).Note(66, 38, 80, 10).RecordsWithEnd(480);
    EXPECT_EQ(Convert(CallSetup(b), in), expected);
}

TEST(Conv44, EachGroupDrawsItsOwnDepth) {
    // Seed 1, random ranges 20: depths 80, 103, 87 for three groups of two snares; a curve of 80
    // shifts by 16 at depth 100, so by 12, 16 and 13.
    CallSetup setup(Drums());
    setup.Pair(kPairStartTime, {100, 20}, {100, 20});
    const auto in = BlockBuilder().Note(0, 38, 90, 10).Note(30, 38, 90, 10).Note(1000, 38, 90, 10)
                        .Note(1030, 38, 90, 10).Note(2000, 38, 90, 10).Note(2030, 38, 90, 10).RecordsWithEnd(2400);
    const auto expected = BlockBuilder().Note(12, 38, 90, 10).Note(42, 38, 90, 10).Note(1016, 38, 90, 10)
                              .Note(1046, 38, 90, 10).Note(2013, 38, 90, 10).Note(2043, 38, 90, 10).RecordsWithEnd(2400);
    EXPECT_EQ(Convert(setup, in), expected);
}

TEST(Conv44, LevelZeroTreatsNoGroup) {
    const auto in = BlockBuilder().Note(0, 38, 90, 10).Note(60, 40, 90, 10).RecordsWithEnd(480);
    EXPECT_EQ(Convert(CallSetup(Drums().Set("minNotes", 1).Set("level", 0)), in), in);
}

TEST(Conv44, NotesOfOtherKeysCountForTheSpanLength) {
    // Velocities 150 % over the second half of the group's span (its notes at 0, 60 and 120).
    // With a long note of the other key, or a long first note, the span is 530 and the note at 120
    // lies in its first half; without, the span is 130. A note behind the group's last, however
    // long, is not the group's.
    t::BlobBuilder b = Drums();
    b.Fill("onsetCurve", 64);
    for (int i = 64; i < 128; ++i) b.Set("velocityCurve", i, 150);
    struct Case { uint32_t firstDuration, otherTick, otherDuration; uint8_t velocity; };
    const Case cases[] = {
        {10, 30, 500, 80}, {10, 30, 10, 120}, {530, 30, 10, 80}, {10, 120, 500, 80}, {10, 130, 500, 120},
    };
    for (const Case c : cases) {
        // The other key's note goes before the group's notes of its tick.
        BlockBuilder in;
        in.Note(0, 38, 80, c.firstDuration);
        if (c.otherTick <= 60) in.Note(c.otherTick, 42, 80, c.otherDuration);
        in.Note(60, 40, 80, 10);
        if (c.otherTick > 60 && c.otherTick <= 120) in.Note(c.otherTick, 42, 80, c.otherDuration);
        in.Note(120, 38, 80, 10);
        if (c.otherTick > 120) in.Note(c.otherTick, 42, 80, c.otherDuration);
        const auto out = Convert(CallSetup(b), in.RecordsWithEnd(700));
        const auto at = [&](uint32_t tick, uint8_t key) {
            for (const qv::EventRecord& r : out)
                if (r.IsNote() && r.Time() == tick && r.Key() == key) return r;
            ADD_FAILURE() << "no note " << int(key) << " at " << tick;
            return qv::EventRecord{};
        };
        EXPECT_EQ(at(120, 38), t::Note(120, 38, c.velocity, 10)) << c.firstDuration << " " << c.otherTick;
        EXPECT_EQ(at(60, 40), t::Note(60, 40, 80, 10)) << c.firstDuration << " " << c.otherTick;
    }
}

TEST(Conv44, RunOfSevenFormsOneGroupOfFiveAndTheRestIsTooFew) {
    t::BlobBuilder b = Drums();
    b.Set("minNotes", 3).Set("maxNotes", 5);
    BlockBuilder in;
    for (uint32_t i = 0; i < 7; ++i) in.Note(i * 30, 38, 90, 10);
    const auto out = Convert(CallSetup(b), in.RecordsWithEnd(480));
    const uint32_t expected[] = {16, 46, 76, 106, 136, 150, 180};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i].Time(), expected[i]) << i;
}

TEST(Conv44, StartsThatFormNoGroupDoNotHideALaterOne) {
    // Within 60 ticks of 0 and of 60 lie only two notes each; from 120 on three form a group.
    t::BlobBuilder b = Drums();
    b.Set("minNotes", 3).Set("maxDistance", 4);
    BlockBuilder in;
    for (uint32_t tick : {0, 60, 120, 150, 180}) in.Note(tick, 38, 90, 10);
    const auto out = Convert(CallSetup(b), in.RecordsWithEnd(480));
    const uint32_t expected[] = {0, 60, 136, 166, 196};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i].Time(), expected[i]) << i;
}

TEST(Conv44, GroupLimits) {
    struct Case { const char* what; const char* field; int value; uint32_t secondTick, firstMoved; };
    // Two notes 60 ticks (4 32nds) apart; the first is 16 ticks later when they form a group.
    const Case cases[] = {
        {"within the distance", "maxDistance", 4, 60, 16},
        {"beyond the distance", "maxDistance", 3, 60, 0},
        {"span reached", "minSpan", 4, 60, 16},
        {"span too short", "minSpan", 5, 60, 0},
        {"first note too early in the measure", "earliestPosition", 1, 60, 0},
    };
    for (const Case& c : cases) {
        t::BlobBuilder b = Drums();
        b.Set(c.field, c.value);
        const auto out = Convert(CallSetup(b), BlockBuilder().Note(0, 38, 90, 10).Note(c.secondTick, 40, 90, 10).RecordsWithEnd(480));
        EXPECT_EQ(out[0].Time(), c.firstMoved) << c.what;
    }
}

TEST(Conv44, GroupStopsAtATreatedNoteThatMayStillOpenTheNextGroup) {
    t::BlobBuilder b = Drums();
    b.Set("level", 2).Set("markFlag", 1);
    const auto in = BlockBuilder()
                        .Note(0, 38, 90, 10, 0, 5)
                        .Note(30, 40, 90, 10, 0, 1)
                        .Note(60, 38, 90, 10, 0, 2)  // ends the group
                        .Note(90, 40, 90, 10, 0, 0)
                        .RecordsWithEnd(480);
    const auto expected = BlockBuilder()
                              .Note(16, 38, 90, 10, 0, 2)
                              .Note(46, 40, 90, 10, 0, 2)
                              .Note(76, 38, 90, 10, 0, 2)  // a group's first note is not tested
                              .Note(106, 40, 90, 10, 0, 2)
                              .RecordsWithEnd(480);
    EXPECT_EQ(Convert(CallSetup(b), in), expected);
}

TEST(Conv44, MeasuresOf32768TicksOrMoreKeepTheirPositions) {
    // 4/4 at division 10000: a measure of 40000 ticks; the 32nd at 1250 is the allowed position.
    // Both notes move, by the 16 ticks at 120 per quarter taken to this division (1333).
    t::BlobBuilder b = Drums();
    b.Set("earliestPosition", 1).Set("latestPosition", 1);
    CallSetup setup(b);
    setup.division = 10000;
    const auto out = Convert(setup, BlockBuilder().Note(41250, 38, 90, 10).Note(42500, 40, 90, 10).RecordsWithEnd(50000));
    EXPECT_EQ(out[0].Time(), 42583u);
    EXPECT_EQ(out[1].Time(), 43833u);
}

TEST(Conv44, DurationsScaledAreClippedAtTheNextNoteOfTheKey) {
    t::BlobBuilder b = Drums();
    b.Fill("onsetCurve", 64).Fill("durationCurve", 200);
    const auto in = BlockBuilder().Note(0, 38, 90, 50).Note(60, 38, 90, 50).RecordsWithEnd(120);
    const auto expected = BlockBuilder().Note(0, 38, 90, 60).Note(60, 38, 90, 100).RecordsWithEnd(160);
    EXPECT_EQ(Convert(CallSetup(b), in), expected);
}

TEST(Conv44, OverrideSelectsTheVelocityPair) {
    t::BlobBuilder b = Drums();
    b.Fill("onsetCurve", 64).Fill("velocityCurve", 150).Set("overrideSelector", 3);
    CallSetup setup(b);
    setup.global.pairs[kPairVelocity] = {0, 0};  // replaced by the Variable depth
    setup.global.pairs[kPairVariable].depth = 50;
    const auto out = Convert(setup, BlockBuilder().Note(0, 38, 80, 10).Note(60, 40, 80, 10).RecordsWithEnd(480));
    EXPECT_EQ(out[0].Velocity(), 100);  // 80 + 80 x 50 % x 50 %
}

TEST(Conv44, SurvivesTheRobustnessSweep) { t::RunSweep(kSpec); }

TEST(Conv44, ShippedModuleMatchesTheCore) {
    t::BlobBuilder b = Drums();
    b.Fill("velocityCurve", 130).Set("overrideRandom", 30).Set("overrideSelector", 1);
    t::CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM,
                   BlockBuilder().Note(0, 38, 90, 10).Note(60, 40, 90, 10).Note(90, 38, 90, 10).RecordsWithEnd(480),
                   CallSetup(b));
}

TEST(Conv44, HitsThatFallTogetherOnTheDrumChannelAreNotRolled) {
    // Four hits at once on channel 10 (crash, kick, hi-hat, snare) stay one stroke, each taking
    // the curves at the group's start. Beside a kick, a chord on channel 1 is still rolled, and
    // the kick does not count for its ranks.
    t::BlobBuilder b = t::NeutralBlob(kSpec);
    b.Fill("keyMask", 1).Set("minNotes", 3).Set("maxNotes", 6).Set("maxDistance", 2);
    for (int i = 0; i < 128; ++i)
        b.Set("onsetCurve", i, i < 40 ? 64 : i < 80 ? 70 : 76).Set("velocityCurve", i, i < 40 ? 100 : i < 80 ? 95 : 90);
    const auto kit = BlockBuilder()
                         .Note(0, 49, 80, 300, 9)
                         .Note(0, 36, 80, 300, 9)
                         .Note(0, 42, 80, 300, 9)
                         .Note(0, 38, 80, 300, 9)
                         .RecordsWithEnd(480);
    EXPECT_EQ(Convert(CallSetup(b), kit), kit);

    const auto mixed = BlockBuilder()
                           .Note(0, 64, 80, 300)
                           .Note(0, 36, 80, 300, 9)
                           .Note(0, 48, 80, 300)
                           .Note(0, 55, 80, 300)
                           .RecordsWithEnd(480);
    // Four notes over 300 ticks: a share of 75, so the voices lie at 0, 75 and 150 (indexes 0, 32
    // and 64): shifts 0, 0 and 6, velocities 80, 80 and 76; the kick stays at 0.
    const auto expected = BlockBuilder()
                              .Note(0, 36, 80, 300, 9)
                              .Note(0, 48, 80, 300)
                              .Note(0, 55, 80, 300)
                              .Note(6, 64, 76, 300)
                              .RecordsWithEnd(480);
    EXPECT_EQ(Convert(CallSetup(b), mixed), expected);
}

TEST(Conv44, TheShiftIsTheSameShareOfABeatAtEveryDivision) {
    // Onsets 16 ticks later at 120 per quarter, two fifteenths of a beat, at any division.
    struct Case { int division; uint32_t moved; };
    for (const Case c : {Case{48, 6}, Case{96, 12}, Case{120, 16}, Case{480, 64}, Case{960, 128}}) {
        SCOPED_TRACE(c.division);
        CallSetup setup(Drums());
        setup.division = uint32_t(c.division);
        const uint32_t half = uint32_t(c.division / 2), m = c.moved;
        const auto in = BlockBuilder().Note(0, 38, 90, 10).Note(half, 40, 90, 10).RecordsWithEnd(8 * half);
        const auto expected =
            BlockBuilder().Note(m, 38, 90, 10).Note(half + m, 40, 90, 10).RecordsWithEnd(8 * half);
        EXPECT_EQ(Convert(setup, in), expected);
    }
}
