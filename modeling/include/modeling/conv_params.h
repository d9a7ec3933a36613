#pragma once
// The ConvParams block a run hands to every plug-in call, and its setters.
#include <cstdint>

#include "convkit/contract.h"
#include "modeling/transform_params.h"

namespace qv {

// Thinning switches and thresholds of tempo, Expression*, pitch wheel, modulation, pan.
struct ThinningSettings {
    uint32_t enable[5] = {1, 1, 1, 1, 1};
    uint32_t threshold[5] = {1, 4, 4, 8, 2};
};

void SetConvDepthWord(ConvParams& block, int index, int32_t value);
void SetConvKeepParam(ConvParams& block, int index, int32_t value);
void SetConvOptimizeParam(ConvParams& block, int index, uint32_t value);

// The block of a run, from the Modeler's parameters and the thinning settings.
ConvParams MakeConvParams(const TransformParams& params, const ThinningSettings& thinning);

}  // namespace qv
