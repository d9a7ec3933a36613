// The span shaping walk, with a shaper simple enough to follow by hand: base + position.
#include <gtest/gtest.h>

#include "convkit/span_walk.h"
#include "convkit/testing/harness.h"

using namespace qv::conv;
namespace t = qv::convtest;
using t::BlockBuilder;
using t::CallSetup;
using t::TestBlock;

namespace {
struct Walk {
    TestBlock block;
    CallSetup setup;
    ConvCall call;
    EventBlock eb;
    explicit Walk(std::vector<EventRecord> records, int32_t headroom = kHostHeadroom)
        : block(records, headroom), call(t::MakeCall(block, setup)) {
        EXPECT_TRUE(eb.Lock(call));
    }
    std::vector<EventRecord> Finish() {
        eb.Finish(false);
        return block.Records();
    }
};
auto Plus = [](int b, int64_t pos) { return int(b + pos); };
}  // namespace

TEST(SpanWalk, RescalesPassedRecordsAndAddsGridRecordsWhereTheValueChanges) {
    Walk w(BlockBuilder().Tempo(15, 50).Tempo(40, 70).RecordsWithEnd(100));
    int last = 100;  // what sounds at the start
    ASSERT_TRUE(SpanWalk(w.eb, 0, 0, 60, 15, 100, SpanKind::Tempo(), Plus, last));
    EXPECT_EQ(last, 115);
    // Restore looks from the first record at or after 60 (the end record here).
    ASSERT_TRUE(RestoreAt(w.eb, 2, 60, SpanKind::Tempo(), last, 70));
    EXPECT_EQ(w.Finish(), (std::vector<EventRecord>{t::Tempo(15, 65), t::Tempo(30, 80), t::Tempo(40, 110),
                                                    t::Tempo(45, 115), t::Tempo(60, 70), t::End(100)}));
}

TEST(SpanWalk, StopsAtTheEndRecord) {
    Walk w(BlockBuilder().RecordsWithEnd(20));
    int last = 100;
    ASSERT_TRUE(SpanWalk(w.eb, 0, 0, 60, 15, 100, SpanKind::Tempo(), Plus, last));
    EXPECT_EQ(w.Finish(), (std::vector<EventRecord>{t::Tempo(15, 115), t::End(20)}));
}

TEST(SpanWalk, TouchesOnlyItsKindAndWritesTheChosenChannel) {
    Walk w(BlockBuilder().Ctrl(0, 11, 20, 2).Ctrl(0, 7, 20, 2).Bend(0, 10, 1).Ctrl(10, 11, 30).RecordsWithEnd(40));
    int last = 0;
    ASSERT_TRUE(SpanWalk(w.eb, 0, 0, 20, 5, 100, SpanKind::Controller(11, 3), Plus, last));
    ASSERT_TRUE(SpanWalk(w.eb, 0, 0, 10, 10, 0, SpanKind::PitchBend(3), [](int b, int64_t) { return b - 100; }, last));
    EXPECT_EQ(last, -90);
    EXPECT_EQ(w.Finish(), (std::vector<EventRecord>{t::Ctrl(0, 11, 20, 2), t::Ctrl(0, 7, 20, 2), t::Bend(0, -90, 1),
                                                    t::Ctrl(5, 11, 25, 3), t::Ctrl(10, 11, 40), t::Ctrl(15, 11, 45, 3),
                                                    t::End(40)}));
}

TEST(SpanWalk, StartsFromWhatSoundsAndEndsOnWhatStandsAfterTheLastGridPoint) {
    // 90 sounds at 0 where the shaped base is 100: written. The record at 50, after the last grid
    // point 45, is left as it stands and is the value in force at the end.
    Walk w(BlockBuilder().Tempo(50, 77).RecordsWithEnd(100));
    int last = 90;
    ASSERT_TRUE(SpanWalk(w.eb, 0, 0, 60, 15, 100, SpanKind::Tempo(), [](int b, int64_t) { return b; }, last));
    EXPECT_EQ(last, 77);
    ASSERT_TRUE(RestoreAt(w.eb, 1, 60, SpanKind::Tempo(), last, 77));
    EXPECT_EQ(w.Finish(), (std::vector<EventRecord>{t::Tempo(0, 100), t::Tempo(50, 77), t::End(100)}));
}

TEST(SpanWalk, RestoreOnlyWhenTheValueDiffersAndNoRecordOfTheKindStandsThere) {
    Walk w(BlockBuilder().Tempo(60, 99).RecordsWithEnd(100));
    EXPECT_TRUE(RestoreAt(w.eb, 0, 60, SpanKind::Tempo(), 115, 70));   // a tempo stands at 60
    EXPECT_TRUE(RestoreAt(w.eb, 0, 80, SpanKind::Tempo(), 70, 70));    // nothing to restore
    EXPECT_TRUE(RestoreAt(w.eb, 0, 60, SpanKind::Controller(7, 0), 1, 2));
    EXPECT_TRUE(RestoreAt(w.eb, 0, 101, SpanKind::Controller(7, 0), 1, 2));  // past the end: the end stays
    EXPECT_TRUE(RestoreAt(w.eb, 0, 100, SpanKind::Controller(7, 0), 1, 2));  // at the end it is still heard
    EXPECT_EQ(w.Finish(),
              (std::vector<EventRecord>{t::Tempo(60, 99), t::Ctrl(60, 7, 2), t::Ctrl(100, 7, 2), t::End(100)}));
}

TEST(SpanWalk, OverflowFreesTheBlockAndZeroStepDoesNothing) {
    Walk w(BlockBuilder().RecordsWithEnd(100), 8);
    int last = 0;
    ASSERT_TRUE(SpanWalk(w.eb, 0, 0, 60, 0, 100, SpanKind::Tempo(), Plus, last));
    EXPECT_FALSE(SpanWalk(w.eb, 0, 0, 60, 15, 100, SpanKind::Tempo(), Plus, last));
    EXPECT_EQ(w.block.handle, nullptr);
}
