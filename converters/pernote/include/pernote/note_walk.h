#pragma once
// The walk the per-note converters share: every note in block order, with the values in effect at
// it, the latest end of the notes before it and the next note (or the end record) behind it.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "convkit/event_block.h"
#include "convkit/levels.h"
#include "convkit/running_values.h"

namespace qv::pernote {

using qv::EventRecord;
using qv::conv::EventBlock;
using qv::conv::RunningValues;

constexpr size_t kNone = SIZE_MAX;

struct WalkOptions {
    unsigned level = 0;     // notes of this treatment level or more are left alone
    bool separate = true;   // no earlier note may still sound at n, and n must end by the next onset
    uint8_t chosen = 0;     // controller number the running values follow
    bool withModulation = true;
};

class NoteWalk {
public:
    NoteWalk(EventBlock& block, const WalkOptions& options) : block_(block), options_(options) {}

    EventBlock& Block() { return block_; }
    size_t Note() const { return note_; }
    const EventRecord& Current() const { return block_[note_]; }
    // The note met just before n, as it stands now (treated or not); null for the first note.
    const EventRecord* Previous() const { return previous_ == kNone ? nullptr : &block_[previous_]; }
    // Tick of the last phrase-begin marker before n, else of the block's first record.
    int64_t LastBeginTick() const { return lastBegin_; }
    // Tick of the next phrase marker (either kind) or of the end record after n. The cursor only
    // moves forward, so a track without markers costs one pass, not one pass per note.
    int64_t NextMarkerTick();
    // First record of n's tick, in block order.
    size_t SpanFirst() const { return spanFirstOfNote_; }
    // The next note after n, or the end record (valid while treating).
    size_t Next() const { return next_; }
    // Running values at n, before the records behind it.
    const RunningValues& Base() const { return base_; }
    // Latest note end so far; the treatment raises it when it lengthens n.
    int64_t& LatestEnd() { return latest_; }

    // pick(walk) decides after the level and overlap tests; treat(walk) returns false on overflow;
    // passed(walk) sees every note after its turn. False when a treatment overflowed.
    template <class Pick, class Treat, class Passed>
    bool Run(Pick&& pick, Treat&& treat, Passed&& passed);

private:
    void Visit(size_t i);
    void Pass(const EventRecord& r);

    EventBlock& block_;
    WalkOptions options_;
    RunningValues running_, base_;
    int64_t latest_ = 0, lastBegin_ = 0;
    size_t note_ = 0, previous_ = kNone, next_ = 0, nextMarker_ = 0;
    uint32_t spanTick_ = 0;
    size_t spanFirst_ = 0, spanFirstOfNote_ = 0;
};

// For rules that keep no state of their own.
inline void NothingPassed(NoteWalk&) {}

inline int64_t NoteWalk::NextMarkerTick() {
    nextMarker_ = std::max(nextMarker_, note_ + 1);
    while (!block_.IsEnd(nextMarker_) && !block_[nextMarker_].IsMarker()) ++nextMarker_;
    return block_[nextMarker_].Time();
}

inline void NoteWalk::Visit(size_t i) {
    if (block_[i].Time() != spanTick_) {
        spanTick_ = block_[i].Time();
        spanFirst_ = i;
    }
}

inline void NoteWalk::Pass(const EventRecord& r) {
    running_.Update(r, options_.chosen, options_.withModulation);
    if (r.IsMarker() && !r.MarkerIsEnd()) lastBegin_ = r.Time();
}

template <class Pick, class Treat, class Passed>
bool NoteWalk::Run(Pick&& pick, Treat&& treat, Passed&& passed) {
    running_ = qv::conv::InitialValues(block_, options_.chosen, options_.withModulation);
    latest_ = 0;
    previous_ = kNone;
    nextMarker_ = 0;
    lastBegin_ = spanTick_ = block_[0].Time();
    spanFirst_ = 0;
    size_t i = 0;
    while (!block_.IsEnd(i)) {
        Visit(i);
        if (!block_[i].IsNote()) {
            Pass(block_[i]);
            ++i;
            continue;
        }
        note_ = i;
        spanFirstOfNote_ = spanFirst_;
        const EventRecord n = block_[i];
        const int64_t t = n.Time(), earlierEnd = latest_;
        latest_ = std::max<int64_t>(latest_, t + n.Duration());
        bool picked = (!options_.separate || t >= earlierEnd) && !qv::conv::IsTreated(n, options_.level) && pick(*this);
        base_ = running_;
        size_t x = i + 1;
        for (; !block_.IsEnd(x) && !block_[x].IsNote(); ++x) {
            Visit(x);
            Pass(block_[x]);
        }
        next_ = x;
        if (picked && options_.separate && int64_t(block_[x].Time()) < latest_) picked = false;
        if (picked && !treat(*this)) return false;
        passed(*this);
        previous_ = i;
        i = x;
    }
    return true;
}

}  // namespace qv::pernote
