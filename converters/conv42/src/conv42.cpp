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
#include "songmodel/packed_records.h"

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
    // As IsTreated and SetLevel read and store it.
    const unsigned level = blob.level > 15 ? 15 : blob.level;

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
        for (; !block.IsEnd(close) && !block[close].IsMarker(); ++close) {
            // Bits, not a branch on the kind, which comes in no predictable mix.
            const EventRecord& r = block[close];
            treated |= (r.b[3] < 0x80) & (r.TreatmentLevel() >= level);
        }
        const int64_t length = int64_t(TickOf(block[close])) - start;
        if (length >= shortest && length <= longest && !treated) {
            Depths depths;
            DrawDepths(rng, pairs, active, depths);
            // Onsets come in order, so neighbours mostly share a curve point and its shift: the
            // point is looked up again only for an onset outside the range of the one before.
            int index = -1;
            int64_t shift = 0, lo = 0, hi = 0;
            // Every record takes the same steps and only a note takes the result: the shift is
            // one of the onset alone, whatever record's onset looked it up.
            const uint64_t levelBits = blob.markFlag ? uint64_t(level) << 60 : 0;
            const uint64_t levelMask = blob.markFlag ? uint64_t(0xF0) << 56 : 0;
            for (size_t k = first; k < close; ++k) {
                EventRecord& r = block[k];
                const uint64_t w = RecordWord(r);
                const int64_t t = int64_t(w & 0xFFFFFF);
                if (t - start < lo || t - start >= hi || index < 0) {
                    const int at = PositionIndex(t - start, length);
                    PositionIndexRange(at, length, lo, hi);
                    if (at != index) {
                        index = at;
                        shift = OnsetShift(onsets.At(at) - onsets.neutral, depths[kPairStartTime],
                                           timing.RecipeTickScale());
                    }
                }
                const uint64_t moved = uint64_t(std::clamp<int64_t>(t + shift, 0, qv::kMaxTick));
                const uint64_t shaped = (w & ~uint64_t(0xFFFFFF) & ~levelMask) | moved | levelBits;
                const uint64_t note = 0 - uint64_t(((w >> 24) & 0xFF) < 0x80);
                r = WordRecord(w ^ ((w ^ shaped) & note));
            }
        }
        floor = close;
        i = close;
    }
    FinishMovedNotes(block, true);
    return 1;
}

}  // namespace qv::conv42
