/*
 * Derives the song's lengths from the time signature and division, leaving thirtySecond and
 * measure zero when the division is not positive.
 */
#include "convkit/timing.h"

namespace qv::conv {

Timing DeriveTiming(uint32_t timeSignature, uint32_t division) {
    Timing t;
    // A low half of 0xFFE8 reads as -24, which leaves both lengths zero.
    t.division = int16_t(division & 0xFFFF);
    t.numerator = int32_t(timeSignature & 0xFF);
    t.denominatorPower = int32_t((timeSignature >> 8) & 0x1F);
    if (t.division <= 0) return t;
    t.thirtySecond = t.division >> 3;
    // Division 480 in 3/4 (power 2): (1920 >> 2) * 3 = 1440 ticks.
    t.measure = ((int64_t(t.division) * 4) >> t.denominatorPower) * t.numerator;
    return t;
}

}  // namespace qv::conv
