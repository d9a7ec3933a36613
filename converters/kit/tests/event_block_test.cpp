// The block during one call: checks on lock, appending, finishing and the routines that scan it.
#include <gtest/gtest.h>

#include <algorithm>

#include "convkit/durations.h"
#include "convkit/event_block.h"
#include "convkit/levels.h"
#include "convkit/running_values.h"
#include "convkit/testing/harness.h"

using namespace qv::conv;
namespace t = qv::convtest;
using t::BlockBuilder;
using t::CallSetup;
using t::TestBlock;

// Each case damages one thing: used is shifted by usedDelta, or the capacity the call sees is
// shifted by capacityDelta. The remaining cases break the end-record rules. Lock must refuse, hold
// no lock afterwards and leave the records readable as before.
TEST(EventBlockLock, RefusesMalformedBlocksAndLeavesThemAlone) {
    struct Case { const char* what; std::vector<EventRecord> records; int32_t usedDelta, capacityDelta; };
    const Case cases[] = {
        {"used not a multiple of 8", {t::Note(0, 60, 90, 10), t::End(10)}, -3, 0},
        {"used 0", {t::End(0)}, -8, 0},
        {"used past capacity", {t::Note(0, 60, 90, 10), t::End(10)}, 0, -8},
        {"capacity past the block", {t::End(10)}, 0, 8},
        {"last record not the end", {t::End(10), t::Note(0, 60, 90, 10)}, 0, 0},
        {"an end record before the last", {t::End(5), t::Note(6, 60, 90, 10), t::End(20)}, 0, 0},
    };
    for (const Case& c : cases) {
        TestBlock block(c.records, 0);
        block.used += c.usedDelta;
        // The capacity is a local copy, so the TestBlock keeps its true size and the call is
        // pointed at the local instead.
        int32_t capacity = block.capacity + c.capacityDelta;
        CallSetup setup;
        ConvCall call = t::MakeCall(block, setup);
        call.capacity = &capacity;
        EventBlock eb;
        EXPECT_FALSE(eb.Lock(call)) << c.what;
        EXPECT_EQ(block.handle->locks, 0u) << c.what;
        // Records reads used / 8 records, so the case with used 13 reads back 1.
        EXPECT_EQ(block.Records().size(), size_t(block.used / 8)) << c.what;
    }
    // A null handle must be refused before any memory is touched.
    CallSetup setup;
    QvHandle none = nullptr;
    TestBlock block({t::End(0)});
    ConvCall call = t::MakeCall(block, setup);
    call.block = &none;
    EventBlock eb;
    EXPECT_FALSE(eb.Lock(call));
}

// Appending an 8-byte record needs 8 free bytes: headroom 8 fits, while 4 and 0 do not. The test
// expects a failed append to free the block and null the handle.
TEST(EventBlockAppend, WholeRecordMustFitElseTheBlockIsFreed) {
    struct Case { int32_t headroom; bool fits; };
    for (Case c : {Case{8, true}, Case{4, false}, Case{0, false}}) {
        TestBlock block({t::Note(0, 60, 90, 10), t::End(10)}, 0);
        block.capacity += c.headroom;
        if (c.headroom) {
            // The handle is grown to match, so the claimed headroom is real memory.
            ASSERT_TRUE(qv::mem::Realloc(block.handle, size_t(block.capacity)));
        }
        CallSetup setup;
        ConvCall call = t::MakeCall(block, setup);
        EventBlock eb;
        ASSERT_TRUE(eb.Lock(call));
        EXPECT_EQ(eb.AppendEvent(t::Tempo(5, 90)), c.fits) << c.headroom;
        if (c.fits) {
            // Two original records plus the append give 24 bytes. eb[2] shows the new record sits
            // behind the end record until Finish sorts it in.
            EXPECT_EQ(block.used, 24);
            EXPECT_EQ(eb[2], t::Tempo(5, 90));
            eb.Finish(false);
            EXPECT_EQ(block.Records(), (std::vector<EventRecord>{t::Note(0, 60, 90, 10), t::Tempo(5, 90), t::End(10)}));
        } else {
            EXPECT_EQ(block.handle, nullptr);
            EXPECT_TRUE(eb.Freed());
        }
    }
}

