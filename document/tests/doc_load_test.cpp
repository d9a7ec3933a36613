#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "document/testing/doc_fixture.h"
#include "resources/strings.h"
#include "songmodel/smf_writer.h"
#include "songmodel/song_file.h"
#include "songmodel/testing/smf_builder.h"
#include "songmodel/testing/song_canon.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

class DocLoad : public DocFixture {
protected:
    void SetUp() override {
        DocFixture::SetUp();
        // The status text is the program's one global; a test before may have left a song's pointer in it.
        g_szSongPtrText = " Song Ptr";
        dir = fs::path(::testing::TempDir()) /
              (std::string("docload_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        DocFixture::TearDown();
    }
    static std::string Good(const char* name) { return (fs::path(QV_SMF_CORPUS) / "good" / name).string(); }
    static std::string Demo() { return (fs::path(QV_SOURCE_DIR) / "resources/songs/demo.mid").string(); }
    static std::vector<uint8_t> ReadAll(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A file of one track with a note at tick 0 and its end at `measures` measures of 4/4.
    std::string SongOf(int division, int measures) {
        CSong s;
        s.m_nDivision = division;
        s.m_nLength = division * 4 * measures;
        s.m_pConductor = MakeTrack(-1, {}, uint32_t(s.m_nLength));
        s.m_Tracks.push_back(MakeTrack(0, {N(0, 60, 10)}, 10));
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(BuildSmfImage(s, &bytes));
        std::string path = (dir / ("song" + std::to_string(division) + "_" + std::to_string(measures) + ".mid")).string();
        EXPECT_TRUE(WriteFileAtomically(path, bytes));
        return path;
    }
    void ExpectEmpty() {
        EXPECT_FALSE(doc.m_bSongPresent);
        EXPECT_EQ(doc.m_song.TrackCount(), 0);
        EXPECT_TRUE(doc.m_TrackTable.empty());
        EXPECT_EQ(g_szSongPtrText, " Song Ptr");
    }
    // The demo open with one edit of row 1 made since: an undo level and the modified mark.
    void OpenEditedDemo() {
        ASSERT_TRUE(doc.OnOpenDocument(Demo()));
        doc.SetSongPointer(doc.m_nTicksPerMeasure, 0, 0);
        ASSERT_TRUE(doc.SaveUndo(1, false));
        doc.SelectTrack(kSelectOnly, 1);
        before = Image();
        ASSERT_FALSE(before.empty());
        for (auto& v : views) {
            v.calls.clear();
            v.loads = 0;
        }
        seq.calls.clear();
        messages.shown.clear();
    }
    // A failed open leaves that song, its name, its undo level and its panes as they were.
    void ExpectAsBefore(const std::string& what) {
        EXPECT_TRUE(doc.m_bSongPresent) << what;
        EXPECT_EQ(doc.PathName(), Demo()) << what;
        EXPECT_TRUE(doc.IsModified()) << what;
        EXPECT_TRUE(doc.OnUpdateEditUndo()) << what;
        EXPECT_EQ(Image(), before) << what;
        EXPECT_EQ(doc.m_nTracks, int(doc.m_TrackTable.size())) << what;
        EXPECT_EQ(Selected(), std::vector<int>{1}) << what;
        EXPECT_EQ(views[kNotesView].track, 1) << what;
        EXPECT_EQ(g_szSongPtrText, "2:1:0") << what;
        for (auto& v : views) EXPECT_TRUE(v.calls.empty()) << what << ": " << v.calls.front();
        for (auto& v : views) EXPECT_EQ(v.loads, 0) << what;
        EXPECT_TRUE(seq.calls.empty()) << what;
    }
    std::vector<uint8_t> Image() {
        std::vector<uint8_t> out;
        EXPECT_TRUE(doc.BuildFileImage(&out));
        return out;
    }
    fs::path dir;
    std::vector<uint8_t> before;
};

TEST_F(DocLoad, OpenLeavesRowZeroSelectedAndTheViewsUpdated) {
    std::vector<std::string> order;
    std::vector<int> toldOfTheLoad;  // at each view's initial update
    for (int i = 0; i < kDocViewCount; ++i)
        views[i].onInitialUpdate = [this, &order, &toldOfTheLoad, i] {
            order.push_back(std::to_string(i));
            toldOfTheLoad.push_back(views[i].loads);
        };
    ASSERT_TRUE(doc.OnOpenDocument(Good("format1.mid")));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(toldOfTheLoad, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_TRUE(doc.m_bSongPresent);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.m_nTracks, doc.m_song.GetInfo(kInfoRows));
    EXPECT_GE(doc.m_nMeasures, 1);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    EXPECT_EQ(doc.m_nSingleTrack, 0);
    EXPECT_EQ(views[kNotesView].track, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"2", "3", "0", "1"}));
    EXPECT_EQ(seq.calls.back(), "timebase " + std::to_string(doc.m_nDivision));
    EXPECT_EQ(g_nInsertDuration, doc.m_nTicksPerBeat - 1);
    EXPECT_EQ(doc.m_nUploadSysexState, doc.m_nSysexState);
}

// A row's name is read from its track: its first name text cut at 31 bytes or at a 0, a number
// where it has none, "---" where the track has no events or there is no track.
TEST_F(DocLoad, RowsShowTheNamesOfTheirTracks) {
    const std::string longName(40, 'n');
    const Bytes file = Smf(1, 96, {TrackBytes().End(),
                                   TrackBytes().Text(0, 3, "Bass").On(0, 60).Off(8, 60).End(),
                                   TrackBytes().On(0, 60).Off(8, 60).End(),
                                   TrackBytes().Text(0, 3, longName).On(0, 60).Off(8, 60).End(),
                                   TrackBytes().Text(0, 3, std::string("ab\0cd", 5)).On(0, 60).Off(8, 60).End(),
                                   TrackBytes().Text(0, 3, "Quiet").End(),
                                   TrackBytes().Text(0, 3, "").On(0, 60).Off(8, 60).End()});
    const std::string path = (dir / "names.mid").string();
    ASSERT_TRUE(WriteFileAtomically(path, file));
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_EQ(doc.m_nTracks, 6);
    const std::vector<std::string> names = {"Bass", "track 2", longName.substr(0, 31), "ab", "---", "track 6"};
    for (int r = 0; r < 6; ++r) EXPECT_EQ(doc.RowName(r), names[size_t(r)]) << r;
    EXPECT_EQ(doc.RowName(6), "---");
    EXPECT_EQ(doc.RowName(-1), "---");
}

TEST_F(DocLoad, RefusedFilesLeaveTheOpenSongAsItWas) {
    constexpr MessageIcon kBox = MessageIcon::kExclamation, kError = MessageIcon::kStop;
    struct Case {
        std::string path;
        int message;
        MessageIcon icon;
    } cases[] = {
        {(fs::path(QV_SMF_CORPUS) / "bad_header/not_mthd.mid").string(), IDS_IMPORT_ERROR, kBox},
        {(fs::path(QV_SMF_CORPUS) / "bad_data/truncated_event.mid").string(), IDS_IMPORT_ERROR, kBox},
        {(fs::path(QV_SMF_CORPUS) / "unrecognized/f4_at_2a.mid").string(), IDS_UNRECOGNIZED_DATA, kBox},
        {(fs::path(QV_SMF_CORPUS) / "format2/format2.mid").string(), IDS_FORMAT2_UNSUPPORTED, kBox},
        {(fs::path(QV_SMF_CORPUS) / "too_long/time_past_24_bits.mid").string(), IDS_FILE_TOO_LONG, kError},
        {SongOf(7680, 600), IDS_FILE_TOO_LONG, kError},  // 18,432,000 ticks although 600 measures are narrow enough
        {SongOf(120, 2000), IDS_FILE_TOO_LONG, kError},  // too wide for the panes
    };
    for (const auto& c : cases) {
        OpenEditedDemo();
        EXPECT_FALSE(doc.OnOpenDocument(c.path)) << c.path;
        ASSERT_EQ(messages.shown.size(), 1u) << c.path;
        EXPECT_EQ(messages.shown[0].id, c.message) << c.path;
        EXPECT_EQ(messages.shown[0].icon, c.icon) << c.path;
        ExpectAsBefore(c.path);
    }
    EXPECT_TRUE(doc.OnOpenDocument(SongOf(120, 1000)));  // 20,000 pixels fit
}

// What the user reads of each kind of refusal: the reason only where the kind has none of its own.
TEST(ImportMessage, EachRefusalKindGivesItsText) {
    auto refusal = [](SmfLoadError error, std::string reason, size_t offset = 0) {
        SmfLoadResult r;
        r.error = error;
        r.reason = std::move(reason);
        r.offset = offset;
        r.track = 1;
        return r;
    };
    const struct {
        SmfLoadResult result;
        std::string file;
        int id;
        std::string text;
        bool error;
    } cases[] = {
        {refusal(SmfLoadError::BadData, "damaged data"), "a.mid", IDS_IMPORT_ERROR, "Import Error\na.mid: damaged data", false},
        {refusal(SmfLoadError::NoMemory, "not enough memory"), "", IDS_IMPORT_ERROR, "Import Error\nnot enough memory", false},
        {refusal(SmfLoadError::TooLong, ""), "a.mid", IDS_FILE_TOO_LONG, "File is too long.", true},
        {refusal(SmfLoadError::Truncated, ""), "a.mid", IDS_IMPORT_ERROR, "Import Error\na.mid", false},
        {refusal(SmfLoadError::BadHeader, ""), "", IDS_IMPORT_ERROR, "Import Error", false},
        {refusal(SmfLoadError::Format2, "format"), "a.mid", IDS_FORMAT2_UNSUPPORTED,
         "Format 2 MIDI files are not supported.", false},
        {refusal(SmfLoadError::Unrecognized, "ignored", 0x1A2B), "a.mid", IDS_UNRECOGNIZED_DATA,
         "Unrecognized data at address 0x1A2B", false},
        {refusal(SmfLoadError::Unrecognized, "", 0), "", IDS_UNRECOGNIZED_DATA, "Unrecognized data at address 0x0", false},
    };
    for (const auto& c : cases) {
        const ImportMessage m = ImportFailureMessage(c.result, c.file);
        EXPECT_EQ(m.id, c.id) << c.text;
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.error, c.error) << c.text;
    }
}

