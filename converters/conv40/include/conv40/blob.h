#pragma once
// Conv40 (per-key tables) step blob: 648 bytes.
#include <cstddef>
#include <cstdint>

#include "convkit/blob_layout.h"

namespace qv::conv40 {

struct Conv40Blob {
    uint16_t markFlag;
    uint8_t level;           // treatment level L
    uint8_t channel;         // 1..16: only that MIDI channel's notes (10 for a kit); else every one
    uint8_t keyMap[128];     // new key for key k; above 127 leaves the key as it is
    int16_t velocity[128];   // factor per key in percent
    int16_t duration[128];   // factor per key in percent
    int16_t overrideSelector;
    int16_t overrideRandom;
};

inline constexpr qv::conv::BlobField kConv40Fields[] = {
    QV_BLOB_FIELD(Conv40Blob, markFlag, 0),
    QV_BLOB_FIELD(Conv40Blob, level, 1),
    QV_BLOB_FIELD(Conv40Blob, channel, 0),
    QV_BLOB_FIELD(Conv40Blob, keyMap, qv::conv::kNeutralIdentity),
    QV_BLOB_FIELD(Conv40Blob, velocity, 100),
    QV_BLOB_FIELD(Conv40Blob, duration, 100),
    QV_BLOB_FIELD(Conv40Blob, overrideSelector, -1),
    QV_BLOB_FIELD(Conv40Blob, overrideRandom, 0),
};

static_assert(sizeof(Conv40Blob) == 648);
static_assert(offsetof(Conv40Blob, channel) == 3);
static_assert(offsetof(Conv40Blob, keyMap) == 4);
static_assert(offsetof(Conv40Blob, velocity) == 132);
static_assert(offsetof(Conv40Blob, duration) == 388);
static_assert(offsetof(Conv40Blob, overrideSelector) == 644);
static_assert(offsetof(Conv40Blob, overrideRandom) == 646);
static_assert(qv::conv::FieldsTile(kConv40Fields, sizeof(Conv40Blob)));

}  // namespace qv::conv40
