/*
 * Exercises document saving, copying and the atomic file writer against real files in a temporary
 * folder of each test's own. The DocFile fixture makes that folder fresh in SetUp and removes it
 * in TearDown, so Names can assert that nothing but the expected files is left beside a saved one.
 * Several tests fork a child that writes and is then killed, by a signal, a file size limit or a
 * step hook, after which the parent checks that the old file or a kept copy still yields a whole
 * song. Other tests check that permission bits, ownership, hard links and symbolic links survive a
 * save, and that a song which could not be opened again is refused before anything is written.
 */
#include <grp.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "document/testing/doc_fixture.h"
#include "resources/strings.h"
#include "songmodel/save_copy.h"
#include "songmodel/smf_writer.h"
#include "songmodel/testing/file_size_limit.h"
#include "songmodel/testing/smf_builder.h"
#include "songmodel/testing/song_canon.h"

namespace qv::testing {
namespace {

class DocFile : public DocFixture {
protected:
    // The folder name joins the test's name and the process id, so no two tests or runs share one;
    // anything left there by an earlier run is removed before the folder is made again.
    void SetUp() override {
        DocFixture::SetUp();
        dir = std::filesystem::path(::testing::TempDir()) /
              (std::string("docfile_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        DocFixture::TearDown();
    }
    // Reads the whole file as bytes; a path that cannot be opened gives an empty vector, since the
    // failed stream yields no characters.
    std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // The stream is a temporary, so it is flushed and closed before chmod runs; the mode is set
    // afterwards because a mode given at creation would be narrowed by the umask.
    void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes, mode_t mode) {
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    }
    // Keeps the permission, set-id and sticky bits only; a path that cannot be examined gives 0,
    // which no expected mode equals.
    static mode_t ModeOf(const std::filesystem::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // Sorted so that the comparisons with expected name lists do not depend on the order the
    // directory returns.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path dir;
};

// The file must hold exactly what a fresh BuildFileImage produces, and the document must take the
// path as its own name.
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

// The folder "no" does not exist, so the file cannot be created; the message must begin with the
// write-failure wording.
TEST_F(DocFile, FailedSaveSaysSoAndStaysModified) {
    LoadThree();
    doc.SetModifiedFlag();
    EXPECT_FALSE(doc.OnSaveDocument((dir / "no" / "such.mid").string()));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_CANT_WRITE_FILE);
    EXPECT_EQ(messages.shown[0].text.rfind("Can't write file", 0), 0u);
}

// A write that fails while the image is handed to the file is a failure to write, not to make
// the image, and the old file stays.
TEST_F(DocFile, AWriteFailingMidwaySaysWhyAndKeepsTheOldFile) {
    LoadThree();
    doc.SetModifiedFlag();
    const auto path = dir / "song.mid";
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteBytes(path, old, 0644);
    {
        // With a 20-byte limit the write fails partway; the message must carry the EFBIG text, and
        // the old three-byte file must stay with no temporary file beside it.
        FileSizeLimit limit(20);
        EXPECT_FALSE(doc.OnSaveDocument(path.string()));
    }
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_CANT_WRITE_FILE);
    EXPECT_NE(messages.shown[0].text.find(std::strerror(EFBIG)), std::string::npos) << messages.shown[0].text;
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(Names(), std::vector<std::string>{"song.mid"});
}

TEST_F(DocFile, AReadOnlyFileIsRefusedAndLeftAsItWas) {
    LoadThree();
    doc.SetModifiedFlag();
    const auto path = dir / "locked.mid";
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    // Mode 0444 makes the file read-only; a refused save must leave its bytes, its mode and the
    // folder exactly as they were.
    WriteBytes(path, old, 0444);
    EXPECT_FALSE(doc.OnSaveDocument(path.string()));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_CANT_WRITE_FILE);
    EXPECT_EQ(messages.shown[0].text.rfind("Can't write file", 0), 0u);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(ModeOf(path), mode_t(0444));
    EXPECT_EQ(Names(), std::vector<std::string>{"locked.mid"});
}

TEST_F(DocFile, AReplacedFileKeepsItsPermissionBitsAndNothingIsLeftBeside) {
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    // Both kinds of temporary file are tried against three existing modes; each time the replaced
    // file must take on the old file's mode, not a default one.
    for (auto kind : {TempFileKind::Unnamed, TempFileKind::Named}) {
        for (mode_t mode : {mode_t(0640), mode_t(0604), mode_t(0600)}) {
            const auto path = dir / "song.mid";
            WriteBytes(path, {9}, mode);
            std::string error;
            ASSERT_TRUE(WriteFileAtomically(path.string(), bytes, &error, kind)) << error;
            EXPECT_EQ(ReadFile(path), bytes);
            EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
            EXPECT_EQ(Names(), std::vector<std::string>{"song.mid"});
        }
        // A new file gets the mode the user's mask allows.
        const auto fresh = dir / "new.mid";
        // A umask of 027 strips group write and every bit for others, so the new file is expected
        // at 0640; the previous mask is put back right after.
        const mode_t mask = ::umask(027);
        ASSERT_TRUE(WriteFileAtomically(fresh.string(), bytes, nullptr, kind));
        ::umask(mask);
        EXPECT_EQ(ReadFile(fresh), bytes);
        EXPECT_EQ(ModeOf(fresh), mode_t(0640));
        std::filesystem::remove(fresh);
    }
}

TEST_F(DocFile, ASaveKilledMidwayLeavesTheOldFileAndNothingElse) {
    const auto path = dir / "song.mid";
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteBytes(path, old, 0644);
    for (bool replace : {true, false}) {
        const auto target = replace ? path : dir / "new.mid";
        // Both replacing song.mid and creating new.mid are tried; in either case only song.mid
        // with its old bytes may remain.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // Core dumps are turned off and SIGXFSZ set back to its default action, so crossing the
        // limit ends the child by that signal, which the parent checks, and leaves no core file in
        // the folder.
        if (child == 0) {
            // The file size limit kills the writer once its file grows past 64 KB.
            const rlimit size{64 * 1024, 64 * 1024}, core{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &size);
            ::setrlimit(RLIMIT_CORE, &core);
            ::signal(SIGXFSZ, SIG_DFL);
            WriteFileAtomically(target.string(), std::vector<uint8_t>(1 << 20, 0x55));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that exits normally never reached the limit, so the checks after it would prove
        // nothing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the save was not killed midway";
        EXPECT_EQ(ReadFile(path), old);
        EXPECT_EQ(Names(), std::vector<std::string>{"song.mid"});
    }
}

// A save killed where the file system has no unnamed files leaves its temporary file; the next
// save of the file removes it, but not one that a save still running holds.
TEST_F(DocFile, TheNextSaveRemovesWhatAKilledOneLeft) {
    const auto path = dir / "song.mid";
    WriteBytes(path, {'o', 'l', 'd'}, 0644);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Hands 64 KB to the sink and then kills its own process with SIGKILL, which cannot be
        // caught, so the named temporary file stays on disk.
        auto killedMidway = [](const ByteSink& put) {
            const std::vector<uint8_t> half(1 << 16, 7);
            put(half.data(), half.size());
            ::raise(SIGKILL);
            return false;
        };
        WriteFileAtomically(path.string(), killedMidway, nullptr, TempFileKind::Named);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(Names().size(), 2u) << "the killed save left its temporary file";
    // A file named the way a save names its temporary file, held below under an exclusive flock as
    // a running save holds its own; the saves that follow must remove the killed save's file but
    // keep this locked one.
    const auto running = dir / (SaveTempPrefix("song.mid") + "abcdef" + kSaveTempSuffix);
    const int held = ::open(running.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Both kinds of save must clear the unlocked leftover, whatever kind of temporary file they
    // use themselves.
    for (auto kind : {TempFileKind::Named, TempFileKind::Unnamed})
        ASSERT_TRUE(WriteFileAtomically(path.string(), {'n', 'e', 'w'}, nullptr, kind));
    EXPECT_EQ(Names(), (std::vector<std::string>{running.filename().string(), "song.mid"}));
    ::close(held);
    // Closing the descriptor released the lock, so this save removes that file too.
    ASSERT_TRUE(WriteFileAtomically(path.string(), {'n', 'e', 'w'}));
    EXPECT_EQ(Names(), std::vector<std::string>{"song.mid"});
}

// Step at which the child's in-place save hook raises SIGKILL; -1 matches no step. It is a global
// so the lambda installed as g_pInPlaceSaveStep reads it without capturing anything, and it is set
// before each fork so the child inherits it.
int g_nKillAtStep = -1;

// Saves over the file itself (it has a second name) killed at each step of the save in turn: the
// file, under either name, then opens as the old song or the new one every time, the old one
// through the copy the open offers, which the next save takes away.
TEST_F(DocFile, AnInPlaceSaveKilledAtAnyStepLosesNeitherSong) {
    TrackBytes notes;
    // 30000 notes, each an on and an off one tick apart, make the new song large; for example i =
    // 61 gives note 31 at velocity 62.
    for (int i = 0; i < 30000; ++i) notes.On(i ? 1 : 0, uint8_t(30 + i % 60), uint8_t(1 + i % 120)).Off(1, uint8_t(30 + i % 60));
    const Bytes newFile = Smf(1, 96, {TrackBytes().Tempo(0, 500000).End(), notes.End()});
    LoadThree();
    std::vector<uint8_t> oldImage;
    ASSERT_TRUE(doc.BuildFileImage(&oldImage));
    // Both songs are loaded back from their images and reduced by CanonSong, so a reopened file
    // can be matched to either by content rather than by bytes.
    CSong oldSong, newSong;
    ASSERT_TRUE(oldSong.LoadSmf(oldImage.data(), oldImage.size()));
    ASSERT_TRUE(newSong.LoadSmf(newFile.data(), newFile.size()));
    const auto oldCanon = CanonSong(oldSong), newCanon = CanonSong(newSong);
    // The document now holds the new song, and its own image, not newFile, is what a finished save
    // writes.
    ASSERT_TRUE(doc.LoadSongImage(newFile.data(), newFile.size()));
    std::vector<uint8_t> newImage;
    ASSERT_TRUE(doc.BuildFileImage(&newImage));
    ASSERT_GT(newImage.size(), size_t(3) << 16);  // written over several pieces

    const auto path = dir / "song.mid", other = dir / "other.mid";
    // Folder under the test's state home where an in-place save keeps a copy of the old song;
    // after every round it must be gone or empty.
    const auto copies = std::filesystem::path(stateHome) / "BALIMT/QV30/unfinished-saves";
    int step = 0;
    // Each round puts back the old file with a second hard-linked name and kills the save one step
    // later than before; the loop stops at the first step number the save runs past to completion.
    for (;; ++step) {
        std::filesystem::remove(path);
        std::filesystem::remove(other);
        WriteBytes(path, oldImage, 0644);
        std::filesystem::create_hard_link(path, other);
        g_nKillAtStep = step;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child's save calls this hook at each of its numbered steps, and at the chosen
            // one the child kills itself.
            g_pInPlaceSaveStep = [](int at) {
                if (at == g_nKillAtStep) ::raise(SIGKILL);
            };
            ::_exit(doc.OnSaveDocument(path.string()) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that finished must have saved successfully; any other end must be the SIGKILL
        // raised by the hook.
        const bool finished = WIFEXITED(status);
        if (finished) ASSERT_EQ(WEXITSTATUS(status), 0);
        else ASSERT_EQ(WTERMSIG(status), SIGKILL);
        const auto bytes = ReadFile(path);
        // whole holds when the file is exactly one of the two images; otherwise the save stopped
        // between them.
        const bool whole = bytes == oldImage || bytes == newImage;
        // The file is opened under both names, other first, by a fresh document whose every
        // question is answered yes, so a file that is neither song is answered by the kept copy.
        for (const auto& name : {other, path}) {
            CQV130Doc opened;
            RecordingMessages answers;
            answers.answer = true;
            opened.SetMessageSink(&answers);
            ASSERT_TRUE(opened.OnOpenDocument(name.string())) << step;
            const auto got = CanonSong(opened.m_song);
            EXPECT_TRUE(got == oldCanon || got == newCanon) << "killed at step " << step;
            // Only a file that is neither song is answered by the copy.
            EXPECT_EQ(answers.asked.size(), whole ? 0u : 1u) << step;
            EXPECT_EQ(opened.IsModified(), !whole) << step;
            // A file that is neither song must yield the old one, and the question asked must name
            // the copies folder.
            if (!whole) {
                EXPECT_EQ(got, oldCanon) << step;
                EXPECT_NE(answers.asked[0].find(copies.string()), std::string::npos) << answers.asked[0];
            }
            // Done once per round, under the main name; afterwards the hard-linked name must read
            // the old image again.
            if (name == path && !whole) {
                // Saving the copy's song puts the old file back and the copy goes.
                ASSERT_TRUE(opened.OnSaveDocument(path.string()));
                EXPECT_EQ(ReadFile(other), oldImage);
            }
        }
        // No copy may remain after a round, and the folder holds just the two names whatever step
        // the save was killed at.
        EXPECT_TRUE(!std::filesystem::exists(copies) || std::filesystem::is_empty(copies)) << step;
        EXPECT_EQ(Names(), (std::vector<std::string>{"other.mid", "song.mid"})) << step;
        if (finished) break;
    }
    // More than six kill points were passed before a save finished, so the hook is reached at that
    // many steps at least.
    EXPECT_GT(step, 6);
    g_nKillAtStep = -1;
}

// A save keeps the names a file has: the other names of a hard-linked file see the new song, and
// a symbolic link that leads to no file yet stays a link to the file the save makes.
TEST_F(DocFile, ASaveKeepsEveryNameOfTheFile) {
    LoadThree();
    std::vector<uint8_t> image;
    ASSERT_TRUE(doc.BuildFileImage(&image));
    for (auto kind : {TempFileKind::Unnamed, TempFileKind::Named}) {
        const auto path = dir / "song.mid", other = dir / "other.mid";
        WriteBytes(path, {'o', 'l', 'd'}, 0640);
        // The hard link gives the file a second name that must see each successful write and no
        // failed one.
        std::filesystem::create_hard_link(path, other);
        // An image that cannot be finished touches neither name.
        auto unfinished = [](const ByteSink& put) {
            const uint8_t half[] = {'n', 'e'};
            put(half, sizeof half);
            return false;
        };
        // The sink returns false after two bytes, so the write fails and neither name may change.
        EXPECT_FALSE(WriteFileAtomically(path.string(), unfinished, nullptr, kind));
        EXPECT_EQ(ReadFile(other), (std::vector<uint8_t>{'o', 'l', 'd'}));
        ASSERT_TRUE(WriteFileAtomically(path.string(), image, nullptr, kind));
        EXPECT_EQ(ReadFile(other), image);
        // A link count still of 2 and the old mode show that path was written as the same file,
        // not replaced by a new one.
        EXPECT_EQ(std::filesystem::hard_link_count(path), 2u);
        EXPECT_EQ(ModeOf(path), mode_t(0640));
        EXPECT_EQ(Names(), (std::vector<std::string>{"other.mid", "song.mid"}));
        std::filesystem::remove(path);
        std::filesystem::remove(other);

        // chain leads to link, which leads to sub/new.mid, a file not yet there; the save must
        // follow both links and create that file while both names stay symbolic links.
        const auto link = dir / "link.mid", chain = dir / "chain.mid";
        std::filesystem::create_directory(dir / "sub");
        std::filesystem::create_symlink("sub/new.mid", link);
        std::filesystem::create_symlink("link.mid", chain);
        ASSERT_TRUE(WriteFileAtomically(chain.string(), image, nullptr, kind));
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_TRUE(std::filesystem::is_symlink(chain));
        EXPECT_EQ(ReadFile(dir / "sub" / "new.mid"), image);
        EXPECT_EQ(Names(), (std::vector<std::string>{"chain.mid", "link.mid", "sub"}));
        std::filesystem::remove_all(dir / "sub");
        std::filesystem::remove(link);
        std::filesystem::remove(chain);
    }
}

// Two users who are neither of them the superuser share a group: one saves over the other's
// group-writable file. The file must stay its owner's, in a folder where the saver may make files
// and in one where he may not; a file he may only read is refused and left alone.
TEST_F(DocFile, SavingOverAnotherUsersFileLeavesItHis) {
    // Changing file owners and taking other user ids needs root; without it the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "acting as two other users needs the superuser";
    // Ids that name no account and no group here, so that nothing but this test's files has them.
    auto freeId = [](bool group, unsigned from) {
        // Scans 1000 ids upward from the given one; 0 means none was free, which the check below
        // treats as a reason to skip.
        for (unsigned id = from; id < from + 1000; ++id)
            if (group ? !::getgrgid(gid_t(id)) : !::getpwuid(uid_t(id))) return id;
        return 0u;
    };
    // The saver's search starts one past the owner's id, so the two ids always differ.
    const uid_t owner = freeId(false, 61000), saver = freeId(false, owner + 1);
    const gid_t shared = freeId(true, 61000);
    if (!owner || !saver || !shared) GTEST_SKIP() << "no free user or group ids";
    LoadThree();
    std::vector<uint8_t> image;
    ASSERT_TRUE(doc.BuildFileImage(&image));
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    // Saves path as the saver: 0 saved, 1 refused, anything else a fault.
    auto saveAs = [&](const std::filesystem::path& path) {
        const pid_t child = ::fork();
        if (child == 0) {
            const gid_t groups[] = {shared};
            // The saver's own folder for what an in-place save keeps.
            const std::string state = stateHome + "_saver";
            // Exit code 3 marks a failure to set up the child, which the caller sees as neither
            // saved nor refused.
            if (::mkdir(state.c_str(), 0700) != 0 && errno != EEXIST) ::_exit(3);
            if (::chown(state.c_str(), saver, shared) != 0 || ::setenv("XDG_STATE_HOME", state.c_str(), 1) != 0)
                ::_exit(3);
            // Groups and group ids are changed before the user id, since after setresuid drops
            // root the child could no longer change them.
            if (::setgroups(1, groups) != 0 || ::setresgid(shared, shared, shared) != 0 ||
                ::setresuid(saver, saver, saver) != 0)
                ::_exit(3);
            ::_exit(doc.OnSaveDocument(path.string()) ? 0 : 1);
        }
        int status = 0;
        // A failed fork, a failed wait or a child ended by a signal all give -1.
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    };
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
        bool saved;
    } cases[] = {
        {"the saver may make files beside it", 02775, 0664, true},
        {"the saver may not make files beside it", 0755, 0664, true},
        {"the saver may only read it", 02775, 0644, false},
    };
    // 02775 lets the shared group make files in the folder and gives new files its group; 0755
    // lets only root make files there. The third case's 0644 file is not writable by the group.
    for (const Case& c : cases) {
        const auto folder = dir / "shared";
        std::filesystem::create_directory(folder);
        // The folder belongs to root but is in the shared group, so only its mode decides whether
        // the saver may make files there.
        ASSERT_EQ(::chown(folder.c_str(), 0, shared), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const auto path = folder / "song.mid";
        WriteBytes(path, old, c.fileMode);
        ASSERT_EQ(::chown(path.c_str(), owner, shared), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);

        // The saver must save exactly where the file is group-writable, whether or not the folder
        // lets him make files.
        EXPECT_EQ(saveAs(path), c.saved ? 0 : 1) << c.what;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << c.what;
        // Owner, group, mode and a folder holding only the one file together show that the save
        // wrote into the owner's file rather than leaving a file of the saver's in its place.
        EXPECT_EQ(st.st_uid, owner) << c.what;
        EXPECT_EQ(st.st_gid, shared) << c.what;
        EXPECT_EQ(st.st_mode & 07777, c.fileMode) << c.what;
        EXPECT_EQ(ReadFile(path), c.saved ? image : old) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << c.what;
        std::filesystem::remove_all(folder);
    }
}

// Without a song Copy is disabled; after a copy the clipboard holds the same bytes a save would
// write, and copying leaves the document unmodified.
TEST_F(DocFile, CopyPutsTheFileImageOnTheClipboard) {
    EXPECT_FALSE(doc.OnUpdateEditCopy());  // no song
    LoadThree();
    ASSERT_TRUE(doc.OnUpdateEditCopy());
    doc.OnEditCopy();
    std::vector<uint8_t> image;
    ASSERT_TRUE(doc.BuildFileImage(&image));
    EXPECT_EQ(clipboard.data, image);
    EXPECT_FALSE(doc.IsModified());

    // A clipboard that cannot be opened gives exactly one clipboard error, and once registered is
    // false Copy is disabled.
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
        // Each case loads one track holding a single note that ends at noteEnd; a track index of
        // 65534 is refused as too many tracks.
        t.push_back(MakeTrack(c.trackIndex, {N(c.noteEnd - 100, 60, 100)}, c.noteEnd));
        Load(std::move(t));
        // The length is forced to end in every case, so only the note's end or the track index
        // decides the outcome; ReadSongInfo takes the new length in.
        doc.m_song.m_nLength = int(end);
        doc.ReadSongInfo();
        doc.SetModifiedFlag();
        auto path = dir / "out.mid";
        std::filesystem::remove(path);
        // Save and Copy both run, so each refusal must show its message once for each of them.
        bool saved = doc.OnSaveDocument(path.string());
        doc.OnEditCopy();
        if (!c.message) {
            EXPECT_TRUE(saved) << c.what;
            EXPECT_TRUE(messages.shown.empty()) << c.what;
            // The saved file is opened by a second document with its own message sink, which must
            // stay empty, and the copied bytes must equal the file's.
            CQV130Doc reopened;
            RecordingMessages reopenMessages;
            reopened.SetMessageSink(&reopenMessages);
            EXPECT_TRUE(reopened.OnOpenDocument(path.string())) << c.what;
            EXPECT_TRUE(reopenMessages.shown.empty()) << c.what;
            EXPECT_EQ(clipboard.data, ReadFile(path)) << c.what;
            continue;
        }
        EXPECT_FALSE(saved) << c.what;
        EXPECT_TRUE(doc.IsModified()) << c.what;
        // The path was removed before the save, so a refused save must not create it.
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
        ASSERT_EQ(messages.shown.size(), 2u) << c.what;  // Save, then Copy
        EXPECT_EQ(messages.shown[0].id, c.message) << c.what;
        EXPECT_EQ(messages.shown[1].id, c.message) << c.what;
        clipboard.data.clear();
    }
}

}  // namespace
}  // namespace qv::testing
