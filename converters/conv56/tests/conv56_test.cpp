// Conv56: one more note for each picked note (doublings, grace notes, echoes).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "conv56/conv56.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"
#include "pernote/testing/per_note_testing.h"

using namespace qv::conv56;
namespace t = qv::convtest;
using qv::EventRecord;
using Records = std::vector<EventRecord>;

namespace {

const t::ConverterSpec kSpec{"Conv56", RunConv56, kConv56Fields, sizeof(Conv56Blob), qv::pernotetest::CarryNonNotes};

t::BlobBuilder WithFactor(t::BlobBuilder b, double factor) {
    uint8_t bytes[8];
    std::memcpy(bytes, &factor, 8);
    for (int i = 0; i < 8; ++i) b.Set("velocityFactor", i, bytes[i]);
    return b;
}

// Keeps the picked note's duration and velocity unless a case says otherwise.
t::BlobBuilder Blob() { return WithFactor(t::NeutralBlob(kSpec), 1.0); }

Records RunOn(const Records& in, const t::BlobBuilder& blob, int32_t headroom = qv::conv::kHostHeadroom) {
    t::TestBlock block(in, headroom);
    EXPECT_EQ(t::Run(kSpec, block, t::CallSetup(blob)), 1);
    return block.Records();
}

}  // namespace

TEST(Conv56, OctaveDoublingFoldsKeysAboveTheRangeAndDropsTheTwinOfTheSameKey) {
    // 120 + 12 = 132 comes down an octave to 120, the key of the note itself: of the two notes at
    // the same tick and key one is trimmed to nothing. The end record moves to the last note end.
    const Records in = t::BlockBuilder().Note(0, 60, 80, 100).Note(240, 120, 80, 100).RecordsWithEnd(480);
    EXPECT_EQ(RunOn(in, Blob().Set("transposition", 12)),
              (Records{t::Note(0, 60, 80, 100), t::Note(0, 72, 80, 100), t::Note(240, 120, 80, 100), t::End(340)}));
    // The twin that goes is the generated one: the original keeps its velocity and duration.
    const auto softer = WithFactor(Blob().Set("transposition", 12).Set("keepDuration", 0).Set("setDuration", 4), 0.5);
    EXPECT_EQ(RunOn(in, softer), (Records{t::Note(0, 60, 80, 100), t::Note(0, 72, 40, 30), t::Note(240, 120, 80, 100),
                                          t::End(340)}));
}

