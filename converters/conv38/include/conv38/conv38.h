#pragma once
#include <cstdint>

#include "convkit/call.h"

namespace qv::conv38 {

// The whole call, with the random seed the export takes from the clock.
int32_t RunConv38(const qv::conv::ConvCall& call, uint32_t seed);

}  // namespace qv::conv38
