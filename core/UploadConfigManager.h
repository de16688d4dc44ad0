#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/CosConfig.h"
#include "core/FtpConfig.h"
#include "core/OssConfig.h"

// Owner of the named FTP/OSS/COS upload configurations and the default upload method,
// persisted in home folder + "/Vextora/upload_configs.json" with enciphered secrets.
// GUI thread only. Every change rewrites the whole file atomically; when that write fails the
// change is undone in memory, the old file stays as it was and the operation returns false
// (lastError() tells why). Lookups return copies.
class UploadConfigManager
{
public:
    static UploadConfigManager* instance();
    static void destroyInstance();

    QList<FtpConfig> ftpConfigs() const;
    QList<OssConfig> ossConfigs() const;
    QList<CosConfig> cosConfigs() const;

    QStringList ftpConfigNames() const;
    QStringList ossConfigNames() const;
    QStringList cosConfigNames() const;

    // First entry of exactly that name, else a default-constructed record (empty name).
    FtpConfig ftpConfig(const QString& name) const;
    OssConfig ossConfig(const QString& name) const;
    CosConfig cosConfig(const QString& name) const;

    // First entry flagged is_default, else the first entry, else a default-constructed record.
    FtpConfig defaultFtpConfig() const;
    OssConfig defaultOssConfig() const;
    CosConfig defaultCosConfig() const;

    // Adds or replaces by name; false when the file could not be written.
    bool saveFtpConfig(const FtpConfig& config);
    bool saveOssConfig(const OssConfig& config);
    bool saveCosConfig(const CosConfig& config);

    // Removes the first entry of that name; a removed default passes its flag to the new first.
    bool deleteFtpConfig(const QString& name);
    bool deleteOssConfig(const QString& name);
    bool deleteCosConfig(const QString& name);

    // False when no entry has the old name (nothing written) or the file could not be written.
    bool renameFtpConfig(const QString& oldName, const QString& newName);
    bool renameOssConfig(const QString& oldName, const QString& newName);
    bool renameCosConfig(const QString& oldName, const QString& newName);

    // False when no entry has the name (flags untouched) or the file could not be written.
    bool setDefaultFtpConfig(const QString& name);
    bool setDefaultOssConfig(const QString& name);
    bool setDefaultCosConfig(const QString& name);

    // "ftp", "oss" or "cos"; "oss" when the file holds none. Stored unchanged, not validated.
    QString defaultUploadMethod() const;
    bool setDefaultUploadMethod(const QString& method);

    bool hasFtpConfigs() const;
    bool hasOssConfigs() const;
    bool hasCosConfigs() const;

    QString configFilePath() const;
    // Why the last failed write failed.
    QString lastError() const;

    // JSON form of the records (snake_case keys, secrets enciphered with "ENC:").
    static QJsonObject ftpConfigToJson(const FtpConfig& config);
    static QJsonObject ossConfigToJson(const OssConfig& config);
    static QJsonObject cosConfigToJson(const CosConfig& config);
    static FtpConfig ftpConfigFromJson(const QJsonObject& json);
    static OssConfig ossConfigFromJson(const QJsonObject& json);
    static CosConfig cosConfigFromJson(const QJsonObject& json);

private:
    UploadConfigManager();
    ~UploadConfigManager() = default;
    UploadConfigManager(const UploadConfigManager&) = delete;
    UploadConfigManager& operator=(const UploadConfigManager&) = delete;

    void load();
    bool save();
    void migrateFromSettings();
    void addMissingDefaultEntries();
    bool moveDamagedFileAside();

    template <typename Config>
    bool saveConfig(QList<Config>& list, const Config& config);
    template <typename Config>
    bool deleteConfig(QList<Config>& list, const QString& name);
    template <typename Config>
    bool renameConfig(QList<Config>& list, const QString& oldName, const QString& newName);
    template <typename Config>
    bool setDefaultConfig(QList<Config>& list, const QString& name);
    template <typename Config>
    bool saveOrRestore(QList<Config>& list, const QList<Config>& before);

    QList<FtpConfig> m_ftpConfigs;
    QList<OssConfig> m_ossConfigs;
    QList<CosConfig> m_cosConfigs;
    QString m_filePath;
    QString m_defaultUploadMethod;
    QString m_lastError;
    bool m_damagedFilePending = false;  // a damaged file must be moved aside before writing
};
