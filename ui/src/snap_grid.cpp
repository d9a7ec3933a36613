/*
 * Snaps tick positions to a grid or to nearby song features. GridAround finds the grid points on
 * each side of a tick within its measure. SnapToGrid picks the nearer of the two, and
 * SnapToNotesGrid also weighs markers and note edges found in the sorted records. Results are
 * clamped to the song end.
 */
#include "ui/snap_grid.h"

#include <algorithm>
#include <cstdlib>

namespace qv {

GridPoints GridAround(long t, int g, long ticksPerMeasure, long division) {
    t = std::max(0L, t);
    const long m = std::max(1L, ticksPerMeasure);
    // Start of the measure containing t; a non-positive measure length is treated as 1.
    const long bar = t / m * m;
    const long step = GridStep(g, m, division);
    // When ValidGridIndex gives 0, the lower point is the measure start itself.
    const long lower = ValidGridIndex(g) == 0 ? bar : bar + (t - bar) / step * step;
    return {lower, lower + step};
}

long SnapToGrid(long t, int g, long ticksPerMeasure, long division, long songEnd) {
    t = std::max(0L, t);
    const GridPoints p = GridAround(t, g, ticksPerMeasure, division);
    // Ties go to the lower point: with points 480 and 960, t 720 snaps to 480.
    const long r = t - p.lower <= p.upper - t ? p.lower : p.upper;
    return std::min(r, std::max(0L, songEnd));
}

long SnapToNotesGrid(long t, int g, long ticksPerMeasure, long division, long songEnd, const EventRecord* records,
                     uint32_t count) {
    t = std::max(0L, t);
    const GridPoints grid = GridAround(t, g, ticksPerMeasure, division);
    // Candidates: previous marker, next marker, two grid points, last note edge at or before t and
    // first edge after it.
    long c[6] = {0, songEnd, grid.lower, grid.upper, 0, songEnd};
    bool nextMarker = false;
    for (uint32_t i = 0; records && i < count; ++i) {
        const EventRecord& r = records[i];
        const long at = long(r.Time());
        // The records are sorted, so the scan ends at the upper grid point.
        if (at >= grid.upper) break;
        if (r.IsMarker()) {
            if (at <= t)
                c[0] = at;
            else if (!nextMarker)
                c[1] = at, nextMarker = true;
        } else if (r.IsNote()) {
            for (long edge : {at, long(r.EndTime())}) {
                if (edge <= t)
                    c[4] = std::max(c[4], edge);
                else
                    c[5] = std::min(c[5], edge);
            }
        }
    }
    // Strict comparison keeps the earliest candidate on ties, so the previous marker wins equal
    // distances.
    long best = c[0];
    for (long cand : c)
        if (std::labs(t - cand) < std::labs(t - best)) best = cand;
    return std::min(best, std::max(0L, songEnd));
}

}  // namespace qv
