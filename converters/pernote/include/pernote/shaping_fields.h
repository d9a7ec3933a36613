#pragma once
// The blob fields every per-note converter ends with, for its field table.
#include "convkit/blob_layout.h"

#define QV_PER_NOTE_SHAPING_FIELDS(Blob)                                                         \
    QV_BLOB_FIELD(Blob, controllerCurve, 100), QV_BLOB_FIELD(Blob, bendCurve, 256),              \
        QV_BLOB_FIELD(Blob, modulationCurve, 0), QV_BLOB_FIELD(Blob, tempoFactor, 100),          \
        QV_BLOB_FIELD(Blob, durationFactor, 100), QV_BLOB_FIELD(Blob, velocityFactor, 100)
