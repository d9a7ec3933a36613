// Conv46 golden cases worked out by hand (4/4, division 120: 32nd 15, measure 480), the
// robustness sweep and the shipped module.
#include <gtest/gtest.h>

#include "conv46/blob.h"
#include "conv46/conv46.h"
#include "convkit/testing/golden.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"

using namespace qv::convtest;
using qv::EventRecord;

namespace {

// Gives the harness each record's expected form after a run: a note reduces to its NoteIdentity;
// tempo, the chosen controller and pitch bend (status 0xE0) give nullopt; any other record must
// come through whole.
std::optional<EventRecord> Carried(const EventRecord& r, uint8_t controller) {
    if (r.IsNote()) return NoteIdentity(r);
    if (r.IsTempo() || r.IsController(controller) || r.StatusType() == 0xE0) return std::nullopt;
    return r;
}

// Bundles name, entry point, field table, blob size and Carried for the shared test helpers.
const ConverterSpec kSpec{"Conv46", qv::conv46::RunConv46, qv::conv46::kConv46Fields,
                          sizeof(qv::conv46::Conv46Blob), Carried};

// A blob built by NeutralBlob from the field table; cases change only what they test.
BlobBuilder Blob() { return NeutralBlob(kSpec); }

// Steps 4-7 at 150 and 28-31 at 50: with 15-tick 32nds that is ticks 60-120 and 420-480 of each
// 480-tick window. A tempo of 120 therefore runs 180 in the first span and 60 in the second, as
// the second golden case expects.
BlobBuilder TempoSteps() {
    BlobBuilder b = Blob();
    for (int i = 4; i < 8; ++i) b.Set("tempo", i, 150);
    for (int i = 28; i < 32; ++i) b.Set("tempo", i, 50);
    return b;
}

}  // namespace

