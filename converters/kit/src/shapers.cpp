/*
 * Shapes event values by a depth and a delta: each shaper adds a truncated product to the value,
 * then clamps the result to its field's range.
 */
#include "convkit/shapers.h"

#include <algorithm>
#include <cmath>

#include "songmodel/event_record.h"

namespace qv::conv {

namespace {
// value + trunc(value * depth * delta * 0.0001), in doubles: no product overflows.
int64_t ScaleByFactor(int64_t value, double delta, int depth) {
    // Value 100, depth 50, delta 2.0: 100 * 50 * 2 * 0.0001 = 1, giving 101.
    return value + int64_t(std::trunc(double(value) * depth * delta * 0.0001));
}
int Clamp(int64_t v, int64_t lo, int64_t hi) { return int(std::clamp(v, lo, hi)); }
}  // namespace

int ScaleVelocity(int value, double delta, int depth) { return Clamp(ScaleByFactor(value, delta, depth), 0, 127); }
// Durations stay at least 1, so no shaped note reaches zero length.
int ScaleDuration(int value, double delta, int depth) { return Clamp(ScaleByFactor(value, delta, depth), 1, 65535); }
int ScaleTempo(int value, double delta, int depth) { return Clamp(ScaleByFactor(value, delta, depth), 10, 250); }
int ShapeController(int value, double delta, int depth) { return Clamp(ScaleByFactor(value, delta, depth), 0, 127); }

int ShapePitchBend(int value, double delta, int depth) {
    // Pitch bend and modulation add an offset that does not depend on the value: depth 50 with
    // delta 2.0 adds 1.
    return Clamp(value + int64_t(std::trunc(depth * delta * 0.01)), -256, 255);
}

int ShapeModulation(int value, double c, int depth) {
    return Clamp(value + int64_t(std::trunc(c * depth * 0.01)), 0, 127);
}

int64_t ShiftOnset(int64_t tick, double delta, int depth, double scale) {
    // The offset, multiplied by scale, is truncated before it is added, and the onset stays
    // between 0 and kMaxTick.
    return std::clamp<int64_t>(tick + int64_t(std::trunc(delta * depth * 0.01 * scale)), 0, qv::kMaxTick);
}

}  // namespace qv::conv
