// The shared harness itself: blobs by name, the invariant checker (it must catch each fault) and
// the export wrapper.
#include <ctime>
#include <stdexcept>

#include <gtest/gtest.h>

#include "convkit/event_block.h"
#include "convkit/export.h"
#include "convkit/testing/harness.h"

using namespace qv::conv;
namespace t = qv::convtest;

namespace {

// Field widths differ, so the table below has to get each offset right: markFlag takes 2 bytes,
// curve 8, map 4 and tail 2, for 16 bytes in all.
struct TinyBlob {
    uint16_t markFlag;
    int16_t curve[4];
    uint8_t map[4];
    int16_t tail;
};
// Each entry pairs a field with the value it starts at. The BlobBuilder test reads these back:
// each curve point starts at 100, tail at -1, and map element 2 starts at 2.
constexpr BlobField kTinyFields[] = {
    QV_BLOB_FIELD(TinyBlob, markFlag, 0),
    QV_BLOB_FIELD(TinyBlob, curve, 100),
    QV_BLOB_FIELD(TinyBlob, map, kNeutralIdentity),
    QV_BLOB_FIELD(TinyBlob, tail, -1),
};
// Checked at compile time, so a change to TinyBlob that no longer matches the table breaks the
// build instead of a test.
static_assert(FieldsTile(kTinyFields, sizeof(TinyBlob)));
// map starts after the 2-byte flag and the four 2-byte curve points, which gives 2 + 8 = 10.
static_assert(kTinyFields[2].offset == 10 && kTinyFields[2].count == 4);

// The cases below use this to edit the block's records in place through the handle, without going
// through EventBlock.
EventRecord* Raw(QvHandle h) { return static_cast<EventRecord*>(h->data); }

// Gives the checker the record it should expect back for each input: a note maps to its identity
// form, and any other record must come back unchanged.
std::optional<EventRecord> CarryNonNotes(const EventRecord& r, uint8_t) {
    if (r.IsNote()) return t::NoteIdentity(r);
    return r;
}

// Bundles the core with the probe's field table, blob size and per-record expectation, in the form
// CheckInvariants and RunChecked take.
t::ConverterSpec Spec(ConvCore core) { return {"probe", core, kTinyFields, sizeof(TinyBlob), CarryNonNotes}; }

// The records come in this order: a program change at 0, notes at 0 and 20, a program change at
// 30, then the end at 40. The cases rely on index 0 being the first program change, on 1 and 2
// being the notes and on 3 being the second program change.
std::vector<EventRecord> Fixture() {
    return t::BlockBuilder().Add(t::Program(0, 5)).Note(0, 60, 90, 10).Note(20, 62, 90, 10).Add(t::Program(30, 7)).RecordsWithEnd(40);
}

}  // namespace

TEST(BlobBuilder, FieldsByNameStartNeutral) {
    t::BlobBuilder b(kTinyFields, sizeof(TinyBlob));
    EXPECT_EQ(b.Get("curve", 3), 100);
    EXPECT_EQ(b.Get("map", 2), 2);
    EXPECT_EQ(b.Get("tail"), -1);
    // Points writes only the leading elements it is given, so curve[2] keeps its starting 100.
    b.Set("tail", -32768).Points("curve", {1, -2}).Set("map", 3, 200);
    TinyBlob blob;
    std::memcpy(&blob, b.Bytes().data(), sizeof blob);
    EXPECT_EQ(blob.tail, -32768);
    EXPECT_EQ(blob.curve[1], -2);
    EXPECT_EQ(blob.curve[2], 100);
    EXPECT_EQ(blob.map[3], 200);
    // Both an unknown name and element 4 of a four-element field are rejected with an exception.
    EXPECT_THROW(b.Set("nope", 1), std::invalid_argument);
    EXPECT_THROW(b.Set("curve", 4, 1), std::invalid_argument);
}

