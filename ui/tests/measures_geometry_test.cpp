/*
 * Checks the bar pane's pure arithmetic: how 7-bit values and two-byte wheel values become stroke
 * heights in a twenty-pixel row, which row a y falls in, how far the pane scrolls for a number of
 * measures and tracks, and which rows a paint range covers.
 */
#include <gtest/gtest.h>

#include "ui/measures_geometry.h"

namespace qv {
namespace {

TEST(MeasuresGeometry, StrokesFitTheTwentyPixelRow) {
    struct Case {
        int value, height;
    } values[] = {{0, 0}, {6, 0}, {7, 1}, {64, 10}, {127, 19}};
    for (const Case& c : values) EXPECT_EQ(BarValueHeight(c.value), c.height) << c.value;
    struct Wheel {
        uint8_t d1, d2;
        int height;
    } wheels[] = {{0x00, 0x40, 0}, {0x7F, 0x7F, 9}, {0x00, 0x00, -10}, {0x1F, 0x40, 0}, {0x00, 0x30, -2}};
    for (const Wheel& w : wheels) EXPECT_EQ(BarWheelHeight(w.d1, w.d2), w.height) << int(w.d1) << " " << int(w.d2);
}

TEST(MeasuresGeometry, RowsAndExtent) {
    // Rows are 20 pixels high: y 19 is still row 0, y 20 starts row 1, and y -1 gives row -1.
    for (auto [y, row] : {std::pair{-1L, -1}, {0L, 0}, {19L, 0}, {20L, 1}, {59L, 2}}) EXPECT_EQ(BarRowAt(y), row) << y;
    // 10 measures at 20 pixels make 200 wide, and 3 tracks at 20 pixels make 60 high.
    EXPECT_EQ(BarScrollSize(10, 3).width, 200);
    EXPECT_EQ(BarScrollSize(10, 3).height, 60);
    EXPECT_EQ(BarScrollSize(10, 0).width, 0) << "no tracks, nothing to scroll";
    struct Case {
        long top, bottom;
        int tracks, first, last;
    } cases[] = {{0, 39, 3, 0, 2}, {45, 1000, 3, 2, 3}, {0, 100, 0, 0, 0}, {-5, 10, 4, 0, 1}};
    for (const Case& c : cases) {
        const BarRows r = BarPaintedRows(c.top, c.bottom, c.tracks);
        EXPECT_EQ(r.first, c.first) << c.top;
        EXPECT_EQ(r.last, c.last) << c.bottom;
    }
}

}  // namespace
}  // namespace qv
