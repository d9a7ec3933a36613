// Conv48: notes picked by pitch step, duration and distance, each reshaped on its own.
#include <gtest/gtest.h>

#include "conv48/conv48.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"
#include "pernote/testing/per_note_testing.h"

using namespace qv::conv48;
namespace t = qv::convtest;
using qv::EventRecord;
using qv::pernotetest::Velocities;
using qv::pernotetest::VelocityOnly;
using Records = std::vector<EventRecord>;

namespace {

const t::ConverterSpec kSpec{"Conv48", RunConv48, kConv48Fields, sizeof(Conv48Blob), qv::pernotetest::CarryPerNote};

t::BlobBuilder Blob() { return t::NeutralBlob(kSpec); }

// Velocity 80 becomes 120 under a factor of 150 at depth 100: 120 marks a picked note.
t::BlobBuilder Picking() { return Blob().Set("velocityFactor", 150); }

Records RunOn(const Records& in, const t::CallSetup& setup, int32_t expected = 1) {
    t::TestBlock block(in);
    EXPECT_EQ(t::Run(kSpec, block, setup), expected);
    return block.Records();
}

}  // namespace

TEST(Conv48, RelativePitchStepPicksStepsWithinTheRange) {
    // C D F E: steps 0 (first note), +2, +3, -1 against the range -2..2.
    const Records in = t::BlockBuilder().Note(0, 60, 80, 100).Note(120, 62, 80, 100).Note(240, 65, 80, 100)
                           .Note(360, 64, 80, 100).RecordsWithEnd(480);
    const auto blob = Picking().Set("pitchMode", 1).Set("pitchMin", -2).Set("pitchMax", 2);
    EXPECT_EQ(Velocities(RunOn(in, VelocityOnly(blob))), (std::vector<int>{120, 120, 80, 120}));
}

TEST(Conv48, ChordNotesAreNeverPicked) {
    // The first chord note runs into the second, the second starts before the first ends.
    const Records in = t::BlockBuilder().Note(0, 60, 80, 100).Note(0, 64, 80, 100).Note(240, 67, 80, 100)
                           .RecordsWithEnd(480);
    EXPECT_EQ(Velocities(RunOn(in, VelocityOnly(Picking()))), (std::vector<int>{80, 80, 120}));
}

struct DistanceCase {
    const char* what;
    int rule, min, max;
    Records in;
    std::vector<int> velocities;
};

TEST(Conv48, DistanceRules) {
    // Division 120: 16 64ths are 120 ticks; 4/4 measures of 480.
    const DistanceCase cases[] = {
        {"in the measure, 0..120", 1, 0, 16,
         t::BlockBuilder().Note(0, 60, 80, 10).Note(200, 60, 80, 10).Note(600, 60, 80, 10).Note(700, 60, 80, 10)
             .RecordsWithEnd(960),
         {120, 80, 120, 80}},
        {"from the previous onset, exactly 120; the first note passes", 2, 16, 16,
         t::BlockBuilder().Note(0, 60, 80, 10).Note(120, 60, 80, 10).Note(300, 60, 80, 10).Note(420, 60, 80, 10)
             .RecordsWithEnd(960),
         {120, 120, 80, 120}},
        {"from the previous end, 0 (or -1)", 3, 0, 0,
         t::BlockBuilder().Note(0, 60, 80, 100).Note(100, 62, 80, 50).Note(200, 60, 80, 10).Note(210, 62, 80, 10)
             .RecordsWithEnd(960),
         {120, 120, 80, 120}},
        {"from the phrase begin, or the first record without one", 4, 0, 0,
         t::BlockBuilder().Note(0, 60, 80, 10).Note(100, 60, 80, 10).Marker(240, false).Note(240, 60, 80, 10)
             .Note(300, 60, 80, 10).RecordsWithEnd(960),
         {120, 80, 120, 80}},
        // -64..-1 64ths are -480..-8 ticks; -1 passes, -7 does not.
        {"to the next marker or the end record", 5, -64, -1,
         t::BlockBuilder().Note(519, 60, 80, 1).Note(520, 60, 80, 1).Note(992, 60, 80, 1).Note(993, 60, 80, 1)
             .Note(999, 60, 80, 1).Marker(1000, true).Note(1100, 60, 80, 1).RecordsWithEnd(1200),
         {80, 120, 120, 80, 120, 120}},
        {"an unknown rule picks nothing", 6, -32768, 32767,
         t::BlockBuilder().Note(0, 60, 80, 10).RecordsWithEnd(960), {80}},
    };
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto blob = Picking().Set("distanceRule", c.rule).Set("distanceMin", c.min).Set("distanceMax", c.max);
        EXPECT_EQ(Velocities(RunOn(c.in, VelocityOnly(blob))), c.velocities);
    }
}

