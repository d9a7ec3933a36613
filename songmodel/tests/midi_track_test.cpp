#include "songmodel/midi_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "songmodel/packed_records.h"
#include "songmodel/testing/track_builder.h"

using namespace qv;
using namespace qv::testing;

TEST(TrackOrder, ClassesAtEqualTime) {
    // Listed in the order they must sort to, all at one tick.
    std::vector<EventRecord> want = {
        EventRecord::Marker(10, false, 0),
        EventRecord::SysexRef(10, 5),
        EventRecord::SysexRef(10, 900),
        EventRecord::Tempo(10, 120),
        N(10, 60, 5, 0),
        CC(10, 0, 1, 1), CC(10, 32, 1, 1),   // bank select of channel 1 before channel 2
        CC(10, 0, 1, 2), CC(10, 32, 1, 2),
        CC(10, 101, 0), CC(10, 100, 0), CC(10, 6, 0), CC(10, 38, 0),
        CC(10, 7, 100),
        N(10, 60, 5, 90),
        EventRecord::End(10),
    };
    std::vector<EventRecord> got(want.rbegin(), want.rend());
    SortTrackEvents(got.data(), got.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "position " << i;
}

struct OverlapCase {
    const char* name;
    std::vector<EventRecord> in;
    uint32_t inEnd;
    std::vector<EventRecord> out;  // end record included
    uint32_t deleted;
};

class OverlapRepair : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlapRepair, Repairs) {
    const auto& c = GetParam();
    std::vector<EventRecord> r = c.in;
    r.push_back(EventRecord::End(c.inEnd));
    uint32_t n = uint32_t(c.in.size());
    uint32_t deleted = FixNoteOverlaps(r.data(), n, nullptr);
    EXPECT_EQ(deleted, c.deleted);
    n -= CompactEvents(r.data(), n);
    r.resize(n + 1);
    EXPECT_EQ(r, c.out);

    // The same repair by a writer whose records come in time order, told the latest tick at the
    // end.
    std::vector<EventRecord> inOrder = c.in;
    inOrder.push_back(EventRecord::End(c.inEnd));
    const uint32_t count = uint32_t(c.in.size());
    NoteOverlapFix fix(inOrder.data());
    for (uint32_t j = 0; j < count; ++j) fix.AddInOrder(j, RecordWord(inOrder[j]));
    if (count) fix.Reach(c.in.back().Time());
    EXPECT_EQ(fix.Finish(count), c.deleted);
    inOrder.resize(count + 1 - CompactEvents(inOrder.data(), count));
    EXPECT_EQ(inOrder, c.out);
}

