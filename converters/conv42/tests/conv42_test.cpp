// Conv42: the onset curve laid over each phrase of a chosen length.
#include <gtest/gtest.h>

#include "conv42/blob.h"
#include "conv42/conv42.h"
#include "convkit/testing/harness.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"

using namespace qv::conv;
namespace t = qv::convtest;
using t::BlockBuilder;
using t::CallSetup;

namespace {

// Any record that is not a note must come through the converter unchanged.
std::optional<qv::EventRecord> Carried(const qv::EventRecord& r, uint8_t) {
    if (r.IsNote()) return std::nullopt;  // moved, trimmed or deleted
    return r;
}

const t::ConverterSpec kSpec{"Conv42", qv::conv42::RunConv42, qv::conv42::kConv42Fields,
                             sizeof(qv::conv42::Conv42Blob), Carried};

// Builds a neutral blob whose 128 onset points all hold one value.
t::BlobBuilder Flat(int point) {
    t::BlobBuilder b = t::NeutralBlob(kSpec);
    b.Fill("onsetCurve", point);
    return b;
}

// Runs the core on a copy of the records, expects 1 and returns what the block holds afterwards.
std::vector<qv::EventRecord> Convert(const CallSetup& setup, const std::vector<qv::EventRecord>& in) {
    t::TestBlock block(in);
    EXPECT_EQ(t::Run(kSpec, block, setup), 1);
    return block.Records();
}

}  // namespace

TEST(Conv42, EachPhraseDrawsItsOwnDepthUpToThePhraseMaximum) {
    // The Variable depth 100 with the blob's random range 20 drives the start time; seed 1 draws
    // depths 80 and 103 for the two phrases of 480 ticks (the maximum, 32 32nds): a curve of 80
    // shifts by 16 at depth 100, so by 12 and 16. The third phrase, 481 ticks, is one tick too long.
    t::BlobBuilder b = Flat(80);
    b.Set("minPhrase", 1).Set("maxPhrase", 32).Set("overrideRandom", 20);
    CallSetup setup(b);
    setup.step[kPairStartTime] = {100, 20};
    setup.global.pairs[kPairStartTime] = {0, 0};
    setup.global.pairs[kPairVariable] = {100, 0};
    // At 120 ticks a quarter a 32nd is 15 ticks; the last phrase runs from the marker at 960 to
    // the end record at 1441.
    const auto in = BlockBuilder().Marker(0, false).Note(100, 60, 90, 10).Marker(480, false).Note(580, 62, 90, 10)
                        .Marker(960, false).Note(1060, 64, 90, 10).RecordsWithEnd(1441);
    // The notes at 100 and 580 land at 112 and 596, since 12.8 and 16.48 are kept as whole ticks.
    const auto expected = BlockBuilder().Marker(0, false).Note(112, 60, 90, 10).Marker(480, false)
                              .Note(596, 62, 90, 10).Marker(960, false).Note(1060, 64, 90, 10).RecordsWithEnd(1441);
    EXPECT_EQ(Convert(setup, in), expected);
}

TEST(Conv42, FlatCurveOf100IsInactive) {
    const auto in = BlockBuilder().Marker(0, false).Note(0, 60, 90, 100).Note(50, 60, 90, 10).RecordsWithEnd(480);
    // A curve of 100 everywhere is the inactive value, so the converter returns before touching
    // the block.
    EXPECT_EQ(Convert(CallSetup(Flat(100)), in), in);
}

TEST(Conv42, FlatCurveOf64MovesNothingButStillTrims) {
    const auto in = BlockBuilder().Marker(0, false).Note(0, 60, 90, 100).Note(50, 60, 90, 10).RecordsWithEnd(480);
    // Point 64 shifts by 0, yet the block still goes through FinishMovedNotes, which cuts the
    // first note at 50 where the next key-60 note starts.
    const auto expected =
        BlockBuilder().Marker(0, false).Note(0, 60, 90, 50).Note(50, 60, 90, 10).RecordsWithEnd(480);
    EXPECT_EQ(Convert(CallSetup(Flat(64)), in), expected);
}

