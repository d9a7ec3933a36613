#pragma once
// The settings in an INI file through QSettings, under the maker "BALIMT" and the program "QV30".
#include <QSettings>
#include <memory>

#include "ui/settings_store.h"

namespace qv {

class QSettingsStore : public ISettingsStore {
public:
    static constexpr const char* kOrganization = "BALIMT";
    static constexpr const char* kApplication = "QV30";
    // The user's settings file.
    QSettingsStore();
    // A given file (tests).
    explicit QSettingsStore(const QString& iniPath);

    int GetInt(const std::string& section, const std::string& key, int def) override;
    std::string GetString(const std::string& section, const std::string& key, const std::string& def) override;
    void WriteInt(const std::string& section, const std::string& key, int value) override;
    void WriteString(const std::string& section, const std::string& key, const std::string& value) override;

    void Sync() { m_settings->sync(); }
    QString FileName() const { return m_settings->fileName(); }
    QSettings& Settings() { return *m_settings; }

private:
    static QString Key(const std::string& section, const std::string& key);
    std::unique_ptr<QSettings> m_settings;
};

}  // namespace qv
