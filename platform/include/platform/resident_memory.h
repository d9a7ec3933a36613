#pragma once
// The process's resident memory, as the system counts it (Linux); 0 when it cannot be read.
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

}  // namespace qv::platform
