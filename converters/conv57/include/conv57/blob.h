#pragma once
// Conv57's parameter blob: picks the note that completes a chord or arpeggio figure.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"
#include "pernote/shaping_fields.h"

namespace qv::conv57 {

struct Conv57Blob {
    uint16_t markFlag;
    uint16_t level;
    int16_t positionMin;       // 64ths from the bar line
    int16_t positionMax;
    int16_t gapMin;            // 64ths between consecutive chain notes
    int16_t gapMax;
    int16_t durationMin;       // 64ths, of the picked note
    int16_t durationMax;
    int16_t chainMinDuration;  // 64ths; shorter earlier notes are passed over
    int16_t intervalMask;      // bit i (1..11): interval class of i semitones allowed
    int16_t classCount;        // distinct interval classes the chain must hit
    int16_t controllerCurve[128];
    int16_t bendCurve[128];
    int16_t modulationCurve[128];
    int16_t tempoFactor;
    int16_t durationFactor;
    int16_t velocityFactor;
    int16_t legato;
    int16_t grid;
    int16_t overrideSelector;
    int16_t overrideRandom;
};

constexpr qv::conv::BlobField kConv57Fields[] = {
    QV_BLOB_FIELD(Conv57Blob, markFlag, 0),
    QV_BLOB_FIELD(Conv57Blob, level, 1),
    QV_BLOB_FIELD(Conv57Blob, positionMin, 0),
    QV_BLOB_FIELD(Conv57Blob, positionMax, 0),
    QV_BLOB_FIELD(Conv57Blob, gapMin, 0),
    QV_BLOB_FIELD(Conv57Blob, gapMax, 0),
    QV_BLOB_FIELD(Conv57Blob, durationMin, 0),
    QV_BLOB_FIELD(Conv57Blob, durationMax, 0),
    QV_BLOB_FIELD(Conv57Blob, chainMinDuration, 0),
    QV_BLOB_FIELD(Conv57Blob, intervalMask, 0),
    QV_BLOB_FIELD(Conv57Blob, classCount, 0),
    QV_PER_NOTE_SHAPING_FIELDS(Conv57Blob),
    QV_BLOB_FIELD(Conv57Blob, legato, 0),
    QV_BLOB_FIELD(Conv57Blob, grid, 10),
    QV_BLOB_FIELD(Conv57Blob, overrideSelector, -1),
    QV_BLOB_FIELD(Conv57Blob, overrideRandom, 0),
};

static_assert(sizeof(Conv57Blob) == 804);
static_assert(qv::conv::FieldsTile(kConv57Fields, sizeof(Conv57Blob)));
static_assert(offsetof(Conv57Blob, intervalMask) == 18);
static_assert(offsetof(Conv57Blob, classCount) == 20);
static_assert(offsetof(Conv57Blob, controllerCurve) == 22);
static_assert(offsetof(Conv57Blob, tempoFactor) == 790);
static_assert(offsetof(Conv57Blob, overrideSelector) == 800);

}  // namespace qv::conv57
