// Reading whole files into a song: tracks, notes, markers, blocks, timing and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <utility>

#include "platform/memblock.h"
#include "platform/prefault.h"
#include "platform/testing/recorders.h"
#include "resources/strings.h"
#include "songmodel/smf_read_plan.h"
#include "songmodel/song.h"
#include "songmodel/testing/smf_builder.h"
#include "songmodel/testing/song_canon.h"
#include "songmodel/testing/track_builder.h"

namespace qv {
namespace {

using testing::Bytes;
using testing::CC;
using testing::N;
using testing::RecordsOf;
using testing::Smf;
using testing::TrackBytes;

SmfLoadResult Read(CSong& song, const Bytes& b, const SmfLoadOptions& options = {}) {
    return song.LoadSmf(b.data(), b.size(), options);
}
int Load(CSong& song, const Bytes& b, const SmfLoadOptions& options = {}) { return Read(song, b, options).Ok(); }

std::vector<EventRecord> Records(CSong& song, int index) {
    CMidiTrack* t = song.GetTrack(index);
    return t ? RecordsOf(*t) : std::vector<EventRecord>{};
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

TEST(SmfReader, Format0SplitsChannelsIntoTracksAndTemposIntoTheConductor) {
    CSong song;
    auto file = Smf(0, 120, {TrackBytes()
                                 .Tempo(0, 500000)
                                 .Raw(0, {0xC0, 5})
                                 .On(0, 60, 90, 0)
                                 .On(0, 36, 100, 9)
                                 .Cc(10, 7, 80, 9)
                                 .Off(110, 60, 0)
                                 .Off(0, 36, 9)
                                 .Tempo(0, 1000000)
                                 .End(10)});
    ASSERT_EQ(Load(song, file), 1);
    EXPECT_EQ(song.m_nFormat, 0);
    ASSERT_EQ(song.TrackCount(), 2);
    EXPECT_EQ(song.GetInfo(kInfoRows), 10);
    EXPECT_EQ(song.m_Tracks[0]->m_nChannelMask, 1u);
    EXPECT_EQ(song.m_Tracks[0]->m_nProgram, 5);
    EXPECT_EQ(song.m_Tracks[1]->m_nVolume, 80);
    EXPECT_EQ(Records(song, 0), (std::vector<EventRecord>{EventRecord::ChannelMessage(0, 0xC0, 5, 0),
                                                          N(0, 60, 120, 90, 0), EventRecord::End(130)}));
    EXPECT_EQ(Records(song, 9), (std::vector<EventRecord>{N(0, 36, 120, 100, 9), EventRecord::ChannelMessage(10, 0xB9, 7, 80),
                                                          EventRecord::End(130)}));
    EXPECT_EQ(Records(song, -1), (std::vector<EventRecord>{EventRecord::Tempo(0, 120), EventRecord::Tempo(120, 60),
                                                           EventRecord::End(480)}));
    EXPECT_EQ(song.m_nLength, 480);
    EXPECT_EQ(song.TrackName(9), "chan. 10");
}

TEST(SmfReader, NotePairingRules) {
    CSong song;
    auto file = Smf(1, 96, {TrackBytes().End(),
                            TrackBytes()
                                .On(0, 60)        // retriggered at 50: ends there
                                .On(50, 60, 70)   // closed by a running-status velocity 0 at 80
                                .Raw(30, {60, 0})
                                .On(0, 62)        // on and off at one tick: the shortest note
                                .Off(0, 62)
                                .On(0, 65)        // the same with a controller between
                                .Cc(0, 7, 90)
                                .Off(0, 65)
                                .On(0, 67, 40)    // two strokes on one tick: one note, the later
                                .On(0, 67, 90)
                                .Off(4, 67)
                                .Off(0, 67)
                                .On(0, 70, 50)    // on, off, on on one tick: the stroke that lasts
                                .Off(0, 70)
                                .On(0, 70, 60)
                                .Off(8, 70)
                                .Off(0, 69)       // a note-off with nothing pending means nothing
                                .Raw(0, {0x90, 64, 1})  // never released: nothing
                                .End(100)});
    ASSERT_EQ(Load(song, file), 1);
    EXPECT_EQ(Records(song, 0), (std::vector<EventRecord>{N(0, 60, 50), N(50, 60, 30, 70),
                                                          EventRecord::ChannelMessage(80, 0xB0, 7, 90),
                                                          N(80, 62, 1), N(80, 65, 1), N(80, 67, 4, 90),
                                                          N(84, 70, 8, 60), EventRecord::End(192)}));
    EXPECT_EQ(song.m_Tracks[0]->m_nEventCount, 7u);
    // The block holds exactly count + 1 records after the load.
    EXPECT_EQ(song.m_Tracks[0]->Capacity(), 8u);
}

TEST(SmfReader, NotesNeverReleasedGoWhereverTheyStandInTheTrack) {
    CSong song;
    auto file = Smf(1, 96, {TrackBytes().End(),
                            TrackBytes()
                                .On(0, 60)              // never released, the track's first record
                                .On(10, 62)
                                .Off(10, 62)
                                .Cc(5, 7, 90)
                                .On(5, 64, 80, 1)       // never released, on another channel
                                .Cc(0, 10, 64, 1)       // its tick's controller goes before it
                                .On(10, 65)
                                .Off(5, 65)
                                .End(10),
                            TrackBytes().On(0, 60).Off(10, 60).End()});  // the key held above is free here
    ASSERT_EQ(Load(song, file), 1);
    std::vector<EventRecord> first = Records(song, 0);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first.back().IsEnd());
    first.pop_back();
    EXPECT_EQ(first, (std::vector<EventRecord>{N(10, 62, 10), CC(25, 7, 90), CC(30, 10, 64, 1), N(40, 65, 5)}));
    EXPECT_EQ(song.m_Tracks[0]->m_nEventCount, 4u);
    std::vector<EventRecord> second = Records(song, 1);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0], N(0, 60, 10));
}

TEST(SmfReader, DrumHitAtTheTrackEndKeepsItsTickAndTheSongGrows) {
    // Struck and ended on the last tick of the only measure: the note's tick reaches past it.
    CSong song;
    auto file = Smf(0, 96, {TrackBytes().On(0, 60).Off(10, 60).On(374, 36, 100, 9).Off(0, 36, 9).End()});
    ASSERT_EQ(Load(song, file), 1);
    EXPECT_EQ(Records(song, 9), (std::vector<EventRecord>{N(384, 36, 1, 100, 9), EventRecord::End(385)}));
    EXPECT_EQ(song.m_nLength, 768);
}

TEST(SmfReader, NoteOffOnAChannelWithNothingElseIsIgnored) {
    // Format 0: channel 5 has no track, since it carries nothing but a stray note-off.
    CSong song;
    auto file = Smf(0, 96, {TrackBytes().On(0, 60).Off(0, 61, 5).Raw(0, {0x95, 62, 0}).Off(10, 60).End()});
    ASSERT_EQ(Load(song, file), 1);
    ASSERT_EQ(song.TrackCount(), 1);
    EXPECT_EQ(Records(song, 0), (std::vector<EventRecord>{N(0, 60, 10), EventRecord::End(10)}));
}

TEST(SmfReader, LongNoteIsClampedNotWrapped) {
    CSong song;
    auto file = Smf(1, 96, {TrackBytes().End(), TrackBytes().On(0, 60).Off(70000, 60).End()});
    ASSERT_EQ(Load(song, file), 1);
    EXPECT_EQ(Records(song, 0)[0].Duration(), 0xFFFF);
}

