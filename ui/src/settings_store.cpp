/*
 * Parses integer settings and keeps settings in memory keyed by section and key. Ints are stored
 * as decimal text, so GetInt reads them back through the same parser that checks dialog input, and
 * both writers count every write.
 */
#include "ui/settings_store.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace qv {

bool ParseSettingsInt(const std::string& text, int& out) {
    const char* s = text.c_str();
    char* end = nullptr;
    // errno is reset so that an ERANGE left by an earlier call is not taken for an overflow here.
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    // Rejects text with no digits and values outside the range of long long or int; strtoll
    // accepts leading whitespace.
    if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // Trailing spaces and tabs are allowed, so "12 " parses but "12x" fails.
    if (*end != '\0') return false;
    out = int(v);
    return true;
}

int MemorySettingsStore::GetInt(const std::string& section, const std::string& key, int def) {
    auto it = values.find({section, key});
    int v = def;
    // A missing key and a value that does not parse both give def.
    if (it == values.end() || !ParseSettingsInt(it->second, v)) return def;
    return v;
}

std::string MemorySettingsStore::GetString(const std::string& section, const std::string& key,
                                           const std::string& def) {
    auto it = values.find({section, key});
    return it == values.end() ? def : it->second;
}

void MemorySettingsStore::WriteInt(const std::string& section, const std::string& key, int value) {
    values[{section, key}] = std::to_string(value);
    // Every write counts, even one that stores the same value again.
    ++writes;
}

void MemorySettingsStore::WriteString(const std::string& section, const std::string& key,
                                      const std::string& value) {
    values[{section, key}] = value;
    ++writes;
}

}  // namespace qv
