#include "platform/memblock.h"

#include <gtest/gtest.h>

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