namespace {
EventRecord Leveled(EventRecord n, uint8_t level) {
    n.b[7] = uint8_t(n.b[7] | (level << 4));
    return n;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlapRepair,
    ::testing::Values(
        // Released where the next one sounds: not an overlap.
        OverlapCase{"touching_keeps_its_length", {N(0, 60, 100), N(100, 60, 50)}, 150,
                    {N(0, 60, 100), N(100, 60, 50), EventRecord::End(150)}, 0},
        OverlapCase{"overlap_cut_where_the_next_starts", {N(0, 60, 100), N(40, 60, 100)}, 140,
                    {N(0, 60, 40), N(40, 60, 100), EventRecord::End(140)}, 0},
        // A flam: the grace stroke one or two ticks before the main hit survives, cut or not.
        OverlapCase{"flam_grace_of_one_tick_kept", {N(479, 38, 1, 60, 9), N(480, 38, 60, 110, 9)}, 540,
                    {N(479, 38, 1, 60, 9), N(480, 38, 60, 110, 9), EventRecord::End(540)}, 0},
        OverlapCase{"flam_grace_cut_to_one_tick", {N(479, 38, 30, 60, 9), N(480, 38, 60, 110, 9)}, 540,
                    {N(479, 38, 1, 60, 9), N(480, 38, 60, 110, 9), EventRecord::End(540)}, 0},
        OverlapCase{"flam_grace_cut_to_two_ticks", {N(478, 38, 30, 60, 9), N(480, 38, 60, 110, 9)}, 540,
                    {N(478, 38, 2, 60, 9), N(480, 38, 60, 110, 9), EventRecord::End(540)}, 0},
        // A converter's 1-tick note with nothing after it, and a run of them back to back.
        OverlapCase{"one_tick_notes_kept", {N(0, 60, 1), N(1, 60, 1), N(2, 60, 1)}, 3,
                    {N(0, 60, 1), N(1, 60, 1), N(2, 60, 1), EventRecord::End(3)}, 0},
        // Two strokes of a key on one tick and channel are one note: the later one, as on open.
        OverlapCase{"same_tick_same_channel_one_note", {N(0, 60, 100, 90), N(0, 60, 50, 70)}, 100,
                    {N(0, 60, 50, 70), EventRecord::End(100)}, 1},
        // A unison of two channels of one track.
        OverlapCase{"same_key_two_channels_untouched", {N(0, 60, 100, 90, 0), N(0, 60, 100, 90, 3), N(50, 60, 10, 90, 3)},
                    100, {N(0, 60, 100, 90, 0), N(0, 60, 50, 90, 3), N(50, 60, 10, 90, 3), EventRecord::End(100)}, 0},
        // The treatment level is no part of the channel.
        OverlapCase{"treatment_level_masked", {Leveled(N(0, 60, 100, 90, 3), 5), N(50, 60, 10, 90, 3)}, 100,
                    {Leveled(N(0, 60, 50, 90, 3), 5), N(50, 60, 10, 90, 3), EventRecord::End(100)}, 0},
        // A chain of one key among another's: each note is cut by the next of its own key only.
        OverlapCase{"chain_of_one_key_among_another",
                    {N(0, 60, 100), N(10, 62, 100), N(20, 60, 100, 90), N(20, 60, 30, 70), N(200, 62, 10)}, 100,
                    {N(0, 60, 20), N(10, 62, 100), N(20, 60, 30, 70), N(200, 62, 10), EventRecord::End(210)}, 1},
        OverlapCase{"other_key_untouched", {N(0, 60, 100), N(50, 61, 10)}, 100,
                    {N(0, 60, 100), N(50, 61, 10), EventRecord::End(100)}, 0},
        // The end never moves earlier than the track's own; it follows a later note or event.
        OverlapCase{"end_kept_past_the_last_event", {N(0, 60, 10), CC(300, 7, 1)}, 900,
                    {N(0, 60, 10), CC(300, 7, 1), EventRecord::End(900)}, 0},
        OverlapCase{"end_raised_to_the_latest_note_end", {N(0, 60, 700), CC(300, 7, 1)}, 100,
                    {N(0, 60, 700), CC(300, 7, 1), EventRecord::End(700)}, 0},
        OverlapCase{"end_raised_to_the_latest_event", {N(0, 60, 10), CC(300, 7, 1)}, 100,
                    {N(0, 60, 10), CC(300, 7, 1), EventRecord::End(300)}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MidiTrack, ReplaceReportsLatestChangedEndAndShrinks) {
    auto t = MakeTrack(0, {N(0, 60, 50), N(200, 62, 10)}, 210);
    // Move the second note onto key 60 inside the first one: the first is cut to end where it
    // starts; the track keeps its end.
    uint32_t latest = t->ReplaceEventAt(1, N(20, 60, 10));
    EXPECT_EQ(latest, 50u);
    EXPECT_EQ(RecordsOf(*t), (std::vector<EventRecord>{N(0, 60, 20), N(20, 60, 10), EventRecord::End(210)}));
    EXPECT_EQ(t->Capacity(), 3u);
    EXPECT_EQ(t->ReplaceEventAt(2, N(0, 1, 1)), 0u);  // the end record is not an event
    EXPECT_EQ(t->ReplaceEventAt(99, N(0, 1, 1)), 0u);
    EXPECT_EQ(t->m_nEventCount, 2u);
}

TEST(MidiTrack, InsertRaisesEndAndRefusesOnNoMemory) {
    auto t = MakeTrack(0, {N(0, 60, 50)}, 50);
    ASSERT_TRUE(t->InsertEvent(N(400, 64, 100)));
    EXPECT_EQ(RecordsOf(*t), (std::vector<EventRecord>{N(0, 60, 50), N(400, 64, 100), EventRecord::End(500)}));
    mem::FailNthAllocation(1);
    EXPECT_FALSE(t->InsertEvent(N(10, 70, 10)));
    EXPECT_EQ(t->m_nEventCount, 2u);
    EXPECT_EQ(RecordsOf(*t).back(), EventRecord::End(500));
}

TEST(MidiTrack, InsertGivesABlocklessTrackABlock) {
    CMidiTrack t(3);
    ASSERT_TRUE(t.InsertEvent(N(10, 60, 20)));
    EXPECT_EQ(RecordsOf(t), (std::vector<EventRecord>{N(10, 60, 20), EventRecord::End(30)}));
}

TEST(MidiTrack, DeleteEventAtChecksIndex) {
    auto t = MakeTrack(0, {N(0, 60, 10), N(20, 61, 10)}, 30);
    EXPECT_FALSE(t->DeleteEventAt(2));
    ASSERT_TRUE(t->DeleteEventAt(0));
    EXPECT_EQ(RecordsOf(*t), (std::vector<EventRecord>{N(20, 61, 10), EventRecord::End(30)}));
    EXPECT_FALSE(CMidiTrack(1).DeleteEventAt(0));
}

TEST(MidiTrack, FindNoteAtIncludesTheEndTick) {
    auto t = MakeTrack(0, {N(100, 60, 20), CC(110, 7, 1), N(200, 60, 5)}, 205);
    uint32_t idx = 9;
    EventRecord rec{};
    EXPECT_TRUE(t->FindNoteAt(120, 60, &idx, &rec));
    EXPECT_EQ(idx, 0u);
    EXPECT_EQ(rec, N(100, 60, 20));
    EXPECT_FALSE(t->FindNoteAt(121, 60, &idx, &rec));
    EXPECT_FALSE(t->FindNoteAt(99, 60, &idx, &rec));
    EXPECT_TRUE(t->FindNoteAt(205, 60, &idx, &rec));
    EXPECT_EQ(idx, 2u);
}

TEST(MidiTrack, DeleteControllersByLane) {
    auto t = MakeTrack(0,
                       {CC(480, 1, 5), CC(500, 11, 9), CC(700, 10, 64, 4),
                        EventRecord::ChannelMessage(800, 0xE3, 0, 64), CC(960, 1, 6), CC(961, 1, 7)},
                       961);
    t->DeleteControllers(4, 0, 10000, 11);
    EXPECT_EQ(t->m_nEventCount, 6u);
    t->DeleteControllers(16, 480, 960, 11);
    auto v = RecordsOf(*t);
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](auto& e) { return e.IsController(1); }), 1);  // 961 stays
    EXPECT_EQ(t->Capacity(), size_t(t->m_nEventCount) + 1);
    // The Expression* lane is the controller handed in: with 7, controller 11 stays.
    const uint32_t before = t->m_nEventCount;
    t->DeleteControllers(8, 0, 10000, 7);
    EXPECT_EQ(t->m_nEventCount, before);
    t->DeleteControllers(8, 0, 10000, 11);
    t->DeleteControllers(32, 0, 10000, 11);
    t->DeleteControllers(64, 0, 10000, 11);
    EXPECT_EQ(RecordsOf(*t), (std::vector<EventRecord>{CC(961, 1, 7), EventRecord::End(961)}));
}

