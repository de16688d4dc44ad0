/*
 * Keeps the FTP, OSS and COS upload configurations in three in-memory lists, backed by one JSON
 * file in a Vextora folder under the home folder. The constructor loads that file, imports
 * profiles from the older settings only when it yields no FTP and no OSS record, and then gives
 * each kind at least one entry. Each later change edits a list, rewrites the whole file through
 * save() and, when that write fails, puts the edited list back as it was. A file that could not be
 * read is not overwritten until its content has been moved aside.
 */
#include "core/UploadConfigManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include "core/DamagedFile.h"
#include "core/FileKind.h"
#include "core/LogCategories.h"
#include "core/PrivateFileWriter.h"
#include "core/SettingsManager.h"

namespace {

// Created by the first instance() call and reset by destroyInstance(); a later instance() then
// builds a new manager that reads the file again.
UploadConfigManager* s_instance = nullptr;

QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

// A record from a profile of the older settings.ini form: the profile's fields line up one to
// one with the record's first ones; a profile knows no source-folder flag, default or stamps.
FtpConfig configFromProfile(const FtpProfile& p)
{
    // is_default is set by migrateFromSettings afterwards; the empty created_at is filled in by
    // saveConfig the next time this record is saved under its name.
    return {p.name,    p.host,     p.port,        p.username, p.password,          p.remoteDir,
            p.baseUrl, p.protocol, p.passiveMode, p.charset,  p.compatibilityMode, p.tlsVersion,
            false,     false,      QString(),     QString()};
}

OssConfig configFromProfile(const OssProfile& p)
{
    return {p.name,       p.endpoint,   p.accessKeyId,  p.accessKeySecret,
            p.bucketName, p.uploadPath, p.customDomain, false,
            false,        QString(),    QString()};
}

// The position of the first record with that exact, case-sensitive name, or -1; later records
// sharing the name are never found.
template <typename Config>
int indexOfName(const QList<Config>& list, const QString& name)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].name == name)
            return i;
    }
    return -1;
}

// An unknown name yields a default-constructed record rather than an error, so the return value
// alone does not tell whether the name existed.
template <typename Config>
Config configNamed(const QList<Config>& list, const QString& name)
{
    const int index = indexOfName(list, name);
    return index >= 0 ? list[index] : Config();
}

// The first flagged record; with none flagged, the first record; with an empty list, a
// default-constructed one. After a migration in which no profile name matched the current one, the
// first profile acts as the default.
template <typename Config>
Config defaultConfigOf(const QList<Config>& list)
{
    for (const Config& config : list) {
        if (config.is_default)
            return config;
    }
    return list.isEmpty() ? Config() : list.first();
}

template <typename Config>
QStringList namesOf(const QList<Config>& list)
{
    QStringList names;
    for (const Config& config : list)
        names << config.name;
    return names;
}

template <typename Config>
void clearDefaults(QList<Config>& list)
{
    for (Config& config : list)
        config.is_default = false;
}

// A missing or non-array key gives an empty list; an element that is not an object becomes a
// record read from an empty object, with every field at its fallback.
template <typename Config, typename FromJson>
QList<Config> configsFromJson(const QJsonObject& root, const char* key, FromJson fromJson)
{
    QList<Config> list;
    const QJsonArray array = root.value(QLatin1String(key)).toArray();
    for (const QJsonValue& element : array)
        list.append(fromJson(element.toObject()));
    return list;
}

template <typename Config, typename ToJson>
QJsonArray configsToJson(const QList<Config>& list, ToJson toJson)
{
    QJsonArray array;
    for (const Config& config : list)
        array.append(toJson(config));
    return array;
}

}  // namespace

UploadConfigManager* UploadConfigManager::instance()
{
    if (!s_instance)
        s_instance = new UploadConfigManager();
    return s_instance;
}

void UploadConfigManager::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

UploadConfigManager::UploadConfigManager()
{
    // The folder is made before loading so the first save can write into it; a failing mkpath is
    // not reported here.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QStringLiteral("/Vextora");
    QDir().mkpath(folder);
    m_filePath = folder + QStringLiteral("/upload_configs.json");
    load();
    // COS records play no part in this test. Worked case: a damaged file leaves every list empty,
    // so migration runs, and the first save, from migration or the placeholders, moves the damaged
    // file aside before writing.
    if (m_ftpConfigs.isEmpty() && m_ossConfigs.isEmpty())
        migrateFromSettings();
    // Runs last, so migrated records count and only kinds that are still empty get a placeholder.
    addMissingDefaultEntries();
}

