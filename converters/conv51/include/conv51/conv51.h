#pragma once
// Conv51: shapes tempo, durations, velocity, the chosen controller, pitch bend and modulation
// along curves stretched over every phrase whose length lies within the blob's limits.
#include "convkit/call.h"

namespace qv::conv51 {

int32_t RunConv51(const qv::conv::ConvCall& call, uint32_t seed);

}  // namespace qv::conv51
