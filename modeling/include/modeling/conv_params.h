#pragma once
// The program's one ConvParams block, handed to every plug-in call, and its setters.
#include <cstdint>

#include "convkit/contract.h"
#include "modeling/transform_params.h"

namespace qv {

// Thinning switches and thresholds of tempo, Expression*, pitch wheel, modulation, pan.
struct ThinningSettings {
    uint32_t enable[5] = {1, 1, 1, 1, 1};
    uint32_t threshold[5] = {1, 4, 4, 8, 2};
};

ConvParams& GlobalConvParams();

void SetConvDepthWord(int index, int32_t value);
void SetConvKeepParam(int index, int32_t value);
void SetConvOptimizeParam(int index, uint32_t value);

// Fills the block from the Modeler's parameters and the thinning settings.
void FillConvParams(const TransformParams& params, const ThinningSettings& thinning);

}  // namespace qv
