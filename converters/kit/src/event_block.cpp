#include "convkit/event_block.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "songmodel/packed_records.h"
#include "songmodel/run_sort.h"

namespace qv::conv {

namespace {

// The order of CompareEvents.
struct RecordLessFn {
    bool operator()(const EventRecord& a, const EventRecord& b) const {
        const uint32_t ta = TickOf(a), tb = TickOf(b);
        return ta < tb || (ta == tb && EventClass(a) < EventClass(b));
    }
};
constexpr RecordLessFn RecordLess;

// InsertionSortWithin in the order of CompareEvents from record from on (those before it in
// order), carrying the tick of the record before: the class is looked at only where two ticks are
// equal.
bool InsertWithin(EventRecord* r, size_t from, size_t n, size_t budget) {
    if (n < 2) return true;
    from = std::max<size_t>(from, 1);
    uint32_t before = TickOf(r[from - 1]);
    for (size_t i = from; i < n; ++i) {
        const uint32_t t = TickOf(r[i]);
        if (t > before || (t == before && EventClass(r[i]) >= EventClass(r[i - 1]))) {
            before = t;
            continue;
        }
        // The record before stays the latest so far: it moves up into place i.
        if (!MoveBackWithin(r, i, RecordLess, budget)) return false;
    }
    return true;
}

// Records from the first on that are in order, told apart as InsertWithin does.
size_t OrderedPrefix(const EventRecord* r, size_t n) {
    if (n < 2) return n;
    uint32_t before = TickOf(r[0]);
    for (size_t i = 1; i < n; ++i) {
        const uint32_t t = TickOf(r[i]);
        if (t < before || (t == before && EventClass(r[i]) < EventClass(r[i - 1]))) return i;
        before = t;
    }
    return n;
}

// Merges the sorted runs [r, r + mid) and [r + mid, r + n) stably, as MergeRuns does. A later run
// shorter than the records it passes is set aside and merged in from the back. When it is very
// short beside them, each of its records finds its place by a search widening from where the one
// behind it went, and the kept records between two places move as one block: a few markers
// among a long track cost a move of memory, not a compare for every record.
void MergeBehind(EventRecord* r, size_t mid, size_t n, std::vector<EventRecord>& buffer) {
    if (mid == 0 || mid >= n) return;
    const size_t from = size_t(std::upper_bound(r, r + mid, r[mid], RecordLess) - r);
    const size_t later = n - mid;
    if (from == mid) return;
    if (later >= mid - from) {
        MergeRuns(r, mid, n, RecordLess, buffer);
        return;
    }
    buffer.assign(r + mid, r + n);
    if (later * 32 > mid - from) {
        // Dense: a merge from the back, each set-aside record's tick and class read once, the
        // kept ones mostly told apart by their tick alone.
        size_t i = mid, k = n;
        for (size_t j = later; j-- > 0;) {
            const EventRecord x = buffer[j];
            const uint32_t tx = TickOf(x);
            const int cx = EventClass(x);
            for (; i > from; --i) {
                const EventRecord y = r[i - 1];
                const uint32_t ty = TickOf(y);
                if (ty < tx || (ty == tx && EventClass(y) <= cx)) break;
                r[--k] = y;
            }
            r[--k] = x;
        }
        return;
    }
    size_t kept = mid, to = n;
    for (size_t j = later; j-- > 0;) {
        const EventRecord& x = buffer[j];
        // The first kept record greater than x, within [from, kept): equal ones stay before it.
        size_t lo = kept, step = 1;
        while (lo > from && RecordLess(x, r[lo - 1])) {
            const size_t hi = lo;
            lo = lo - from > step ? lo - step : from;
            step *= 2;
            if (!RecordLess(x, r[lo])) {
                lo = size_t(std::upper_bound(r + lo, r + hi, x, RecordLess) - r);
                break;
            }
        }
        std::move_backward(r + lo, r + kept, r + to);
        to -= kept - lo;
        kept = lo;
        r[--to] = x;
    }
}

}  // namespace

EventBlock::~EventBlock() { Unlock(); }

bool EventBlock::Lock(const ConvCall& call) { return LockScanning<false>(call); }

bool EventBlock::LockForFinishKnown(const ConvCall& call) { return LockScanning<true>(call); }

template <bool kGather>
bool EventBlock::LockScanning(const ConvCall& call) {
    if (!call.block || !*call.block || !call.capacity || !call.used) return false;
    const int64_t capacity = *call.capacity, used = *call.used;
    if (used < 8 || used % 8 != 0 || used > capacity) return false;
    if (uint64_t(capacity) > qv::mem::Size(*call.block)) return false;
    auto* records = static_cast<EventRecord*>(qv::mem::Lock(*call.block));
    if (!records) return false;
    const size_t last = size_t(used / 8) - 1;
    // Bytes 3 and 4 both FF make an end record (FF FC a deleted mark); a walk without an early
    // exit, taken many records at a time.
    // Bit 8 of (b3 & b4) + 1 is set only where both are FF, and b4 ^ 3 is FF only for FC.
    uint32_t ends = 0, marks = 0;
    int32_t latest = 0;
    // Each record read as two words, bytes 0-3 (the tick, then the kind) and 4-7 (the special's
    // kind lowest): cheaper here than one word taken apart.
    for (size_t i = 0; i < last; ++i) {
        uint32_t lo, hi;
        std::memcpy(&lo, records[i].b, 4);
        std::memcpy(&hi, records[i].b + 4, 4);
        const uint32_t kind = lo >> 24;
        ends |= (kind & hi & 0xFF) + 1;
        if constexpr (kGather) {
            marks |= (kind & (hi ^ 0x03) & 0xFF) + 1;
            latest = std::max(latest, int32_t(lo & 0xFFFFFF));
        }
    }
    if ((ends & 0x100) || !records[last].IsEnd()) {
        qv::mem::Unlock(*call.block);
        return false;
    }
    gathered_ = kGather;
    lockedLatest_ = uint32_t(latest);
    lockedDeleted_ = (marks & 0x100) != 0;
    call_ = &call;
    handle_ = *call.block;
    records_ = records;
    endIndex_ = last;
    appendedFrom_ = last + 1;
    locked_ = true;
    return true;
}

bool EventBlock::AppendEvent(const EventRecord& r) {
    const int64_t used = *call_->used;
    if (used + 8 > int64_t(*call_->capacity)) {
        // The output would not fit: the host gets no partial result.
        locked_ = false;
        qv::mem::Free(handle_);
        handle_ = nullptr;
        *call_->block = nullptr;
        records_ = nullptr;
        freed_ = true;
        return false;
    }
    records_[used / 8] = r;
    *call_->used = int32_t(used + 8);
    changed_ = unsorted_ = true;
    return true;
}

void EventBlock::Sort() {
    if (!locked_) return;
    const size_t n = UsedRecords();
    // The end record, raised to the latest tick, sorts behind everything else: it is set aside,
    // the rest sorted, and it goes back last, raised to the tick of the record then before it.
    EventRecord end = records_[endIndex_];
    std::copy(records_ + endIndex_ + 1, records_ + n, records_ + endIndex_);
    const size_t m = n - 1, appended = appendedFrom_ - 1;
    // Stable: records that compare equal (a parameter-number sequence at one tick) keep their
    // order, and appended records follow the ones already there. A step that moved onsets leaves
    // many short runs, mostly of records moved a few places: those move back into place one by
    // one, or, when they moved too far, are sorted by a key in one linear pass per digit, the
    // order of CompareEvents being that of tick, then class. The block's free room, in memory
    // already, serves as the key sort's scratch space when it is large enough.
    std::vector<EventRecord> buffer;
    auto keySort = [&](EventRecord* first, size_t count) {
        auto key = [](const EventRecord& r) { return uint64_t(TickOf(r)) << 3 | uint64_t(EventClass(r)); };
        std::unique_ptr<EventRecord[]> own;
        EventRecord* scratch = records_ + n;
        if (size_t(*call_->capacity) / 8 - n < count) {
            own = std::make_unique_for_overwrite<EventRecord[]>(count);
            scratch = own.get();
        }
        StableSortByKey(first, count, key, scratch);
    };
    auto sortAll = [&](EventRecord* first, EventRecord* last) {
        const size_t count = size_t(last - first);
        if (!InsertWithin(first, 1, count, 4 * count)) keySort(first, count);
    };
    // The appended records, sorted first on their own, make one run behind the kept ones, and the
    // kept ones are sorted from the first out of order: the stable sort of the whole block then
    // costs one merge. A block still in order costs one compare per record. Kept records that
    // moved far, past the moves' budget, are left to the merge of runs.
    if (appended + 1 < m) sortAll(records_ + appended, records_ + m);
    const size_t ordered = keptInOrder_ ? appended : OrderedPrefix(records_, appended);
    if (ordered < appended && !InsertWithin(records_, ordered, appended, 4 * appended))
        StableSortRuns(records_, appended, RecordLess, buffer,
                       [&](EventRecord* first, EventRecord* last) { keySort(first, size_t(last - first)); });
    MergeBehind(records_, appended, m, buffer);
    if (m > 0 && records_[m - 1].Time() > end.Time()) end.SetTime(records_[m - 1].Time());
    records_[m] = end;
    endIndex_ = m;
    appendedFrom_ = n;
    unsorted_ = false;
    keptInOrder_ = false;
}

void EventBlock::Finish(bool endRule) {
    if (!locked_) return;
    // Nothing to change on the way: the walk only reads, and the compaction follows only where a
    // record was deleted.
    const bool sorting = unsorted_;
    if (sorting) Sort();
    if (sorting) {
        if (endRule) FinishReading<false, true>();
        else FinishReading<false, false>();
    } else {
        if (endRule) FinishReading<true, true>();
        else FinishReading<true, false>();
    }
    Unlock();
}

void EventBlock::FinishKnown(bool endRule, uint64_t noteEnd) {
    if (!locked_) return;
    if (!gathered_) {
        Finish(endRule);
        return;
    }
    // Sorted here, the end record stands at the latest tick already; else no tick moved and the
    // latest is the one the lock saw.
    if (unsorted_) Sort();
    EventRecord& end = records_[endIndex_];
    uint64_t endTick = std::max(end.Time(), lockedLatest_);
    if (endRule) endTick = std::max(endTick, noteEnd);
    end.SetTime(endTick);
    if (lockedDeleted_) RemoveDeletedRecords();
    Unlock();
}

void EventBlock::FinishTrimmingNotes(bool endRule) {
    if (!locked_) return;
    Sort();
    // In the sorted block the first later note of a note's key and channel is the only one that
    // can trim it, so each note is settled when the next of its key and channel comes by, not by
    // a look ahead over all it overlaps. open holds, for each channel and key, the latest note not
    // yet settled: its end above, its place (plus one) among the records kept so far below.
    // A record that is not a note reads and writes the last slot, which stays empty: every record
    // takes the same steps, the walk not branching on a kind that comes in no predictable mix.
    std::array<uint64_t, 16 * 128 + 1> open{};
    constexpr uint32_t kNoSlot = 16 * 128;
    EventRecord* const records = records_;
    const size_t endAt = endIndex_;
    uint64_t noteEnd = 0;
    size_t kept = 0, lateDeleted = SIZE_MAX;
    for (size_t i = 0; i < endAt; ++i) {
        // The record as one word: bytes 0-2 the tick, 3 the kind (a note's key), 4 FC with kind
        // FF a deleted mark, 5-6 a note's duration, 7 its channel in the low four bits.
        const EventRecord r = records[i];
        const uint64_t w = RecordWord(r);
        const uint32_t kind = uint32_t(w >> 24) & 0xFF;
        // Masks, not branches: the compiler keeps arithmetic as it is written.
        const uint32_t note = kind < 0x80;
        const uint32_t noteMask = 0u - note;
        const uint32_t t = uint32_t(w) & 0xFFFFFF;
        const uint32_t key = (uint32_t(w >> 56) & 0x0F) << 7 | kind;
        uint64_t& slot = open[kNoSlot + ((key - kNoSlot) & noteMask)];
        const uint32_t limit = uint32_t(slot >> 32);
        if (t < limit) {
            const size_t at = uint32_t(slot) - 1;
            EventRecord& q = records[at];
            const uint32_t onset = TickOf(q);
            if (t > onset) {
                q.SetDuration(int64_t(t - onset));
                noteEnd = std::max<uint64_t>(noteEnd, t);
            } else {
                // Kept already: removed after the walk.
                q.MarkDeleted();
                lateDeleted = std::min(lateDeleted, at);
            }
        } else {
            noteEnd = std::max<uint64_t>(noteEnd, limit);
        }
        const uint32_t duration = uint32_t(w >> 40) & 0xFFFF;
        const uint32_t sounds = note & uint32_t(duration != 0);
        slot = (uint64_t(t + duration) << 32 | uint32_t(kept + 1)) & (0 - uint64_t(sounds));
        // A note of no length, or a deleted mark, is dropped: written, but not kept.
        const uint32_t deleted = uint32_t(((w >> 24) & 0xFFFF) == (uint64_t(kSpecialDeleted) << 8 | 0xFF));
        const uint32_t dropped = (note & (sounds ^ 1)) | deleted;
        records[kept] = r;
        kept += dropped ^ 1;
    }
    for (const uint64_t slot : open) noteEnd = std::max<uint64_t>(noteEnd, slot >> 32);
    EventRecord end = records_[endIndex_];
    if (endRule && noteEnd > end.Time()) end.SetTime(noteEnd);
    records_[kept++] = end;
    if (lateDeleted != SIZE_MAX) {
        size_t to = lateDeleted;
        for (size_t i = lateDeleted; i < kept; ++i)
            if (!records_[i].IsDeleted()) records_[to++] = records_[i];
        kept = to;
    }
    *call_->used = int32_t(kept * 8);
    endIndex_ = kept - 1;
    appendedFrom_ = kept;
    Unlock();
}

template <bool kLatest, bool kEndRule>
void EventBlock::FinishReading() {
    const size_t n = UsedRecords();
    uint32_t latest = 0;
    uint64_t noteEnd = 0;
    bool deleted = false;
    // Each record read as one word: bytes 0-2 the tick, 3 the kind, 3-4 FF FC a deleted mark, 5-6 a
    // note's duration.
    for (size_t i = 0; i < n; ++i) {
        const uint64_t w = RecordWord(records_[i]);
        const uint32_t tick = uint32_t(w & 0xFFFFFF);
        if (kLatest) latest = std::max(latest, tick);
        if (kEndRule && i < endIndex_ && ((w >> 24) & 0xFF) < 0x80)
            noteEnd = std::max<uint64_t>(noteEnd, tick + ((w >> 40) & 0xFFFF));
        deleted |= ((w >> 24) & 0xFFFF) == (uint64_t(kSpecialDeleted) << 8 | 0xFF);
    }
    EventRecord& end = records_[endIndex_];
    uint64_t endTick = std::max(end.Time(), latest);
    if (kEndRule) endTick = std::max(endTick, noteEnd);
    end.SetTime(endTick);
    if (deleted) RemoveDeletedRecords();
}

void EventBlock::RemoveDeletedRecords(size_t from) {
    if (!locked_) return;
    size_t n = UsedRecords(), kept = from, endAt = endIndex_, appendedAt = std::min(appendedFrom_, from);
    for (size_t i = from; i < n; ++i) {
        if (i == appendedFrom_) appendedAt = kept;
        if (records_[i].IsDeleted()) continue;
        if (i == endIndex_) endAt = kept;
        if (kept != i) records_[kept] = records_[i];
        ++kept;
    }
    if (kept == n) return;
    *call_->used = int32_t(kept * 8);
    // The end record is never deleted; it moves down by the marks removed before it.
    endIndex_ = endAt;
    appendedFrom_ = appendedFrom_ >= n ? kept : appendedAt;
}

void EventBlock::Unlock() {
    if (locked_ && handle_) qv::mem::Unlock(handle_);
    locked_ = false;
}

}  // namespace qv::conv
