// Conv51 golden cases worked out by hand (division 120: 32nd 15), the robustness sweep and the
// shipped module.
#include <gtest/gtest.h>

#include "conv51/blob.h"
#include "conv51/conv51.h"
#include "convkit/testing/golden.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"

using namespace qv::convtest;
using qv::EventRecord;

namespace {

// Gives the spec what of each record must survive a run: a note by its identity, the record whole
// for most kinds, and nothing for the kinds RunConv51 writes itself. Those are tempo, the chosen
// controller, controller 1 and status 0xE0 pitch bend.
std::optional<EventRecord> Carried(const EventRecord& r, uint8_t controller) {
    if (r.IsNote()) return NoteIdentity(r);
    if (r.IsTempo() || r.IsController(controller) || r.IsController(1) || r.StatusType() == 0xE0) return std::nullopt;
    return r;
}

const ConverterSpec kSpec{"Conv51", qv::conv51::RunConv51, qv::conv51::kConv51Fields,
                          sizeof(qv::conv51::Conv51Blob), Carried};

// A begin marker at tick 0; it opens the first phrase in most cases.
const EventRecord kBegin0 = Marker(0, false);

}  // namespace

TEST(Conv51, GoldenTable) {
    // Division 120, so a 32nd is 15 ticks, and velocity 150 turns 50 into 75. In the first case
    // the end marker at 480 closes the phrase, and 480..960 opens nothing until the begin marker
    // at 960. In the level case the second phrase already holds a level-2 note and is left alone.
    const GoldenCase cases[] = {
        {"two phrases; the stretch between them is untouched",
         [](BlobBuilder& b, CallSetup&) { b.Fill("velocity", 150); },
         {kBegin0, Note(0, 60, 50, 10), Marker(480, true), Note(600, 60, 50, 10), Marker(960, false), Note(1000, 60, 50, 10), End(1920)},
         {kBegin0, Note(0, 60, 75, 10), Marker(480, true), Note(600, 60, 50, 10), Marker(960, false), Note(1000, 60, 75, 10), End(1920)}},
        {"a begin marker closes the phrase before it and opens the next",
         [](BlobBuilder& b, CallSetup&) { b.Fill("velocity", 150); },
         {kBegin0, Note(0, 60, 50, 10), Marker(480, false), Note(500, 60, 50, 10), End(960)},
         {kBegin0, Note(0, 60, 75, 10), Marker(480, false), Note(500, 60, 75, 10), End(960)}},
        {"a phrase with a note of level L stays; the marked one gets L and keeps its channel",
         [](BlobBuilder& b, CallSetup&) { b.Fill("velocity", 150).Set("level", 2).Set("markFlag", 1); },
         {kBegin0, Note(0, 60, 50, 10, 6), Marker(480, false), Note(500, 60, 50, 10, 0, 2), End(960)},
         {kBegin0, Note(0, 60, 75, 10, 6, 2), Marker(480, false), Note(500, 60, 50, 10, 0, 2), End(960)}},
        {"tempo by position over the phrase, restored at its end",
         [](BlobBuilder& b, CallSetup&) { for (int i = 64; i < 128; ++i) b.Set("tempo", i, 150); },
         {kBegin0, Note(0, 60, 90, 10), Marker(480, true), End(960)},
         {kBegin0, Note(0, 60, 90, 10), Tempo(240, 180), Marker(480, true), Tempo(480, 120), End(960)}},
        {"controller over 128 points, interpolated on a long phrase",
         [](BlobBuilder& b, CallSetup&) { b.Set("controller", 64, 200).Set("controller", 65, 300).Set("gridStep", 322); },
         {kBegin0, Ctrl(0, 11, 40), Note(0, 60, 90, 10, 3), End(1280)},
         {kBegin0, Ctrl(0, 11, 40), Note(0, 60, 90, 10, 3), Ctrl(644, 11, 96, 3), Ctrl(966, 11, 40, 3), End(1280)}},
        {"modulation offsets on controller 1, restored at the phrase end",
         [](BlobBuilder& b, CallSetup&) { b.Fill("modulation", 20); },
         {kBegin0, Ctrl(0, 1, 10), Note(0, 60, 90, 10, 2), Marker(480, true), End(960)},
         {kBegin0, Ctrl(0, 1, 30), Note(0, 60, 90, 10, 2), Marker(480, true), Ctrl(480, 1, 10, 2), End(960)}},
        {"a bend standing at the phrase end stops the restore",
         [](BlobBuilder& b, CallSetup&) { b.Fill("bend", 356).Set("gridStep", 240); },
         {kBegin0, Note(0, 60, 90, 10, 1), Marker(480, true), Bend(480, 50, 1), End(960)},
         {kBegin0, Bend(0, 100, 1), Note(0, 60, 90, 10, 1), Marker(480, true), Bend(480, 50, 1), End(960)}},
        {"drum-channel notes keep their velocity beside a line's",
         [](BlobBuilder& b, CallSetup&) { b.Fill("velocity", 150); },
         {kBegin0, Note(0, 36, 50, 10, 9), Note(100, 60, 50, 10, 2), End(480)},
         {kBegin0, Note(0, 36, 50, 10, 9), Note(100, 60, 75, 10, 2), End(480)}},
        {"a kit alone gets no curve: it would act on every sound of it",
         [](BlobBuilder& b, CallSetup&) { b.Fill("modulation", 20).Fill("controller", 150).Set("gridStep", 60); },
         {kBegin0, Note(0, 38, 90, 400, 9), Marker(480, true), End(960)},
         {kBegin0, Note(0, 38, 90, 400, 9), Marker(480, true), End(960)}},
        {"durations by position, limited, raising the end",
         [](BlobBuilder& b, CallSetup&) { b.Fill("duration", 300); },
         {kBegin0, Note(0, 60, 90, 100), Note(100, 60, 90, 100), End(300)},
         {kBegin0, Note(0, 60, 90, 100), Note(100, 60, 90, 300), End(400)}},
    };
    RunGoldenTable(kSpec, cases);
}

