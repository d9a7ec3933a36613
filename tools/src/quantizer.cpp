/*
 * Quantizes note starts and durations to grid steps, with triplet grids also trying their straight
 * neighbour. It also builds start and duration histograms per position in the measure, scaled to
 * percentages, plus the grid line positions. QuantizeBlock changes only notes lying wholly before
 * to.
 */
#include "tools/quantizer.h"

#include <algorithm>
#include <cstdlib>

#include "tools/block_walk.h"

namespace qv::tools {

int GridTicks(int index, int division, int measure) { return int(GridStep(index, measure, division)); }

// These are the triplet grid indices; Snap pairs each one with the index just below as its
// straight companion.
bool IsTripletGrid(int index) { return index == 3 || index == 5 || index == 7 || index == 9; }

int64_t NearestGridPoint(int64_t v, int64_t g) {
    const int64_t lower = v / g * g, upper = lower + g;
    // A tie goes to the lower point: v=15, g=10 gives 10, while v=16 gives 20.
    return v - lower > upper - v ? upper : lower;
}

namespace {

// The grid point of v, or of its straight companion when that is strictly closer.
int64_t Snap(int64_t v, int grid, int division, int measure) {
    int64_t p = NearestGridPoint(v, GridTicks(grid, division, measure));
    if (IsTripletGrid(grid)) {
        const int64_t q = NearestGridPoint(v, GridTicks(grid - 1, division, measure));
        // Strictly closer, so a tie keeps the triplet point.
        if (std::llabs(v - q) < std::llabs(v - p)) p = q;
    }
    return p;
}

}  // namespace

void QuantizeBlock(EventRecord* r, size_t count, uint32_t from, uint32_t to, const QuantizeParams& p, int division,
                   int measure) {
    if (!p.AnyOn()) return;
    const size_t n = RecordsBeforeEnd(r, count);
    const int gD = GridTicks(p.durGrid, division, measure);
    for (size_t k = 0; k < n; ++k) {
        EventRecord& x = r[k];
        if (!x.IsNote()) continue;
        int64_t t = x.Time(), d = x.Duration();
        // Notes that start at or reach past to are left untouched.
        if (t >= to || t + d > to) continue;
        if (p.start) {
            const int64_t s = Snap(t, p.startGrid, division, measure);
            // A snapped start outside from..to is dropped, and the old start is kept.
            if (s >= from && s < to) t = s;
        }
        if (p.duration) {
            int64_t q = Snap(d, p.durGrid, division, measure);
            if (q < gD) q = gD;  // no note is quantized to nothing
            // The new duration is taken only if the note still ends by to and fits in 16 bits.
            if (t + q <= to && q <= 0xFFFF) d = q;
        }
        // The delta applies after snapping, and only while the duration stays positive.
        if (p.deltaDur && d + p.delta > 0) d += p.delta;
        x.SetTime(uint64_t(t));
        x.SetDuration(d);
    }
}

namespace {

void ToPercent(std::vector<int>& v) {
    // Each non-zero count becomes its percent of the largest, with a minimum of 1: counts 3 and
    // 200 give 1 and 100. An all-zero vector stays zero.
    const int top = std::max(1, *std::max_element(v.begin(), v.end()));
    for (int& x : v)
        if (x) x = std::max(1, int(int64_t(x) * 100 / top));
}

}  // namespace

Histograms BuildHistograms(const EventRecord* r, size_t capacity, int measure) {
    Histograms h;
    measure = std::max(measure, 1);
    h.starts.assign(size_t(measure), 0);
    h.durations.assign(size_t(measure), 0);
    const size_t n = RecordsBeforeEnd(r, capacity);
    for (size_t k = 0; k < n; ++k) {
        if (!r[k].IsNote()) continue;
        // Bins by position within the measure: with measure 480, a start at 1000 counts in bin 40.
        ++h.starts[r[k].Time() % uint32_t(measure)];
        ++h.durations[r[k].Duration() % uint32_t(measure)];
    }
    ToPercent(h.starts);
    ToPercent(h.durations);
    return h;
}

std::vector<int> GridLinePositions(int count, int step) {
    std::vector<int> v;
    if (step < 1) return v;
    // Gives the multiples of step below count, excluding 0: count 10 with step 4 gives 4 and 8.
    // The 64-bit counter keeps x += step from overflowing.
    for (int64_t x = step; x < count; x += step) v.push_back(int(x));
    return v;
}

}  // namespace qv::tools
