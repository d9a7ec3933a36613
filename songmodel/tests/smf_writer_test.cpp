#include "songmodel/smf_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "smf_events.h"
#include "songmodel/testing/file_size_limit.h"
#include "songmodel/testing/track_builder.h"

namespace qv::testing {
namespace {

// Appends a text record and returns the offset a track's name would hold.
uint32_t AddText(CSong& s, uint32_t tick, int32_t track, const std::string& text) {
    size_t old = s.m_hText ? qv::mem::Size(s.m_hText) : 0;
    if (!s.m_hText) s.m_hText = qv::mem::Alloc(0);
    qv::mem::Realloc(s.m_hText, old + kTextRecordHead + 1 + text.size());
    uint8_t* p = static_cast<uint8_t*>(s.m_hText->data) + old;
    uint32_t length = uint32_t(text.size());
    std::memcpy(p, &tick, 4);
    std::memcpy(p + 4, &track, 4);
    std::memcpy(p + 8, &length, 4);
    std::memcpy(p + kTextRecordHead, text.c_str(), text.size() + 1);
    ++s.m_nTextCount;
    return uint32_t(old + kTextRecordHead);
}

uint32_t AddSysex(CSong& s, uint32_t tick, std::vector<uint8_t> message) {
    size_t old = s.m_hSysex ? qv::mem::Size(s.m_hSysex) : 0;
    if (!s.m_hSysex) s.m_hSysex = qv::mem::Alloc(0);
    qv::mem::Realloc(s.m_hSysex, old + 8 + message.size());
    uint8_t* p = static_cast<uint8_t*>(s.m_hSysex->data) + old;
    uint32_t len = uint32_t(message.size());
    std::memcpy(p, &tick, 4);
    std::memcpy(p + 4, &len, 4);
    std::memcpy(p + 8, message.data(), message.size());
    ++s.m_nSysexCount;
    return uint32_t(old);
}

void Timing(CSong& s, int format, uint32_t length, std::vector<EventRecord> conductor = {}) {
    s.m_nFormat = format;
    s.m_nDivision = 120;
    s.m_nNumerator = 3;
    s.m_nDenomPower = 2;
    s.m_nLength = int(length);
    s.m_pConductor = MakeTrack(-1, std::move(conductor), length);
}

SmfFile Write(const CSong& s) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(BuildSmfImage(s, &bytes));
    SmfFile f = DecodeSmf(bytes);
    EXPECT_EQ(f.error, "");
    return f;
}

using Bytes = std::vector<uint8_t>;

TEST(SmfWriter, Format1LayoutTimingAndTempo) {
    CSong s;
    Timing(s, 1, 1080, {EventRecord::Tempo(0, 120), EventRecord::Tempo(360, 0), EventRecord::Tempo(720, 3)});
    s.m_Tracks.push_back(MakeTrack(0, {N(0, 60, 100)}, 100));
    s.m_Tracks.push_back(MakeTrack(2, {N(10, 61, 100)}, 110));  // index 1 is missing
    SmfFile f = Write(s);
    EXPECT_EQ(f.format, 1);
    EXPECT_EQ(f.tracks, 4);  // conductor, then one chunk per index 0..2
    EXPECT_EQ(f.division, 120);
    EXPECT_EQ(f.Matching(0, {0xFF, 0x58})[0].bytes, (Bytes{0xFF, 0x58, 3, 2, 24, 8}));
    auto tempos = f.Matching(0, {0xFF, 0x51});
    ASSERT_EQ(tempos.size(), 3u);
    EXPECT_EQ(tempos[0].bytes, (Bytes{0xFF, 0x51, 0x07, 0xA1, 0x20}));  // 500,000 us
    // No tempo, and one too slow for 24 bits, both become the slowest a file holds.
    EXPECT_EQ(tempos[1].bytes, (Bytes{0xFF, 0x51, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(tempos[2].bytes, (Bytes{0xFF, 0x51, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(f.Matching(0, {0xFF, 0x2F})[0].tick, 1080u);
    EXPECT_EQ(f.Matching(1, {0x90}).size(), 1u);
    EXPECT_EQ(f.Matching(2, {0x90}).size(), 0u);
    EXPECT_EQ(f.Matching(3, {0x90})[0].bytes, (Bytes{0x90, 61, 100}));
    EXPECT_EQ(f.Matching(3, {0xFF, 0x2F})[0].tick, 110u);
}

TEST(SmfWriter, NotesAndChannelMessagesStayValid) {
    CSong s;
    Timing(s, 1, 1080);
    EventRecord hot = N(0, 60, 50, 0xC8, 0x35);  // velocity past 127, a treatment level on the channel
    s.m_Tracks.push_back(MakeTrack(0,
                                   {EventRecord::ChannelMessage(0, 0xC3, 0x85, 0x44), hot, N(50, 60, 30, 0, 0x35),
                                    EventRecord::ChannelMessage(60, 0xB3, 0x87, 0x99), N(70, 64, 0),
                                    EventRecord::ChannelMessage(80, 0xE3, 0x7F, 0x40)},
                                   200));
    SmfFile f = Write(s);
    EXPECT_EQ(f.Matching(1, {0xC3})[0].bytes, (Bytes{0xC3, 0x05}));
    EXPECT_EQ(f.Matching(1, {0xB3})[0].bytes, (Bytes{0xB3, 0x07, 0x19}));
    EXPECT_EQ(f.Matching(1, {0xE3})[0].bytes, (Bytes{0xE3, 0x7F, 0x40}));
    auto ons = f.Matching(1, {0x95});
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].bytes, (Bytes{0x95, 60, 0x48}));
    EXPECT_EQ(ons[1].bytes, (Bytes{0x95, 60, 1}));  // velocity 0 would read back as a note-off
    // The first note ends where the second starts: its note-off comes first.
    std::vector<std::pair<uint32_t, uint8_t>> at50;
    for (const auto& e : f.events)
        if (e.chunk == 1 && e.tick == 50) at50.push_back({e.tick, e.bytes[0]});
    ASSERT_EQ(at50.size(), 2u);
    EXPECT_EQ(at50[0].second, 0x85);
    EXPECT_EQ(at50[1].second, 0x95);
    EXPECT_EQ(f.Matching(1, {0x90}).size(), 0u);  // a note of no length is not written
}

TEST(SmfWriter, NameOnceAndFirstThenTexts) {
    CSong s;
    Timing(s, 1, 1080);
    s.m_Tracks.push_back(MakeTrack(0, {N(0, 60, 10)}, 10));
    s.m_Tracks.push_back(MakeTrack(1, {N(0, 60, 10)}, 10));
    AddText(s, 0, -1, "Song title");
    s.m_Tracks[0]->m_nNameOffset = AddText(s, 5, 0, "Piano");
    AddText(s, 5, 0, "verse");
    AddText(s, 200, 1, "lyric");
    AddText(s, 2, 0, "early");  // earlier than the name: the name must still be the first text
    SmfFile f = Write(s);
    EXPECT_EQ(f.Matching(0, {0xFF, 0x01})[0].bytes, (Bytes{0xFF, 0x01, 'S', 'o', 'n', 'g', ' ', 't', 'i', 't', 'l', 'e'}));
    std::vector<std::string> texts;
    for (const auto& e : f.events)
        if (e.chunk == 1 && e.bytes[0] == 0xFF && e.bytes[1] >= 1 && e.bytes[1] <= 6)
            texts.emplace_back(e.bytes.begin() + 2, e.bytes.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Piano", "early", "verse"}));
    EXPECT_EQ(f.Matching(2, {0xFF, 0x01})[0].tick, 200u);
    EXPECT_EQ(f.Matching(2, {0xFF, 0x03}).size(), 0u);
}

// A block in chunk order, as a read leaves it, and the same records in another order: every text
// goes to its track's chunk (a track past the last one's to the conductor's), in block order
// within it, a track without texts, or without a track at all, gets none, and a name is found
// wherever it stands among many records.
TEST(SmfWriter, TextsGoToTheirChunksWhateverTheBlockOrder) {
    struct Text {
        uint32_t tick;
        int32_t track;
        std::string text;
    };
    std::vector<Text> inOrder = {{0, -1, "title"}, {3, 9, "past"}, {1, 0, "a0"}, {2, 0, "b0"}, {4, 2, "c2"}};
    std::vector<std::string> lyrics;
    for (uint32_t i = 0; i < 40; ++i) {
        lyrics.push_back("l" + std::to_string(i));
        inOrder.push_back({10 + i, 2, lyrics.back()});
    }
    inOrder.push_back({5, 4, "name4"});
    inOrder.push_back({6, 4, "d4"});
    // The same records, each chunk's in their order, the chunks last to first.
    std::vector<Text> shuffled;
    for (int32_t track : {4, 2, 0, 9, -1})
        for (const Text& t : inOrder)
            if (t.track == track) shuffled.push_back(t);
    std::vector<std::string> c2 = {"c2"};
    c2.insert(c2.end(), lyrics.begin(), lyrics.end());
    std::vector<std::vector<uint8_t>> images;
    for (const auto* texts : {&inOrder, &shuffled}) {
        CSong s;
        Timing(s, 1, 1080);
        for (int t : {0, 1, 2, 4}) s.m_Tracks.push_back(MakeTrack(t, {N(0, 60, 10)}, 10));
        for (const Text& t : *texts) {
            const uint32_t at = AddText(s, t.tick, t.track, t.text);
            if (t.text == "name4") s.m_Tracks[3]->m_nNameOffset = at;
            // A name that names a record of another chunk's.
            if (t.text == "l33") s.m_Tracks[1]->m_nNameOffset = at;
        }
        SmfFile f = Write(s);
        ASSERT_EQ(f.tracks, 6);
        std::vector<std::vector<std::string>> byChunk(6);
        for (const auto& e : f.events)
            if (e.bytes.size() >= 2 && e.bytes[0] == 0xFF && e.bytes[1] == 0x01)
                byChunk[size_t(e.chunk)].emplace_back(e.bytes.begin() + 2, e.bytes.end());
        EXPECT_EQ(byChunk, (std::vector<std::vector<std::string>>{{"title", "past"}, {"a0", "b0"}, {}, c2, {}, {"d4"}}));
        const auto names = f.Matching(5, {0xFF, 0x03});
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].bytes, (Bytes{0xFF, 0x03, 'n', 'a', 'm', 'e', '4'}));
        const auto borrowed = f.Matching(2, {0xFF, 0x03});
        ASSERT_EQ(borrowed.size(), 1u);
        EXPECT_EQ(borrowed[0].bytes, (Bytes{0xFF, 0x03, 'l', '3', '3'}));
        images.emplace_back();
        ASSERT_TRUE(BuildSmfImage(s, &images.back()));
    }
    EXPECT_EQ(images[0], images[1]);
}

TEST(SmfWriter, SysexRecordsAreWrittenAsTheyCame) {
    CSong s;
    uint32_t a = AddSysex(s, 0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    uint32_t b = AddSysex(s, 480, {0xF0, 0x43, 0x10, 0x4C});  // parts that never closed
    uint32_t c = AddSysex(s, 490, {0xF7, 0xF8});              // an escape
    Timing(s, 1, 1080,
           {EventRecord::SysexRef(0, a), EventRecord::SysexRef(480, b), EventRecord::SysexRef(490, c),
            EventRecord::SysexRef(500, 999)});
    SmfFile f = Write(s);
    auto sx = f.Matching(0, {0xF0});
    ASSERT_EQ(sx.size(), 2u);  // the reference past the block is dropped
    EXPECT_EQ(sx[0].bytes, (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(sx[1].bytes, (Bytes{0xF0, 0x43, 0x10, 0x4C}));
    EXPECT_EQ(sx[1].tick, 480u);
    auto escapes = f.Matching(0, {0xF7});
    ASSERT_EQ(escapes.size(), 1u);
    EXPECT_EQ(escapes[0].bytes, (Bytes{0xF7, 0xF8}));
}

TEST(SmfWriter, TextsKeepTheirMetaType) {
    CSong s;
    Timing(s, 1, 1080);
    s.m_Tracks.push_back(MakeTrack(0, {N(0, 60, 100)}, 100));
    AddText(s, 0, -1, "Intro");
    s.m_Tracks[0]->m_nNameOffset = AddText(s, 0, 0, "la");  // a lyric that names its track
    AddText(s, 10, 0, "cue");
    s.m_TextTypes = {0x06, 0x05, 0x07};
    SmfFile f = Write(s);
    EXPECT_EQ(f.Matching(0, {0xFF, 0x06}).size(), 1u);
    EXPECT_EQ(f.Matching(1, {0xFF, 0x05})[0].bytes, (Bytes{0xFF, 0x05, 'l', 'a'}));
    EXPECT_EQ(f.Matching(1, {0xFF, 0x07}).size(), 1u);
    EXPECT_TRUE(f.Matching(1, {0xFF, 0x01}).empty());
    EXPECT_TRUE(f.Matching(1, {0xFF, 0x03}).empty());
}

TEST(SmfWriter, RefusesMoreTrackRowsThanAFileHolds) {
    CSong s;
    Timing(s, 1, 1080);
    s.m_Tracks.push_back(MakeTrack(SmfMaxTrackRows() - 1, {N(0, 60, 100)}, 100));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildSmfImage(s, &bytes));
    SmfFile f = DecodeSmf(bytes);
    EXPECT_EQ(f.tracks, 0xFFFF);
    EXPECT_EQ(f.Matching(0xFFFE, {0x90}).size(), 1u);
    s.m_Tracks.back()->m_nIndex = SmfMaxTrackRows();
    EXPECT_FALSE(BuildSmfImage(s, &bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(SmfWriter, SavedEndIsTheLatestTickOfTheFile) {
    CSong s;
    Timing(s, 1, 1080, {EventRecord::Tempo(0, 120)});
    EXPECT_EQ(SmfSavedEnd(s), 1080u);
    s.m_Tracks.push_back(MakeTrack(0, {N(1000, 60, 100)}, 1000));  // the note ends past the song
    EXPECT_EQ(SmfSavedEnd(s), 1100u);
    AddText(s, 1200, 0, "late");
    EXPECT_EQ(SmfSavedEnd(s), 1200u);
}

TEST(SmfWriter, Format0MergesTracksAndMarkersFollowTheirTrack) {
    CSong s;
    Timing(s, 0, 720, {EventRecord::Tempo(0, 100)});
    s.m_Tracks.push_back(MakeTrack(0, {N(0, 60, 100), EventRecord::Marker(0, false, 0)}, 400));
    // A marker made on another channel than its track's still belongs to track 9.
    s.m_Tracks.push_back(MakeTrack(9, {EventRecord::Marker(40, true, 3), N(40, 36, 10, 90, 9)}, 400));
    SmfFile f = Write(s);
    EXPECT_EQ(f.format, 0);
    EXPECT_EQ(f.tracks, 1);
    EXPECT_EQ(f.Matching(0, {0xFF, 0x51}).size(), 1u);
    EXPECT_EQ(f.Matching(0, {0x90})[0].bytes, (Bytes{0x90, 60, 100}));
    EXPECT_EQ(f.Matching(0, {0x99})[0].bytes, (Bytes{0x99, 36, 90}));
    EXPECT_EQ(f.Matching(0, {0xB0, g_byPhraseCtrl})[0].bytes[2], 0);
    auto end = f.Matching(0, {0xB9, g_byPhraseCtrl});
    ASSERT_EQ(end.size(), 1u);
    EXPECT_GT(end[0].bytes[2], 64);
    EXPECT_TRUE(f.Matching(0, {0xB3}).empty());
    // The tracks ended at 400, in the last of two measures of 360: the song comes back as long.
    EXPECT_EQ(f.Matching(0, {0xFF, 0x2F})[0].tick, 400u);
    s.m_nLength = 1080;  // a song longer than its tracks ends at its length
    EXPECT_EQ(Write(s).Matching(0, {0xFF, 0x2F})[0].tick, 1080u);
}

// Events of one tick go tempo, note-offs, controllers, note-ons; within a kind the earlier track
// and then the earlier record comes first, and records out of time order still come out sorted.
TEST(SmfWriter, OneTickKeepsRankThenTrackThenRecordOrder) {
    CSong s;
    Timing(s, 0, 720, {EventRecord::Tempo(100, 120)});
    s.m_Tracks.push_back(MakeTrack(0, {N(100, 62, 50), CC(0, 7, 100), N(0, 60, 100), N(100, 61, 20)}, 400));
    s.m_Tracks.push_back(MakeTrack(1, {N(0, 50, 100, 100, 1), CC(100, 10, 64, 1), N(150, 51, 10, 100, 1)}, 400));
    std::vector<std::pair<uint32_t, Bytes>> got;
    for (const auto& e : Write(s).events) got.push_back({e.tick, e.bytes});
    std::vector<std::pair<uint32_t, Bytes>> want = {
        {0, {0xFF, 0x58, 3, 2, 24, 8}}, {0, {0xB0, 7, 100}},   {0, {0x90, 60, 100}},
        {0, {0x91, 50, 100}},           {100, {0xFF, 0x51, 0x07, 0xA1, 0x20}},
        {100, {0x80, 60, 0}},           {100, {0x81, 50, 0}}, {100, {0xB1, 10, 64}},
        {100, {0x90, 62, 100}},         {100, {0x90, 61, 100}}, {120, {0x80, 61, 0}},
        {150, {0x80, 62, 0}},           {150, {0x91, 51, 100}}, {160, {0x81, 51, 0}},
        {400, {0xFF, 0x2F}}};
    EXPECT_EQ(got, want);
}

TEST(SmfWriter, EmptySongStillMakesAFile) {
    CSong s;
    SmfFile f = Write(s);
    EXPECT_EQ(f.format, 1);
    EXPECT_EQ(f.tracks, 1);
}

// A save hands the image on in pieces as it fills its buffer; together they are the whole image,
// and a refused piece stops the writing.
TEST(SmfWriter, PiecesMakeTheWholeImage) {
    CSong s;
    Timing(s, 1, 1080, {EventRecord::Tempo(0, 120)});
    for (int t = 0; t < 4; ++t) {
        std::vector<EventRecord> notes;
        for (uint32_t i = 0; i < 40000; ++i) notes.push_back(N(i * 10, uint8_t(40 + i % 40), 15));
        s.m_Tracks.push_back(MakeTrack(t, std::move(notes), 400000));
    }
    std::vector<uint8_t> whole;
    ASSERT_TRUE(BuildSmfImage(s, &whole));
    std::vector<uint8_t> joined;
    int pieces = 0;
    EXPECT_EQ(WriteSmfImage(s,
                            [&](const uint8_t* p, size_t n) {
                                joined.insert(joined.end(), p, p + n);
                                ++pieces;
                                return true;
                            }),
              SmfWriteResult::Done);
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(joined, whole);

    pieces = 0;
    auto refuse = [&](const uint8_t*, size_t) {
        ++pieces;
        return false;
    };
    EXPECT_EQ(WriteSmfImage(s, refuse), SmfWriteResult::SinkFailed);
    EXPECT_EQ(pieces, 1);
}

class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::path(::testing::TempDir()) /
              (std::string("atomic_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "song.mid").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Read() {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    size_t Entries() { return size_t(std::distance(std::filesystem::directory_iterator(dir), {})); }

    std::filesystem::path dir;
    std::string path;
};

TEST_F(AtomicWrite, ReplacesKeepingTheModeAndLeavesNoTemporary) {
    ASSERT_TRUE(WriteFileAtomically(path, {'o', 'l', 'd'}));
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(path, {'n', 'e', 'w', '!'}));
    EXPECT_EQ(Read(), "new!");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicWrite, FailureLeavesTheOldFile) {
    ASSERT_TRUE(WriteFileAtomically(path, {'o', 'l', 'd'}));
    std::string error;
    {
        FileSizeLimit limit(1000);  // the write itself fails half way
        EXPECT_FALSE(WriteFileAtomically(path, std::vector<uint8_t>(5000, 'x'), &error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read(), "old");
    EXPECT_EQ(Entries(), 1u);

    EXPECT_FALSE(WriteFileAtomically((dir / "missing" / "x.mid").string(), {'x'}));
    EXPECT_FALSE(WriteFileAtomically(dir.string(), {'x'}));  // a folder is not replaced
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

// Content that fails after its first pieces (the image could not be finished) leaves the old
// file and nothing beside it, whichever way the new file is made.
TEST_F(AtomicWrite, ContentFailingMidwayLeavesTheOldFile) {
    ASSERT_TRUE(WriteFileAtomically(path, {'o', 'l', 'd'}));
    for (auto kind : {TempFileKind::Unnamed, TempFileKind::Named}) {
        auto content = [](const ByteSink& put) {
            const uint8_t half[] = {'n', 'e'};
            put(half, sizeof half);
            return false;  // the rest could not be made
        };
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(path, content, &error, kind));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Read(), "old");
        EXPECT_EQ(Entries(), 1u);
    }
}

TEST_F(AtomicWrite, WritesThroughALink) {
    std::string target = (dir / "real.mid").string();
    ASSERT_TRUE(WriteFileAtomically(target, {'a'}));
    std::filesystem::create_symlink(target, path);
    ASSERT_TRUE(WriteFileAtomically(path, {'b'}));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(Read(), "b");
}

}  // namespace
}  // namespace qv::testing
