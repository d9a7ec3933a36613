#pragma once
// Calling a converter's core the way the host calls the export, with a fixed seed, and checking
// the contract's invariants after every call.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convkit/blob_layout.h"
#include "convkit/call.h"
#include "convkit/testing/blob_builder.h"
#include "convkit/testing/block_builder.h"

namespace qv::convtest {

constexpr uint32_t kFixedSeed = 1;

// What the harness needs to know of one converter.
struct ConverterSpec {
    const char* name;
    qv::conv::ConvCore core;
    std::span<const qv::conv::BlobField> fields;
    size_t blobSize;
    // The part of a record the converter must carry over unchanged; nullopt for records it may
    // change, add or remove.
    std::optional<EventRecord> (*carried)(const EventRecord& r, uint8_t controller);
};

// The call's other arguments: 4/4, division 120, controller 11, every pair (100, 0).
struct CallSetup {
    std::vector<uint8_t> blob;
    bool blobAbsent = false;
    ConvParams global{};
    std::array<DepthPair, kPairCount> step{};
    uint32_t timeSignature = 0x0204;
    uint32_t division = 120;
    uint32_t controller = 11;
    uint32_t seed = kFixedSeed;

    CallSetup();
    explicit CallSetup(const BlobBuilder& b);
    CallSetup& Pair(int pair, DepthPair globalPair, DepthPair stepPair);
};

BlobBuilder NeutralBlob(const ConverterSpec& spec);

// The core's view of a host call on block; setup must outlive the call.
qv::conv::ConvCall MakeCall(TestBlock& block, const CallSetup& setup);

// Calls the core on the block and checks the invariants (a violation is a test failure).
int32_t RunChecked(const ConverterSpec& spec, TestBlock& block, const CallSetup& setup);
// The same; inside a TEST body call it qualified, as testing::Test has a Run of its own.
inline int32_t Run(const ConverterSpec& spec, TestBlock& block, const CallSetup& setup) {
    return RunChecked(spec, block, setup);
}

// The contract's invariants after a call that started from before.
::testing::AssertionResult CheckInvariants(const ConverterSpec& spec, const std::vector<EventRecord>& before,
                                           const TestBlock& after, int32_t result, uint8_t controller);

// Carried-over projections the converters share.
std::optional<EventRecord> CarryAll(const EventRecord& r);
// A note keeps tick, key and channel; velocity, duration and level may change.
EventRecord NoteIdentity(const EventRecord& note);

}  // namespace qv::convtest
