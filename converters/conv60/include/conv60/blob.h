#pragma once
// Conv60's parameter blob: a groove table of onset offsets, one per 32nd of a window, applied to
// the windows of a range of measures.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"

namespace qv::conv60 {

struct Conv60Blob {
    uint16_t markFlag;
    uint16_t level;
    int16_t startMeasure;   // counted from 1
    int16_t endMeasure;     // inclusive
    int16_t windowLength;   // in 32nds
    int16_t groove[128];    // entry e moves a note by e - 64 ticks
};

static_assert(sizeof(Conv60Blob) == 266);
static_assert(offsetof(Conv60Blob, startMeasure) == 4);
static_assert(offsetof(Conv60Blob, endMeasure) == 6);
static_assert(offsetof(Conv60Blob, windowLength) == 8);
static_assert(offsetof(Conv60Blob, groove) == 10);

// The table that leaves every note where it is holds 64 everywhere.
inline constexpr int kGrooveCentre = 64;

inline constexpr qv::conv::BlobField kConv60Fields[] = {
    QV_BLOB_FIELD(Conv60Blob, markFlag, 0),
    QV_BLOB_FIELD(Conv60Blob, level, 1),
    QV_BLOB_FIELD(Conv60Blob, startMeasure, 1),
    QV_BLOB_FIELD(Conv60Blob, endMeasure, 1),
    QV_BLOB_FIELD(Conv60Blob, windowLength, 32),
    QV_BLOB_FIELD(Conv60Blob, groove, 0),
};
static_assert(qv::conv::FieldsTile(kConv60Fields, sizeof(Conv60Blob)));

}  // namespace qv::conv60
