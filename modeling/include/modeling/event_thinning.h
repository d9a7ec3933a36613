#pragma once
// Thinning a converted track: tempo, Expression*, pitch-wheel, modulation and pan events that lie
// too close to the last value kept of their kind are removed.
#include <cstdint>

#include "convkit/contract.h"
#include "platform/memblock.h"

namespace qv {

// Thins by the switches of settings (the auto-optimisation part of ConvParams). The walk stops at
// the end record or at *used bytes, whichever comes first; *used drops by 8 per record removed.
void ThinEvents(QvHandle block, int32_t* used, uint8_t exprCtrl, const ConvOptimizeSwitch settings[5]);
// The runner's pass: ThinEvents with the program's ConvParams, then one progress step.
void OptimizeConvertedEvents(QvHandle* block, int32_t* used, int32_t* capacity, uint8_t exprCtrl);

}  // namespace qv
