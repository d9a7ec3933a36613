// Conv59 golden cases worked out by hand, the robustness sweep and the shipped module.
#include <gtest/gtest.h>

#include <cstdlib>

#include "conv59/blob.h"
#include "conv59/conv59.h"
#include "convkit/testing/golden.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"

using namespace qv::convtest;
using qv::EventRecord;

namespace {

// Records of the chosen controller map to nullopt, since the step may retime, replace or add them;
// every other record is returned as it came in.
std::optional<EventRecord> Carried(const EventRecord& r, uint8_t controller) {
    if (r.IsController(controller)) return std::nullopt;
    return r;
}

// One spec for every test here: the name, the core, the field table, the blob size and Carried.
const ConverterSpec kSpec{"Conv59", qv::conv59::RunConv59, qv::conv59::kConv59Fields,
                          sizeof(qv::conv59::Conv59Blob), Carried};

// Neutral blob with only the two fields the step reads set: largest is the biggest value change
// per step, spacing the ticks between steps at 120 per quarter.
CallSetup Smoother(int largest, int spacing) {
    return CallSetup(NeutralBlob(kSpec).Set("largestJump", largest).Set("spacing", spacing));
}

struct Golden {
    const char* name;
    std::vector<EventRecord> in, out;
    // Defaults match Smoother(4, 6); only the last two cases override them, to reach the paths
    // that change nothing.
    int largest = 4, spacing = 6;
};

}  // namespace

TEST(Conv59, GoldenTable) {
    // Traced from the second case: the jump 100 to 120 in steps of at most 4 takes 5 records, 104
    // to 120. The next event is at 112, so the last step lands 6 ticks before it at 106 and the
    // first 24 ticks earlier at 82, and the jump's record at 100 gives way to the steps. In the
    // fifth case a jump of 10 needs 3 steps of 3, the last one taking the target 110.
    const Golden cases[] = {
        {"jump with room: ramp from t",
         {Ctrl(0, 11, 100), Note(0, 60, 90, 10), Ctrl(100, 11, 120), Note(300, 60, 90, 10), End(310)},
         {Ctrl(0, 11, 100), Note(0, 60, 90, 10), Ctrl(100, 11, 104), Ctrl(106, 11, 108), Ctrl(112, 11, 112),
          Ctrl(118, 11, 116), Ctrl(124, 11, 120), Note(300, 60, 90, 10), End(310)}},
        {"next event 12 ticks on: ramp ends 6 before it",
         {Note(0, 60, 90, 10), Ctrl(50, 11, 100), Ctrl(100, 11, 120), Note(112, 62, 90, 10), End(200)},
         {Note(0, 60, 90, 10), Ctrl(50, 11, 100), Ctrl(82, 11, 104), Ctrl(88, 11, 108), Ctrl(94, 11, 112),
          Ctrl(100, 11, 116), Ctrl(106, 11, 120), Note(112, 62, 90, 10), End(200)}},
        {"ramp start at or before the previous record removes it, other controllers stay",
         {Note(0, 60, 90, 500), Ctrl(80, 11, 100), Ctrl(85, 7, 50), Ctrl(90, 11, 100), Ctrl(100, 11, 120),
          Note(112, 62, 90, 10), End(500)},
         {Note(0, 60, 90, 500), Ctrl(80, 11, 100), Ctrl(82, 11, 104), Ctrl(85, 7, 50), Ctrl(88, 11, 108),
          Ctrl(94, 11, 112), Ctrl(100, 11, 116), Ctrl(106, 11, 120), Note(112, 62, 90, 10), End(500)}},
        {"downward jump keeps the channel",
         {Ctrl(0, 11, 120, 3), Note(0, 60, 90, 10), Ctrl(100, 11, 100, 3), End(300)},
         {Ctrl(0, 11, 120, 3), Note(0, 60, 90, 10), Ctrl(100, 11, 116, 3), Ctrl(106, 11, 112, 3),
          Ctrl(112, 11, 108, 3), Ctrl(118, 11, 104, 3), Ctrl(124, 11, 100, 3), End(300)}},
        {"a remainder adds a step; the last record carries the target",
         {Ctrl(0, 11, 100), Note(0, 60, 90, 10), Ctrl(100, 11, 110), End(300)},
         {Ctrl(0, 11, 100), Note(0, 60, 90, 10), Ctrl(100, 11, 103), Ctrl(106, 11, 106), Ctrl(112, 11, 110), End(300)}},
        {"no room before tick 0: left as it is",
         {Ctrl(0, 11, 100), Ctrl(10, 11, 120), Note(12, 60, 90, 10), End(300)},
         {Ctrl(0, 11, 100), Ctrl(10, 11, 120), Note(12, 60, 90, 10), End(300)}},
        {"the end record is the next event",
         {Ctrl(0, 11, 100), Note(0, 60, 90, 10), Ctrl(100, 11, 120), End(110)},
         {Ctrl(0, 11, 100), Note(0, 60, 90, 10), Ctrl(80, 11, 104), Ctrl(86, 11, 108), Ctrl(92, 11, 112),
          Ctrl(98, 11, 116), Ctrl(104, 11, 120), End(110)}},
        {"no notes: unchanged", {Ctrl(0, 11, 100), Ctrl(100, 11, 120), End(300)}, {Ctrl(0, 11, 100), Ctrl(100, 11, 120), End(300)}},
        {"largest jump 0: unchanged",
         {Ctrl(0, 11, 0), Note(0, 60, 90, 10), Ctrl(100, 11, 127), End(300)},
         {Ctrl(0, 11, 0), Note(0, 60, 90, 10), Ctrl(100, 11, 127), End(300)}, 0, 6},
        {"spacing below 0: unchanged",
         {Ctrl(0, 11, 0), Note(0, 60, 90, 10), Ctrl(100, 11, 127), End(300)},
         {Ctrl(0, 11, 0), Note(0, 60, 90, 10), Ctrl(100, 11, 127), End(300)}, 4, -6},
    };
    std::vector<GoldenCase> table;
    for (const Golden& g : cases) {
        // Copied into ints so the [=] lambda captures two ints, not a copy of the whole Golden
        // with its record vectors.
        const int largest = g.largest, spacing = g.spacing;
        // The lambda sets the case's fields on the builder; the CallSetup argument is left as it
        // is.
        table.push_back({g.name, [=](BlobBuilder& b, CallSetup&) { b.Set("largestJump", largest).Set("spacing", spacing); },
                         g.in, g.out});
    }
    RunGoldenTable(kSpec, table);
}

