#pragma once
// Whole small files (settings, styles, presets) read and written through the C library. The C++
// file streams would bring the locale machinery into every program that reads a setting: about
// half a megabyte of code, much of it paged in when the first stream opens.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qv::platform {

// Appends the bytes of the file at path to *out (a std::string or std::vector of bytes). False
// when it cannot be opened or read, is not a regular file, or holds more than maxBytes; *out is then as it was.
// A bad_alloc of the container passes through.
template <class Bytes>
bool ReadFileBytes(const std::string& path, Bytes* out, size_t maxBytes = SIZE_MAX) {
    // Regular files only, opened without waiting: a named pipe put in a file's place would
    // otherwise hold the open until a writer comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return false;
    }
    const size_t start = out->size();
    bool ok = true;
    try {
        char chunk[8192];
        for (;;) {
            const size_t n = std::fread(chunk, 1, sizeof chunk, f);
            if (n > maxBytes - (out->size() - start)) {
                ok = false;
                break;
            }
            out->insert(out->end(), chunk, chunk + n);
            if (n < sizeof chunk) {
                ok = !std::ferror(f);
                break;
            }
        }
    } catch (...) {
        std::fclose(f);
        out->resize(start);
        throw;
    }
    std::fclose(f);
    if (!ok) out->resize(start);
    return ok;
}

// Writes size bytes to a new file at path (replacing one there). False when any step failed.
inline bool WriteFileBytes(const std::string& path, const void* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

}  // namespace qv::platform