TEST(MidiTrack, AppendStopsAtCapacityAndClampsFields) {
    CMidiTrack t(0);
    ASSERT_TRUE(t.Alloc(4));
    t.Lock();
    EXPECT_TRUE(t.AppendNote(0, 60, 100, 70000, 2));
    EXPECT_TRUE(t.AppendMarker(5, 64, 3));
    EXPECT_TRUE(t.AppendMarker(5, 65, 3));
    EXPECT_TRUE(t.AppendEnd(480));
    EXPECT_FALSE(t.AppendChannelMessage(1, 0xC0, 5, 9, 0));  // no room left
    t.Unlock();
    auto r = RecordsOf(t);
    EXPECT_EQ(r[0].Duration(), 65535);
    EXPECT_FALSE(r[1].MarkerIsEnd());
    EXPECT_TRUE(r[2].MarkerIsEnd());
    EXPECT_EQ(r[3], EventRecord::End(480));
    EXPECT_EQ(t.m_nEventCount, 3u);
}

// Tracks share slabs: given back in any order and taken again, none may overlap another or lose
// what it holds, across several slabs, and a slab emptied and filled again serves as a new one.
TEST(MidiTrack, AppendCursorFollowsLockAndResize) {
    CMidiTrack t(0);
    EXPECT_FALSE(t.AppendEnd(0));  // no block
    ASSERT_TRUE(t.Alloc(2));
    EXPECT_FALSE(t.AppendTempo(0, 120));  // unlocked
    EXPECT_EQ(t.AppendCursor(), nullptr);
    EXPECT_EQ(t.AppendLimit(), nullptr);
    t.Lock();
    EXPECT_TRUE(t.AppendTempo(0, 120));
    EXPECT_TRUE(t.AppendTempo(10, 121));
    EXPECT_FALSE(t.AppendTempo(20, 122));
    // Grown, the block may move: the cursor stays behind the records already written.
    ASSERT_TRUE(t.Resize(64));
    EXPECT_EQ(t.AppendCursor(), t.Records() + 2);
    EXPECT_EQ(t.AppendLimit(), t.Records() + 64);
    EXPECT_TRUE(t.AppendTempo(20, 122));
    // Shrunk below the cursor, it stops at the block's end.
    ASSERT_TRUE(t.Resize(2));
    EXPECT_EQ(t.AppendCursor(), t.Records() + 2);
    EXPECT_FALSE(t.AppendEnd(30));
    t.Unlock();
    EXPECT_EQ(t.AppendCursor(), nullptr);
    EXPECT_EQ(t.Records()[1], EventRecord::Tempo(10, 121));
    // Locked again, appends start over at the block's start.
    t.Lock();
    EXPECT_TRUE(t.AppendEnd(40));
    t.Unlock();
    EXPECT_EQ(t.Records()[0], EventRecord::End(40));
    EXPECT_EQ(t.m_nEventCount, 3u);
}