TEST(Conv59, TheRampTakesTheSameShareOfABeatAtEveryDivision) {
    // A jump of 20 in steps of 4, 6 ticks apart at 120 per quarter: at 480 they are 24 apart, at
    // 960 48, at 48 two; a division of 1 still keeps them a tick apart.
    struct Case { uint32_t division, gap; };
    // The gap is 6 * division / 120, truncated: 48 gives 2.4, so 2.
    for (const Case c : {Case{48, 2}, Case{120, 6}, Case{480, 24}, Case{960, 48}, Case{1, 1}}) {
        SCOPED_TRACE(c.division);
        CallSetup setup = Smoother(4, 6);
        setup.division = c.division;
        // The next note at 3000 is far beyond the ramp's reach, so each ramp starts on the jump's
        // own tick 1000.
        TestBlock block({Ctrl(0, 11, 100), Note(0, 60, 90, 10), Ctrl(1000, 11, 120), Note(3000, 60, 90, 10), End(3010)});
        EXPECT_EQ(RunChecked(kSpec, block, setup), 1);
        std::vector<EventRecord> want{Ctrl(0, 11, 100), Note(0, 60, 90, 10)};
        for (uint32_t k = 0; k < 5; ++k) want.push_back(Ctrl(1000 + k * c.gap, 11, uint8_t(104 + 4 * k)));
        want.push_back(Note(3000, 60, 90, 10));
        want.push_back(End(3010));
        EXPECT_EQ(block.Records(), want);
    }
}