void UploadConfigManager::load()
{
    // Everything is reset first, so a missing file leaves empty lists and the "oss" method.
    m_ftpConfigs.clear();
    m_ossConfigs.clear();
    m_cosConfigs.clear();
    m_defaultUploadMethod = QStringLiteral("oss");
    // A missing file is not damage: nothing is moved aside and the first save simply creates it.
    if (!QFileInfo::exists(m_filePath))
        return;

    QFile file(m_filePath);
    QString damage;
    QJsonDocument document;
    // A FIFO would hold the start in open() for ever and a device might never end: what is
    // no regular file is never opened, only moved aside like any damaged file.
    if (isSpecialFile(m_filePath)) {
        damage = QStringLiteral("no regular file");
    } else if (!file.open(QIODevice::ReadOnly)) {
        damage = file.errorString();
    } else {
        QJsonParseError parseError;
        document = QJsonDocument::fromJson(file.readAll(), &parseError);
        file.close();
        if (parseError.error != QJsonParseError::NoError)
            damage = parseError.errorString();
        else if (!document.isObject())
            damage = QStringLiteral("top level is not an object");
    }
    // Any cause counts, a refused open included; load() returns with empty lists and the file
    // stays untouched until save() moves it aside.
    if (!damage.isEmpty()) {
        // Keep the content: it is moved aside before the first write replaces it.
        m_damagedFilePending = true;
        qCWarning(lcMain) << "Upload configuration file" << m_filePath << "is damaged (" << damage
                          << "); starting with default configurations";
        return;
    }

    const QJsonObject root = document.object();
    const QJsonValue method = root.value(QLatin1String("default_upload_method"));
    if (method.isString())
        m_defaultUploadMethod = method.toString();
    m_ftpConfigs = configsFromJson<FtpConfig>(root, "ftp_configs", &ftpConfigFromJson);
    m_ossConfigs = configsFromJson<OssConfig>(root, "oss_configs", &ossConfigFromJson);
    m_cosConfigs = configsFromJson<CosConfig>(root, "cos_configs", &cosConfigFromJson);
}

bool UploadConfigManager::moveDamagedFileAside()
{
    // If the file has vanished since load(), there is nothing to keep and the write may go ahead.
    if (!QFileInfo::exists(m_filePath)) {
        m_damagedFilePending = false;
        return true;
    }
    QString target;
    // On failure the pending flag stays set, so every later save() tries the move again and none
    // overwrites the old content.
    if (!keepDamagedFile(m_filePath, DamagedFileKeeping::Move, &target)) {
        m_lastError = QStringLiteral("保存损坏的配置文件失败：无法重命名为 %1").arg(target);
        qCWarning(lcMain) << "Could not move the damaged upload configuration file aside to"
                          << target << "; not overwriting it";
        return false;
    }
    m_damagedFilePending = false;
    qCWarning(lcMain) << "Damaged upload configuration file moved aside to" << target;
    return true;
}

bool UploadConfigManager::save()
{
    // The whole file is rebuilt from all three lists on every call, so a change to one kind
    // rewrites the others as they stand in memory.
    QJsonObject root;
    root.insert(QLatin1String("default_upload_method"), m_defaultUploadMethod);
    root.insert(QLatin1String("ftp_configs"), configsToJson(m_ftpConfigs, &ftpConfigToJson));
    root.insert(QLatin1String("oss_configs"), configsToJson(m_ossConfigs, &ossConfigToJson));
    root.insert(QLatin1String("cos_configs"), configsToJson(m_cosConfigs, &cosConfigToJson));
    root.insert(QLatin1String("version"), 1);
    root.insert(QLatin1String("updated_at"), now());

    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // Order matters: the damaged file is moved before writing, and a failed move stops the save
    // with m_lastError already set.
    if (m_damagedFilePending && !moveDamagedFileAside())
        return false;

    QString error;
    if (writePrivateFile(m_filePath, QJsonDocument(root).toJson(QJsonDocument::Indented), &error))
        return true;
    // In this file m_lastError is set only on failure; a later success leaves the old message in
    // place.
    m_lastError = QStringLiteral("写入配置文件失败：%1").arg(error);
    qCWarning(lcMain) << "Could not write" << m_filePath << ":" << error;
    return false;
}

template <typename Config>
bool UploadConfigManager::saveOrRestore(QList<Config>& list, const QList<Config>& before)
{
    // Only the list passed in is rolled back; the other lists and m_defaultUploadMethod are not
    // touched.
    if (save())
        return true;
    list = before;
    return false;
}

