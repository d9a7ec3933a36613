/*
 * Declares RunConv54, which picks the first or last note of each phrase.
 */
#pragma once
#include <cstdint>

#include "conv54/blob.h"
#include "convkit/call.h"

namespace qv::conv54 {
int32_t RunConv54(const qv::conv::ConvCall& call, uint32_t seed);
}