TEST(Conv59, NoStepOfARampIsLargerThanTheLargestJump) {
    // Jumps that leave a remainder: 40 -> 110 -> 30 in steps of at most 6, and odd remainders.
    struct Case { int from, to, largest; };
    for (const Case c : {Case{40, 110, 6}, Case{110, 30, 6}, Case{0, 127, 6}, Case{127, 0, 10}, Case{64, 71, 4}}) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to << " by " << c.largest);
        TestBlock block({Ctrl(0, 11, uint8_t(c.from)), Note(0, 60, 90, 10), Ctrl(100, 11, uint8_t(c.to)), End(2000)});
        ASSERT_EQ(RunChecked(kSpec, block, Smoother(c.largest, 6)), 1);
        std::vector<int> values;
        for (const EventRecord& r : block.Records())
            if (r.IsController(11)) values.push_back(r.Data2());
        const int jump = std::abs(c.to - c.from);
        // One starting record plus the jump divided by largest, rounded up: 40 to 110 by 6 is a
        // jump of 70, so 1 + 12 = 13 values.
        EXPECT_EQ(int(values.size()), 1 + (jump + c.largest - 1) / c.largest);
        EXPECT_EQ(values.back(), c.to);
        for (size_t k = 1; k < values.size(); ++k) {
            // Each step stays within largest, and for an upward jump every value exceeds the one
            // before; for a downward one none does.
            EXPECT_LE(std::abs(values[k] - values[k - 1]), c.largest) << "step " << k;
            EXPECT_EQ(values[k] > values[k - 1], c.to > c.from) << "step " << k;
        }
    }
}

// Channel argument 9 holds the kit: its jump 40 to 120 at tick 200 is not ramped, the line's ramp
// from 82 to 106 starts from the line's own 100, and the kit's record at 95 sits inside it
// untouched.
TEST(Conv59, TheDrumChannelKeepsItsJumps) {
    // A kit's Expression* on channel 10 beside a line's: only the line's jump is ramped, and the
    // kit's record inside the ramp's reach stays.
    TestBlock block({Ctrl(0, 11, 100), Ctrl(0, 11, 100, 9), Note(0, 60, 90, 10), Ctrl(95, 11, 40, 9),
                     Ctrl(100, 11, 120), Note(112, 62, 90, 10), Ctrl(200, 11, 120, 9), End(300)});
    ASSERT_EQ(RunChecked(kSpec, block, Smoother(4, 6)), 1);
    EXPECT_EQ(block.Records(),
              (std::vector<EventRecord>{Ctrl(0, 11, 100), Ctrl(0, 11, 100, 9), Note(0, 60, 90, 10), Ctrl(82, 11, 104),
                                        Ctrl(88, 11, 108), Ctrl(94, 11, 112), Ctrl(95, 11, 40, 9), Ctrl(100, 11, 116),
                                        Ctrl(106, 11, 120), Note(112, 62, 90, 10), Ctrl(200, 11, 120, 9), End(300)}));
}

TEST(Conv59, OverflowFreesTheBlock) {
    // Built with a room of 16 so the ramp overflows it; per the contract, a failure on overflow
    // returns 0 with the block freed.
    TestBlock block({Ctrl(0, 11, 100), Note(0, 60, 90, 10), Ctrl(100, 11, 120), End(300)}, 16);
    EXPECT_EQ(RunChecked(kSpec, block, Smoother(4, 6)), 0);
    EXPECT_TRUE(block.Freed());
}

TEST(Conv59, OnlyTheChosenController) {
    // All records use controller 7 while the chosen one is 11, so the 0 to 127 jump must pass
    // through.
    TestBlock block({Ctrl(0, 7, 0), Note(0, 60, 90, 10), Ctrl(100, 7, 127), End(300)});
    CallSetup setup = Smoother(4, 6);
    setup.controller = 0x10B;  // only the low byte counts: 11
    EXPECT_EQ(RunChecked(kSpec, block, setup), 1);
    EXPECT_EQ(block.Records(), (std::vector<EventRecord>{Ctrl(0, 7, 0), Note(0, 60, 90, 10), Ctrl(100, 7, 127), End(300)}));
}

// Runs the kit's sweep with this spec, Carried included.
TEST(Conv59, RobustnessSweep) { RunSweep(kSpec); }

TEST(Conv59, ShippedModule) {
    // A single jump of 20 in steps of 4 is the case CheckModule runs on the shipped module.
    CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM,
                {Ctrl(0, 11, 100), Note(0, 60, 90, 10), Ctrl(100, 11, 120), End(300)}, Smoother(4, 6));
}
