#pragma once
// Conv42's parameter blob: an onset curve laid over every phrase of a chosen length.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"

namespace qv::conv42 {

struct Conv42Blob {
    uint16_t markFlag;
    uint16_t level;
    int16_t minPhrase;         // in 32nds
    int16_t maxPhrase;         // in 32nds
    int16_t onsetCurve[128];   // a point p shifts by (p - 64) x depth / 100 ticks
    int16_t overrideSelector;  // not read: the override always drives the start-time pair
    int16_t overrideRandom;
};

static_assert(sizeof(Conv42Blob) == 268);
static_assert(offsetof(Conv42Blob, minPhrase) == 4);
static_assert(offsetof(Conv42Blob, maxPhrase) == 6);
static_assert(offsetof(Conv42Blob, onsetCurve) == 8);
static_assert(offsetof(Conv42Blob, overrideSelector) == 264);
static_assert(offsetof(Conv42Blob, overrideRandom) == 266);

// A curve that is 100 everywhere switches the step off; 64 is the point that shifts nothing.
inline constexpr int kInactiveCurve = 100;
inline constexpr int kOnsetCentre = 64;

inline constexpr qv::conv::BlobField kConv42Fields[] = {
    QV_BLOB_FIELD(Conv42Blob, markFlag, 0),
    QV_BLOB_FIELD(Conv42Blob, level, 1),
    QV_BLOB_FIELD(Conv42Blob, minPhrase, 0),
    QV_BLOB_FIELD(Conv42Blob, maxPhrase, 32767),
    QV_BLOB_FIELD(Conv42Blob, onsetCurve, kInactiveCurve),
    QV_BLOB_FIELD(Conv42Blob, overrideSelector, 0),
    QV_BLOB_FIELD(Conv42Blob, overrideRandom, 0),
};
static_assert(qv::conv::FieldsTile(kConv42Fields, sizeof(Conv42Blob)));

}  // namespace qv::conv42
