/*
 * Declares the Conv57 entry point, which takes a converter call and a seed.
 */
#pragma once
#include <cstdint>

#include "conv57/blob.h"
#include "convkit/call.h"

namespace qv::conv57 {
int32_t RunConv57(const qv::conv::ConvCall& call, uint32_t seed);
}
