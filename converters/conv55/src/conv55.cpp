#include "conv55/conv55.h"

#include <algorithm>

#include "convkit/levels.h"
#include "convkit/params.h"
#include "convkit/random.h"
#include "convkit/timing.h"
#include "pernote/generated_notes.h"

namespace qv::conv55 {

using namespace qv::conv;
using namespace qv::pernote;

namespace {

constexpr int kNoGroup = -1;

bool Lists(const Conv55Blob& b, int g, uint8_t key) {
    // An empty slot is 0 and matches nothing, so a key-0 note belongs to no group.
    if (key == 0) return false;
    for (uint16_t k : b.keys[g])
        if (k == key) return true;
    return false;
}

int GroupOf(const Conv55Blob& b, uint8_t key) {
    for (int g = 0; g < kGroups; ++g)
        if (Lists(b, g, key)) return g;
    return kNoGroup;
}

bool AnyKey(const Conv55Blob& b) {
    for (const auto& group : b.keys)
        for (uint16_t k : group)
            if (k != 0) return true;
    return false;
}

// Index of the next note of a group after a note, on the step's channel: a group key on another
// channel is another instrument and sets no limit. The cursors only move forward, so a track
// where a group's notes are far apart costs one pass per group.
class GroupCursors {
public:
    GroupCursors(const Conv55Blob& b, EventBlock& block) : blob_(b), block_(block) {}
    size_t NextAfter(int g, size_t note) {
        size_t& c = next_[g];
        c = std::max(c, note + 1);
        while (!block_.IsEnd(c) && !(block_[c].IsNote() && InChannelScope(block_[c], blob_.channel) &&
                                     Lists(blob_, g, block_[c].Key())))
            ++c;
        return c;
    }

private:
    const Conv55Blob& blob_;
    EventBlock& block_;
    size_t next_[kGroups] = {};
};

}  // namespace

int32_t RunConv55(const ConvCall& call, uint32_t seed) {
    Conv55Blob b;
    if (!LoadBlob(call, b)) return 1;
    if (!AnyKey(b)) return 1;
    PairSet pairs;
    LoadPairs(call, pairs);  // without pairs the velocity stays as it is
    if (b.overrideOn) ApplyOverride(pairs, kPairVelocity, b.overrideRandom, ParamBit(kPairVelocity));
    double factor[kGroups];
    bool shapesVelocity = false;
    for (int g = 0; g < kGroups; ++g) {
        factor[g] = BlobDouble(b.velocityFactor + 8 * g);
        shapesVelocity |= factor[g] != 1.0;
    }
    const bool velocityActive = shapesVelocity && FindActiveParams(pairs, ParamBit(kPairVelocity)) != 0;
    const Timing timing = DeriveTiming(call.timeSignature, call.division);
    if (!timing.HasMeasure() || !timing.HasThirtySecond()) return 1;
    const int64_t m = timing.measure, ts = timing.thirtySecond;

    KitRandom rng(seed);
    EventBlock block;
    if (!block.Lock(call)) return 0;
    GroupCursors cursors(b, block);
    const size_t present = block.EndIndex();
    for (size_t i = 0; i < present; ++i) {
        EventRecord& n = block[i];
        if (!n.IsNote() || IsTreated(n, b.level) || !InChannelScope(n, b.channel)) continue;
        const int g = GroupOf(b, n.Key());
        if (g == kNoGroup) continue;
        const int64_t onset = n.Time();
        const int64_t bar = onset / m * m, nextBar = bar + m;
        if (onset - bar < b.earliest[g] * ts || onset > nextBar + b.latest[g] * ts) continue;
        const size_t next = cursors.NextAfter(g, i);
        const int64_t limit = !block.IsEnd(next) && block[next].Time() < nextBar ? int64_t(block[next].Time()) : nextBar;
        const int64_t first = onset + b.offset[g] * ts, step = b.step[g] * ts;
        // A step of no ticks would stack every repeat on one tick; a stroke needs a tick of its own.
        const int64_t stroke = std::min<int64_t>(step - 1, ts);
        if (limit - onset < b.minDistance[g] * ts || step <= 0 || stroke < 1 || first + step > limit) continue;
        if (b.maxRepeats[g] < 0) continue;
        const int repeats = b.maxRepeats[g] == 0 ? 1024 : b.maxRepeats[g];

        const int depth = velocityActive ? DrawDepth(rng, pairs.step[kPairVelocity], pairs.global[kPairVelocity], 0, 400) : 0;
        if (b.markFlag) SetLevel(n, b.level);
        n.SetDuration(stroke);
        EventRecord copy = n;
        int v = n.Velocity();
        int64_t tick = first;
        for (int k = 0; k < repeats && tick + step - 1 <= limit && tick + stroke <= int64_t(qv::kMaxTick); ++k, tick += step) {
            // The factor compounds from stroke to stroke.
            if (velocityActive) v = GeneratedVelocity(v * (1.0 + (factor[g] - 1.0) * depth * 0.01));
            if (v < b.minVelocity || tick < 0) continue;
            copy.SetTime(uint64_t(tick));
            copy.SetVelocity(uint8_t(v));
            if (!block.AppendEvent(copy)) return 0;
        }
    }
    FinishGenerated(block, false);
    return 1;
}

}  // namespace qv::conv55