// Each case gives a description, a setter for blob and call, the input records and the expected
// output; RunGoldenTable runs them all.
TEST(Conv46, GoldenTable) {
    const GoldenCase cases[] = {
        {"windows stay on the W grid from tick 0 when the first record is later",
         [](BlobBuilder& b, CallSetup&) { b.Set("velocity", 2, 200).Set("velocity", 4, 150); },
         {Note(1000, 60, 50, 10), Note(1500, 61, 50, 10), End(2000)},
         {Note(1000, 60, 100, 10), Note(1500, 61, 75, 10), End(2000)}},
        {"tempo records only where the shaped value changes; each window starts from its own base",
         [](BlobBuilder& b, CallSetup&) { b = TempoSteps(); },
         {Note(0, 60, 90, 10), Note(480, 60, 90, 10), End(960)},
         {Note(0, 60, 90, 10), Tempo(60, 180), Tempo(120, 120), Tempo(420, 60), Tempo(480, 120), Note(480, 60, 90, 10),
          Tempo(540, 180), Tempo(600, 120), Tempo(900, 60), Tempo(960, 120), End(960)}},
        {"a window holding a note of level L is left alone; treated notes are marked",
         [](BlobBuilder& b, CallSetup&) { b.Fill("velocity", 150).Set("level", 3).Set("markFlag", 1); },
         {Note(0, 60, 50, 10, 2), Note(480, 61, 50, 10, 5, 3), Note(490, 62, 50, 10, 1), Note(960, 63, 50, 10, 4), End(1000)},
         {Note(0, 60, 75, 10, 2, 3), Note(480, 61, 50, 10, 5, 3), Note(490, 62, 50, 10, 1), Note(960, 63, 75, 10, 4, 3),
          End(1000)}},
        {"a controller on a grid point is rescaled in place; the last window restores",
         [](BlobBuilder& b, CallSetup&) { b.Fill("controller", 150).Set("gridStep", 120); },
         {Ctrl(0, 11, 60), Note(0, 60, 90, 10, 7), Ctrl(120, 11, 80), End(480)},
         {Ctrl(0, 11, 90), Note(0, 60, 90, 10, 7), Ctrl(120, 11, 120), Ctrl(480, 11, 80, 7), End(480)}},
        {"a swell repeated over two windows starts again from the track's value in the second",
         [](BlobBuilder& b, CallSetup&) {
             // P 4 makes windows of 60 ticks. With points 1-3 at 150 and a 30-tick grid, the
             // controller reads 90 (150 % of 60) at tick 30 and 60 again at each window's start.
             b.Set("points", 4).Set("gridStep", 30).Set("controller", 1, 150).Set("controller", 2, 150).Set("controller", 3, 150);
         },
         {Ctrl(0, 11, 60), Note(0, 60, 90, 10), Note(60, 60, 90, 10), End(120)},
         {Ctrl(0, 11, 60), Note(0, 60, 90, 10), Ctrl(30, 11, 90), Ctrl(60, 11, 60), Note(60, 60, 90, 10),
          Ctrl(90, 11, 90), Ctrl(120, 11, 60), End(120)}},
        {"a window left alone starts from the track's own tempo, not the one before it left",
         [](BlobBuilder& b, CallSetup&) { b = TempoSteps(); b.Set("level", 3); },
         {Note(0, 60, 90, 10), Note(480, 60, 90, 10, 0, 3), Note(960, 60, 90, 10), End(1440)},
         {Note(0, 60, 90, 10), Tempo(60, 180), Tempo(120, 120), Tempo(420, 60), Tempo(480, 120),
          Note(480, 60, 90, 10, 0, 3), Note(960, 60, 90, 10), Tempo(1020, 180), Tempo(1080, 120), Tempo(1380, 60),
          Tempo(1440, 120), End(1440)}},
        {"a restore past the track's end is not written and the end stays",
         [](BlobBuilder& b, CallSetup&) { b = TempoSteps(); },
         {Note(0, 60, 90, 10), End(100)},
         {Note(0, 60, 90, 10), Tempo(60, 180), End(100)}},
        {"bend over P points, interpolated between points",
         [](BlobBuilder& b, CallSetup&) { b.Set("points", 4).Set("bend", 1, 356).Set("gridStep", 10); },
         {Note(0, 60, 90, 10, 2), End(60)},
         {Note(0, 60, 90, 10, 2), Bend(10, 66, 2), Bend(30, 0, 2), End(60)}},
        {"start and end measure bound the range",
         [](BlobBuilder& b, CallSetup&) { b.Fill("velocity", 150).Set("startMeasure", 2).Set("endMeasure", 2); },
         {Note(0, 60, 50, 10), Note(480, 60, 50, 10), Note(960, 60, 50, 10), End(1000)},
         {Note(0, 60, 50, 10), Note(480, 60, 75, 10), Note(960, 60, 50, 10), End(1000)}},
        {"durations are limited by the next same-key note and raise the end",
         [](BlobBuilder& b, CallSetup&) { b.Fill("duration", 200); },
         {Note(0, 60, 90, 100), Note(150, 60, 90, 100), End(300)},
         {Note(0, 60, 90, 150), Note(150, 60, 90, 200), End(350)}},
        {"the global depth scales the step's",
         [](BlobBuilder& b, CallSetup& s) { b.Fill("velocity", 150); s.global.pairs[kPairVelocity] = {50, 0}; },
         {Note(0, 60, 50, 10), End(100)}, {Note(0, 60, 62, 10), End(100)}},
        {"the override gives a pair the Modeler's Variable depth",
         [](BlobBuilder& b, CallSetup& s) {
             // With the global velocity pair off, naming the velocity pair here is what turns 50
             // into 75.
             b.Fill("velocity", 150).Set("overrideSelector", kPairVelocity);
             // Zero global depth alone leaves velocity untouched, as the unchanged table's case
             // with selector 0 shows.
             s.global.pairs[kPairVelocity] = {0, 0};
         },
         {Note(0, 60, 50, 10), End(100)}, {Note(0, 60, 75, 10), End(100)}},
    };
    RunGoldenTable(kSpec, cases);
}

