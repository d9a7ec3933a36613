/*
 * Declares Conv49's entry point, run on one converter call.
 */
#pragma once
#include <cstdint>

#include "conv49/blob.h"
#include "convkit/call.h"

namespace qv::conv49 {
int32_t RunConv49(const qv::conv::ConvCall& call, uint32_t seed);
}
