/*
 * Declares the Conv56 entry point, which takes a converter call and a seed.
 */
#pragma once
#include <cstdint>

#include "conv56/blob.h"
#include "convkit/call.h"

namespace qv::conv56 {
int32_t RunConv56(const qv::conv::ConvCall& call, uint32_t seed);
}
