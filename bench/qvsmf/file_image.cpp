#include "file_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qvsmf {

bool ReadFileImage(const char* path, std::vector<uint8_t>& image, std::string& error) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    // One read of the whole file when its size is known; growing reads for pipes.
    image.clear();
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size > 0) image.reserve(size_t(size));
        std::rewind(f);
    }
    uint8_t buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) image.insert(image.end(), buf, buf + n);
    bool ok = !std::ferror(f);
    if (!ok) error = std::string(path) + ": read error";
    std::fclose(f);
    return ok;
}

}  // namespace qvsmf
