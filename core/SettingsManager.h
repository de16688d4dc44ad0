/*
 * Declares the one entry point to the application's INI settings. The constructor is private and
 * copying is deleted, so callers reach it through instance(). Methods are grouped by settings
 * group: a writer, a loader that fills reference out-parameters in the same order as the writer
 * takes them, and single-value getters for callers that need one key. Watermark, Default and
 * Member writers report a failed write through their bool, while the Verification, General and
 * upload writers return nothing. The upload part exists in two shapes, single FTP and OSS groups
 * and named profile arrays; the profile list and load methods convert a lone group before reading,
 * so they are not const.
 */
#pragma once
#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>

#include "core/FtpProfile.h"
#include "core/OssProfile.h"

// The one accessor of settings.ini (home folder + "/Vextora/settings.ini", INI format).
// It keeps no state: every call opens the file, works inside one group and closes it again;
// writers flush before they return. Its creation moves aside whatever stands at the path that
// is no regular file, keeps one copy of a file it cannot read as it stands
// (settings.damaged-<time>.ini), and repairs a file with duplicate "[General]" sections.
class SettingsManager
{
public:
    static SettingsManager* instance();
    static void destroyInstance();

    QString settingsFilePath() const;
    int systemThreadCount() const;

    // The writers of the settings page's groups return false when settings.ini could not
    // be written.
    // Group Watermark: the 16 values in this order.
    bool saveWatermarkSettings(bool enabled, bool isTextWatermark, const QString& text,
                               const QString& font, int fontSize, const QColor& textColor,
                               int textOpacity, int position, int offsetX, int offsetY,
                               const QString& imagePath, int imageOpacity, int imageSize,
                               int imagePosition, int imageOffsetX, int imageOffsetY);
    void loadWatermarkSettings(bool& enabled, bool& isTextWatermark, QString& text, QString& font,
                               int& fontSize, QColor& textColor, int& textOpacity, int& position,
                               int& offsetX, int& offsetY, QString& imagePath, int& imageOpacity,
                               int& imageSize, int& imagePosition, int& imageOffsetX,
                               int& imageOffsetY) const;

    // Group Default. An empty stored save path reads as defaultSavePathText().
    static QString defaultSavePathText();
    bool saveDefaultSettings(const QString& savePath, int quality, const QString& format,
                             bool keepMetadata);
    void loadDefaultSettings(QString& savePath, int& quality, QString& format,
                             bool& keepMetadata) const;
    QString defaultSavePath() const;
    int defaultQuality() const;
    int defaultScale() const;
    QString defaultFormat() const;
    bool keepMetadata() const;

    // Group Member.
    bool saveMemberSettings(int conversionThreads, int uploadThreads, bool cloudUploadEnabled,
                            bool batchDownloadEnabled);
    void loadMemberSettings(int& conversionThreads, int& uploadThreads, bool& cloudUploadEnabled,
                            bool& batchDownloadEnabled) const;
    int conversionThreads() const;
    int uploadThreads() const;
    bool isCloudUploadEnabled() const;

    // Group Verification.
    int verificationCount() const;
    QDate verificationLastDate() const;
    void saveVerificationState(int count, const QDate& date);

    // Group General.
    QString lastOpenDir() const;
    void setLastOpenDir(const QString& dir);

