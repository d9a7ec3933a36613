#pragma once
// The tempo-factor control of the Playback toolbar: a 13-pixel caption over five 8-pixel buttons.
namespace qv {

inline constexpr int kTempoCount = 5;
inline constexpr int kTempoButtonWidth = 8;
inline constexpr int kTempoCaptionHeight = 13;
inline constexpr int kTempoControlWidth = kTempoCount * kTempoButtonWidth;
inline constexpr int kDefaultTempoIndex = 2;  // x1.0

// The button under (x, y) in a control of the given height, or -1 for the caption and for any
// point outside the five buttons.
int TempoHitTest(int x, int y, int height);
// "0.5", "0.75", "1.0", "1.5", "2.0"; "1.0" for an index out of range.
const char* TempoFactorText(int index);

}  // namespace qv
