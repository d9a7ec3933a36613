#pragma once
// The measures pane, headless: one 20-pixel cell per measure and track, the strokes drawn in a
// cell and what a press hits. Pane coordinates: x = 0 is the song start, y = 0 the top of row 0.
#include <cstdint>

namespace qv {

inline constexpr int kBarCell = 20;

struct BarExtent {
    long width, height;
};
// The scrolled area: every measure by every row; nothing without tracks.
BarExtent BarScrollSize(int measures, int tracks);

// The rows a clip [top, bottom] meets: first .. last - 1, last at most the track count.
struct BarRows {
    int first, last;
};
BarRows BarPaintedRows(long top, long bottom, int tracks);

// Stroke heights in pixels inside a row: of a 0..127 value or key, and of a pitch-wheel message
// (up from the row's middle; negative goes down).
int BarValueHeight(int value);
int BarWheelHeight(uint8_t data1, uint8_t data2);

// The row under pane y, -1 above the first (a press forwarded from the ruler).
int BarRowAt(long y);

}  // namespace qv
