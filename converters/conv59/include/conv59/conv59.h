#pragma once
// Conv59: turns every jump of the chosen controller larger than the blob's largest step into an
// evenly spaced ramp of controller records.
#include "convkit/call.h"

namespace qv::conv59 {

int32_t RunConv59(const qv::conv::ConvCall& call, uint32_t seed);

}  // namespace qv::conv59
