#include "conv58/conv58.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>

#include "conv58/blob.h"
#include "convkit/event_block.h"
#include "convkit/timing.h"
#include "songmodel/packed_records.h"

namespace qv::conv58 {

using namespace qv::conv;

namespace {

// The rests of the track, each a gap between the notes sounding (the first one open to the left,
// the last to the right), and the search windows over them. Windows only move right, so the
// longest rest lying wholly inside one is kept in a queue of the candidates still able to win:
// each rest enters and leaves it once, whatever the window's length.
class Rests {
public:
    explicit Rests(EventBlock& block) {
        // At most one rest before each record and the one after the last: room for them taken
        // once, as counting the notes first would cost a walk over the block, and growing the list
        // would hold it twice over while it moves. The pages never written stay untouched.
        const size_t records = block.EndIndex();
        gaps_ = std::make_unique_for_overwrite<Gap[]>(records + 1);
        // Every record takes the same steps, a rest listed by moving the list's end on: the kind
        // comes in no predictable mix. Before the first note sounds, the rest is open to the left.
        size_t count = 0;
        int64_t covered = -kOpen;
        for (size_t i = 0; i < records; ++i) {
            const uint64_t w = RecordWord(block[i]);
            const int64_t onset = int64_t(w & 0xFFFFFF), noteEnd = onset + int64_t((w >> 40) & 0xFFFF);
            const int64_t sounds = int64_t(((w >> 24) & 0xFF) < 0x80) & int64_t(noteEnd > onset);
            gaps_[count] = {Tick(covered), Tick(onset)};
            count += size_t(sounds & int64_t(onset > covered));
            covered = std::max(covered, (noteEnd & -sounds) | (-kOpen & (sounds - 1)));
        }
        gaps_[count++] = {Tick(covered), Tick(kOpen)};
        size_ = count;
    }

    // As a window [start, end) sees them: the middle of its longest rest (the first of equals), or
    // of the window when nothing sounds in it; none when the longest rest is shorter than minimum.
    std::optional<int64_t> Middle(int64_t start, int64_t end, int64_t minimum) {
        while (gaps_[head_].to <= start) ++head_;                     // the rest at or after start
        while (tail_ < size_ - 1 && gaps_[tail_].to <= end) ++tail_;  // the first not ending inside
        const Gap& h = gaps_[head_];
        const bool headInside = h.from <= start;
        if (headInside && h.to >= end) return start + (end - start) / 2;  // nothing sounds
        const size_t inner = head_ + (headInside ? 1 : 0);
        for (; pushed_ < tail_; ++pushed_) {
            if (pushed_ < inner) continue;
            while (!queue_.empty() && Length(queue_.back()) < Length(pushed_)) queue_.pop_back();
            queue_.push_back(pushed_);
        }
        while (!queue_.empty() && queue_.front() < inner) queue_.pop_front();
        int64_t bestStart = 0, bestLength = 0;
        auto consider = [&](int64_t a, int64_t b) {
            if (b - a > bestLength) bestStart = a, bestLength = b - a;
        };
        if (headInside) consider(start, h.to);
        if (!queue_.empty()) consider(gaps_[queue_.front()].from, gaps_[queue_.front()].to);
        const Gap& t = gaps_[tail_];
        if (t.from < end && tail_ >= inner) consider(t.from, end);
        if (bestLength <= 0 || bestLength < minimum) return std::nullopt;
        return bestStart + bestLength / 2;
    }

private:
    // Ticks and note ends fit in 32 bits; a rest open to one side reaches past any of them. Half
    // the size of 64-bit ends, for a list with an entry for nearly every note.
    static constexpr int64_t kOpen = INT32_MAX;
    static int32_t Tick(int64_t t) { return int32_t(t); }
    struct Gap {
        int32_t from, to;
    };
    int64_t Length(size_t i) const { return int64_t(gaps_[i].to) - gaps_[i].from; }
    std::unique_ptr<Gap[]> gaps_;
    size_t size_ = 0;
    std::deque<size_t> queue_;  // rests inside the window, each at least as long as those after it
    size_t head_ = 0, tail_ = 0, pushed_ = 0;
};

// The end of the longest note ending inside [start, end], of equals the one nearest target, and
// of those the first, over the notes shown to it in block order.
class NoteEndPick {
public:
    NoteEndPick(int64_t start, int64_t end, int64_t target) : start_(start), end_(end), target_(target) {}

