#pragma once
// Conv46: cuts a range of measures into windows of P 32nds and shapes tempo, velocity and
// durations by 32nd step and the chosen controller and pitch bend along a P-point curve in each.
#include "convkit/call.h"

namespace qv::conv46 {

int32_t RunConv46(const qv::conv::ConvCall& call, uint32_t seed);

}  // namespace qv::conv46
