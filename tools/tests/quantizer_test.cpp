/*
 * Tests of the quantizer: the grid size for each of the eleven indexes, rounding to the nearest
 * grid point, quantizing the single note of a two-record block, and the start and duration
 * histograms with their grid lines. Every QuantizeBlock call uses the range [480, 1440), a
 * division of 120 and a measure of 480.
 */
#include "tools/quantizer.h"

#include "tool_fixture.h"

namespace qv::tools {
namespace {

using namespace testing;

TEST(QuantizerGrid, TicksOfEveryIndexAndDivisionNeverZero) {
    struct Case {
        int division, measure;
        std::vector<int> ticks;  // indexes 0..10
    };
    const std::vector<Case> cases = {
        {120, 480, {480, 480, 240, 160, 120, 80, 60, 40, 30, 20, 15}},
        {96, 288, {288, 384, 192, 128, 96, 64, 48, 32, 24, 16, 12}},
        {5, 20, {20, 20, 10, 6, 5, 3, 2, 1, 1, 1, 1}},  // the fine grids come out below one tick
        {1, 4, {4, 4, 2, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < kQuantizeGrids; ++i)
            EXPECT_EQ(GridTicks(i, c.division, c.measure), c.ticks[size_t(i)]) << c.division << " index " << i;
    EXPECT_EQ(GridTicks(11, 120, 480), 480) << "an index past the last reads as a measure, not one tick";
    EXPECT_EQ(GridTicks(-1, 120, 480), 480);
    EXPECT_EQ(GridTicks(0, 120, 0), 1) << "a measure of no ticks";
    for (int i : {3, 5, 7, 9}) EXPECT_TRUE(IsTripletGrid(i));
    for (int i : {0, 2, 4, 6, 8, 10}) EXPECT_FALSE(IsTripletGrid(i));
}

TEST(QuantizerGrid, NearestPointGoesDownOnATie) {
    // 15 is exactly half of 30 and goes down to 0, while 16 goes up to 30.
    EXPECT_EQ(NearestGridPoint(15, 30), 0);
    EXPECT_EQ(NearestGridPoint(16, 30), 30);
    EXPECT_EQ(NearestGridPoint(44, 30), 30);
    EXPECT_EQ(NearestGridPoint(7, 1), 7);
}

TEST(Quantizer, QuantizesStartsAndDurationsInsideTheRange) {
    struct Case {
        const char* what;
        QuantizeParams p;
        EventRecord in, out;
    };
    QuantizeParams startOnly;
    startOnly.duration = false;
    QuantizeParams durOnly;
    durOnly.start = false;
    QuantizeParams delta;
    delta.start = delta.duration = false;
    delta.deltaDur = true;
    delta.delta = -10;
    QuantizeParams all;
    all.deltaDur = true;
    all.delta = -3;
    QuantizeParams quarterTriplet;
    // Index 5 is an 80-tick triplet grid at a division of 120.
    quarterTriplet.startGrid = 5;
    quarterTriplet.duration = false;
    QuantizeParams off;
    off.start = off.duration = false;
    // The default grids here are 30 ticks. 495 is a tie between 480 and 510 and goes down, and 500
    // is nearer 510. In the combined case, 712 goes to 720 and 100 rounds to 90 before the delta
    // of -3 gives 87. For the triplet, 595 is nearest 560 on the 80-tick grid, but the companion
    // point at 600 is only 5 away and wins; 580 is 20 from both, so 560 stays.
    const std::vector<Case> cases = {
        {"start half-way goes down", startOnly, N(495, 60, 7), N(480, 60, 7)},
        {"start to the next point", startOnly, N(500, 60, 7), N(510, 60, 7)},
        {"start onto the range end is kept", startOnly, N(1435, 60, 1), N(1435, 60, 1)},
        {"a note ending after the range end is not touched", all, N(1400, 60, 100), N(1400, 60, 100)},
        {"short durations become one grid", durOnly, N(500, 60, 14), N(500, 60, 30)},
        {"duration to the nearest grid", durOnly, N(500, 60, 50), N(500, 60, 60)},
        {"a duration that would pass the range end stays", durOnly, N(1385, 60, 50), N(1385, 60, 50)},
        {"delta on a 10-tick note leaves it", delta, N(500, 60, 10), N(500, 60, 10)},
        {"delta on an 11-tick note", delta, N(500, 60, 11), N(500, 60, 1)},
        {"start, duration and delta", all, N(712, 60, 100), N(720, 60, 87)},
        {"triplet companion strictly closer", quarterTriplet, N(595, 60, 5), N(600, 60, 5)},
        {"triplet point kept on a tie", quarterTriplet, N(580, 60, 5), N(560, 60, 5)},
        {"all off", off, N(713, 60, 99), N(713, 60, 99)},
    };
    for (const Case& c : cases) {
        // The end record at 1440 closes the block after the one note.
        EventRecord block[2] = {c.in, EventRecord::End(1440)};
        QuantizeBlock(block, 2, 480, 1440, c.p, 120, 480);
        EXPECT_EQ(block[0], c.out) << c.what;
    }
}

TEST(QuantizerHistogram, GridLinesOfAZeroStepDrawNothing) {
    // Lines are drawn only between the measure's ends, so 0 and 480 are left out.
    EXPECT_EQ(GridLinePositions(480, 120), (std::vector<int>{120, 240, 360}));
    EXPECT_TRUE(GridLinePositions(480, 0).empty());
    EXPECT_TRUE(GridLinePositions(480, -3).empty());
}

struct QuantizerSong : ToolSong {};

TEST_F(QuantizerSong, HistogramFoldsEachNoteAtItsOwnPositionInTheMeasure) {
    // A range of a measure and a half starting mid-measure: the layout of the tracks end to end
    // must not shift the second track's notes.
    AddTrack(0, {N(240, 60, 100), N(600, 62, 30), N(720, 64, 30)}, 1000);
    // The notes are listed out of time order, with 600 before 240.
    AddTrack(1, {N(480 + 120, 40, 30), N(240, 41, 60)}, 1000);
    CWorkingSet ws;
    // The range [240, 960) begins mid-measure; each start is folded modulo 480.
    Attach(ws, {0, 1}, 240, 960);
    QvHandle h = ws.BuildCombined();
    Histograms hist = BuildHistograms(BlockRecords(h), BlockCapacity(h), 480);
    mem::Free(h);
    ASSERT_EQ(hist.starts.size(), 480u);
    std::vector<int> expect(480, 0);
    expect[240] = 100;  // 240, 720 and the second track's 240
    expect[120] = 66;   // 600 of both tracks
    // Each bin is scaled to the largest. Three starts at 240 read 100, and two at 120 read 2/3 of
    // that, cut to 66.
    EXPECT_EQ(hist.starts, expect);
    // Durations are scaled the same way: three of 30, and one each of 60 and 100.
    EXPECT_EQ(hist.durations[30], 100);
    EXPECT_EQ(hist.durations[60], 33);
    EXPECT_EQ(hist.durations[100], 33);
}

TEST(QuantizerHistogramPercent, ACountThatRoundsToZeroShowsAsOne) {
    std::vector<EventRecord> block;
    for (int i = 0; i < 250; ++i) block.push_back(N(0, 60, 10));
    block.push_back(N(7, 60, 10));
    block.push_back(EventRecord::End(100));
    Histograms h = BuildHistograms(block.data(), block.size(), 480);
    EXPECT_EQ(h.starts[0], 100);
    // One start against 250 is 0.4 percent, which is shown as 1 rather than 0.
    EXPECT_EQ(h.starts[7], 1);
}

}  // namespace
}  // namespace qv::tools