TEST(CheckInvariants, CatchesEachBrokenContract) {
    struct Case { const char* fault; ConvCore core; };
    // Each core breaks exactly one contract and reports a result, and the checker must reject
    // every one of them.
    const Case cases[] = {
        {"record after the end", [](const ConvCall& c, uint32_t) { Raw(*c.block)[2].SetTime(90); Raw(*c.block)[3].SetTime(95); return 1; }},
        {"out of order", [](const ConvCall& c, uint32_t) { std::swap(Raw(*c.block)[1], Raw(*c.block)[2]); return 1; }},
        {"deleted mark", [](const ConvCall& c, uint32_t) { Raw(*c.block)[1].MarkDeleted(); return 1; }},
        {"carried record changed", [](const ConvCall& c, uint32_t) { Raw(*c.block)[0].b[4] = 6; return 1; }},
        {"note moved", [](const ConvCall& c, uint32_t) { Raw(*c.block)[2].SetTime(21); return 1; }},
        {"velocity", [](const ConvCall& c, uint32_t) { Raw(*c.block)[1].b[4] = 200; return 1; }},
        {"duration 0", [](const ConvCall& c, uint32_t) { Raw(*c.block)[1].SetDuration(0); return 1; }},
        {"used size", [](const ConvCall& c, uint32_t) { *c.used -= 4; return 1; }},
        {"end dropped", [](const ConvCall& c, uint32_t) { *c.used -= 8; return 1; }},
        {"failure that changed the block", [](const ConvCall& c, uint32_t) { Raw(*c.block)[1].b[4] = 1; return 0; }},
        {"success after freeing", [](const ConvCall& c, uint32_t) { qv::mem::Free(*c.block); *c.block = nullptr; return 1; }},
        {"result 2", [](const ConvCall&, uint32_t) { return 2; }},
    };
    // Each case gets a fresh block and a copy of its records taken before the call, so one case's
    // damage cannot reach the next.
    for (const Case& c : cases) {
        t::TestBlock block(Fixture());
        const std::vector<EventRecord> before = block.Records();
        t::CallSetup setup;
        const int32_t result = c.core(t::MakeCall(block, setup), 1);
        // The fault name is streamed into the failure message, which shows which broken contract
        // went unnoticed.
        EXPECT_FALSE(t::CheckInvariants(Spec(c.core), before, block, result, 11)) << c.fault;
    }
    // The sound outcomes pass: a velocity change, and a failure that freed the block.
    ConvCore louder = [](const ConvCall& c, uint32_t) { Raw(*c.block)[1].b[4] = 127; return 1; };
    // Raising the first note's velocity to 127 is within the rules, so the checked run returns the
    // core's 1.
    t::TestBlock block(Fixture());
    EXPECT_EQ(t::RunChecked(Spec(louder), block, t::CallSetup()), 1);
    // Appends notes until AppendEvent refuses and then reports failure. The test expects the block
    // to be freed afterwards and the checker to accept that outcome.
    ConvCore overflow = [](const ConvCall& c, uint32_t) {
        EventBlock eb;
        if (!eb.Lock(c)) return 0;
        while (eb.AppendEvent(t::Note(0, 1, 1, 1))) {}
        return 0;
    };
    // A small block, so the appends run out of room after a few notes.
    t::TestBlock small(Fixture(), 16);
    EXPECT_EQ(t::RunChecked(Spec(overflow), small, t::CallSetup()), 0);
    EXPECT_TRUE(small.Freed());
}

namespace {
// A core has no captures, so this global carries out the seed the core was given.
uint32_t g_seenSeed = 0;
}

TEST(RunExport, SeedsFromTheClockAndKeepsExceptionsInside) {
    t::TestBlock block(Fixture());
    t::CallSetup setup;
    ConvCore record = [](const ConvCall&, uint32_t seed) {
        g_seenSeed = seed;
        return 1;
    };
    // The clock is read before and after the export, which bounds the seed RunExport takes from
    // it.
    const uint32_t t0 = uint32_t(std::time(nullptr));
    EXPECT_EQ(RunExport(record, 4, setup.blob.data(), &block.handle, &block.capacity, &block.used, &setup.global,
                        setup.step.data(), 0x0204, 120, 11),
              1);
    const uint32_t t1 = uint32_t(std::time(nullptr));
    EXPECT_GE(g_seenSeed, t0);
    EXPECT_LE(g_seenSeed, t1);

    // Throws while holding a lock. RunExport must turn the throw into a result of 0 and must leave
    // the handle with no locks held.
    ConvCore thrower = [](const ConvCall& c, uint32_t) -> int32_t {
        EventBlock eb;
        eb.Lock(c);
        throw std::runtime_error("boom");
    };
    EXPECT_EQ(RunExport(thrower, 4, setup.blob.data(), &block.handle, &block.capacity, &block.used, &setup.global,
                        setup.step.data(), 0x0204, 120, 11),
              0);
    // ASSERT stops the test here, so the next line never reads a null handle.
    ASSERT_NE(block.handle, nullptr);
    EXPECT_EQ(block.handle->locks, 0u);
}
