/*
 * Tests CSong on a small channel-split song: row and track-info queries, measure length and
 * division rescaling, merging, adding and deleting events, and track initials. The playback image
 * is a flat buffer of 8-byte records ending in a record with status 0xFF, with the song's sysex
 * block copied after the records. Image decodes that buffer, and MakeChannelSong builds the shared
 * format 0 song.
 */
#include "songmodel/song.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "songmodel/testing/track_builder.h"

using namespace qv;
using namespace qv::testing;

namespace {

// Image copies 8-byte records until the first status 0xFF, then frees the buffer with std::free.
// bytes gets the whole size, trailing sysex included. A null image yields an empty vector.
std::vector<PlaybackRecord> Image(const CSong& song, size_t* bytes = nullptr) {
    size_t size = 0;
    uint8_t* img = song.BuildPlaybackImage(&size);
    if (bytes) *bytes = size;
    if (!img) return {};
    std::vector<PlaybackRecord> v;
    // off + 8 <= size keeps a partial trailing record out. The break stops before any sysex bytes
    // that follow the end record.
    for (size_t off = 0; off + 8 <= size; off += 8) {
        PlaybackRecord r;
        std::memcpy(&r, img + off, 8);
        v.push_back(r);
        if (r.status == 0xFF) break;
    }
    std::free(img);
    return v;
}

// Format 0 song split into channels 1 and 10 (indices 0 and 9).
void MakeChannelSong(CSong& s) {
    s.m_nFormat = 0;
    s.m_nLength = 960;
    s.m_pConductor = MakeTrack(-1, {EventRecord::Tempo(0, 100)}, 960);
    auto a = MakeTrack(0, {N(0, 60, 120), N(120, 60, 60), EventRecord::ChannelMessage(0, 0xC0, 5, 0)}, 180);
    // The mask bit number is the channel index: bit 0 here, bit 9 for the drum track.
    a->m_nChannelMask = 1;
    a->m_nProgram = 5;
    auto d = MakeTrack(9, {N(0, 36, 10, 100, 9)}, 10);
    d->m_nChannelMask = 1 << 9;
    s.m_Tracks.push_back(std::move(a));
    s.m_Tracks.push_back(std::move(d));
    // The program change at tick 0 was listed after the notes, so track 0 is sorted before the
    // tests read it.
    s.GetTrack(0)->Sort();
}

}  // namespace

TEST(Song, RowsAndTrackRecords) {
    CSong s;
    MakeChannelSong(s);
    // With tracks at indices 0 and 9 the song reports 10 rows. 960 ticks over the default 480-tick
    // measure give 2 measures.
    EXPECT_EQ(s.GetInfo(kInfoRows), 10);
    EXPECT_EQ(s.GetInfo(kInfoMeasures), 2);
    TrackRecord rec{};
    // Row 4 holds no track: GetInfo returns 0 and the record shows no name, channel -1 and program
    // -1.
    EXPECT_EQ(s.GetInfo(kInfoTrackRecord, 4, &rec), 0);
    EXPECT_EQ(rec.named, 0);
    EXPECT_EQ(s.TrackName(4), "---");
    EXPECT_EQ(rec.channel, -1);
    EXPECT_EQ(rec.program, -1);
    EXPECT_EQ(s.GetInfo(kInfoTrackRecord, 9, &rec), 1);
    EXPECT_EQ(rec.named, 1);
    EXPECT_EQ(s.TrackName(9), "chan. 10");
    EXPECT_EQ(rec.channel, 9);
    s.GetInfo(kInfoTrackRecord, 0, &rec);
    EXPECT_EQ(rec.program, 5);
    // In format 1 the same track is named by its track number instead of its channel.
    s.m_nFormat = 1;
    EXPECT_EQ(s.TrackName(0), "track 1");
    // A track without events shows no name, whatever it is called.
    s.GetTrack(9)->FreeBlock();
    // FreeBlock leaves track 9 without events, so its row reads as unnamed.
    EXPECT_EQ(s.GetInfo(kInfoTrackRecord, 9, &rec), 0);
    EXPECT_EQ(rec.named, 0);
}