TEST(Conv46, EachWindowDrawsItsOwnDepth) {
    // Seed 1, both random ranges 20: rand() gives 41, 18467, 6334, so the three windows draw
    // offsets 0, 23, 7 in 0..40 and depths 80, 103, 87; a curve of 150 adds half of each to 60.
    CallSetup setup(Blob().Fill("velocity", 150));
    setup.Pair(kPairVelocity, {100, 20}, {100, 20});
    // Three notes one window apart, so each note gets a different window's draw.
    TestBlock block({Note(0, 60, 60, 10), Note(480, 60, 60, 10), Note(960, 60, 60, 10), End(1000)});
    ASSERT_EQ(RunChecked(kSpec, block, setup), 1);
    // Each value is 60 plus 30 times the drawn depth: 84, 90 (90.9 cut down) and 86.
    EXPECT_EQ(block.Records(), (std::vector<EventRecord>{Note(0, 60, 84, 10), Note(480, 60, 90, 10),
                                                         Note(960, 60, 86, 10), End(1000)}));
}

// The input holds a tempo, a note and a controller, so a write of any kind the converter touches
// would show.
TEST(Conv46, NothingToDoLeavesTheBlockByteForByte) {
    const std::vector<EventRecord> in = {Tempo(0, 100), Note(0, 60, 50, 10), Ctrl(10, 11, 5), End(100)};
    // Each entry gives one reason the converter has nothing to do; RunUnchangedTable checks that
    // the block stays the same in each.
    const std::pair<const char*, CaseSetter> cases[] = {
        {"neutral curves", [](BlobBuilder&, CallSetup&) {}},
        {"step pairs all (0, 0)", [](BlobBuilder& b, CallSetup& s) { b.Fill("velocity", 150).Fill("tempo", 50); s.step.fill({0, 0}); }},
        {"override selector outside the allowed set",
         [](BlobBuilder& b, CallSetup& s) { b.Fill("velocity", 150).Set("overrideSelector", 0); s.global.pairs[kPairVelocity] = {0, 0}; }},
        {"numerator 0", [](BlobBuilder& b, CallSetup& s) { b.Fill("velocity", 150); s.timeSignature = 0x0200; }},
        {"division 0", [](BlobBuilder& b, CallSetup& s) { b.Fill("velocity", 150); s.division = 0; }},
        {"P of 0", [](BlobBuilder& b, CallSetup&) { b.Fill("velocity", 150).Set("points", 0); }},
        {"P above 128", [](BlobBuilder& b, CallSetup&) { b.Fill("velocity", 150).Set("points", 129); }},
        {"grid step 0 with only the controller", [](BlobBuilder& b, CallSetup&) { b.Fill("controller", 150).Set("gridStep", 0); }},
        {"level 0: every window holds a note", [](BlobBuilder& b, CallSetup&) { b.Fill("velocity", 150).Set("level", 0); }},
    };
    RunUnchangedTable(kSpec, in, cases);
}

TEST(Conv46, OverflowFreesTheBlock) {
    CallSetup setup(TempoSteps());
    // The second argument leaves too little room for the tempo records TempoSteps needs over 960
    // ticks, so the run must return 0 and free the block.
    TestBlock block({Note(0, 60, 90, 10), End(960)}, 8);
    EXPECT_EQ(RunChecked(kSpec, block, setup), 0);
    EXPECT_TRUE(block.Freed());
}

// Hands the spec to the shared robustness sweep.
TEST(Conv46, RobustnessSweep) { RunSweep(kSpec); }

TEST(Conv46, ShippedModule) {
    // Puts curves on tempo, velocity, controller and bend together.
    BlobBuilder b = TempoSteps();
    b.Fill("velocity", 130).Fill("controller", 80).Set("bend", 3, 300);
    CallSetup setup(b);
    setup.step[kPairVelocity] = {100, 20};  // random depths, so the seed matters
    CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM,
                {Note(0, 60, 90, 100), Ctrl(30, 11, 50), Note(480, 62, 70, 50), End(960)}, setup);
}
