#pragma once
// Conv56's parameter blob: adds one note to each picked note (doublings, grace notes, echoes).
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"

namespace qv::conv56 {

struct Conv56Blob {
    uint16_t markFlag;
    uint16_t level;
    int16_t pitchMin;
    int16_t pitchMax;
    int16_t pitchMode;          // 0 absolute keys, else relative to the previous note's key
    int16_t distanceMin;        // 64ths
    int16_t distanceMax;
    int16_t distanceRule;       // as Conv48: 0..5
    int16_t durationMin;        // 64ths
    int16_t durationMax;
    int16_t durationTest;
    int16_t transposition;      // semitones
    int16_t transpositionBase;  // 0 the picked note's key, else the previous note's
    int16_t timeShift;          // 64ths, may be negative
    int16_t keepDuration;       // non-zero: the picked note's duration, else the set one
    int16_t setDuration;        // 64ths
    int16_t clip;               // non-zero: the new note ends no later than the picked one
    uint8_t velocityFactor[8];  // IEEE 754 double
};

constexpr qv::conv::BlobField kConv56Fields[] = {
    QV_BLOB_FIELD(Conv56Blob, markFlag, 0),
    QV_BLOB_FIELD(Conv56Blob, level, 1),
    QV_BLOB_FIELD(Conv56Blob, pitchMin, 0),
    QV_BLOB_FIELD(Conv56Blob, pitchMax, 127),
    QV_BLOB_FIELD(Conv56Blob, pitchMode, 0),
    QV_BLOB_FIELD(Conv56Blob, distanceMin, 0),
    QV_BLOB_FIELD(Conv56Blob, distanceMax, 0),
    QV_BLOB_FIELD(Conv56Blob, distanceRule, 0),
    QV_BLOB_FIELD(Conv56Blob, durationMin, 0),
    QV_BLOB_FIELD(Conv56Blob, durationMax, 0),
    QV_BLOB_FIELD(Conv56Blob, durationTest, 0),
    QV_BLOB_FIELD(Conv56Blob, transposition, 0),
    QV_BLOB_FIELD(Conv56Blob, transpositionBase, 0),
    QV_BLOB_FIELD(Conv56Blob, timeShift, 0),
    QV_BLOB_FIELD(Conv56Blob, keepDuration, 1),
    QV_BLOB_FIELD(Conv56Blob, setDuration, 0),
    QV_BLOB_FIELD(Conv56Blob, clip, 0),
    QV_BLOB_FIELD(Conv56Blob, velocityFactor, 0),
};

static_assert(sizeof(Conv56Blob) == 42);
static_assert(qv::conv::FieldsTile(kConv56Fields, sizeof(Conv56Blob)));
static_assert(offsetof(Conv56Blob, transposition) == 22);
static_assert(offsetof(Conv56Blob, clip) == 32);
static_assert(offsetof(Conv56Blob, velocityFactor) == 34);

}  // namespace qv::conv56