TEST(SmfReader, PhraseControllerBecomesMarkers) {
    CSong song;
    auto file = Smf(1, 96, {TrackBytes().End(),
                            TrackBytes().Cc(0, 50, 100, 3).Cc(10, 50, 64, 3).Cc(0, 51, 100, 3).End()});
    ASSERT_EQ(Load(song, file), 1);
    EXPECT_EQ(Records(song, 0), (std::vector<EventRecord>{EventRecord::Marker(0, true, 3), EventRecord::Marker(10, false, 3),
                                                          EventRecord::ChannelMessage(10, 0xB3, 51, 100),
                                                          EventRecord::End(10)}));
}

TEST(SmfReader, RecordsAreSortedInTrackOrder) {
    CSong song;
    // At one tick the file has a note before a controller before a bank select.
    auto file = Smf(1, 96, {TrackBytes().End(),
                            TrackBytes().On(0, 60).Cc(0, 7, 90).Cc(0, 0, 1).Off(10, 60).End()});
    ASSERT_EQ(Load(song, file), 1);
    EXPECT_EQ(Records(song, 0), (std::vector<EventRecord>{EventRecord::ChannelMessage(0, 0xB0, 0, 1),
                                                          EventRecord::ChannelMessage(0, 0xB0, 7, 90), N(0, 60, 10),
                                                          EventRecord::End(10)}));
}

// Every kind of record one tick can hold, in several file orders, each read into the track order
// (bank selects by channel, then by kind; the notes last), with the note that moved still ending
// where its note-off says: on one pass and with a scan first.
TEST(SmfReader, EveryOrderOfATickReadsIntoTheTrackOrder) {
    struct Event {
        std::initializer_list<uint8_t> bytes;
        EventRecord record;
    };
    const Event events[] = {
        {{0x90, 60, 100}, N(5, 60, 15, 100, 0)},
        {{0xB3, 0, 1}, EventRecord::ChannelMessage(5, 0xB3, 0, 1)},
        {{0xB1, 0, 2}, EventRecord::ChannelMessage(5, 0xB1, 0, 2)},
        {{0xB2, 32, 3}, EventRecord::ChannelMessage(5, 0xB2, 32, 3)},
        {{0xB1, 32, 4}, EventRecord::ChannelMessage(5, 0xB1, 32, 4)},
        {{0xB0, 101, 0}, EventRecord::ChannelMessage(5, 0xB0, 101, 0)},
        {{0xB0, 99, 1}, EventRecord::ChannelMessage(5, 0xB0, 99, 1)},
        {{0xB0, 100, 0}, EventRecord::ChannelMessage(5, 0xB0, 100, 0)},
        {{0xB0, 98, 1}, EventRecord::ChannelMessage(5, 0xB0, 98, 1)},
        {{0xB0, 6, 64}, EventRecord::ChannelMessage(5, 0xB0, 6, 64)},
        {{0xB0, 38, 5}, EventRecord::ChannelMessage(5, 0xB0, 38, 5)},
        {{0xB0, 7, 90}, EventRecord::ChannelMessage(5, 0xB0, 7, 90)},
        {{0xB2, g_byPhraseCtrl, 100}, EventRecord::Marker(5, true, 2)},
        {{0xE0, 1, 64}, EventRecord::ChannelMessage(5, 0xE0, 1, 64)},
        {{0xC0, 9}, EventRecord::ChannelMessage(5, 0xC0, 9, 0)},
        {{0xD0, 70}, EventRecord::ChannelMessage(5, 0xD0, 70, 0)},
    };
    constexpr size_t kEvents = std::size(events);
    std::vector<size_t> order(kEvents);
    for (size_t i = 0; i < kEvents; ++i) order[i] = i;
    std::vector<std::vector<size_t>> orders{order, {order.rbegin(), order.rend()}};
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::vector<size_t> o = order;
        for (size_t i = kEvents - 1; i > 0; --i) std::swap(o[i], o[(seed * 2654435761u >> (i % 7)) % (i + 1)]);
        orders.push_back(o);
    }
    for (const auto& o : orders) {
        TrackBytes t;
        t.On(0, 30).Off(5, 30);
        std::vector<EventRecord> expected{N(0, 30, 5)};
        for (size_t i : o) {
            t.Raw(0, events[i].bytes);
            expected.push_back(events[i].record);
        }
        t.Off(15, 60).End();
        std::stable_sort(expected.begin() + 1, expected.end(),
                         [](const EventRecord& a, const EventRecord& b) { return CompareTrackEvents(a, b) < 0; });
        expected.push_back(EventRecord::End(20));
        const Bytes file = Smf(1, 96, {TrackBytes().End(), t});
        for (SmfOnePass way : {SmfOnePass::Always, SmfOnePass::Never}) {
            CSong song;
            ASSERT_EQ(Load(song, file, {.threads = 1, .onePass = way}), 1);
            EXPECT_EQ(Records(song, 0), expected) << "order starting " << o[0] << (way == SmfOnePass::Always ? ", one pass" : "");
        }
    }
}

// A tick crowded past what putting records in order one at a time may cost: the track is sorted
// as a whole, and the notes that moved still end where their note-offs say.
TEST(SmfReader, ACrowdedTickIsSortedAsAWhole) {
    constexpr int kNotes = 1500;
    TrackBytes t;
    for (int i = 0; i < kNotes; ++i) t.On(0, uint8_t(i % 100), 100, uint8_t(i / 100));
    for (int i = 0; i < kNotes; ++i) t.Cc(0, 7, uint8_t(i & 0x7F), uint8_t(i % 16));
    for (int i = 0; i < kNotes; ++i) t.Off(i ? 0 : 10, uint8_t(i % 100), uint8_t(i / 100));
    CSong song;
    ASSERT_EQ(Load(song, Smf(1, 96, {TrackBytes().End(), t.End()})), 1);
    std::vector<EventRecord> expected;
    for (int i = 0; i < kNotes; ++i)
        expected.push_back(EventRecord::ChannelMessage(0, uint8_t(0xB0 | i % 16), 7, uint8_t(i & 0x7F)));
    for (int i = 0; i < kNotes; ++i) expected.push_back(N(0, uint8_t(i % 100), 10, 100, uint8_t(i / 100)));
    expected.push_back(EventRecord::End(10));
    EXPECT_TRUE(Records(song, 0) == expected);
}

TEST(SmfReader, LengthIsRoundedToTheFirstUsableTimeSignature) {
    struct Case {
        uint8_t num, power;
        int wantNum, wantPower;
    } cases[] = {
        {3, 2, 3, 2},    // 3/4 at 120: measures of 360; the later 6/8 does not count
        {0, 2, 6, 3},    // numerator 0 would make measures of 0 ticks: the next one is taken
        {4, 200, 6, 3},  // as would a denominator power that shifts everything away
    };
    for (const Case& c : cases) {
        CSong song;
        auto file = Smf(1, 120, {TrackBytes().TimeSig(0, c.num, c.power).TimeSig(0, 6, 3).End(),
                                 TrackBytes().On(0, 60).Off(1000, 60).End()});
        ASSERT_EQ(Load(song, file), 1);
        EXPECT_EQ(song.m_nNumerator, c.wantNum) << int(c.num);
        EXPECT_EQ(song.m_nDenomPower, c.wantPower) << int(c.num);
        EXPECT_EQ(song.m_nLength, 1080) << int(c.num);
    }
}