TEST(Conv42, FlatCurveOf80MovesEveryNoteOfThePhrase16TicksLater) {
    const auto in = BlockBuilder()
                        .Marker(0, false)
                        .Note(0, 60, 90, 10)
                        .Note(100, 62, 90, 10)
                        .Note(470, 64, 90, 5)
                        .Marker(480, true)
                        .Note(500, 65, 90, 10)  // after the phrase
                        .RecordsWithEnd(600);
    // The note at 470 moves to 486, past the end marker at 480, and is placed after it; the note
    // at 500 lies after the phrase and stays.
    const auto expected = BlockBuilder()
                              .Marker(0, false)
                              .Note(16, 60, 90, 10)
                              .Note(116, 62, 90, 10)
                              .Marker(480, true)
                              .Note(486, 64, 90, 5)
                              .Note(500, 65, 90, 10)
                              .RecordsWithEnd(600);
    EXPECT_EQ(Convert(CallSetup(Flat(80)), in), expected);
}

TEST(Conv42, PositionOnTheCurveAndTheOverriddenDepth) {
    // Phrase of 256 ticks: a note at 100 reads point 50, one at 200 point 100.
    t::BlobBuilder b = Flat(64);
    // Points 64..127 become 96, a shift of 96 - 64 = 32 at depth 100; the points below stay at 64
    // and move nothing.
    for (int i = 64; i < 128; ++i) b.Set("onsetCurve", i, 96);
    const auto in = BlockBuilder()
                        .Marker(0, false)
                        .Note(100, 60, 90, 10)
                        .Note(200, 62, 90, 10)
                        .Marker(256, false)
                        .RecordsWithEnd(600);
    struct Case { int variableDepth; uint32_t moved; };
    // The Variable depth drives the start-time pair: 50 % halves the shift of +32.
    for (const Case c : {Case{100, 232}, Case{50, 216}}) {
        CallSetup setup(b);
        // Only the Variable pair's depth changes between the cases: 100 gives 200 + 32 = 232, and
        // 50 gives 200 + 16 = 216.
        setup.global.pairs[kPairVariable].depth = int16_t(c.variableDepth);
        const auto out = Convert(setup, in);
        // The note at 100 reads point 50, which is still 64, so it stays where it is.
        EXPECT_EQ(out[1], t::Note(100, 60, 90, 10)) << c.variableDepth;
        EXPECT_EQ(out[2], t::Note(c.moved, 62, 90, 10)) << c.variableDepth;
    }
}

TEST(Conv42, PhrasesOutsideTheLengthLimitsAreLeftAndTheNextIsStillTreated) {
    // 32nd = 15 ticks: limits 8..16 32nds are 120..240 ticks.
    t::BlobBuilder b = Flat(80);
    b.Set("minPhrase", 8).Set("maxPhrase", 16);
    const auto in = BlockBuilder()
                        .Marker(0, false)
                        .Note(10, 60, 90, 10)  // phrase of 100: too short
                        .Marker(100, false)
                        .Note(150, 61, 90, 10)  // phrase of 200
                        .Marker(300, false)
                        .Note(400, 62, 90, 10)  // phrase of 300: too long
                        .RecordsWithEnd(600);
    // Only the 200-tick phrase from 100 to 300 falls within 120..240, so only its note moves, from
    // 150 to 166; the last phrase runs to the end record at 600.
    const auto out = Convert(CallSetup(b), in);
    EXPECT_EQ(out[1], t::Note(10, 60, 90, 10));
    EXPECT_EQ(out[3], t::Note(166, 61, 90, 10));
    EXPECT_EQ(out[5], t::Note(400, 62, 90, 10));
}