// After the deleted note at 40 is dropped, the end record rises to the latest note end, 500 from
// the note at 0, which lies above both the old end of 100 and the control at 300. Five records
// give 40 bytes, and the expected tick-0 order is marker, tempo, note.
TEST(EventBlockFinish, SortsRaisesTheEndAndCompacts) {
    TestBlock block(BlockBuilder().Note(0, 60, 90, 500).Tempo(0, 100).Note(40, 62, 90, 10).RecordsWithEnd(100));
    CallSetup setup;
    ConvCall call = t::MakeCall(block, setup);
    EventBlock eb;
    ASSERT_TRUE(eb.Lock(call));
    eb[2].MarkDeleted();
    ASSERT_TRUE(eb.AppendEvent(t::Marker(0, false)));
    ASSERT_TRUE(eb.AppendEvent(t::Ctrl(300, 7, 5)));  // past the end record
    eb.Finish(true);
    EXPECT_EQ(block.Records(), (std::vector<EventRecord>{t::Marker(0, false), t::Tempo(0, 100), t::Note(0, 60, 90, 500),
                                                         t::Ctrl(300, 7, 5), t::End(500)}));
    EXPECT_EQ(block.used, 40);
    EXPECT_EQ(block.handle->locks, 0u);

    TestBlock plain(BlockBuilder().Note(0, 60, 90, 500).RecordsWithEnd(100));
    ConvCall call2 = t::MakeCall(plain, setup);
    EventBlock eb2;
    ASSERT_TRUE(eb2.Lock(call2));
    eb2.Finish(false);  // without the end-record rule a long note stays past the end
    EXPECT_EQ(plain.Records().back(), t::End(100));
}

// After the appends the block is note 0, note 20, end, then controls at 10, 20 and 30. Compacting
// from index 3 drops only the controls at 10 and 30, so record 0 stays marked, used is 32, the end
// stays at index 2 and the control at 20 moves to index 3.
TEST(EventBlockCompaction, FromARecordOnLeavesWhatLiesBeforeAndFindsTheEndAgain) {
    TestBlock block(BlockBuilder().Note(0, 60, 90, 10).Note(20, 62, 90, 10).RecordsWithEnd(100));
    CallSetup setup;
    ConvCall call = t::MakeCall(block, setup);
    EventBlock eb;
    ASSERT_TRUE(eb.Lock(call));
    ASSERT_TRUE(eb.AppendEvent(t::Ctrl(10, 7, 1)));
    ASSERT_TRUE(eb.AppendEvent(t::Ctrl(20, 7, 2)));
    ASSERT_TRUE(eb.AppendEvent(t::Ctrl(30, 7, 3)));
    eb[0].MarkDeleted();  // before the range: stays until the finish
    eb[3].MarkDeleted();
    eb[5].MarkDeleted();
    eb.RemoveDeletedRecords(3);
    EXPECT_EQ(block.used, 4 * 8);
    EXPECT_EQ(eb.EndIndex(), 2u);
    EXPECT_EQ(eb[3], t::Ctrl(20, 7, 2));
    // Compacting the whole block then drops both notes, so the end moves to index 0 with the
    // control at 20 behind it. Finish puts the control first.
    eb[1].MarkDeleted();
    eb.RemoveDeletedRecords();  // the whole block, with appended records still behind the end
    EXPECT_EQ(eb.EndIndex(), 0u);
    EXPECT_EQ(eb[1], t::Ctrl(20, 7, 2));
    eb.Finish(false);
    EXPECT_EQ(block.Records(), (std::vector<EventRecord>{t::Ctrl(20, 7, 2), t::End(100)}));
}

