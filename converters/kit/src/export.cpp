#include "convkit/export.h"

#include <cstdlib>
#include <ctime>

namespace qv::conv {

namespace {
// The clock in seconds, unless QV_CONV_SEED fixes it (repeatable runs for tests and benchmarks).
uint32_t ClockSeed() {
    if (const char* fixed = std::getenv("QV_CONV_SEED"); fixed && *fixed)
        return uint32_t(std::strtoul(fixed, nullptr, 10));
    return uint32_t(std::time(nullptr));
}
}  // namespace

int32_t RunExport(ConvCore core, size_t blobSize, const void* blob, QvHandle* block,
                  const int32_t* capacity, int32_t* used, const ConvParams* global,
                  const DepthPair* step, uint32_t timeSignature, uint32_t division,
                  uint32_t controller) noexcept {
    ConvCall call;
    call.blob = blob;
    call.blobSize = blob ? blobSize : 0;
    call.block = block;
    call.capacity = capacity;
    call.used = used;
    call.global = global;
    call.step = step;
    call.timeSignature = timeSignature;
    call.division = division;
    call.controller = controller;
    try {
        return core(call, ClockSeed());
    } catch (...) {
        // Nothing may unwind into the host; the core's block guard has unlocked by now.
        return 0;
    }
}

}  // namespace qv::conv