TEST(Song, TicksPerMeasureAndDivision) {
    CSong s;
    // Both results fit 120 ticks per quarter: 4 quarters make 480, and 6 eighths of 60 ticks make
    // 360.
    EXPECT_EQ(s.TicksPerMeasure(), 480);
    s.m_nNumerator = 6;
    s.m_nDenomPower = 3;
    EXPECT_EQ(s.TicksPerMeasure(), 360);
    s.m_nNumerator = 0;
    EXPECT_EQ(s.TicksPerMeasure(), 0);
    EXPECT_EQ(s.GetInfo(kInfoMeasures), 0);  // no division by a zero measure

    s.m_nLength = 1000;
    // SetDivision rescales the length: 1000 * 96 / 120 = 800. 801 * 120 / 96 = 1001.25, which
    // lands on 1001.
    s.SetDivision(96);
    EXPECT_EQ(s.m_nLength, 800);
    s.m_nLength = 801;
    s.SetDivision(120);
    EXPECT_EQ(s.m_nLength, 1001);
}

TEST(Song, PlaybackImageOrderMuteAndStuckNotes) {
    CSong s;
    MakeChannelSong(s);
    // A zero-length note would be released before it sounds.
    s.GetTrack(9)->InsertEvent(N(500, 40, 0, 100, 9));
    auto img = Image(s);
    ASSERT_FALSE(img.empty());
    // The first record is the tempo at tick 0, with status 0xFE and 100 in the first data byte.
    EXPECT_EQ(img.front(), (PlaybackRecord{0, 0xFE, 100, 0, 0}));
    // At tick 120 the first note is released before the second sounds.
    std::vector<PlaybackRecord> at120;
    for (auto& r : img)
        if (r.tick == 120) at120.push_back(r);
    ASSERT_EQ(at120.size(), 2u);
    // The release is a 0x90 record with velocity 0, placed before the new note-on of the same key.
    EXPECT_EQ(at120[0], (PlaybackRecord{120, 0x90, 60, 0, 0}));
    EXPECT_EQ(at120[1], (PlaybackRecord{120, 0x90, 60, 100, 0}));
    for (auto& r : img) EXPECT_FALSE(r.tick == 500 && (r.status & 0xF0) == 0x90) << "zero-length note reached the image";
    // The end record sits at the song length 960, with 0xFF in status and first data byte.
    EXPECT_EQ(img.back(), (PlaybackRecord{960, 0xFF, 0xFF, 0, 0}));
    // Every neighbouring pair must compare as not decreasing.
    for (size_t i = 1; i < img.size(); ++i) EXPECT_LE(ComparePlaybackRecords(img[i - 1], img[i]), 0);

    s.SetTrackMute(0, 1);
    size_t before = img.size();
    // Muting track 0 drops two note-ons, their two releases and its program change: 5 records.
    EXPECT_EQ(Image(s).size(), before - 5);  // two notes and a program change
}

TEST(Song, PlaybackImageCarriesSysexAtShiftedOffsets) {
    CSong s;
    s.m_nLength = 480;
    // Each sysex record is a 4-byte tick, a 4-byte length and the message, so the second record
    // starts at block offset 11.
    const uint8_t sysex[] = {0, 0, 0, 0, 3, 0, 0, 0, 0xF0, 0x7E, 0xF7,  // record at tick 0
                             10, 0, 0, 0, 2, 0, 0, 0, 0xF0, 0xF7};      // record at tick 10
    s.m_hSysex = mem::Alloc(sizeof sysex);
    std::memcpy(s.m_hSysex->data, sysex, sizeof sysex);
    s.m_nSysexCount = 1;
    // The state query follows m_nSysexCount as set.
    EXPECT_EQ(s.GetInfo(kInfoSysexState), 1);
    s.m_nSysexCount = 2;
    EXPECT_EQ(s.GetInfo(kInfoSysexState), 2);
    s.m_pConductor = MakeTrack(-1, {EventRecord::SysexRef(0, 0), EventRecord::SysexRef(10, 11)}, 480);
    size_t bytes = 0;
    auto img = Image(s, &bytes);
    ASSERT_EQ(img.size(), 3u);
    // Three records (two sysex, one end) precede the copied block, so offsets shift by 24: 0
    // becomes 24 and 11 becomes 35.
    const uint32_t r = 3 * 8;
    EXPECT_EQ(bytes, r + sizeof sysex);
    EXPECT_EQ(img[0], (PlaybackRecord{0, 0xF0, uint8_t(r), 0, 0}));
    EXPECT_EQ(img[1], (PlaybackRecord{10, 0xF0, uint8_t(r + 11), 0, 0}));
}

