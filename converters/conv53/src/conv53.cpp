#include "conv53/conv53.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "conv53/blob.h"
#include "convkit/event_block.h"
#include "convkit/levels.h"
#include "convkit/params.h"
#include "convkit/timing.h"

namespace qv::conv53 {

using namespace qv::conv;

namespace {

// A grid and the straight grid it is paired with; a length of 0 or less is no grid.
struct Grid {
    int64_t length = 0;
    int64_t companion = 0;
    bool Usable() const { return length > 0 || companion > 0; }
};

Grid GridFor(int index, int32_t division) {
    // Length in quarter notes as a fraction, from the whole note down to the 32nd triplet.
    static constexpr int kNum[] = {4, 2, 4, 1, 2, 1, 1, 1, 1, 1, 1};
    static constexpr int kDen[] = {1, 1, 3, 1, 3, 2, 3, 4, 6, 8, 12};
    // Indexes past the table, the "off" index included, are off.
    if (index < 0 || index > 10) return {};
    auto length = [&](int i) { return int64_t(division) * kNum[i] / kDen[i]; };
    Grid g;
    g.length = length(index);
    if (index % 2 == 0 && index > 0) g.companion = length(index - 1);
    return g;
}

struct Snapped {
    int64_t value;
    int64_t grid;  // the grid the value lies on
};

int64_t Nearest(int64_t p, int64_t grid) {
    int64_t q = p / grid * grid;
    if (q + grid - p < p - q) q += grid;  // an exact half rounds down
    return q;
}

// To the nearer of the grid's points and its companion's; on a tie the grid itself wins.
Snapped Snap(int64_t p, const Grid& g) {
    if (g.length <= 0) return {Nearest(p, g.companion), g.companion};
    Snapped best{Nearest(p, g.length), g.length};
    if (g.companion > 0) {
        const int64_t q2 = Nearest(p, g.companion);
        if (std::llabs(p - q2) < std::llabs(p - best.value)) best = {q2, g.companion};
    }
    return best;
}

// Keeps one note of each stroke of n's key and channel that starts within n's sounding (the one
// whose onset before quantizing lay nearest the 16th grid: the main hit of a flam, not its grace
// note), and shortens it to end before the next separate note of that key and channel. The same
// key on another channel is a unison, not a double. offsets[i] is record i's.
void RemoveDoubledNotes(EventBlock& block, size_t n, int32_t division, const std::vector<uint16_t>& offsets) {
    const EventRecord& note = block[n];
    const int64_t end = note.EndTime();
    const uint8_t key = note.Key(), channel = note.NoteChannel();
    const int64_t thirtySecond = division >> 3;
    size_t best = n;
    int64_t reference = note.Time(), bestOffset = offsets[n];
    int64_t next = -1;
    for (size_t k = n + 1; !block.IsEnd(k) && block[k].Time() < end; ++k) {
        EventRecord& r = block[k];
        if (!r.IsNote() || r.Key() != key || r.NoteChannel() != channel) continue;
        const int64_t t = r.Time();
        if (t - reference < thirtySecond) {
            // Another attack of the same stroke.
            if (offsets[k] < bestOffset) {
                block[best].MarkDeleted();
                best = k;
                reference = t;
                bestOffset = offsets[k];
            } else {
                r.MarkDeleted();
            }
        } else if (next < 0) {
            next = t;
        }
    }
    EventRecord& kept = block[best];
    if (next >= 0 && int64_t(kept.EndTime()) > next)
        kept.SetDuration(std::max<int64_t>(1, next - kept.Time() - 1));
}

// Sorts the block, each record taking its offset along; the end record follows the latest record
// out so that it stays last. The order is found on the records' places, four bytes each, rather
// than on copies of the records with their offsets: a thread holds this beside its track.
void SortWithOffsets(EventBlock& block, std::vector<uint16_t>& offsets) {
    const size_t n = block.EndIndex() + 1;
    uint32_t latest = 0;
    for (size_t i = 0; i < n; ++i) latest = std::max(latest, block[i].Time());
    block.EndRecord().SetTime(latest);
    std::vector<uint32_t> from(n);
    std::iota(from.begin(), from.end(), 0u);
    std::stable_sort(from.begin(), from.end(), [&](uint32_t a, uint32_t b) { return EventLess(block[a], block[b]); });
    // Place j takes the record at from[j]: each cycle of places is walked once, its places marked
    // done as they are filled.
    for (size_t i = 0; i < n; ++i) {
        if (from[i] == i) continue;
        const EventRecord first = block[i];
        const uint16_t firstOffset = offsets[i];
        for (size_t j = i;;) {
            const size_t k = from[j];
            from[j] = uint32_t(j);
            if (k == i) {
                block[j] = first;
                offsets[j] = firstOffset;
                break;
            }
            block[j] = block[k];
            offsets[j] = offsets[k];
            j = k;
        }
    }
}

}  // namespace

int32_t RunConv53(const ConvCall& call, uint32_t) {
    Conv53Blob blob;
    PairSet pairs;
    if (!LoadBlob(call, blob) || !LoadPairs(call, pairs)) return 1;
    const Timing timing = DeriveTiming(call.timeSignature, call.division);
    const Grid onsetGrid = GridFor(blob.onsetGrid, timing.division);
    const Grid durationGrid = GridFor(blob.durationGrid, timing.division);
    // Onsets are placed within the measure: without one they stay where they are.
    const bool onsets = FindActiveParams(pairs, ParamBit(kPairStartTime)) && onsetGrid.Usable() && timing.HasMeasure();
    const bool durations = FindActiveParams(pairs, ParamBit(kPairDurations)) && durationGrid.Usable();
    if (!onsets && !durations) return 1;

    EventBlock block;
    if (!block.Lock(call)) return 0;
    const int64_t sixteenth = timing.division >> 2;
    // Past a 16th, so below 8,192 ticks.
    std::vector<uint16_t> offsets(block.EndIndex() + 1, 0);
    for (size_t i = 0; !block.IsEnd(i); ++i) {
        EventRecord& r = block[i];
        if (!r.IsNote()) continue;
        if (sixteenth > 0) offsets[i] = uint16_t(int64_t(r.Time()) % sixteenth);
        if (IsTreated(r, blob.level)) continue;
        if (onsets) {
            const int64_t bar = int64_t(r.Time()) / timing.measure * timing.measure;
            r.SetTime(uint64_t(bar + Snap(int64_t(r.Time()) - bar, onsetGrid).value));
        }
        if (durations) {
            const Snapped d = Snap(r.Duration(), durationGrid);
            const int64_t quantized = std::max(d.value, d.grid) + blob.durationOffset;
            r.SetDuration(std::clamp<int64_t>(quantized, 1, 32767));
        }
        if (blob.markFlag) SetLevel(r, blob.level);
    }
    SortWithOffsets(block, offsets);
    for (size_t i = 0; !block.IsEnd(i); ++i)
        if (block[i].IsNote()) RemoveDoubledNotes(block, i, timing.division, offsets);
    // The end tick only follows notes moved past it; otherwise it stays where it was.
    block.Finish(false);
    return 1;
}

}  // namespace qv::conv53