TEST(EventBlockFinish, AppendedRecordsInAnyOrderSortAsTheWholeBlockWould) {
    // Kept records, then appended ones in many short runs with ties among themselves and with
    // the kept ones (one tick, one class, told apart by value): the finish must give what a
    // stable sort of the whole block gives, whatever happens between the appends.
    // Many appended records or a few (fewer than the kept ones they pass): either side of the
    // merge may be the one set aside. A caller may have vouched for the kept records' order at
    // the lock: a move after that must still sort.
    enum Between { kNothing, kMoveKept, kSortMidway, kCompactBehindTheEnd };
    // These are 16 combinations, each on a fresh block of 80 kept records plus the end, with 4096
    // bytes of headroom for the appends.
    for (bool vouched : {false, true})
    for (uint32_t perAppend : {60u, 4u})
    for (Between between : {kNothing, kMoveKept, kSortMidway, kCompactBehindTheEnd}) {
        BlockBuilder kept;
        // Kept records are a control at k * 10 and a note at k * 10 + 5, for k from 0 to 39.
        for (uint32_t k = 0; k < 40; ++k) kept.Ctrl(k * 10, 7, uint8_t(k)).Note(k * 10 + 5, 60, 90, 3);
        TestBlock block(kept.RecordsWithEnd(400), 4096);
        CallSetup setup;
        ConvCall call = t::MakeCall(block, setup);
        EventBlock eb;
        ASSERT_TRUE(eb.Lock(call));
        if (vouched) eb.KeptInOrder();
        // all mirrors the block. Each change made through eb is also made to all, and the expected
        // block is a stable sort of all with deleted marks removed.
        std::vector<EventRecord> all(eb.Records(), eb.Records() + eb.EndIndex() + 1);
        auto append = [&](uint32_t from, uint32_t count) {
            for (uint32_t k = from; k < from + count; ++k) {
                // (k * 37) % 40 scatters appended controls over ticks 0 to 390 in steps of 10,
                // tying them with kept controls; k = 1 gives tick 370. Values 100 to 119 tell them
                // apart.
                const EventRecord r = t::Ctrl(((k * 37) % 40) * 10, 7, uint8_t(100 + k % 20));
                ASSERT_TRUE(eb.AppendEvent(r));
                all.push_back(r);
            }
        };
        append(0, perAppend);
        if (between == kMoveKept) {
            // Moving kept record 4 to tick 395 breaks the kept order after the lock. MarkChanged
            // tells the block so, which the vouched runs must respect.
            eb[4].SetTime(395);
            all[4].SetTime(395);
            eb.MarkChanged();
        } else if (between == kSortMidway) {
            eb.Sort();
            // After the midway sort, the reference is reset to the block itself, so the second
            // round of appends ties with an already sorted block.
            all.assign(eb.Records(), eb.Records() + block.used / 8);
        } else if (between == kCompactBehindTheEnd) {
            // from is the first index behind the end record, which is the first appended record.
            // Its fourth append is deleted and compacted while the other appends stay behind the
            // end, and the erase mirrors that compaction.
            const size_t from = eb.EndIndex() + 1;
            eb[from + 3].MarkDeleted();
            all[from + 3].MarkDeleted();
            eb.RemoveDeletedRecords(from);
            all.erase(all.begin() + long(from + 3));
        }
        append(perAppend, perAppend);
        eb.Finish(false);
        std::stable_sort(all.begin(), all.end(), EventLess);
        std::erase_if(all, [](const EventRecord& r) { return r.IsDeleted(); });
        EXPECT_EQ(block.Records(), all) << int(between) << " " << perAppend << " " << vouched;
    }
}