TEST(Conv56, NewNoteCases) {
    struct Case {
        const char* what;
        Records in;
        t::BlobBuilder blob;
        Records out;
    };
    const Records one = t::BlockBuilder().Note(0, 60, 80, 60).RecordsWithEnd(480);
    const Records two = t::BlockBuilder().Note(0, 60, 80, 60).Note(240, 64, 80, 60).RecordsWithEnd(480);
    const Case cases[] = {
        {"-7 on key 3 goes up an octave to 8", t::BlockBuilder().Note(0, 3, 80, 100).RecordsWithEnd(480),
         Blob().Set("transposition", -7), {t::Note(0, 3, 80, 100), t::Note(0, 8, 80, 100), t::End(100)}},
        {"a shift before tick 0 stops at 0", one, Blob().Set("transposition", 7).Set("timeShift", -8),
         {t::Note(0, 60, 80, 60), t::Note(0, 67, 80, 60), t::End(60)}},
        {"a shift of -1 64th is -7 ticks, truncated toward zero",
         t::BlockBuilder().Note(100, 60, 80, 60).RecordsWithEnd(480), Blob().Set("transposition", 7).Set("timeShift", -1),
         {t::Note(93, 67, 80, 60), t::Note(100, 60, 80, 60), t::End(160)}},
        {"a shift of 30 ticks, clipped to the picked note's end", one,
         Blob().Set("transposition", 7).Set("timeShift", 4).Set("clip", 1),
         {t::Note(0, 60, 80, 60), t::Note(30, 67, 80, 30), t::End(60)}},
        {"a shift past the picked note's end with clipping adds nothing", one,
         Blob().Set("transposition", 7).Set("timeShift", 16).Set("clip", 1), one},
        {"the set duration: 8 64ths are 60 ticks", one,
         Blob().Set("transposition", 7).Set("keepDuration", 0).Set("setDuration", 8).Set("timeShift", 16),
         {t::Note(0, 60, 80, 60), t::Note(120, 67, 80, 60), t::End(180)}},
        {"a set duration of 0 adds nothing", one, Blob().Set("transposition", 7).Set("keepDuration", 0), one},
        {"from the previous note's key: the first note gets none", two,
         Blob().Set("transposition", 12).Set("transpositionBase", 1),
         {t::Note(0, 60, 80, 60), t::Note(240, 64, 80, 60), t::Note(240, 72, 80, 60), t::End(300)}},
        {"velocity times 0.5", one, WithFactor(Blob().Set("transposition", 7), 0.5),
         {t::Note(0, 60, 80, 60), t::Note(0, 67, 40, 60), t::End(60)}},
        {"velocity times 0 is still 1", one, WithFactor(Blob().Set("transposition", 7), 0.0),
         {t::Note(0, 60, 80, 60), t::Note(0, 67, 1, 60), t::End(60)}},
        {"velocity times 3 is at most 127", one, WithFactor(Blob().Set("transposition", 7), 3.0),
         {t::Note(0, 60, 80, 60), t::Note(0, 67, 127, 60), t::End(60)}},
        {"a factor that is not a number gives 1", one,
         WithFactor(Blob().Set("transposition", 7), std::numeric_limits<double>::quiet_NaN()),
         {t::Note(0, 60, 80, 60), t::Note(0, 67, 1, 60), t::End(60)}},
        {"marked: both notes carry the level", one, Blob().Set("transposition", 7).Set("markFlag", 1).Set("level", 4),
         {t::Note(0, 60, 80, 60, 0, 4), t::Note(0, 67, 80, 60, 0, 4), t::End(60)}},
        {"the Conv48 selection picks: only the separate note", 
         t::BlockBuilder().Note(0, 60, 80, 100).Note(0, 64, 80, 100).Note(240, 67, 80, 100).RecordsWithEnd(480),
         Blob().Set("transposition", 12),
         {t::Note(0, 60, 80, 100), t::Note(0, 64, 80, 100), t::Note(240, 67, 80, 100), t::Note(240, 79, 80, 100),
          t::End(340)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunOn(c.in, c.blob), c.out);
    }
}

TEST(Conv56, TheCleanUpLeavesAUnisonOnTwoChannelsWhole) {
    // An octave up, an eighth later: the note on channel 1 is doubled onto the key and tick of
    // the note on channel 2, which in turn is doubled. Every note keeps its key, tick and length.
    const Records in = t::BlockBuilder().Note(0, 60, 80, 60, 0).Note(60, 72, 70, 20, 1).RecordsWithEnd(480);
    Records out = RunOn(in, Blob().Set("transposition", 12).Set("timeShift", 8));
    std::stable_sort(out.begin(), out.end() - 1, [](const EventRecord& a, const EventRecord& b) {
        return std::pair(a.Time(), a.NoteChannel()) < std::pair(b.Time(), b.NoteChannel());
    });
    EXPECT_EQ(out, (Records{t::Note(0, 60, 80, 60, 0), t::Note(60, 72, 80, 60, 0), t::Note(60, 72, 70, 20, 1),
                            t::Note(120, 84, 70, 20, 1), t::End(140)}));
}

TEST(Conv56, AStepFromTheNoteBeforeIsNoIntervalOnTheDrumChannel) {
    // A grace note a half step below each note reached by rising two or more: the line on
    // channel 1 gets one before its second note; the same keys on channel 10 (a kick, then a
    // snare) are two sounds, not a rising step, and get none.
    const auto grace = Blob().Set("pitchMode", 1).Set("pitchMin", 2).Set("pitchMax", 12).Set("transposition", -1);
    const Records line = t::BlockBuilder().Note(0, 36, 80, 100).Note(240, 38, 80, 100).RecordsWithEnd(340);
    Records graced = RunOn(line, grace);
    ASSERT_EQ(graced.size(), 4u);
    // The grace note and its note share a tick: their order in the block is not fixed.
    std::sort(graced.begin() + 1, graced.begin() + 3,
              [](const EventRecord& a, const EventRecord& b) { return a.Key() < b.Key(); });
    EXPECT_EQ(graced, (Records{t::Note(0, 36, 80, 100), t::Note(240, 37, 80, 100), t::Note(240, 38, 80, 100), t::End(340)}));
    const Records kit = t::BlockBuilder().Note(0, 36, 80, 100, 9).Note(240, 38, 80, 100, 9).RecordsWithEnd(340);
    EXPECT_EQ(RunOn(kit, grace), kit);
}

TEST(Conv56, NoNoteStartsOrEndsPastTheLargestTick) {
    const uint32_t last = qv::kMaxTick - 10;
    const Records in = t::BlockBuilder().Note(last, 60, 80, 5).RecordsWithEnd(qv::kMaxTick);
    // A shift of 15 ticks would start at the largest tick; 5 ticks end 5 ticks later.
    EXPECT_EQ(RunOn(in, Blob().Set("transposition", 1).Set("timeShift", 2)), in);
    const Records out = RunOn(in, Blob().Set("transposition", 1).Set("timeShift", 1));
    EXPECT_EQ(out, (Records{t::Note(last, 60, 80, 5), t::Note(last + 7, 61, 80, 3), t::End(qv::kMaxTick)}));
}

TEST(Conv56, OverflowFreesTheBlock) {
    t::TestBlock block(t::BlockBuilder().Note(0, 60, 80, 60).RecordsWithEnd(480), 0);
    EXPECT_EQ(t::Run(kSpec, block, t::CallSetup(Blob().Set("transposition", 7))), 0);
    EXPECT_TRUE(block.Freed());
}

TEST(Conv56, Sweep) { t::RunSweep(kSpec); }

TEST(Conv56, ShippedModule) {
    const Records in = t::BlockBuilder().Note(0, 60, 80, 60).Note(240, 64, 80, 60).RecordsWithEnd(480);
    t::CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM, in, t::CallSetup(Blob().Set("transposition", -12)));
}
