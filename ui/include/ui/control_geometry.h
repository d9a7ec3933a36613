#pragma once
// Geometry and colour arithmetic of the shared controls, kept free of Qt so it is checked headless.
#include "ui/color_ref.h"

namespace qv {

// The colour of one row of a vertical gradient: the base colour plus step per row on each of red,
// green and blue, saturating at 0 and 255.
ColorRef GradientRowColor(ColorRef base, int step, int row);

inline constexpr int kThumbWidth = 24;
inline constexpr int kThumbHeight = 12;

// Left edge of the thumb of a percent slider (always placed over 0..200).
int PercentThumbX(int clientWidth, int value);
// Left edge of the thumb of a velocity slider (1..127); also where its mark sits, offset by 11.
int VelocityThumbX(int clientWidth, int value);
// The x of the velocity slider's mark line.
int VelocityMarkX(int clientWidth, int mark);

// The groove and tick places of a slider face.
struct SliderFace {
    int xr;        // right end of the groove
    int y;         // groove centre line
    int ticks[5];  // 0, 25, 50, 75 and 100 per cent places
};
SliderFace ComputeSliderFace(int clientWidth, int clientHeight);

}  // namespace qv
