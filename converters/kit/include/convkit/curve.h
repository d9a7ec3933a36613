#pragma once
// A blob curve and the point lookups the shapers use. Every lookup returns c minus the neutral
// value, as a double so that interpolated points keep their fraction.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qv::conv {

// index = offset / 32nd, clamped 0..127.
int StepIndex(int64_t offset, int32_t thirtySecond);
// index = trunc(position * 128.0 / length), clamped 0..127; 0 for an empty length. Inline, as
// the lookups below: the shapers call them for every note.
inline int PositionIndex(int64_t position, int64_t length) {
    if (length <= 0) return 0;
    double f = std::trunc(double(position) * 128.0 / double(length));
    return int(std::clamp(f, 0.0, 127.0));
}

struct Curve {
    const int16_t* points;
    int count;    // points that may be read (1..128)
    int neutral;  // 100 factors, 256 bends, 64 onsets, 0 offsets

    // True when some point differs from neutral.
    bool Differs() const;
    int At(int index) const { return points[std::clamp(index, 0, count - 1)]; }
    double StepDelta(int64_t offset, int32_t thirtySecond) const;
    double PositionDelta(int64_t position, int64_t length) const {
        return At(PositionIndex(position, length)) - neutral;
    }
    // Over 128 points, interpolating between points when the span is longer than 128 ticks.
    double Interpolated128Delta(int64_t position, int64_t length) const;
    // Over the first p points (p = count), interpolating up to the last one.
    double InterpolatedDelta(int64_t position, int64_t length) const;
};

}  // namespace qv::conv