TEST(SmfReader, TempoIsClampedToOneByte) {
    struct Case {
        uint32_t us;
        uint8_t bpm;
    } cases[] = {{500000, 120}, {0, 255}, {100000, 255}, {0xFFFFFF, 3}, {1000000, 60}};
    for (const Case& c : cases) {
        CSong song;
        auto file = Smf(1, 96, {TrackBytes().Tempo(0, c.us).End(), TrackBytes().End()});
        ASSERT_EQ(Load(song, file), 1);
        EXPECT_EQ(Records(song, -1)[0], EventRecord::Tempo(0, c.bpm)) << c.us;
    }
}

TEST(SmfReader, TempoAndMeterOfAnyTrackReachTheConductor) {
    // As some engraving programs write them: the conductor empty, tempo and meter in track 2.
    CSong song;
    auto file = Smf(1, 96, {TrackBytes().Tempo(0, 500000).End(), TrackBytes().On(0, 60).Off(10, 60).End(),
                            TrackBytes().TimeSig(0, 3, 3).Tempo(0, 600000).Tempo(288, 750000).End()});
    ASSERT_EQ(Load(song, file), 1);
    EXPECT_EQ(Records(song, -1), (std::vector<EventRecord>{EventRecord::Tempo(0, 120), EventRecord::Tempo(0, 100),
                                                           EventRecord::Tempo(288, 80), EventRecord::End(288)}));
    EXPECT_EQ(song.m_nNumerator, 3);
    EXPECT_EQ(song.m_nDenomPower, 3);
    // The earliest meter counts, wherever it stands.
    auto later = Smf(1, 96, {TrackBytes().TimeSig(10, 6, 3).End(), TrackBytes().TimeSig(0, 3, 2).End()});
    ASSERT_EQ(Load(song, later), 1);
    EXPECT_EQ(song.m_nNumerator, 3);
    EXPECT_EQ(song.m_nDenomPower, 2);
}

TEST(SmfReader, TextsKeepTheirMetaType) {
    CSong song;
    auto file = Smf(1, 96, {TrackBytes().Text(0, 0x06, "Verse").Text(0, 0x07, "cue").End(),
                            TrackBytes().Text(0, 0x03, "Voice").Text(0, 0x05, "la").On(0, 60).Off(5, 60).End()});
    ASSERT_EQ(Load(song, file), 1);
    EXPECT_EQ(song.m_nTextCount, 4);
    EXPECT_EQ(song.m_TextTypes, (std::vector<uint8_t>{0x06, 0x07, 0x03, 0x05}));
}

TEST(SmfReader, FirstTextNamesATrackAndConductorTextsNameNone) {
    CSong song;
    auto file = Smf(1, 96, {TrackBytes().Text(0, 0x03, "Song title").End(),
                            TrackBytes().Text(0, 0x05, "la").Text(0, 0x03, "Piano").On(0, 60).Off(5, 60).End(),
                            TrackBytes().Text(0, 0x01, "Strings").End()});
    ASSERT_EQ(Load(song, file), 1);
    EXPECT_EQ(song.m_nTextCount, 4);
    EXPECT_EQ(song.TextAt(song.GetTrack(0)->m_nNameOffset), "la");
    EXPECT_EQ(song.TextAt(song.GetTrack(1)->m_nNameOffset), "Strings");
    EXPECT_EQ(song.m_pConductor->m_nNameOffset, 0u);
    // Records: tick, track index (-1 for the conductor), length, bytes, terminator.
    const uint8_t* text = static_cast<const uint8_t*>(song.m_hText->data);
    EXPECT_EQ(int32_t(Le32(text + 4)), -1);
    EXPECT_EQ(Le32(text + 8), 10u);
    EXPECT_EQ(std::memcmp(text + 12, "Song title", 11), 0);
    EXPECT_EQ(int32_t(Le32(text + 23 + 4)), 0);
    EXPECT_EQ(qv::mem::Size(song.m_hText), 4u * 12 + 11 + 3 + 6 + 8);
}

TEST(SmfReader, SplitSysexBecomesOneRecordAndLongSysexArrivesWhole) {
    Bytes first(255, 0x41);
    first[0] = 0x43;
    Bytes longOne(300, 0x11);
    longOne.back() = 0xF7;
    CSong song;
    auto file = Smf(1, 96, {TrackBytes().Sysex(0, 0xF0, first).Sysex(0, 0xF7, {0x12, 0xF7}).End(),
                            TrackBytes().Sysex(5, 0xF0, longOne).End()});
    ASSERT_EQ(Load(song, file), 1);
    EXPECT_EQ(song.m_nSysexCount, 2);
    auto refs = Records(song, -1);
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0], EventRecord::SysexRef(0, 0));
    EXPECT_EQ(refs[1], EventRecord::SysexRef(5, 8 + 256 + 2));
    const uint8_t* block = static_cast<const uint8_t*>(song.m_hSysex->data);
    EXPECT_EQ(Le32(block + 4), 256u + 2);
    EXPECT_EQ(block[8], 0xF0);
    EXPECT_EQ(block[9], 0x43);
    EXPECT_EQ(block[8 + 256], 0x12);
    EXPECT_EQ(block[8 + 257], 0xF7);
    const uint8_t* second = block + refs[1].SysexOffset();
    EXPECT_EQ(Le32(second), 5u);
    EXPECT_EQ(Le32(second + 4), 301u);
    EXPECT_EQ(second[8 + 300], 0xF7);
    EXPECT_EQ(qv::mem::Size(song.m_hSysex), 2u * 8 + 256 + 2 + 301);
}

// The record at offset: its tick and bytes.
std::pair<uint32_t, Bytes> SysexAt(const CSong& song, uint32_t offset) {
    const uint8_t* r = static_cast<const uint8_t*>(song.m_hSysex->data) + offset;
    return {Le32(r), Bytes(r + 8, r + 8 + Le32(r + 4))};
}

TEST(SmfReader, SysexPacketsAsTheFormatAllowsThem) {
    CSong song;
    auto file = Smf(1, 96, {TrackBytes()
                                .Sysex(0, 0xF7, {0xF8, 0xFA})      // an escape before any 0xF0
                                .Sysex(0, 0xF0, {0x43, 0x10})      // a message in three packets
                                .Sysex(5, 0xF7, {0x4C, 0x00})
                                .Sysex(5, 0xF7, {0x7E, 0xF7})
                                .Sysex(10, 0xF7, {0xFC})           // after an ended message: an escape
                                .End(),
                            TrackBytes().Sysex(20, 0xF0, {0x41, 0x42}).End()});  // the last, unended
    ASSERT_EQ(Load(song, file), 1);
    EXPECT_EQ(song.m_nSysexCount, 4);
    auto refs = Records(song, -1);
    ASSERT_EQ(refs.size(), 5u);
    std::vector<std::pair<uint32_t, Bytes>> got;
    for (size_t i = 0; i < 4; ++i) got.push_back(SysexAt(song, refs[i].SysexOffset()));
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, Bytes>>{{0, {0xF7, 0xF8, 0xFA}},
                                                             {0, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x7E, 0xF7}},
                                                             {20, {0xF7, 0xFC}},
                                                             {20, {0xF0, 0x41, 0x42}}}));
    // An open message does not continue into the next track.
    auto open = Smf(1, 96, {TrackBytes().Sysex(0, 0xF0, {0x41}).End(), TrackBytes().Sysex(0, 0xF7, {0x42}).End()});
    ASSERT_EQ(Load(song, open), 1);
    EXPECT_EQ(song.m_nSysexCount, 2);
}

