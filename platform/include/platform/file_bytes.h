#pragma once
// Whole small files (settings, styles, presets) read and written through the C library. The C++
// file streams would bring the locale machinery into every program that reads a setting: about
// half a megabyte of code, much of it paged in when the first stream opens.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qv::platform {

// Appends the bytes of the file at path to *out (a std::string or std::vector of bytes). False
// when it cannot be opened or read, or when it holds more than maxBytes; *out is then as it was.
// A bad_alloc of the container passes through.
template <class Bytes>
bool ReadFileBytes(const std::string& path, Bytes* out, size_t maxBytes = SIZE_MAX) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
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
