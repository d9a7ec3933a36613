/*
 * Tests ThinEvents, which drops tempo, controller and bend records that lie too close to the last
 * kept value of their kind, under five switches. Each case runs through a heap block that ends
 * with an End record, and the result is compared record by record.
 */
#include "modeling/event_thinning.h"

#include <gtest/gtest.h>

#include "songmodel/event_record.h"

namespace qv {
namespace {

EventRecord CC(uint32_t t, uint8_t n, uint8_t v, uint8_t ch = 0) { return EventRecord::ChannelMessage(t, uint8_t(0xB0 | ch), n, v); }
// Scales the value by 32 around the centre 8192 and splits it into 7-bit low and high bytes, so
// Bend(t, 40) gives 9472, with bytes 0 and 74.
EventRecord Bend(uint32_t t, int v9) {
    int v = v9 * 32 + 8192;
    return EventRecord::ChannelMessage(t, 0xE0, uint8_t(v & 0x7F), uint8_t(v >> 7));
}

// Records are 8 bytes, and 64 spare bytes follow them. used counts bytes, and ThinEvents lowers it
// in place, so only used / 8 records are read back.
std::vector<EventRecord> Thin(std::vector<EventRecord> in, const ConvOptimizeSwitch s[5], uint8_t expr = 11) {
    in.push_back(EventRecord::End(10000));
    QvHandle h = mem::Alloc(in.size() * 8 + 64);
    std::memcpy(h->data, in.data(), in.size() * 8);
    int32_t used = int32_t(in.size() * 8);
    ThinEvents(h, &used, expr, s);
    auto* r = static_cast<EventRecord*>(h->data);
    std::vector<EventRecord> out(r, r + used / 8);
    mem::Free(h);
    return out;
}

const ConvOptimizeSwitch kDefaults[5] = {{1, 1}, {1, 4}, {1, 4}, {1, 8}, {1, 2}};

TEST(EventThinning, KeepsOnlyValuesFarEnoughFromTheLastKept) {
    struct Case {
        const char* what;
        std::vector<EventRecord> in, out;
    };
    // In the pan case the threshold is 2: 65 is dropped because it is only 1 away from the kept
    // 64, while 66 is 2 away and kept.
    const Case cases[] = {
        {"tempo repeats",
         {EventRecord::Tempo(0, 120), EventRecord::Tempo(10, 120), EventRecord::Tempo(20, 121)},
         {EventRecord::Tempo(0, 120), EventRecord::Tempo(20, 121)}},
        {"pan threshold 2",
         {CC(0, 10, 64), CC(1, 10, 65), CC(2, 10, 66), CC(3, 10, 70)},
         {CC(0, 10, 64), CC(2, 10, 66), CC(3, 10, 70)}},
        {"modulation returns to 0", {CC(0, 1, 0), CC(1, 1, 0), CC(2, 1, 5), CC(3, 1, 0)}, {CC(0, 1, 0)}},
        // The last of a kind on a channel sets what sounds on: kept unless that sounds anyway.
        {"pan ending close to the last kept", {CC(0, 10, 64), CC(1, 10, 65)}, {CC(0, 10, 64), CC(1, 10, 65)}},
        {"a bend ending close to the last kept", {Bend(0, 40), Bend(1, 100), Bend(2, 102)},
         {Bend(0, 40), Bend(1, 100), Bend(2, 102)}},
        {"a small last bend is not centred", {Bend(0, 40), Bend(1, 2)}, {Bend(0, 40), Bend(1, 2)}},
        {"small bends snap to centre",
         {Bend(0, 3), Bend(1, 2), Bend(2, 40), Bend(3, 41), Bend(4, 0)},
         {Bend(0, 0), Bend(2, 40), Bend(4, 0)}},
        {"expression only as expression",
         {CC(0, 11, 100), CC(1, 11, 102), CC(2, 11, 103), CC(3, 7, 100), CC(4, 7, 101)},
         {CC(0, 11, 100), CC(2, 11, 103), CC(3, 7, 100), CC(4, 7, 101)}},
        {"channels share the last value",
         {CC(0, 10, 64, 0), CC(1, 10, 65, 1), CC(2, 10, 64, 1), CC(3, 10, 64, 0)},
         {CC(0, 10, 64, 0), CC(2, 10, 64, 1)}},
    };
    for (const auto& c : cases) {
        auto expect = c.out;
        expect.push_back(EventRecord::End(10000));
        EXPECT_EQ(Thin(c.in, kDefaults), expect) << c.what;
    }
}

TEST(EventThinning, SwitchedOffLeavesTheBlockUntouched) {
    // With every switch off the block comes back unchanged, even the record marked deleted.
    const ConvOptimizeSwitch off[5] = {};
    EventRecord deleted = CC(5, 10, 3);
    deleted.MarkDeleted();
    std::vector<EventRecord> in = {CC(0, 10, 64), CC(1, 10, 64), deleted};
    auto expect = in;
    expect.push_back(EventRecord::End(10000));
    EXPECT_EQ(Thin(in, off), expect);

    // Only the fifth switch is on, so the repeated tempo stays, while the repeated controller 10
    // and the record marked deleted go.
    const ConvOptimizeSwitch panOnly[5] = {{0, 1}, {0, 4}, {0, 4}, {0, 8}, {1, 2}};
    auto got = Thin({EventRecord::Tempo(0, 90), EventRecord::Tempo(1, 90), CC(2, 10, 1), CC(3, 10, 1), deleted}, panOnly);
    std::vector<EventRecord> thinned = {EventRecord::Tempo(0, 90), EventRecord::Tempo(1, 90), CC(2, 10, 1),
                                        EventRecord::End(10000)};
    EXPECT_EQ(got, thinned) << "earlier deleted marks go with the compaction";
}

}  // namespace
}  // namespace qv
