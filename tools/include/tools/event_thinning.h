#pragma once
// Thinning a converted track: tempo, Expression*, pitch-wheel, modulation and pan events that lie
// too close to the last value kept of their kind are removed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convkit/contract.h"
#include "platform/memblock.h"
#include "songmodel/event_record.h"

namespace qv {

// Which of the thinned kinds a record is: 0 tempo, 1 Expression*, 2 pitch wheel, 3 modulation,
// 4 pan; -1 for every other record.
// Inline: every pass over a converted track asks it of each record.
inline int ThinKindOf(const EventRecord& x, uint8_t exprCtrl) {
    // By the status byte first: notes, the most records by far, are told by one comparison.
    const uint8_t status = x.b[3];
    if (status < 0xB0) return -1;
    if (status < 0xC0) {
        // The chosen Expression* controller is thinned only as Expression*, whatever its number.
        if (x.b[4] == exprCtrl) return 1;
        return x.b[4] == 1 ? 3 : x.b[4] == 10 ? 4 : -1;
    }
    if (status < 0xE0) return -1;
    if (status < 0xF0) return 2;
    return x.IsTempo() ? 0 : -1;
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

// Thins by the switches of settings (the auto-optimisation part of ConvParams). The walk stops at
// the end record or at *used bytes, whichever comes first; *used drops by 8 per record removed.
void ThinEvents(QvHandle block, int32_t* used, uint8_t exprCtrl, const ConvOptimizeSwitch settings[5]);
// ThinEvents by settings (the run's), thinning only the kinds whose records differ from the digest
// taken before the chain, and of those only the records a step wrote or changed: the track's own
// controllers, which no step touched, stay as they are. Of equal records the first ones in block
// order count as own, as many as before lists; each counts as the last value kept of its kind.
void OptimizeChangedEvents(QvHandle* block, int32_t* used, uint8_t exprCtrl, const ConvOptimizeSwitch settings[5],
                           ThinDigest before);

}  // namespace qv
