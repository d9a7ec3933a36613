/*
 * Builds the default transform settings and pulls any settings back into range: flags become 0 or
 * 1, depth 0–200, random 0–30, the first initial value 10–250, the other three 0–127, and each pad
 * axis a row index below kTransformRows.
 */
#include "modeling/transform_params.h"

#include <algorithm>

namespace qv {

TransformParams TransformParams::Defaults() {
    // Value-initialized, so initialFlags and every field not set below start at zero.
    TransformParams p{};
    for (int k = 0; k < kTransformRows; ++k) {
        p.available[k] = 1;
        p.on[k] = 1;
        p.depth[k] = 100;
        p.rnd[k] = 20;
    }
    const int32_t initial[4] = {120, 100, 100, 64};
    const int32_t axes[4] = {2, 3, 6, 5};
    std::copy(initial, initial + 4, p.initialValue);
    std::copy(axes, axes + 4, p.padAxis);
    return p;
}

void TransformParams::Clamp() {
    auto flag = [](int32_t& v) { v = v ? 1 : 0; };
    for (int k = 0; k < kTransformRows; ++k) {
        flag(available[k]);
        flag(on[k]);
        depth[k] = std::clamp(depth[k], 0, 200);
        rnd[k] = std::clamp(rnd[k], 0, 30);
    }
    for (int32_t& f : initialFlags) flag(f);
    initialValue[0] = std::clamp(initialValue[0], 10, 250);
    for (int j = 1; j < 4; ++j) initialValue[j] = std::clamp(initialValue[j], 0, 127);
    for (int32_t& a : padAxis) a = std::clamp(a, 0, kTransformRows - 1);
}

}  // namespace qv
