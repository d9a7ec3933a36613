// Conv53: onsets and durations to the nearer of a grid and its straight companion, then doubled
// strokes removed.
#include <gtest/gtest.h>

#include "conv53/blob.h"
#include "conv53/conv53.h"
#include "convkit/testing/harness.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"

using namespace qv::conv;
namespace t = qv::convtest;
using t::BlockBuilder;
using t::CallSetup;

namespace {

std::optional<qv::EventRecord> Carried(const qv::EventRecord& r, uint8_t) {
    if (r.IsNote()) return std::nullopt;  // quantized or removed as a double
    return r;
}

const t::ConverterSpec kSpec{"Conv53", qv::conv53::RunConv53, qv::conv53::kConv53Fields,
                             sizeof(qv::conv53::Conv53Blob), Carried};

t::BlobBuilder Grids(int onset, int duration, int offset = 0) {
    t::BlobBuilder b = t::NeutralBlob(kSpec);
    b.Set("onsetGrid", onset).Set("durationGrid", duration).Set("durationOffset", offset);
    return b;
}

std::vector<qv::EventRecord> Convert(const CallSetup& setup, const std::vector<qv::EventRecord>& in) {
    t::TestBlock block(in);
    EXPECT_EQ(t::Run(kSpec, block, setup), 1);
    return block.Records();
}

// One note per case, each of its own key so that none doubles another.
void ExpectOnsets(const t::BlobBuilder& blob, std::initializer_list<std::pair<uint32_t, uint32_t>> cases) {
    for (auto [in, expected] : cases) {
        const auto out = Convert(CallSetup(blob), BlockBuilder().Note(in, 60, 90, 5).RecordsWithEnd(2000));
        EXPECT_EQ(out[0].Time(), expected) << "onset " << in;
    }
}

}  // namespace

TEST(Conv53, SixteenthGridFromTheBarLineWithTheHalfRoundingDown) {
    // Division 120: a 16th is 30 ticks; the second measure starts at 480.
    ExpectOnsets(Grids(7, 11), {{480, 480}, {494, 480}, {495, 480}, {496, 510}, {502, 510}, {503, 510}, {470, 480}});
}

TEST(Conv53, TripletGridAgainstItsStraightCompanion) {
    // Eighth triplets of 40 ticks paired with eighths of 60.
    // At 100 both lie 20 ticks away: the triplet grid itself wins the tie.
    ExpectOnsets(Grids(6, 11), {{55, 60}, {30, 40}, {100, 80}, {85, 80}});
}

TEST(Conv53, DurationsToTheGridAtLeastOneGridThenTheOffset) {
    struct Case { int grid, offset; uint32_t in, expected; };
    const Case cases[] = {
        {5, -5, 70, 55}, {5, -5, 10, 55}, {5, 0, 95, 120}, {6, 0, 50, 40},  // 40 is nearer than 60
        {0, 0, 100, 480}, {5, -100, 10, 1}, {3, 32767, 100, 32767},
    };
    for (const Case& c : cases) {
        const auto out =
            Convert(CallSetup(Grids(11, c.grid, c.offset)), BlockBuilder().Note(0, 60, 90, c.in).RecordsWithEnd(200));
        EXPECT_EQ(out[0].Duration(), c.expected) << "grid " << c.grid << " offset " << c.offset << " duration " << c.in;
    }
}

TEST(Conv53, AttacksOfOneStrokeKeepTheOneNearestTheSixteenthGrid) {
    // 118 and 122 are one stroke (4 ticks apart, under a 32nd): 122 is 2 past a 16th, 118 is 28.
    // The kept note then ends one tick before the separate note at 200.
    const auto in = BlockBuilder()
                        .Note(118, 60, 90, 100)
                        .Note(122, 60, 80, 100)
                        .Note(200, 60, 70, 100)
                        .Note(201, 61, 70, 10)
                        .RecordsWithEnd(400);
    const auto expected =
        BlockBuilder().Note(122, 60, 80, 77).Note(200, 60, 70, 120).Note(201, 61, 70, 120).RecordsWithEnd(400);
    EXPECT_EQ(Convert(CallSetup(Grids(11, 3)), in), expected);
}

TEST(Conv53, NotesQuantizedOntoOneTickLeaveTheOneNearestTheGridBeforeQuantizing) {
    // Both go to 60 on the eighth grid. Before quantizing, 70 lay 10 past a 16th and 50 lay 20
    // past one: 70 is kept, whichever comes first in the block.
    const auto in = BlockBuilder().Note(50, 60, 90, 10).Note(70, 60, 80, 10).RecordsWithEnd(400);
    const auto expected = BlockBuilder().Note(60, 60, 80, 10).RecordsWithEnd(400);
    EXPECT_EQ(Convert(CallSetup(Grids(5, 11)), in), expected);
    // A flam: the soft grace note just before the beat, the main hit on it. The hit stays.
    const auto flam = BlockBuilder().Note(116, 38, 40, 10).Note(121, 38, 110, 10).RecordsWithEnd(400);
    EXPECT_EQ(Convert(CallSetup(Grids(7, 11)), flam), BlockBuilder().Note(120, 38, 110, 10).RecordsWithEnd(400));
}

