#pragma once
// The walk the per-note converters share: every note in block order, with the values in effect at
// it, the latest end of the notes before it and the next note (or the end record) behind it.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convkit/event_block.h"
#include "convkit/event_order.h"
#include "convkit/levels.h"
#include "convkit/running_values.h"

namespace qv::pernote {

using qv::EventRecord;
using qv::conv::EventBlock;
using qv::conv::RunningValues;

constexpr size_t kNone = SIZE_MAX;

// The running values a treatment reads (RunningValues' members); the walk follows only these.
enum WalkValue : uint8_t {
    kTempoValue = 1,
    kBendValue = 2,
    kControllerValue = 4,
    kModulationValue = 8,
    kAllValues = 15,
};

struct WalkOptions {
    unsigned level = 0;     // notes of this treatment level or more are left alone
    bool separate = true;   // no earlier note may still sound at n, and n must end by the next onset
    uint8_t chosen = 0;     // controller number the running values follow
    bool withModulation = true;
    uint8_t values = kAllValues;  // WalkValue bits: what Base() must hold
    // For a treatment that appends: the walk also tells whether the records before the end
    // record are in order, so that the sort after it need not walk them again.
    bool checkOrder = false;
};

// The walk visits notes only. What a treatment asks of the records between (the running values,
// the first record of the note's tick, the last phrase begin) is caught up to when asked, each by
// a cursor that only moves forward, so a step that treats few notes, or reads few values, does
// not pay for them at every record.
class NoteWalk {
public:
    NoteWalk(EventBlock& block, const WalkOptions& options) : block_(block), options_(options) {}

    EventBlock& Block() { return block_; }
    size_t Note() const { return note_; }
    const EventRecord& Current() const { return block_[note_]; }
    // The note met just before n, as it stands now (treated or not); null for the first note.
    const EventRecord* Previous() const { return previous_ == kNone ? nullptr : &block_[previous_]; }
    // Tick of the last phrase-begin marker before n, else of the block's first record.
    int64_t LastBeginTick();
    // Tick of the next phrase marker (either kind) or of the end record after n. The cursor only
    // moves forward, so a track without markers costs one pass, not one pass per note.
    int64_t NextMarkerTick();
    // First record of n's tick, in block order.
    size_t SpanFirst();
    // The next note after n, or the end record (valid while treating).
    size_t Next() const { return next_; }
    // Running values at n, before the records behind it, as the records stood when the walk
    // reached them (valid while treating, for the values the options name).
    const RunningValues& Base() const { return base_; }
    // Latest note end so far; the treatment raises it when it lengthens n.
    int64_t& LatestEnd() { return latest_; }
    // A treatment that shortens n says so: LatestEnd still counts the end n had before.
    void NoteShortened() { shortened_ = true; }
    // After a run, for treatments that change only the note under them (raising LatestEnd and
    // telling of a shortened note) and a passed that changes no note: the latest end of the notes
    // before the end record as they stand, or -1 when a note was shortened.
    int64_t NoteEnd() const { return shortened_ ? -1 : latest_; }
    // After a run with checkOrder that appended: the records before the end record were in the
    // kit's order (tick, then class). False when unknown.
    bool KeptInOrder() const { return inOrder_; }

    // pick(walk) decides after the level and overlap tests; treat(walk) returns false on overflow;
    // passed(walk) sees every note after its turn. False when a treatment overflowed.
    template <class Pick, class Treat, class Passed>
    bool Run(Pick&& pick, Treat&& treat, Passed&& passed);

private:
    void CatchUpValues();
    void PassValues(size_t to);

    EventBlock& block_;
    WalkOptions options_;
    RunningValues running_, base_;
    int64_t latest_ = 0, lastBegin_ = 0;
    bool shortened_ = false, inOrder_ = false;
    size_t note_ = 0, previous_ = kNone, next_ = 0, nextMarker_ = 0, beginAt_ = 0;
    // Records before valuesAt_ are in running_; the records a treatment may rewrite lie behind its
    // note, so the values are caught up to the next note before each treatment.
    size_t valuesAt_ = 0;
    // The last note asked for its span, and that span's first record.
    size_t spanNote_ = kNone, spanFirst_ = 0;
};

// For rules that keep no state of their own.
inline void NothingPassed(NoteWalk&) {}

// Finds the notes of [0, end) in order. Which records are notes is worked out 64 at a time, each
// record once and without a branch on it: how many records lie between two notes is random, and a
// loop that stopped at the first note would mispredict its exit at nearly every note.
class NoteFinder {
public:
    NoteFinder(const EventRecord* r, size_t end) : r_(r), end_(end) { Fill(0); }
    // The first note at or after x, else end; x never below an answer given before.
    size_t From(size_t x) {
        for (;;) {
            if (x >= end_) return end_;
            if (x - base_ >= 64) Fill(x);
            const uint64_t notes = mask_ >> (x - base_);
            if (notes) return x + size_t(std::countr_zero(notes));
            x = base_ + 64;
        }
    }

private:
    void Fill(size_t from) {
        base_ = from;
        uint64_t m = 0;
        if (end_ - from >= 64) {
            // Eight at a time, so that each shift is by a constant.
            for (unsigned g = 0; g < 64; g += 8) {
                uint64_t eight = 0;
                for (unsigned k = 0; k < 8; ++k) eight |= uint64_t(r_[from + g + k].IsNote()) << k;
                m |= eight << g;
            }
        } else {
            for (size_t k = 0; from + k < end_; ++k) m |= uint64_t(r_[from + k].IsNote()) << k;
        }
        mask_ = m;
    }

