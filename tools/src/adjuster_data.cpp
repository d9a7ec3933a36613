/*
 * Measures, from the combined notes and value events of a selection, the range and the most-held
 * value of each adjuster kind; CAdjusterSettings starts its knobs from these figures. Each kind
 * gets a histogram whose bins are weighted by how long a value holds, not only by how often it
 * occurs, and notes count their duration under both note number and velocity. The first and last
 * filled bins become min and max, and the middle of the top bins becomes the peak that the smart
 * mid reads.
 */
#include "tools/adjuster_data.h"

#include <algorithm>
#include <memory>

#include "songmodel/wheel_codec.h"
#include "tools/block_walk.h"

namespace qv::tools {

// The first two fields bound a Result knob of the kind and the last is StepKnob's big step;
// controllers and channel aftertouch take the default.
KindInfo AdjusterKindInfo(int kind) {
    switch (kind) {
        case kAdjTempo: return {10, 250, 1, 10};
        case kAdjNoteNumber: return {0, 127, 1, 12};
        case kAdjVelocity: return {1, 127, 1, 10};
        case kAdjWheel: return {-256, 256, 32, 32};
        default: return {0, 127, 1, 10};
    }
}

bool IsAdjusterKind(int kind) {
    return (kind >= 0 && kind < 128) || kind == kAdjTempo || kind == kAdjNoteNumber || kind == kAdjVelocity ||
           kind == kAdjChannelAft || kind == kAdjWheel;
}

bool AdjusterData::Any() const { return std::any_of(present.begin(), present.end(), [](bool b) { return b; }); }

int AdjusterData::MidFor(int k, bool smart) const {
    // With smart on, and always for the wheel and controller 1, the mid is the peak; otherwise it
    // is the integer midpoint, e.g. min 40 and max 121 give 40 + 81 / 2 = 80.
    if (smart || k == kAdjWheel || k == 1) return peak[size_t(k)];
    return min[size_t(k)] + (max[size_t(k)] - min[size_t(k)]) / 2;
}

namespace {

constexpr int kBins = 512;

// Kind and histogram bin of a value-carrying record; false for notes and everything else.
bool ValueOf(const EventRecord& x, int* kind, int* bin) {
    if (x.IsTempo()) {
        *kind = kAdjTempo;
        *bin = x.Bpm();
        return true;
    }
    if (!x.IsChannelMessage()) return false;
    switch (x.StatusType()) {
        case 0xB0: *kind = x.Data1() & 0x7F; *bin = x.Data2() & 0x7F; return true;
        case 0xD0: *kind = kAdjChannelAft; *bin = x.Data1() & 0x7F; return true;
        // The 9-bit wheel value is shifted up by 256 so that negative values land in a
        // non-negative bin.
        case 0xE0: *kind = kAdjWheel; *bin = DecodeWheel9(x) + 256; return true;
        default: return false;
    }
}

}  // namespace

AdjusterData MeasureAdjusterData(const EventRecord* r, size_t capacity, const std::vector<CombinedPart>& parts,
                                 uint32_t rangeEnd, bool smart) {
    AdjusterData d;
    auto hist = std::make_unique<std::array<std::array<uint64_t, kBins>, kAdjusterKinds>>();
    auto& h = *hist;
    for (auto& row : h) row.fill(0);
    const size_t n = RecordsBeforeEnd(r, capacity);
    for (const CombinedPart& part : parts) {
        // Open intervals: the time and bin of the last value of each kind in this part.
        std::array<int64_t, kAdjusterKinds> lastTime;
        std::array<int, kAdjusterKinds> lastBin{};
        // lastTime is reset for each part, so a value never holds on into the next part.
        lastTime.fill(-1);
        const size_t end = std::min<size_t>(n, size_t(part.first) + part.count);
        for (size_t k = part.first; k < end; ++k) {
            const EventRecord& x = r[k];
            const int64_t t = std::min<int64_t>(x.Time(), rangeEnd);
            if (x.IsNote()) {
                d.present[kAdjNoteNumber] = d.present[kAdjVelocity] = true;
                h[kAdjNoteNumber][x.Key()] += x.Duration();
                h[kAdjVelocity][x.Velocity()] += x.Duration();
                continue;
            }
            int kind, bin;
            if (!ValueOf(x, &kind, &bin)) continue;
            d.present[size_t(kind)] = true;
            // Each value adds 1 to its own bin and credits the previous value of its kind with the
            // ticks it held; the last is held to rangeEnd below. E.g. 64 at tick 0 and 80 at tick
            // 100 with rangeEnd 200 give bins 64 and 80 a count of 101 each.
            if (lastTime[size_t(kind)] >= 0) h[size_t(kind)][size_t(lastBin[size_t(kind)])] += uint64_t(t - lastTime[size_t(kind)]);
            lastTime[size_t(kind)] = t;
            lastBin[size_t(kind)] = bin;
            h[size_t(kind)][size_t(bin)] += 1;
        }
        for (int kind = 0; kind < kAdjusterKinds; ++kind)
            if (lastTime[size_t(kind)] >= 0 && lastTime[size_t(kind)] < rangeEnd)
                h[size_t(kind)][size_t(lastBin[size_t(kind)])] += uint64_t(rangeEnd - lastTime[size_t(kind)]);
    }
    for (int k = 0; k < kAdjusterKinds; ++k) {
        if (!d.present[size_t(k)]) continue;
        const auto& b = h[size_t(k)];
        int first = -1, last = -1, topFirst = 0, topLast = 0;
        uint64_t top = 0;
        for (int i = 0; i < kBins; ++i) {
            if (!b[size_t(i)]) continue;
            if (first < 0) first = i;
            last = i;
            if (b[size_t(i)] > top) {
                top = b[size_t(i)];
                topFirst = topLast = i;
            } else if (b[size_t(i)] == top) topLast = i;
        }
        if (first < 0) first = last = 0;  // only notes of no duration
        // On a tie the peak is the integer middle of the first and last top bins: the example
        // above gives (64 + 80) / 2 = 72.
        int peak = (topFirst + topLast) / 2;
        // The wheel's range always takes in its centre 0 and its peak is 0; controller 1 always
        // starts at 0 and peaks at 0.
        if (k == kAdjWheel) {
            first = std::min(first - 256, 0);
            last = std::max(last - 256, 0);
            peak = 0;
        } else if (k == 1) {
            first = 0;
            peak = 0;
        }
        d.min[size_t(k)] = first;
        d.max[size_t(k)] = last;
        d.peak[size_t(k)] = peak;
        d.mid[size_t(k)] = d.MidFor(k, smart);
    }
    return d;
}

}  // namespace qv::tools