void UploadConfigManager::migrateFromSettings()
{
    SettingsManager* settings = SettingsManager::instance();
    const QString currentFtp = settings->currentFtpProfile();
    const QString currentOss = settings->currentOssProfile();

    // A profile is flagged as default when its name equals the current profile name; if none
    // matches, none is flagged.
    for (const QString& name : settings->ftpProfileNames()) {
        FtpConfig config = configFromProfile(settings->loadFtpProfile(name));
        config.is_default = name == currentFtp;
        m_ftpConfigs.append(config);
    }
    for (const QString& name : settings->ossProfileNames()) {
        OssConfig config = configFromProfile(settings->loadOssProfile(name));
        config.is_default = name == currentOss;
        m_ossConfigs.append(config);
    }
    // The result of save() is not checked: migrated records stay in memory even when the file
    // cannot be written.
    if (!m_ftpConfigs.isEmpty() || !m_ossConfigs.isEmpty())
        save();
}

// Every kind keeps at least one configuration. The entries stay in memory even when the
// file cannot be written, so the program still works. One write covers all added entries.
void UploadConfigManager::addMissingDefaultEntries()
{
    bool added = false;
    if (m_ftpConfigs.isEmpty()) {
        FtpConfig config;
        config.name = QStringLiteral("默认FTP配置");
        // The FTP placeholder points at the root directory; its other fields keep FtpConfig's
        // defaults.
        config.remote_dir = QStringLiteral("/");
        config.is_default = true;
        m_ftpConfigs.append(config);
        added = true;
    }
    if (m_ossConfigs.isEmpty()) {
        OssConfig config;
        config.name = QStringLiteral("默认OSS配置");
        config.is_default = true;
        m_ossConfigs.append(config);
        added = true;
    }
    if (m_cosConfigs.isEmpty()) {
        CosConfig config;
        config.name = QStringLiteral("默认COS配置");
        config.is_default = true;
        m_cosConfigs.append(config);
        added = true;
    }
    // Written only when something was added, so an intact file that already has all three kinds is
    // not rewritten at start-up.
    if (added)
        save();
}

template <typename Config>
bool UploadConfigManager::saveConfig(QList<Config>& list, const Config& config)
{
    // The snapshot is taken before any flag is cleared, so a failed write also restores the other
    // records' is_default.
    const QList<Config> before = list;
    const QString timestamp = now();
    Config copy = config;
    const int index = indexOfName(list, config.name);
    // When replacing, created_at comes from the caller's record and is filled in only when empty.
    // Saving with is_default false clears the flag on this entry too, and the list may then hold
    // no flagged record.
    if (index >= 0) {
        copy.updated_at = timestamp;
        if (copy.created_at.isEmpty())
            copy.created_at = timestamp;
        if (copy.is_default)
            clearDefaults(list);
        list[index] = copy;
    } else {
        copy.created_at = timestamp;
        copy.updated_at = timestamp;
        // When adding, the first record of an empty list always becomes the default. Example:
        // saving "A" with is_default false into an empty list stores it with is_default true.
        if (copy.is_default || list.isEmpty()) {
            clearDefaults(list);
            copy.is_default = true;
        }
        list.append(copy);
    }
    return saveOrRestore(list, before);
}

template <typename Config>
bool UploadConfigManager::deleteConfig(QList<Config>& list, const QString& name)
{
    const QList<Config> before = list;
    const int index = indexOfName(list, name);
    // An unknown name changes nothing, but the file is still written and the result is that of
    // save().
    if (index >= 0) {
        const bool wasDefault = list[index].is_default;
        list.removeAt(index);
        // The default passes to the first remaining record. Deleting the only record leaves the
        // list empty, since placeholders are added only by the constructor.
        if (wasDefault && !list.isEmpty())
            list.first().is_default = true;
    }
    return saveOrRestore(list, before);
}

template <typename Config>
bool UploadConfigManager::renameConfig(QList<Config>& list, const QString& oldName,
                                       const QString& newName)
{
    const int index = indexOfName(list, oldName);
    if (index < 0)
        return false;
    const QList<Config> before = list;
    // newName is not checked against the other records; if it duplicates one, name lookups find
    // whichever comes first.
    list[index].name = newName;
    list[index].updated_at = now();
    return saveOrRestore(list, before);
}