TEST(SmfReader, Format1FirstTrackWithNotesKeepsThem) {
    CSong song;
    auto file = Smf(1, 96, {TrackBytes().Tempo(0, 500000).Text(0, 0x03, "Lead").On(0, 60).Off(10, 60).End(),
                            TrackBytes().On(0, 40, 100, 1).Off(10, 40, 1).End()});
    ASSERT_EQ(Load(song, file), 1);
    ASSERT_EQ(song.TrackCount(), 2);
    EXPECT_EQ(Records(song, 0), (std::vector<EventRecord>{N(0, 60, 10), EventRecord::End(10)}));
    EXPECT_EQ(Records(song, 1), (std::vector<EventRecord>{N(0, 40, 10, 100, 1), EventRecord::End(10)}));
    EXPECT_EQ(Records(song, -1)[0], EventRecord::Tempo(0, 120));
    EXPECT_EQ(song.TextAt(song.GetTrack(0)->m_nNameOffset), "Lead");
}

// (track, tick, type, bytes) of each record of the text block, in block order.
std::vector<std::tuple<int, uint32_t, int, std::string>> TextBlock(const CSong& song) {
    std::vector<std::tuple<int, uint32_t, int, std::string>> out;
    for (const TextRecord& r : song.TextRecords())
        out.emplace_back(r.track, r.tick, r.type,
                         std::string(static_cast<const char*>(song.m_hText->data) + r.offset, r.length));
    return out;
}

TEST(SmfReader, MetaEventsAreKeptWithTheirTrackAndEveryByte) {
    using std::string;
    CSong song;
    // A port before the name does not name the track; a marker of a single 0 byte keeps it.
    auto file = Smf(1, 96, {TrackBytes().Meta(0, 0x21, {1}).Text(0, 0x03, "Lead").TimeSig(0, 3, 2).On(0, 60)
                                .Off(10, 60).Text(0, 0x06, string("\0", 1)).TimeSig(0, 6, 3).End(),
                            TrackBytes().Meta(0, 0x20, {4}).On(0, 40, 100, 1).Off(10, 40, 1).End()});
    ASSERT_EQ(Load(song, file), 1);
    // The promoted first track keeps its meta events; the song's meter is not among them.
    EXPECT_EQ(TextBlock(song), (std::vector<std::tuple<int, uint32_t, int, string>>{
                                   {0, 0, 0x21, "\x01"},
                                   {0, 0, 0x03, "Lead"},
                                   {0, 10, 0x06, string("\0", 1)},
                                   {0, 10, 0x58, "\x06\x03\x18\x08"},
                                   {1, 0, 0x20, "\x04"}}));
    EXPECT_EQ(song.TextAt(song.GetTrack(0)->m_nNameOffset), "Lead");
    EXPECT_EQ(song.m_nNumerator, 3);
    // Format 0: with the conductor, so that they are written back once.
    auto single = Smf(0, 96, {TrackBytes().Meta(0, 0x59, {0, 0}).On(0, 60, 100, 2).Off(10, 60, 2)
                                  .On(0, 61, 100, 5).Off(10, 61, 5).Meta(0, 0x05, {'a', 0, 'b'}).End()});
    ASSERT_EQ(Load(song, single), 1);
    EXPECT_EQ(TextBlock(song), (std::vector<std::tuple<int, uint32_t, int, string>>{
                                   {-1, 0, 0x59, string("\0\0", 2)}, {-1, 20, 0x05, string("a\0b", 3)}}));
    EXPECT_EQ(qv::mem::Size(song.m_hText), 2 * (kTextRecordHead + 1) + 2 + 3);
}

TEST(SmfReader, TrackWithoutChannelEventsHasNoBlock) {
    CSong song;
    auto file = Smf(1, 96, {TrackBytes().End(), TrackBytes().Text(0, 3, "Empty").End(),
                            TrackBytes().On(0, 60).Off(1, 60).End()});
    ASSERT_EQ(Load(song, file), 1);
    ASSERT_EQ(song.TrackCount(), 2);
    EXPECT_FALSE(song.GetTrack(0)->HasBlock());
    EXPECT_TRUE(song.GetTrack(1)->HasBlock());
}

// The scan's statistics of each track are given back as the tracks are made from them: every
// track of a song of many, on many pages of them, still gets its own first values.
TEST(SmfReader, EachOfManyTracksKeepsItsChannelAndFirstValues) {
    constexpr int kTracks = 400;
    std::vector<TrackBytes> tracks(1);
    tracks[0].Tempo(0, 500000).End();
    for (int i = 0; i < kTracks; ++i) {
        const uint8_t ch = uint8_t(i % 16);
        TrackBytes t;
        // Every 50th has no events of a channel: no block, and no statistics to take.
        if (i % 50 != 49)
            t.Raw(0, {uint8_t(0xC0 | ch), uint8_t(i % 128)}).Cc(0, 7, uint8_t(i * 7 % 128), ch)
                .Cc(0, 10, uint8_t(i * 11 % 128), ch).On(0, 60, 100, ch).Off(10, 60, ch);
        tracks.push_back(t.End());
    }
    CSong song;
    ASSERT_EQ(Load(song, Smf(1, 96, tracks.data(), tracks.data() + tracks.size())), 1);
    ASSERT_EQ(song.TrackCount(), kTracks);
    for (int i = 0; i < kTracks; ++i) {
        const CMidiTrack* t = song.GetTrack(i);
        ASSERT_NE(t, nullptr) << i;
        if (i % 50 == 49) {
            EXPECT_FALSE(t->HasBlock()) << i;
            continue;
        }
        EXPECT_EQ(t->m_nChannelMask, 1u << (i % 16)) << i;
        EXPECT_EQ(t->m_nProgram, i % 128) << i;
        EXPECT_EQ(t->m_nVolume, i * 7 % 128) << i;
        EXPECT_EQ(t->m_nPan, i * 11 % 128) << i;
    }
}

TEST(SmfReader, ProgressHasSevenStepsAfterABeginAndAPostedEnd) {
    testing::RecordingProgress progress;
    CSong song;
    song.m_pProgress = &progress;
    ASSERT_EQ(Load(song, Smf(1, 96, {TrackBytes().End(), TrackBytes().End()})), 1);
    ASSERT_GE(progress.calls.size(), 2u);
    EXPECT_EQ(progress.calls[0], "begin 7");
    EXPECT_EQ(progress.calls[1], "end");
    EXPECT_EQ(progress.Steps(), 7);
}

TEST(SmfReader, FailedLoadLeavesTheSongEmpty) {
    CSong song;
    ASSERT_EQ(Load(song, Smf(1, 96, {TrackBytes().Sysex(0, 0xF0, {1, 0xF7}).Text(0, 1, "x").End(),
                                     TrackBytes().On(0, 60).Off(1, 60).End()})),
              1);
    // Damaged only in its last track, so the parse is well under way when it fails.
    auto bad = Smf(1, 96, {TrackBytes().Sysex(0, 0xF0, {1, 0xF7}).Text(0, 1, "x").End(),
                           TrackBytes().On(0, 60).Off(1, 60).End(), TrackBytes().Raw(0, {0xF5}).End()});
    const SmfLoadResult result = Read(song, bad);
    EXPECT_FALSE(result);
    EXPECT_EQ(song.TrackCount(), 0);
    EXPECT_EQ(song.m_pConductor, nullptr);
    EXPECT_EQ(song.m_hSysex, nullptr);
    EXPECT_EQ(song.m_hText, nullptr);
    EXPECT_EQ(song.m_nLength, 0);
    EXPECT_EQ(result.error, SmfLoadError::Unrecognized);
    EXPECT_EQ(result.track, 2);
    EXPECT_EQ(bad[result.offset], 0xF5);
}

