/*
 * Wraps a QSettings in INI format that is scoped to one group for its lifetime. For a writer,
 * prepared() runs in the initializer list, so the file's permissions are narrowed before QSettings
 * touches it. The destructor closes the group and flushes a writer, while sync() lets a caller
 * flush early and learn whether writing worked.
 */
#include "core/SettingsGroup.h"

#include <QFile>

// prepared() returns its own argument, so m_settings opens the file only after restrictToOwner has
// run.
SettingsGroup::SettingsGroup(const QString& filePath, const QString& group, Access access)
    : m_settings(prepared(filePath, access), QSettings::IniFormat), m_access(access)
{
    m_settings.beginGroup(group);
}

SettingsGroup::~SettingsGroup()
{
    m_settings.endGroup();
    // A reader sets nothing, so only a writer needs to flush here.
    if (m_access == Access::Write)
        m_settings.sync();
}

bool SettingsGroup::sync()
{
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}

const QString& SettingsGroup::prepared(const QString& filePath, Access access)
{
    if (access == Access::Write)
        restrictToOwner(filePath);
    return filePath;
}

void SettingsGroup::restrictToOwner(const QString& filePath)
{
    // QSettings keeps the permissions of the file it rewrites, so setting them here once
    // covers every later write; a file left readable by an older run is tightened too.
    QFile file(filePath);
    // A missing file is created empty by open(); an existing file is narrowed without being
    // opened. A failure at either step is ignored.
    if (file.exists() || file.open(QIODevice::WriteOnly))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString SettingsGroup::text(const QString& key, const QString& defaultValue) const
{
    return m_settings.value(key, defaultValue).toString();
}

int SettingsGroup::number(const QString& key, int defaultValue) const
{
    // A stored value that is not a number converts to 0, not to defaultValue.
    return m_settings.value(key, defaultValue).toInt();
}

bool SettingsGroup::flag(const QString& key, bool defaultValue) const
{
    return m_settings.value(key, defaultValue).toBool();
}

bool SettingsGroup::contains(const QString& key) const
{
    return m_settings.contains(key);
}

QVariant SettingsGroup::value(const QString& key) const
{
    // A missing key gives an invalid QVariant, since no default is passed.
    return m_settings.value(key);
}

void SettingsGroup::set(const QString& key, const QVariant& value)
{
    m_settings.setValue(key, value);
}

void SettingsGroup::remove(const QString& key)
{
    m_settings.remove(key);
}
