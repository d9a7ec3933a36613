/*
 * Lays out and fills the track parameter table. Column edges come from summing widths, so hit
 * testing and painted cell ranges are both built on PrmColumnLeft. Rows have the fixed height
 * kPrmRowHeight, and each cell's text and alignment depend on its column constant.
 */
#include "ui/prm_geometry.h"

#include <algorithm>
#include <cstring>

#include "songmodel/name_list.h"

namespace qv {

long PrmColumnLeft(const PrmWidths& widths, int c) {
    long x = 0;
    // Negative widths count as 0, and c is capped at the column count.
    for (int i = 0; i < std::min(c, kPrmColumnCount); ++i) x += std::max(0, widths[size_t(i)]);
    return x;
}

int PrmColumnAt(const PrmWidths& widths, long x) {
    // A column owns its right edge, so x on a boundary goes to the left column; x past every
    // column gives -1.
    for (int c = 0; c < kPrmColumnCount; ++c)
        if (PrmColumnLeft(widths, c + 1) >= x) return c;
    return -1;
}

int PrmRowAt(long y) { return y < 0 ? -1 : int(y / kPrmRowHeight); }

PrmCells PrmPaintedCells(const PrmWidths& widths, long left, long top, long right, long bottom, int rows) {
    // If left lies past every column, firstColumn stays at the count and no column is painted.
    PrmCells cells{kPrmColumnCount, kPrmColumnCount, 0, 0};
    for (int c = 0; c < kPrmColumnCount; ++c)
        if (PrmColumnLeft(widths, c + 1) >= left) {
            cells.firstColumn = c;
            break;
        }
    for (int c = cells.firstColumn; c < kPrmColumnCount; ++c)
        if (PrmColumnLeft(widths, c + 1) > right || c == kPrmColumnCount - 1) {
            cells.lastColumn = std::min(c + 2, kPrmColumnCount);
            break;
        }
    cells.firstRow = int(std::max(0L, top) / kPrmRowHeight);
    // Rows run to an exclusive end capped at the row count, with negative tops and bottoms treated
    // as 0.
    cells.lastRow = int(std::min(std::max(0L, bottom) / kPrmRowHeight + 1, long(std::max(0, rows))));
    return cells;
}

PrmAlign PrmColumnAlign(int column) {
    switch (column) {
        case kColName:
        case kColPatch: return PrmAlign::Left;
        case kColSolo: return PrmAlign::Center;
        default: return PrmAlign::Right;
    }
}

namespace {
// Negative values mean unset and show as a dash.
std::string NumberOrDash(int v) { return v < 0 ? "-" : std::to_string(v); }
}  // namespace

std::string PrmCellText(int column, int row, const TrackRecord& rec, const std::string& name, bool solo,
                        const CNameList* patches) {
    switch (column) {
        // Track numbers are shown counting from 1.
        case kColNumber: return std::to_string(row + 1);
        case kColName: return name;
        // A muted track shows no solo mark even when solo is set.
        case kColSolo: return solo && !rec.muted ? "S" : "";
        // Channels are stored from 0 and shown from 1.
        case kColChannel: return rec.channel < 0 ? "-" : std::to_string(rec.channel + 1);
        case kColPatch:
            if (rec.program < 0 || !patches) return "-";
            return patches->GetName(rec.program);
        case kColVolume: return NumberOrDash(rec.volume);
        case kColPan: return NumberOrDash(rec.pan);
        default: return "";
    }
}

}  // namespace qv
