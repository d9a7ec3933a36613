#include "songmodel/packed_records.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace qv {
namespace {

std::vector<EventRecord> Unpacked(const std::vector<uint8_t>& packed, size_t n) {
    std::vector<EventRecord> out(n);
    if (!UnpackRecords(packed.data(), packed.size(), out.data(), n)) return {};
    return out;
}

std::vector<uint8_t> Packed(const std::vector<EventRecord>& r) {
    std::vector<uint8_t> out(PackedSize(r.data(), r.size()));
    EXPECT_EQ(PackRecords(r.data(), r.size(), out.data()), out.data() + out.size());
    return out;
}

// Whatever a block holds comes back bit for bit: steps back in time, the largest ticks, every
// byte value in every place, zero and non-zero last bytes.
TEST(PackedRecords, GiveBackEveryRecordExactly) {
    std::mt19937 rng(5);
    std::vector<EventRecord> r = {EventRecord::Note(0, 60, 100, 0x1234, 9), EventRecord::End(kMaxTick),
                                  EventRecord::ChannelMessage(0, 0xB3, 11, 0), EventRecord::Tempo(kMaxTick, 250)};
    for (int k = 0; k < 2000; ++k) {
        EventRecord x;
        for (auto& b : x.b) b = uint8_t(rng());
        if (k % 3) x.SetTime(r.back().Time() + rng() % 40);  // mostly in order, as tracks are
        if (k % 5 == 0) x.b[6] = x.b[7] = 0;
        r.push_back(x);
    }
    const auto packed = Packed(r);
    EXPECT_EQ(Unpacked(packed, r.size()), r);
    EXPECT_LT(packed.size(), r.size() * sizeof(EventRecord));
}

// A level that does not hold exactly the records asked for is refused, never read past.
TEST(PackedRecords, RefuseTruncatedOrOverlongBytes) {
    const std::vector<EventRecord> r = {EventRecord::Note(300, 60, 100, 90, 1), EventRecord::End(480)};
    auto packed = Packed(r);
    EXPECT_EQ(Unpacked(packed, 2), r);
    EXPECT_TRUE(Unpacked(packed, 3).empty());
    EXPECT_TRUE(Unpacked(packed, 1).empty());
    for (size_t cut = 0; cut < packed.size(); ++cut)
        EXPECT_TRUE(Unpacked(std::vector<uint8_t>(packed.begin(), packed.begin() + long(cut)), 2).empty()) << cut;
    // A step before tick 0 or past the last tick.
    EXPECT_EQ(Unpacked({0x08, 0xFF, 0xFF, 0x00}, 1), std::vector<EventRecord>{EventRecord::End(1)});
    EXPECT_TRUE(Unpacked({0x04, 0xFF, 0xFF, 0x00}, 1).empty());
    EXPECT_TRUE(Unpacked({0x80, 0x80, 0x80, 0x40, 0xFF, 0xFF, 0x00}, 1).empty());
}

// A record reads the same, or is refused the same, whether it ends the bytes or more follow it:
// steps of one to five bytes (a redundant last one included), one of six, both last bytes kept.
TEST(PackedRecords, ReadTheSameAtTheEndOfTheBytesAsBeforeMore) {
    const struct {
        std::vector<uint8_t> bytes;
        bool read;
    } cases[] = {
        {{0x08, 0x3C, 0x64, 0x10}, true},                                // a one-byte step
        {{0x92, 0x03, 0x3C, 0x64, 0x10, 0x02}, true},                    // two bytes, byte 7 kept
        {{0x83, 0xF1, 0x04, 0x3C, 0x64, 0x10, 0x05, 0x09}, true},        // three, bytes 6 and 7 kept
        {{0x80, 0x80, 0x80, 0x08, 0xFF, 0xFD, 0x78}, true},              // four: tick 0x200000
        {{0x80, 0x80, 0x80, 0x80, 0x00, 0x3C, 0x64, 0x10}, true},        // five, the last one redundant
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x3C, 0x64, 0x10}, false},  // six
        {{0x80, 0x80, 0x80, 0x80, 0x01, 0x3C, 0x64, 0x10}, false},        // five, past the last tick
    };
    for (const auto& [bytes, read] : cases) {
        auto padded = bytes;
        padded.resize(bytes.size() + 16, 0xAA);
        EventRecord atEnd{}, beforeMore{};
        const uint8_t* in = bytes.data();
        const uint8_t* inPadded = padded.data();
        int64_t t0 = 0, t1 = 0;
        const bool ok = UnpackRecord(in, bytes.data() + bytes.size(), t0, atEnd);
        const bool okPadded = UnpackRecord(inPadded, padded.data() + padded.size(), t1, beforeMore);
        ASSERT_EQ(ok, okPadded) << bytes.size() << " bytes";
        EXPECT_EQ(ok, read) << bytes.size() << " bytes";
        if (!ok) continue;
        EXPECT_EQ(atEnd, beforeMore);
        EXPECT_EQ(t0, t1);
        EXPECT_EQ(in, bytes.data() + bytes.size()) << "the whole record read";
        EXPECT_EQ(inPadded - padded.data(), in - bytes.data());
    }
}

}  // namespace
}  // namespace qv
