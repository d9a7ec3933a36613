#pragma once
// Conv40: moves notes to other keys through a key map and scales velocity and duration by a
// factor per key.
#include "convkit/call.h"

namespace qv::conv40 {

int32_t RunConv40(const qv::conv::ConvCall& call, uint32_t seed);

}  // namespace qv::conv40
