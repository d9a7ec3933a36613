#pragma once
// Conv55's parameter blob: turns notes of up to four key groups into repeated strokes.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"

namespace qv::conv55 {

constexpr int kGroups = 4;
constexpr int kKeysPerGroup = 6;

struct Conv55Blob {
    uint16_t markFlag;
    uint16_t level;
    uint16_t keys[kGroups][kKeysPerGroup];  // 0 = empty slot
    int16_t minDistance[kGroups];           // 32nds from the note to its limit
    int16_t step[kGroups];                  // 32nds between strokes
    int16_t offset[kGroups];                // 32nds from the onset to the first repeat
    int16_t maxRepeats[kGroups];            // 0 means 1024
    int16_t earliest[kGroups];              // 32nds from the bar line
    int16_t latest[kGroups];                // 32nds relative to the next bar line (0 or negative)
    uint8_t velocityFactor[kGroups * 8];    // IEEE 754 doubles, neutral 1.0
    int16_t minVelocity;                    // of a written repeat
    int16_t overrideOn;
    int16_t channel;                        // 1..16: only that MIDI channel's notes; else every one
    int16_t overrideRandom;
};

constexpr qv::conv::BlobField kConv55Fields[] = {
    QV_BLOB_FIELD(Conv55Blob, markFlag, 0),
    QV_BLOB_FIELD(Conv55Blob, level, 1),
    QV_BLOB_FIELD(Conv55Blob, keys, 0),
    QV_BLOB_FIELD(Conv55Blob, minDistance, 0),
    QV_BLOB_FIELD(Conv55Blob, step, 2),
    QV_BLOB_FIELD(Conv55Blob, offset, 0),
    QV_BLOB_FIELD(Conv55Blob, maxRepeats, 0),
    QV_BLOB_FIELD(Conv55Blob, earliest, 0),
    QV_BLOB_FIELD(Conv55Blob, latest, 0),
    QV_BLOB_FIELD(Conv55Blob, velocityFactor, 0),
    QV_BLOB_FIELD(Conv55Blob, minVelocity, 0),
    QV_BLOB_FIELD(Conv55Blob, overrideOn, 0),
    QV_BLOB_FIELD(Conv55Blob, channel, 0),
    QV_BLOB_FIELD(Conv55Blob, overrideRandom, 0),
};

static_assert(sizeof(Conv55Blob) == 140);
static_assert(qv::conv::FieldsTile(kConv55Fields, sizeof(Conv55Blob)));
static_assert(offsetof(Conv55Blob, minDistance) == 52);
static_assert(offsetof(Conv55Blob, step) == 60);
static_assert(offsetof(Conv55Blob, offset) == 68);
static_assert(offsetof(Conv55Blob, maxRepeats) == 76);
static_assert(offsetof(Conv55Blob, earliest) == 84);
static_assert(offsetof(Conv55Blob, latest) == 92);
static_assert(offsetof(Conv55Blob, velocityFactor) == 100);
static_assert(offsetof(Conv55Blob, minVelocity) == 132);
static_assert(offsetof(Conv55Blob, overrideOn) == 134);
static_assert(offsetof(Conv55Blob, channel) == 136);
static_assert(offsetof(Conv55Blob, overrideRandom) == 138);

}  // namespace qv::conv55