    // Masks, not branches: the walks show it records of no predictable mix of kinds.
    void Consider(const EventRecord& r) {
        const uint64_t w = RecordWord(r);
        const int64_t d = int64_t((w >> 40) & 0xFFFF), e = int64_t(w & 0xFFFFFF) + d;
        const int64_t shown =
            int64_t(((w >> 24) & 0xFF) < 0x80) & int64_t(e >= start_) & int64_t(e <= end_) & int64_t(d > 0);
        const int64_t nearer = std::llabs(e - target_) < std::llabs(bestEnd_ - target_);
        const int64_t beats = int64_t(d > bestDuration_) | (int64_t(d == bestDuration_) & nearer);
        const int64_t take = -(shown & beats);
        bestDuration_ ^= (bestDuration_ ^ d) & take;
        bestEnd_ ^= (bestEnd_ ^ e) & take;
    }
    // As if the notes later shown had been shown after this pick's own.
    void Follow(const NoteEndPick& later) {
        if (later.bestDuration_ > 0 && Beats(later.bestDuration_, later.bestEnd_))
            bestDuration_ = later.bestDuration_, bestEnd_ = later.bestEnd_;
    }
    std::optional<int64_t> End() const {
        if (bestDuration_ == 0) return std::nullopt;
        return bestEnd_;
    }

private:
    bool Beats(int64_t d, int64_t e) const {
        return d > bestDuration_ || (d == bestDuration_ && std::llabs(e - target_) < std::llabs(bestEnd_ - target_));
    }
    int64_t start_, end_, target_;
    int64_t bestDuration_ = 0, bestEnd_ = 0;
};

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
    // The minimum silence is ticks at 120 per quarter, so that a rest counts at every division.
    const int64_t minimumSilence = int64_t(std::trunc(blob.minimumSilence * timing.RecipeTickScale()));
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

    // before holds the first record at or after the window start; window starts only grow.
    size_t before = 0;
    // Every record the windows' walks passed, from the first note on, lies before passedEnd (the
    // latest window end; window ends only grow too). A window starting there has nothing for
    // before to stop at among them.
    const size_t walkedFrom = cursor;
    int64_t passedEnd = INT64_MAX;
    Rests rests(block);
    for (int64_t target = base + 2 * unit; trackEnd - target >= 2 * unit;) {
        // The window stays inside the song, so no marker lands before tick 0 or after the end.
        const int64_t start = std::max<int64_t>(0, target - window / 2);
        const int64_t end = std::min(target - window / 2 + window, trackEnd);
        if (start >= passedEnd && before >= walkedFrom) before = std::max(before, cursor);
        while (!block.IsEnd(before) && int64_t(TickOf(block[before])) < start) ++before;
        const size_t scanned = std::min(cursor, before);
        // The rests do not change as markers are deleted: only when none is long enough are the
        // notes' ends looked at, those of the records the cursor passes on the way.
        std::optional<int64_t> at = rests.Middle(start, end, minimumSilence);
        if (at) {
            for (; !block.IsEnd(cursor) && TickOf(block[cursor]) < end; ++cursor)
                if (block[cursor].IsMarker()) block[cursor].MarkDeleted();
        } else {
            // From the earlier of the cursor and the window start, up to the first record at or
            // after the window end.
            NoteEndPick pick(start, end, target), further(start, end, target);
            size_t i = scanned;
            for (; i < cursor && TickOf(block[i]) < end; ++i) pick.Consider(block[i]);
            const bool reached = i == cursor;
            for (; !block.IsEnd(cursor) && TickOf(block[cursor]) < end; ++cursor) {
                EventRecord& r = block[cursor];
                if (r.IsMarker()) r.MarkDeleted();
                further.Consider(r);
            }
            if (reached) pick.Follow(further);
            at = pick.End();
        }
        passedEnd = end;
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
