#pragma once
// Checks on a shipped plug-in file: it loads with RTLD_NOW, exports QV12Convert and nothing else,
// and the export gives what the core gives for the same seed.
#include <string>

#include "convkit/testing/harness.h"

namespace qv::convtest {

// The defined dynamic symbols of a shared object, read with nm.
std::vector<std::string> DefinedDynamicSymbols(const std::string& nm, const std::string& path);

// Loads path, calls its export on block with setup (bracketing the call by the clock to learn the
// seed) and compares with the core. Failures are test failures.
void CheckModule(const ConverterSpec& spec, const std::string& path, const std::string& nm,
                 const std::vector<EventRecord>& block, CallSetup setup);

}  // namespace qv::convtest
