#pragma once
// Conv48's parameter blob: picks notes by pitch step, duration and a distance rule.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"
#include "pernote/shaping_fields.h"

namespace qv::conv48 {

struct Conv48Blob {
    uint16_t markFlag;
    uint16_t level;
    int16_t pitchMin;
    int16_t pitchMax;
    int16_t pitchMode;       // 0 absolute keys, else relative to the previous note's key
    int16_t distanceMin;     // 64ths
    int16_t distanceMax;
    int16_t distanceRule;    // 0 none, 1 in measure, 2 previous onset, 3 previous end, 4 phrase begin, 5 next marker
    int16_t durationMin;     // 64ths
    int16_t durationMax;
    int16_t durationTest;
    int16_t controllerCurve[128];
    int16_t bendCurve[128];
    int16_t modulationCurve[128];
    int16_t tempoFactor;     // percent
    int16_t durationFactor;
    int16_t velocityFactor;
    int16_t legato;          // non-zero: the duration becomes the distance to the next note
    int16_t grid;            // ticks between controller and bend records
    int16_t overrideSelector;
    int16_t overrideRandom;
};

constexpr qv::conv::BlobField kConv48Fields[] = {
    QV_BLOB_FIELD(Conv48Blob, markFlag, 0),
    QV_BLOB_FIELD(Conv48Blob, level, 1),
    QV_BLOB_FIELD(Conv48Blob, pitchMin, 0),
    QV_BLOB_FIELD(Conv48Blob, pitchMax, 127),
    QV_BLOB_FIELD(Conv48Blob, pitchMode, 0),
    QV_BLOB_FIELD(Conv48Blob, distanceMin, 0),
    QV_BLOB_FIELD(Conv48Blob, distanceMax, 0),
    QV_BLOB_FIELD(Conv48Blob, distanceRule, 0),
    QV_BLOB_FIELD(Conv48Blob, durationMin, 0),
    QV_BLOB_FIELD(Conv48Blob, durationMax, 0),
    QV_BLOB_FIELD(Conv48Blob, durationTest, 0),
    QV_PER_NOTE_SHAPING_FIELDS(Conv48Blob),
    QV_BLOB_FIELD(Conv48Blob, legato, 0),
    QV_BLOB_FIELD(Conv48Blob, grid, 10),
    QV_BLOB_FIELD(Conv48Blob, overrideSelector, -1),
    QV_BLOB_FIELD(Conv48Blob, overrideRandom, 0),
};

static_assert(sizeof(Conv48Blob) == 804);
static_assert(qv::conv::FieldsTile(kConv48Fields, sizeof(Conv48Blob)));
static_assert(offsetof(Conv48Blob, durationTest) == 20);
static_assert(offsetof(Conv48Blob, controllerCurve) == 22);
static_assert(offsetof(Conv48Blob, bendCurve) == 278);
static_assert(offsetof(Conv48Blob, modulationCurve) == 534);
static_assert(offsetof(Conv48Blob, tempoFactor) == 790);
static_assert(offsetof(Conv48Blob, legato) == 796);
static_assert(offsetof(Conv48Blob, grid) == 798);
static_assert(offsetof(Conv48Blob, overrideSelector) == 800);
static_assert(offsetof(Conv48Blob, overrideRandom) == 802);

}  // namespace qv::conv48