    const EventRecord* r_;
    size_t end_, base_ = 0;
    uint64_t mask_ = 0;  // bit k: record base_ + k is a note
};

inline int64_t NoteWalk::NextMarkerTick() {
    nextMarker_ = std::max(nextMarker_, note_ + 1);
    while (!block_.IsEnd(nextMarker_) && !block_[nextMarker_].IsMarker()) ++nextMarker_;
    return block_[nextMarker_].Time();
}

inline int64_t NoteWalk::LastBeginTick() {
    for (; beginAt_ < note_; ++beginAt_)
        if (block_[beginAt_].IsMarker() && !block_[beginAt_].MarkerIsEnd()) lastBegin_ = block_[beginAt_].Time();
    return lastBegin_;
}

inline size_t NoteWalk::SpanFirst() {
    if (spanNote_ == note_) return spanFirst_;
    // Back over the records of n's tick; reaching the note asked before, its answer holds.
    const uint32_t t = block_[note_].Time();
    size_t j = note_;
    while (j > 0 && block_[j - 1].Time() == t) {
        if (--j == spanNote_) {
            j = spanFirst_;
            break;
        }
    }
    spanNote_ = note_;
    spanFirst_ = j;
    return j;
}

inline void NoteWalk::PassValues(size_t to) {
    // Only the last record of each kind counts: looked for from the back, the walk stops as soon
    // as every value asked for is found, mostly a few records behind to.
    uint8_t missing = options_.values;
    if (!options_.withModulation) missing &= uint8_t(~kModulationValue);
    const uint8_t chosen = options_.chosen;
    for (size_t j = to; missing && j-- > valuesAt_;) {
        const EventRecord& r = block_[j];
        switch (r.StatusType()) {
            case 0xE0:
                if (missing & kBendValue) running_.bend = qv::conv::ReadBend(r);
                missing &= uint8_t(~kBendValue);
                break;
            case 0xB0:
                if (r.Data1() == chosen && (missing & kControllerValue)) {
                    running_.controller = r.Data2();
                    missing &= uint8_t(~kControllerValue);
                }
                if (r.Data1() == 1 && (missing & kModulationValue)) {
                    running_.modulation = r.Data2();
                    missing &= uint8_t(~kModulationValue);
                }
                break;
            case 0xF0:
                if (r.IsTempo() && (missing & kTempoValue)) {
                    running_.tempo = r.Bpm();
                    missing &= uint8_t(~kTempoValue);
                }
                break;
            default: break;
        }
    }
    valuesAt_ = to;
}

inline void NoteWalk::CatchUpValues() {
    if (!options_.values) return;
    PassValues(note_);
    base_ = running_;
    PassValues(next_);
}

template <class Pick, class Treat, class Passed>
bool NoteWalk::Run(Pick&& pick, Treat&& treat, Passed&& passed) {
    if (options_.values) running_ = qv::conv::InitialValues(block_, options_.chosen, options_.withModulation);
    latest_ = 0;
    shortened_ = false;
    previous_ = kNone;
    nextMarker_ = beginAt_ = valuesAt_ = 0;
    spanNote_ = kNone;
    lastBegin_ = block_[0].Time();
    // Appends go behind the end record and nothing moves before it: the records and the end index
    // stay where they are for the whole walk.
    const EventRecord* const r = block_.Records();
    const size_t end = block_.EndIndex();
    const bool separate = options_.separate;
    const unsigned level = options_.level;
    // The order is checked a block at a time just ahead of the notes, so that the records come
    // into the cache once for both.
    constexpr size_t kOrderBlock = 2048;
    const bool checkOrder = options_.checkOrder;
    bool ordered = true;
    size_t checked = 0;
    inOrder_ = false;
    NoteFinder notes(r, end);
    size_t i = notes.From(0);
    while (i < end) {
        if (checkOrder && i >= checked) {
            const size_t to = std::min(end, i + kOrderBlock);
            ordered = ordered && conv::InOrder(r, checked, to);
            checked = to;
        }
        note_ = i;
        const int64_t t = r[i].Time(), earlierEnd = latest_;
        latest_ = std::max<int64_t>(latest_, t + r[i].Duration());
        bool picked = (!separate || t >= earlierEnd) && !qv::conv::IsTreated(r[i], level) && pick(*this);
        const size_t x = notes.From(i + 1);
        next_ = x;
        if (picked && separate && int64_t(r[x].Time()) < latest_) picked = false;
        if (picked) {
            CatchUpValues();
            if (!treat(*this)) return false;
        }
        passed(*this);
        previous_ = i;
        i = x;
    }
    // Without an append no sort follows: the rest need not be looked at.
    if (checkOrder && block_.Changed()) inOrder_ = ordered && conv::InOrder(r, checked, end);
    return true;
}

}  // namespace qv::pernote
