#pragma once
// The program folder: the executable's own folder, where plug-ins, STYLES and the name lists live.
// Tests point it elsewhere with SetProgramFolder.
#include <string>

#include <unistd.h>

namespace qv::platform {

namespace detail {
inline std::string& ProgramFolderOverride() {
    static std::string folder;
    return folder;
}
inline std::string ExecutableFolder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string path(buf, size_t(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}
}  // namespace detail

// The folder with a trailing '/'.
inline std::string ProgramFolder() {
    const std::string& o = detail::ProgramFolderOverride();
    if (!o.empty()) return o;
    static const std::string exe = detail::ExecutableFolder();
    return exe;
}

// Replaces the folder for this process; an empty text goes back to the executable's folder.
inline void SetProgramFolder(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    detail::ProgramFolderOverride() = std::move(folder);
}

}  // namespace qv::platform
