#pragma once
// Conv44's parameter blob: which notes form a group (keys, counts, span, place in the measure) and
// the onset, duration and velocity curves laid over each group.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"

namespace qv::conv44 {

struct Conv44Blob {
    uint16_t markFlag;
    uint16_t level;
    int16_t minNotes;
    int16_t maxNotes;
    int16_t minSpan;          // first to last onset, in 32nds
    int16_t maxDistance;      // of a group note from the first onset, in 32nds
    int16_t earliestPosition; // of the first note in its measure, in 32nds
    int16_t latestPosition;
    int16_t onsetCurve[128];     // neutral 64
    int16_t durationCurve[128];  // factors, neutral 100
    int16_t velocityCurve[128];  // factors, neutral 100
    int16_t reserved[128];
    uint8_t keyMask[128];        // non-zero enables the key
    int16_t overrideSelector;    // 1 start time, 3 velocity
    int16_t overrideRandom;
};

static_assert(sizeof(Conv44Blob) == 1172);
static_assert(offsetof(Conv44Blob, minNotes) == 4);
static_assert(offsetof(Conv44Blob, maxNotes) == 6);
static_assert(offsetof(Conv44Blob, minSpan) == 8);
static_assert(offsetof(Conv44Blob, maxDistance) == 10);
static_assert(offsetof(Conv44Blob, earliestPosition) == 12);
static_assert(offsetof(Conv44Blob, latestPosition) == 14);
static_assert(offsetof(Conv44Blob, onsetCurve) == 16);
static_assert(offsetof(Conv44Blob, durationCurve) == 272);
static_assert(offsetof(Conv44Blob, velocityCurve) == 528);
static_assert(offsetof(Conv44Blob, reserved) == 784);
static_assert(offsetof(Conv44Blob, keyMask) == 1040);
static_assert(offsetof(Conv44Blob, overrideSelector) == 1168);
static_assert(offsetof(Conv44Blob, overrideRandom) == 1170);

inline constexpr qv::conv::BlobField kConv44Fields[] = {
    QV_BLOB_FIELD(Conv44Blob, markFlag, 0),
    QV_BLOB_FIELD(Conv44Blob, level, 1),
    QV_BLOB_FIELD(Conv44Blob, minNotes, 2),
    QV_BLOB_FIELD(Conv44Blob, maxNotes, 8),
    QV_BLOB_FIELD(Conv44Blob, minSpan, 0),
    QV_BLOB_FIELD(Conv44Blob, maxDistance, 32),
    QV_BLOB_FIELD(Conv44Blob, earliestPosition, 0),
    QV_BLOB_FIELD(Conv44Blob, latestPosition, 32767),
    QV_BLOB_FIELD(Conv44Blob, onsetCurve, 64),
    QV_BLOB_FIELD(Conv44Blob, durationCurve, 100),
    QV_BLOB_FIELD(Conv44Blob, velocityCurve, 100),
    QV_BLOB_FIELD(Conv44Blob, reserved, 0),
    QV_BLOB_FIELD(Conv44Blob, keyMask, 0),
    QV_BLOB_FIELD(Conv44Blob, overrideSelector, 0),
    QV_BLOB_FIELD(Conv44Blob, overrideRandom, 0),
};
static_assert(qv::conv::FieldsTile(kConv44Fields, sizeof(Conv44Blob)));

}  // namespace qv::conv44
