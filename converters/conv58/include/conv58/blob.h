#pragma once
// Conv58's parameter blob: how phrase-begin markers are snapped and searched for.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"

namespace qv::conv58 {

struct Conv58Blob {
    int16_t unused[2];
    int16_t snap;            // in 16ths
    int16_t window;          // search window in quarter notes
    int16_t minimumSilence;  // in ticks
};

static_assert(sizeof(Conv58Blob) == 10);
static_assert(offsetof(Conv58Blob, snap) == 4);
static_assert(offsetof(Conv58Blob, window) == 6);
static_assert(offsetof(Conv58Blob, minimumSilence) == 8);

inline constexpr qv::conv::BlobField kConv58Fields[] = {
    QV_BLOB_FIELD(Conv58Blob, unused, 0),
    QV_BLOB_FIELD(Conv58Blob, snap, 0),
    QV_BLOB_FIELD(Conv58Blob, window, 4),
    QV_BLOB_FIELD(Conv58Blob, minimumSilence, 30),
};
static_assert(qv::conv::FieldsTile(kConv58Fields, sizeof(Conv58Blob)));

}  // namespace qv::conv58
