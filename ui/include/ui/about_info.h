#pragma once
// The About box's two lines: the machine's physical memory and the free space of the file system
// that holds the program folder.
#include <cstdint>
#include <optional>
#include <string>

namespace qv {

struct DiskSpace {
    uint64_t freeKb = 0;
    std::string mountPoint;  // where that file system is mounted
};

// Free space for an ordinary user (KB, truncated); nothing when the folder cannot be examined.
std::optional<DiskSpace> DiskSpaceOf(const std::string& folder);
uint64_t PhysicalMemoryKb();

std::string MemoryLine(uint64_t kb);
// The disk line, or "Unavailable" without the information.
std::string DiskLine(const std::optional<DiskSpace>& space);

// The mount point under which path lies, from the lines of /proc/self/mountinfo; "/" without one.
std::string MountPointOf(const std::string& path, const std::string& mountinfo);

}  // namespace qv
