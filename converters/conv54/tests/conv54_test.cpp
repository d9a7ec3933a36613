// Conv54: the first or the last note of each phrase is picked.
#include <gtest/gtest.h>

#include "conv54/conv54.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"
#include "pernote/testing/per_note_testing.h"

using namespace qv::conv54;
namespace t = qv::convtest;
using qv::EventRecord;
using qv::pernotetest::Velocities;
using qv::pernotetest::VelocityOnly;
using Records = std::vector<EventRecord>;

namespace {

const t::ConverterSpec kSpec{"Conv54", RunConv54, kConv54Fields, sizeof(Conv54Blob), qv::pernotetest::CarryPerNote};

// Velocity 80 becomes 120 when picked.
t::BlobBuilder Phrase(int position) {
    return t::NeutralBlob(kSpec).Set("phrasePosition", position).Set("velocityFactor", 150);
}
// Clearing distanceTestOff turns on the distance bounds. Min and max are in 64ths and are turned
// into ticks with truncation toward zero, so at division 120 one 64th is 7.5 ticks.
t::BlobBuilder Within(int position, int min, int max) {
    return Phrase(position).Set("distanceTestOff", 0).Set("distanceMin", min).Set("distanceMax", max);
}

}  // namespace

TEST(Conv54, FirstAndLastNotesOfPhrases) {
    struct Case {
        const char* what;
        Records in;
        t::BlobBuilder blob;
        std::vector<int> velocities;
    };
    // Begin markers sit at 0 and 240. Notes 0 and 300 open their phrases, 0 and 60 ticks after the
    // marker, while 120 and 400 each follow another note.
    const Records phrases = t::BlockBuilder().Marker(0, false).Note(0, 60, 80, 100).Note(120, 62, 80, 100)
                                .Marker(240, false).Note(300, 64, 80, 50).Note(400, 65, 80, 50).RecordsWithEnd(480);
    // For the last note the search runs forward. 120 is last before the end marker at 240
    // (distance -120), 300 is last before the end record at 480 (-180), and 0 is followed by
    // another note.
    const Records closed = t::BlockBuilder().Note(0, 60, 80, 100).Note(120, 62, 80, 100).Marker(240, true)
                               .Note(300, 64, 80, 100).RecordsWithEnd(480);
    // Every kit note is on channel 9, which the pick rejects as the drum channel, so neither
    // position changes any velocity.
    const Records kit = t::BlockBuilder().Marker(0, false).Note(0, 38, 80, 100, 9).Note(120, 38, 80, 100, 9)
                            .Marker(240, true).Note(240, 36, 80, 100, 9).RecordsWithEnd(480);
    const Case cases[] = {
        {"first after each begin marker", phrases, Phrase(0), {120, 80, 120, 80}},
        // 0..4 64ths are 0..30 ticks: the second phrase starts 60 ticks after its marker.
        {"first, within 30 ticks of the marker", phrases, Within(0, 0, 4), {120, 80, 80, 80}},
        {"first without a marker: the distance runs from the first record",
         t::BlockBuilder().Ctrl(10, 7, 100).Note(100, 60, 80, 10).Note(200, 62, 80, 10).RecordsWithEnd(480),
         Within(0, 12, 12), {120, 80}},
        {"a note as the first record opens the phrase, the next one does not",
         t::BlockBuilder().Note(0, 60, 80, 10).Note(120, 62, 80, 10).RecordsWithEnd(480), Phrase(0), {120, 80}},
        {"last before a marker of either kind or the end", closed, Phrase(1), {80, 120, 120}},
        // -16 64ths are -120 ticks: only the note 120 ticks before its marker.
        {"last, exactly 120 ticks before", closed, Within(1, -16, -16), {80, 120, 80}},
        // -1 64th is -120 / 16 = -7.5, truncated to -7: a note 8 ticks before the end fails.
        {"bounds truncate toward zero (8 before)",
         t::BlockBuilder().Note(472, 60, 80, 1).RecordsWithEnd(480), Within(1, -1, 0), {80}},
        {"bounds truncate toward zero (7 before)",
         t::BlockBuilder().Note(473, 60, 80, 1).RecordsWithEnd(480), Within(1, -1, 0), {120}},
        {"a position other than first or last picks nothing", phrases, Phrase(2), {80, 80, 80, 80}},
        {"no first note on the drum channel", kit, Phrase(0), {80, 80, 80}},
        {"no last note there either", kit, Phrase(1), {80, 80, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t::TestBlock block(c.in);
        EXPECT_EQ(t::Run(kSpec, block, VelocityOnly(c.blob)), 1);
        // Velocities lists the note velocities in block order: 120 marks a picked note and 80 one
        // left alone.
        EXPECT_EQ(Velocities(block.Records()), c.velocities);
    }
}

TEST(Conv54, OverrideOnlyWhenSwitchedOn) {
    // The global velocity pair is off; only the override can drive it (Variable depth 50: +20).
    const Records in = t::BlockBuilder().Note(0, 60, 80, 10).RecordsWithEnd(480);
    for (int on : {0, 1}) {
        t::CallSetup setup = VelocityOnly(Phrase(0).Set("overrideSelector", 3).Set("overrideOn", on));
        setup.global.pairs[kPairVelocity] = {0, 0};
        setup.global.pairs[kPairVariable] = {50, 0};
        t::TestBlock block(in);
        EXPECT_EQ(t::Run(kSpec, block, setup), 1);
        // The note at 0 is the block's first record, so it opens its phrase at distance 0 either
        // way. With the override on it gets 80 + 20 = 100; with it off it keeps 80.
        EXPECT_EQ(Velocities(block.Records()), (std::vector<int>{on ? 100 : 80})) << "override on " << on;
    }
}

// Both notes are last in their phrases: 0 before the end marker at 100, and 240 before the end
// record. Legato stretches 0 to the next onset and 240 to the end at 480, 240 ticks each.
TEST(Conv54, LegatoFillsThePhrase) {
    // The last note of the first phrase reaches the next onset; the block keeps its end.
    const Records in = t::BlockBuilder().Note(0, 60, 80, 50).Marker(100, true).Note(240, 62, 80, 50)
                           .RecordsWithEnd(480);
    t::TestBlock block(in);
    // No velocityFactor is set, so both notes keep velocity 80 and only their durations change.
    EXPECT_EQ(t::Run(kSpec, block, t::CallSetup(t::NeutralBlob(kSpec).Set("phrasePosition", 1).Set("legato", 1))), 1);
    EXPECT_EQ(block.Records(), (Records{t::Note(0, 60, 80, 240), t::Marker(100, true), t::Note(240, 62, 80, 240),
                                        t::End(480)}));
}

TEST(Conv54, Sweep) { t::RunSweep(kSpec); }

TEST(Conv54, ShippedModule) {
    // The note at 0 opens the phrase begun by the marker at 0 and is picked. The note at 240 has
    // only a bend between it and that note, so it is not picked.
    const Records in = t::BlockBuilder().Marker(0, false).Note(0, 60, 80, 100).Bend(50, 20).Note(240, 62, 80, 100)
                           .RecordsWithEnd(480);
    // With every bendCurve entry at 300 and durationFactor at 70, the picked note goes through
    // bend and duration shaping as well as velocity.
    t::CallSetup setup(Phrase(0).Fill("bendCurve", 300).Set("durationFactor", 70));
    setup.Pair(kPairPitchBend, {100, 50}, {100, 50});
    t::CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM, in, setup);
}
