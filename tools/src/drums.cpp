/*
 * Drums Adjuster core: one row per note number used, with its velocity range; edits that move a
 * row's key and bounds; and a plan applied to each work block. The plan remaps keys and rescales
 * velocities linearly from the measured range to the edited one. When rows end up sharing a key,
 * overlapping notes of that key are resolved afterwards.
 */
#include "tools/drums.h"

#include <algorithm>
#include <cmath>

#include "tools/block_walk.h"

namespace qv::tools {

std::vector<DrumRow> BuildDrumRows(const EventRecord* r, size_t capacity) {
    std::array<int, 128> lowest, loudest;
    lowest.fill(128);
    loudest.fill(0);
    const size_t n = RecordsBeforeEnd(r, capacity);
    for (size_t k = 0; k < n; ++k) {
        if (!r[k].IsNote()) continue;
        const size_t key = r[k].Key();
        lowest[key] = std::min<int>(lowest[key], r[k].Velocity());
        loudest[key] = std::max<int>(loudest[key], r[k].Velocity());
    }
    std::vector<DrumRow> rows;
    // Rows run from key 127 down; a key whose notes all have velocity 0 gets no row.
    for (int k = 127; k >= 0; --k)
        if (loudest[size_t(k)])
            rows.push_back({k, k, lowest[size_t(k)], loudest[size_t(k)], lowest[size_t(k)], loudest[size_t(k)], 1});
    return rows;
}

bool MoveDrumBound(DrumRow& row, DrumBound bound, int v) {
    int& b = bound == DrumBound::Min ? row.min : row.max;
    int& o = bound == DrumBound::Min ? row.max : row.min;
    if (v < 1 || v > 127 || v == b) return false;
    if (row.link) {
        // Linked bounds move together, and a clamped partner limits the move: with min 20 and max
        // 120, setting min to 30 gives 27 and 127.
        const int o2 = std::clamp(o + (v - b), 1, 127);
        if (o2 == o) return false;  // the partner already sits at its limit
        v = b + (o2 - o);            // a clamped partner limits the move
        b = v;
        o = o2;
        return true;
    }
    b = v;
    // Unlinked, a bound that crosses the other drags it along to v.
    if (row.min > row.max) o = v;
    return true;
}

// Each keystroke is a value of its own: "1" on the way to "100" must not push the other bound.
bool TypeDrumBound(DrumRow& row, DrumBound bound, int v) {
    if (!row.link && (bound == DrumBound::Min ? v > row.max : v < row.min)) return false;
    return MoveDrumBound(row, bound, v);
}

DrumPlan MakeDrumPlan(const std::vector<DrumRow>& rows) {
    DrumPlan p;
    p.remap.fill(-1);
    p.offset.fill(kNoVelocityChange);
    std::array<int, 128> count{};
    for (const DrumRow& r : rows) {
        if (r.origKey < 0 || r.origKey > 127 || r.key < 0 || r.key > 127) continue;
        const size_t k = size_t(r.origKey);
        if (r.key != r.origKey) p.remap[k] = r.key;
        // Two rows ending on one key set collisions, which AdjustDrumsBlock resolves.
        if (++count[size_t(r.key)] > 1) p.collisions = true;
        if (r.min == r.origMin && r.max == r.origMax) continue;
        if (r.origMax != r.origMin && r.max != r.min) {
            // Velocities map linearly: 40..100 onto 20..110 gives scale 1.5 and offset 20 - 60 =
            // -40, so 70 becomes 65. A row whose old or new range is one value sends every
            // velocity to min.
            p.scale[k] = double(r.max - r.min) / double(r.origMax - r.origMin);
            p.offset[k] = r.min - int(std::trunc(r.origMin * p.scale[k]));
        } else {
            p.scale[k] = 0.0;
            p.offset[k] = r.min;
        }
    }
    return p;
}

void AdjustDrumsBlock(EventRecord* r, size_t count, const DrumPlan& p) {
    const size_t n = RecordsBeforeEnd(r, count);
    for (size_t k = 0; k < n; ++k) {
        EventRecord& x = r[k];
        if (!x.IsNote()) continue;
        const size_t key = x.Key();
        // The velocity step uses the key read before the remap, as the plan is indexed by original
        // key.
        if (p.remap[key] >= 0) x.SetKey(uint8_t(p.remap[key]));
        if (p.offset[key] != kNoVelocityChange) {
            const int v = int(std::trunc(x.Velocity() * p.scale[key])) + p.offset[key];
            x.SetVelocity(uint8_t(std::clamp(v, 1, 127)));
        }
    }
    if (!p.collisions) return;
    // Same-number notes: of two that start together the louder stays (the first on a tie); an
    // earlier one still sounding is cut where the next starts.
    for (size_t i = 0; i < n; ++i) {
        EventRecord& a = r[i];
        if (!a.IsNote()) continue;
        const uint64_t t = a.Time(), end = t + a.Duration();
        // The scan stops at the first record starting at or past a's end.
        for (size_t j = i + 1; j < n && r[j].Time() < end; ++j) {
            EventRecord& m = r[j];
            if (!m.IsNote() || m.Key() != a.Key()) continue;
            if (m.Time() > t) {
                a.SetDuration(int64_t(m.Time() - t));
                break;
            }
            if (m.Velocity() > a.Velocity()) {
                a.MarkDeleted();
                break;
            }
            m.MarkDeleted();
        }
    }
}

}  // namespace qv::tools