TEST(SmfReader, EveryAllocationFailureIsCleanNoMemory) {
    auto file = Smf(0, 96, {TrackBytes()
                                .Sysex(0, 0xF0, {1, 0xF7})
                                .Text(0, 1, "t")
                                .Tempo(0, 500000)
                                .On(0, 60)
                                .On(0, 61, 100, 2)
                                .Off(5, 60)
                                .Off(0, 61, 2)
                                .End()});
    bool sawFailure = false;
    for (long n = 1; n < 100; ++n) {
        CSong song;
        mem::FailNthAllocation(n);
        const SmfLoadResult read = Read(song, file);
        bool fired = !mem::FailureArmed();
        mem::FailNthAllocation(0);
        if (!fired) {
            EXPECT_TRUE(read);
            break;
        }
        if (!read) {
            sawFailure = true;
            EXPECT_EQ(read.error, SmfLoadError::NoMemory) << n;
            EXPECT_EQ(read.reason, "not enough memory") << n;
            EXPECT_EQ(song.TrackCount(), 0) << n;
            EXPECT_EQ(song.m_pConductor, nullptr) << n;
        } else {
            // Only a shrink may fail without failing the load; the song is whole.
            EXPECT_EQ(Records(song, 0).size(), 2u) << n;
            EXPECT_EQ(Records(song, 2).size(), 2u) << n;
        }
    }
    EXPECT_TRUE(sawFailure);
}

TEST(SmfReader, AFileCutShortIsRefusedWhereverTheCutFalls) {
    // A chunk that the file's end cuts before its end-of-track event lost the rest of its track,
    // even where the cut falls between two events.
    TrackBytes last;
    last.Text(0, 3, "name").On(0, 60).Cc(3, 7, 9).Off(5, 60).On(0, 62).Off(7, 62).End();
    const auto conductor = TrackBytes().Tempo(0, 500000).Sysex(0, 0xF0, {1, 2, 0xF7}).End();
    for (const Bytes& file : {Smf(1, 96, {conductor, last}), Smf(0, 96, {last})}) {
        // Cuts inside the last track's events (a format 0 file's first few track bytes are too
        // few for its header's track count).
        const size_t lastData = file.size() - last.bytes().size() + 4;
        for (size_t len = 0; len < file.size(); ++len) {
            Bytes cut(file.begin(), file.begin() + long(len));
            CSong song;
            const SmfLoadResult result = song.LoadSmf(cut.data(), cut.size());
            EXPECT_FALSE(result) << len;
            EXPECT_EQ(song.TrackCount(), 0) << len;
            if (len >= lastData) {
                EXPECT_EQ(result.error, SmfLoadError::Truncated) << len;
                EXPECT_EQ(result.reason, file[9] ? "the file ends inside track 2" : "the file ends inside track 1") << len;
                EXPECT_EQ(result.track, file[9] ? 1 : 0) << len;
            }
        }
        CSong whole;
        EXPECT_TRUE(whole.LoadSmf(file.data(), file.size()));
    }
    CSong song;
    EXPECT_EQ(song.LoadSmf(nullptr, 0).error, SmfLoadError::NoImage);
}

TEST(SmfReader, ChunksAsTheFormatTellsReadersToTakeThem) {
    auto conductor = TrackBytes().Tempo(0, 600000).End();
    auto notes = TrackBytes().On(0, 60).Off(10, 60).End();
    auto two = TrackBytes().On(0, 62, 100, 1).Off(20, 62, 1).End();
    Bytes good = Smf(1, 96, {conductor, notes, two});
    size_t notesHead = 14 + 8 + conductor.bytes().size();
    auto setLength = [](Bytes b, size_t head, uint32_t len) {
        for (int i = 0; i < 4; ++i) b[head + 4 + size_t(i)] = uint8_t(len >> (24 - 8 * i));
        return b;
    };
    auto insert = [](Bytes b, size_t at, const Bytes& what) {
        b.insert(b.begin() + long(at), what.begin(), what.end());
        return b;
    };
    const Bytes unknown = {'X', 'F', 'I', 'H', 0, 0, 0, 3, 1, 2, 3};
    Bytes noEnd = notes.bytes();
    noEnd.resize(noEnd.size() - 4);
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"length too small", setLength(good, notesHead, 3)},
        {"length zero", setLength(good, notesHead, 0)},
        {"length too large", setLength(good, notesHead, 40)},
        {"length past the file", setLength(good, 14 + 8 + conductor.bytes().size() + 8 + notes.bytes().size(), 9999)},
        {"unknown chunk first", insert(good, 14, unknown)},
        {"unknown chunk between", insert(good, notesHead, unknown)},
        {"unknown chunk last", insert(good, good.size(), unknown)},
        {"longer header", [&] {
             Bytes b = insert(good, 14, {0, 0, 0, 0});
             b[7] = 10;
             return b;
         }()},
        {"no end of track", [&] {
             Bytes b = Smf(1, 96, {conductor, TrackBytes(), two});
             return insert(setLength(b, notesHead, uint32_t(noEnd.size())), notesHead + 8, noEnd);
         }()},
    };
    CSong want;
    ASSERT_EQ(Load(want, good), 1);
    for (const Case& c : cases) {
        CSong song;
        ASSERT_EQ(Load(song, c.file), 1) << c.what;
        ASSERT_EQ(song.TrackCount(), 2) << c.what;
        EXPECT_EQ(Records(song, 0), Records(want, 0)) << c.what;
        EXPECT_EQ(Records(song, 1), Records(want, 1)) << c.what;
        EXPECT_EQ(Records(song, -1), Records(want, -1)) << c.what;
    }
}

TEST(SmfReader, Format2IsRefusedAsAKindOfItsOwn) {
    CSong song;
    Bytes file = Smf(1, 96, {TrackBytes().End(), TrackBytes().End()});
    file[9] = 2;
    EXPECT_EQ(Read(song, file).error, SmfLoadError::Format2);
    file[9] = 3;
    EXPECT_EQ(Read(song, file).error, SmfLoadError::BadHeader);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A format 1 file large enough to be read on several threads, with what crosses tracks: texts
// holding 0 bytes and other meta events (a meter in the first track, and meter changes and the
// song's meter, which is earlier, in later ones), SysEx packets and continuations, tempo changes in ordinary
// tracks, events of one tick out of the track order, notes left sounding at the end and notes
// ended on their own tick.
Bytes ManyTrackFile(int tracks, int notes) {
    std::vector<TrackBytes> body(size_t(tracks) + 1);
    body[0].Tempo(0, 500000).TimeSig(1, 3, 3).Text(0, 1, "song").Sysex(0, 0xF0, {1, 2, 0xF7});
    for (int t = 1; t <= tracks; ++t) {
        uint8_t ch = uint8_t(t % 16);
        TrackBytes& b = body[size_t(t)];
        b.Text(0, 3, std::string("name\0tail", 9) + char('a' + t)).Raw(0, {uint8_t(0xC0 | ch), uint8_t(t & 0x7F)});
        b.Meta(0, 0x21, {uint8_t(t % 2)});
        for (int i = 0; i < notes; ++i) {
            uint8_t key = uint8_t(30 + (i * 7 + t) % 60);
            b.On(i % 4 ? 7 : 0, key, uint8_t(1 + i % 120), ch).Cc(0, uint8_t(i % 3 ? 7 : 50), uint8_t(i & 0x7F), ch);
            if (i % 5) b.Off(i % 3 ? 3 : 0, key, ch);
            if (i % 997 == 0) b.Tempo(0, 400000 + uint32_t(i)).Sysex(0, 0xF0, {3, 4}).Sysex(0, 0xF7, {5, 0xF7});
            if (i % 1999 == 0) b.Text(0, 5, "la\0").Meta(0, 0x59, {uint8_t(i % 7), 0});
            if (i % 4001 == 0) b.TimeSig(0, uint8_t(2 + t % 5), 2);
        }
    }
    for (auto& b : body) b.End(5);
    Bytes out = Smf(1, 480, {});
    out[10] = uint8_t((tracks + 1) >> 8);
    out[11] = uint8_t(tracks + 1);
    for (const auto& b : body) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        testing::PutBe(out, uint32_t(b.bytes().size()), 4);
        out.insert(out.end(), b.bytes().begin(), b.bytes().end());
    }
    return out;
}

