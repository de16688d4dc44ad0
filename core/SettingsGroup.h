#pragma once
#include <QSettings>
#include <QString>
#include <QVariant>

// One group of settings.ini for the length of one call: opened on construction,
// closed on destruction; a writer flushes on destruction. A writer first makes the file
// readable and writable by the owner only (creating it when missing): it can hold secrets.
class SettingsGroup
{
public:
    enum class Access { Read, Write };

    SettingsGroup(const QString& filePath, const QString& group, Access access = Access::Read);
    ~SettingsGroup();
    SettingsGroup(const SettingsGroup&) = delete;
    SettingsGroup& operator=(const SettingsGroup&) = delete;

    QString text(const QString& key, const QString& defaultValue = QString()) const;
    int number(const QString& key, int defaultValue) const;
    bool flag(const QString& key, bool defaultValue) const;
    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;

    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Writes what was set now; false when the file could not be written.
    bool sync();

private:
    static const QString& prepared(const QString& filePath, Access access);
    static void restrictToOwner(const QString& filePath);

    QSettings m_settings;
    Access m_access;
};
