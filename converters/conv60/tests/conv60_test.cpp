// Conv60: the groove table laid over measure-aligned windows, and the clean-up after the move.
#include <gtest/gtest.h>

#include "conv60/blob.h"
#include "conv60/conv60.h"
#include "convkit/testing/harness.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"

using namespace qv::conv;
namespace t = qv::convtest;
using t::BlockBuilder;
using t::CallSetup;
using t::Note;

namespace {

std::optional<qv::EventRecord> Carried(const qv::EventRecord& r, uint8_t) {
    if (r.IsNote()) return std::nullopt;  // moved, trimmed or deleted
    return r;
}

const t::ConverterSpec kSpec{"Conv60", qv::conv60::RunConv60, qv::conv60::kConv60Fields,
                             sizeof(qv::conv60::Conv60Blob), Carried};

// Window of one 4/4 measure at division 120 (32 32nds = 480 ticks, a 32nd is 15 ticks), table
// centred everywhere except the given entries, measures 1..4.
t::BlobBuilder Groove(std::initializer_list<std::pair<int, int>> entries) {
    t::BlobBuilder b = t::NeutralBlob(kSpec);
    b.Fill("groove", 64).Set("startMeasure", 1).Set("endMeasure", 4).Set("windowLength", 32);
    for (auto [i, e] : entries) b.Set("groove", i, e);
    return b;
}

std::vector<qv::EventRecord> Convert(const t::BlobBuilder& b, const std::vector<qv::EventRecord>& in,
                                     int32_t* result = nullptr) {
    t::TestBlock block(in);
    const int32_t r = t::Run(kSpec, block, CallSetup(b));
    if (result) *result = r;
    return block.Records();
}

}  // namespace

TEST(Conv60, EntryOfTheSecondEighthMovesOnlyNotesOnThatThirtySecond) {
    const auto in = BlockBuilder()
                        .Note(0, 60, 90, 10)
                        .Note(30, 61, 90, 10)    // index 2: centred
                        .Note(60, 62, 90, 10)    // index 4: +6
                        .Note(75, 63, 90, 10)    // index 5: centred
                        .Note(540, 64, 90, 10)   // second measure, index 4 again
                        .Note(1500, 65, 90, 10)  // fourth measure, index 4 of its window
                        .RecordsWithEnd(1920);
    const auto expected = BlockBuilder()
                              .Note(0, 60, 90, 10)
                              .Note(30, 61, 90, 10)
                              .Note(66, 62, 90, 10)
                              .Note(75, 63, 90, 10)
                              .Note(546, 64, 90, 10)
                              .Note(1506, 65, 90, 10)
                              .RecordsWithEnd(1920);
    EXPECT_EQ(Convert(Groove({{4, 70}}), in), expected);
}

TEST(Conv60, StartTimeDepthScalesTheOffsetsWithADrawPerWindow) {
    // Entry 4 is +10 ticks; notes on the second eighth of measures 1, 2 and 3.
    const auto in = BlockBuilder().Note(60, 60, 90, 10).Note(540, 60, 90, 10).Note(1020, 60, 90, 10).RecordsWithEnd(1920);
    auto onsets = [&](CallSetup setup) {
        t::TestBlock block(in);
        EXPECT_EQ(t::Run(kSpec, block, setup), 1);
        std::vector<uint32_t> v;
        for (const auto& r : block.Records())
            if (r.IsNote()) v.push_back(r.Time());
        return v;
    };
    CallSetup heavy(Groove({{4, 74}}));
    heavy.global.pairs[kPairStartTime] = {180, 0};
    EXPECT_EQ(onsets(heavy), (std::vector<uint32_t>{78, 558, 1038}));
    // Seed 1, both random ranges 20: rand() gives 41, 18467, 6334, so the windows draw offsets of
    // 0, 23 and 7 in -20..20 and depths 80, 103 and 87: shifts of 8, 10 and 8.
    CallSetup loose(Groove({{4, 74}}));
    loose.Pair(kPairStartTime, {100, 20}, {100, 20});
    EXPECT_EQ(onsets(loose), (std::vector<uint32_t>{68, 550, 1028}));
}