const Bytes& ThreadedFile() {
    static const Bytes file = ManyTrackFile(9, 16000);
    return file;
}

// Damaged at the offsets given (in file order), one after another: the load on four threads
// fails for the reason a single pass gives, or builds the same song.
void ExpectFourThreadsReadAsOne(const Bytes& file, std::initializer_list<size_t> damage) {
    // The file as it is, damaged at its last offset only, and at every one.
    Bytes last = file, every = file;
    size_t n = 0;
    for (size_t at : damage) {
        // Undefined status where the even ones are, an endless delta where the odd ones are.
        auto hurt = [&](Bytes& f) {
            if (n % 2 == 0) f[at] = 0, f[at + 1] = 0xF4;
            else std::fill_n(f.begin() + long(at), 5, uint8_t(0x80));
        };
        if (++n == damage.size()) hurt(last);
        hurt(every);
    }
    for (const Bytes* f : std::initializer_list<const Bytes*>{&file, &last, &every}) {
        CSong one, several;
        const SmfLoadResult single = Read(one, *f, {.threads = 1});
        const SmfLoadResult four = Read(several, *f, {.threads = 4});
        EXPECT_EQ(single.Ok(), f == &file);
        EXPECT_EQ(four.error, single.error);
        EXPECT_EQ(four.reason, single.reason);
        EXPECT_EQ(four.offset, single.offset);
        EXPECT_EQ(four.track, single.track);
        EXPECT_EQ(testing::FirstDifference(testing::ExactSong(one), testing::ExactSong(several)), "");
    }
}

TEST(SmfReader, TracksReadOnSeveralThreadsGiveTheSongOfOnePass) {
    const Bytes& file = ThreadedFile();
    ASSERT_GE(file.size(), size_t(1) << 20);
    // Damaged in its last track, and in an earlier track too, which says why.
    ExpectFourThreadsReadAsOne(file, {file.size() / 5, file.size() - 40000});
    // Many small tracks, read by each thread a run of neighbours at a time: a track of every
    // run adds tempo changes, SysEx, texts and meters that the runs place and join in file
    // order; damage in the middle of a run and at a run's first track.
    const Bytes small = ManyTrackFile(700, 12);
    ExpectFourThreadsReadAsOne(small, {small.size() / 3 + 7, small.size() / 2, small.size() * 4 / 5});
}

// Tracks whose blocks are large enough for 2 MiB pages, and are mapped ahead of the writer in
// stretches: the same song in one pass, after a scan and on threads.
TEST(SmfReader, LargeTracksReadTheSameEveryWay) {
    const Bytes file = ManyTrackFile(2, 150000);
    ASSERT_GE(file.size() / 2, size_t(1) << 20);  // a track's block of one pass: 4 MiB and more
    ExpectFourThreadsReadAsOne(file, {file.size() - 50000});
    CSong song;
    ASSERT_EQ(Load(song, file), 1);
    ASSERT_GE(song.m_Tracks[1]->Capacity() * sizeof(EventRecord), size_t(2) << 20);
}

// A read in one pass carves its tracks' blocks from one region: the editor's edits, an undo's
// restore in place and a transformation's write-back resize, replace and free them as blocks of
// their own, and give the song that the same edits give a song read with a scan first.
TEST(SmfReader, TrackBlocksCarvedFromOneRegionEditAsAnyOther) {
    const Bytes file = ManyTrackFile(5, 60000);
    CSong carved, own;
    ASSERT_EQ(Load(carved, file, {.threads = 1, .onePass = SmfOnePass::Always}), 1);
    ASSERT_EQ(Load(own, file, {.threads = 1, .onePass = SmfOnePass::Never}), 1);
    ASSERT_EQ(carved.TrackCount(), 5);
    for (const auto& t : carved.m_Tracks) ASSERT_NE(t->Handle()->region, 0u) << t->m_nIndex;
    for (const auto& t : own.m_Tracks) ASSERT_EQ(t->Handle()->region, 0u) << t->m_nIndex;
    const uint8_t volume[5] = {0xB1, 7, 100, 0, 0};
    for (CSong* song : {&carved, &own}) {
        // Grown by an edit, into storage of its own.
        ASSERT_TRUE(song->AddEvent(0, 1000, volume));
        // Cut where it is, then grown.
        ASSERT_TRUE(song->DeleteEventsInRange(1, 500, 90000));
        ASSERT_TRUE(song->AddEvent(1, 700, volume));
        // Replaced by a merge, which frees it.
        const CMidiTrack& from = *song->m_Tracks[0];
        ASSERT_TRUE(song->MergeEvents(2, 300, from.Records(), false));
        // Freed, and a block made anew.
        song->m_Tracks[3]->FreeBlock();
        ASSERT_TRUE(song->AddEvent(3, 5, volume));
        // Written back in place and shrunk to its records, as an undo's restore and a run's write-back do.
        CMidiTrack& t = *song->m_Tracks[4];
        const uint32_t n = t.m_nEventCount / 3;
        EventRecord* r = t.Lock();
        std::copy(r + 2 * n, r + t.m_nEventCount + 1, r + n);
        t.ReplaceBlock(t.Handle(), t.m_nEventCount - n);
        ASSERT_TRUE(t.Resize(size_t(t.m_nEventCount) + 1));
        ASSERT_TRUE(t.Resize(size_t(t.m_nEventCount) + 200));
        t.Resize(size_t(t.m_nEventCount) + 1);
    }
    EXPECT_EQ(testing::FirstDifference(testing::ExactSong(own), testing::ExactSong(carved)), "");
    carved.Clear();
    EXPECT_EQ(carved.TrackCount(), 0);
}

