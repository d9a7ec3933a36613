#pragma once
// The shapers: one value changed by a curve point c (passed as c minus its neutral value) and a
// drawn depth. Products are formed in double precision and truncated toward zero.
#include <cstdint>

namespace qv::conv {

int ScaleVelocity(int value, double delta, int depth);    // clamped 0..127
int ScaleDuration(int value, double delta, int depth);    // clamped 1..65535: neutral keeps a note
int ScaleTempo(int value, double delta, int depth);       // clamped 10..250
int ShapeController(int value, double delta, int depth);  // clamped 0..127
int ShapePitchBend(int value, double delta, int depth);   // value + trunc(depth * delta * 0.01), -256..255
int ShapeModulation(int value, double c, int depth);      // value + trunc(c * depth * 0.01), 0..127
// delta = c - 64; scale: Timing::RecipeTickScale, so that the shift is the same share of a beat at
// every division; 0..0xFFFFFF.
int64_t ShiftOnset(int64_t tick, double delta, int depth, double scale = 1.0);

}  // namespace qv::conv
