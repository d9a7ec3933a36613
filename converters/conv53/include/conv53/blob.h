#pragma once
// Conv53's parameter blob: the onset and duration grids of the quantizer step.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"

namespace qv::conv53 {

struct Conv53Blob {
    uint16_t markFlag;
    uint16_t level;
    int16_t onsetGrid;       // grid index 0..10, anything else off
    int16_t durationGrid;
    int16_t durationOffset;  // ticks added after quantizing
};

static_assert(sizeof(Conv53Blob) == 10);
static_assert(offsetof(Conv53Blob, onsetGrid) == 4);
static_assert(offsetof(Conv53Blob, durationGrid) == 6);
static_assert(offsetof(Conv53Blob, durationOffset) == 8);

inline constexpr int kGridOff = 11;

inline constexpr qv::conv::BlobField kConv53Fields[] = {
    QV_BLOB_FIELD(Conv53Blob, markFlag, 0),
    QV_BLOB_FIELD(Conv53Blob, level, 1),
    QV_BLOB_FIELD(Conv53Blob, onsetGrid, kGridOff),
    QV_BLOB_FIELD(Conv53Blob, durationGrid, kGridOff),
    QV_BLOB_FIELD(Conv53Blob, durationOffset, 0),
};
static_assert(qv::conv::FieldsTile(kConv53Fields, sizeof(Conv53Blob)));

}  // namespace qv::conv53
