#include "tools/event_thinning.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "songmodel/event_record.h"

namespace qv {
namespace {

EventRecord CC(uint32_t t, uint8_t n, uint8_t v, uint8_t ch = 0) { return EventRecord::ChannelMessage(t, uint8_t(0xB0 | ch), n, v); }
EventRecord Bend(uint32_t t, int v9) {
    int v = v9 * 32 + 8192;
    return EventRecord::ChannelMessage(t, 0xE0, uint8_t(v & 0x7F), uint8_t(v >> 7));
}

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

TEST(EventThinning, KindsAreToldByStatusAndNumber) {
    struct Case {
        EventRecord record;
        uint8_t expr;
        int kind;
    };
    const Case cases[] = {
        {EventRecord::Tempo(0, 120), 11, 0},
        {CC(0, 11, 90), 11, 1},
        {CC(0, 11, 90, 15), 11, 1},
        {Bend(0, 40), 11, 2},
        {EventRecord::ChannelMessage(0, 0xEF, 0, 64), 11, 2},
        {CC(0, 1, 30), 11, 3},
        {CC(0, 10, 64), 11, 4},
        // The chosen Expression* controller is Expression* even where its number is another kind's.
        {CC(0, 1, 30), 1, 1},
        {CC(0, 10, 64), 10, 1},
        {CC(0, 11, 90), 7, -1},
        {CC(0, 7, 100), 11, -1},
        {EventRecord::Note(0, 11, 100, 10, 0), 11, -1},
        {EventRecord::ChannelMessage(0, 0xA0, 11, 50), 11, -1},
        {EventRecord::ChannelMessage(0, 0xAF, 1, 50), 11, -1},
        {EventRecord::ChannelMessage(0, 0xC0, 11, 0), 11, -1},
        {EventRecord::ChannelMessage(0, 0xD3, 10, 0), 11, -1},
        {EventRecord::Marker(0, false, 0), 11, -1},
        {EventRecord::End(0), 11, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThinKindOf(c.record, c.expr), c.kind)
            << "status " << int(c.record.b[3]) << " number " << int(c.record.b[4]) << " expr " << int(c.expr);
}

TEST(EventThinning, KeepsOnlyValuesFarEnoughFromTheLastKept) {
    struct Case {
        const char* what;
        std::vector<EventRecord> in, out;
    };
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
    const ConvOptimizeSwitch off[5] = {};
    EventRecord deleted = CC(5, 10, 3);
    deleted.MarkDeleted();
    std::vector<EventRecord> in = {CC(0, 10, 64), CC(1, 10, 64), deleted};
    auto expect = in;
    expect.push_back(EventRecord::End(10000));
    EXPECT_EQ(Thin(in, off), expect);

    const ConvOptimizeSwitch panOnly[5] = {{0, 1}, {0, 4}, {0, 4}, {0, 8}, {1, 2}};
    auto got = Thin({EventRecord::Tempo(0, 90), EventRecord::Tempo(1, 90), CC(2, 10, 1), CC(3, 10, 1), deleted}, panOnly);
    std::vector<EventRecord> thinned = {EventRecord::Tempo(0, 90), EventRecord::Tempo(1, 90), CC(2, 10, 1),
                                        EventRecord::End(10000)};
    EXPECT_EQ(got, thinned) << "earlier deleted marks go with the compaction";
}

TEST(EventThinning, EachKindSwitchedOnIsThinnedAsWithAllOnAndTheOthersStay) {
    // Every kind, on two channels, with notes and other controllers between: kinds are thinned
    // apart from each other, so any set of switches thins its kinds as all switches do.
    std::vector<EventRecord> in;
    for (uint32_t k = 0; k < 12; ++k) {
        const uint32_t t = k * 10;
        const uint8_t ch = uint8_t(k % 2 * 3);
        in.push_back(EventRecord::Tempo(t, uint8_t(120 + k % 3)));
        in.push_back(CC(t, 11, uint8_t(90 + k), ch));
        in.push_back(Bend(t + 1, int(k % 4) * 2));
        in.push_back(EventRecord::ChannelMessage(t + 1, uint8_t(0xE0 | ch), 0, uint8_t(64 + k)));
        in.push_back(CC(t + 2, 1, uint8_t(k * 3), ch));
        in.push_back(CC(t + 2, 10, uint8_t(64 + k), ch));
        in.push_back(CC(t + 3, 7, uint8_t(100 + k % 2), ch));
        in.push_back(EventRecord::Note(t + 3, 60, 100, 5, ch));
        // Records that share a kind's status or number but are of no kind.
        in.push_back(EventRecord::ChannelMessage(t + 4, 0xA0, 11, uint8_t(k)));
        in.push_back(EventRecord::ChannelMessage(t + 4, 0xD1, 10, uint8_t(k)));
        in.push_back(EventRecord::Marker(t + 4, false, 0));
    }
    const std::vector<EventRecord> all = Thin(in, kDefaults);
    auto ofKinds = [](const std::vector<EventRecord>& records, unsigned kinds) {
        std::vector<EventRecord> out;
        for (const EventRecord& r : records) {
            const int k = ThinKindOf(r, 11);
            if (k >= 0 && (kinds >> k & 1)) out.push_back(r);
        }
        return out;
    };
    for (unsigned on = 0; on < 32; ++on) {
        ConvOptimizeSwitch s[5];
        for (int k = 0; k < 5; ++k) s[k] = {on >> k & 1, kDefaults[k].threshold};
        const std::vector<EventRecord> got = Thin(in, s);
        EXPECT_EQ(ofKinds(got, on), ofKinds(all, on)) << "switches " << on;
        EXPECT_EQ(ofKinds(got, ~on & 31), ofKinds(in, ~on & 31)) << "switches " << on;
        EXPECT_EQ(got.size() - ofKinds(got, 31).size(), in.size() + 1 - ofKinds(in, 31).size())
            << "the other records and the end record stay";
    }
}

// The track's own records before the chain, then what the chain left: thinned as after a run.
std::vector<EventRecord> ThinAfterChain(std::vector<EventRecord> own, std::vector<EventRecord> after) {
    own.push_back(EventRecord::End(10000));
    after.push_back(EventRecord::End(10000));
    QvHandle before = mem::Alloc(own.size() * 8);
    std::memcpy(before->data, own.data(), own.size() * 8);
    const ThinDigest digest = DigestThinKinds(before, int32_t(own.size() * 8), 11);
    mem::Free(before);
    QvHandle h = mem::Alloc(after.size() * 8 + 64);
    std::memcpy(h->data, after.data(), after.size() * 8);
    int32_t used = int32_t(after.size() * 8);
    OptimizeChangedEvents(&h, &used, 11, kDefaults, digest);
    auto* r = static_cast<EventRecord*>(h->data);
    std::vector<EventRecord> out(r, r + used / 8);
    mem::Free(h);
    return out;
}

TEST(EventThinning, OnlyWhatTheChainWroteIsThinned) {
    // An own Expression* fade in steps of 1 and an own bend in steps of 1 (both under the
    // threshold of 4), a small own bend that thinning would centre, then what a step wrote
    // elsewhere of both kinds, and an own record a step changed.
    std::vector<EventRecord> own;
    for (int k = 0; k <= 20; ++k) own.push_back(CC(uint32_t(k * 10), 11, uint8_t(100 - k)));
    for (int k = 0; k <= 21; ++k) own.push_back(Bend(uint32_t(300 + k * 10), k));
    own.push_back(Bend(600, 2));
    own.push_back(CC(700, 11, 90));
    std::sort(own.begin(), own.end(), [](const EventRecord& a, const EventRecord& b) { return a.Time() < b.Time(); });
    std::vector<EventRecord> after = own;
    after.back() = CC(700, 11, 82);  // changed by a step: the chain's now
    const std::vector<EventRecord> written = {CC(1000, 11, 60), CC(1010, 11, 61), CC(1020, 11, 62), CC(1030, 11, 70),
                                              Bend(2000, 40), Bend(2010, 41), Bend(2020, 60)};
    after.insert(after.end(), written.begin(), written.end());

    std::vector<EventRecord> expect(own.begin(), own.end() - 1);
    for (const EventRecord& r : {CC(1000, 11, 60), CC(1030, 11, 70), Bend(2000, 40), Bend(2020, 60)}) expect.push_back(r);
    expect.push_back(EventRecord::End(10000));
    EXPECT_EQ(ThinAfterChain(own, after), expect) << "the own records stay; the changed one at 700 is thinned "
                                                     "against the own 80 before it";
    // With no own record of a kind, the chain's records of it are thinned as before.
    EXPECT_EQ(ThinAfterChain({}, written),
              (std::vector<EventRecord>{CC(1000, 11, 60), CC(1030, 11, 70), Bend(2000, 40), Bend(2020, 60),
                                        EventRecord::End(10000)}));
}

TEST(EventThinning, EqualRecordsCountAsOwnOnlyAsOftenAsTheTrackHadThem) {
    // A step wrote copies of an own record: the first ones in block order, as many as the track
    // had, stay its own; the rest are the chain's and are thinned like the one at 150.
    const std::vector<EventRecord> after = {CC(100, 11, 50), CC(100, 11, 50), CC(100, 11, 50), CC(150, 11, 51),
                                            CC(200, 11, 80)};
    struct Case {
        int ownCopies;
        std::vector<EventRecord> expect;
    };
    const Case cases[] = {
        {1, {CC(100, 11, 50), CC(200, 11, 80), EventRecord::End(10000)}},
        {2, {CC(100, 11, 50), CC(100, 11, 50), CC(200, 11, 80), EventRecord::End(10000)}},
        {3, {CC(100, 11, 50), CC(100, 11, 50), CC(100, 11, 50), CC(200, 11, 80), EventRecord::End(10000)}},
    };
    for (const Case& c : cases) {
        std::vector<EventRecord> own(size_t(c.ownCopies), CC(100, 11, 50));
        own.push_back(CC(200, 11, 80));
        EXPECT_EQ(ThinAfterChain(own, after), c.expect) << c.ownCopies << " own copies";
    }
}

TEST(EventThinning, OwnRecordsAreFoundWhereverTheChainLeftThemAtTheirTick) {
    // Own Expression* steps of 1 at one tick (each would be thinned if it were the chain's), after
    // `lead` own records at ticks of their own; the chain turned the tick's order around and wrote
    // a copy after each, which the track does not have: only the copies go. Many records at one
    // tick and a tick across the list's chunks are looked up another way than a few.
    struct Case {
        size_t lead, atTick;
        bool reversed;
    };
    const size_t acrossChunks = OwnRecordList::kChunk - 10;
    const Case cases[] = {{0, 3, false}, {0, 3, true}, {0, 40, false}, {0, 40, true}, {acrossChunks, 40, true}};
    for (const Case& c : cases) {
        std::vector<EventRecord> own, after, expect;
        for (size_t k = 0; k < c.lead; ++k) own.push_back(CC(uint32_t(k), 11, uint8_t(k % 2 ? 20 : 100)));
        after = expect = own;
        std::vector<EventRecord> tick;
        const uint32_t at = uint32_t(c.lead + 100);
        for (size_t k = 0; k < c.atTick; ++k) tick.push_back(CC(at, 11, uint8_t(40 + k), uint8_t(k % 16)));
        own.insert(own.end(), tick.begin(), tick.end());
        if (c.reversed) std::reverse(tick.begin(), tick.end());
        for (const EventRecord& r : tick) {
            after.push_back(r);
            after.push_back(r);
            expect.push_back(r);
        }
        expect.push_back(EventRecord::End(10000));
        EXPECT_EQ(ThinAfterChain(own, after), expect)
            << c.lead << " before, " << c.atTick << " at the tick" << (c.reversed ? ", reversed" : "");
    }
}

TEST(EventThinning, OwnRecordsAreFoundInABlockOutOfTickOrder) {
    // A step left its records out of tick order: the own ones are still told from the chain's.
    const std::vector<EventRecord> own = {CC(100, 11, 50), CC(200, 11, 51), CC(300, 11, 52)};
    const std::vector<EventRecord> after = {CC(300, 11, 52), CC(100, 11, 50), CC(150, 11, 50),
                                            CC(200, 11, 51), CC(250, 11, 51), CC(400, 11, 90)};
    EXPECT_EQ(ThinAfterChain(own, after), (std::vector<EventRecord>{CC(300, 11, 52), CC(100, 11, 50), CC(200, 11, 51),
                                                                    CC(400, 11, 90), EventRecord::End(10000)}));
}

}  // namespace
}  // namespace qv
