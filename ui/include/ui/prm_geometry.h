#pragma once
// The parameters pane, headless: where its seven columns and its rows lie, which of them a paint
// or a click meets, and the text of each cell. Pane coordinates: x = 0 is the left of column 0,
// y = 0 the first pixel below the header strip.
#include <array>
#include <string>

#include "songmodel/track_record.h"

namespace qv {

class CNameList;

inline constexpr int kPrmColumnCount = 7;
inline constexpr int kPrmRowHeight = 20;
using PrmWidths = std::array<int, kPrmColumnCount>;

enum PrmColumn : int { kColNumber, kColName, kColSolo, kColChannel, kColPatch, kColVolume, kColPan };
enum class PrmAlign { Left, Center, Right };

// Left edge of column c; c = 7 gives the width of all columns. Negative widths count as 0.
long PrmColumnLeft(const PrmWidths& widths, int c);
// The column holding x: the first whose right edge is at or beyond x; -1 past the last one.
int PrmColumnAt(const PrmWidths& widths, long x);
// The row holding pane y, -1 above the first.
int PrmRowAt(long y);

// What a paint of the clip [left, right] x [top, bottom] covers: columns first .. last - 1 (from
// the first whose right edge reaches left to one beyond the first whose right edge passes right),
// rows first .. last - 1 (at most the row count).
struct PrmCells {
    int firstColumn, lastColumn;
    int firstRow, lastRow;
    bool Empty() const { return firstColumn >= lastColumn || firstRow >= lastRow; }
};
PrmCells PrmPaintedCells(const PrmWidths& widths, long left, long top, long right, long bottom, int rows);

PrmAlign PrmColumnAlign(int column);
// The cell text; name is the row's name, solo the document's solo state.
std::string PrmCellText(int column, int row, const TrackRecord& rec, const std::string& name, bool solo,
                        const CNameList* patches);

}  // namespace qv
