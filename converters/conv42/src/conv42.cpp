#include "conv42/conv42.h"

#include <algorithm>

#include "conv42/blob.h"
#include "convkit/curve.h"
#include "convkit/event_block.h"
#include "convkit/levels.h"
#include "convkit/moved_notes.h"
#include "convkit/params.h"
#include "convkit/shapers.h"
#include "convkit/timing.h"

namespace qv::conv42 {

using namespace qv::conv;

namespace {

bool IsPhraseBegin(const EventRecord& r) { return r.IsMarker() && !r.MarkerIsEnd(); }

}  // namespace

int32_t RunConv42(const ConvCall& call, uint32_t seed) {
    Conv42Blob blob;
    PairSet pairs;
    if (!LoadBlob(call, blob) || !LoadPairs(call, pairs)) return 1;
    ApplyOverride(pairs, kPairStartTime, blob.overrideRandom, ParamBit(kPairStartTime));
    const Curve activity{blob.onsetCurve, 128, kInactiveCurve};
    if (!activity.Differs()) return 1;
    const ParamMask active = FindActiveParams(pairs, ParamBit(kPairStartTime));
    if (!active) return 1;

    const Timing timing = DeriveTiming(call.timeSignature, call.division);
    if (!timing.HasThirtySecond()) return 1;  // phrase limits would all be 0 ticks
    const int64_t shortest = int64_t(blob.minPhrase) * timing.thirtySecond;
    const int64_t longest = int64_t(blob.maxPhrase) * timing.thirtySecond;

    EventBlock block;
    if (!block.Lock(call)) return 0;
    KitRandom rng(seed);
    const Curve onsets{blob.onsetCurve, 128, kOnsetCentre};

    // floor: records before it belong to an earlier phrase and may already have been moved.
    size_t floor = 0;
    for (size_t i = 0; !block.IsEnd(i);) {
        if (!IsPhraseBegin(block[i])) {
            ++i;
            continue;
        }
        const int64_t start = TickOf(block[i]);
        size_t first = i;
        while (first > floor && TickOf(block[first - 1]) == start) --first;
        // The walk to the phrase's end notes a treated note on the way.
        bool treated = HoldsLevelAtLeast(block, first, i, blob.level);
        size_t close = i + 1;
        for (; !block.IsEnd(close) && !block[close].IsMarker(); ++close)
            treated |= block[close].IsNote() && IsTreated(block[close], blob.level);
        const int64_t length = int64_t(TickOf(block[close])) - start;
        if (length >= shortest && length <= longest && !treated) {
            Depths depths;
            DrawDepths(rng, pairs, active, depths);
            // Onsets come in order, so neighbours mostly share a curve point and its shift: the
            // point is looked up again only for an onset outside the range of the one before.
            int index = -1;
            int64_t shift = 0, lo = 0, hi = 0;
            for (size_t k = first; k < close; ++k) {
                EventRecord& r = block[k];
                if (!r.IsNote()) continue;
                const int64_t t = TickOf(r);
                if (t - start < lo || t - start >= hi || index < 0) {
                    const int at = PositionIndex(t - start, length);
                    PositionIndexRange(at, length, lo, hi);
                    if (at != index) {
                        index = at;
                        shift = OnsetShift(onsets.At(at) - onsets.neutral, depths[kPairStartTime],
                                           timing.RecipeTickScale());
                    }
                }
                r.SetTime(uint64_t(std::clamp<int64_t>(t + shift, 0, qv::kMaxTick)));
                if (blob.markFlag) SetLevel(r, blob.level);
            }
        }
        floor = close;
        i = close;
    }
    FinishMovedNotes(block, true);
    return 1;
}

}  // namespace qv::conv42
