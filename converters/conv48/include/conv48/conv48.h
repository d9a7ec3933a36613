/*
 * Declares RunConv48, the Conv48 entry point, and pulls in its blob.
 */
#pragma once
#include <cstdint>

#include "conv48/blob.h"
#include "convkit/call.h"

namespace qv::conv48 {
int32_t RunConv48(const qv::conv::ConvCall& call, uint32_t seed);
}