    // Older upload settings: groups FTP and OSS, the method keys of General.
    void saveUploadSettings(const QString& uploadMethod, const QString& defaultUploadMethod,
                            const QString& ftpHost, const QString& ftpPort,
                            const QString& ftpUsername, const QString& ftpPassword,
                            const QString& ftpRemoteDir, const QString& ftpBaseUrl,
                            const QString& ftpProtocol, bool ftpPassiveMode,
                            const QString& ftpCharset, bool ftpCompatibilityMode,
                            const QString& ftpTlsVersion, const QString& ossEndpoint,
                            const QString& ossAccessKeyId, const QString& ossAccessKeySecret,
                            const QString& ossBucketName, const QString& ossUploadPath,
                            const QString& ossCustomDomain);
    // Overwrites all eleven keys of group FTP, empty strings included; the FTP_Profiles array is
    // left as it is.
    void saveFtpSettings(const QString& host, const QString& port, const QString& username,
                         const QString& password, const QString& remoteDir, const QString& baseUrl,
                         const QString& protocol, bool passiveMode, const QString& charset,
                         bool compatibilityMode, const QString& tlsVersion);
    // Overwrites the six keys of group OSS in the same way, storing the secret as given.
    void saveOssSettings(const QString& endpoint, const QString& accessKeyId,
                         const QString& accessKeySecret, const QString& bucketName,
                         const QString& uploadPath, const QString& customDomain);
    void setDefaultUploadMethod(const QString& method);
    // A missing DefaultUploadMethod key reads as "oss".
    QString defaultUploadMethod() const;
    // Returns what defaultUploadMethod() returns; it does not read the UploadMethod key.
    QString uploadMethod() const;
    // Reads General in one opening, then fills the FTP and OSS values through loadFtpSettings and
    // loadOssSettings.
    void loadUploadSettings(QString& uploadMethod, QString& defaultUploadMethod, QString& ftpHost,
                            QString& ftpPort, QString& ftpUsername, QString& ftpPassword,
                            QString& ftpRemoteDir, QString& ftpBaseUrl, QString& ftpProtocol,
                            bool& ftpPassiveMode, QString& ftpCharset, bool& ftpCompatibilityMode,
                            QString& ftpTlsVersion, QString& ossEndpoint, QString& ossAccessKeyId,
                            QString& ossAccessKeySecret, QString& ossBucketName,
                            QString& ossUploadPath, QString& ossCustomDomain) const;
    // Keys missing from the group take their schema defaults, as the single getters below do.
    void loadFtpSettings(QString& host, QString& port, QString& username, QString& password,
                         QString& remoteDir, QString& baseUrl, QString& protocol, bool& passiveMode,
                         QString& charset, bool& compatibilityMode, QString& tlsVersion) const;
    void loadOssSettings(QString& endpoint, QString& accessKeyId, QString& accessKeySecret,
                         QString& bucketName, QString& uploadPath, QString& customDomain) const;

    // Each getter opens the file for its one key, so reading a whole group this way opens it once
    // per key; the loaders above read a group in one opening.
    QString ftpHost() const;
    QString ftpPort() const;
    QString ftpUsername() const;
    QString ftpPassword() const;
    QString ftpRemoteDir() const;
    QString ftpBaseUrl() const;
    QString ftpProtocol() const;
    bool ftpPassiveMode() const;
    QString ftpCharset() const;
    bool ftpCompatibilityMode() const;
    QString ftpTlsVersion() const;
    QString ossEndpoint() const;
    QString ossAccessKeyId() const;
    QString ossAccessKeySecret() const;
    QString ossBucketName() const;
    QString ossUploadPath() const;
    QString ossCustomDomain() const;

    // Older named profiles: arrays FTP_Profiles and OSS_Profiles.
    QString currentFtpProfile() const;
    // A missing key reads as "默认", whether or not a profile of that name exists in the array.
    QString currentOssProfile() const;
    // The name is stored as given; it is not checked against the array's entries.
    void setCurrentFtpProfile(const QString& name);
    void setCurrentOssProfile(const QString& name);
    // True once the array's size key is above 0.
    bool hasFtpProfiles() const;
    bool hasOssProfiles() const;
    // Adds the profile when no entry has its name, otherwise overwrites that entry's fields.
    void saveFtpProfile(const FtpProfile& profile);
    void saveOssProfile(const OssProfile& profile);
    // Later entries move down one number; an unknown name changes nothing.
    void deleteFtpProfile(const QString& name);
    void deleteOssProfile(const QString& name);
    // If newName is already taken, two entries share it and name lookups find the lower-numbered
    // one.
    void renameFtpProfile(const QString& oldName, const QString& newName);
    void renameOssProfile(const QString& oldName, const QString& newName);
    // Turn a lone FTP/OSS group into the profile "默认" once.
    void migrateLegacyFtpSettings();
    void migrateLegacyOssSettings();
    // Not const: each of these runs the lone-group conversion, which may write settings.ini,
    // before reading.
    QStringList ftpProfileNames();
    QStringList ossProfileNames();
    FtpProfile loadFtpProfile(const QString& name);
    OssProfile loadOssProfile(const QString& name);

private:
    // Private, with copying deleted, so callers go through instance() rather than building their
    // own.
    SettingsManager();
    ~SettingsManager() = default;
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    bool moveNonRegularFileAside();
    void copyDamagedFileAside();
    void repairDuplicateGeneralSections();
};
