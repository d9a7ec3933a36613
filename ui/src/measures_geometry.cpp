/*
 * Converts between cells and pixels in the measures bar pane, where each measure of each track is
 * one kBarCell square. It gives the scroll size, the painted track rows, the heights of bar values
 * and the row under a point.
 */
#include "ui/measures_geometry.h"

#include <algorithm>

#include "songmodel/wheel_codec.h"
#include "ui/pane_geometry.h"

namespace qv {

BarExtent BarScrollSize(int measures, int tracks) {
    if (tracks <= 0) return {0, 0};
    return {long(std::max(0, measures)) * kBarCell, long(tracks) * kBarCell};
}

BarRows BarPaintedRows(long top, long bottom, int tracks) {
    const int first = int(std::max(0L, top) / kBarCell);
    // Last is exclusive and capped at the track count, so an oversized bottom never indexes past
    // the final track.
    const int last = int(std::min(std::max(0L, bottom) / kBarCell + 1, long(std::max(0, tracks))));
    return {first, last};
}

int BarValueHeight(int value) { return int(value * (double(kBarCell) / 128)); }

// The decoded wheel value is scaled over a span of 512 units.
int BarWheelHeight(uint8_t data1, uint8_t data2) { return int(DecodeWheel9(data1, data2) * (double(kBarCell) / 512)); }

int BarRowAt(long y) { return y < 0 ? -1 : int(y / kBarCell); }

}  // namespace qv
