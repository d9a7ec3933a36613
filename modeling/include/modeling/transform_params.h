#pragma once
// The Modeler's parameter block: 46 little-endian 32-bit words, also the body of a preset file.
#include <cstdint>

namespace qv {

enum TransformRow : int {
    kRowTempo = 0,
    kRowStartTime,
    kRowDurations,
    kRowVelocity,
    kRowExpression,
    kRowWheel,
    kRowModulation,
    kRowVariable,
    kTransformRows = 8,
};

struct TransformParams {
    int32_t available[8];
    int32_t on[8];
    int32_t depth[8];         // 0..200 %
    int32_t rnd[8];           // 0..30 %
    int32_t initialFlags[6];  // tempo, velocity, Expression*, wheel, modulation, pan: 1 = keep
    int32_t initialValue[4];  // tempo 10..250, velocity, Expression*, pan 0..127
    int32_t padAxis[4];       // rows shown on pad 1 X, 1 Y, 2 X, 2 Y

    // The values at program start.
    static TransformParams Defaults();
    // Brings every word into its range (a preset from disk may hold anything).
    void Clamp();
};
static_assert(sizeof(TransformParams) == 184, "the parameter block is 46 words");

}  // namespace qv
