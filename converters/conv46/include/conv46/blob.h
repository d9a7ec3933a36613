/*
 * Fixes the byte layout of a Conv46 step's parameters: five 16-bit header words, six 128-entry
 * 16-bit curves and three trailing words, with no padding. kConv46Fields pairs each member with a
 * value for the shared blob code. The static asserts pin the size and every offset from points on,
 * so the struct matches the stored bytes.
 */
#pragma once
// Conv46 (window curves) step blob: 1552 bytes.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"

namespace qv::conv46 {

struct Conv46Blob {
    uint16_t markFlag;
    uint16_t level;
    int16_t startMeasure;  // counted from 1
    int16_t endMeasure;    // inclusive
    int16_t points;        // window length in 32nds and the controller and bend points used
    int16_t tempo[128];    // factors in percent, one per 32nd
    int16_t duration[128];
    int16_t velocity[128];
    int16_t controller[128];
    int16_t bend[128];     // neutral 256
    int16_t reserved[128];
    int16_t gridStep;      // ticks between controller and bend grid records
    int16_t overrideSelector;
    int16_t overrideRandom;
};

// The values are 1 for level and start measure, 32767 for end measure, 32 points, 100 for the
// percent curves, 256 for bend, 15 for the grid and -1 for the override selector.
inline constexpr qv::conv::BlobField kConv46Fields[] = {
    QV_BLOB_FIELD(Conv46Blob, markFlag, 0),       QV_BLOB_FIELD(Conv46Blob, level, 1),
    QV_BLOB_FIELD(Conv46Blob, startMeasure, 1),   QV_BLOB_FIELD(Conv46Blob, endMeasure, 32767),
    QV_BLOB_FIELD(Conv46Blob, points, 32),        QV_BLOB_FIELD(Conv46Blob, tempo, 100),
    QV_BLOB_FIELD(Conv46Blob, duration, 100),     QV_BLOB_FIELD(Conv46Blob, velocity, 100),
    QV_BLOB_FIELD(Conv46Blob, controller, 100),   QV_BLOB_FIELD(Conv46Blob, bend, 256),
    QV_BLOB_FIELD(Conv46Blob, reserved, 0),       QV_BLOB_FIELD(Conv46Blob, gridStep, 15),
    QV_BLOB_FIELD(Conv46Blob, overrideSelector, -1), QV_BLOB_FIELD(Conv46Blob, overrideRandom, 0),
};

// 10 bytes of header, 6 × 256 bytes of curves and 6 bytes of trailing words make 1552.
static_assert(sizeof(Conv46Blob) == 1552);
static_assert(offsetof(Conv46Blob, points) == 8);
// tempo follows the five 2-byte header words; each later curve starts 256 bytes further on.
static_assert(offsetof(Conv46Blob, tempo) == 10);
static_assert(offsetof(Conv46Blob, duration) == 266);
static_assert(offsetof(Conv46Blob, velocity) == 522);
static_assert(offsetof(Conv46Blob, controller) == 778);
static_assert(offsetof(Conv46Blob, bend) == 1034);
static_assert(offsetof(Conv46Blob, reserved) == 1290);
static_assert(offsetof(Conv46Blob, gridStep) == 1546);
static_assert(offsetof(Conv46Blob, overrideSelector) == 1548);
static_assert(offsetof(Conv46Blob, overrideRandom) == 1550);
static_assert(qv::conv::FieldsTile(kConv46Fields, sizeof(Conv46Blob)));

}  // namespace qv::conv46
