#pragma once
// Conv38's parameter blob: a melodic figure of up to eight notes, step by step, and the tempo,
// duration, velocity and bend treatment of each position in it.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"

namespace qv::conv38 {

inline constexpr int kMaxFigure = 8;

struct Conv38Blob {
    uint16_t markFlag;
    uint16_t level;
    int16_t figureNotes;      // 1..8
    int16_t minOccurrences;
    int16_t maxOccurrences;
    int16_t lowestKey;        // of an occurrence's first note
    int16_t highestKey;
    int16_t intervalMin[kMaxFigure];  // semitones from note j to note j + 1
    int16_t intervalMax[kMaxFigure];
    int16_t gapMin[kMaxFigure];       // onset to onset, in 64ths
    int16_t gapMax[kMaxFigure];
    int16_t tempoFactor[kMaxFigure];     // percent per position
    int16_t durationFactor[kMaxFigure];
    int16_t velocityFactor[kMaxFigure];
    int16_t bendOffset[kMaxFigure];      // 9-bit units
    int16_t overrideSelector;            // 2 durations, 3 velocity, 5 pitch wheel
    int16_t overrideRandom;
};

static_assert(sizeof(Conv38Blob) == 146);
static_assert(offsetof(Conv38Blob, figureNotes) == 4);
static_assert(offsetof(Conv38Blob, minOccurrences) == 6);
static_assert(offsetof(Conv38Blob, maxOccurrences) == 8);
static_assert(offsetof(Conv38Blob, lowestKey) == 10);
static_assert(offsetof(Conv38Blob, highestKey) == 12);
static_assert(offsetof(Conv38Blob, intervalMin) == 14);
static_assert(offsetof(Conv38Blob, intervalMax) == 30);
static_assert(offsetof(Conv38Blob, gapMin) == 46);
static_assert(offsetof(Conv38Blob, gapMax) == 62);
static_assert(offsetof(Conv38Blob, tempoFactor) == 78);
static_assert(offsetof(Conv38Blob, durationFactor) == 94);
static_assert(offsetof(Conv38Blob, velocityFactor) == 110);
static_assert(offsetof(Conv38Blob, bendOffset) == 126);
static_assert(offsetof(Conv38Blob, overrideSelector) == 142);
static_assert(offsetof(Conv38Blob, overrideRandom) == 144);

inline constexpr qv::conv::BlobField kConv38Fields[] = {
    QV_BLOB_FIELD(Conv38Blob, markFlag, 0),
    QV_BLOB_FIELD(Conv38Blob, level, 1),
    QV_BLOB_FIELD(Conv38Blob, figureNotes, 4),
    QV_BLOB_FIELD(Conv38Blob, minOccurrences, 2),
    QV_BLOB_FIELD(Conv38Blob, maxOccurrences, 4),
    QV_BLOB_FIELD(Conv38Blob, lowestKey, 0),
    QV_BLOB_FIELD(Conv38Blob, highestKey, 127),
    QV_BLOB_FIELD(Conv38Blob, intervalMin, -127),
    QV_BLOB_FIELD(Conv38Blob, intervalMax, 127),
    QV_BLOB_FIELD(Conv38Blob, gapMin, 0),
    QV_BLOB_FIELD(Conv38Blob, gapMax, 64),
    QV_BLOB_FIELD(Conv38Blob, tempoFactor, 100),
    QV_BLOB_FIELD(Conv38Blob, durationFactor, 100),
    QV_BLOB_FIELD(Conv38Blob, velocityFactor, 100),
    QV_BLOB_FIELD(Conv38Blob, bendOffset, 0),
    QV_BLOB_FIELD(Conv38Blob, overrideSelector, 0),
    QV_BLOB_FIELD(Conv38Blob, overrideRandom, 0),
};
static_assert(qv::conv::FieldsTile(kConv38Fields, sizeof(Conv38Blob)));

}  // namespace qv::conv38
