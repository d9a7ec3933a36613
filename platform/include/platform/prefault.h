#pragma once
// Mapping the pages a writer is about to fill in one call instead of one fault a page. On a
// virtual machine the first touch of a page costs several microseconds, and a large read writes
// more than twice the file's bytes into new pages.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older C library headers lack it
#endif

namespace qv::platform {

namespace detail {
// Set once the kernel turned the call down as unknown: the pages then fault one by one, as before.
inline std::atomic<bool> g_bNoPrefault{false};
inline uintptr_t PageSize() {
    static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    return page;
}
}  // namespace detail

// Ranges below this are left to fault: one call costs about as much as a fault or two, and the
// pages of a small block are often there already.
constexpr size_t kPrefaultMinBytes = size_t(64) << 10;

// Maps for writing the pages that hold [from, from + bytes), leaving what they hold as it is. Only
// pages of the mapping the range lies in are touched, since every page holding one of its bytes
// is mapped already. The result says whether the kernel did it; on false (an old kernel, or no
// memory left for page tables) the writes fault in the pages as they would have anyway.
inline bool PrefaultForWrite(void* from, size_t bytes) {
    if (!bytes || detail::g_bNoPrefault.load(std::memory_order_relaxed)) return false;
    const uintptr_t page = detail::PageSize();
    const uintptr_t begin = uintptr_t(from) & ~(page - 1);
    const uintptr_t end = (uintptr_t(from) + bytes + page - 1) & ~(page - 1);
    if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0) return true;
    if (errno == EINVAL) detail::g_bNoPrefault.store(true, std::memory_order_relaxed);
    return false;
}

// Blocks from this size on are placed for 2 MiB pages: one fault maps 512 pages' worth.
constexpr size_t kLargePageBytes = size_t(2) << 20;
constexpr size_t kLargeBlockMinBytes = 2 * kLargePageBytes;

// Storage of bytes (at least kLargeBlockMinBytes) that its caller fills at once, for free() and
// realloc() as any other: it starts on a 2 MiB boundary and its whole 2 MiB stretches are offered
// to the kernel for large pages. Only written pages are ever mapped, so at most one large page
// lies mapped past the writer. Null when out of memory; not cleared.
inline void* AllocForLargeWrite(size_t bytes) {
    void* p = nullptr;
    if (::posix_memalign(&p, kLargePageBytes, bytes) != 0) return nullptr;
    const size_t whole = bytes & ~(kLargePageBytes - 1);
    if (whole) ::madvise(p, whole, MADV_HUGEPAGE);  // a refusal leaves ordinary pages
    return p;
}

}  // namespace qv::platform
