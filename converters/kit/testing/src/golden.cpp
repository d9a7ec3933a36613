/*
 * Runs table-driven cases: each starts from the neutral blob and a default CallSetup, lets the
 * case's setter change both, runs the core through RunChecked and compares the result and the
 * records. RunUnchangedTable reuses this with the output equal to the input.
 */
#include "convkit/testing/golden.h"

namespace qv::convtest {

void RunGoldenTable(const ConverterSpec& spec, std::span<const GoldenCase> cases) {
    for (const GoldenCase& g : cases) {
        SCOPED_TRACE(g.name);
        BlobBuilder blob = NeutralBlob(spec);
        CallSetup setup;
        if (g.set) g.set(blob, setup);
        // The blob is copied in after the setter, so any blob the setter put into setup directly
        // is replaced by the builder's bytes.
        setup.blob = blob.Bytes();
        TestBlock block(g.in);
        EXPECT_EQ(RunChecked(spec, block, setup), g.result);
        EXPECT_EQ(block.Records(), g.out);
    }
}

void RunUnchangedTable(const ConverterSpec& spec, const std::vector<EventRecord>& in,
                       std::span<const std::pair<const char*, CaseSetter>> cases) {
    for (const auto& [name, set] : cases) {
        const GoldenCase g{name, set, in, in};
        RunGoldenTable(spec, std::span<const GoldenCase>(&g, 1));
    }
}

}  // namespace qv::convtest
