/*
 * Packs transform settings and thinning switches into a ConvParams block. MakeConvParams zeroes
 * the block, then sends each value through three index-based setters. Each setter maps a flat
 * index to depth words, keep or initial fields, or an optimize switch, and ignores indexes outside
 * its range.
 */
#include "modeling/conv_params.h"

namespace qv {

// Indexes 0 to 14 store one word in pairs, truncated to 16 bits. Any other index instead sets
// words 15 to 17 to 2, which MakeConvParams does on purpose with index 15.
void SetConvDepthWord(ConvParams& block, int index, int32_t value) {
    auto* words = reinterpret_cast<int16_t*>(block.pairs);
    if (index >= 0 && index <= 14) {
        words[index] = int16_t(value);
        return;
    }
    words[15] = words[16] = words[17] = 2;
}

// Indexes 0 to 5 fill keep and 6 to 9 fill initial[index - 6]; any other index is dropped.
void SetConvKeepParam(ConvParams& block, int index, int32_t value) {
    if (index >= 0 && index < 6) block.keep[index] = uint32_t(value);
    else if (index >= 6 && index < 10) block.initial[index - 6] = uint16_t(value);
}

// An even index sets enable and an odd one sets threshold of switch index / 2; for example, index
// 7 writes optimize[3].threshold.
void SetConvOptimizeParam(ConvParams& block, int index, uint32_t value) {
    if (index < 0 || index >= 10) return;
    ConvOptimizeSwitch& s = block.optimize[index / 2];
    (index % 2 ? s.threshold : s.enable) = value;
}

ConvParams MakeConvParams(const TransformParams& p, const ThinningSettings& thinning) {
    ConvParams block{};
    for (int k = 0; k < kTransformRows; ++k) {
        // A row that is off writes 0 for both its depth word and its random word.
        SetConvDepthWord(block, 2 * k, p.on[k] ? p.depth[k] : 0);
        SetConvDepthWord(block, 2 * k + 1, p.on[k] ? p.rnd[k] : 0);
    }
    SetConvDepthWord(block, 15, 0);
    for (int i = 0; i < 6; ++i) SetConvKeepParam(block, i, p.initialFlags[i]);
    for (int j = 0; j < 4; ++j) SetConvKeepParam(block, 6 + j, p.initialValue[j]);
    for (int i = 0; i < 5; ++i) {
        SetConvOptimizeParam(block, 2 * i, thinning.enable[i]);
        SetConvOptimizeParam(block, 2 * i + 1, thinning.threshold[i]);
    }
    return block;
}

}  // namespace qv
