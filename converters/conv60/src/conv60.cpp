#include "conv60/conv60.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "conv60/blob.h"
#include "convkit/event_block.h"
#include "convkit/levels.h"
#include "convkit/moved_notes.h"
#include "convkit/params.h"
#include "convkit/random.h"
#include "convkit/timing.h"

namespace qv::conv60 {

using namespace qv::conv;

namespace {

bool GrooveMovesAnything(const Conv60Blob& blob) {
    // An all-zero table is how a style leaves the step out; 64 is only the centre of the offsets.
    return std::any_of(std::begin(blob.groove), std::end(blob.groove), [](int16_t e) { return e != 0; });
}

// depth: percent of each entry's offset, so that the start-time row sets how heavy the groove is;
// scale: the table's ticks at 120 per quarter in the song's ticks.
void ShiftWindow(EventBlock& block, const Conv60Blob& blob, size_t first, size_t last, int64_t start, int64_t window,
                 int32_t thirtySecond, int depth, double scale) {
    for (size_t i = first; i < last; ++i) {
        EventRecord& r = block[i];
        if (!r.IsNote()) continue;
        // A note less than a 32nd before the next window leads into its beat (a grace note, a
        // flam): it stays before that beat, in its order with the stroke it decorates.
        if (start + window - int64_t(r.Time()) < thirtySecond) continue;
        const int64_t index = std::clamp<int64_t>((int64_t(r.Time()) - start) / thirtySecond, 0, 127);
        const double shift = double(blob.groove[index] - kGrooveCentre) * depth * 0.01 * scale;
        const int64_t offset = int64_t(std::trunc(shift));
        r.SetTime(uint64_t(std::max<int64_t>(0, int64_t(r.Time()) + offset)));
    }
}

}  // namespace

int32_t RunConv60(const ConvCall& call, uint32_t seed) {
    Conv60Blob blob;
    PairSet pairs;
    if (!LoadBlob(call, blob) || !LoadPairs(call, pairs)) return 1;
    // No override. The depth of the start-time pair scales the table's offsets, drawn per window.
    const ParamMask active = FindActiveParams(pairs, ParamBit(kPairStartTime));
    if (!GrooveMovesAnything(blob) || !active) return 1;

    const Timing timing = DeriveTiming(call.timeSignature, call.division);
    const int64_t window = timing.ThirtySecondsToTicks(blob.windowLength);
    if (!timing.HasThirtySecond() || window <= 0) return 1;  // no window to lay the table over

    KitRandom rng(seed);
    EventBlock block;
    if (!block.Lock(call)) return 0;

    const int64_t measure = timing.measure;
    int64_t limit = int64_t(blob.endMeasure) * measure;
    if (limit < 0) limit = INT32_MAX;
    const int64_t from = (int64_t(blob.startMeasure) - 1) * measure;

    size_t cursor = 0;
    while (!block.IsEnd(cursor) && block[cursor].Time() < from) ++cursor;
    while (!block.IsEnd(cursor) && block[cursor].Time() < limit) {
        // The window holding the next record: empty windows are never visited.
        const int64_t start = block[cursor].Time() / window * window;
        size_t next = cursor;
        while (!block.IsEnd(next) && block[next].Time() < start + window) ++next;
        if (!HoldsLevelAtLeast(block, cursor, next, blob.level)) {
            Depths depth;
            DrawDepths(rng, pairs, active, depth);
            ShiftWindow(block, blob, cursor, next, start, window, timing.thirtySecond, depth[kPairStartTime],
                        timing.RecipeTickScale());
            if (blob.markFlag) MarkLevel(block, cursor, next, blob.level);
        }
        cursor = next;
    }
    FinishMovedNotes(block, true);
    return 1;
}

}  // namespace qv::conv60
