// Conv49: notes in a key range; overlapping notes allowed, each picked note replaces the curves
// under it.
#include <gtest/gtest.h>

#include "conv49/conv49.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"
#include "pernote/testing/per_note_testing.h"

using namespace qv::conv49;
namespace t = qv::convtest;
using qv::EventRecord;
using qv::pernotetest::Velocities;
using qv::pernotetest::VelocityOnly;
using Records = std::vector<EventRecord>;

namespace {

const t::ConverterSpec kSpec{"Conv49", RunConv49, kConv49Fields, sizeof(Conv49Blob), qv::pernotetest::CarryPerNote};

t::BlobBuilder Blob() { return t::NeutralBlob(kSpec); }

Records RunOn(const Records& in, const t::CallSetup& setup) {
    t::TestBlock block(in);
    EXPECT_EQ(t::Run(kSpec, block, setup), 1);
    return block.Records();
}

}  // namespace

TEST(Conv49, KeyRangeAndOverlappingNotes) {
    // A chord is fine here; the key range 60..64 leaves out 59 and 65.
    const Records in = t::BlockBuilder().Note(0, 59, 80, 100).Note(0, 60, 80, 100).Note(0, 64, 80, 100)
                           .Note(50, 65, 80, 100).RecordsWithEnd(480);
    const auto blob = Blob().Set("lowKey", 60).Set("highKey", 64).Set("velocityFactor", 150);
    EXPECT_EQ(Velocities(RunOn(in, VelocityOnly(blob))), (std::vector<int>{80, 120, 120, 80}));
}

TEST(Conv49, NoSwellOnTheDrumChannel) {
    // Long snare notes on channel 10: a swell there would swell the whole kit.
    const auto blob = Blob().Set("lowKey", 0).Set("highKey", 127).Set("velocityFactor", 150);
    const Records line = t::BlockBuilder().Note(0, 38, 80, 240).Note(240, 38, 80, 240).RecordsWithEnd(480);
    const Records kit = t::BlockBuilder().Note(0, 38, 80, 240, 9).Note(240, 38, 80, 240, 9).RecordsWithEnd(480);
    EXPECT_EQ(Velocities(RunOn(line, VelocityOnly(blob))), (std::vector<int>{120, 120}));
    EXPECT_EQ(RunOn(kit, VelocityOnly(blob)), kit);
}

TEST(Conv49, DistanceRules) {
    struct Case {
        const char* what;
        int rule, min, max;
        std::vector<int> velocities;
    };
    // Notes at 0, 100, 250 and 470; a begin marker at 240; end at 480.
    const Records in = t::BlockBuilder().Note(0, 60, 80, 10).Note(100, 60, 80, 10).Marker(240, false)
                           .Note(250, 60, 80, 10).Note(470, 60, 80, 10).RecordsWithEnd(480);
    const Case cases[] = {
        {"in the measure: 0..105", 1, 0, 14, {120, 120, 80, 80}},  // 14 64ths = 105 ticks; 13 would be 97
        {"from the phrase begin: 0..15", 2, 0, 2, {120, 80, 120, 80}},      // 2 64ths = 15 ticks
        {"to the next marker or the end: -15..0", 3, -2, 0, {80, 80, 80, 120}},  // -10 to the end
        {"an unknown rule picks nothing", 4, -32768, 32767, {80, 80, 80, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto blob = Blob().Set("velocityFactor", 150).Set("distanceRule", c.rule).Set("distanceMin", c.min)
                              .Set("distanceMax", c.max);
        EXPECT_EQ(Velocities(RunOn(in, VelocityOnly(blob))), c.velocities);
    }
}

TEST(Conv49, SecondNoteReplacesTheCurveTheFirstLaidFromItsOnset) {
    // Curve 120 everywhere on controller 100: 120 from each onset, 100 restored at each end. The
    // first note's restore at 40 lies inside the second note and goes; the second lays its own.
    const Records in = t::BlockBuilder().Note(0, 60, 80, 40).Note(20, 62, 80, 40).RecordsWithEnd(480);
    t::CallSetup setup(Blob().Fill("controllerCurve", 120));
    EXPECT_EQ(RunOn(in, setup), (Records{t::Ctrl(0, 11, 120), t::Note(0, 60, 80, 40), t::Ctrl(20, 11, 120),
                                         t::Note(20, 62, 80, 40), t::Ctrl(60, 11, 100), t::End(480)}));
}

TEST(Conv49, BendIsLaidOverTheCentreAndTheTrackBendComesBackAfter) {
    // The bend of 200 inside the note does not count for the curve (+50 laid over 0), but it is the
    // track's own bend from there on, so it sounds again after the note.
    const Records in = t::BlockBuilder().Note(0, 60, 80, 40, 3).Bend(10, 200).RecordsWithEnd(480);
    t::CallSetup setup(Blob().Fill("bendCurve", 306));
    EXPECT_EQ(RunOn(in, setup), (Records{t::Bend(0, 50, 3), t::Note(0, 60, 80, 40, 3), t::Bend(10, 50),
                                         t::Bend(40, 200, 3), t::End(480)}));
}

TEST(Conv49, ControllerIsShapedFromTheValueAtTheNote) {
    // 100 in effect at the onset; the 50 inside does not change the base, but it is what the track
    // plays after the note.
    const Records in = t::BlockBuilder().Note(0, 60, 80, 40).Ctrl(20, 11, 50).RecordsWithEnd(480);
    t::CallSetup setup(Blob().Fill("controllerCurve", 120));
    EXPECT_EQ(RunOn(in, setup), (Records{t::Ctrl(0, 11, 120), t::Note(0, 60, 80, 40), t::Ctrl(20, 11, 120),
                                         t::Ctrl(40, 11, 50), t::End(480)}));
}

TEST(Conv49, NoteStartingAtThePreviousNotesEndKeepsItsTempo) {
    // The first note's tempo restore at 40 and the second note's own tempo there are appended in
    // that order and must stay so through the sorts; zigzag curves make the appended tail long.
    const Records in = t::BlockBuilder().Note(0, 60, 80, 40).Note(40, 62, 80, 40).RecordsWithEnd(480);
    auto blob = Blob().Set("tempoFactor", 150).Set("grid", 1);
    for (int i = 0; i < 128; ++i) blob.Set("controllerCurve", i, i % 2 ? 60 : 140).Set("bendCurve", i, i % 2 ? 200 : 300);
    const Records out = RunOn(in, t::CallSetup(blob));
    int tempoAt40 = 0;
    for (const EventRecord& r : out)
        if (r.IsTempo() && r.Time() <= 40) tempoAt40 = r.Bpm();
    EXPECT_EQ(tempoAt40, 180);
}

TEST(Conv49, Sweep) { t::RunSweep(kSpec); }

TEST(Conv49, ShippedModule) {
    const Records in = t::BlockBuilder().Note(0, 60, 80, 100).Note(30, 64, 80, 100).Ctrl(40, 1, 20)
                           .RecordsWithEnd(480);
    t::CallSetup setup(Blob().Fill("controllerCurve", 140).Fill("modulationCurve", 30).Set("velocityFactor", 120));
    setup.Pair(kPairExpression, {100, 30}, {100, 40});
    t::CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM, in, setup);
}
