/*
 * Tests the Drums tool: building one row per note number from a block, moving a row's velocity
 * bounds with and without the link, mapping velocities through a plan, and merging instruments
 * moved onto one note number.
 */
#include "tools/drums.h"

#include "tool_fixture.h"

namespace qv::tools {
namespace {

using namespace testing;

TEST(DrumRows, OneRowPerNoteNumberFromTheTop) {
    std::vector<EventRecord> block = {N(0, 36, 10, 90), N(10, 42, 10, 30), N(20, 36, 10, 50), N(30, 42, 10, 31),
                                      CC(40, 7, 100), EventRecord::End(50)};
    // The controller record gets no row. Rows run from the highest note number down, each holding
    // the least and greatest velocity of its notes.
    auto rows = BuildDrumRows(block.data(), block.size());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].origKey, 42);
    EXPECT_EQ(rows[0].origMin, 30);
    EXPECT_EQ(rows[0].origMax, 31);
    EXPECT_EQ(rows[1].origKey, 36);
    EXPECT_EQ(rows[1].min, 50);
    EXPECT_EQ(rows[1].max, 90);
    EXPECT_EQ(rows[1].link, 1);
    EXPECT_FALSE(rows[1].Differs());
}

TEST(DrumRows, MovingABoundFollowsTheLink) {
    struct Case {
        const char* what;
        int link, min, max;
        DrumBound bound;
        int v;
        bool changed;
        int newMin, newMax;
    };
    // Linked moves keep the span. Moving min from 20 to 60 would push max 100 to 140, so max stops
    // at 127 and min at 47. Moving max from 100 to 10 would push min to -70, so min stops at 1 and
    // max at 81.
    const std::vector<Case> cases = {
        {"linked keeps the span", 1, 20, 100, DrumBound::Min, 30, true, 30, 110},
        {"a clamped partner limits the move", 1, 20, 100, DrumBound::Min, 60, true, 47, 127},
        {"partner at its limit refuses", 1, 20, 127, DrumBound::Min, 30, false, 20, 127},
        {"linked max down", 1, 20, 100, DrumBound::Max, 10, true, 1, 81},
        {"unlinked min carries max up", 0, 20, 100, DrumBound::Min, 110, true, 110, 110},
        {"unlinked max carries min down", 0, 20, 100, DrumBound::Max, 5, true, 5, 5},
        {"outside 1..127", 0, 20, 100, DrumBound::Max, 128, false, 20, 100},
        {"same value", 0, 20, 100, DrumBound::Min, 20, false, 20, 100},
    };
    for (const Case& c : cases) {
        DrumRow r{36, 36, c.min, c.max, c.min, c.max, c.link};
        EXPECT_EQ(MoveDrumBound(r, c.bound, c.v), c.changed) << c.what;
        EXPECT_EQ(r.min, c.newMin) << c.what;
        EXPECT_EQ(r.max, c.newMax) << c.what;
    }
}

TEST(DrumPlanTest, NarrowingMapsTheRangeAndOneVelocityStaysOne) {
    // Row 38 maps velocities 20..100 onto 40..80, so 60, the middle, stays 60. Row 36 holds the
    // single velocity 64.
    std::vector<DrumRow> rows = {{38, 38, 20, 100, 40, 80, 1}, {36, 36, 64, 64, 64, 64, 1}};
    // Moving the linked min of a single-velocity row carries the max along, so every 64 becomes
    // 90.
    ASSERT_TRUE(MoveDrumBound(rows[1], DrumBound::Min, 90));
    DrumPlan p = MakeDrumPlan(rows);
    EXPECT_FALSE(p.collisions);
    std::vector<EventRecord> block = {N(0, 38, 5, 20), N(10, 38, 5, 100), N(20, 38, 5, 60), N(30, 36, 5, 64),
                                      N(40, 40, 5, 7), EventRecord::End(50)};
    AdjustDrumsBlock(block.data(), block.size(), p);
    EXPECT_EQ(block[0].Velocity(), 40);
    EXPECT_EQ(block[1].Velocity(), 80);
    EXPECT_EQ(block[2].Velocity(), 60);
    EXPECT_EQ(block[3].Velocity(), 90);
    EXPECT_EQ(block[4], N(40, 40, 5, 7)) << "an instrument without a row is left alone";
}

struct DrumsSong : ToolSong {};

TEST_F(DrumsSong, MergedInstrumentsKeepTheLouderAndCutTheEarlier) {
    // Snare 38 moved onto the kick's 36.
    AddTrack(0, {N(0, 36, 100, 80), N(0, 38, 100, 90), N(240, 38, 50, 60), N(240, 36, 50, 60), N(400, 36, 200, 70),
                 N(480, 38, 30, 50)},
             600);
    CWorkingSet ws;
    Attach(ws, {0}, 0, 960);
    QvHandle h = ws.BuildCombined();
    auto rows = BuildDrumRows(BlockRecords(h), BlockCapacity(h));
    mem::Free(h);
    ASSERT_EQ(rows.size(), 2u);
    // Rows run from the top, so rows[0] is the snare's; pointing it at 36 makes the two rows
    // collide.
    rows[0].key = 36;  // row of 38
    const DrumPlan p = MakeDrumPlan(rows);
    EXPECT_TRUE(p.collisions);
    ASSERT_TRUE(Apply(ws, [&](int, EventRecord* r, CWorkingSet& w) {
        AdjustDrumsBlock(r, w.WorkCount(), p);
        return true;
    }, false));
    const std::vector<EventRecord> expect = {
        N(0, 36, 100, 90),   // the louder of the two at 0
        N(240, 36, 50, 60),  // equal velocities: the first in block order
        N(400, 36, 80, 70),  // cut where the moved note at 480 starts
        N(480, 36, 30, 50), EventRecord::End(600)};  // the track's own end
    EXPECT_EQ(Track(0), expect);
}

}  // namespace
}  // namespace qv::tools
