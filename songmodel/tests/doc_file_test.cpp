/*
 * Tests the document's save and clipboard copy. Each test gets its own empty directory under the
 * test temp dir, loads a song through the DocFixture helpers, and checks the written file or
 * clipboard bytes against BuildFileImage, along with the modified flag and the messages the
 * fixture's sink recorded. A table-driven test checks that a note past the song's length and too
 * many tracks are refused by both Save and Copy with the same message, while a song just within
 * the limit saves and opens again without messages.
 */
#include <filesystem>
#include <fstream>

#include "doc_fixture.h"
#include "resources/strings.h"

namespace qv::testing {
namespace {

class DocFile : public DocFixture {
protected:
    void SetUp() override {
        DocFixture::SetUp();
        // Named after the current test so that tests never share files, and emptied first so that
        // a leftover from an earlier run cannot satisfy a check.
        dir = std::filesystem::path(::testing::TempDir()) /
              (std::string("docfile_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        DocFixture::TearDown();
    }
    std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        // Reads the whole file as bytes; a file that cannot be opened yields an empty vector.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir;
};

TEST_F(DocFile, SaveWritesTheImageAndClearsModified) {
    LoadThree();
    doc.SetModifiedFlag();
    auto path = dir / "out.mid";
    ASSERT_TRUE(doc.OnSaveDocument(path.string()));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.PathName(), path.string());
    std::vector<uint8_t> image;
    ASSERT_TRUE(doc.BuildFileImage(&image));
    EXPECT_EQ(ReadFile(path), image);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DocFile, FailedSaveSaysSoAndStaysModified) {
    LoadThree();
    doc.SetModifiedFlag();
    // The "no" directory is never created, so the write fails; the text check uses rfind at 0 as a
    // prefix test.
    EXPECT_FALSE(doc.OnSaveDocument((dir / "no" / "such.mid").string()));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_CANT_WRITE_FILE);
    EXPECT_EQ(messages.shown[0].text.rfind("Can't write file", 0), 0u);
}

TEST_F(DocFile, CopyPutsTheFileImageOnTheClipboard) {
    EXPECT_FALSE(doc.OnUpdateEditCopy());  // no song
    LoadThree();
    ASSERT_TRUE(doc.OnUpdateEditCopy());
    doc.OnEditCopy();
    std::vector<uint8_t> image;
    ASSERT_TRUE(doc.BuildFileImage(&image));
    EXPECT_EQ(clipboard.data, image);
    EXPECT_FALSE(doc.IsModified());

    // Copy with a clipboard that fails to open must show exactly one message; once the fixture
    // clipboard is marked unregistered, the update handler disables Copy.
    clipboard.openFails = true;
    doc.OnEditCopy();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_CLIPBOARD_ERROR);
    clipboard.registered = false;
    EXPECT_FALSE(doc.OnUpdateEditCopy());
}

TEST_F(DocFile, SaveAndCopyRefuseASongThatWouldNotOpenAgain) {
    // The widest song the panes allow, its last note ending at the song's end: it saves, and opens.
    const long widest = g_nMaxExtent / kMinMeasureWidth;
    // The case end, in ticks, is widest times 480.
    const uint32_t end = uint32_t(widest * 480);
    struct Case {
        const char* what;
        uint32_t noteEnd;
        int trackIndex;
        int message;  // 0: saved
    } cases[] = {
        {"note ends at the song's end", end, 0, 0},
        {"note ends a tick later", end + 1, 0, IDS_SONG_TOO_LONG_TO_SAVE},
        {"too many tracks", 480, 65534, IDS_TOO_MANY_TRACKS},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<CMidiTrack>> t;
        // Each case is one track with a single 100-tick note ending at noteEnd, and the track's
        // end record is at noteEnd.
        t.push_back(MakeTrack(c.trackIndex, {N(c.noteEnd - 100, 60, 100)}, c.noteEnd));
        Load(std::move(t));
        // The length is set to end after loading, so the end + 1 case holds a note one tick past
        // the song's length.
        doc.m_song.m_nLength = int(end);
        doc.ReadSongInfo();
        doc.SetModifiedFlag();
        auto path = dir / "out.mid";
        // Removed so that the existence check after a refused save cannot see a file from an
        // earlier case.
        std::filesystem::remove(path);
        bool saved = doc.OnSaveDocument(path.string());
        // Copy runs in every case, which is why a refused case shows two messages.
        doc.OnEditCopy();
        if (!c.message) {
            EXPECT_TRUE(saved) << c.what;
            EXPECT_TRUE(messages.shown.empty()) << c.what;
            CQV130Doc reopened;
            RecordingMessages reopenMessages;
            reopened.SetMessageSink(&reopenMessages);
            EXPECT_TRUE(reopened.OnOpenDocument(path.string())) << c.what;
            EXPECT_TRUE(reopenMessages.shown.empty()) << c.what;
            // In a saved case, the clipboard holds exactly the bytes that were saved.
            EXPECT_EQ(clipboard.data, ReadFile(path)) << c.what;
            continue;
        }
        EXPECT_FALSE(saved) << c.what;
        EXPECT_TRUE(doc.IsModified()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
        ASSERT_EQ(messages.shown.size(), 2u) << c.what;  // Save, then Copy
        EXPECT_EQ(messages.shown[0].id, c.message) << c.what;
        EXPECT_EQ(messages.shown[1].id, c.message) << c.what;
        clipboard.data.clear();
    }
}

}  // namespace
}  // namespace qv::testing