TEST(Song, PlaybackImageLeavesSysexEscapesOut) {
    CSong s;
    s.m_nLength = 480;
    const uint8_t sysex[] = {0, 0, 0, 0, 2, 0, 0, 0, 0xF7, 0xF8,   // an escape, for the file only
                             5, 0, 0, 0, 2, 0, 0, 0, 0xF0, 0xF7};  // a message
    s.m_hSysex = mem::Alloc(sizeof sysex);
    std::memcpy(s.m_hSysex->data, sysex, sizeof sysex);
    s.m_nSysexCount = 2;
    s.m_pConductor = MakeTrack(-1, {EventRecord::SysexRef(0, 0), EventRecord::SysexRef(5, 10)}, 480);
    size_t bytes = 0;
    auto img = Image(s, &bytes);
    ASSERT_EQ(img.size(), 2u);
    // The escape gets no record. The message at block offset 10 is expected at 3 * 8 + 10 = 34.
    EXPECT_EQ(img[0], (PlaybackRecord{5, 0xF0, uint8_t(3 * 8 + 10), 0, 0}));
    EXPECT_EQ(img[1].status, 0xFF);
}

TEST(Song, PlaybackImageKeepsTheOrderOfRecordsOfOneTick) {
    CSong s;
    s.m_nLength = 3000;
    s.m_pConductor = MakeTrack(-1, {}, 3000);
    std::vector<EventRecord> pairs;
    // Each tick gets controller 7 at 10 and then at 100. Ties must keep that order across 6000
    // records plus the end one.
    for (uint32_t t = 0; t < 3000; ++t) {
        pairs.push_back(EventRecord::ChannelMessage(t, 0xB0, 7, 10));
        pairs.push_back(EventRecord::ChannelMessage(t, 0xB0, 7, 100));
    }
    s.m_Tracks.push_back(MakeTrack(0, pairs, 3000));
    auto img = Image(s);
    ASSERT_EQ(img.size(), 6001u);
    for (size_t i = 0; i + 1 < img.size(); i += 2) ASSERT_EQ(img[i].data2, 10) << img[i].tick;
}

TEST(Song, MergeKeepsTheTrackEndOrRaisesIt) {
    CSong s;
    s.m_pConductor = MakeTrack(-1, {EventRecord::Tempo(0, 120), EventRecord::Tempo(480, 90)}, 5000);
    // Merging no records still writes an end at the stored 5000. A record at 6000 raises it.
    ASSERT_TRUE(s.MergeEvents(-1, 0, nullptr, true));
    EXPECT_EQ(RecordsOf(*s.GetTrack(-1)),
              (std::vector<EventRecord>{EventRecord::Tempo(0, 120), EventRecord::Tempo(480, 90), EventRecord::End(5000)}));
    const EventRecord late = EventRecord::Tempo(6000, 100);
    ASSERT_TRUE(s.MergeEvents(-1, 1, &late, true));
    EXPECT_EQ(RecordsOf(*s.GetTrack(-1)).back(), EventRecord::End(6000));
}

