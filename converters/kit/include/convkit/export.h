#pragma once
// Declares a plug-in's one export. Use once per converter, in its export source:
//   QV_CONVERTER_EXPORT(qv::conv46::RunConv46, sizeof(qv::conv46::Conv46Blob))
#include <type_traits>

#include "convkit/call.h"

namespace qv::conv {
// Seeds from the clock in seconds and keeps every exception inside the plug-in.
int32_t RunExport(ConvCore core, size_t blobSize, const void* blob, QvHandle* block,
                  const int32_t* capacity, int32_t* used, const ConvParams* global,
                  const DepthPair* step, uint32_t timeSignature, uint32_t division,
                  uint32_t controller) noexcept;
}  // namespace qv::conv

#define QV_CONVERTER_EXPORT(core, blobSize)                                                       \
    extern "C" __attribute__((visibility("default"))) int32_t QV12Convert(                        \
        uint32_t, const void* blob, QvHandle* block, const int32_t* capacity, int32_t* used,      \
        const ConvParams* global, const DepthPair* step, uint32_t timeSignature, uint32_t,        \
        uint32_t division, uint32_t controller) {                                                 \
        return ::qv::conv::RunExport(core, blobSize, blob, block, capacity, used, global, step,   \
                                     timeSignature, division, controller);                        \
    }                                                                                             \
    static_assert(std::is_same_v<decltype(&QV12Convert), QV12ConvertFn>,                          \
                  "the export must keep the contract's signature")
