#pragma once
// Gives back the pages of an opened file's image that the load has read for the last time, so that
// the file and the song's records are not held at once.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "songmodel/song.h"

namespace qv {

// Whole pages only: the block's first and last pages may hold the allocator's own words beside
// it. A page given back reads as zeros, which nothing does again.
class CImagePages : public IImageRelease {
public:
    CImagePages(const uint8_t* image, size_t size)
        : m_nPage(uintptr_t(::sysconf(_SC_PAGESIZE))),
          m_nNext(RoundUp(uintptr_t(image))),
          m_nBase(uintptr_t(image)),
          m_nEnd(uintptr_t(image) + size) {}
    void ReleaseBefore(size_t offset) override {
        // Added to the base, an offset past the end (the whole image) would wrap around.
        uintptr_t to = (offset < m_nEnd - m_nBase ? m_nBase + offset : m_nEnd) & ~(m_nPage - 1);
        if (to <= m_nNext) return;
        ::madvise(reinterpret_cast<void*>(m_nNext), to - m_nNext, MADV_DONTNEED);
        m_nNext = to;
    }

private:
    uintptr_t RoundUp(uintptr_t p) const { return (p + m_nPage - 1) & ~(m_nPage - 1); }
    uintptr_t m_nPage;
    uintptr_t m_nNext;  // first page not given back
    uintptr_t m_nBase;
    uintptr_t m_nEnd;
};

}  // namespace qv
