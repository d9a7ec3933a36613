#pragma once
// Conv59 (controller smoother) step blob: 10 bytes.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"

namespace qv::conv59 {

struct Conv59Blob {
    uint16_t unused[2];
    int16_t largestJump;  // largest allowed step between two consecutive values
    int16_t spacing;      // ticks between ramp records
    uint16_t unusedEnd;
};

inline constexpr qv::conv::BlobField kConv59Fields[] = {
    QV_BLOB_FIELD(Conv59Blob, unused, 0),
    QV_BLOB_FIELD(Conv59Blob, largestJump, 8),
    QV_BLOB_FIELD(Conv59Blob, spacing, 12),
    QV_BLOB_FIELD(Conv59Blob, unusedEnd, 0),
};

static_assert(sizeof(Conv59Blob) == 10);
static_assert(offsetof(Conv59Blob, largestJump) == 4);
static_assert(offsetof(Conv59Blob, spacing) == 6);
static_assert(qv::conv::FieldsTile(kConv59Fields, sizeof(Conv59Blob)));

}  // namespace qv::conv59