TEST(Song, MergeTakesOnlyMusicalRecordsAndSorts) {
    CSong s;
    s.m_Tracks.push_back(MakeTrack(2, {N(0, 60, 100), N(500, 62, 10)}, 510));
    std::vector<EventRecord> src = {N(50, 60, 10), EventRecord::Tempo(60, 99), CC(70, 7, 1),
                                    EventRecord::Marker(80, false, 0), EventRecord::End(1000)};
    // Tempo and end records are not taken. The existing note at 0 of length 100 is cut to 50,
    // where the merged note on key 60 starts.
    ASSERT_TRUE(s.MergeEvents(2, 3, src.data(), false));
    EXPECT_EQ(RecordsOf(*s.GetTrack(2)),
              (std::vector<EventRecord>{N(0, 60, 50), N(50, 60, 10), CC(70, 7, 1), EventRecord::Marker(80, false, 0),
                                        N(500, 62, 10), EventRecord::End(510)}));
    // A failed allocation leaves the track as it was.
    auto before = RecordsOf(*s.GetTrack(2));
    // The first allocation fails, and the merge must undo nothing visible.
    mem::FailNthAllocation(1);
    EXPECT_FALSE(s.MergeEvents(2, 3, src.data(), false));
    EXPECT_EQ(RecordsOf(*s.GetTrack(2)), before);
}

TEST(Song, EditsOnTracksWithoutBlocksAreKept) {
    CSong s;
    s.m_Tracks.push_back(std::make_unique<CMidiTrack>(0));
    const uint8_t note[5] = {60, 100, 10, 0, 0};
    // The note bytes give key 60, velocity 100 and length 10, so the note at 40 ends at 50. The
    // block is created on demand.
    ASSERT_TRUE(s.AddEvent(0, 40, note));
    EXPECT_EQ(RecordsOf(*s.GetTrack(0)), (std::vector<EventRecord>{N(40, 60, 10), EventRecord::End(50)}));
    s.m_Tracks.push_back(std::make_unique<CMidiTrack>(1));
    std::vector<EventRecord> src = {N(5, 61, 10), EventRecord::End(15)};
    ASSERT_TRUE(s.MergeEvents(1, 1, src.data(), false));
    // The count leaves out the end record.
    EXPECT_EQ(s.GetTrackEventCount(1), 1u);
    EXPECT_TRUE(s.AddEvent(7, 0, note));  // no such track: nothing, success
    EXPECT_TRUE(s.AddEvent(-1, 0, note));  // the conductor cannot be named
    EXPECT_EQ(s.GetTrackEventCount(-1), 0u);
}

TEST(Song, InitialsFollowFirstRecords) {
    CSong s;
    s.m_Tracks.push_back(MakeTrack(0, {CC(0, 7, 90), CC(10, 7, 80), EventRecord::ChannelMessage(20, 0xC0, 3, 0)}, 20));
    s.SetTrackVolume(0, 64);
    s.SetTrackPan(0, 30);  // no controller 10: only the field
    // Volume reads back 64 from the first controller 7 record, program 3 from the program change.
    // Pan has no controller 10 record, so the refresh leaves -1.
    s.RefreshTrackInitials(0);
    CMidiTrack* t = s.GetTrack(0);
    EXPECT_EQ(t->m_nVolume, 64);
    EXPECT_EQ(t->m_nPan, -1);
    EXPECT_EQ(t->m_nProgram, 3);
    EXPECT_EQ(RecordsOf(*t)[1], CC(10, 7, 80));
}

TEST(Song, DeleteRangeKeepsSysexAndJudgesNotesByStart) {
    CSong s;
    s.m_Tracks.push_back(MakeTrack(0, {N(0, 60, 500), N(100, 61, 10), CC(199, 7, 1), N(200, 62, 10)}, 210));
    s.m_pConductor = MakeTrack(-1, {EventRecord::SysexRef(150, 0), EventRecord::Tempo(150, 90)}, 210);
    // Notes are judged by their start, and the range end is excluded. The long note at 0 and the
    // note at 200 stay. On the conductor, the sysex at 150 stays while the tempo at 150 goes.
    ASSERT_TRUE(s.DeleteEventsInRange(0, 100, 200));
    ASSERT_TRUE(s.DeleteEventsInRange(-1, 100, 200));
    EXPECT_EQ(RecordsOf(*s.GetTrack(0)), (std::vector<EventRecord>{N(0, 60, 500), N(200, 62, 10), EventRecord::End(210)}));
    EXPECT_EQ(RecordsOf(*s.GetTrack(-1)), (std::vector<EventRecord>{EventRecord::SysexRef(150, 0), EventRecord::End(210)}));
}
