#pragma once
// The host's track block as a converter sees it during one call: checked, locked, appended to
// behind the end record, and finished (sorted, end record fixed, deleted marks removed, unlocked).
#include <cstddef>
#include <cstdint>

#include "convkit/call.h"
#include "convkit/event_order.h"

namespace qv::conv {

class EventBlock {
public:
    EventBlock() = default;
    EventBlock(const EventBlock&) = delete;
    EventBlock& operator=(const EventBlock&) = delete;
    ~EventBlock();

    // Checks the handle, capacity and used size and locks the block. False, with nothing locked or
    // changed, when the block is missing or malformed (used not a positive multiple of 8, past the
    // capacity, capacity past the block, or no single end record as the last record).
    bool Lock(const ConvCall& call);
    // As Lock, the scan also keeping what FinishKnown reads (a little dearer per record).
    bool LockForFinishKnown(const ConvCall& call);

    EventRecord* Records() { return records_; }
    EventRecord& operator[](size_t i) { return records_[i]; }
    // Index of the end record; records behind it are the ones appended during this call.
    size_t EndIndex() const { return endIndex_; }
    EventRecord& EndRecord() { return records_[endIndex_]; }
    bool IsEnd(size_t i) const { return i >= endIndex_; }

    // Appends one record behind the end record. When the whole record does not fit, frees the
    // block, clears the caller's handle and returns false; the call must then return 0.
    bool AppendEvent(const EventRecord& r);
    bool Changed() const { return changed_; }
    // For converters that move records: the finish sorts even without an append.
    void MarkChanged() { changed_ = unsorted_ = true; keptInOrder_ = false; }
    // For a caller whose own walk found the records before the end record in order, and that moves
    // none of them: the next sort takes that for known instead of walking them again.
    void KeptInOrder() { keptInOrder_ = true; }
    // True after an overflow freed the block.
    bool Freed() const { return freed_; }

    // Raises the end tick to the latest record and sorts now, for converters that work on the
    // sorted block before finishing; the finish sorts again only after a later change.
    void Sort();

    // Finishing. Raises the end tick to the latest record, sorts when anything was appended or
    // moved, then (with endRule) raises the end tick to the latest note end, removes deleted marks
    // and unlocks.
    void Finish(bool endRule);
    // As Finish, with a last change to each record before the end record in the same walk, after
    // the sort: touch(i) may change record i (not its tick) or mark it deleted, reading the records
    // behind it as they stand.
    template <class Touch>
    void Finish(bool endRule, Touch&& touch);
    // As Finish after a sort, with each note that runs into the next note of its key and channel
    // trimmed to end there and a note trimmed to nothing (or of no length) deleted.
    void FinishTrimmingNotes(bool endRule);
    // As Finish, for a caller that moved no record's tick and marked none deleted since the lock
    // and knows noteEnd, the latest end of the notes in the block as they stand: what the lock
    // saw and that stand in for the finish's walk over the whole block. After a plain Lock, the
    // same as Finish.
    void FinishKnown(bool endRule, uint64_t noteEnd);

    // Compaction over FF FC marks from record from on (the whole block by default), end record
    // included in the walk; lowers the used size. A converter that drops some of its own appended
    // records mid-call compacts only behind the end record, not the whole track.
    void RemoveDeletedRecords(size_t from = 0);

private:
    size_t UsedRecords() const { return size_t(*call_->used) / 8; }
    template <bool kGather>
    bool LockScanning(const ConvCall& call);
    template <bool kLatest, bool kEndRule, class Touch>
    void FinishWalk(Touch& touch);
    template <bool kLatest, bool kEndRule>
    void FinishReading();
    void Unlock();

    const ConvCall* call_ = nullptr;
    QvHandle handle_ = nullptr;
    EventRecord* records_ = nullptr;
    size_t endIndex_ = 0;
    size_t appendedFrom_ = 0;  // records from here on were appended since the last sort
    bool locked_ = false;
    bool changed_ = false;
    bool unsorted_ = false;
    bool freed_ = false;
    bool keptInOrder_ = false;
    // From the lock's scan: the latest tick before the end record, and whether any record was a
    // deleted mark.
    bool gathered_ = false;
    uint32_t lockedLatest_ = 0;
    bool lockedDeleted_ = false;
};

template <class Touch>
void EventBlock::Finish(bool endRule, Touch&& touch) {
    if (!locked_) return;
    // Sorted here, the end record is last and the latest already; else the walk looks for the
    // latest tick too.
    const bool sorting = unsorted_;
    if (sorting) Sort();
    if (sorting) {
        if (endRule) FinishWalk<false, true>(touch);
        else FinishWalk<false, false>(touch);
    } else {
        if (endRule) FinishWalk<true, true>(touch);
        else FinishWalk<true, false>(touch);
    }
    Unlock();
}

template <bool kLatest, bool kEndRule, class Touch>
void EventBlock::FinishWalk(Touch& touch) {
    // One walk gives the latest tick, the latest note end and the compaction.
    const size_t n = UsedRecords();
    uint32_t latest = 0;
    uint64_t noteEnd = 0;
    size_t kept = 0, endAt = endIndex_;
    for (size_t i = 0; i < n; ++i) {
        if (i < endIndex_) touch(i);
        const EventRecord r = records_[i];
        if (kLatest) latest = r.Time() > latest ? r.Time() : latest;
        if (kEndRule && r.IsNote() && i < endIndex_) {
            const uint64_t e = uint64_t(r.Time()) + r.Duration();
            noteEnd = e > noteEnd ? e : noteEnd;
        }
        if (r.IsDeleted()) continue;
        if (i == endIndex_) endAt = kept;
        if (kept != i) records_[kept] = r;
        ++kept;
    }
    EventRecord& end = records_[endAt];
    uint64_t endTick = end.Time() > latest ? end.Time() : latest;
    if (kEndRule && noteEnd > endTick) endTick = noteEnd;
    end.SetTime(endTick);
    if (kept != n) {
        *call_->used = int32_t(kept * 8);
        endIndex_ = endAt;
        appendedFrom_ = kept;
    }
}

}  // namespace qv::conv