// The fixed text, then the file's name and the reason on a line of their own.
TEST_F(DocLoad, AFileThatCannotBeOpenedSaysSo) {
    const std::string loop = (dir / "loop.mid").string(), fifo = (dir / "pipe.mid").string();
    fs::create_symlink("loop.mid", loop);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::pair<std::string, std::string>> cases = {
        {(dir / "missing.mid").string(), "No such file or directory"},
        {dir.string(), "it is a folder"},
        {"/dev/null", "it is a device"},
        {fifo, "it is a named pipe"},
        {loop, "Too many levels of symbolic links"},
    };
    if (::geteuid() != 0) {  // the superuser reads any file
        const std::string locked = SongOf(120, 4);
        fs::permissions(locked, fs::perms::none);
        cases.emplace_back(locked, "Permission denied");
    }
    for (const auto& [path, reason] : cases) {
        OpenEditedDemo();
        EXPECT_FALSE(doc.OnOpenDocument(path)) << path;
        ASSERT_EQ(messages.shown.size(), 1u) << path;
        EXPECT_EQ(messages.shown[0].text, "Can't open file.\n" + path + ": " + reason) << path;
        ExpectAsBefore(path);
    }
}

// Whatever the way a file is opened, a named pipe must not keep the open waiting for a writer.
// The open runs in a child with a deadline, so that a wait fails the test instead of hanging it.
TEST_F(DocLoad, ANamedPipeIsRefusedWithoutWaiting) {
    const std::string fifo = (dir / "pipe.mid").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            ::alarm(10);
            const bool opened = doc.OnOpenDocument(fifo);
            const bool said = messages.shown.size() == 1 && messages.shown[0].text.rfind("Can't open file.\n", 0) == 0;
            std::_Exit(!opened && said ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The reason follows the caption on a line of its own, after the file's name.
TEST_F(DocLoad, ImportErrorsNameTheFileAndTheReason) {
    const Bytes good = Smf(1, 96, {TrackBytes().End(), TrackBytes().On(0, 60).Off(8, 60).End()});
    struct Case {
        std::string name;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        {"empty.mid", {}, "the file is empty"},
        {"cut.mid", Bytes(good.begin(), good.end() - 5), "the file ends inside track 2"},
        {"smpte.mid", ReadAll((fs::path(QV_SMF_CORPUS) / "bad_division/smpte.mid").string()),
         "SMPTE time division is not supported"},
        {"zero.mid", ReadAll((fs::path(QV_SMF_CORPUS) / "bad_division/zero.mid").string()), "the time division is 0"},
        {"no_tracks.mid", ReadAll((fs::path(QV_SMF_CORPUS) / "bad_header/format1_no_tracks.mid").string()), "no tracks"},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        ASSERT_TRUE(WriteFileAtomically(path, c.bytes));
        messages.shown.clear();
        EXPECT_FALSE(doc.OnOpenDocument(path)) << c.name;
        ASSERT_EQ(messages.shown.size(), 1u) << c.name;
        EXPECT_EQ(messages.shown[0].id, IDS_IMPORT_ERROR) << c.name;
        EXPECT_EQ(messages.shown[0].text, "Import Error\n" + path + ": " + c.reason);
        ExpectEmpty();
    }
}

// A file larger than any song is refused from its size, before a byte of it is read.
TEST_F(DocLoad, AFileLargerThanAnySongIsRefusedAtOnce) {
    const std::string path = (dir / "huge.mid").string();
    const Bytes head = Smf(1, 96, {TrackBytes().End(), TrackBytes().End()});
    ASSERT_TRUE(WriteFileAtomically(path, head));
    ASSERT_EQ(::truncate(path.c_str(), off_t(3000000000LL)), 0);  // sparse: takes no room
    qv::mem::FailNthAllocation(1);  // an attempt to hold it would say "No memory" instead
    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_TRUE(qv::mem::FailureArmed());
    qv::mem::FailNthAllocation(0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Import Error\n" + path + ": the file is larger than any song (3000000000 bytes)");
    ExpectEmpty();
}

// A file of the largest size a song may have that does not start as a Standard MIDI File is
// refused on its first bytes, with the reader's message, before anything is allocated for it.
TEST_F(DocLoad, AHugeFileThatIsNoMidiFileIsRefusedOnItsFirstBytes) {
    const std::string path = (dir / "zeros.mid").string();
    ASSERT_TRUE(WriteFileAtomically(path, Bytes{}));
    ASSERT_EQ(::truncate(path.c_str(), off_t(qv::kMaxSongFileSize)), 0);  // sparse zeros
    qv::mem::FailNthAllocation(1);  // holding the image would say "No memory" instead
    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_TRUE(qv::mem::FailureArmed());
    qv::mem::FailNthAllocation(0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_IMPORT_ERROR);
    EXPECT_EQ(messages.shown[0].text, "Import Error\n" + path + ": it is not a Standard MIDI File");
    ExpectEmpty();
}

// A large file moves the progress bar while it is read, before the load's own steps.
TEST_F(DocLoad, ReadingALargeFileShowsProgress) {
    RecordingProgress progress;
    doc.SetProgress(&progress);
    Bytes file = Smf(1, 96, {TrackBytes().End(), TrackBytes().On(0, 60).Off(8, 60).End()});
    Bytes padding = {'X', 'F', 'I', 'H', 0x01, 0x00, 0x00, 0x00};  // an unknown chunk of 16 MiB
    padding.resize(padding.size() + (size_t(16) << 20));
    file.insert(file.begin() + 14, padding.begin(), padding.end());
    const std::string path = (dir / "large.mid").string();
    ASSERT_TRUE(WriteFileAtomically(path, file));
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.SetProgress(nullptr);
    ASSERT_GE(progress.calls.size(), 2u);
    EXPECT_EQ(progress.calls[0], "begin 32");
    EXPECT_EQ(progress.calls[1], "end");
    const auto load = std::find(progress.calls.begin(), progress.calls.end(), "begin 7");
    ASSERT_NE(load, progress.calls.end());
    EXPECT_EQ(std::count(progress.calls.begin(), load, "step"), 32);
    EXPECT_EQ(progress.Steps(), 32 + 7);

    // A small file goes straight to the load.
    progress.calls.clear();
    doc.SetProgress(&progress);
    ASSERT_TRUE(doc.OnOpenDocument(Demo()));
    doc.SetProgress(nullptr);
    EXPECT_EQ(progress.calls.front(), "begin 7");
}

TEST_F(DocLoad, NoMemoryForTheFileSaysSo) {
    OpenEditedDemo();
    qv::mem::FailNthAllocation(1);
    EXPECT_FALSE(doc.OnOpenDocument(Demo()));
    qv::mem::FailNthAllocation(0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_NO_MEMORY);
    ExpectAsBefore("no memory");
}

// The open gives back the file's pages track by track as the parse passes them: a page given back
// too early would read as zeros. Tracks of many pages, one whose length field is too small so
// that the next is found behind its end, format 0, and a file of some megabytes, read into large
// pages that the parse gives back in parts.
TEST_F(DocLoad, OpeningAFileGivesTheSongItsBytesLoadTo) {
    auto notes = [](int n, uint8_t ch) {
        TrackBytes t;
        t.Text(0, 3, "part").Sysex(0, 0xF0, {1, 2, 3, 0xF7}).Tempo(0, 400000 + ch);
        for (int i = 0; i < n; ++i) t.On(i % 3 ? 10 : 0, uint8_t(40 + i % 40), 90, ch).Cc(0, 7, uint8_t(i & 0x7F), ch).Off(5, uint8_t(40 + i % 40), ch);
        return t.End();
    };
    Bytes tracks = Smf(1, 480, {TrackBytes().Tempo(0, 500000).End(), notes(3000, 0), notes(1, 1), notes(5000, 2), notes(2500, 3)});
    // The second track's length field says 2 bytes; its events run on to its end-of-track event.
    size_t second = 14 + 8 + TrackBytes().Tempo(0, 500000).End().bytes().size();
    tracks[second + 4] = 0;
    tracks[second + 5] = 0;
    tracks[second + 6] = 0;
    tracks[second + 7] = 2;
    const Bytes large = Smf(1, 480, {TrackBytes().Tempo(0, 500000).End(), notes(130000, 0), notes(130000, 1), notes(130000, 2)});
    ASSERT_GT(large.size(), size_t(4) << 20);
    std::vector<std::pair<std::string, Bytes>> files = {
        {"tracks.mid", tracks}, {"format0.mid", Smf(0, 96, {notes(6000, 9)})}, {"large.mid", large}};
    for (const auto& entry : fs::directory_iterator(fs::path(QV_SMF_CORPUS) / "good"))
        files.push_back({entry.path().filename().string(), ReadAll(entry.path().string())});
    for (const auto& [name, bytes] : files) {
        std::string path = (dir / name).string();
        ASSERT_TRUE(WriteFileAtomically(path, bytes));
        CSong loaded;
        ASSERT_TRUE(loaded.LoadSmf(bytes.data(), bytes.size())) << name;
        ASSERT_TRUE(doc.OnOpenDocument(path)) << name;
        EXPECT_EQ(FirstDifference(ExactSong(loaded), ExactSong(doc.m_song)), "") << name;
        EXPECT_EQ(doc.m_song.m_pImageRelease, nullptr);
    }
}

TEST_F(DocLoad, SaveAndOpenAgainGivesTheSameSong) {
    ASSERT_TRUE(doc.OnOpenDocument(Demo()));
    auto before = CanonSong(doc.m_song);
    std::string path = (dir / "saved.mid").string();
    ASSERT_TRUE(doc.OnSaveDocument(path));
    auto first = ReadAll(path);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(FirstDifference(before, CanonSong(doc.m_song)), "");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_TRUE(ReadAll(path) == first);  // saving twice adds nothing
}

TEST_F(DocLoad, PasteOfACopyIsTheSameSong) {
    ASSERT_TRUE(doc.OnOpenDocument(Good("sysex_split.mid")));
    auto before = CanonSong(doc.m_song);
    doc.OnEditCopy();
    ASSERT_TRUE(doc.OnUpdateEditPaste());

    allowClose = false;  // the user cancels closing the open song: nothing is pasted
    doc.OnEditPaste();
    EXPECT_EQ(frame.sent, std::vector<int>{kCmdFileNew});
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(views[kNotesView].loads, 1);  // the open's alone

    allowClose = true;
    doc.OnEditPaste();
    ASSERT_TRUE(doc.m_bSongPresent);
    EXPECT_EQ(FirstDifference(before, CanonSong(doc.m_song)), "");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(Selected(), std::vector<int>{0});
    EXPECT_TRUE(views[kNotesView].Has("now"));
    EXPECT_EQ(views[kNotesView].loads, 2);

    // The meta events the song keeps as they came go through the clipboard as well.
    ASSERT_TRUE(doc.OnOpenDocument(Good("meta_events.mid")));
    before = CanonSong(doc.m_song);
    ASSERT_GE(doc.m_song.m_nTextCount, 8);
    doc.OnEditCopy();
    doc.OnEditPaste();
    EXPECT_EQ(FirstDifference(before, CanonSong(doc.m_song)), "");
}

TEST_F(DocLoad, PasteFailures) {
    clipboard.hasSong = true;
    clipboard.openFails = true;
    doc.OnEditPaste();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_CLIPBOARD_ERROR);

    clipboard.openFails = false;
    clipboard.data = {'M', 'T', 'h', 'd', 0};
    doc.OnEditPaste();
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].id, IDS_IMPORT_ERROR);
    ExpectEmpty();

    clipboard.data = ReadAll(SongOf(120, 2000));
    doc.OnEditPaste();
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(messages.shown[2].id, IDS_FILE_TOO_LONG);
    ExpectEmpty();
    EXPECT_FALSE(doc.IsModified());

    for (auto& v : views) EXPECT_EQ(v.loads, 0);  // no song was taken

    clipboard.registered = false;
    EXPECT_FALSE(doc.OnUpdateEditPaste());
}

}  // namespace
}  // namespace qv::testing
