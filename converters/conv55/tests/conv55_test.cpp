// Conv55: notes of up to four key groups become repeated strokes up to the next note of their
// group or the next bar line.
#include <cstring>

#include <gtest/gtest.h>

#include "conv55/conv55.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"
#include "pernote/testing/per_note_testing.h"

using namespace qv::conv55;
namespace t = qv::convtest;
using qv::EventRecord;
using Records = std::vector<EventRecord>;

namespace {

const t::ConverterSpec kSpec{"Conv55", RunConv55, kConv55Fields, sizeof(Conv55Blob), qv::pernotetest::CarryNonNotes};

t::BlobBuilder& Factor(t::BlobBuilder& b, int group, double factor) {
    uint8_t bytes[8];
    std::memcpy(bytes, &factor, 8);
    for (int i = 0; i < 8; ++i) b.Set("velocityFactor", 8 * group + i, bytes[i]);
    return b;
}

// Group 0 is the snare (38): strokes every two 32nds from two 32nds after the note, velocity
// factor 1.0 in every group unless a test sets one.
t::BlobBuilder Snare() {
    t::BlobBuilder b = t::NeutralBlob(kSpec);
    b.Set("keys", 0, 38).Set("step", 0, 2).Set("offset", 0, 2);
    for (int g = 0; g < kGroups; ++g) Factor(b, g, 1.0);
    return b;
}

Records RunOn(const Records& in, const t::BlobBuilder& blob, uint32_t division = 120) {
    t::TestBlock block(in);
    t::CallSetup setup(blob);
    setup.division = division;
    EXPECT_EQ(t::Run(kSpec, block, setup), 1);
    return block.Records();
}

// A snare at the bar line and, a quarter later, one that is already treated (level 1): it is left
// alone but still ends the first one's strokes.
const Records kTwoSnares = t::BlockBuilder().Note(0, 38, 100, 100).Note(120, 38, 100, 100, 0, 1).RecordsWithEnd(480);

}  // namespace

TEST(Conv55, EachNoteDrawsItsOwnDepthWithinItsRepeatLimit) {
    // Three snares a bar apart, two repeats each (the limit), factor 0.9 compounding. Seed 1,
    // random ranges 20: depths 80, 103, 87, so factors 0.92, 0.897, 0.913 per copy.
    t::BlobBuilder b = Snare();
    Factor(b, 0, 0.9).Set("maxRepeats", 0, 2).Set("minVelocity", 1);
    t::CallSetup setup(b);
    setup.Pair(kPairVelocity, {100, 20}, {100, 20});
    t::TestBlock block(t::BlockBuilder().Note(0, 38, 100, 100).Note(480, 38, 100, 100).Note(960, 38, 100, 100)
                           .RecordsWithEnd(1440));
    ASSERT_EQ(t::Run(kSpec, block, setup), 1);
    std::vector<std::pair<uint32_t, int>> got;
    for (const EventRecord& r : block.Records())
        if (r.IsNote()) got.emplace_back(r.Time(), r.Velocity());
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, int>>{
                       {0, 100}, {30, 92}, {60, 84}, {480, 100}, {510, 89}, {540, 79}, {960, 100}, {990, 91}, {1020, 83}}));
    // A depth of 5 stays 5: the velocity depth is clamped to 0..400, not 10..400. Factor 0.5 at 5:
    // 0.975 per copy.
    t::BlobBuilder weak = Snare();
    Factor(weak, 0, 0.5).Set("maxRepeats", 0, 2).Set("minVelocity", 1);
    t::CallSetup shallow(weak);
    shallow.Pair(kPairVelocity, {100, 0}, {5, 0});
    t::TestBlock one(t::BlockBuilder().Note(0, 38, 100, 100).RecordsWithEnd(480));
    ASSERT_EQ(t::Run(kSpec, one, shallow), 1);
    EXPECT_EQ(one.Records(), (Records{t::Note(0, 38, 100, 15), t::Note(30, 38, 97, 15), t::Note(60, 38, 94, 15),
                                      t::End(75)}));
}

TEST(Conv55, SnareRollUpToTheNextSnare) {
    // 15-tick strokes every 30 ticks: the note itself and copies at 30, 60, 90; one at 120 would
    // reach 149, past the limit. The end record moves to the last note end.
    EXPECT_EQ(RunOn(kTwoSnares, Snare()),
              (Records{t::Note(0, 38, 100, 15), t::Note(30, 38, 100, 15), t::Note(60, 38, 100, 15),
                       t::Note(90, 38, 100, 15), t::Note(120, 38, 100, 100, 0, 1), t::End(220)}));
}

TEST(Conv55, VelocityFactorCompoundsAndWeakStrokesAreLeftOut) {
    // 0.9 at depth 100: 90, 81, 72 (each truncated); with a minimum of 80 the 72 is not written.
    t::BlobBuilder blob = Snare();
    Factor(blob, 0, 0.9);
    EXPECT_EQ(RunOn(kTwoSnares, blob),
              (Records{t::Note(0, 38, 100, 15), t::Note(30, 38, 90, 15), t::Note(60, 38, 81, 15),
                       t::Note(90, 38, 72, 15), t::Note(120, 38, 100, 100, 0, 1), t::End(220)}));
    blob.Set("minVelocity", 80);
    EXPECT_EQ(RunOn(kTwoSnares, blob),
              (Records{t::Note(0, 38, 100, 15), t::Note(30, 38, 90, 15), t::Note(60, 38, 81, 15),
                       t::Note(120, 38, 100, 100, 0, 1), t::End(220)}));
}

