/*
 * Lays out Conv54's parameters as one 808-byte struct of 16-bit fields, three of them 128-entry
 * curves, and gives each field a default in kConv54Fields. QV_PER_NOTE_SHAPING_FIELDS supplies the
 * table entries from controllerCurve through velocityFactor. The static_asserts pin the size and
 * the offsets around the curves and the tail, and check the table against the size with
 * FieldsTile.
 */
#pragma once
// Conv54's parameter blob: picks the first or the last note of a phrase.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"
#include "pernote/shaping_fields.h"

namespace qv::conv54 {

struct Conv54Blob {
    uint16_t markFlag;
    uint16_t level;
    int16_t pitchMin;
    int16_t pitchMax;
    int16_t pitchMode;         // 0 absolute keys, else relative to the previous note's key
    int16_t distanceMin;       // 64ths, may be negative
    int16_t distanceMax;
    int16_t phrasePosition;    // 0 first note of a phrase, 1 last note
    // Nonzero skips the distance bounds, so with the default 1 a note only has to open or close
    // its phrase.
    int16_t distanceTestOff;
    int16_t durationMin;       // 64ths
    int16_t durationMax;
    // Nonzero turns on the durationMin..durationMax check.
    int16_t durationTest;
    int16_t controllerCurve[128];
    int16_t bendCurve[128];
    int16_t modulationCurve[128];
    int16_t tempoFactor;
    int16_t durationFactor;
    int16_t velocityFactor;
    int16_t legato;
    int16_t grid;
    int16_t overrideOn;
    int16_t overrideSelector;
    int16_t overrideRandom;
};

constexpr qv::conv::BlobField kConv54Fields[] = {
    QV_BLOB_FIELD(Conv54Blob, markFlag, 0),
    QV_BLOB_FIELD(Conv54Blob, level, 1),
    QV_BLOB_FIELD(Conv54Blob, pitchMin, 0),
    QV_BLOB_FIELD(Conv54Blob, pitchMax, 127),
    QV_BLOB_FIELD(Conv54Blob, pitchMode, 0),
    QV_BLOB_FIELD(Conv54Blob, distanceMin, 0),
    QV_BLOB_FIELD(Conv54Blob, distanceMax, 0),
    QV_BLOB_FIELD(Conv54Blob, phrasePosition, 0),
    QV_BLOB_FIELD(Conv54Blob, distanceTestOff, 1),
    QV_BLOB_FIELD(Conv54Blob, durationMin, 0),
    QV_BLOB_FIELD(Conv54Blob, durationMax, 0),
    QV_BLOB_FIELD(Conv54Blob, durationTest, 0),
    QV_PER_NOTE_SHAPING_FIELDS(Conv54Blob),
    QV_BLOB_FIELD(Conv54Blob, legato, 0),
    QV_BLOB_FIELD(Conv54Blob, grid, 10),
    QV_BLOB_FIELD(Conv54Blob, overrideOn, 0),
    QV_BLOB_FIELD(Conv54Blob, overrideSelector, -1),
    QV_BLOB_FIELD(Conv54Blob, overrideRandom, 0),
};

// 12 leading fields take 24 bytes, the three curves 3 × 256, and 8 trailing fields 16: 24 + 768 +
// 16 = 808.
static_assert(sizeof(Conv54Blob) == 808);
static_assert(qv::conv::FieldsTile(kConv54Fields, sizeof(Conv54Blob)));
static_assert(offsetof(Conv54Blob, durationTest) == 22);
static_assert(offsetof(Conv54Blob, controllerCurve) == 24);
static_assert(offsetof(Conv54Blob, bendCurve) == 280);
static_assert(offsetof(Conv54Blob, modulationCurve) == 536);
static_assert(offsetof(Conv54Blob, tempoFactor) == 792);
static_assert(offsetof(Conv54Blob, grid) == 800);
static_assert(offsetof(Conv54Blob, overrideOn) == 802);
static_assert(offsetof(Conv54Blob, overrideRandom) == 806);

}  // namespace qv::conv54