TEST(Conv48, MeasuresLongerThanSixteenBits) {
    // 12/1 at division 960: 46080 ticks a bar. The note lies 100 ticks into the second bar,
    // inside the 0..120 window (2 64ths); a 16-bit bar length would have put it elsewhere.
    const Records in = t::BlockBuilder().Note(46180, 60, 80, 10).RecordsWithEnd(50000);
    t::CallSetup setup = VelocityOnly(Picking().Set("distanceRule", 1).Set("distanceMin", 0).Set("distanceMax", 2));
    setup.timeSignature = 12;
    setup.division = 960;
    EXPECT_EQ(Velocities(RunOn(in, setup)), (std::vector<int>{120}));
}

TEST(Conv48, DurationWindowInSixtyFourths) {
    // 8..16 64ths at division 120: 60..120 ticks.
    const Records in = t::BlockBuilder().Note(0, 60, 80, 59).Note(100, 60, 80, 60).Note(200, 60, 80, 120)
                           .Note(400, 60, 80, 121).RecordsWithEnd(960);
    const auto blob = Picking().Set("durationTest", 1).Set("durationMin", 8).Set("durationMax", 16);
    EXPECT_EQ(Velocities(RunOn(in, VelocityOnly(blob))), (std::vector<int>{80, 120, 120, 80}));
}

TEST(Conv48, LegatoStretchesToTheNextOnsetAndAFactorMovesTheEndOut) {
    const Records in = t::BlockBuilder().Note(0, 60, 80, 60).Note(120, 62, 80, 60).RecordsWithEnd(480);
    t::CallSetup legato(Blob().Set("legato", 1));
    EXPECT_EQ(RunOn(in, legato), (Records{t::Note(0, 60, 80, 120), t::Note(120, 62, 80, 360), t::End(480)}));

    // 60 ticks at 200 % become 120; the end record follows the last note out to 520.
    const Records late = t::BlockBuilder().Note(400, 60, 80, 60).RecordsWithEnd(480);
    t::CallSetup doubled(Blob().Set("durationFactor", 200));
    EXPECT_EQ(RunOn(late, doubled), (Records{t::Note(400, 60, 80, 120), t::End(520)}));
}

TEST(Conv48, TempoFactorAndControllerCurveUnderOnePickedNote) {
    // Note 100..140 on channel 2; tempo 120 and controller 100 in effect, a tempo 100 and a
    // controller 50 inside the note. Factor 150: tempo 180 at the onset, 150 for the inner record,
    // 100 restored at the end. Curve 120 everywhere: +20 % on a 10-tick grid, existing records
    // rescaled from their own value, 50 restored at the end.
    const Records in = t::BlockBuilder().Note(100, 60, 80, 40, 2).Tempo(120, 100).Ctrl(120, 11, 50)
                           .RecordsWithEnd(480);
    auto blob = Blob().Set("tempoFactor", 150).Fill("controllerCurve", 120);
    const Records expected{t::Tempo(100, 180),   t::Ctrl(100, 11, 120, 2), t::Note(100, 60, 80, 40, 2),
                           t::Tempo(120, 150),   t::Ctrl(120, 11, 60),     t::Tempo(140, 100),
                           t::Ctrl(140, 11, 50, 2), t::End(480)};
    EXPECT_EQ(RunOn(in, t::CallSetup(blob)), expected);
}

TEST(Conv48, TheTracksOwnValueSoundsAfterTheNote) {
    // Curve 120 on a 10-tick grid over the note 100..140 with controller 100 in effect.
    struct Case { const char* what; Records in, out; };
    const Case cases[] = {
        {"a record at the note's end stands; no restore overrides it",
         t::BlockBuilder().Note(100, 60, 80, 40, 2).Ctrl(140, 11, 70).RecordsWithEnd(480),
         {t::Ctrl(100, 11, 120, 2), t::Note(100, 60, 80, 40, 2), t::Ctrl(140, 11, 70), t::End(480)}},
        {"a record after the last grid point is what sounds at the end",
         t::BlockBuilder().Note(100, 60, 80, 40, 2).Ctrl(135, 11, 50).RecordsWithEnd(480),
         {t::Ctrl(100, 11, 120, 2), t::Note(100, 60, 80, 40, 2), t::Ctrl(135, 11, 50), t::End(480)}},
        {"a record inside is rescaled and its own value restored",
         t::BlockBuilder().Note(100, 60, 80, 40, 2).Ctrl(125, 11, 50).RecordsWithEnd(480),
         {t::Ctrl(100, 11, 120, 2), t::Note(100, 60, 80, 40, 2), t::Ctrl(125, 11, 60), t::Ctrl(140, 11, 50, 2),
          t::End(480)}},
    };
    const t::CallSetup setup(Blob().Fill("controllerCurve", 120).Set("grid", 10));
    for (const Case& c : cases) EXPECT_EQ(RunOn(c.in, setup), c.out) << c.what;
}