TEST(Conv55, RepeatsStopAtTheBarLineAndTheCount) {
    // Alone in its bar the snare rolls to 480: strokes at 30 .. 450 (450 + 29 <= 480).
    const Records alone = t::BlockBuilder().Note(0, 38, 100, 100).RecordsWithEnd(960);
    EXPECT_EQ(RunOn(alone, Snare()).size(), 1u + 15u + 1u);
    EXPECT_EQ(RunOn(alone, Snare().Set("maxRepeats", 0, 2)),
              (Records{t::Note(0, 38, 100, 15), t::Note(30, 38, 100, 15), t::Note(60, 38, 100, 15), t::End(75)}));
}

TEST(Conv55, NotesLeftAlone) {
    struct Case {
        const char* what;
        Records in;
        t::BlobBuilder blob;
        uint32_t division = 120;
    };
    const Records snare = t::BlockBuilder().Note(0, 38, 100, 100).RecordsWithEnd(960);
    const Case cases[] = {
        {"no key in any group", snare, t::NeutralBlob(kSpec).Set("step", 0, 2)},
        {"a key-0 note: empty slots match nothing", t::BlockBuilder().Note(0, 0, 100, 100).RecordsWithEnd(960), Snare()},
        {"a step of 0", snare, Snare().Set("step", 0, 0)},
        {"a stroke of no ticks: one 32nd of one tick", snare, Snare().Set("step", 0, 1), 8},
        {"too close to the limit for one stroke", snare, Snare().Set("offset", 0, 31)},
        {"shorter than the minimum distance to the limit", snare, Snare().Set("minDistance", 0, 33)},
        {"before the earliest position in the bar", snare, Snare().Set("earliest", 0, 1)},
        {"after the latest position",
         t::BlockBuilder().Note(300, 38, 100, 100).RecordsWithEnd(960), Snare().Set("latest", 0, -16)},
        {"a treated note", t::BlockBuilder().Note(0, 38, 100, 100, 0, 1).RecordsWithEnd(960), Snare()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunOn(c.in, c.blob, c.division), c.in);
    }
}

TEST(Conv55, AStepOnOneChannelLeavesTheOthersAlone) {
    // A snare on channel 10 rolls up to the next snare of channel 10; a bass D on channel 2 in
    // between is neither rolled nor a limit. A step that names no channel (0, or a value outside
    // 1..16) rolls both and the bass ends the snare's roll.
    const Records in = t::BlockBuilder().Note(0, 38, 100, 100, 9).Note(60, 38, 90, 30, 1)
                           .Note(240, 38, 100, 100, 9, 1).RecordsWithEnd(480);
    Records confined = {t::Note(0, 38, 100, 15, 9)};
    for (uint32_t at = 30; at <= 210; at += 30) {
        if (at == 60) confined.push_back(t::Note(60, 38, 90, 30, 1));  // the strokes come after it
        confined.push_back(t::Note(at, 38, 100, 15, 9));
    }
    confined.push_back(t::Note(240, 38, 100, 100, 9, 1));
    confined.push_back(t::End(340));
    EXPECT_EQ(RunOn(in, Snare().Set("channel", 10)), confined);
    for (int channel : {0, 17, -1}) {
        SCOPED_TRACE(channel);
        const Records out = RunOn(in, Snare().Set("channel", channel));
        EXPECT_EQ(out.front(), t::Note(0, 38, 100, 15, 9));
        EXPECT_EQ(out[1], t::Note(30, 38, 100, 15, 9));
        EXPECT_EQ(out[2], t::Note(60, 38, 90, 15, 1));  // the bass is rolled and ended the snare's
    }
}

TEST(Conv55, FirstGroupListingTheKeyAndTheMark) {
    // 38 is in groups 0 and 1; group 0's step (4 32nds, 60 ticks) holds. The mark carries over.
    const Records in = t::BlockBuilder().Note(0, 38, 100, 100, 2).Note(150, 38, 100, 10, 2, 3).RecordsWithEnd(480);
    t::BlobBuilder blob = Snare().Set("step", 0, 4).Set("keys", 6, 38).Set("markFlag", 1).Set("level", 3);
    EXPECT_EQ(RunOn(in, blob), (Records{t::Note(0, 38, 100, 15, 2, 3), t::Note(30, 38, 100, 15, 2, 3),
                                        t::Note(90, 38, 100, 15, 2, 3), t::Note(150, 38, 100, 10, 2, 3), t::End(160)}));
}

TEST(Conv55, NoStrokePastTheLargestTick) {
    const uint32_t at = qv::kMaxTick - 100;
    const Records out = RunOn(t::BlockBuilder().Note(at, 38, 100, 50).RecordsWithEnd(qv::kMaxTick), Snare());
    ASSERT_GT(out.size(), 2u);
    for (const EventRecord& r : out) EXPECT_LE(r.EndTime(), qv::kMaxTick) << t::Describe(r);
}

TEST(Conv55, Sweep) { t::RunSweep(kSpec); }

TEST(Conv55, ShippedModule) {
    t::BlobBuilder blob = Snare();
    Factor(blob, 0, 0.8);
    t::CallSetup setup(blob);
    setup.Pair(kPairVelocity, {100, 30}, {90, 20});
    t::CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM, kTwoSnares, setup);
}
