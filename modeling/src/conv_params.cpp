#include "modeling/conv_params.h"

namespace qv {

ConvParams& GlobalConvParams() {
    static ConvParams params{};
    return params;
}

void SetConvDepthWord(int index, int32_t value) {
    auto* words = reinterpret_cast<int16_t*>(GlobalConvParams().pairs);
    if (index >= 0 && index <= 14) {
        words[index] = int16_t(value);
        return;
    }
    words[15] = words[16] = words[17] = 2;
}

void SetConvKeepParam(int index, int32_t value) {
    if (index >= 0 && index < 6) GlobalConvParams().keep[index] = uint32_t(value);
    else if (index >= 6 && index < 10) GlobalConvParams().initial[index - 6] = uint16_t(value);
}

void SetConvOptimizeParam(int index, uint32_t value) {
    if (index < 0 || index >= 10) return;
    ConvOptimizeSwitch& s = GlobalConvParams().optimize[index / 2];
    (index % 2 ? s.threshold : s.enable) = value;
}

void FillConvParams(const TransformParams& p, const ThinningSettings& thinning) {
    for (int k = 0; k < kTransformRows; ++k) {
        SetConvDepthWord(2 * k, p.on[k] ? p.depth[k] : 0);
        SetConvDepthWord(2 * k + 1, p.on[k] ? p.rnd[k] : 0);
    }
    SetConvDepthWord(15, 0);
    for (int i = 0; i < 6; ++i) SetConvKeepParam(i, p.initialFlags[i]);
    for (int j = 0; j < 4; ++j) SetConvKeepParam(6 + j, p.initialValue[j]);
    for (int i = 0; i < 5; ++i) {
        SetConvOptimizeParam(2 * i, thinning.enable[i]);
        SetConvOptimizeParam(2 * i + 1, thinning.threshold[i]);
    }
}

}  // namespace qv
