// Conv40 golden cases worked out by hand, the robustness sweep and the shipped module.
#include <gtest/gtest.h>

#include "conv40/blob.h"
#include "conv40/conv40.h"
#include "convkit/testing/golden.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"

using namespace qv::convtest;
using qv::EventRecord;

namespace {

// A note keeps its tick and channel; key, velocity, duration and level may change.
std::optional<EventRecord> Carried(const EventRecord& r, uint8_t) {
    if (!r.IsNote()) return r;
    EventRecord n = NoteIdentity(r);
    n.b[3] = 0;
    return n;
}

const ConverterSpec kSpec{"Conv40", qv::conv40::RunConv40, qv::conv40::kConv40Fields,
                          sizeof(qv::conv40::Conv40Blob), Carried};

}  // namespace

TEST(Conv40, EachNoteDrawsItsOwnDepth) {
    // Seed 1, random ranges 20: depths 80, 103, 87 for the three notes; a factor of 150 adds half
    // of each to 60.
    BlobBuilder b = NeutralBlob(kSpec);
    b.Set("velocity", 60, 150);
    CallSetup setup(b);
    // Both velocity pairs get depth 100 and random range 20, the ranges the three depths below are
    // drawn in.
    setup.Pair(kPairVelocity, {100, 20}, {100, 20});
    TestBlock block({Note(0, 60, 60, 10), Note(100, 60, 60, 10), Note(200, 60, 60, 10), End(300)});
    // With factor 150 each note gains 30 x depth / 100: 24, 30.9 and 26.1, kept as 84, 90 and 86.
    ASSERT_EQ(RunChecked(kSpec, block, setup), 1);
    EXPECT_EQ(block.Records(),
              (std::vector<EventRecord>{Note(0, 60, 84, 10), Note(100, 60, 90, 10), Note(200, 60, 86, 10), End(300)}));
}

TEST(Conv40, GoldenTable) {
    // In the last case key 62 is not mapped yet gets level 4: with no duration pass, the first
    // pass marks every note in scope.
    const GoldenCase cases[] = {
        {"a remapped note takes the old key's velocity factor and the new key's duration factor",
         [](BlobBuilder& b, CallSetup&) {
             // The first note becomes key 35 with velocity 75 from key 36's factor of 150. Key
             // 35's duration factor gives it 200 ticks, cut to 50 where the next key-35 note
             // starts. The second note's 200 ticks push the end from 100 to 250.
             b.Set("keyMap", 36, 35).Set("velocity", 36, 150).Set("velocity", 35, 50).Set("duration", 35, 200).Set("duration", 36, 50);
         },
         {Note(0, 36, 50, 100, 9), Note(50, 35, 50, 100, 9), End(100)},
         {Note(0, 35, 75, 50, 9), Note(50, 35, 25, 200, 9), End(250)}},
        {"notes of level L or more are left alone",
         [](BlobBuilder& b, CallSetup&) { b.Set("keyMap", 36, 35).Fill("velocity", 150); },
         {Note(0, 36, 50, 100, 0, 1), Note(10, 36, 50, 100), End(200)},
         {Note(0, 36, 50, 100, 0, 1), Note(10, 35, 75, 100), End(200)}},
        {"a map byte above 127 leaves the key",
         [](BlobBuilder& b, CallSetup&) { b.Set("keyMap", 40, 200).Set("keyMap", 41, 42); },
         {Note(0, 40, 50, 100), Note(0, 41, 50, 100), End(200)},
         {Note(0, 40, 50, 100), Note(0, 42, 50, 100), End(200)}},
        {"longer durations stop at the next note of the key",
         [](BlobBuilder& b, CallSetup&) { b.Set("duration", 60, 300); },
         {Note(0, 60, 50, 100), Note(150, 60, 50, 10), End(200)},
         {Note(0, 60, 50, 150), Note(150, 60, 50, 30), End(200)}},
        {"a step on channel 10 leaves the same keys on the other channels alone",
         [](BlobBuilder& b, CallSetup&) {
             // The fifth Note argument counts channels from 0, so 9 is channel 10; the treated
             // note also gets key 38's duration factor of 200.
             b.Set("keyMap", 40, 38).Set("velocity", 40, 150).Set("duration", 38, 200).Set("channel", 10);
         },
         {Note(0, 40, 50, 100, 9), Note(0, 40, 50, 100, 1), Note(120, 40, 60, 100, 1), End(220)},
         {Note(0, 38, 75, 200, 9), Note(0, 40, 50, 100, 1), Note(120, 40, 60, 100, 1), End(220)}},
        {"a channel outside 1..16 is every channel",
         [](BlobBuilder& b, CallSetup&) { b.Set("keyMap", 40, 38).Set("velocity", 40, 150).Set("channel", 17); },
         {Note(0, 40, 50, 100, 9), Note(0, 40, 50, 100, 1), End(200)},
         {Note(0, 38, 75, 100, 9), Note(0, 38, 75, 100, 1), End(200)}},
        {"with only the map active the mark flag still marks",
         [](BlobBuilder& b, CallSetup&) { b.Set("keyMap", 60, 61).Set("markFlag", 1).Set("level", 4); },
         {Note(0, 60, 50, 100, 3), Note(0, 62, 50, 100, 3), End(200)},
         {Note(0, 61, 50, 100, 3, 4), Note(0, 62, 50, 100, 3, 4), End(200)}},
    };
    RunGoldenTable(kSpec, cases);
}

