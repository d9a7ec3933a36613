#pragma once
// Movable memory blocks shared by the host and the converter plug-ins.
//
// A handle names a block whose storage may move on resize; the handle itself stays valid until
// freed. Everything is inline over malloc/free so that a block allocated on one side of the plug-in
// boundary can be resized or freed on the other. A block's storage may also be carved from a
// region (CBlockRegion below), which the same functions resize and free: what they need to know of
// the region lies in the region itself.
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/prefault.h"

#if defined(__SANITIZE_ADDRESS__)
#define QV_MEM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_MEM_ASAN 1
#endif
#endif
#ifdef QV_MEM_ASAN
#include <sanitizer/asan_interface.h>
#endif

extern "C" {
typedef struct QvMemBlock {
    void* data;
    size_t size;
    unsigned locks;
    // 0: storage from malloc. n: carved from a region whose head lies n - 1 steps of 2 MiB below
    // the 2 MiB stretch data starts in. Takes what was padding: the handle stays 24 bytes.
    unsigned region;
} QvMemBlock;
typedef QvMemBlock* QvHandle;
}
static_assert(sizeof(QvMemBlock) == 2 * sizeof(void*) + 2 * sizeof(unsigned), "the plug-ins' handles keep their size");

namespace qv::mem {

namespace detail {
// Fault injection for tests: when armed with n > 0, the n-th allocation or resize from now fails.
inline long g_failCountdown = 0;
inline bool ShouldFail() {
    if (g_failCountdown <= 0) return false;
    return --g_failCountdown == 0;
}
}  // namespace detail

// Makes the n-th following allocation or resize fail (1 = the next one); 0 disarms.
inline void FailNthAllocation(long n) { detail::g_failCountdown = n; }
// True while an armed failure has not yet fired.
inline bool FailureArmed() { return detail::g_failCountdown > 0; }

namespace detail {

// What the release of carved storage needs of its region, at the region's first byte.
struct RegionHead {
    // Carved blocks still alive, and the carver until it is done.
    std::atomic<size_t> holders;
    // One past the last carve while carving goes on, 0 after: the last carve shrinks or goes
    // back into the region for the next one.
    std::atomic<uintptr_t> top;
    // The mapping's length from the head.
    size_t bytes;
};

constexpr uintptr_t kRegionStep = platform::kLargePageBytes;

inline RegionHead* HeadOf(const QvMemBlock* h) {
    const uintptr_t stretch = uintptr_t(h->data) & ~(kRegionStep - 1);
    return reinterpret_cast<RegionHead*>(stretch - uintptr_t(h->region - 1) * kRegionStep);
}

inline void Poison(uintptr_t from, uintptr_t to) {
#ifdef QV_MEM_ASAN
    if (to > from) ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(from), to - from);
#else
    (void)from, (void)to;
#endif
}

inline void Unpoison(uintptr_t from, uintptr_t to) {
#ifdef QV_MEM_ASAN
    if (to > from) ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(from), to - from);
#else
    (void)from, (void)to;
#endif
}

