/*
 * Declares RunConv55, which turns grouped notes into repeated strokes.
 */
#pragma once
#include <cstdint>

#include "conv55/blob.h"
#include "convkit/call.h"

namespace qv::conv55 {
int32_t RunConv55(const qv::conv::ConvCall& call, uint32_t seed);
}
