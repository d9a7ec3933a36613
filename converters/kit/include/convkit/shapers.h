#pragma once
// The shapers: one value changed by a curve point c (passed as c minus its neutral value) and a
// drawn depth. Products are formed in double precision and truncated toward zero, by the
// conversion to an integer (every product here lies far inside 64 bits). Inline: the converters
// call them for every note.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "songmodel/event_record.h"

namespace qv::conv {

namespace shaper_detail {
// value + trunc(value * depth * delta * 0.0001), in doubles: no product overflows.
inline int64_t ScaleByFactor(int64_t value, double delta, int depth) {
    return value + int64_t(double(value) * depth * delta * 0.0001);
}
inline int Clamp(int64_t v, int64_t lo, int64_t hi) { return int(std::clamp(v, lo, hi)); }
}  // namespace shaper_detail

// clamped 0..127
inline int ScaleVelocity(int value, double delta, int depth) {
    return shaper_detail::Clamp(shaper_detail::ScaleByFactor(value, delta, depth), 0, 127);
}
// clamped 1..65535: neutral keeps a note
inline int ScaleDuration(int value, double delta, int depth) {
    return shaper_detail::Clamp(shaper_detail::ScaleByFactor(value, delta, depth), 1, 65535);
}
// clamped 10..250
inline int ScaleTempo(int value, double delta, int depth) {
    return shaper_detail::Clamp(shaper_detail::ScaleByFactor(value, delta, depth), 10, 250);
}
// clamped 0..127
inline int ShapeController(int value, double delta, int depth) {
    return shaper_detail::Clamp(shaper_detail::ScaleByFactor(value, delta, depth), 0, 127);
}
// value + trunc(depth * delta * 0.01), -256..255
inline int ShapePitchBend(int value, double delta, int depth) {
    return shaper_detail::Clamp(value + int64_t(depth * delta * 0.01), -256, 255);
}
// value + trunc(c * depth * 0.01), 0..127
inline int ShapeModulation(int value, double c, int depth) {
    return shaper_detail::Clamp(value + int64_t(c * depth * 0.01), 0, 127);
}
// The ticks ShiftOnset adds: trunc(delta * depth * 0.01 * scale).
inline int64_t OnsetShift(double delta, int depth, double scale = 1.0) { return int64_t(delta * depth * 0.01 * scale); }
// delta = c - 64; scale: Timing::RecipeTickScale, so that the shift is the same share of a beat at
// every division; 0..0xFFFFFF.
inline int64_t ShiftOnset(int64_t tick, double delta, int depth, double scale = 1.0) {
    return std::clamp<int64_t>(tick + OnsetShift(delta, depth, scale), 0, qv::kMaxTick);
}

}  // namespace qv::conv