TEST(Conv53, TheSameKeyOnAnotherChannelIsNoDouble) {
    // Two channels quantized onto one tick of key 60 are a unison: both stay. Channel 2's key 62
    // inside channel 1's long 62 cuts nothing.
    const auto in = BlockBuilder()
                        .Note(0, 62, 90, 200, 0)
                        .Note(50, 60, 90, 10, 0)
                        .Note(70, 60, 80, 10, 1)
                        .Note(120, 62, 80, 10, 1)
                        .RecordsWithEnd(400);
    const auto expected = BlockBuilder()
                              .Note(0, 62, 90, 200, 0)
                              .Note(60, 60, 90, 10, 0)
                              .Note(60, 60, 80, 10, 1)
                              .Note(120, 62, 80, 10, 1)
                              .RecordsWithEnd(400);
    EXPECT_EQ(Convert(CallSetup(Grids(5, 11)), in), expected);
}

TEST(Conv53, NoteQuantizedPastTheEndRecordIsKept) {
    const auto out = Convert(CallSetup(Grids(7, 11)), BlockBuilder().Note(470, 60, 90, 5).RecordsWithEnd(470));
    EXPECT_EQ(out, BlockBuilder().Note(480, 60, 90, 5).RecordsWithEnd(480));
}

TEST(Conv53, BarLinesOfThreeFourAndTheStrokeWindow) {
    // Half notes (240) from the bar line: in 3/4 the bar at 360 takes 400 back to 360, in 4/4 it
    // goes on to 480.
    CallSetup waltz(Grids(1, 11));
    waltz.timeSignature = 0x0203;
    EXPECT_EQ(Convert(waltz, BlockBuilder().Note(400, 60, 90, 10).RecordsWithEnd(720))[0].Time(), 360u);
    EXPECT_EQ(Convert(CallSetup(Grids(1, 11)), BlockBuilder().Note(400, 60, 90, 10).RecordsWithEnd(720))[0].Time(), 480u);
    // Durations to 32nds (50 becomes 45): 14 ticks apart is one stroke, 15 apart two notes.
    const auto one = BlockBuilder().Note(100, 60, 90, 50).Note(114, 60, 80, 50).RecordsWithEnd(400);
    EXPECT_EQ(Convert(CallSetup(Grids(11, 9)), one), BlockBuilder().Note(100, 60, 90, 45).RecordsWithEnd(400));
    const auto two = BlockBuilder().Note(100, 60, 90, 50).Note(115, 60, 80, 50).RecordsWithEnd(400);
    EXPECT_EQ(Convert(CallSetup(Grids(11, 9)), two),
              BlockBuilder().Note(100, 60, 90, 14).Note(115, 60, 80, 45).RecordsWithEnd(400));
}

TEST(Conv53, TreatedNotesStayAndQuantizedOnesAreMarked) {
    t::BlobBuilder b = Grids(7, 11);
    b.Set("level", 2).Set("markFlag", 1);
    const auto in = BlockBuilder().Note(10, 60, 90, 5, 0, 2).Note(20, 61, 90, 5, 4, 1).RecordsWithEnd(480);
    const auto expected = BlockBuilder().Note(10, 60, 90, 5, 0, 2).Note(30, 61, 90, 5, 4, 2).RecordsWithEnd(480);
    EXPECT_EQ(Convert(CallSetup(b), in), expected);
}

TEST(Conv53, GridsThatAreOffLeaveTheBlockAlone) {
    const auto in = BlockBuilder().Note(10, 60, 90, 5).Note(12, 60, 90, 50).RecordsWithEnd(480);
    struct Case { const char* what; int onset, duration; DepthPair onsetPair, durationPair; uint32_t division; };
    const Case cases[] = {
        {"both off", 11, 11, {100, 0}, {100, 0}, 120},
        {"indexes past the table", 12, -1, {100, 0}, {100, 0}, 120},
        {"pairs unset", 7, 5, {0, 0}, {0, 0}, 120},
        {"grid and companion of 0 ticks", 10, 10, {100, 0}, {100, 0}, 1},
        {"no division", 7, 5, {100, 0}, {100, 0}, 0},
    };
    for (const Case& c : cases) {
        CallSetup setup(Grids(c.onset, c.duration));
        setup.Pair(kPairStartTime, c.onsetPair, c.onsetPair).Pair(kPairDurations, c.durationPair, c.durationPair);
        setup.division = c.division;
        t::TestBlock block(in);
        EXPECT_EQ(t::Run(kSpec, block, setup), 1) << c.what;
        EXPECT_EQ(block.Records(), in) << c.what;
    }
}

TEST(Conv53, SurvivesTheRobustnessSweep) { t::RunSweep(kSpec); }

TEST(Conv53, ShippedModuleMatchesTheCore) {
    t::CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM,
                   BlockBuilder().Note(10, 60, 90, 70).Note(12, 60, 90, 50).Note(100, 62, 90, 5).RecordsWithEnd(480),
                   CallSetup(Grids(7, 5, -5)));
}
