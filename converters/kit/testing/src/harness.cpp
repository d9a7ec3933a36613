/*
 * Turns a TestBlock and a CallSetup into the core's call, runs the core with the setup's seed and
 * then checks the call contract. CheckInvariants compares the block before and after the call. A
 * result of 0 must leave the block unchanged or freed. A result of 1 must leave a sorted block
 * ending in a single end record, with note and controller or bend data in range, and with every
 * record the converter does not own still present unchanged, judged through the spec's carried
 * projection. CarryAll and NoteIdentity are projections a spec can build that carried function
 * from.
 */
#include "convkit/testing/harness.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "convkit/event_order.h"

namespace qv::convtest {

// Every pair starts at (100, 0) in both the global and the step arrays, and a test changes single
// pairs through Pair.
CallSetup::CallSetup() {
    for (int p = 0; p < kPairCount; ++p) {
        global.pairs[p] = DepthPair{100, 0};
        step[p] = DepthPair{100, 0};
    }
}

CallSetup::CallSetup(const BlobBuilder& b) : CallSetup() { blob = b.Bytes(); }

// pair indexes both arrays directly, so it must be below kPairCount.
CallSetup& CallSetup::Pair(int pair, DepthPair globalPair, DepthPair stepPair) {
    global.pairs[pair] = globalPair;
    step[pair] = stepPair;
    return *this;
}

BlobBuilder NeutralBlob(const ConverterSpec& spec) { return BlobBuilder(spec.fields, spec.blobSize); }

// The call holds pointers into block and setup, so both must outlive it. With blobAbsent set, the
// core sees a null blob of size 0 even when setup.blob holds bytes.
qv::conv::ConvCall MakeCall(TestBlock& block, const CallSetup& setup) {
    qv::conv::ConvCall call;
    call.blob = setup.blobAbsent ? nullptr : setup.blob.data();
    call.blobSize = setup.blobAbsent ? 0 : setup.blob.size();
    call.block = &block.handle;
    call.capacity = &block.capacity;
    call.used = &block.used;
    call.global = &setup.global;
    call.step = setup.step.data();
    call.timeSignature = setup.timeSignature;
    call.division = setup.division;
    call.controller = setup.controller;
    return call;
}

int32_t RunChecked(const ConverterSpec& spec, TestBlock& block, const CallSetup& setup) {
    // The copy is taken first because the core may rewrite, reallocate or free the handle in
    // place.
    const std::vector<EventRecord> before = block.Records();
    const int32_t result = spec.core(MakeCall(block, setup), setup.seed);
    // A broken invariant is an EXPECT failure, so the test goes on and the core's result is still
    // returned.
    EXPECT_TRUE(CheckInvariants(spec, before, block, result, uint8_t(setup.controller)));
    return result;
}

std::optional<EventRecord> CarryAll(const EventRecord& r) { return r; }

// Zeroing velocity and duration and clearing the level leaves only tick, key and channel. Two
// notes that differ only in the fields a converter may change therefore give equal projections.
EventRecord NoteIdentity(const EventRecord& note) {
    EventRecord r = note;
    r.SetVelocity(0);
    r.SetDuration(0);
    r.ClearTreatmentLevel();
    return r;
}

namespace {

using Multiset = std::map<uint64_t, int>;

// Packs the eight bytes with b[7] as the most significant byte, so equal keys mean byte-identical
// records. The map then counts how many times each key occurs.
uint64_t Key(const EventRecord& r) {
    uint64_t k = 0;
    for (int i = 7; i >= 0; --i) k = (k << 8) | r.b[i];
    return k;
}

// End records are skipped because the converter may move the end. A record whose projection is
// nullopt belongs to the converter and is not counted.
Multiset Carried(const ConverterSpec& spec, const std::vector<EventRecord>& records, uint8_t controller) {
    Multiset m;
    for (const EventRecord& r : records) {
        if (r.IsEnd()) continue;
        if (auto c = spec.carried(r, controller)) ++m[Key(*c)];
    }
    return m;
}

bool DataByteOk(uint8_t b) { return b <= 127; }

}  // namespace

::testing::AssertionResult CheckInvariants(const ConverterSpec& spec, const std::vector<EventRecord>& before,
                                           const TestBlock& after, int32_t result, uint8_t controller) {
    auto fail = [&](const std::string& what) {
        return ::testing::AssertionFailure() << spec.name << ": " << what << "\nbefore:\n" << Describe(before)
                                             << "after (result " << result << "):\n" << Describe(after.Records());
    };
    if (result != 0 && result != 1) return fail("result is neither 0 nor 1");
    // A failed call may free the block, but otherwise it must match the block from before, record
    // for record.
    if (result == 0) {
        if (after.Freed()) return ::testing::AssertionSuccess();
        if (after.Records() != before) return fail("a failed call changed the block");
        return ::testing::AssertionSuccess();
    }
    if (after.Freed()) return fail("a successful call freed the block");
    // Used 12 fails the multiple-of-8 test, and used 0 fails because even the end record needs 8
    // bytes.
    if (after.used % 8 != 0 || after.used < 8) return fail("used size is not a positive multiple of 8");
    if (after.used > after.capacity) return fail("used size past the capacity");
    const std::vector<EventRecord> records = after.Records();
    const EventRecord& end = records.back();
    if (!end.IsEnd()) return fail("the last record is not the end record");
    for (size_t i = 0; i < records.size(); ++i) {
        const EventRecord& r = records[i];
        std::ostringstream at;
        at << " at record " << i;
        if (i + 1 < records.size() && r.IsEnd()) return fail("a second end record" + at.str());
        // A positive compare means the earlier record sorts after the later one, while equal
        // neighbours pass.
        if (i > 0 && qv::conv::CompareEvents(records[i - 1], r) > 0) return fail("records out of order" + at.str());
        if (r.IsDeleted()) return fail("a deleted mark left" + at.str());
        if (r.Time() > end.Time()) return fail("a record after the end record's tick" + at.str());
        if (r.IsNote()) {
            if (r.Velocity() > 127) return fail("velocity above 127" + at.str());
            if (r.Duration() < 1) return fail("duration below 1" + at.str());
        } else if (r.IsChannelMessage() && (r.StatusType() == 0xB0 || r.StatusType() == 0xE0)) {
            if (!DataByteOk(r.b[4]) || !DataByteOk(r.b[5])) return fail("data byte above 127" + at.str());
        }
    }
    // Comparing counts, not positions, lets a carried record move while catching one that changed,
    // vanished or was duplicated.
    if (Carried(spec, before, controller) != Carried(spec, records, controller))
        return fail("records the converter does not own were not carried over unchanged");
    return ::testing::AssertionSuccess();
}

}  // namespace qv::convtest
