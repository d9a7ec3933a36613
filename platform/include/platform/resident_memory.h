#pragma once
// The process's resident memory, as the system counts it (Linux); 0 when it cannot be read.
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace qv::platform {

inline size_t ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long size = 0, resident = 0;
    const bool read = f && std::fscanf(f, "%lu %lu", &size, &resident) == 2;
    if (f) std::fclose(f);
    return read ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace qv::platform