// A writer is handed stretches mapped ahead of it: from a small start, a quarter of what the block
// holds, at most a megabyte, never past the block nor past the records it expects; a small block
// whole at once.
TEST(MidiTrack, MapAheadGrowsWithTheRecordsAndStopsAtTheBlock) {
    constexpr size_t kRecords = (size_t(5) << 20) / sizeof(EventRecord) + 3;  // a large block
    CMidiTrack t(0);
    ASSERT_TRUE(t.Alloc(kRecords, false));
    EventRecord* r = t.Lock();
    const size_t k64 = (size_t(64) << 10) / sizeof(EventRecord), k1M = (size_t(1) << 20) / sizeof(EventRecord);
    const struct {
        size_t at, end;
    } cases[] = {
        {0, k64}, {10, 10 + k64}, {k64 + 5, 2 * k64 + 5}, {4 * k64, 5 * k64}, {4 * k64 + 8, 5 * k64 + 10},
        {k1M, k1M + k1M / 4}, {4 * k1M, 5 * k1M}, {4 * k1M + 10, kRecords}, {kRecords - 1, kRecords},
        {kRecords, kRecords},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.MapAhead(r + c.at), r + c.end) << c.at;
        // What the stretch holds can be written.
        if (c.at < kRecords) r[c.end - 1] = EventRecord::End(uint32_t(c.at));
    }
    EXPECT_EQ(t.MapAhead(r + kRecords), t.AppendLimit());
    // A writer that expects to end with so many records is mapped no further, unless it is there.
    const struct {
        size_t at, expected, end;
    } expecting[] = {
        {0, 100, 100}, {0, k64 - 1, k64 - 1}, {0, k64 + 1, k64}, {500, 500, 500 + k64}, {500, 20, 500 + k64},
        {k1M, k1M + 8, k1M + 8}, {kRecords - 10, kRecords + 5, kRecords},
    };
    for (const auto& c : expecting) EXPECT_EQ(t.MapAhead(r + c.at, c.expected), r + c.end) << c.at << " " << c.expected;
    t.Unlock();

    CMidiTrack small(1);
    ASSERT_TRUE(small.Alloc(100, false));
    EventRecord* s = small.Lock();
    EXPECT_EQ(small.MapAhead(s), s + 100);
    EXPECT_EQ(small.MapAhead(s + 99), s + 100);
}