// A kernel that does not know the call mapping pages ahead (before Linux 5.14) refuses it, and the
// writers' pages fault one by one: the same song every way.
TEST(SmfReader, TracksReadTheSameWherePagesCannotBeMappedAhead) {
    const Bytes file = ManyTrackFile(2, 150000);
    CSong mapped, faulted, scanned;
    ASSERT_EQ(Load(mapped, file, {.threads = 1}), 1);
    platform::detail::g_bNoPrefault = true;
    std::vector<uint8_t> pages(size_t(1) << 20);
    EXPECT_FALSE(platform::PrefaultForWrite(pages.data(), pages.size()));
    const int onePass = Load(faulted, file, {.threads = 1, .onePass = SmfOnePass::Always});
    const int scan = Load(scanned, file, {.threads = 1, .onePass = SmfOnePass::Never});
    platform::detail::g_bNoPrefault = false;
    ASSERT_EQ(onePass, 1);
    ASSERT_EQ(scan, 1);
    EXPECT_EQ(testing::FirstDifference(testing::ExactSong(mapped), testing::ExactSong(faulted)), "");
    EXPECT_EQ(testing::FirstDifference(testing::ExactSong(mapped), testing::ExactSong(scanned)), "");
}

// Every allocation of a read made to fail in turn: a clean NoMemory, or the whole song (a shrink
// that fails leaves a block larger, not another song).
void ExpectEveryAllocationFailureClean(const Bytes& file, const SmfLoadOptions& options) {
    CSong whole;
    ASSERT_EQ(Load(whole, file, options), 1);
    const auto expected = testing::CanonSong(whole);
    bool sawFailure = false;
    for (long n = 1; n < 200; ++n) {
        CSong song;
        mem::FailNthAllocation(n);
        const SmfLoadResult read = Read(song, file, options);
        bool fired = !mem::FailureArmed();
        mem::FailNthAllocation(0);
        if (!fired) break;
        if (!read) {
            sawFailure = true;
            EXPECT_EQ(read.error, SmfLoadError::NoMemory) << n;
            EXPECT_EQ(song.TrackCount(), 0) << n;
        } else {
            EXPECT_EQ(testing::FirstDifference(expected, testing::CanonSong(song)), "") << n;
        }
    }
    EXPECT_TRUE(sawFailure);
}

TEST(SmfReader, AllocationFailuresOfAThreadedReadAreCleanNoMemory) {
    ExpectEveryAllocationFailureClean(ThreadedFile(), {.threads = 4});
}

// Small tracks on one thread are made as their file tracks are read: a failure part of the way
// through leaves no half-made song behind.
TEST(SmfReader, AllocationFailuresAmongManySmallTracksAreCleanNoMemory) {
    ExpectEveryAllocationFailureClean(ManyTrackFile(120, 3), {.threads = 1});
}

// Large tracks read in one pass, their blocks carved from one region: a failure of the region's
// carve or of any block after it leaves no block behind.
TEST(SmfReader, AllocationFailuresAmongCarvedTracksAreCleanNoMemory) {
    ExpectEveryAllocationFailureClean(ManyTrackFile(3, 60000), {.threads = 1, .onePass = SmfOnePass::Always});
}

// Read on one thread in one pass and with a scan first: the same song, or the same refusal for the
// same reason.
void ExpectOnePassReadsAsScanned(const Bytes& file, const std::string& what) {
    CSong scanned, read;
    const SmfLoadResult scan = Read(scanned, file, {.threads = 1, .onePass = SmfOnePass::Never});
    const SmfLoadResult pass = Read(read, file, {.threads = 1, .onePass = SmfOnePass::Always});
    EXPECT_EQ(pass.error, scan.error) << what;
    EXPECT_EQ(pass.reason, scan.reason) << what;
    EXPECT_EQ(pass.offset, scan.offset) << what;
    EXPECT_EQ(pass.track, scan.track) << what;
    EXPECT_EQ(testing::FirstDifference(testing::ExactSong(scanned), testing::ExactSong(read)), "") << what;
}

Bytes Format1(std::initializer_list<TrackBytes> tracks) { return Smf(1, 96, tracks); }

TEST(SmfReader, OnePassGivesTheSongOfAScanFirst) {
    // Where the song's meter stands decides which time signature leaves the texts, and the names
    // behind it move up in the text block.
    TrackBytes notes;
    notes.Text(0, 3, "bass").On(0, 40, 90, 1).Off(96, 40, 1).TimeSig(0, 6, 3).Text(0, 1, "after").End(4);
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"no meter", Format1({TrackBytes().Tempo(0, 500000).End(), TrackBytes().On(0, 60).Off(10, 60).End()})},
        {"meter first at 0", Format1({TrackBytes().TimeSig(0, 3, 2).TimeSig(96, 5, 3).End(), notes})},
        {"meter later", Format1({TrackBytes().TimeSig(200, 3, 2).End(), notes})},
        {"meter of a later track at the same time",
         Format1({TrackBytes().TimeSig(96, 3, 2).End(), TrackBytes().TimeSig(96, 7, 3).Text(0, 3, "x").End(), notes})},
        {"unusable meters", Format1({TrackBytes().TimeSig(0, 0, 2).TimeSig(0, 4, 40).End(), notes})},
        {"first track ordinary", Format1({TrackBytes().Text(0, 3, "all").TimeSig(0, 2, 2).On(0, 50).Off(5, 50).End(), notes})},
        {"note-offs alone", Format1({TrackBytes().End(), TrackBytes().Off(0, 60).Off(3, 61, 2).End(), notes})},
        {"no end-of-track event", Format1({TrackBytes().End(), TrackBytes().Cc(0, 7, 90).Cc(0, 10, 20).Raw(0, {0xC0, 9})})},
        {"held notes and a short one past the end",
         Format1({TrackBytes().End(), TrackBytes().On(0, 60).On(2, 62).On(0, 64).Off(0, 64).End(0)})},
        {"a time past 24 bits", Format1({TrackBytes().End(), notes, TrackBytes().On(0xFFFFFF, 60).On(1, 61).End()})},
        {"a song past 24 bits", Format1({TrackBytes().End(), TrackBytes().On(0xFFFFF0, 60).Off(8, 60).End()})},
        {"undefined status", Format1({TrackBytes().End(), notes, TrackBytes().On(0, 60).Raw(0, {0xF4}).End()})},
        {"data byte first", Format1({TrackBytes().End(), notes, TrackBytes().Raw(0, {0x40, 0x40}).End()})},
    };
    for (const auto& c : cases) ExpectOnePassReadsAsScanned(c.file, c.what);

    // The blocks grow from what the first track needs: many texts, SysEx packets and tempo
    // changes in later tracks.
    TrackBytes busy;
    for (int i = 0; i < 400; ++i)
        busy.Text(1, 1, std::string(size_t(i % 40), 'a')).Sysex(0, 0xF0, Bytes(size_t(i % 50), 7)).Tempo(0, 400000 + i);
    ExpectOnePassReadsAsScanned(Format1({TrackBytes().Sysex(0, 0xF0, {1, 0xF7}).End(), notes, busy.End()}), "growth");

    // A large track, whose block is placed for 2 MiB pages and mapped ahead in stretches.
    ExpectOnePassReadsAsScanned(ManyTrackFile(1, 150000), "large track");

    // The fixture corpus, one fault a file.
    for (const auto& folder : std::filesystem::directory_iterator(QV_SMF_CORPUS)) {
        if (!folder.is_directory()) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            std::ifstream in(entry.path(), std::ios::binary);
            ExpectOnePassReadsAsScanned(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                                        entry.path().string());
        }
    }

    // A file of the reader's own kind, whole and damaged here and there: each damage stops the
    // read in its track, which the refusal names.
    const Bytes file = ManyTrackFile(6, 400);
    ExpectOnePassReadsAsScanned(file, "whole");
    for (size_t at = file.size() / 9; at + 8 < file.size(); at += file.size() / 9) {
        Bytes undefined = file, endless = file, cut = file;
        undefined[at] = 0, undefined[at + 1] = 0xF4;
        std::fill_n(endless.begin() + long(at), 5, uint8_t(0x80));
        cut.resize(at);
        for (const Bytes* f : {&undefined, &endless, &cut}) ExpectOnePassReadsAsScanned(*f, "damaged at " + std::to_string(at));
    }
}

