// The lock-free queues between the player thread and the others, each run across two threads.
#include "sequencer/spsc_ring.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace qv::seq;

// A capacity of 4 with 200'000 items keeps the producer refused most of the time. The test checks
// order, that a refused TryPush leaves the item with the caller, and that the queue ends empty
// with all 4 slots free.
TEST(SpscQueue, AcrossThreadsKeepsOrderAndLosesNothingWhenFull) {
    constexpr int kItems = 200'000;
    SpscQueue<std::unique_ptr<int>> q(4);  // full nearly all the time
    std::vector<int> got;
    got.reserve(kItems);
    std::thread consumer([&] {
        std::unique_ptr<int> p;
        while (int(got.size()) < kItems)
            if (q.TryPop(p)) got.push_back(*p);
            else std::this_thread::yield();
    });
    size_t refused = 0;
    for (int i = 0; i < kItems; ++i) {
        auto p = std::make_unique<int>(i);
        while (!q.TryPush(std::move(p))) {
            ASSERT_TRUE(p) << "a refused push took the item";
            ++refused;
            std::this_thread::yield();
        }
    }
    consumer.join();
    ASSERT_EQ(got.size(), size_t(kItems));
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(got[size_t(i)], i);
    EXPECT_TRUE(q.Empty());
    EXPECT_EQ(q.FreeSlots(), 4u);
    EXPECT_GT(refused, 0u) << "the queue never filled; the test proves less than it says";
}

// The lengths 1 + i * 7 % 40 run from 1 to 40, so records straddle the 64-byte wrap at many
// offsets. Write takes a one-byte header and a body as two pieces.
TEST(ByteRing, RecordsOfEveryLengthCrossTheWrapWhole) {
    ByteRing ring(64);
    ASSERT_EQ(ring.Capacity(), 64u);
    constexpr int kRecords = 100'000;
    std::vector<uint8_t> lengths;
    for (int i = 0; i < kRecords; ++i) lengths.push_back(uint8_t(1 + i * 7 % 40));
    std::thread producer([&] {
        uint8_t body[64];
        for (int i = 0; i < kRecords; ++i) {
            const uint8_t n = lengths[size_t(i)];
            for (int k = 0; k < n; ++k) body[k] = uint8_t(i + k);
            while (!ring.Write(&n, 1, body, n)) std::this_thread::yield();
        }
    });
    int bad = 0;
    for (int i = 0; i < kRecords;) {
        if (ring.ReadSpace() == 0) {
            std::this_thread::yield();
            continue;
        }
        uint8_t n = 0;
        ring.Peek(&n, 1);
        // The reader peeks the length and then requires the whole record to be readable, which
        // checks that the producer publishes a record only once all its bytes are in.
        ASSERT_GE(ring.ReadSpace(), size_t(1 + n)) << "a record was visible before its bytes";
        uint8_t rec[65];
        ring.Peek(rec, size_t(1 + n));
        ring.Skip(size_t(1 + n));
        bad += n != lengths[size_t(i)];
        for (int k = 0; k < n; ++k) bad += rec[1 + k] != uint8_t(i + k);
        ++i;
    }
    producer.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(ring.ReadSpace(), 0u);
    const uint8_t tooBig[65] = {};
    // A record larger than the capacity is refused instead of being waited on.
    EXPECT_FALSE(ring.Write(tooBig, sizeof tooBig)) << "a record larger than the ring went in";
}