TEST(Conv60, MeasureRangeAndWindowLength) {
    struct Case { const char* what; int start, end, window; uint32_t tick, moved; };
    // Entry 0 is 74 (+10), entry 4 is 70 (+6), entry 12 is 40 (-24), every other entry centred.
    const Case cases[] = {
        {"before the start measure", 2, 3, 32, 60, 60},
        {"inside the range", 2, 3, 32, 1020, 1026},
        {"after the end measure", 2, 3, 32, 1500, 1500},
        {"end measure 0 treats nothing", 1, 0, 32, 60, 60},
        {"half-measure windows restart the table", 1, 4, 16, 300, 306},
        {"a negative offset", 1, 4, 32, 180, 156},
        {"a negative end measure treats to the end", 1, -1, 32, 1440 + 180, 1440 + 156},
        {"the start measure's bar line is in", 2, 3, 32, 480, 490},
        {"the bar line after the end measure is out", 2, 3, 32, 1440, 1440},
        {"windows lie on their grid from tick 0, not from the start measure", 2, 3, 7, 480, 486},
    };
    for (const Case& c : cases) {
        t::BlobBuilder b = Groove({{0, 74}, {4, 70}, {12, 40}});
        b.Set("startMeasure", c.start).Set("endMeasure", c.end).Set("windowLength", c.window);
        const auto out = Convert(b, BlockBuilder().Note(c.tick, 60, 90, 10).RecordsWithEnd(2000));
        ASSERT_EQ(out.size(), 2u) << c.what;
        EXPECT_EQ(out[0].Time(), c.moved) << c.what;
    }
}

TEST(Conv60, AGraceNoteJustBeforeTheBeatStaysBeforeItsStroke) {
    // The groove of a quarter-note window at division 480 (a 32nd is 60 ticks): the last 32nd of
    // the beat is 12 ticks late, 21 at depth 180. A flam one tick before beat two stays where it
    // is and the stroke keeps its length; a note a whole 32nd before the beat still moves.
    for (const int depth : {100, 180}) {
        SCOPED_TRACE(depth);
        t::BlobBuilder b = Groove({{4, 70}, {5, 70}, {6, 67}, {7, 67}});
        b.Set("windowLength", 8);
        CallSetup setup(b);
        setup.division = 480;
        setup.global.pairs[kPairStartTime] = {int16_t(depth), 0};
        t::TestBlock block(BlockBuilder()
                               .Note(420, 42, 90, 30)
                               .Note(479, 38, 60, 1)
                               .Note(480, 38, 100, 200)
                               .Note(1439, 38, 60, 1)
                               .Note(1440, 38, 100, 200)
                               .RecordsWithEnd(1920));
        ASSERT_EQ(t::Run(kSpec, block, setup), 1);
        const uint32_t late = depth == 100 ? 12 : 21;
        EXPECT_EQ(block.Records(), BlockBuilder()
                                       .Note(420 + late, 42, 90, 30)
                                       .Note(479, 38, 60, 1)
                                       .Note(480, 38, 100, 200)
                                       .Note(1439, 38, 60, 1)
                                       .Note(1440, 38, 100, 200)
                                       .RecordsWithEnd(1920));
    }
}

TEST(Conv60, OffsetsStopAtTickZero) {
    const auto out = Convert(Groove({{2, 0}}), BlockBuilder().Note(30, 60, 90, 10).RecordsWithEnd(480));
    EXPECT_EQ(out[0].Time(), 0u);
}

TEST(Conv60, WindowWithATreatedNoteIsLeftAloneAndTreatedNotesAreMarked) {
    t::BlobBuilder b = Groove({{4, 70}});
    b.Set("level", 2).Set("markFlag", 1);
    const auto in = BlockBuilder()
                        .Note(60, 60, 90, 10, 0, 2)  // level 2: its window stays
                        .Note(62, 61, 90, 10, 0, 0)
                        .Note(540, 62, 90, 10, 3, 1)
                        .RecordsWithEnd(960);
    const auto expected = BlockBuilder()
                              .Note(60, 60, 90, 10, 0, 2)
                              .Note(62, 61, 90, 10, 0, 0)
                              .Note(546, 62, 90, 10, 3, 2)
                              .RecordsWithEnd(960);
    EXPECT_EQ(Convert(b, in), expected);
}