TEST(EventBlockSort, LongBlocksWithFewOrFarMovesSortAsAStableSortWould) {
    // A long track of ties (controllers and notes told apart by value at each tick), then: a few
    // records appended among it, kept records moved a little or far, or the whole block reversed.
    enum Change { kAppendFew, kMoveNear, kMoveFar, kReversed };
    for (Change change : {kAppendFew, kMoveNear, kMoveFar, kReversed}) {
        BlockBuilder kept;
        // 1500 rounds give 3000 records, with k / 3 * 4 putting three control-and-note pairs at
        // each of ticks 0, 4, 8 and so on up to 1996. Values k % 100 tell the ties apart.
        for (uint32_t k = 0; k < 1500; ++k) kept.Ctrl(k / 3 * 4, 7, uint8_t(k % 100)).Note(k / 3 * 4, 60, uint8_t(k % 100), 3);
        std::vector<EventRecord> in = kept.RecordsWithEnd(2000);
        // Only the records before the end are reversed, so the end record stays last.
        if (change == kReversed) std::reverse(in.begin(), in.end() - 1);
        TestBlock block(in, 64);
        CallSetup setup;
        ConvCall call = t::MakeCall(block, setup);
        EventBlock eb;
        ASSERT_TRUE(eb.Lock(call));
        std::vector<EventRecord> all = in;
        if (change == kAppendFew) {
            for (uint32_t k = 0; k < 6; ++k) {
                // Even k gives controls at 0, 800 and 1600, and odd k gives markers at 397, 1191
                // and 1985.
                const EventRecord r = k % 2 ? t::Marker(k * 397 % 2000, false) : t::Ctrl(k * 400, 7, uint8_t(120 + k));
                ASSERT_TRUE(eb.AppendEvent(r));
                all.push_back(r);
            }
        } else if (change != kReversed) {
            // Every eleventh record from index 7 moves. Near moves add 9, so record 2999 at 1996
            // goes to 2005 and the end must rise. Far moves map t to (7t + 500) % 2000, sending
            // some records back in time.
            for (size_t i = 7; i < 3000; i += 11) {
                const uint32_t to = change == kMoveNear ? eb[i].Time() + 9 : (eb[i].Time() * 7 + 500) % 2000;
                eb[i].SetTime(to);
                all[i].SetTime(to);
            }
            eb.MarkChanged();
        } else {
            // Nothing moves, but MarkChanged keeps Sort from taking the reversed records as
            // ordered.
            eb.MarkChanged();
        }
        eb.Sort();
        // The end record goes last, raised to a record moved past it.
        std::erase_if(all, [](const EventRecord& r) { return r.IsEnd(); });
        std::stable_sort(all.begin(), all.end(), EventLess);
        all.push_back(t::End(std::max(2000u, all.back().Time())));
        EXPECT_EQ(block.Records(), all) << int(change);
    }
}

TEST(EventBlockFinish, EndRuleClampsTo24Bits) {
    // The note ends at kMaxTick - 5 + 65535, far past kMaxTick, yet the end record may rise only
    // to kMaxTick.
    TestBlock block(BlockBuilder().Note(qv::kMaxTick - 5, 60, 90, 65535).RecordsWithEnd(qv::kMaxTick - 5));
    CallSetup setup;
    ConvCall call = t::MakeCall(block, setup);
    EventBlock eb;
    ASSERT_TRUE(eb.Lock(call));
    eb.Finish(true);
    EXPECT_EQ(block.Records().back(), t::End(qv::kMaxTick));
}

// Indices follow the builder order: 0 and 1 are key-60 notes at tick 0, 2 is key 61 at 30, and 3
// and 4 are key-60 notes at 70 and 200. Limit and Trim look for the next same-key note, so note 1
// meets the note at 70. Legato stops at the next note of any key, or at the end record: note 2
// gets 70 - 30 = 40 and note 4 gets 400 - 200 = 200.
TEST(Durations, LimitTrimAndLegato) {
    TestBlock block(BlockBuilder()
                        .Note(0, 60, 90, 100)
                        .Note(0, 60, 90, 50)
                        .Note(30, 61, 90, 10)
                        .Note(70, 60, 90, 10)
                        .Note(200, 60, 90, 10)
                        .RecordsWithEnd(400));
    CallSetup setup;
    ConvCall call = t::MakeCall(block, setup);
    EventBlock eb;
    ASSERT_TRUE(eb.Lock(call));
    EXPECT_EQ(LimitDuration(100, eb, 0), 1);  // same key, same tick
    EXPECT_EQ(TrimDuration(100, eb, 0), 0);
    EXPECT_EQ(LimitDuration(100, eb, 1), 70);  // the other key at 30 does not clip
    EXPECT_EQ(LimitDuration(70, eb, 1), 70);   // a note starting exactly at the end is not met
    EXPECT_EQ(LimitDuration(5000, eb, 4), 5000);  // the end record stops the scan
    EXPECT_EQ(LegatoDuration(eb, 0), 0);
    EXPECT_EQ(LegatoDuration(eb, 2), 40);
    EXPECT_EQ(LegatoDuration(eb, 4), 200);
}