TEST(Conv51, PhraseLengthLimitsInThirtySecondsAreInclusive) {
    // 480 ticks at 15 per 32nd make exactly 32 32nds.
    const std::vector<EventRecord> in = {kBegin0, Note(0, 60, 50, 10), Marker(480, true), End(960)};  // 32 32nds
    struct Case { int min, max; bool treated; };
    // The inclusive bounds 32..32 treat the phrase. Ranges above it, below it or negative do not.
    for (Case c : {Case{32, 32, true}, Case{33, 100, false}, Case{1, 31, false}, Case{-5, -1, false}}) {
        BlobBuilder b = NeutralBlob(kSpec);
        b.Fill("velocity", 150).Set("minLength", c.min).Set("maxLength", c.max).Set("markFlag", 1);
        TestBlock block(in);
        EXPECT_EQ(RunChecked(kSpec, block, CallSetup(b)), 1);
        // A treated note gets velocity 75 and, because markFlag is set, level 1.
        EXPECT_EQ(block.Records()[1], c.treated ? Note(0, 60, 75, 10, 0, 1) : in[1]) << c.min << ".." << c.max;
    }
}

// Each case hits an early return or finds no phrase, so the block must come out unchanged.
TEST(Conv51, NothingToDoLeavesTheBlockByteForByte) {
    const std::vector<EventRecord> phrase = {kBegin0, Note(0, 60, 50, 10), Marker(480, true), End(960)};
    const std::vector<EventRecord> endMarkersOnly = {Marker(0, true), Note(0, 60, 50, 10), Marker(480, true), End(960)};
    // A begin marker closed at once by the end marker at the same tick gives a zero-length phrase,
    // skipped even with minLength 0.
    const std::vector<EventRecord> empty = {kBegin0, Marker(0, true), Note(0, 60, 50, 10), End(960)};
    const GoldenCase cases[] = {
        {"neutral curves", nullptr, phrase, phrase},
        {"global pairs (0, 0)", [](BlobBuilder& b, CallSetup& s) { b.Fill("velocity", 150); s.global = ConvParams{}; }, phrase, phrase},
        {"division below one 32nd", [](BlobBuilder& b, CallSetup& s) { b.Fill("velocity", 150); s.division = 7; }, phrase, phrase},
        {"no phrase begins", [](BlobBuilder& b, CallSetup&) { b.Fill("velocity", 150); }, endMarkersOnly, endMarkersOnly},
        {"an empty phrase", [](BlobBuilder& b, CallSetup&) { b.Fill("velocity", 150).Fill("tempo", 50).Set("minLength", 0); },
         empty, empty},
    };
    RunGoldenTable(kSpec, cases);
}

// Modulation shaping needs records appended to this block, and here the append overflows. Shape
// then fails, RunConv51 returns 0 and the block must be freed.
TEST(Conv51, OverflowFreesTheBlock) {
    BlobBuilder b = NeutralBlob(kSpec);
    b.Fill("modulation", 20);
    TestBlock block({kBegin0, Note(0, 60, 90, 10), Marker(480, true), End(960)}, 0);
    EXPECT_EQ(RunChecked(kSpec, block, CallSetup(b)), 0);
    EXPECT_TRUE(block.Freed());
}

TEST(Conv51, RobustnessSweep) { RunSweep(kSpec); }

TEST(Conv51, ShippedModule) {
    BlobBuilder b = NeutralBlob(kSpec);
    b.Fill("velocity", 130).Fill("tempo", 90).Set("modulation", 100, 30);
    CallSetup setup(b);
    // Gives the velocity step pair a spread of 20 around 100, so the module's drawn depths are
    // compared as well.
    setup.step[kPairVelocity] = {100, 20};
    CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM,
                {kBegin0, Note(0, 60, 90, 100), Marker(480, false), Note(500, 62, 70, 50), End(960)}, setup);
}