TEST(Conv60, CleanUpTrimsDeletesAndMovesTheEndOut) {
    // Entry 4 = 79 moves the note at 60 onto the same key's note at 75: it is trimmed to nothing.
    // The note at 400 (index 26, +10) now runs past the end record, which follows it out.
    const auto in = BlockBuilder()
                        .Note(0, 60, 90, 70)  // runs into the note at 75 after the move
                        .Note(60, 61, 90, 10)
                        .Note(75, 61, 80, 20)
                        .Note(400, 62, 90, 60)
                        .RecordsWithEnd(440);
    const auto expected = BlockBuilder()
                              .Note(0, 60, 90, 70)
                              .Note(75, 61, 80, 20)
                              .Note(410, 62, 90, 60)
                              .RecordsWithEnd(470);
    int32_t result = 0;
    EXPECT_EQ(Convert(Groove({{4, 79}, {26, 74}}), in, &result), expected);
    EXPECT_EQ(result, 1);
}

TEST(Conv60, NoteMovedPastTheEndRecordIsKept) {
    const auto out = Convert(Groove({{4, 80}}), BlockBuilder().Note(60, 60, 90, 2).RecordsWithEnd(62));
    const auto expected = BlockBuilder().Note(76, 60, 90, 2).RecordsWithEnd(78);
    EXPECT_EQ(out, expected);
}

TEST(Conv60, StepsThatDoNothingLeaveTheBlockAlone) {
    const auto in = BlockBuilder().Note(0, 60, 90, 100).Note(60, 60, 90, 10).RecordsWithEnd(480);
    struct Case { const char* what; t::BlobBuilder blob; int pair; DepthPair global, step; uint32_t division; };
    const Case cases[] = {
        {"all-zero table", t::NeutralBlob(kSpec).Set("windowLength", 32), 1, {100, 0}, {100, 0}, 120},
        {"start-time pair unset", Groove({{4, 70}}), 1, {0, 0}, {100, 0}, 120},
        {"step pair unset", Groove({{4, 70}}), 1, {100, 0}, {0, 0}, 120},
        {"window of 0", Groove({{4, 70}}).Set("windowLength", 0), 1, {100, 0}, {100, 0}, 120},
        {"no 32nd at division 7", Groove({{4, 70}}), 1, {100, 0}, {100, 0}, 7},
    };
    for (const Case& c : cases) {
        t::TestBlock block(in);
        CallSetup setup(c.blob);
        setup.Pair(c.pair, c.global, c.step);
        setup.division = c.division;
        EXPECT_EQ(t::Run(kSpec, block, setup), 1) << c.what;
        EXPECT_EQ(block.Records(), in) << c.what;
    }
}

TEST(Conv60, SurvivesTheRobustnessSweep) { t::RunSweep(kSpec); }

TEST(Conv60, ShippedModuleMatchesTheCore) {
    t::CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM,
                   BlockBuilder().Note(60, 60, 90, 10).Note(540, 62, 90, 10).RecordsWithEnd(960),
                   CallSetup(Groove({{4, 70}})));
}

TEST(Conv60, TheGrooveIsTheSameShareOfABeatAtEveryDivision) {
    // Entry 4 is +6 ticks at 120 per quarter, a twentieth of a beat: a note on the second eighth
    // of the measure moves by that share (truncated) whatever the division.
    struct Case { int division; uint32_t moved; };
    for (const Case c : {Case{48, 2}, Case{96, 4}, Case{120, 6}, Case{192, 9}, Case{480, 24}, Case{960, 48}}) {
        SCOPED_TRACE(c.division);
        CallSetup setup(Groove({{4, 70}}));
        setup.division = uint32_t(c.division);
        const uint32_t eighth = uint32_t(c.division / 2), measure = uint32_t(c.division * 4);
        t::TestBlock block(BlockBuilder().Note(0, 60, 90, 10).Note(eighth, 62, 90, 10).RecordsWithEnd(measure));
        EXPECT_EQ(t::Run(kSpec, block, setup), 1);
        EXPECT_EQ(block.Records(),
                  BlockBuilder().Note(0, 60, 90, 10).Note(eighth + c.moved, 62, 90, 10).RecordsWithEnd(measure));
    }
}