TEST(Conv42, TreatedNotesAreLeftAloneAndNewlyTreatedOnesMarked) {
    t::BlobBuilder b = Flat(80);
    // The first phrase holds a note already at level 3, so the whole phrase is skipped, including
    // the untreated note at 20. The second phrase's note at level 2 moves by 16 and takes level 3
    // while keeping its channel.
    b.Set("level", 3).Set("markFlag", 1);
    const auto in = BlockBuilder()
                        .Marker(0, false)
                        .Note(0, 60, 90, 10, 0, 3)
                        .Note(20, 61, 90, 10)
                        .Marker(100, false)
                        .Note(100, 62, 90, 10, 5, 2)
                        .RecordsWithEnd(200);
    const auto expected = BlockBuilder()
                              .Marker(0, false)
                              .Note(0, 60, 90, 10, 0, 3)
                              .Note(20, 61, 90, 10)
                              .Marker(100, false)
                              .Note(116, 62, 90, 10, 5, 3)
                              .RecordsWithEnd(200);
    EXPECT_EQ(Convert(CallSetup(b), in), expected);
}

TEST(Conv42, NoteMovedOntoTheNextOfItsKeyIsDeletedAndTheEndMovesOut) {
    const auto in = BlockBuilder()
                        .Marker(0, false)
                        .Note(90, 60, 90, 5)
                        .Marker(100, true)
                        .Note(106, 60, 70, 20)
                        .Marker(150, false)
                        .Note(190, 62, 90, 30)  // the phrase runs to the end record
                        .RecordsWithEnd(200);
    // The note at 90 moves by 16 onto 106, where the next key-60 note starts, and is deleted. The
    // note at 190 goes to 206, and its 30 ticks carry the end from 200 to 236.
    const auto expected = BlockBuilder()
                              .Marker(0, false)
                              .Marker(100, true)
                              .Note(106, 60, 70, 20)
                              .Marker(150, false)
                              .Note(206, 62, 90, 30)
                              .RecordsWithEnd(236);
    EXPECT_EQ(Convert(CallSetup(Flat(80)), in), expected);
}

TEST(Conv42, SurvivesTheRobustnessSweep) { t::RunSweep(kSpec); }

TEST(Conv42, ShippedModuleMatchesTheCore) {
    CallSetup setup(Flat(80));
    setup.Pair(kPairVariable, {100, 0}, {100, 0});
    // Byte 266 is where overrideRandom starts in the blob.
    setup.blob[266] = 20;  // an override random range: the clock's seed decides the depth
    t::CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM,
                   BlockBuilder().Marker(0, false).Note(0, 60, 90, 10).Note(200, 62, 90, 10).RecordsWithEnd(480),
                   setup);
}

TEST(Conv42, TheShiftIsTheSameShareOfABeatAtEveryDivision) {
    // A flat curve of 80 is 16 ticks at 120 per quarter, two fifteenths of a beat, over a phrase
    // of one measure at any division.
    struct Case { int division; uint32_t moved; };
    // A shift of 16 ticks at 120 a quarter scales with the division: 48 gives 6.4, kept as 6; 96
    // gives 12.8, kept as 12; 480 and 960 give 64 and 128.
    for (const Case c : {Case{48, 6}, Case{96, 12}, Case{120, 16}, Case{480, 64}, Case{960, 128}}) {
        SCOPED_TRACE(c.division);
        t::BlobBuilder b = Flat(80);
        // 32 32nds are four beats, the measure used here, so each one-measure phrase stays within
        // the limits.
        b.Set("minPhrase", 1).Set("maxPhrase", 32);
        CallSetup setup(b);
        setup.division = uint32_t(c.division);
        const uint32_t beat = uint32_t(c.division), measure = 4 * beat;
        const auto in = BlockBuilder().Marker(0, false).Note(beat, 60, 90, 10).Marker(measure, true)
                            .RecordsWithEnd(2 * measure);
        const auto expected = BlockBuilder().Marker(0, false).Note(beat + c.moved, 60, 90, 10).Marker(measure, true)
                                  .RecordsWithEnd(2 * measure);
        EXPECT_EQ(Convert(setup, in), expected);
    }
}
