/*
 * Computes colour shades for gradient rows and pixel positions on slider controls. Thumb and mark
 * positions scale a value across the usable track width, and ComputeSliderFace gives the track's
 * right end, its baseline and five evenly spaced ticks.
 */
#include "ui/control_geometry.h"

#include <algorithm>

namespace qv {

ColorRef GradientRowColor(ColorRef base, int step, int row) {
    // Saturating per row is the same as clamping the straight sum, because the step keeps its sign.
    const long long delta = std::clamp(static_cast<long long>(step) * row, -256LL, 256LL);
    // Each channel is clamped to 0..255: with red 200, step 10 and row 8, delta is 80 and red
    // becomes 255.
    auto channel = [delta](int c) { return int(std::clamp(c + delta, 0LL, 255LL)); };
    return MakeRgb(channel(RedOf(base)), channel(GreenOf(base)), channel(BlueOf(base)));
}

int PercentThumbX(int clientWidth, int value) {
    // Values 0..200 span the track less the thumb, so 100 puts the thumb at the halfway point.
    return int(static_cast<long long>(clientWidth - kThumbWidth) * value / 200);
}

int VelocityThumbX(int clientWidth, int value) {
    // Values 1..127 map to 0..full track, so 1 sits at the left end.
    return int(static_cast<long long>(value - 1) * (clientWidth - kThumbWidth) / 126);
}

int VelocityMarkX(int clientWidth, int mark) {
    const SliderFace f = ComputeSliderFace(clientWidth, 0);
    // Mark 1 lands on x 11 and mark 127 on f.xr, the first and last ticks; the height is
    // irrelevant here.
    return int(static_cast<long long>(mark - 1) * (f.xr - 11) / 126) + 11;
}

SliderFace ComputeSliderFace(int clientWidth, int clientHeight) {
    SliderFace f{};
    f.xr = clientWidth - 13;
    f.y = clientHeight - 7;
    f.ticks[0] = 11;
    // Quarter points between 11 and xr: with xr 211 the ticks are 11, 61, 111, 161, 211.
    f.ticks[1] = (f.xr + 33) / 4;
    f.ticks[2] = (f.xr + 11) / 2;
    f.ticks[3] = (3 * f.xr + 11) / 4;
    f.ticks[4] = f.xr;
    return f;
}

}  // namespace qv
