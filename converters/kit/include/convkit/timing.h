#pragma once
// Lengths derived from the song's timing, checked once so that no converter divides by zero.
#include <cstdint>

namespace qv::conv {

struct Timing {
    int32_t division = 0;      // ticks per quarter, from the low 16 bits taken as signed
    int32_t numerator = 0;
    int32_t denominatorPower = 0;
    int32_t thirtySecond = 0;  // division >> 3
    int64_t measure = 0;       // ((division * 4) >> power) * numerator

    bool HasThirtySecond() const { return thirtySecond > 0; }
    bool HasMeasure() const { return measure > 0; }
    // n 32nds as (n * division) >> 3, in 64 bits.
    int64_t ThirtySecondsToTicks(int64_t n) const { return (n * division) >> 3; }
    // What a recipe gives in ticks (onset offsets about 64, groove entries, a minimum silence) is
    // ticks at 120 per quarter; this factor turns them into the song's ticks, so that a groove, a
    // roll or a rest keeps its share of the beat whatever the division. Exactly 1 at 120.
    double RecipeTickScale() const { return double(division) / kRecipeDivision; }
    static constexpr int32_t kRecipeDivision = 120;
};

Timing DeriveTiming(uint32_t timeSignature, uint32_t division);

}  // namespace qv::conv
