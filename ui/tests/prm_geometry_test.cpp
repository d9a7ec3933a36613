/*
 * Tests the pure geometry of the track-list strip: an x coordinate maps to a column through the
 * running sum of the column widths, and a y coordinate maps to a row. The tests also cover the
 * block of cells a paint clip touches, and the text and alignment of each cell. Every case works
 * on fixed width tables and plain records, with no window involved.
 */
#include <gtest/gtest.h>


#include "ui/prm_geometry.h"

namespace qv {
namespace {

// The widths add up to 446. A click on an edge belongs to the column ending there, so x=30 is
// column 0 and x=31 is column 1.
const PrmWidths kDefault = {30, 128, 24, 40, 128, 48, 48};  // edges 30 158 182 222 350 398 446

TEST(PrmGeometry, ClicksFindTheFirstColumnReachingThemAndTheRowBelowTheStrip) {
    struct Case {
        long x;
        int column;
    } cases[] = {{0, 0}, {30, 0}, {31, 1}, {158, 1}, {159, 2}, {222, 3}, {446, 6}, {447, -1}};
    for (const Case& c : cases) EXPECT_EQ(PrmColumnAt(kDefault, c.x), c.column) << c.x;
    EXPECT_EQ(PrmColumnLeft(kDefault, 4), 222);
    EXPECT_EQ(PrmColumnLeft(kDefault, 7), 446);
    // Column 7's left edge adds max(-5,0)+10, giving 10.
    EXPECT_EQ(PrmColumnLeft({-5, 10, 0, 0, 0, 0, 0}, 7), 10) << "a negative width counts as 0";
    // Rows are 20 pixels tall from y=0, so y=19 is row 0, y=20 is row 1 and y=399 is row 19. Any
    // negative y is -1.
    for (auto [y, row] : {std::pair{-1L, -1}, {0L, 0}, {19L, 0}, {20L, 1}, {399L, 19}}) EXPECT_EQ(PrmRowAt(y), row) << y;
}

// lastColumn and lastRow are exclusive. For x 31..157 the clip lies in column 1, and one column
// more gives 1..3. Columns cap at 7 and rows at the track count, so y 45..1000 with 4 tracks gives
// rows 2..4.
TEST(PrmGeometry, PaintCoversTheClipAndOneColumnMore) {
    struct Case {
        long left, top, right, bottom;
        int rows;
        PrmCells cells;
    } cases[] = {
        {31, 0, 157, 39, 10, {1, 3, 0, 2}},
        {0, 0, 446, 19, 10, {0, 7, 0, 1}},
        {300, 45, 500, 1000, 4, {4, 7, 2, 4}},
        {0, 0, 100, 100, 0, {0, 3, 0, 0}},  // no tracks: nothing
        {500, 0, 600, 20, 3, {7, 7, 0, 2}},  // right of the last column: nothing
    };
    for (const Case& c : cases) {
        const PrmCells got = PrmPaintedCells(kDefault, c.left, c.top, c.right, c.bottom, c.rows);
        EXPECT_EQ(got.firstColumn, c.cells.firstColumn) << c.left << ".." << c.right;
        EXPECT_EQ(got.lastColumn, c.cells.lastColumn) << c.left << ".." << c.right;
        EXPECT_EQ(got.firstRow, c.cells.firstRow) << c.top << ".." << c.bottom;
        EXPECT_EQ(got.lastRow, c.cells.lastRow) << c.top << ".." << c.bottom;
        // Empty only when there are no tracks or the clip starts at or past the last edge, 446.
        EXPECT_EQ(got.Empty(), c.rows == 0 || c.left >= 446);
    }
}

// The record's channel 9 is expected as "10" and row index 2 as "3". A program or pan of -1 is
// shown as "-". Solo shows "S" only when soloed and not muted.
TEST(PrmGeometry, CellTextsShowMissingValuesAsDashes) {
    TrackRecord rec{};
    rec.channel = 9;
    rec.program = -1;
    rec.volume = 100;
    rec.pan = -1;
    struct Case {
        int column;
        bool solo;
        int muted;
        const char* text;
    } cases[] = {
        {kColNumber, false, 0, "3"}, {kColName, false, 0, "Bass"}, {kColSolo, true, 0, "S"},
        {kColSolo, true, 1, ""},     {kColSolo, false, 0, ""},     {kColChannel, false, 0, "10"},
        {kColPatch, false, 0, "-"},  {kColVolume, false, 0, "100"}, {kColPan, false, 0, "-"},
    };
    for (const Case& c : cases) {
        rec.muted = c.muted;
        EXPECT_EQ(PrmCellText(c.column, 2, rec, "Bass", c.solo, nullptr), c.text) << c.column;
    }
    rec.channel = -1;
    // A channel of -1 stands for several channels and is shown as a dash.
    EXPECT_EQ(PrmCellText(kColChannel, 0, rec, "Bass", false, nullptr), "-") << "several channels";
    EXPECT_EQ(PrmColumnAlign(kColName), PrmAlign::Left);
    EXPECT_EQ(PrmColumnAlign(kColSolo), PrmAlign::Center);
    EXPECT_EQ(PrmColumnAlign(kColVolume), PrmAlign::Right);
}

}  // namespace
}  // namespace qv
