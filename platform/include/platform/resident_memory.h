#pragma once
// The process's resident memory, as the system counts it (Linux); 0 when it cannot be read.
#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv::platform {

inline size_t ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long size = 0, resident = 0;
    const bool read = f && std::fscanf(f, "%lu %lu", &size, &resident) == 2;
    if (f) std::fclose(f);
    return read ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// A KiB field of /proc/self/status ("VmRSS:", "VmHWM:", ...); -1 when it cannot be read.
inline long ProcessStatusKiB(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) kib = std::atol(line + n);
    std::fclose(f);
    return kib;
}

// Gives the heap's free pages back to the system. What a thread frees stays in its own heap for
// its next allocations, so threads that each held a large list would go on holding it.
inline void ReturnFreeHeapPages() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace qv::platform
