#pragma once
// Reading INI-style profile files: "[Section]" lines, "key=value" lines, ';' comment lines.
// Section and key names match without regard to case; the first match wins; the value is trimmed
// and one pair of enclosing quotes is removed. Files larger than kProfileMaxBytes are not read.
#include <cstddef>
#include <map>
#include <string>

namespace qv {

constexpr size_t kProfileMaxBytes = 1 << 20;

class ProfileFile {
public:
    // Reads path; a missing, unreadable or oversized file gives an empty profile.
    explicit ProfileFile(const std::string& path);
    // Parses text as a profile file's contents.
    static ProfileFile FromText(const std::string& text);

    bool Loaded() const { return m_bLoaded; }
    // The value of key in section, or def when absent; at most maxChars characters.
    std::string GetString(const std::string& section, const std::string& key, const std::string& def,
                          size_t maxChars = std::string::npos) const;

private:
    ProfileFile() = default;
    void Parse(const std::string& text);

    bool m_bLoaded = false;
    // Keyed by lower-case "section\nkey".
    std::map<std::string, std::string> m_Values;
};

// One look-up, reading the file each time.
std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    const std::string& path, size_t maxChars = std::string::npos);

}  // namespace qv
