/*
 * Builds the About box's memory line and free-disk line. DiskSpaceOf asks statvfs for the space
 * free to unprivileged users under a folder. It then resolves the folder's real path and finds the
 * mount that holds it through MountPointOf, which scans /proc/self/mountinfo and keeps the longest
 * mount point that is a whole-component prefix of the path. PhysicalMemoryKb multiplies the page
 * count by the page size from sysconf. MemoryLine and DiskLine load their format strings and fill
 * in the kilobytes and the mount point.
 */
#include "ui/about_info.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "resources/strings.h"

namespace qv {

namespace {
// The string table's line with its number and, in place of the drive, the mount point.
std::string Fill(const char* format, uint64_t kb, const std::string& where) {
    // Only the first %lu and the first %c: are replaced; the drive placeholder and its colon give
    // way to the whole mount point, and MemoryLine passes an empty one.
    std::string s = format;
    if (auto p = s.find("%lu"); p != std::string::npos) s.replace(p, 3, std::to_string(kb));
    if (auto p = s.find("%c:"); p != std::string::npos) s.replace(p, 3, where);
    return s;
}

// mountinfo escapes blanks and backslashes in paths as octal.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape is a backslash followed by three octal digits, so \040 becomes a blank; a
        // backslash that is not followed by three octal digits is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size()) {
            int v = 0;
            bool ok = true;
            for (size_t k = 1; k <= 3; ++k) {
                char c = s[i + k];
                if (c < '0' || c > '7') ok = false;
                v = v * 8 + (c - '0');
            }
            if (ok) {
                out += char(v);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool Under(const std::string& path, const std::string& mount) {
    // Every path lies under the root; any other mount must be a prefix ending at a path boundary,
    // so /home holds /home/a but not /homework.
    if (mount == "/") return true;
    return path.compare(0, mount.size(), mount) == 0 && (path.size() == mount.size() || path[mount.size()] == '/');
}
}  // namespace

std::string MountPointOf(const std::string& path, const std::string& mountinfo) {
    std::string best = "/";
    std::istringstream in(mountinfo);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string id, parent, dev, root, mount;
        // The fifth field of a mountinfo line is the mount point, and shorter lines are skipped;
        // the root stays the answer when nothing longer matches or the text is empty.
        if (!(f >> id >> parent >> dev >> root >> mount)) continue;
        mount = Unescape(mount);
        if (Under(path, mount) && mount.size() > best.size()) best = mount;
    }
    return best;
}

std::optional<DiskSpace> DiskSpaceOf(const std::string& folder) {
    struct statvfs st {};
    // An empty folder or a failing statvfs yields no value, which DiskLine shows as the
    // unavailable string.
    if (folder.empty() || statvfs(folder.c_str(), &st) != 0) return std::nullopt;
    DiskSpace d;
    // 64-bit product: sizes beyond 4 GB are common.
    d.freeKb = uint64_t(st.f_bavail) * uint64_t(st.f_frsize) / 1024;
    char real[PATH_MAX];
    // Symbolic links are resolved so the path can be matched against real mount points; if
    // realpath fails, the folder is used as given.
    std::string path = realpath(folder.c_str(), real) ? std::string(real) : folder;
    std::ifstream mi("/proc/self/mountinfo");
    std::stringstream buf;
    buf << mi.rdbuf();
    d.mountPoint = MountPointOf(path, buf.str());
    return d;
}

uint64_t PhysicalMemoryKb() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    // Zero when sysconf cannot report either value.
    if (pages <= 0 || size <= 0) return 0;
    return uint64_t(pages) * uint64_t(size) / 1024;
}

std::string MemoryLine(uint64_t kb) { return Fill(LoadString(IDS_PHYS_MEMORY), kb, ""); }

std::string DiskLine(const std::optional<DiskSpace>& space) {
    if (!space) return LoadString(IDS_UNAVAILABLE);
    return Fill(LoadString(IDS_DISK_SPACE), space->freeKb, space->mountPoint);
}

}  // namespace qv
