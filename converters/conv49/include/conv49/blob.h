/*
 * Lays out Conv49's 800-byte parameter blob as a struct of 16-bit fields, beside a table that
 * gives each field its neutral default. The static asserts pin the size and the offsets that the
 * byte layout depends on, and check that the table's fields tile the struct. Between durationTest
 * and grid, the table uses the shared per-note shaping entry rather than listing the curves and
 * factors itself.
 */
#pragma once
// Conv49's parameter blob: picks notes in a key range by duration and a distance rule, and
// replaces the controller curves under each picked note.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"
#include "pernote/shaping_fields.h"

namespace qv::conv49 {

struct Conv49Blob {
    uint16_t markFlag;
    uint16_t level;
    int16_t lowKey;
    int16_t highKey;
    int16_t distanceMin;   // 64ths
    int16_t distanceMax;
    int16_t distanceRule;  // 0 none, 1 in measure, 2 phrase begin, 3 next marker
    int16_t durationMin;   // 64ths
    int16_t durationMax;
    int16_t durationTest;
    // Each curve holds 128 points of two bytes, so each takes 256 bytes: 20, 276 and 532 are the
    // three offsets asserted below.
    int16_t controllerCurve[128];
    int16_t bendCurve[128];
    int16_t modulationCurve[128];
    int16_t tempoFactor;
    int16_t durationFactor;
    int16_t velocityFactor;
    int16_t grid;
    int16_t overrideSelector;
    int16_t overrideRandom;
};

// With these defaults the key range 0..127 admits every key, and a durationTest of 0 turns the
// duration check off.
constexpr qv::conv::BlobField kConv49Fields[] = {
    QV_BLOB_FIELD(Conv49Blob, markFlag, 0),
    QV_BLOB_FIELD(Conv49Blob, level, 1),
    QV_BLOB_FIELD(Conv49Blob, lowKey, 0),
    QV_BLOB_FIELD(Conv49Blob, highKey, 127),
    QV_BLOB_FIELD(Conv49Blob, distanceMin, 0),
    QV_BLOB_FIELD(Conv49Blob, distanceMax, 0),
    QV_BLOB_FIELD(Conv49Blob, distanceRule, 0),
    QV_BLOB_FIELD(Conv49Blob, durationMin, 0),
    QV_BLOB_FIELD(Conv49Blob, durationMax, 0),
    QV_BLOB_FIELD(Conv49Blob, durationTest, 0),
    QV_PER_NOTE_SHAPING_FIELDS(Conv49Blob),
    QV_BLOB_FIELD(Conv49Blob, grid, 10),
    QV_BLOB_FIELD(Conv49Blob, overrideSelector, -1),
    QV_BLOB_FIELD(Conv49Blob, overrideRandom, 0),
};

// The ten header fields take 20 bytes, the three curves take 3 × 256 = 768 and the six trailing
// fields take 12, which gives 800.
static_assert(sizeof(Conv49Blob) == 800);
static_assert(qv::conv::FieldsTile(kConv49Fields, sizeof(Conv49Blob)));
static_assert(offsetof(Conv49Blob, durationTest) == 18);
static_assert(offsetof(Conv49Blob, controllerCurve) == 20);
static_assert(offsetof(Conv49Blob, bendCurve) == 276);
static_assert(offsetof(Conv49Blob, modulationCurve) == 532);
static_assert(offsetof(Conv49Blob, tempoFactor) == 788);
static_assert(offsetof(Conv49Blob, grid) == 794);
static_assert(offsetof(Conv49Blob, overrideSelector) == 796);
static_assert(offsetof(Conv49Blob, overrideRandom) == 798);

}  // namespace qv::conv49
