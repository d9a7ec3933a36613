#include "platform/prefault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform = qv::platform;

namespace {
uint8_t Pattern(size_t i) { return uint8_t(i * 31 + 7); }
}  // namespace

// Mapping pages ahead of a writer changes nothing they hold, inside the range, in the partial
// pages at its ends, or in the memory beside it.
TEST(Prefault, KeepsWhatThePagesHold) {
    constexpr size_t kBytes = size_t(1) << 20;
    std::vector<uint8_t> block(kBytes);
    for (size_t i = 0; i < kBytes; ++i) block[i] = Pattern(i);
    const struct {
        size_t from, bytes;
    } cases[] = {{0, kBytes}, {1, 5000}, {4095, 2}, {12345, 300000}, {kBytes - 3, 3}};
    for (const auto& c : cases) {
        platform::PrefaultForWrite(block.data() + c.from, c.bytes);
        for (size_t i = 0; i < kBytes; ++i) ASSERT_EQ(block[i], Pattern(i)) << c.from << " " << i;
    }
    EXPECT_FALSE(platform::PrefaultForWrite(block.data(), 0));
}

// Storage for a large write is 2 MiB aligned, writable throughout, and behaves as malloc's own
// under realloc and free.
TEST(Prefault, LargeWriteStorageIsOrdinaryMemory) {
    const size_t bytes = platform::kLargeBlockMinBytes + 12345;
    auto* p = static_cast<uint8_t*>(platform::AllocForLargeWrite(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(uintptr_t(p) % platform::kLargePageBytes, 0u);
    for (size_t i = 0; i < bytes; i += 1000) p[i] = Pattern(i);
    p[bytes - 1] = 0xAB;
    auto* q = static_cast<uint8_t*>(std::realloc(p, bytes / 3));
    ASSERT_NE(q, nullptr);
    for (size_t i = 0; i < bytes / 3; i += 1000) ASSERT_EQ(q[i], Pattern(i)) << i;
    q = static_cast<uint8_t*>(std::realloc(q, bytes * 2));
    ASSERT_NE(q, nullptr);
    for (size_t i = 0; i < bytes / 3; i += 1000) ASSERT_EQ(q[i], Pattern(i)) << i;
    std::free(q);
}
