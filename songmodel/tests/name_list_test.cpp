/*
 * Tests how qv::CNameList turns a list file into names. The fixture points the global
 * qv::g_szAppDir at a temporary folder of its own and restores it afterwards, and the tests write
 * list files there before building a list. The cases cover a missing file, which gives default
 * names, and files that are not regular, which give the defaults without blocking. They also cover
 * names cut to 31 bytes at whole UTF-8 characters, with a byte order mark accepted, and list names
 * with a folder part, which fall back to a default file. The last test reads the shipped lists
 * from the folder given by QV_NAMELIST_DIR.
 */
#include "songmodel/name_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

class NameListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ctest runs tests in parallel processes: one folder per test.
        m_dir = std::filesystem::path(::testing::TempDir()) /
                (std::string("namelists_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The "sub" folder must exist before a test writes sub/evil.prg, because std::ofstream
        // does not create folders.
        std::filesystem::create_directories(m_dir / "sub");
        // The old value is kept because g_szAppDir is process-wide state that other tests in the
        // same process read; TearDown puts it back.
        m_saved = qv::g_szAppDir;
        qv::g_szAppDir = m_dir.string() + "/";
    }
    void TearDown() override {
        // The global is restored before the folder is removed, so no code is left pointing at a
        // deleted path.
        qv::g_szAppDir = m_saved;
        std::filesystem::remove_all(m_dir);
    }
    // The path is relative to the test's folder; if a folder in it is missing, the stream fails
    // and writes nothing, without any error.
    void Write(const std::string& rel, const std::string& text) { std::ofstream(m_dir / rel) << text; }

    std::filesystem::path m_dir;
    std::string m_saved;
};

TEST_F(NameListTest, MissingFileGivesNumbersOrControllerNames) {
    // The second argument picks the controller style of default; it is the only difference between
    // the two lists here.
    qv::CNameList programs("none.prg", false), controllers("none.ctl", true);
    EXPECT_STREQ(programs.GetName(0), "0");
    EXPECT_STREQ(programs.GetName(127), "127");
    EXPECT_STREQ(controllers.GetName(7), "Controller 7");
    // Any number outside 0..127 gives "-" for both kinds of list, whether it is negative or far
    // too large.
    for (int n : {-1, 128, 1000}) {
        EXPECT_STREQ(programs.GetName(n), "-");
        EXPECT_STREQ(controllers.GetName(n), "-");
    }
}

// A list whose file was replaced by a named pipe, a folder or a device gives the default names at
// once; the pipe must not hold start-up waiting for a writer (the child has a deadline).
TEST_F(NameListTest, AFileThatIsNotRegularGivesTheDefaultsWithoutWaiting) {
    ASSERT_EQ(::mkfifo((m_dir / "pipe.prg").c_str(), 0600), 0);
    std::filesystem::create_directory(m_dir / "dir.prg");
    std::filesystem::create_symlink("/dev/zero", m_dir / "zero.prg");
    // The block runs in a child process: alarm(10) ends it with SIGALRM if opening the pipe
    // blocks, and that fails ExitedWithCode(0); std::_Exit skips destructors and atexit handlers
    // in the child.
    EXPECT_EXIT(
        {
            ::alarm(10);
            bool all = true;
            for (const char* name : {"pipe.prg", "dir.prg", "zero.prg"}) {
                qv::CNameList list(name, false);
                all = all && std::strcmp(list.GetName(5), "5") == 0;
            }
            std::_Exit(all ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(NameListTest, ReadsKeysAndCutsLongNames) {
    // Key 5 holds 40 bytes, and only the first 31 are kept.
    Write("my.prg", "[List]\n0=Piano\n5=" + std::string(40, 'E') + "\n");
    qv::CNameList list("my.prg", false);
    EXPECT_STREQ(list.GetName(0), "Piano");
    EXPECT_EQ(std::string(list.GetName(5)), std::string(31, 'E'));
    // Key 1 is not in the file, so it falls back to its number.
    EXPECT_STREQ(list.GetName(1), "1");
    EXPECT_EQ(list.FileName(), "my.prg");
}

TEST_F(NameListTest, AcceptsAByteOrderMarkAndCutsWholeCharacters) {
    // 15 two-byte characters are 30 bytes: a 16th would reach past the 31 that a name holds.
    std::string umlauts;
    for (int i = 0; i < 16; ++i) umlauts += "\xC3\xBC";
    // Entry 2 is one byte plus 32 bytes of umlauts: 1 + 15*2 = 31 fits exactly, while a 16th
    // character would need 33.
    Write("utf8.prg", "\xEF\xBB\xBF[List]\n0=Fl\xC3\xBCgelhorn\n1=" + umlauts + "\n2=a" + umlauts + "\n");
    qv::CNameList list("utf8.prg", false);
    EXPECT_STREQ(list.GetName(0), "Fl\xC3\xBCgelhorn");
    EXPECT_EQ(std::string(list.GetName(1)), umlauts.substr(0, 30));
    EXPECT_EQ(std::string(list.GetName(2)), "a" + umlauts.substr(0, 30));
    EXPECT_STREQ(list.GetName(3), "3");
}

TEST_F(NameListTest, NamesWithAFolderPartFallBackToTheDefault) {
    Write("gm.prg", "[List]\n0=Default Piano\n");
    Write("sub/evil.prg", "[List]\n0=Escaped\n");
    // Each name fails in a different way: a subfolder, a parent step, ".." alone, an empty name,
    // an absolute path, a backslash, and ".." inside the name. All of them must use the third
    // argument, "gm.prg", and FileName reports that fallback name.
    for (const char* name : {"sub/evil.prg", "../x/gm.prg", "..", "", "/etc/passwd", "a\\b.prg", "x..prg"}) {
        qv::CNameList list(name, false, "gm.prg");
        EXPECT_EQ(list.FileName(), "gm.prg") << name;
        EXPECT_STREQ(list.GetName(0), "Default Piano") << name;
    }
}

}  // namespace

namespace {

TEST(ShippedNameLists, HoldTheGeneralMidiNames) {
    std::string saved = qv::g_szAppDir;
    // The global is restored straight after the lists are built, so the test relies on the
    // constructors reading their files at once.
    qv::g_szAppDir = QV_NAMELIST_DIR;
    qv::CNameList programs("gm.prg", false), controllers("gm.ctl", true), drums("gmnotes.drm", false);
    qv::g_szAppDir = saved;
    EXPECT_STREQ(programs.GetName(0), "Acoustic Grand Piano");
    EXPECT_STREQ(programs.GetName(40), "Violin");
    EXPECT_STREQ(programs.GetName(127), "Gunshot");
    EXPECT_STREQ(controllers.GetName(7), "Volume");
    EXPECT_STREQ(controllers.GetName(64), "Sustain");
    // Controller 3 has no name in the shipped list, so it keeps its default; drum note 34 likewise
    // keeps its number.
    EXPECT_STREQ(controllers.GetName(3), "Controller 3");
    EXPECT_STREQ(drums.GetName(35), "Acoustic Bass Drum");
    EXPECT_STREQ(drums.GetName(38), "Acoustic Snare");
    EXPECT_STREQ(drums.GetName(81), "Open Triangle");
    EXPECT_STREQ(drums.GetName(34), "34");
}

}  // namespace
