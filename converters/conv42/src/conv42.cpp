#include "conv42/conv42.h"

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
        const int64_t start = block[i].Time();
        size_t first = i;
        while (first > floor && block[first - 1].Time() == start) --first;
        size_t close = i + 1;
        while (!block.IsEnd(close) && !block[close].IsMarker()) ++close;
        const int64_t length = int64_t(block[close].Time()) - start;
        if (length >= shortest && length <= longest && !HoldsLevelAtLeast(block, first, close, blob.level)) {
            Depths depths;
            DrawDepths(rng, pairs, active, depths);
            for (size_t k = first; k < close; ++k) {
                EventRecord& r = block[k];
                if (!r.IsNote()) continue;
                const int64_t t = r.Time();
                r.SetTime(uint64_t(ShiftOnset(t, onsets.PositionDelta(t - start, length), depths[kPairStartTime],
                                              timing.RecipeTickScale())));
            }
            if (blob.markFlag) MarkLevel(block, first, close, blob.level);
        }
        floor = close;
        i = close;
    }
    FinishMovedNotes(block, true);
    return 1;
}

}  // namespace qv::conv42