// Each setup leaves nothing to do, so the note and the controller must come back exactly as they
// went in.
TEST(Conv40, NothingToDoLeavesTheBlockByteForByte) {
    const std::vector<EventRecord> in = {Note(0, 36, 50, 100), Ctrl(5, 7, 10), End(200)};
    const std::pair<const char*, CaseSetter> cases[] = {
        {"identity map and factors 100", nullptr},
        {"only map bytes above 127", [](BlobBuilder& b, CallSetup&) { b.Fill("keyMap", 128); }},
        {"factors without their pairs", [](BlobBuilder& b, CallSetup& s) {
             b.Fill("velocity", 150).Fill("duration", 150);
             // With both pairs zeroed no factor is active and the map is the identity, so nothing
             // runs.
             s.step[kPairVelocity] = s.step[kPairDurations] = {0, 0};
         }},
        {"level 0", [](BlobBuilder& b, CallSetup&) { b.Fill("velocity", 150).Set("level", 0); }},
    };
    RunUnchangedTable(kSpec, in, cases);
}

TEST(Conv40, MarkedNotesAreNotTreatedTwice) {
    BlobBuilder b = NeutralBlob(kSpec);
    // Keys 36 and 38 chain through the map, yet each note moves only once: 36 goes to 38 and 38 to
    // 40. Factor 120 makes velocity 50 into 60 and duration 100 into 120.
    b.Set("keyMap", 36, 38).Set("keyMap", 38, 40).Fill("velocity", 120).Fill("duration", 120).Set("markFlag", 1);
    TestBlock block({Note(0, 36, 50, 100), Note(10, 38, 50, 100), End(300)});
    ASSERT_EQ(RunChecked(kSpec, block, CallSetup(b)), 1);
    const std::vector<EventRecord> once = block.Records();
    EXPECT_EQ(once, (std::vector<EventRecord>{Note(0, 38, 60, 120, 0, 1), Note(10, 40, 60, 120, 0, 1), End(300)}));
    // The second run finds both notes marked at level 1 and changes nothing.
    ASSERT_EQ(RunChecked(kSpec, block, CallSetup(b)), 1);
    EXPECT_EQ(block.Records(), once);
}

TEST(Conv40, RobustnessSweep) { RunSweep(kSpec); }

TEST(Conv40, ShippedModule) {
    BlobBuilder b = NeutralBlob(kSpec);
    b.Set("keyMap", 36, 35).Fill("velocity", 130).Fill("duration", 80);
    CallSetup setup(b);
    setup.step[kPairVelocity] = {100, 20};
    setup.step[kPairDurations] = {100, 20};
    // Both pairs carry a random range of 20, and key 36 moves to 35 while key 60 stays, so the
    // module runs both passes and the remap.
    CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM, {Note(0, 36, 90, 100), Note(20, 60, 70, 50), End(960)}, setup);
}
