#include "platform/memblock.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>

namespace mem = qv::mem;

TEST(MemBlock, ResizeKeepsContentsAndZeroesGrowth) {
    QvHandle h = mem::Alloc(4);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<unsigned char*>(mem::Lock(h));
    p[0] = 7;
    p[3] = 9;
    mem::Unlock(h);
    ASSERT_TRUE(mem::Realloc(h, 4096));
    EXPECT_EQ(mem::Size(h), 4096u);
    p = static_cast<unsigned char*>(mem::Lock(h));
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[3], 9);
    EXPECT_EQ(p[4095], 0);
    mem::Unlock(h);
    mem::Free(h);
}

TEST(MemBlock, NthAllocationFailsOnceAndLeavesBlockIntact) {
    QvHandle h = mem::Alloc(16);
    ASSERT_NE(h, nullptr);
    mem::FailNthAllocation(2);
    QvHandle first = mem::Alloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_FALSE(mem::Realloc(h, 32));  // the second one fails
    EXPECT_EQ(mem::Size(h), 16u);
    EXPECT_FALSE(mem::FailureArmed());
    EXPECT_TRUE(mem::Realloc(h, 32));
    mem::Free(first);
    mem::Free(h);
    EXPECT_EQ(mem::Lock(nullptr), nullptr);
    EXPECT_EQ(mem::Size(nullptr), 0u);
}

TEST(MemBlock, ShrinkKeepsTheFrontAndIsNoAllocation) {
    QvHandle h = mem::AllocUncleared(size_t(1) << 20);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<unsigned char*>(h->data);
    for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(i + 1);
    mem::FailNthAllocation(1);
    mem::Shrink(h, 100);
    EXPECT_TRUE(mem::FailureArmed()) << "a shrink is not counted as an allocation";
    mem::FailNthAllocation(0);
    EXPECT_EQ(mem::Size(h), 100u);
    p = static_cast<unsigned char*>(h->data);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], i + 1) << i;
    mem::Shrink(h, 200);  // never grows
    EXPECT_EQ(mem::Size(h), 100u);
    mem::Shrink(nullptr, 0);
    mem::Free(h);
}

namespace {

// Whether the page holding p is still mapped: mincore refuses addresses outside every mapping.
bool Mapped(const void* p) {
    unsigned char resident = 0;
    void* page = reinterpret_cast<void*>(uintptr_t(p) & ~uintptr_t(4095));
    return ::mincore(page, 4096, &resident) == 0;
}

bool Resident(const void* p) {
    unsigned char resident = 0;
    void* page = reinterpret_cast<void*>(uintptr_t(p) & ~uintptr_t(4095));
    return ::mincore(page, 4096, &resident) == 0 && (resident & 1);
}

void Fill(QvMemBlock& b, unsigned char seed) {
    auto* p = static_cast<unsigned char*>(b.data);
    for (size_t i = 0; i < b.size; ++i) p[i] = static_cast<unsigned char>(seed + i * 7);
}

bool Holds(const QvMemBlock& b, size_t bytes, unsigned char seed) {
    const auto* p = static_cast<const unsigned char*>(b.data);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != static_cast<unsigned char>(seed + i * 7)) return false;
    return true;
}

}  // namespace

// Blocks carved one after another: the last one, shrunk or freed, hands what it no longer holds
// to the next; once the region is closed a freed block gives its pages back instead.
TEST(MemBlockRegion, CarvesFollowOneAnotherFromTheLastOnesEnd) {
    mem::CBlockRegion region;
    ASSERT_TRUE(region.Open(size_t(8) << 20));
    QvMemBlock a{}, b{}, c{}, d{};
    ASSERT_TRUE(region.Carve(&a, 300000));
    EXPECT_EQ(uintptr_t(a.data) % 16, 0u);
    EXPECT_NE(a.region, 0u);
    Fill(a, 1);
    mem::Shrink(&a, 100001);
    ASSERT_TRUE(region.Carve(&b, 200000));
    EXPECT_EQ(uintptr_t(b.data), (uintptr_t(a.data) + 100001 + 15) & ~uintptr_t(15));
    Fill(b, 2);
    mem::FreeStorage(&b);
    ASSERT_TRUE(region.Carve(&c, 3 << 20));
    EXPECT_EQ(uintptr_t(c.data), (uintptr_t(a.data) + 100001 + 15) & ~uintptr_t(15)) << "the freed last carve's room";
    Fill(c, 3);
    EXPECT_FALSE(region.Carve(&d, 7 << 20)) << "past the region's room";
    EXPECT_TRUE(Holds(a, 100001, 1));
    region.Close();
    EXPECT_FALSE(region.Carve(&d, 16));
    EXPECT_TRUE(Holds(a, 100001, 1));
    EXPECT_TRUE(Holds(c, c.size, 3));
    // Closed, c's shrink is no longer the next carve's: its whole pages past the cut are given back.
    const char* cut = static_cast<const char*>(c.data) + (1 << 20);
    mem::Shrink(&c, 1 << 20);
    EXPECT_FALSE(Resident(cut + 8192));
    EXPECT_TRUE(Holds(c, c.size, 3));
    mem::FreeStorage(&a);
    mem::FreeStorage(&c);
}

// A carved block is resized and freed as any other, through a handle of its own or one inside its
// holder; the mapping goes with the last block, whether the region closed before or after.
TEST(MemBlockRegion, CarvedBlocksResizeAndFreeAsAnyOther) {
    for (const bool closeFirst : {true, false}) {
        mem::CBlockRegion region;
        ASSERT_TRUE(region.Open(size_t(5) << 20));
        QvMemBlock kept{}, grown{}, moved{};
        ASSERT_TRUE(region.Carve(&kept, 1 << 20));
        ASSERT_TRUE(region.Carve(&grown, 1 << 20));
        ASSERT_TRUE(region.Carve(&moved, 1 << 20));
        Fill(kept, 4);
        Fill(grown, 5);
        Fill(moved, 6);
        const void* first = kept.data;
        if (closeFirst) region.Close();

        // Grown: into malloc's storage, contents kept and growth zeroed; freed then as malloc's.
        ASSERT_TRUE(mem::Realloc(&grown, 3 << 20));
        EXPECT_EQ(grown.region, 0u);
        EXPECT_TRUE(Holds(grown, 1 << 20, 5));
        const auto* g = static_cast<const unsigned char*>(grown.data);
        EXPECT_EQ(g[(1 << 20)], 0);
        EXPECT_EQ(g[(3 << 20) - 1], 0);
        // Made smaller: where it is, no byte of the front lost.
        const void* at = kept.data;
        ASSERT_TRUE(mem::Realloc(&kept, 5000));
        EXPECT_EQ(kept.data, at);
        EXPECT_TRUE(Holds(kept, 5000, 4));
        // Handed to a handle of the allocator's and freed through it.
        QvHandle h = mem::Alloc(8);
        ASSERT_NE(h, nullptr);
        mem::FreeStorage(h);
        *h = moved;
        moved = QvMemBlock{};
        EXPECT_TRUE(Holds(*h, 1 << 20, 6));
        mem::Free(h);
        mem::FreeStorage(&grown);
        EXPECT_TRUE(Mapped(first));
        mem::FreeStorage(&kept);
        EXPECT_EQ(Mapped(first), !closeFirst) << "the open region holds its mapping";
        region.Close();
        EXPECT_FALSE(Mapped(first));
    }
}
