#pragma once
// The snap rule of the time panes over the grids of songmodel/grid.h.
#include <cstdint>

#include "songmodel/event_record.h"
#include "songmodel/grid.h"

namespace qv {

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
