/*
 * Checks a built plug-in file. nm lists its defined dynamic symbols, which must be exactly
 * QV12Convert. dlopen with RTLD_NOW then resolves every symbol at load, and the export is called
 * on a fresh block. The export seeds from the clock in seconds, so it is compared with the core
 * only when a call begins and ends in the same second, with that second as the core's seed. Up to
 * five attempts are made.
 */
#include "convkit/testing/module_check.h"

#include <dlfcn.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace qv::convtest {

std::vector<std::string> DefinedDynamicSymbols(const std::string& nm, const std::string& path) {
    std::vector<std::string> names;
    // Both paths are wrapped in single quotes for the shell. In the posix format each line starts
    // with the symbol name followed by a space, so the text up to the first space is kept.
    const std::string command = "'" + nm + "' -D --defined-only --format=posix '" + path + "' 2>/dev/null";
    // pclose runs when pipe leaves scope. A failed popen yields an empty list, which then fails
    // the comparison in CheckModule.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string s(line);
        names.push_back(s.substr(0, s.find(' ')));
    }
    return names;
}

void CheckModule(const ConverterSpec& spec, const std::string& path, const std::string& nm,
                 const std::vector<EventRecord>& records, CallSetup setup) {
    // Any extra exported name fails here, and so does an empty list from nm not running.
    EXPECT_EQ(DefinedDynamicSymbols(nm, path), std::vector<std::string>{"QV12Convert"}) << path;

    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto convert = reinterpret_cast<QV12ConvertFn>(dlsym(lib, qv::conv::kExportName));
    ASSERT_NE(convert, nullptr) << dlerror();

    // The export seeds from the clock in seconds: a call that starts and ends in the same second
    // used that second as its seed, and the core must give the same block for it.
    bool compared = false;
    for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
        // Each attempt builds a new block, because the export may have changed or freed the
        // previous one.
        TestBlock shipped(records);
        const std::time_t t0 = std::time(nullptr);
        const int32_t result = convert(0, setup.blob.data(), &shipped.handle, &shipped.capacity, &shipped.used,
                                       &setup.global, setup.step.data(), setup.timeSignature, 0, setup.division,
                                       setup.controller);
        const std::time_t t1 = std::time(nullptr);
        // When the second changes during the call, the seed the export used is unknown, so the
        // attempt is dropped.
        if (t0 != t1) continue;
        EXPECT_TRUE(CheckInvariants(spec, records, shipped, result, uint8_t(setup.controller)));
        // setup is a by-value copy, so setting its seed does not touch the caller's setup.
        setup.seed = uint32_t(t0);
        TestBlock core(records);
        EXPECT_EQ(result, RunChecked(spec, core, setup));
        EXPECT_EQ(shipped.Records(), core.Records());
        compared = true;
    }
    EXPECT_TRUE(compared) << "the clock moved during every call";
    dlclose(lib);
}

}  // namespace qv::convtest
