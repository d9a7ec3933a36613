/*
 * Tests the INI-style profile reader. Section names match without regard to case, and repeated
 * sections are all searched. Keys, values and section names are trimmed and quotes are removed.
 * The first of two equal keys wins, values are cut to a length, and a missing or oversized file
 * yields defaults.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

TEST(Profile, FindsKeysOfTheNamedSectionOnly) {
    auto p = qv::ProfileFile::FromText(
        "; comment\r\nkey=outside\r\n[Other]\r\n0=wrong\r\n[ list ]\r\n 0 = Acoustic Grand \r\n"
        "1=\"Quoted Name\"\r\n2=\r\n0=second\r\n[LIST]\r\n3=also list\n");
    // The entry " 0 = Acoustic Grand " under "[ list ]" is trimmed on every side, and the later
    // 0=second does not replace it.
    EXPECT_EQ(p.GetString("List", "0", "d"), "Acoustic Grand");
    EXPECT_EQ(p.GetString("list", "1", "d"), "Quoted Name");
    EXPECT_EQ(p.GetString("List", "2", "d"), "");  // present but empty is not the default
    // Key 3 comes from the later "[LIST]" section, reached through a line ending in a bare \n.
    EXPECT_EQ(p.GetString("List", "3", "d"), "also list");
    EXPECT_EQ(p.GetString("List", "4", "d"), "d");
    EXPECT_EQ(p.GetString("List", "key", "d"), "d");
    EXPECT_EQ(p.GetString("Other", "0", "d"), "wrong");
}

TEST(Profile, CutsLongValuesAndDefaults) {
    auto p = qv::ProfileFile::FromText("[List]\n0=" + std::string(40, 'x') + "\n");
    EXPECT_EQ(p.GetString("List", "0", "", 31), std::string(31, 'x'));
    // The cut applies to the default as well: 40 y's come back as 31.
    EXPECT_EQ(p.GetString("List", "9", std::string(40, 'y'), 31), std::string(31, 'y'));
}

TEST(Profile, MissingOrOversizedFileGivesDefaults) {
    EXPECT_FALSE(qv::ProfileFile("/nonexistent/dir/none.ini").Loaded());
    EXPECT_EQ(qv::GetPrivateProfileString("List", "0", "zero", "/nonexistent/x.prg"), "zero");

    std::string path = ::testing::TempDir() + "/profile_big.ini";
    {
        std::ofstream out(path, std::ios::binary);
        // The filler alone is kProfileMaxBytes long, so the file exceeds the limit and nothing
        // loads, even though the wanted section comes first.
        out << "[List]\n0=name\n" << std::string(qv::kProfileMaxBytes, ';');
    }
    EXPECT_FALSE(qv::ProfileFile(path).Loaded());
    std::remove(path.c_str());
}

TEST(Profile, ReadsAFile) {
    std::string path = ::testing::TempDir() + "/profile_small.ini";
    {
        std::ofstream out(path, std::ios::binary);
        out << "[List]\n7=Vibes\n";
    }
    EXPECT_EQ(qv::GetPrivateProfileString("List", "7", "7", path), "Vibes");
    std::remove(path.c_str());
}

}  // namespace
