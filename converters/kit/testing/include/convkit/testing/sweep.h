#pragma once
// The robustness sweep: seeded random blocks and blobs with extreme values, odd timing and tight
// capacities; every call must return within the time bound and keep every invariant.
#include <cstdint>

#include "convkit/testing/harness.h"

namespace qv::convtest {

struct SweepOptions {
    int cases = 600;
    uint32_t seed = 20261215;
    int secondsPerCall = 60;  // a call still running after this aborts the test binary
};

void RunSweep(const ConverterSpec& spec, const SweepOptions& options = {});

}  // namespace qv::convtest