template <typename Config>
bool UploadConfigManager::setDefaultConfig(QList<Config>& list, const QString& name)
{
    if (indexOfName(list, name) < 0)
        return false;
    const QList<Config> before = list;
    const QString timestamp = now();
    // Every other record loses its flag, and only the new default gets a fresh updated_at.
    for (Config& config : list) {
        config.is_default = config.name == name;
        if (config.is_default)
            config.updated_at = timestamp;
    }
    return saveOrRestore(list, before);
}

QList<FtpConfig> UploadConfigManager::ftpConfigs() const
{
    return m_ftpConfigs;
}
QList<OssConfig> UploadConfigManager::ossConfigs() const
{
    return m_ossConfigs;
}
QList<CosConfig> UploadConfigManager::cosConfigs() const
{
    return m_cosConfigs;
}

QStringList UploadConfigManager::ftpConfigNames() const
{
    return namesOf(m_ftpConfigs);
}
QStringList UploadConfigManager::ossConfigNames() const
{
    return namesOf(m_ossConfigs);
}
QStringList UploadConfigManager::cosConfigNames() const
{
    return namesOf(m_cosConfigs);
}

FtpConfig UploadConfigManager::ftpConfig(const QString& name) const
{
    return configNamed(m_ftpConfigs, name);
}

OssConfig UploadConfigManager::ossConfig(const QString& name) const
{
    return configNamed(m_ossConfigs, name);
}

CosConfig UploadConfigManager::cosConfig(const QString& name) const
{
    return configNamed(m_cosConfigs, name);
}

FtpConfig UploadConfigManager::defaultFtpConfig() const
{
    return defaultConfigOf(m_ftpConfigs);
}
OssConfig UploadConfigManager::defaultOssConfig() const
{
    return defaultConfigOf(m_ossConfigs);
}
CosConfig UploadConfigManager::defaultCosConfig() const
{
    return defaultConfigOf(m_cosConfigs);
}

bool UploadConfigManager::saveFtpConfig(const FtpConfig& config)
{
    return saveConfig(m_ftpConfigs, config);
}

bool UploadConfigManager::saveOssConfig(const OssConfig& config)
{
    return saveConfig(m_ossConfigs, config);
}

bool UploadConfigManager::saveCosConfig(const CosConfig& config)
{
    return saveConfig(m_cosConfigs, config);
}

bool UploadConfigManager::deleteFtpConfig(const QString& name)
{
    return deleteConfig(m_ftpConfigs, name);
}

bool UploadConfigManager::deleteOssConfig(const QString& name)
{
    return deleteConfig(m_ossConfigs, name);
}

bool UploadConfigManager::deleteCosConfig(const QString& name)
{
    return deleteConfig(m_cosConfigs, name);
}

bool UploadConfigManager::renameFtpConfig(const QString& oldName, const QString& newName)
{
    return renameConfig(m_ftpConfigs, oldName, newName);
}

bool UploadConfigManager::renameOssConfig(const QString& oldName, const QString& newName)
{
    return renameConfig(m_ossConfigs, oldName, newName);
}

bool UploadConfigManager::renameCosConfig(const QString& oldName, const QString& newName)
{
    return renameConfig(m_cosConfigs, oldName, newName);
}

bool UploadConfigManager::setDefaultFtpConfig(const QString& name)
{
    return setDefaultConfig(m_ftpConfigs, name);
}

bool UploadConfigManager::setDefaultOssConfig(const QString& name)
{
    return setDefaultConfig(m_ossConfigs, name);
}

bool UploadConfigManager::setDefaultCosConfig(const QString& name)
{
    return setDefaultConfig(m_cosConfigs, name);
}

QString UploadConfigManager::defaultUploadMethod() const
{
    return m_defaultUploadMethod;
}

// Any text is accepted; on a failed write the previous method is restored.
bool UploadConfigManager::setDefaultUploadMethod(const QString& method)
{
    const QString before = m_defaultUploadMethod;
    m_defaultUploadMethod = method;
    if (save())
        return true;
    m_defaultUploadMethod = before;
    return false;
}

bool UploadConfigManager::hasFtpConfigs() const
{
    return !m_ftpConfigs.isEmpty();
}
bool UploadConfigManager::hasOssConfigs() const
{
    return !m_ossConfigs.isEmpty();
}
bool UploadConfigManager::hasCosConfigs() const
{
    return !m_cosConfigs.isEmpty();
}

QString UploadConfigManager::configFilePath() const
{
    return m_filePath;
}

QString UploadConfigManager::lastError() const
{
    return m_lastError;
}
