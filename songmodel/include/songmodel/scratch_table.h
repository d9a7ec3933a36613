#pragma once
// A zero-filled table a load needs only while it runs. A large one lives in pages of its own, given
// back whole when it is freed: from the heap it would stay behind as a resident hole among the
// song's records, which are allocated while it is in use.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>

#include "platform/memblock.h"

namespace qv {

class CScratchTable {
public:
    CScratchTable() = default;
    ~CScratchTable() { Free(); }
    CScratchTable(const CScratchTable&) = delete;
    CScratchTable& operator=(const CScratchTable&) = delete;

    // False when out of memory (allocation failures injected for tests count it as one).
    bool Alloc(size_t bytes) {
        Free();
        if (mem::detail::ShouldFail()) return false;
        if (bytes >= kOwnPages) {
            // A small one (the pending notes) is swept whole by every load: mapped at once, not a
            // fault a page.
            const int populate = bytes <= kPopulatedMost ? MAP_POPULATE : 0;
            void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
            if (p == MAP_FAILED) return false;
            m_pData = p;
            m_nMapped = bytes;
            return true;
        }
        m_pData = std::calloc(bytes ? bytes : 1, 1);
        return m_pData != nullptr;
    }
    void Free() {
        if (m_nMapped) ::munmap(m_pData, m_nMapped);
        else std::free(m_pData);
        m_pData = nullptr;
        m_nMapped = 0;
    }
    template <class T>
    T* As() const {
        return static_cast<T*>(m_pData);
    }

private:
    // Below this a table's pages would weigh more than the hole it leaves.
    static constexpr size_t kOwnPages = 16 * 1024;
    static constexpr size_t kPopulatedMost = 64 * 1024;
    void* m_pData = nullptr;
    size_t m_nMapped = 0;
};

}  // namespace qv
