#pragma once
// Movable memory blocks shared by the host and the converter plug-ins.
//
// A handle names a block whose storage may move on resize; the handle itself stays valid until
// freed. Everything is inline over malloc/free so that a block allocated on one side of the plug-in
// boundary can be resized or freed on the other.
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" {
typedef struct QvMemBlock {
    void* data;
    size_t size;
    unsigned locks;
} QvMemBlock;
typedef QvMemBlock* QvHandle;
}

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

// Resizes the block keeping its contents (new bytes zeroed). On failure the block is unchanged and
// the result is false. Pointers from an earlier Lock are invalid after a successful resize.
inline bool Realloc(QvHandle h, size_t size) {
    if (!h) return false;
    if (detail::ShouldFail()) return false;
    void* p = std::realloc(h->data, size ? size : 1);
    if (!p) return false;
    if (size > h->size) std::memset(static_cast<char*>(p) + h->size, 0, size - h->size);
    h->data = p;
    h->size = size;
    return true;
}

// Gives back what a block holds past size bytes, for a block filled to less than it was made for.
// Never counted by FailNthAllocation: where the allocator keeps the block as it is, so does this.
inline void Shrink(QvHandle h, size_t size) {
    if (!h || size >= h->size) return;
    if (void* p = std::realloc(h->data, size ? size : 1)) {
        h->data = p;
        h->size = size;
    }
}

inline void Free(QvHandle h) {
    if (!h) return;
    std::free(h->data);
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
    return true;
}

inline void FreeStorage(QvMemBlock* h) {
    std::free(h->data);
    *h = QvMemBlock{};
}

// Moves the storage of block (from Alloc) into *to, which must hold none, and frees block's handle.
inline void TakeStorage(QvMemBlock* to, QvHandle block) {
    *to = *block;
    std::free(block);
}

}  // namespace qv::mem
