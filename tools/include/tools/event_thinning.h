#pragma once
// Thinning a converted track: tempo, Expression*, pitch-wheel, modulation and pan events that lie
// too close to the last value kept of their kind are removed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "convkit/contract.h"
#include "platform/memblock.h"
#include "songmodel/event_record.h"
#include "songmodel/packed_records.h"

namespace qv {

enum ThinKind { kThinTempo, kThinExpr, kThinWheel, kThinMod, kThinPan };

// Which of the thinned kinds a record is; -1 for every other record.
// Inline: every pass over a converted track asks it of each record.
inline int ThinKindOf(const EventRecord& x, uint8_t exprCtrl) {
    // By the status byte first: notes, the most records by far, are told by one comparison.
    const uint8_t status = x.b[3];
    if (status < 0xB0) return -1;
    if (status < 0xC0) {
        // The chosen Expression* controller is thinned only as Expression*, whatever its number.
        if (x.b[4] == exprCtrl) return kThinExpr;
        return x.b[4] == 1 ? kThinMod : x.b[4] == 10 ? kThinPan : -1;
    }
    if (status < 0xE0) return -1;
    if (status < 0xF0) return kThinWheel;
    return x.IsTempo() ? kThinTempo : -1;
}

// The track's own records of the thinned kinds, each as its eight bytes, in block order. Held in
// chunks, so that one pass lists them without first counting them and the list never holds much
// more than its records: a few large chunks, not many small ones that a thread's heap would keep
// after the list is gone.
class OwnRecordList {
public:
    static constexpr size_t kChunk = 65536;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint64_t& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
    uint64_t operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
    // No more than n entries will be added: a chunk is never made larger than that needs.
    void ExpectAtMost(size_t n) { most_ = n; }
    // May throw std::bad_alloc.
    void push_back(uint64_t bytes) {
        if (size_ % kChunk == 0)
            chunks_.emplace_back().reserve(most_ > size_ ? std::min(kChunk, most_ - size_) : kChunk);
        chunks_.back().push_back(bytes);
        ++size_;
    }
    void clear() {
        chunks_.clear();
        size_ = 0;
    }
    // Keeps the first n entries (n at most size()).
    void Truncate(size_t n) {
        chunks_.resize((n + kChunk - 1) / kChunk);
        if (n % kChunk) chunks_.back().resize(n % kChunk);
        size_ = n;
    }

private:
    std::vector<std::vector<uint64_t>> chunks_;
    size_t size_ = 0, most_ = SIZE_MAX;
};

// The records of each thinned kind in block order, in brief: two digests differ when a kind's
// records were changed, added, removed or moved. Beside it the records themselves: what the track
// had before the chain (only when listOwn).
struct ThinDigest {
    uint64_t hash[5] = {0xCBF29CE484222325ull, 0xCBF29CE484222325ull, 0xCBF29CE484222325ull,
                        0xCBF29CE484222325ull, 0xCBF29CE484222325ull};
    uint32_t count[5] = {};
    OwnRecordList own;
    bool ownComplete = true;  // false when there was no memory to list them
    bool inTimeOrder = true;  // the thinned kinds' ticks never go down in block order
};
ThinDigest DigestThinKinds(QvHandle block, int32_t used, uint8_t exprCtrl, bool listOwn = true);

// The digest taken record by record, for a walk over the block that happens anyway: given, in
// block order, every record of a thinned kind up to the end record, it comes to what
// DigestThinKinds gives.
class ThinDigestTaker {
public:
    // n: no more records than that are given.
    ThinDigestTaker(ThinDigest& d, bool listOwn, size_t n) : d_(d), listing_(listOwn) {
        std::copy(std::begin(d.hash), std::end(d.hash), hash_);
        if (listOwn) d.own.ExpectAtMost(n);
    }
    // k: ThinKindOf(x), at least 0. Inlined: taken of every record of those kinds.
    [[gnu::always_inline]] void Take(int k, const EventRecord& x) {
        // A whole record per multiply: the chain of one multiply a byte cost more than the walk.
        uint64_t bytes;
        std::memcpy(&bytes, x.b, sizeof bytes);
        const uint64_t h = (hash_[k] ^ bytes) * 0x9E3779B97F4A7C15ull;
        hash_[k] = h ^ (h >> 29);
        ++count_[k];
        inOrder_ &= x.Time() >= lastTime_;
        lastTime_ = x.Time();
        if (listing_) {
            try {
                d_.own.push_back(bytes);
            } catch (const std::bad_alloc&) {
                d_.own.clear();
                listing_ = false;
            }
        }
    }
    void Finish() {
        std::copy(std::begin(hash_), std::end(hash_), d_.hash);
        std::copy(std::begin(count_), std::end(count_), d_.count);
        d_.inTimeOrder = inOrder_;
        d_.ownComplete = listing_;
    }

private:
    ThinDigest& d_;
    uint64_t hash_[5];
    uint32_t count_[5] = {};
    uint32_t lastTime_ = 0;
    bool inOrder_ = true, listing_;
};

// What the check that nothing stays past a track's end asks of a converted block, gathered record
// by record in block order up to the end record: by the check's own walk, or by one that happens
// anyway.
struct TrackEndFacts {
    static constexpr uint32_t kNone = UINT32_MAX;
    explicit TrackEndFacts(uint32_t end = 0) : trackEnd(end), bound(end) {}
    uint32_t trackEnd;
    uint64_t bound;  // the track's end, or the latest end of a note where later
    uint32_t latestMessage = 0, latestMarker = 0;
    uint32_t firstLateMarker = kNone;  // the first phrase marker past the track's end
    uint32_t firstDeleted = kNone;
    uint32_t end = 0;     // the end record's index, or how many records were walked
    bool walked = false;  // set by the walk that gathered them, cleared when the block changed after

