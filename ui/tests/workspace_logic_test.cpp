// Command line, progress model, tempo control hit testing and window placement.
#include <gtest/gtest.h>

#include "ui/command_line.h"
#include "ui/progress_model.h"
#include "ui/tempo_geometry.h"
#include "ui/window_layout.h"

namespace qv {
namespace {

TEST(CommandLine, FileAndSplashSwitch) {
    struct Case {
        std::vector<std::string> args;
        std::string file;
        bool splash;
    } cases[] = {
        {{}, "", true},
        {{"song.mid"}, "song.mid", true},
        {{"--no-splash", "a b.mid"}, "a b.mid", false},
        {{"x.mid", "--no-splash"}, "x.mid", false},
        {{"--", "-odd.mid"}, "-odd.mid", true},
        {{"first.mid", "second.mid"}, "first.mid", true},
        {{"--bogus"}, "", true},
    };
    for (const auto& c : cases) {
        const CommandLine cl = ParseCommandLine(c.args);
        EXPECT_EQ(cl.file, c.file);
        EXPECT_EQ(cl.showSplash, c.splash);
    }
    EXPECT_EQ(ParseCommandLine({"--bogus", "a", "b"}).ignored, (std::vector<std::string>{"--bogus", "b"}));
}

TEST(ProgressModel, BeginStepsAndEnd) {
    ProgressModel m;
    m.OnProgress(ProgressModel::kBegin, 7);
    for (int i = 0; i < 7; ++i) m.OnProgress(ProgressModel::kStep);
    EXPECT_EQ(m.Range(), 7);
    EXPECT_EQ(m.Position(), 7);
    EXPECT_EQ(m.Scaled(1000), 1000);
    m.OnProgress(ProgressModel::kStep);
    EXPECT_EQ(m.Position(), 7) << "extra steps stay at the end";
    m.OnProgress(3, 99);
    m.OnProgress(-1, 99);
    EXPECT_EQ(m.Position(), 7) << "unknown codes are ignored";
    m.OnProgress(ProgressModel::kEnd);
    EXPECT_EQ(m.Position(), 0);
    EXPECT_EQ(m.Scaled(1000), 0);
}

TEST(ProgressModel, RangesAreNotCutTo16Bits) {
    ProgressModel m;
    m.OnProgress(ProgressModel::kBegin, 70000);
    EXPECT_EQ(m.Range(), 70000);
    for (int i = 0; i < 35000; ++i) m.OnProgress(ProgressModel::kStep);
    EXPECT_EQ(m.Scaled(100), 50);
    m.OnProgress(ProgressModel::kBegin, 5000000000LL);
    EXPECT_EQ(m.Range(), 5000000000LL);
    m.OnProgress(ProgressModel::kBegin, -3);
    EXPECT_EQ(m.Range(), 0);
    m.OnProgress(ProgressModel::kStep);
    EXPECT_EQ(m.Scaled(100), 0);
}

TEST(TempoControl, OnlyTheFiveButtonsAnswer) {
    struct Case {
        int x, y, expected;
    } cases[] = {
        {0, 13, 0},  {7, 20, 0},   {8, 13, 1},   {39, 20, 4}, {16, 24, 2},
        {20, 12, -1},  // caption strip
        {40, 20, -1}, {-1, 20, -1}, {100, 20, -1},
        {10, 25, -1},  // below the control
    };
    for (const auto& c : cases) EXPECT_EQ(TempoHitTest(c.x, c.y, 25), c.expected) << c.x << "," << c.y;
    EXPECT_STREQ(TempoFactorText(0), "0.5");
    EXPECT_STREQ(TempoFactorText(4), "2.0");
    EXPECT_STREQ(TempoFactorText(9), "1.0");
}

TEST(WindowPlacement, StoredCornerRules) {
    const std::vector<LayoutRect> screens = {{0, 0, 1024, 768}};
    struct Case {
        StoredPlacement stored;
        LayoutRect expected;
    } cases[] = {
        {{10, 20, 600, 400}, {10, 20, 600, 400}},
        {{2000, 20, 600, 400}, {0, 20, 600, 400}},     // x beyond the screen
        {{1022, 20, 600, 400}, {0, 20, 600, 400}},     // not below width - 2
        {{1021, 20, 600, 400}, {1021, 20, 600, 400}},  // still shows its left edge
        {{10, -20, 600, 400}, {10, -20, 600, 400}},    // negative stays
        {{10, 900, 600, 400}, {10, 0, 600, 400}},
        // Sizes are cut to the screen, less the frame (8 wide, 30 high here).
        {{10, -20, 511, 100000}, {10, -20, 511, 710}},
        {{0, 0, 100000, 300}, {0, 0, 1016, 300}},
        {{0, 0, 1016, 710}, {0, 0, 1016, 710}},
        {{0, 0, 1017, 711}, {0, 0, 1016, 710}},
    };
    for (const auto& c : cases) {
        const LayoutRect r = PlaceMainWindow(c.stored, 1024, 740, screens, 8, 30);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h) << c.stored.h;
    }
}

TEST(WindowPlacement, WhollyOffEveryScreenComesBackOnThePrimary) {
    const std::vector<LayoutRect> screens = {{1920, 0, 1280, 1024}, {0, 0, 1920, 1080}};
    // Left of everything: the negative x stays by the corner rule but nothing would show.
    const LayoutRect r = PlaceMainWindow({-5000, 10, 600, 400}, 3200, 1080, screens);
    EXPECT_EQ(r.x, 1920);
    EXPECT_EQ(r.y, 0);
    // Partly visible on the second screen: left alone.
    const LayoutRect s = PlaceMainWindow({-100, 10, 600, 400}, 3200, 1080, screens);
    EXPECT_EQ(s.x, -100);
    // Larger than the primary screen: shrunk to it.
    const LayoutRect t = PlaceMainWindow({-9000, -9000, 5000, 5000}, 3200, 1080, screens);
    EXPECT_EQ(t.w, 1280);
    EXPECT_EQ(t.h, 1024);
}

TEST(Split, FirstStartSizes) {
    const SplitSizes s = OptimalSplit(446, 600);
    EXPECT_EQ(s.prmWidth, 446);
    EXPECT_EQ(s.phrHeight, 149);
    EXPECT_EQ(s.barHeight, 600 - 149 - 65);
    EXPECT_EQ(OptimalSplit(-3, 100).barHeight, 0);
    EXPECT_EQ(OptimalSplit(-3, 100).prmWidth, 0);
}

TEST(Split, RestoredSizesLeaveBothPanesTheirMinimum) {
    struct Case {
        int stored, length, minFirst, minSecond, expected;
    };
    const Case cases[] = {
        {200, 600, 20, 20, 200},   // fits
        {5000, 600, 20, 45, 555},  // stored in a larger window: the second keeps its least
        {580, 600, 20, 20, 580},   // the second exactly at its least
        {-7, 600, 20, 20, 20},     // negative is 0, and 0 is below the first's least
        {0, 600, 0, 20, 0},
        {100, 30, 20, 20, 20},     // room for neither: the first's least wins
        {100, 10, 20, 20, 10},     // and never more than there is
        {100, -4, 20, 20, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampFirstPane(c.stored, c.length, c.minFirst, c.minSecond), c.expected)
            << c.stored << " in " << c.length;
}

}  // namespace
}  // namespace qv