int NoteCount(const CSong& song) {
    int n = 0;
    for (int i = 0; i < song.TrackCount(); ++i)
        if (CMidiTrack* t = song.GetTrack(i))
            for (const EventRecord& r : RecordsOf(*t)) n += r.IsNote();
    return n;
}

TrackBytes Notes(int count, uint8_t ch = 0) {
    TrackBytes b;
    for (int i = 0; i < count; ++i) b.On(i ? 10 : 0, uint8_t(40 + i % 40), 90, ch).Off(10, uint8_t(40 + i % 40), ch);
    return b;
}

TEST(SmfReader, NoPartOfAChunkOrOfAFormat0FileIsDroppedUnsaid) {
    // An end-of-track event after the program change, 100 notes behind it in the same chunk.
    TrackBytes early;
    early.Raw(0, {0xC0, 5}).End();
    for (int i = 0; i < 100; ++i) early.On(i ? 10 : 0, uint8_t(40 + i % 40)).Off(10, uint8_t(40 + i % 40));
    early.End(7);
    const TrackBytes conductor = TrackBytes().Tempo(0, 500000).End();
    TrackBytes padded = Notes(20);
    padded.End().Raw(0, {0, 0, 0});  // zeros behind the end: padding, not events
    TrackBytes junk = Notes(20);
    junk.End().Raw(0, {0x80, 0x80, 0x80, 0x80, 0x80});
    // A format 0 header announcing two chunks of 50 notes each; and one whose second is cut.
    Bytes twoChunks = Smf(0, 96, {Notes(50), Notes(50, 3)});
    Bytes secondCut = twoChunks;
    secondCut.resize(secondCut.size() - 10);

    const struct {
        const char* what;
        Bytes file;
        int notes;  // -1: refused
        const char* reason;
    } cases[] = {
        {"events behind an early end of track", Format1({conductor, early}), 100, ""},
        {"the same in format 0", Smf(0, 96, {early}), 100, ""},
        {"zeros behind the end", Format1({conductor, padded, Notes(5).End()}), 25, ""},
        {"damage behind the end", Format1({conductor, junk}), -1, "damaged data in track 2 at byte 0x"},
        {"format 0 of two chunks", twoChunks, 100, ""},
        {"format 0 whose second chunk is cut", secondCut, -1, "the file ends inside track 2"},
    };
    for (const auto& c : cases) {
        CSong song;
        const SmfLoadResult result = Read(song, c.file);
        EXPECT_EQ(result.Ok(), c.notes >= 0) << c.what;
        if (result) {
            EXPECT_EQ(NoteCount(song), c.notes) << c.what;
        } else {
            EXPECT_EQ(result.reason.rfind(c.reason, 0), 0u) << c.what << ": " << result.reason;
        }
        ExpectOnePassReadsAsScanned(c.file, c.what);
    }
    // The early end's track keeps its program and ends with its last event, on both readings.
    CSong song;
    ASSERT_EQ(Load(song, Format1({conductor, early})), 1);
    EXPECT_EQ(song.GetTrack(0)->m_nProgram, 5);
    EXPECT_EQ(song.GetTrack(0)->EndRecord()->Time(), 99u * 20 + 10 + 7);
    // The chunks of a format 0 file become tracks in file order, as a format 1 file's would.
    ASSERT_EQ(Load(song, twoChunks), 1);
    ASSERT_EQ(song.TrackCount(), 2);
    EXPECT_EQ(song.GetTrack(1)->m_nChannelMask, 1u << 3);
}

TEST(SmfReader, OnePassRefusesSysexOverItsBlockAfterDamageLater) {
    // A scan refuses damage in any track before it adds up the SysEx: one pass does the same.
    TrackBytes big;
    for (int i = 0; i < 17; ++i) big.Sysex(0, 0xF0, Bytes(size_t(1) << 20, 1));
    const Bytes over = Format1({TrackBytes().End(), big.End(), TrackBytes().On(0, 60).Off(1, 60).End()});
    ExpectOnePassReadsAsScanned(over, "SysEx over 16 MiB");
    Bytes damaged = over;
    damaged[damaged.size() - 8] = 0xF4;
    ExpectOnePassReadsAsScanned(damaged, "and damage after it");
}

TEST(SmfReader, ThePlanFollowsTheOptionsTheFileSizeAndTheMachine) {
    constexpr size_t kSmall = 100'000, kLarge = size_t(1) << 20;
    using W = SmfReadWay;
    const struct {
        size_t size;
        uint32_t tracks;  // as the header announces them
        SmfLoadOptions options;
        unsigned machine;
        SmfReadPlan plan;
    } cases[] = {
        {kSmall, 16, {}, 8, {W::OnePass, 1, 4096}},
        {kLarge - 1, 16, {}, 8, {W::OnePass, 1, 4096}},
        {kLarge, 16, {}, 8, {W::Threads, 4, 0}},
        {kLarge, 16, {}, 2, {W::Threads, 2, 0}},
        {kLarge, 16, {}, 1, {W::OnePass, 1, 4096}},
        {kLarge, 16, {}, 0, {W::OnePass, 1, 4096}},  // a machine that does not say
        {kLarge, 16, {.onePass = SmfOnePass::Never}, 8, {W::Threads, 4, 0}},
        {kLarge, 16, {.threads = 1}, 8, {W::OnePass, 1, 4096}},
        {kSmall, 16, {.threads = 3}, 1, {W::Threads, 3, 0}},
        {kSmall, 16, {.threads = 1, .onePass = SmfOnePass::Never}, 8, {W::ScanThenParse, 1, 0}},
        {kSmall, 16, {.onePass = SmfOnePass::Always}, 8, {W::OnePass, 1, 0}},
        // Many small tracks are read on one thread unless threads are asked for.
        {kLarge, 256, {}, 8, {W::Threads, 4, 0}},
        {kLarge, 257, {}, 8, {W::OnePass, 1, 4096}},
        {10'000 * 110, 10'000, {}, 8, {W::OnePass, 1, 4096}},
        {10'000 * 110, 10'000, {.threads = 4}, 8, {W::Threads, 4, 0}},
        {kLarge, 0, {}, 8, {W::Threads, 4, 0}},  // no header to count from
    };
    for (const auto& c : cases) {
        const SmfReadPlan plan = ChooseSmfReadPlan(c.size, c.tracks, c.options, c.machine);
        const std::string what = std::to_string(c.size) + " bytes, " + std::to_string(c.tracks) + " tracks, " +
                                 std::to_string(c.options.threads) + " threads asked, " +
                                 std::to_string(c.machine) + " on the machine";
        EXPECT_EQ(plan.way, c.plan.way) << what;
        EXPECT_EQ(plan.threads, c.plan.threads) << what;
        EXPECT_EQ(plan.minTrackBytes, c.plan.minTrackBytes) << what;
    }
}

TEST(SmfReader, OnePassAllocationFailuresAreCleanNoMemory) {
    ExpectEveryAllocationFailureClean(ManyTrackFile(6, 400), {.threads = 1, .onePass = SmfOnePass::Always});
}

}  // namespace
}  // namespace qv
