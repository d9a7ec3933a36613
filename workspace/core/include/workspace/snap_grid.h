#pragma once
// The snap grids of the time panes: the eleven grid names shared with the Snap to Grid dialog and
// the Quantizer, the step of each, and the snap rule. Grid indexes are untrusted (a hand-edited
// setting): an index outside the table reads as 0 (one measure).
#include <array>
#include <cstdint>

#include "songmodel/event_record.h"

namespace qv {

inline constexpr int kGridCount = 11;
extern const std::array<const char*, kGridCount> g_pszGridNames;
extern const std::array<int, kGridCount> g_nGridNum;
extern const std::array<int, kGridCount> g_nGridDen;

// The index itself when it names a grid, else 0.
int ValidGridIndex(int g);

// Ticks of one grid step: a measure for index 0, else num x division / den, at least 1.
long GridStep(int g, long ticksPerMeasure, long division);

struct GridPoints {
    long lower;  // the grid point at or before t
    long upper;  // the next one (may lie past the next measure start)
};
// The grid points around t >= 0, counted from the start of the measure that holds t.
GridPoints GridAround(long t, int g, long ticksPerMeasure, long division);

// The nearer of the two grid points (a tie goes to the earlier), at most songEnd.
long SnapToGrid(long t, int g, long ticksPerMeasure, long division, long songEnd);

// The notes pane's snap: the nearest of the last phrase marker at or before t, the first after it,
// the two grid points, and the latest note edge at or before t and the earliest after it (the
// records up to the grid point above are scanned; a tie goes to the earlier candidate of that
// order). Without records the markers and edges default to 0 and songEnd. At most songEnd.
long SnapToNotesGrid(long t, int g, long ticksPerMeasure, long division, long songEnd, const EventRecord* records,
                     uint32_t count);

}  // namespace qv
