#pragma once
// Golden tables: each case starts from the converter's neutral blob and the default call, changes
// what it names, runs the core on its input and expects its output records.
#include <functional>
#include <span>
#include <vector>

#include "convkit/testing/harness.h"

namespace qv::convtest {

using CaseSetter = std::function<void(BlobBuilder& blob, CallSetup& call)>;

struct GoldenCase {
    const char* name;
    CaseSetter set;
    std::vector<EventRecord> in, out;
    int32_t result = 1;
};

void RunGoldenTable(const ConverterSpec& spec, std::span<const GoldenCase> cases);

// Cases that must return 1 and leave in byte for byte.
void RunUnchangedTable(const ConverterSpec& spec, const std::vector<EventRecord>& in,
                       std::span<const std::pair<const char*, CaseSetter>> cases);

}  // namespace qv::convtest
