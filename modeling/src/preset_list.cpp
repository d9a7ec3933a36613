/*
 * Keeps named presets as .prs files in the STYLES folder. Each file image is "QVPR" followed by 47
 * little-endian 32-bit words: the style id, then the raw bytes of TransformParams. Save writes to
 * a temporary file and renames it over the preset. Load reads and clamps. The sorted name list is
 * rebuilt from the directory, and errors go to an optional message sink.
 */
#include "modeling/preset_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "platform/file_bytes.h"
#include "platform/program_folder.h"

namespace qv {

namespace {

constexpr const char* kCantCreate = "Can't create file.";
constexpr const char* kCantOpen = "Can't open file.";
constexpr const char* kBadFormat = "Bad file format.";
constexpr const char* kCantDelete = "Can't delete file.";

void Tell(IMessageSink* sink, const char* text) {
    if (sink) sink->ShowError(0, text);
}

bool HasPresetExtension(const std::string& file) {
    // The extension check ignores case and needs at least one character before it: "A.PRS" passes,
    // ".prs" fails.
    return file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".prs") == 0;
}

}  // namespace

bool IsValidPresetName(const std::string& name) {
    // Empty, overlong and dot-leading names, "..", control characters, slashes and colons are
    // rejected, so a name maps to one file directly inside STYLES.
    if (name.empty() || name.size() > kMaxPresetName || name[0] == '.') return false;
    if (name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

std::string BuildPresetPath(const std::string& name) {
    if (!IsValidPresetName(name)) return {};
    return platform::ProgramFolder() + "STYLES/" + name + ".prs";
}

bool ParsePresetImage(const uint8_t* data, size_t size, int32_t* styleId, TransformParams* params) {
    // The image must have at least kPresetFileSize bytes and start with "QVPR"; any extra bytes
    // are ignored.
    if (size < kPresetFileSize || std::memcmp(data, "QVPR", 4) != 0) return false;
    int32_t words[47];
    for (size_t k = 0; k < 47; ++k) {
        const uint8_t* p = data + 4 + k * 4;
        words[k] = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
    *styleId = words[0];
    std::memcpy(params, words + 1, sizeof(TransformParams));
    // Raw bytes from the file can hold any values, so Clamp bounds them before use.
    params->Clamp();
    return true;
}

void CPresetList::Refresh() {
    m_Names.clear();
    std::error_code ec;
    // Any directory error ends the scan silently, so a missing folder leaves an empty list.
    std::filesystem::directory_iterator it(platform::ProgramFolder() + "STYLES", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // Only regular files are listed, stored without their extension.
        if (HasPresetExtension(file) && it->is_regular_file(ec)) m_Names.push_back(file.substr(0, file.size() - 4));
    }
    std::sort(m_Names.begin(), m_Names.end());
}

// Case-insensitive; returns the first matching index, or -1.
int CPresetList::Find(const std::string& name) const {
    for (size_t k = 0; k < m_Names.size(); ++k)
        if (strcasecmp(m_Names[k].c_str(), name.c_str()) == 0) return int(k);
    return -1;
}

bool CPresetList::Save(const std::string& name, int32_t styleId, const TransformParams& params, IMessageSink* sink) {
    const std::string path = BuildPresetPath(name);
    uint8_t image[kPresetFileSize];
    std::memcpy(image, "QVPR", 4);
    int32_t words[47];
    words[0] = styleId;
    std::memcpy(words + 1, &params, sizeof params);
    for (size_t k = 0; k < 47; ++k)
        for (int b = 0; b < 4; ++b) image[4 + k * 4 + size_t(b)] = uint8_t(uint32_t(words[k]) >> (8 * b));
    // Written beside the target and renamed over it, so a failed write keeps the old preset.
    const std::string tmp = path + ".tmp";
    // An invalid name gives an empty path, which is reported as "Can't create file.".
    bool ok = !path.empty();
    if (ok) {
        ok = platform::WriteFileBytes(tmp, image, sizeof image) && std::rename(tmp.c_str(), path.c_str()) == 0;
        if (!ok) std::remove(tmp.c_str());
    }
    if (!ok) {
        Tell(sink, kCantCreate);
        return false;
    }
    // The list is rebuilt only for a new name; overwriting an existing preset leaves it as is.
    if (Find(name) < 0) Refresh();
    return true;
}

bool CPresetList::Load(const std::string& name, int32_t* styleId, TransformParams* params, IMessageSink* sink) const {
    const std::string path = BuildPresetPath(name);
    std::FILE* in = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!in) {
        Tell(sink, kCantOpen);
        return false;
    }
    uint8_t image[kPresetFileSize + 1];
    const size_t got = std::fread(image, 1, sizeof image, in);
    std::fclose(in);
    int32_t id;
    TransformParams p;
    // A short read fails the size check and is reported as a bad format.
    if (!ParsePresetImage(image, got, &id, &p)) {
        Tell(sink, kBadFormat);
        return false;
    }
    *styleId = id;
    *params = p;
    return true;
}

bool CPresetList::Delete(const std::string& name, IMessageSink* sink) {
    const std::string path = BuildPresetPath(name);
    if (path.empty() || std::remove(path.c_str()) != 0) {
        Tell(sink, kCantDelete);
        return false;
    }
    Refresh();
    return true;
}

}  // namespace qv