// A large block for the reader may fail like any other, and keeps its records through a shrink.
TEST(MidiTrack, LargeUnclearedBlockFailsCleanlyAndShrinks) {
    constexpr size_t kRecords = (size_t(6) << 20) / sizeof(EventRecord);
    CMidiTrack t(0);
    ASSERT_TRUE(t.Alloc(4));
    mem::FailNthAllocation(1);
    EXPECT_FALSE(t.Alloc(kRecords, false));
    mem::FailNthAllocation(0);
    EXPECT_EQ(t.Capacity(), 4u);  // the old block stays
    ASSERT_TRUE(t.Alloc(kRecords, false));
    ASSERT_EQ(t.Capacity(), kRecords);
    EventRecord* r = t.Lock();
    for (size_t i = 0; i < kRecords; i += 997) r[i] = EventRecord::Tempo(uint32_t(i), uint8_t(i));
    ASSERT_TRUE(t.Resize(kRecords / 3));
    for (size_t i = 0; i < kRecords / 3; i += 997) ASSERT_EQ(t.Records()[i], EventRecord::Tempo(uint32_t(i), uint8_t(i)));
    t.Unlock();
}

TEST(MidiTrack, TracksTakenAndGivenBackInAnyOrderStayApart) {
    constexpr int kTracks = 2600;  // three slabs of a thousand
    std::vector<std::unique_ptr<CMidiTrack>> tracks(kTracks);
    auto fill = [&](int i) {
        tracks[size_t(i)].reset(new (std::nothrow) CMidiTrack(i));
        ASSERT_NE(tracks[size_t(i)], nullptr);
        tracks[size_t(i)]->m_nChannelMask = uint32_t(i) * 2654435761u;
        ASSERT_TRUE(tracks[size_t(i)]->Alloc(1));
    };
    auto check = [&](const char* when) {
        std::vector<uintptr_t> at;
        for (int i = 0; i < kTracks; ++i) {
            const CMidiTrack* t = tracks[size_t(i)].get();
            if (!t) continue;
            EXPECT_EQ(t->m_nIndex, i) << when;
            EXPECT_EQ(t->m_nChannelMask, uint32_t(i) * 2654435761u) << when;
            EXPECT_TRUE(t->HasBlock()) << when;
            at.push_back(uintptr_t(t));
        }
        std::sort(at.begin(), at.end());
        for (size_t k = 1; k < at.size(); ++k) ASSERT_GE(at[k] - at[k - 1], sizeof(CMidiTrack)) << when;
    };
    for (int i = 0; i < kTracks; ++i) fill(i);
    check("all taken");
    for (int i = 0; i < kTracks; i += 3) tracks[size_t(i)].reset();
    for (int i = 1000; i < 2000; ++i) tracks[size_t(i)].reset();  // about a whole slab
    check("some given back");
    for (int i = kTracks; i-- > 0;)
        if (!tracks[size_t(i)]) fill(i);
    check("taken again");
    auto* thrown = new CMidiTrack(-1);  // the throwing form comes from the same slabs
    EXPECT_EQ(thrown->m_nIndex, -1);
    delete thrown;
    tracks.clear();
}
