/*
 * Lays out Conv51's 1806-byte parameter blob: the phrase length limits, seven 128-point curves
 * spread over a phrase, and the grid and override fields. A table beside it gives each field its
 * neutral default. The static asserts fix every offset of the byte layout and check that the table
 * tiles the struct.
 */
#pragma once
// Conv51 (phrase curves) step blob: 1806 bytes.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"

namespace qv::conv51 {

struct Conv51Blob {
    uint16_t markFlag;
    uint16_t level;
    // RunConv51 multiplies both limits by the ticks of a 32nd and tests the length inclusively.
    // The defaults are 1 and 32767.
    int16_t minLength;  // phrase length limits in 32nds
    int16_t maxLength;
    // A curve that stays at its neutral value everywhere (100 here, 256 for bend, 0 for
    // modulation) leaves its parameter out of the run.
    int16_t tempo[128];  // factors in percent over the phrase
    int16_t duration[128];
    int16_t velocity[128];
    int16_t controller[128];  // interpolated
    int16_t bend[128];        // neutral 256, interpolated
    int16_t reserved[128];
    int16_t modulation[128];  // offsets added to controller 1
    // A value of 0 or less turns off controller and bend shaping, because their walks could not
    // advance.
    int16_t gridStep;         // ticks between controller and bend grid records
    int16_t overrideSelector;
    int16_t overrideRandom;
};

inline constexpr qv::conv::BlobField kConv51Fields[] = {
    QV_BLOB_FIELD(Conv51Blob, markFlag, 0),       QV_BLOB_FIELD(Conv51Blob, level, 1),
    QV_BLOB_FIELD(Conv51Blob, minLength, 1),      QV_BLOB_FIELD(Conv51Blob, maxLength, 32767),
    QV_BLOB_FIELD(Conv51Blob, tempo, 100),        QV_BLOB_FIELD(Conv51Blob, duration, 100),
    QV_BLOB_FIELD(Conv51Blob, velocity, 100),     QV_BLOB_FIELD(Conv51Blob, controller, 100),
    QV_BLOB_FIELD(Conv51Blob, bend, 256),         QV_BLOB_FIELD(Conv51Blob, reserved, 0),
    QV_BLOB_FIELD(Conv51Blob, modulation, 0),     QV_BLOB_FIELD(Conv51Blob, gridStep, 15),
    QV_BLOB_FIELD(Conv51Blob, overrideSelector, -1), QV_BLOB_FIELD(Conv51Blob, overrideRandom, 0),
};

// The 8-byte header, seven curves of 256 bytes and three trailing fields of 2 bytes add up to 8 +
// 1792 + 6 = 1806.
static_assert(sizeof(Conv51Blob) == 1806);
static_assert(offsetof(Conv51Blob, tempo) == 8);
static_assert(offsetof(Conv51Blob, duration) == 264);
static_assert(offsetof(Conv51Blob, velocity) == 520);
static_assert(offsetof(Conv51Blob, controller) == 776);
static_assert(offsetof(Conv51Blob, bend) == 1032);
static_assert(offsetof(Conv51Blob, reserved) == 1288);
static_assert(offsetof(Conv51Blob, modulation) == 1544);
static_assert(offsetof(Conv51Blob, gridStep) == 1800);
static_assert(offsetof(Conv51Blob, overrideSelector) == 1802);
static_assert(offsetof(Conv51Blob, overrideRandom) == 1804);
static_assert(qv::conv::FieldsTile(kConv51Fields, sizeof(Conv51Blob)));

}  // namespace qv::conv51
