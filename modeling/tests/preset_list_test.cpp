/*
 * Exercises CPresetList against real preset files in the STYLES folder of a program folder made
 * for each test. The tests cover saving, loading, replacing and deleting presets, which names are
 * accepted, and how damaged or out-of-range files are handled. Each failing call is expected to
 * show exactly one message with a stop icon, which RecordingMessages records. Successful calls are
 * expected to show none.
 */
#include "modeling/preset_list.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/testing/recorders.h"
#include "test_folder.h"

namespace qv {
namespace {

struct Presets : ::testing::Test {
    std::string dir;
    // A program folder per test: the tests of this binary may run side by side.
    void SetUp() override {
        const std::string folder = std::string(QV_TEST_PROGRAM_FOLDER) + "/presets_" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clearing first means files left by an earlier run cannot turn up in Names or Count.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/STYLES");
        platform::SetProgramFolder(folder);
        dir = folder + "/STYLES/";
    }
};

TEST_F(Presets, SaveLoadDeleteRoundTrip) {
    CPresetList list;
    testing::RecordingMessages msgs;
    TransformParams p = TransformParams::Defaults();
    // Values moved off the defaults, so the byte comparison after Load proves they made the round
    // trip.
    p.depth[3] = 150;
    p.initialFlags[5] = 1;
    ASSERT_TRUE(list.Save("Warm", 12, p, &msgs));
    ASSERT_TRUE(list.Save("My.Jazz", 3, p, &msgs));
    EXPECT_EQ(std::filesystem::file_size(dir + "Warm.prs"), kPresetFileSize);
    // Names are not in save order: "My.Jazz" was saved second but comes first.
    EXPECT_EQ(list.Names(), (std::vector<std::string>{"My.Jazz", "Warm"}));
    // Find ignores case and gives the index into Names, so "warm" matches "Warm" at 1.
    EXPECT_EQ(list.Find("warm"), 1);

    int32_t id = 0;
    TransformParams q{};
    ASSERT_TRUE(list.Load("Warm", &id, &q, &msgs));
    EXPECT_EQ(id, 12);
    EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
    ASSERT_TRUE(list.Load("My.Jazz", &id, &q, &msgs)) << "a dotted name is kept whole";

    ASSERT_TRUE(list.Save("Warm", 13, p, &msgs));  // replaces the file, the list stays
    EXPECT_EQ(list.Count(), 2);
    ASSERT_TRUE(list.Delete("Warm", &msgs));
    EXPECT_EQ(list.Names(), (std::vector<std::string>{"My.Jazz"}));
    EXPECT_TRUE(msgs.shown.empty());
    // The file is already gone, so the second delete fails and shows the only message of the test.
    EXPECT_FALSE(list.Delete("Warm", &msgs));
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, "Can't delete file.");
    EXPECT_EQ(msgs.shown[0].icon, MessageIcon::kStop);
}

TEST_F(Presets, NamesCannotLeaveTheStylesFolder) {
    // Each pair holds a name and whether it is expected to be valid. Spaces and inner dots pass;
    // empty names, path separators, "..", a leading dot, control characters and names over
    // kMaxPresetName fail.
    const std::pair<std::string, bool> names[] = {
        {"Warm up", true}, {"a.b", true}, {"", false}, {"../evil", false}, {"a/b", false}, {"a\\b", false},
        {"..", false}, {".hidden", false}, {"tab\there", false}, {std::string(kMaxPresetName, 'x'), true},
        {std::string(kMaxPresetName + 1, 'x'), false}};
    for (const auto& [name, ok] : names) EXPECT_EQ(IsValidPresetName(name), ok) << name;
    CPresetList list;
    testing::RecordingMessages msgs;
    EXPECT_FALSE(list.Save("../escape", 0, TransformParams::Defaults(), &msgs));
    // The refused name must not leave a file one folder up.
    EXPECT_FALSE(std::filesystem::exists(dir + "../escape.prs"));
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, "Can't create file.");
    EXPECT_EQ(msgs.shown[0].icon, MessageIcon::kStop);
}

TEST_F(Presets, DamagedFilesAreRefusedAndValuesClamped) {
    CPresetList list;
    testing::RecordingMessages msgs;
    TransformParams wild = TransformParams::Defaults();
    wild.depth[0] = 9999;
    wild.rnd[1] = -4;
    wild.on[2] = 7;
    wild.initialValue[0] = 3;
    wild.padAxis[1] = 40;
    auto image = styles::WritePresetImage(5, wild);
    ASSERT_TRUE(styles::WriteFile(dir + "Wild.prs", image));
    int32_t id = -1;
    TransformParams q = TransformParams::Defaults();
    // Out-of-range fields load clamped: 9999 becomes 200, -4 becomes 0, 7 becomes 1, 3 becomes 10
    // and 40 becomes 7.
    ASSERT_TRUE(list.Load("Wild", &id, &q, &msgs));
    EXPECT_EQ(q.depth[0], 200);
    EXPECT_EQ(q.rnd[1], 0);
    EXPECT_EQ(q.on[2], 1);
    EXPECT_EQ(q.initialValue[0], 10);
    EXPECT_EQ(q.padAxis[1], 7);

    // A refused file must leave the caller's parameters untouched, as the memcmp below checks.
    const TransformParams before = q;
    auto shortImage = std::vector<uint8_t>(image.begin(), image.end() - 1);
    auto badMagic = image;
    badMagic[3] = 'X';
    for (const auto& bad : {shortImage, badMagic}) {
        ASSERT_TRUE(styles::WriteFile(dir + "Bad.prs", bad));
        EXPECT_FALSE(list.Load("Bad", &id, &q, &msgs));
        EXPECT_EQ(std::memcmp(&q, &before, sizeof q), 0);
    }
    EXPECT_FALSE(list.Load("Absent", &id, &q, &msgs));
    // Two damaged files and one missing file give three messages, in that order.
    ASSERT_EQ(msgs.shown.size(), 3u);
    EXPECT_EQ(msgs.shown[0].text, "Bad file format.");
    EXPECT_EQ(msgs.shown[2].text, "Can't open file.");
    for (const auto& m : msgs.shown) EXPECT_EQ(m.icon, MessageIcon::kStop) << m.text;
}

}  // namespace
}  // namespace qv
