#pragma once
// Thinning a converted track: tempo, Expression*, pitch-wheel, modulation and pan events that lie
// too close to the last value kept of their kind are removed.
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

// The records of each thinned kind in block order, in brief: two digests differ when a kind's
// records were changed, added, removed or moved. Beside it the records themselves, each as its
// eight bytes in block order: what the track had before the chain (only when listOwn).
struct ThinDigest {
    uint64_t hash[5] = {0xCBF29CE484222325ull, 0xCBF29CE484222325ull, 0xCBF29CE484222325ull,
                        0xCBF29CE484222325ull, 0xCBF29CE484222325ull};
    uint32_t count[5] = {};
    std::vector<uint64_t> own;
    bool ownComplete = true;  // false when there was no memory to list them
};
ThinDigest DigestThinKinds(QvHandle block, int32_t used, uint8_t exprCtrl, bool listOwn = true);

// Thins by the switches of settings (the auto-optimisation part of ConvParams). The walk stops at
// the end record or at *used bytes, whichever comes first; *used drops by 8 per record removed.
// A record found in own (sorted, as its eight bytes; each entry stands for one record) is kept as
// it is, and counts as the last value kept of its kind.
void ThinEvents(QvHandle block, int32_t* used, uint8_t exprCtrl, const ConvOptimizeSwitch settings[5],
                const std::vector<uint64_t>* own = nullptr);
// ThinEvents by settings (the run's), thinning only the kinds whose records differ from the digest
// taken before the chain, and of those only the records a step wrote or changed: the track's own
// controllers, which no step touched, stay as they are.
void OptimizeChangedEvents(QvHandle* block, int32_t* used, uint8_t exprCtrl, const ConvOptimizeSwitch settings[5],
                           ThinDigest before);

}  // namespace qv