// Gives back the pages that lie wholly inside [from, to), which no other block shares.
inline void DropPages(uintptr_t from, uintptr_t to) {
    const uintptr_t page = platform::detail::PageSize();
    const uintptr_t first = (from + page - 1) & ~(page - 1), last = to & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

inline void LetGoOfRegion(RegionHead* head) {
    if (head->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    const uintptr_t at = uintptr_t(head);
    const size_t bytes = head->bytes;
    Unpoison(at, at + bytes);
    ::munmap(head, bytes);
}

// A carved block that ended at end now ends at cut: the last carve of a region still carved from
// hands the rest back for the next one, any other gives back the whole pages it no longer holds.
inline void CutCarved(RegionHead* head, uintptr_t cut, uintptr_t end) {
    Poison(cut, end);
    uintptr_t top = end;
    if (!head->top.compare_exchange_strong(top, cut, std::memory_order_relaxed)) DropPages(cut, end);
}

// Releases the storage of a block, carved or not.
inline void FreeData(QvMemBlock* h) {
    if (!h->region) {
        std::free(h->data);
        return;
    }
    RegionHead* head = HeadOf(h);
    const uintptr_t from = uintptr_t(h->data);
    CutCarved(head, from, from + h->size);
    LetGoOfRegion(head);
}

inline QvHandle NewBlock(size_t size, bool cleared) {
    if (ShouldFail()) return nullptr;
    auto* h = static_cast<QvHandle>(std::malloc(sizeof(QvMemBlock)));
    if (!h) return nullptr;
    h->data = cleared ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
    if (!h->data) {
        std::free(h);
        return nullptr;
    }
    h->size = size;
    h->locks = 0;
    h->region = 0;
    return h;
}
}  // namespace detail

// New zero-filled block of size bytes; null when out of memory.
inline QvHandle Alloc(size_t size) { return detail::NewBlock(size, true); }

// The same without clearing, for a block its caller fills at once: clearing memory that was in use
// before touches every page of it, headroom included.
inline QvHandle AllocUncleared(size_t size) { return detail::NewBlock(size, false); }

inline void* Lock(QvHandle h) {
    if (!h) return nullptr;
    ++h->locks;
    return h->data;
}

inline void Unlock(QvHandle h) {
    if (h && h->locks) --h->locks;
}

inline size_t Size(QvHandle h) { return h ? h->size : 0; }

// Gives back what a block holds past size bytes, for a block filled to less than it was made for.
// Never counted by FailNthAllocation: where the allocator keeps the block as it is, so does this.
inline void Shrink(QvHandle h, size_t size) {
    if (!h || size >= h->size) return;
    if (h->region) {
        const uintptr_t from = uintptr_t(h->data);
        detail::CutCarved(detail::HeadOf(h), from + size, from + h->size);
        h->size = size;
    } else if (void* p = std::realloc(h->data, size ? size : 1)) {
        h->data = p;
        h->size = size;
    }
}

// Resizes the block keeping its contents (new bytes zeroed). On failure the block is unchanged and
// the result is false. Pointers from an earlier Lock are invalid after a successful resize.
inline bool Realloc(QvHandle h, size_t size) {
    if (!h) return false;
    if (detail::ShouldFail()) return false;
    if (h->region) {
        // Carved storage shrinks where it is and grows into malloc's.
        if (size <= h->size) {
            Shrink(h, size);
            return true;
        }
        void* p = std::malloc(size);
        if (!p) return false;
        std::memcpy(p, h->data, h->size);
        std::memset(static_cast<char*>(p) + h->size, 0, size - h->size);
        detail::FreeData(h);
        h->data = p;
        h->size = size;
        h->region = 0;
        return true;
    }
    void* p = std::realloc(h->data, size ? size : 1);
    if (!p) return false;
    if (size > h->size) std::memset(static_cast<char*>(p) + h->size, 0, size - h->size);
    h->data = p;
    h->size = size;
    return true;
}

inline void Free(QvHandle h) {
    if (!h) return;
    detail::FreeData(h);
    std::free(h);
}

// A handle that lives inside an object of its holder instead of an allocation of its own (a song
// of many small tracks would pay a quarter of its records for them). Its storage is made and freed
// by these; such a handle is never given to Free. Locks, Size and Realloc take it as any other.
// cleared false: for storage its caller fills before anything reads it.
inline bool AllocStorage(QvMemBlock* h, size_t size, bool cleared = true) {
    if (detail::ShouldFail()) return false;
    void* p = cleared ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
    if (!p) return false;
    h->data = p;
    h->size = size;
    h->locks = 0;
    h->region = 0;
    return true;
}

inline void FreeStorage(QvMemBlock* h) {
    if (h->data) detail::FreeData(h);
    *h = QvMemBlock{};
}

// Moves the storage of block (from Alloc) into *to, which must hold none, and frees block's handle.
inline void TakeStorage(QvMemBlock* to, QvHandle block) {
    *to = *block;
    std::free(block);
}

// Storage for blocks made one after another and filled at once, as a read's tracks are: carved
// from one mapping offered for 2 MiB pages, where blocks of a few hundred KiB, each an allocation
// of its own, would take a fault for every 4 KiB page. The last block carved may shrink (or go)
// before the next is carved, which then starts where it ends. Blocks outlive the region object:
// each is resized and freed as any other, and the mapping goes with the last of them.
class CBlockRegion {
public:
    CBlockRegion() = default;
    CBlockRegion(const CBlockRegion&) = delete;
    CBlockRegion& operator=(const CBlockRegion&) = delete;
    ~CBlockRegion() { Close(); }

    // Room for bytes of blocks; false (no region, every Carve refused) when the address space is
    // not there. Only pages written to are ever backed.
    bool Open(size_t bytes) {
        Close();
        const size_t want = (sizeof(detail::RegionHead) + 15 + bytes + detail::kRegionStep - 1) & ~(detail::kRegionStep - 1);
        // Mapped a step longer, so that a 2 MiB boundary starts it.
        void* p = ::mmap(nullptr, want + detail::kRegionStep, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return false;
        const uintptr_t raw = uintptr_t(p);
        const uintptr_t at = (raw + detail::kRegionStep - 1) & ~(detail::kRegionStep - 1);
        if (at > raw) ::munmap(p, at - raw);
        ::munmap(reinterpret_cast<void*>(at + want), raw + detail::kRegionStep - at);
        ::madvise(reinterpret_cast<void*>(at), want, MADV_HUGEPAGE);  // a refusal leaves ordinary pages
        m_head = new (reinterpret_cast<void*>(at)) detail::RegionHead{{1}, {at + sizeof(detail::RegionHead)}, want};
        detail::Poison(at + sizeof(detail::RegionHead), at + want);
        return true;
    }

    // Storage of bytes for h, not cleared, at the region's top; false when the region is closed or
    // full. Not counted by FailNthAllocation: its caller, which has other storage to turn to, is.
    bool Carve(QvMemBlock* h, size_t bytes) {
        if (!m_head) return false;
        const uintptr_t at = uintptr_t(m_head), end = at + m_head->bytes;
        const uintptr_t from = (m_head->top.load(std::memory_order_relaxed) + 15) & ~uintptr_t(15);
        if (bytes > end - from) return false;
        m_head->top.store(from + bytes, std::memory_order_relaxed);
        m_head->holders.fetch_add(1, std::memory_order_relaxed);
        detail::Unpoison(from, from + bytes);
        h->data = reinterpret_cast<void*>(from);
        h->size = bytes;
        h->locks = 0;
        h->region = unsigned(((from & ~(detail::kRegionStep - 1)) - at) / detail::kRegionStep) + 1;
        return true;
    }

    // No more carves: the region past the last block is given back, and the mapping goes now if
    // no block holds any of it.
    void Close() {
        if (!m_head) return;
        detail::RegionHead* head = m_head;
        m_head = nullptr;
        const uintptr_t at = uintptr_t(head), top = head->top.exchange(0, std::memory_order_relaxed);
        const uintptr_t kept = (top + detail::kRegionStep - 1) & ~(detail::kRegionStep - 1);
        detail::DropPages(top, kept);
        if (at + head->bytes > kept) {
            detail::Unpoison(kept, at + head->bytes);
            ::munmap(reinterpret_cast<void*>(kept), at + head->bytes - kept);
            head->bytes = kept - at;
        }
        detail::LetGoOfRegion(head);
    }

    bool IsOpen() const { return m_head != nullptr; }

private:
    detail::RegionHead* m_head = nullptr;
};

}  // namespace qv::mem
