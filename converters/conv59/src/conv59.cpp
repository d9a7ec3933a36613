#include "conv59/conv59.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "conv59/blob.h"
#include "convkit/event_block.h"
#include "convkit/levels.h"
#include "convkit/timing.h"

namespace qv::conv59 {

using namespace qv::conv;

namespace {

bool HoldsNote(EventBlock& block) {
    for (size_t i = 0; !block.IsEnd(i); ++i)
        if (block[i].IsNote()) return true;
    return false;
}

// Tick of the next note or chosen controller after index i, or of the end record.
int64_t NextEventTick(EventBlock& block, size_t i, uint8_t chosen) {
    size_t j = i + 1;
    while (!block.IsEnd(j) && !block[j].IsNote() && !block[j].IsController(chosen)) ++j;
    return block[j].Time();
}

// The chosen controller off the drum channel: there it sets the level of the whole kit, which a
// smoothing step leaves as the track has it.
bool Smoothed(const EventRecord& r, uint8_t chosen) { return r.IsController(chosen) && r.Channel() != kDrumChannel; }

}  // namespace

int32_t RunConv59(const ConvCall& call, uint32_t /*no random numbers*/) {
    Conv59Blob blob;
    if (!LoadBlob(call, blob)) return 1;
    const int largest = blob.largestJump;
    // A ramp needs a positive step and spacing; without them every jump stays as it is.
    if (largest <= 0 || blob.spacing <= 0) return 1;
    // The spacing is ticks at 120 per quarter, so that a ramp takes the same share of a beat at
    // every division; a song without a usable division takes it as it stands.
    const Timing timing = DeriveTiming(call.timeSignature, call.division);
    const int spacing = timing.division > 0
                            ? std::max(1, int(std::trunc(blob.spacing * timing.RecipeTickScale())))
                            : int(blob.spacing);
    const uint8_t chosen = ChosenController(call);

    EventBlock block;
    if (!block.Lock(call)) return 0;
    if (!HoldsNote(block)) return 1;
    bool havePrevious = false;
    int previous = 0;
    int64_t previousTick = 0;
    for (size_t i = 0; !block.IsEnd(i); ++i) {
        EventRecord& r = block[i];
        if (!Smoothed(r, chosen)) continue;
        const int v = r.Data2();
        const int64_t t = r.Time();
        const int jump = std::abs(v - previous);
        if (!havePrevious || jump <= largest) {
            havePrevious = true;
            previous = v;
            previousTick = t;
            continue;
        }
        const int n = jump / largest + (jump % largest ? 1 : 0);
        const int64_t ramp = int64_t(n) * spacing;
        const int64_t next = NextEventTick(block, i, chosen);
        int64_t start = t;
        if (next - t <= ramp) {
            start = next - ramp;
            if (start < 0) {
                // No room before the next event: the jump is left as it is.
                previous = v;
                previousTick = t;
                continue;
            }
            if (start <= previousTick) {
                for (size_t k = i; k-- > 0 && block[k].Time() >= start;)
                    if (Smoothed(block[k], chosen)) block[k].MarkDeleted();
            }
        }
        const uint8_t status = r.Status();
        r.MarkDeleted();
        // The remainder is spread over the ramp: no step is larger than the largest jump, and a
        // jump that divides evenly keeps its equal steps.
        const int sign = v < previous ? -1 : 1;
        for (int k = 0; k < n; ++k) {
            const int value = k < n - 1 ? uint8_t(previous + sign * (jump * (k + 1) / n)) : v;
            EventRecord ramped = EventRecord::ChannelMessage(0, status, chosen, uint8_t(value));
            ramped.SetTime(uint64_t(start + int64_t(k) * spacing));
            if (!block.AppendEvent(ramped)) return 0;
        }
        previous = v;
        previousTick = start + int64_t(n - 1) * spacing;
    }
    block.Finish(false);
    return 1;
}

}  // namespace qv::conv59