// Trim and Limit of note 0 stop at 50, the channel-0 note carrying level 3. The unison on channel
// 1 and the channel-2 note at 40 do not count, and neither of the other two finds a later note on
// its own channel.
TEST(Durations, OnlyANoteOfTheSameKeyAndChannelClips) {
    TestBlock block(BlockBuilder()
                        .Note(0, 60, 90, 100, 0)
                        .Note(0, 60, 90, 100, 1)      // a unison on another channel
                        .Note(40, 60, 90, 10, 2)
                        .Note(50, 60, 90, 10, 0, 3)   // channel 0 under a treatment level
                        .RecordsWithEnd(400));
    CallSetup setup;
    ConvCall call = t::MakeCall(block, setup);
    EventBlock eb;
    ASSERT_TRUE(eb.Lock(call));
    EXPECT_EQ(TrimDuration(100, eb, 0), 50);
    EXPECT_EQ(LimitDuration(100, eb, 0), 50);
    EXPECT_EQ(LimitDuration(50, eb, 0), 50);  // touching is no overlap
    EXPECT_EQ(TrimDuration(100, eb, 1), 100);
    EXPECT_EQ(LimitDuration(100, eb, 2), 100);
}

// Only tick-0 records count, so the tick-1 tempo 200 and controller value 10 are ignored.
// Controller 11 is found on channel 3, modulation 20 is read only when the flag is set, and the
// 14-bit maximum reads back as bend 255. With no controller 7 at tick 0, the expected value is
// 100.
TEST(RunningValues, InitialValuesComeFromTickZeroOnly) {
    TestBlock block(BlockBuilder()
                        .Tempo(0, 90)
                        .Ctrl(0, 11, 70, 3)
                        .Ctrl(0, 1, 20)
                        .Add(t::Bend14(0, 0x3FFF))
                        .Note(0, 60, 90, 10, 5)
                        .Tempo(1, 200)
                        .Ctrl(1, 11, 10)
                        .RecordsWithEnd(10));
    CallSetup setup;
    ConvCall call = t::MakeCall(block, setup);
    EventBlock eb;
    ASSERT_TRUE(eb.Lock(call));
    RunningValues v = InitialValues(eb, 11, true);
    EXPECT_EQ(v.tempo, 90);
    EXPECT_EQ(v.controller, 70);
    EXPECT_EQ(v.modulation, 20);
    EXPECT_EQ(v.bend, 255);
    EXPECT_EQ(InitialValues(eb, 11, false).modulation, 0);
    EXPECT_EQ(InitialValues(eb, 7, false).controller, 100);
    EXPECT_EQ(FirstNoteChannel(eb), 5);
}

TEST(TreatmentLevel, SpansWithATreatedNoteAreLeftAndMarksKeepTheChannel) {
    // Index 0 is the control, index 1 the level-2 note on channel 9 and index 2 the level-0 note
    // on channel 4.
    TestBlock block(BlockBuilder().Ctrl(0, 7, 1).Note(0, 60, 90, 10, 9, 2).Note(5, 61, 90, 10, 4).RecordsWithEnd(20));
    CallSetup setup;
    ConvCall call = t::MakeCall(block, setup);
    EventBlock eb;
    ASSERT_TRUE(eb.Lock(call));
    EXPECT_TRUE(HoldsLevelAtLeast(eb, 0, 3, 2));
    EXPECT_FALSE(HoldsLevelAtLeast(eb, 0, 3, 3));
    EXPECT_FALSE(HoldsLevelAtLeast(eb, 0, 1, 0));  // no note, nothing held even at 0
    EXPECT_TRUE(HoldsLevelAtLeast(eb, 2, 3, 0));
    MarkLevel(eb, 0, 3, 3);
    EXPECT_EQ(eb[1], t::Note(0, 60, 90, 10, 9, 3));
    EXPECT_EQ(eb[2], t::Note(5, 61, 90, 10, 4, 3));
    // A level of 20 is clamped to 15, and the note channel is unchanged.
    SetLevel(eb[2], 20);
    EXPECT_EQ(eb[2].TreatmentLevel(), 15);
    EXPECT_EQ(eb[2].NoteChannel(), 4);
}

