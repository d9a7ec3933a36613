/*
 * Checks the pure arithmetic that the shared controls draw with: colours of rows in a gradient
 * strip, slider thumb and mark places, and the tick positions of a slider face.
 */
#include "ui/control_geometry.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(GradientRowColor, SharedStripsReachTheirBottomRows) {
    struct Case {
        ColorRef base;
        int step;
        ColorRef bottom;
    } cases[] = {
        {MakeRgb(210, 210, 210), -3, MakeRgb(117, 117, 117)}, {MakeRgb(180, 255, 180), -3, MakeRgb(87, 162, 87)},
        {MakeRgb(94, 159, 94), 3, MakeRgb(187, 252, 187)},    {MakeRgb(192, 192, 70), 2, MakeRgb(254, 254, 132)},
        {MakeRgb(255, 255, 134), -2, MakeRgb(193, 193, 72)},  {MakeRgb(192, 100, 100), 2, MakeRgb(254, 162, 162)},
        {MakeRgb(100, 192, 192), 2, MakeRgb(162, 254, 254)},
    };
    for (const auto& c : cases) {
        // Row 0 is the base itself, and row 31 adds 31 steps to each channel, for example 210 - 3
        // * 31 = 117.
        EXPECT_EQ(GradientRowColor(c.base, c.step, 0), c.base);
        EXPECT_EQ(GradientRowColor(c.base, c.step, 31), c.bottom) << std::hex << c.base;
    }
}

TEST(GradientRowColor, SaturatesAtTheLimitsAndNeverWraps) {
    // 180 + 3 * 25 passes 255: that channel stays at 255 while the others keep climbing.
    EXPECT_EQ(GradientRowColor(MakeRgb(180, 10, 250), 3, 25), MakeRgb(255, 85, 255));
    // 5 - 4 * 10 stops at 0, while 200 - 4 * 10 gives 160.
    EXPECT_EQ(GradientRowColor(MakeRgb(5, 200, 0), -4, 10), MakeRgb(0, 160, 0));
    // Huge steps or rows cannot overflow the arithmetic.
    EXPECT_EQ(GradientRowColor(MakeRgb(1, 2, 3), 2000000000, 2000000000), MakeRgb(255, 255, 255));
    EXPECT_EQ(GradientRowColor(MakeRgb(1, 2, 3), -2000000000, 2000000000), MakeRgb(0, 0, 0));
}

TEST(SliderGeometry, ThumbPlaces) {
    EXPECT_EQ(PercentThumbX(224, 100), 100);
    EXPECT_EQ(PercentThumbX(224, 200), 200);
    EXPECT_EQ(PercentThumbX(224, 0), 0);
    EXPECT_EQ(PercentThumbX(125, 1), 0);  // truncated, 101 / 200
    EXPECT_EQ(VelocityThumbX(150, 1), 0);
    EXPECT_EQ(VelocityThumbX(150, 127), 126);
    EXPECT_EQ(VelocityThumbX(100, 64), 38);  // 63 * 76 / 126 = 38.0
}

TEST(SliderGeometry, TicksAndMarkShareTheValueScale) {
    // At width 224 and height 30, the ticks run from 11 to 211 in four equal steps of 50, on a
    // baseline at y 23.
    const SliderFace f = ComputeSliderFace(224, 30);
    EXPECT_EQ(f.xr, 211);
    EXPECT_EQ(f.y, 23);
    EXPECT_EQ(f.ticks[0], 11);
    EXPECT_EQ(f.ticks[2], 111);
    EXPECT_EQ(f.ticks[4], 211);
    EXPECT_EQ(f.ticks[1], 61);
    EXPECT_EQ(f.ticks[3], 161);
    // The mark of value 1 sits on the 0 % tick, 127 on the 100 % tick.
    EXPECT_EQ(VelocityMarkX(224, 1), f.ticks[0]);
    EXPECT_EQ(VelocityMarkX(224, 127), f.ticks[4]);
    // Value v is placed at 11 + (v - 1) * 200 / 126, so values 1 and 127 land on the end ticks.
    EXPECT_EQ(VelocityMarkX(224, 90), 11 + 89 * 200 / 126);
}

}  // namespace
}  // namespace qv