TEST(Conv48, PitchBendCurveIsInterpolatedOnLongNotes) {
    // 256 ticks: two ticks per point. At 129 the point is 64 plus half the way to 65:
    // 356 + (456 - 356) / 2 = 406, so the bend rises by 150; the centre comes back at 256.
    const Records in = t::BlockBuilder().Note(0, 60, 80, 256, 1).RecordsWithEnd(480);
    auto blob = Blob().Set("grid", 129).Set("bendCurve", 64, 356).Set("bendCurve", 65, 456);
    EXPECT_EQ(RunOn(in, t::CallSetup(blob)),
              (Records{t::Note(0, 60, 80, 256, 1), t::Bend(129, 150, 1), t::Bend(256, 0, 1), t::End(480)}));
}

TEST(Conv48, LevelsKeepTreatedNotesAlone) {
    // Level 3 and up is left alone; marked notes get level 3, so a second run picks nothing.
    const Records in = t::BlockBuilder().Note(0, 60, 80, 10, 5, 3).Note(120, 62, 80, 10, 5).RecordsWithEnd(480);
    const auto blob = Picking().Set("level", 3).Set("markFlag", 1);
    const Records once = RunOn(in, VelocityOnly(blob));
    EXPECT_EQ(once, (Records{t::Note(0, 60, 80, 10, 5, 3), t::Note(120, 62, 120, 10, 5, 3), t::End(480)}));
    EXPECT_EQ(RunOn(once, VelocityOnly(blob)), once);
    // A level above 15 is stored as 15, and a note so marked still reads as treated.
    const auto high = Picking().Set("level", 16).Set("markFlag", 1);
    const Records marked = RunOn(in, VelocityOnly(high));
    EXPECT_EQ(Velocities(marked), (std::vector<int>{120, 120}));
    EXPECT_EQ(RunOn(marked, VelocityOnly(high)), marked);
    // Level 0 treats nothing.
    EXPECT_EQ(RunOn(in, VelocityOnly(Picking().Set("level", 0))), in);
}

TEST(Conv48, NothingActiveLeavesTheBlockAlone) {
    const Records in = t::BlockBuilder().Note(0, 60, 80, 600).Ctrl(10, 11, 5).RecordsWithEnd(480);
    t::CallSetup off(Picking().Fill("controllerCurve", 150));
    for (int p = 0; p < kPairCount; ++p) off.Pair(p, {0, 0}, {100, 0});
    EXPECT_EQ(RunOn(in, off), in);
}

TEST(Conv48, OverrideDrivesTheNamedPairWithTheVariableDepth) {
    // Global velocity pair (0, 0) is off until the override names it: Variable depth 50 gives a
    // depth of 50 %, so 80 gains 20 instead of 40.
    const Records in = t::BlockBuilder().Note(0, 60, 80, 10).RecordsWithEnd(480);
    t::CallSetup setup = VelocityOnly(Picking().Set("overrideSelector", 3));
    setup.global.pairs[kPairVelocity] = {0, 0};
    setup.global.pairs[kPairVariable] = {50, 0};
    EXPECT_EQ(Velocities(RunOn(in, setup)), (std::vector<int>{100}));
    setup.blob = Picking().Set("overrideSelector", 1).Bytes();  // start time: not allowed here
    EXPECT_EQ(Velocities(RunOn(in, setup)), (std::vector<int>{80}));
}

TEST(Conv48, OverflowFreesTheBlock) {
    const Records in = t::BlockBuilder().Note(100, 60, 80, 40).RecordsWithEnd(480);
    t::TestBlock block(in, 8);  // room for one of the two controller records
    EXPECT_EQ(t::Run(kSpec, block, t::CallSetup(Blob().Fill("controllerCurve", 120))), 0);
    EXPECT_TRUE(block.Freed());
}

TEST(Conv48, Sweep) { t::RunSweep(kSpec); }

TEST(Conv48, ShippedModule) {
    const Records in = t::BlockBuilder().Note(0, 60, 80, 100).Note(240, 64, 80, 200).Ctrl(300, 11, 40)
                           .RecordsWithEnd(960);
    t::CallSetup setup(Picking().Fill("controllerCurve", 130).Set("durationFactor", 80));
    setup.Pair(kPairVelocity, {100, 40}, {100, 30});
    t::CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM, in, setup);
}
