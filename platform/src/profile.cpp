/*
 * Parses profile text once into a map keyed by lower-cased, trimmed "section\nkey", keeping the
 * first value of each key. GetString then looks a value up there, falling back to a default. Files
 * are read through ReadFileBytes with the kProfileMaxBytes limit.
 */
#include "platform/profile.h"

#include <cctype>

#include "platform/file_bytes.h"

namespace qv {

namespace {

std::string Lower(std::string s) {
    // The unsigned char cast avoids passing a negative char to tolower, which is undefined.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// "[ Midi ]" with key "Device " and lookup "midi", "device" both give "midi\ndevice".
std::string Key(const std::string& section, const std::string& key) { return Lower(Trim(section)) + '\n' + Lower(Trim(key)); }

}  // namespace

ProfileFile::ProfileFile(const std::string& path) {
    std::string text;
    // On a failed read there are no values and Loaded() stays false.
    if (!platform::ReadFileBytes(path, &text, kProfileMaxBytes)) return;
    Parse(text);
    m_bLoaded = true;
}

ProfileFile ProfileFile::FromText(const std::string& text) {
    ProfileFile f;
    f.Parse(text);
    f.m_bLoaded = true;
    return f;
}

void ProfileFile::Parse(const std::string& text) {
    std::string section;
    bool inSection = false;
    // Editors that save UTF-8 may put a byte-order mark before the first section.
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // The last line may lack a newline; pos then passes the end and the loop stops.
        if (nl == std::string::npos) nl = text.size();
        // Trim also drops the '\r' of CRLF line ends.
        std::string line = Trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // Text after ']' is ignored, so "[Midi] ; x" names section "Midi"; without ']' the
            // rest of the line is the name.
            section = close == std::string::npos ? line.substr(1) : line.substr(1, close - 1);
            inSection = true;
            continue;
        }
        // Key lines before the first section header are skipped.
        if (!inSection) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = Trim(line.substr(eq + 1));
        // Only a matching pair is removed: "\"x\"" becomes x, while "'x\"" stays as is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // The first entry of a key wins, as a reader that scans from the top finds it.
        m_Values.emplace(Key(section, line.substr(0, eq)), value);
    }
}

std::string ProfileFile::GetString(const std::string& section, const std::string& key, const std::string& def,
                                   size_t maxChars) const {
    auto it = m_Values.find(Key(section, key));
    const std::string& v = it == m_Values.end() ? def : it->second;
    // The maxChars cut applies to the default as well.
    return v.size() > maxChars ? v.substr(0, maxChars) : v;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    const std::string& path, size_t maxChars) {
    // Reads and parses the whole file on every call.
    return ProfileFile(path).GetString(section, key, def, maxChars);
}

}  // namespace qv
