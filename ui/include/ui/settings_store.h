#pragma once
// Where the program's settings live: sections of keys with integer or text values. The program
// stores them in an INI file; tests use the in-memory store.
#include <map>
#include <string>
#include <utility>

namespace qv {

class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    // The stored value, or def when the key is absent or does not hold an integer.
    virtual int GetInt(const std::string& section, const std::string& key, int def) = 0;
    virtual std::string GetString(const std::string& section, const std::string& key, const std::string& def) = 0;
    virtual void WriteInt(const std::string& section, const std::string& key, int value) = 0;
    virtual void WriteString(const std::string& section, const std::string& key, const std::string& value) = 0;
};

class MemorySettingsStore : public ISettingsStore {
public:
    std::map<std::pair<std::string, std::string>, std::string> values;
    int writes = 0;

    int GetInt(const std::string& section, const std::string& key, int def) override;
    std::string GetString(const std::string& section, const std::string& key, const std::string& def) override;
    void WriteInt(const std::string& section, const std::string& key, int value) override;
    void WriteString(const std::string& section, const std::string& key, const std::string& value) override;
};

// Reads a whole decimal integer (optional sign, surrounding blanks); false for anything else or
// a value outside int.
bool ParseSettingsInt(const std::string& text, int& out);

}  // namespace qv