    // Record i; false at the end record. Inlined: taken of every record of a track.
    [[gnu::always_inline]] bool Take(const EventRecord& x, uint32_t i) {
        const uint64_t word = RecordWord(x);
        const uint32_t time = uint32_t(word) & kMaxTick, kind = uint32_t(word >> 24) & 0xFF;
        if (kind < 0x80) {
            bound = std::max<uint64_t>(bound, time + (word >> 40 & 0xFFFF));
        } else if (kind <= 0xEF) {
            latestMessage = std::max(latestMessage, time);
        } else if (kind == 0xFF) {
            const uint32_t special = uint32_t(word >> 32) & 0xFF;
            if (special == kSpecialMarker) {
                latestMarker = std::max(latestMarker, time);
                if (firstLateMarker == kNone && time > trackEnd) firstLateMarker = i;
            } else if (special == kSpecialEnd) {
                return false;
            } else if (special == kSpecialDeleted && firstDeleted == kNone) {
                firstDeleted = i;
            }
        }
        return true;
    }
};

// Thins by the switches of settings (the auto-optimisation part of ConvParams). The walk stops at
// the end record or at *used bytes, whichever comes first; *used drops by 8 per record removed.
void ThinEvents(QvHandle block, int32_t* used, uint8_t exprCtrl, const ConvOptimizeSwitch settings[5]);
// ThinEvents by settings (the run's), thinning only the kinds whose records differ from the digest
// taken before the chain, and of those only the records a step wrote or changed: the track's own
// controllers, which no step touched, stay as they are. Of equal records the first ones in block
// order count as own, as many as before lists; each counts as the last value kept of its kind.
// When endFacts is given, it is gathered in the same walk, for its track end; it is left unwalked
// when a record was thinned.
void OptimizeChangedEvents(QvHandle* block, int32_t* used, uint8_t exprCtrl, const ConvOptimizeSwitch settings[5],
                           ThinDigest before, TrackEndFacts* endFacts = nullptr);

}  // namespace qv
