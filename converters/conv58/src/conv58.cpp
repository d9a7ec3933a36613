#include "conv58/conv58.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "conv58/blob.h"
#include "convkit/event_block.h"
#include "convkit/timing.h"

namespace qv::conv58 {

using namespace qv::conv;

namespace {

// The occupancy of one search window [start, end), built from the notes in onset order. Only the
// longest free run is kept, so the window costs no memory whatever its length.
class Silence {
public:
    Silence(int64_t start, int64_t end) : start_(start), end_(end), covered_(start) {}

    void Occupy(int64_t onset, int64_t noteEnd) {
        const int64_t a = std::max(onset, start_), b = std::min(noteEnd, end_);
        if (b <= a) return;
        occupied_ = true;
        if (a > covered_) Free(covered_, a);
        covered_ = std::max(covered_, b);
    }

    // The middle of the longest free run (the first of equals), or of the window when nothing
    // sounds; none when the longest run is shorter than minimum.
    std::optional<int64_t> Middle(int64_t minimum) {
        if (!occupied_) return start_ + (end_ - start_) / 2;
        if (covered_ < end_) Free(covered_, end_);
        if (runLength_ <= 0 || runLength_ < minimum) return std::nullopt;
        return runStart_ + runLength_ / 2;
    }

private:
    void Free(int64_t a, int64_t b) {
        if (b - a > runLength_) {
            runStart_ = a;
            runLength_ = b - a;
        }
    }

    int64_t start_, end_, covered_;
    bool occupied_ = false;
    int64_t runStart_ = 0, runLength_ = 0;
};

// The end of the longest note ending inside [start, end], of equals the one nearest target.
std::optional<int64_t> PickNoteEnd(EventBlock& block, size_t from, int64_t start, int64_t end, int64_t target) {
    int64_t bestDuration = 0, bestEnd = 0;
    for (size_t i = from; !block.IsEnd(i) && block[i].Time() < end; ++i) {
        const EventRecord& r = block[i];
        if (!r.IsNote()) continue;
        const int64_t e = r.EndTime(), d = r.Duration();
        if (e < start || e > end || d <= 0) continue;
        if (d > bestDuration || (d == bestDuration && std::llabs(e - target) < std::llabs(bestEnd - target))) {
            bestDuration = d;
            bestEnd = e;
        }
    }
    if (bestDuration == 0) return std::nullopt;
    return bestEnd;
}

// On the track's channel, so that a marker does not make a one-channel track a mixed one.
bool AppendBegin(EventBlock& block, int64_t tick, uint8_t channel) {
    return block.AppendEvent(EventRecord::Marker(uint32_t(tick), false, channel));
}

}  // namespace

int32_t RunConv58(const ConvCall& call, uint32_t) {
    Conv58Blob blob;
    if (!LoadBlob(call, blob) || !call.used || *call.used < 16) return 1;
    const Timing timing = DeriveTiming(call.timeSignature, call.division);
    const bool doubled = (timing.numerator == 2 && timing.denominatorPower == 2) ||
                         (timing.numerator == 3 && timing.denominatorPower == 3);
    const int64_t unit = timing.measure * (doubled ? 2 : 1);
    const int64_t window = int64_t(blob.window) * timing.division;
    // Without a unit the targets would never advance; without a window there is nothing to search.
    if (unit <= 0 || window <= 0) return 1;

    EventBlock block;
    if (!block.Lock(call)) return 0;
    const int64_t trackEnd = block.EndRecord().Time();

    size_t cursor = 0;
    for (; !block.IsEnd(cursor) && !block[cursor].IsNote(); ++cursor)
        if (block[cursor].IsMarker()) block[cursor].MarkDeleted();
    if (block.IsEnd(cursor) || trackEnd - int64_t(block[cursor].Time()) < 4 * unit) {
        block.Finish(false);
        return 1;
    }
    const int64_t first = block[cursor].Time();
    const uint8_t channel = block[cursor].NoteChannel();
    int64_t base = first / unit * unit;
    if (first > base && blob.snap != 0 && base + unit - first < ((int64_t(blob.snap) * timing.division) >> 2))
        base += unit;
    if (!AppendBegin(block, first, channel)) return 0;

    // Notes that began before a window still sound in it: before holds the first record at or
    // after the window start, held the latest end of the notes before it. Window starts only grow.
    size_t before = 0;
    int64_t held = 0;
    for (int64_t target = base + 2 * unit; trackEnd - target >= 2 * unit;) {
        // The window stays inside the song, so no marker lands before tick 0 or after the end.
        const int64_t start = std::max<int64_t>(0, target - window / 2);
        const int64_t end = std::min(target - window / 2 + window, trackEnd);
        for (; !block.IsEnd(before) && int64_t(block[before].Time()) < start; ++before)
            if (block[before].IsNote()) held = std::max<int64_t>(held, block[before].EndTime());
        const size_t scanned = std::min(cursor, before);
        Silence silence(start, end);
        silence.Occupy(start, held);
        for (size_t i = before; !block.IsEnd(i) && int64_t(block[i].Time()) < end; ++i)
            if (block[i].IsNote()) silence.Occupy(block[i].Time(), block[i].EndTime());
        for (; !block.IsEnd(cursor) && block[cursor].Time() < end; ++cursor)
            if (block[cursor].IsMarker()) block[cursor].MarkDeleted();
        std::optional<int64_t> at = silence.Middle(blob.minimumSilence);
        if (!at) at = PickNoteEnd(block, scanned, start, end, target);
        if (!at) {
            target += unit;  // try again one unit later
            continue;
        }
        if (!AppendBegin(block, *at, channel)) return 0;
        target += 2 * unit;
    }
    block.Finish(false);
    return 1;
}

}  // namespace qv::conv58
