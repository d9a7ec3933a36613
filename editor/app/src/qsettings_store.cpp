/*
 * Adapts QSettings in INI format to a section-and-key interface. The default constructor uses the
 * per-user location for kOrganization and kApplication; the other constructor opens a given INI
 * file. Keys are built as "section/key", so each section becomes an INI group. Integers are read
 * back through their text and ParseSettingsInt, and the default covers a missing or unreadable
 * value.
 */
#include "editor/app/qsettings_store.h"

namespace qv {

QSettingsStore::QSettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kOrganization, kApplication)) {}

QSettingsStore::QSettingsStore(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

QString QSettingsStore::Key(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + '/' + QString::fromStdString(key);
}

int QSettingsStore::GetInt(const std::string& section, const std::string& key, int def) {
    const QVariant v = m_settings->value(Key(section, key));
    int out = def;
    // A missing key or text that does not parse returns def, whatever ParseSettingsInt left in
    // out.
    if (!v.isValid() || !ParseSettingsInt(v.toString().toStdString(), out)) return def;
    return out;
}

std::string QSettingsStore::GetString(const std::string& section, const std::string& key, const std::string& def) {
    const QVariant v = m_settings->value(Key(section, key));
    if (!v.isValid()) return def;
    // A list (a value with commas) reads back as one text again.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(',').toStdString();
    return v.toString().toStdString();
}

void QSettingsStore::WriteInt(const std::string& section, const std::string& key, int value) {
    // Stored as a number, but GetInt still reads it back through its text form.
    m_settings->setValue(Key(section, key), value);
}

void QSettingsStore::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    m_settings->setValue(Key(section, key), QString::fromStdString(value));
}

}  // namespace qv