// For each case, with and without the end rule, three fresh blocks are run. Lock followed by
// Finish gives the reference. LockForFinishKnown followed by FinishKnown, and plain Lock followed
// by FinishKnown, must both match it.
TEST(EventBlockFinishKnown, GivesWhatTheFinishGivesWithoutItsWalk) {
    // A deleted mark as the host may hand one over.
    auto deleted = [](uint32_t t) {
        EventRecord r = t::Ctrl(t, 7, 0);
        r.MarkDeleted();
        return r;
    };
    struct Case {
        const char* what;
        std::vector<EventRecord> kept;  // the end record last
        std::vector<EventRecord> appended;
        size_t lengthened;  // a kept note whose duration the caller doubles; SIZE_MAX for none
    };
    const Case cases[] = {
        {"nothing appended", {t::Note(0, 60, 90, 10), t::Ctrl(20, 7, 1), t::End(30)}, {}, SIZE_MAX},
        {"nothing appended, a note past the end", {t::Ctrl(0, 7, 1), t::Note(10, 60, 90, 50), t::End(30)}, {}, SIZE_MAX},
        {"nothing appended, out of order, the latest tick not last",
         {t::Ctrl(90, 7, 1), t::Note(10, 60, 90, 5), t::End(30)}, {}, SIZE_MAX},
        {"appended before every kept record",
         {t::Note(10, 60, 90, 10), t::Ctrl(20, 7, 1), t::End(30)}, {t::Bend(0, 10), t::Bend(5, 20)}, SIZE_MAX},
        {"appended behind every kept record and past the end",
         {t::Note(0, 60, 90, 10), t::End(30)}, {t::Ctrl(25, 7, 2), t::Ctrl(40, 7, 3)}, SIZE_MAX},
        {"ties with a marker, a tempo, a control, a note and the end",
         {t::Marker(10, false), t::Tempo(10, 100), t::Ctrl(10, 7, 1), t::Note(10, 60, 90, 10), t::End(20)},
         {t::Ctrl(10, 7, 9), t::Tempo(10, 120), t::Marker(10, true), t::Bend(20, 5)}, SIZE_MAX},
        {"kept out of order with appends",
         {t::Note(30, 62, 90, 10), t::Ctrl(5, 7, 1), t::Note(0, 60, 90, 10), t::End(40)},
         {t::Bend(2, 1), t::Bend(35, 2)}, SIZE_MAX},
        {"deleted marks, nothing appended", {deleted(0), t::Note(5, 60, 90, 10), deleted(50), t::End(20)}, {}, SIZE_MAX},
        {"deleted marks with appends",
         {t::Note(0, 60, 90, 10), deleted(10), t::Ctrl(10, 7, 1), t::End(20)}, {t::Ctrl(10, 7, 5), t::Bend(15, 3)}, SIZE_MAX},
        {"a lengthened note decides the end", {t::Note(0, 60, 90, 20), t::Note(5, 62, 90, 5), t::End(20)}, {}, 0},
        {"a lengthened note with appends", {t::Note(0, 60, 90, 20), t::End(20)}, {t::Bend(10, 4)}, 0},
    };
    for (const Case& c : cases) {
        for (bool endRule : {false, true}) {
            // The same calls on two copies: one finished as before, one from what the caller knows.
            auto run = [&](bool known, bool gather) {
                TestBlock block(c.kept, 64);
                CallSetup setup;
                ConvCall call = t::MakeCall(block, setup);
                EventBlock eb;
                EXPECT_TRUE(gather ? eb.LockForFinishKnown(call) : eb.Lock(call));
                // Doubling the 20-tick note at 0 makes it end at 40, past the end record at 20, so
                // under the end rule the end rises to 40.
                if (c.lengthened != SIZE_MAX) eb[c.lengthened].SetDuration(eb[c.lengthened].Duration() * 2);
                for (const EventRecord& r : c.appended) EXPECT_TRUE(eb.AppendEvent(r));
                // noteEnd is the latest end over every note up to used, appended ones included.
                // This is what the caller hands FinishKnown.
                uint64_t noteEnd = 0;
                for (size_t i = 0; i < size_t(block.used / 8); ++i)
                    if (eb[i].IsNote()) noteEnd = std::max<uint64_t>(noteEnd, eb[i].EndTime());
                if (known) eb.FinishKnown(endRule, noteEnd);
                else eb.Finish(endRule);
                // Each path must release its lock, whichever lock and finish it used.
                EXPECT_EQ(block.handle->locks, 0u) << c.what;
                return block.Records();
            };
            const std::vector<EventRecord> expected = run(false, false);
            EXPECT_EQ(run(true, true), expected) << c.what << (endRule ? ", end rule" : "");
            EXPECT_EQ(run(true, false), expected) << c.what << (endRule ? ", end rule" : "") << ", plain lock";
        }
    }
}
