// The older form of the upload settings in settings.ini: the single groups FTP and OSS, the
// method keys of General and the profile arrays FTP_Profiles and OSS_Profiles. Secrets are clear
// text here; only the one-time carry-over into upload_configs.json reads this form.
#include "core/SettingsManager.h"

#include <QVariantList>

#include "core/SettingsGroup.h"

namespace {

// General holds the method keys and the current-profile key of both kinds.
const QString kGeneral = QStringLiteral("General");
const QString kFtpGroup = QStringLiteral("FTP");
const QString kOssGroup = QStringLiteral("OSS");
// Given to the profile made from a lone group, and returned as the current profile when General
// stores none.
const QString kDefaultProfileName = QStringLiteral("默认");

// One field of a legacy record: its key inside a profile entry, its key in the single group,
// and the value read when the key is missing.
struct Field
{
    // Written after the entry number inside the array group, so "host" in entry 2 becomes
    // "2/host".
    QString profileKey;
    // Used when the legacy data is read or written as a single group, that is with entry 0.
    QString groupKey;
    // Returned in place of a missing key in both forms, so an FTP port never written reads "21"
    // and passive mode reads true.
    QVariant defaultValue;
};

// Layout of one kind of profile; the fields follow "name" in this order.
struct ProfileSchema
{
    // Group that holds the numbered entries and their size key.
    QString arrayGroup;
    // Key in General naming the current profile of this kind.
    QString currentKey;
    // The order of this list is the contract for every QVariantList in this file: index i of a
    // value list belongs to fields[i].
    QList<Field> fields;
};

// Built on the first call and shared afterwards; the eleven fields must stay in the order
// ftpValues and ftpProfileFrom use.
const ProfileSchema& ftpSchema()
{
    static const ProfileSchema schema{
        QStringLiteral("FTP_Profiles"),
        QStringLiteral("CurrentFtpProfile"),
        {{QStringLiteral("host"), QStringLiteral("Host"), QString()},
         {QStringLiteral("port"), QStringLiteral("Port"), QStringLiteral("21")},
         {QStringLiteral("username"), QStringLiteral("Username"), QString()},
         {QStringLiteral("password"), QStringLiteral("Password"), QString()},
         {QStringLiteral("remoteDir"), QStringLiteral("RemoteDir"), QStringLiteral("/")},
         {QStringLiteral("baseUrl"), QStringLiteral("BaseUrl"), QString()},
         {QStringLiteral("protocol"), QStringLiteral("Protocol"), QStringLiteral("ftp")},
         {QStringLiteral("passiveMode"), QStringLiteral("PassiveMode"), true},
         {QStringLiteral("charset"), QStringLiteral("Charset"), QStringLiteral("UTF-8")},
         {QStringLiteral("compatibilityMode"), QStringLiteral("CompatibilityMode"), false},
         {QStringLiteral("tlsVersion"), QStringLiteral("TlsVersion"), QStringLiteral("none")}}};
    return schema;
}

// Six OSS fields, all defaulting to empty strings; their order must match ossValues and
// ossProfileFrom.
const ProfileSchema& ossSchema()
{
    static const ProfileSchema schema{
        QStringLiteral("OSS_Profiles"),
        QStringLiteral("CurrentOssProfile"),
        {{QStringLiteral("endpoint"), QStringLiteral("Endpoint"), QString()},
         {QStringLiteral("accessKeyId"), QStringLiteral("AccessKeyId"), QString()},
         {QStringLiteral("accessKeySecret"), QStringLiteral("AccessKeySecret"), QString()},
         {QStringLiteral("bucketName"), QStringLiteral("BucketName"), QString()},
         {QStringLiteral("uploadPath"), QStringLiteral("UploadPath"), QString()},
         {QStringLiteral("customDomain"), QStringLiteral("CustomDomain"), QString()}}};
    return schema;
}

// Flattens a profile into schema order without its name, which the array keeps under its own
// "name" key.
QVariantList ftpValues(const FtpProfile& p)
{
    return {p.host,     p.port,        p.username, p.password,          p.remoteDir, p.baseUrl,
            p.protocol, p.passiveMode, p.charset,  p.compatibilityMode, p.tlsVersion};
}

// Needs at least eleven values in schema order, as readFields gives; indexes 7 and 9 are the two
// bools.
FtpProfile ftpProfileFrom(const QString& name, const QVariantList& v)
{
    // The name comes first because FtpProfile is initialized in member order, name before host.
    return {name,
            v[0].toString(),
            v[1].toString(),
            v[2].toString(),
            v[3].toString(),
            v[4].toString(),
            v[5].toString(),
            v[6].toString(),
            v[7].toBool(),
            v[8].toString(),
            v[9].toBool(),
            v[10].toString()};
}

// Schema order without the name, as for the FTP values.
QVariantList ossValues(const OssProfile& p)
{
    return {p.endpoint,   p.accessKeyId, p.accessKeySecret,
            p.bucketName, p.uploadPath,  p.customDomain};
}

// Needs at least six values; the name again leads the OssProfile initializer.
OssProfile ossProfileFrom(const QString& name, const QVariantList& v)
{
    return {name,
            v[0].toString(),
            v[1].toString(),
            v[2].toString(),
            v[3].toString(),
            v[4].toString(),
            v[5].toString()};
}

// Entry 3 and field "port" give "3/port"; the first entry is numbered 1.
QString entryKey(int entry, const QString& field)
{
    return QString::number(entry) + QLatin1Char('/') + field;
}

// The name key first, then one key per field, so the lists for two entries line up index by index;
// deleteProfile relies on this to copy entry N+1 onto N.
QStringList entryKeys(const ProfileSchema& schema, int entry)
{
    QStringList keys{entryKey(entry, QStringLiteral("name"))};
    for (const Field& field : schema.fields)
        keys << entryKey(entry, field.profileKey);
    return keys;
}

int arraySize(const SettingsGroup& array)
{
    // A missing size key gives 0, so an array that was never written reads as empty.
    return array.number(QStringLiteral("size"), 0);
}

// Lowest entry number whose name equals `name`, or 0.
int findEntry(const SettingsGroup& array, const QString& name)
{
    // Searches entries 1 through size only; keys under a higher number are never seen.
    const int size = arraySize(array);
    for (int entry = 1; entry <= size; ++entry) {
        // With duplicate names the first, lowest-numbered match wins.
        if (array.text(entryKey(entry, QStringLiteral("name"))) == name)
            return entry;
    }
    // 0 can serve as "not found" because real entries start at 1.
    return 0;
}

// values must hold at least schema.fields.size() items; the name key is not written here.
void writeFields(SettingsGroup& array, const ProfileSchema& schema, int entry,
                 const QVariantList& values)
{
    for (int i = 0; i < schema.fields.size(); ++i)
        array.set(entryKey(entry, schema.fields[i].profileKey), values[i]);
}

// Updates in place when the name exists, otherwise appends. Example: size 2 and a new name give
// entry 3, size becomes 3, and the name and fields are written under "3/".
void saveProfile(const QString& path, const ProfileSchema& schema, const QString& name,
                 const QVariantList& values)
{
    SettingsGroup array(path, schema.arrayGroup, SettingsGroup::Access::Write);
    int entry = findEntry(array, name);
    if (entry == 0) {
        entry = arraySize(array) + 1;
        array.set(QStringLiteral("size"), entry);
        // An empty name is appended like any other, but profileNames later leaves it out of the
        // list.
        array.set(entryKey(entry, QStringLiteral("name")), name);
    }
    writeFields(array, schema, entry, values);
}

// Closes the gap by copying each later entry one place down. Example: with size 3, deleting entry
// 1 copies 2 onto 1 and 3 onto 2, drops entry 3 and sets size to 2.
void deleteProfile(const QString& path, const ProfileSchema& schema, const QString& name)
{
    SettingsGroup array(path, schema.arrayGroup, SettingsGroup::Access::Write);
    const int found = findEntry(array, name);
    if (found == 0)
        return;
    const int size = arraySize(array);
    for (int entry = found; entry < size; ++entry) {
        const QStringList from = entryKeys(schema, entry + 1);
        const QStringList to = entryKeys(schema, entry);
        for (int i = 0; i < from.size(); ++i) {
            // A key missing in the source is removed from the target, so the target does not keep
            // its old value where the source would read as a default.
            if (array.contains(from[i]))
                array.set(to[i], array.value(from[i]));
            else
                array.remove(to[i]);
        }
    }
    // Drops the last entry, whose fields now also sit one number lower.
    array.remove(QString::number(size));
    // When the deleted entry is the last one, the loop runs zero times and only this removal and
    // the smaller size apply.
    array.set(QStringLiteral("size"), size - 1);
}

QStringList profileNames(const QString& path, const ProfileSchema& schema)
{
    // Opened for reading only.
    const SettingsGroup array(path, schema.arrayGroup);
    QStringList names;
    const int size = arraySize(array);
    for (int entry = 1; entry <= size; ++entry) {
        const QString name = array.text(entryKey(entry, QStringLiteral("name")));
        // Entries whose name reads empty are skipped, so the list can be shorter than size.
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// Entry N's fields, or with N = 0 the single group's keys; missing keys read as defaults.
QVariantList readFields(const SettingsGroup& group, const ProfileSchema& schema, int entry)
{
    QVariantList values;
    for (const Field& field : schema.fields) {
        // Entry 0 selects the capitalized single-group key, any other entry the numbered profile
        // key.
        const QVariant stored =
            group.value(entry == 0 ? field.groupKey : entryKey(entry, field.profileKey));
        // A stored empty string is a valid variant and is kept; only an invalid variant, which
        // marks a missing key here, takes the field's default.
        values << (stored.isValid() ? stored : field.defaultValue);
    }
    return values;
}

// The named entry's fields; empty when no entry has the name.
QVariantList loadProfileValues(const QString& path, const ProfileSchema& schema,
                               const QString& name)
{
    const SettingsGroup array(path, schema.arrayGroup);
    const int entry = findEntry(array, name);
    // An empty list is the not-found signal the callers test; a found entry always yields one
    // value per field, so it is never empty.
    return entry == 0 ? QVariantList() : readFields(array, schema, entry);
}

QVariantList loadGroupValues(const QString& path, const QString& groupName,
                             const ProfileSchema& schema)
{
    // Entry 0 makes readFields use the single group's keys.
    return readFields(SettingsGroup(path, groupName), schema, 0);
}

void saveGroupValues(const QString& path, const QString& groupName, const ProfileSchema& schema,
                     const QVariantList& values)
{
    // Every field is written, so earlier values in the group are replaced, empty strings included.
    SettingsGroup group(path, groupName, SettingsGroup::Access::Write);
    for (int i = 0; i < schema.fields.size(); ++i)
        group.set(schema.fields[i].groupKey, values[i]);
}

// One key of a single group, with the default of its field.
QVariant groupValue(const QString& path, const QString& groupName, const ProfileSchema& schema,
                    const QString& groupKey)
{
    // Only a missing key falls through to the schema default.
    const QVariant stored = SettingsGroup(path, groupName).value(groupKey);
    if (stored.isValid())
        return stored;
    for (const Field& field : schema.fields) {
        if (field.groupKey == groupKey)
            return field.defaultValue;
    }
    // A key not in the schema gives an invalid QVariant, which converts to an empty string or
    // false.
    return QVariant();
}

QString currentProfile(const QString& path, const ProfileSchema& schema)
{
    // Gives "默认" when General has no key for this kind.
    return SettingsGroup(path, kGeneral).text(schema.currentKey, kDefaultProfileName);
}

void setCurrentProfile(const QString& path, const ProfileSchema& schema, const QString& name)
{
    // The writer is a temporary, so it ends with this statement.
    SettingsGroup(path, kGeneral, SettingsGroup::Access::Write).set(schema.currentKey, name);
}

void renameProfile(const QString& path, const ProfileSchema& schema, const QString& oldName,
                   const QString& newName)
{
    {
        // The inner scope ends this writer before currentProfile and setCurrentProfile open the
        // file again, so the array change is complete first.
        SettingsGroup array(path, schema.arrayGroup, SettingsGroup::Access::Write);
        // An unknown oldName leaves the array alone, yet the current key below still moves if it
        // held oldName.
        if (const int entry = findEntry(array, oldName))
            array.set(entryKey(entry, QStringLiteral("name")), newName);
    }
    // Keeps the current-profile key pointing at the renamed entry; with no match the key is left
    // as it is.
    if (currentProfile(path, schema) == oldName)
        setCurrentProfile(path, schema, newName);
}

// A single group that was never turned into a profile becomes the current profile "默认",
// once: as soon as the array has an entry this does nothing. The first field (host or
// endpoint) must be set.
void convertLoneGroup(const QString& path, const ProfileSchema& schema, const QString& groupName)
{
    // Any entry stops the conversion. After every profile has been deleted size is 0 again, so a
    // later call converts the group once more if its first field is still set.
    if (arraySize(SettingsGroup(path, schema.arrayGroup)) > 0)
        return;
    const QVariantList values = loadGroupValues(path, groupName, schema);
    // values has one item per field, so first() exists; the first field is host or endpoint.
    if (values.first().toString().isEmpty())
        return;
    // The array is empty here, so this appends entry 1.
    saveProfile(path, schema, kDefaultProfileName, values);
    // Replaces whatever CurrentFtpProfile or CurrentOssProfile held, making the converted profile
    // current.
    setCurrentProfile(path, schema, kDefaultProfileName);
}

}  // namespace

void SettingsManager::saveUploadSettings(
    const QString& uploadMethod, const QString& defaultUploadMethod, const QString& ftpHost,
    const QString& ftpPort, const QString& ftpUsername, const QString& ftpPassword,
    const QString& ftpRemoteDir, const QString& ftpBaseUrl, const QString& ftpProtocol,
    bool ftpPassiveMode, const QString& ftpCharset, bool ftpCompatibilityMode,
    const QString& ftpTlsVersion, const QString& ossEndpoint, const QString& ossAccessKeyId,
    const QString& ossAccessKeySecret, const QString& ossBucketName, const QString& ossUploadPath,
    const QString& ossCustomDomain)
{
    {
        // The block ends this writer before saveFtpSettings and saveOssSettings open the file for
        // their own groups.
        SettingsGroup general(settingsFilePath(), kGeneral, SettingsGroup::Access::Write);
        general.set(QStringLiteral("UploadMethod"), uploadMethod);
        general.set(QStringLiteral("DefaultUploadMethod"), defaultUploadMethod);
    }
    saveFtpSettings(ftpHost, ftpPort, ftpUsername, ftpPassword, ftpRemoteDir, ftpBaseUrl,
                    ftpProtocol, ftpPassiveMode, ftpCharset, ftpCompatibilityMode, ftpTlsVersion);
    saveOssSettings(ossEndpoint, ossAccessKeyId, ossAccessKeySecret, ossBucketName, ossUploadPath,
                    ossCustomDomain);
}

void SettingsManager::saveFtpSettings(const QString& host, const QString& port,
                                      const QString& username, const QString& password,
                                      const QString& remoteDir, const QString& baseUrl,
                                      const QString& protocol, bool passiveMode,
                                      const QString& charset, bool compatibilityMode,
                                      const QString& tlsVersion)
{
    // The FtpProfile is built only to reuse ftpValues, which drops its empty name.
    saveGroupValues(settingsFilePath(), kFtpGroup, ftpSchema(),
                    ftpValues({QString(), host, port, username, password, remoteDir, baseUrl,
                               protocol, passiveMode, charset, compatibilityMode, tlsVersion}));
}

void SettingsManager::saveOssSettings(const QString& endpoint, const QString& accessKeyId,
                                      const QString& accessKeySecret, const QString& bucketName,
                                      const QString& uploadPath, const QString& customDomain)
{
    // Built the same way, with the empty name dropped by ossValues.
    saveGroupValues(settingsFilePath(), kOssGroup, ossSchema(),
                    ossValues({QString(), endpoint, accessKeyId, accessKeySecret, bucketName,
                               uploadPath, customDomain}));
}

void SettingsManager::setDefaultUploadMethod(const QString& method)
{
    SettingsGroup(settingsFilePath(), kGeneral, SettingsGroup::Access::Write)
        .set(QStringLiteral("DefaultUploadMethod"), method);
}

QString SettingsManager::defaultUploadMethod() const
{
    // A missing key gives "oss".
    return SettingsGroup(settingsFilePath(), kGeneral)
        .text(QStringLiteral("DefaultUploadMethod"), QStringLiteral("oss"));
}

QString SettingsManager::uploadMethod() const
{
    // UploadMethod is read only by loadUploadSettings, and there only when DefaultUploadMethod
    // reads empty.
    return defaultUploadMethod();
}

void SettingsManager::loadUploadSettings(QString& uploadMethod, QString& defaultUploadMethod,
                                         QString& ftpHost, QString& ftpPort, QString& ftpUsername,
                                         QString& ftpPassword, QString& ftpRemoteDir,
                                         QString& ftpBaseUrl, QString& ftpProtocol,
                                         bool& ftpPassiveMode, QString& ftpCharset,
                                         bool& ftpCompatibilityMode, QString& ftpTlsVersion,
                                         QString& ossEndpoint, QString& ossAccessKeyId,
                                         QString& ossAccessKeySecret, QString& ossBucketName,
                                         QString& ossUploadPath, QString& ossCustomDomain) const
{
    {
        const SettingsGroup general(settingsFilePath(), kGeneral);
        defaultUploadMethod =
            general.text(QStringLiteral("DefaultUploadMethod"), QStringLiteral("oss"));
        // Example: a file with only UploadMethod=ftp gives "oss" for both, because the missing
        // DefaultUploadMethod takes the default "oss", which is not empty.
        uploadMethod = defaultUploadMethod;
        if (uploadMethod.isEmpty())
            uploadMethod = general.text(QStringLiteral("UploadMethod"), QStringLiteral("oss"));
    }
    loadFtpSettings(ftpHost, ftpPort, ftpUsername, ftpPassword, ftpRemoteDir, ftpBaseUrl,
                    ftpProtocol, ftpPassiveMode, ftpCharset, ftpCompatibilityMode, ftpTlsVersion);
    loadOssSettings(ossEndpoint, ossAccessKeyId, ossAccessKeySecret, ossBucketName, ossUploadPath,
                    ossCustomDomain);
}

void SettingsManager::loadFtpSettings(QString& host, QString& port, QString& username,
                                      QString& password, QString& remoteDir, QString& baseUrl,
                                      QString& protocol, bool& passiveMode, QString& charset,
                                      bool& compatibilityMode, QString& tlsVersion) const
{
    // One reading of the group with defaults filled in, then spread over the out-parameters; the
    // empty name is unused.
    const FtpProfile p =
        ftpProfileFrom(QString(), loadGroupValues(settingsFilePath(), kFtpGroup, ftpSchema()));
    host = p.host;
    port = p.port;
    username = p.username;
    password = p.password;
    remoteDir = p.remoteDir;
    baseUrl = p.baseUrl;
    protocol = p.protocol;
    passiveMode = p.passiveMode;
    charset = p.charset;
    compatibilityMode = p.compatibilityMode;
    tlsVersion = p.tlsVersion;
}

void SettingsManager::loadOssSettings(QString& endpoint, QString& accessKeyId,
                                      QString& accessKeySecret, QString& bucketName,
                                      QString& uploadPath, QString& customDomain) const
{
    // Same one-reading pattern for the six OSS values.
    const OssProfile p =
        ossProfileFrom(QString(), loadGroupValues(settingsFilePath(), kOssGroup, ossSchema()));
    endpoint = p.endpoint;
    accessKeyId = p.accessKeyId;
    accessKeySecret = p.accessKeySecret;
    bucketName = p.bucketName;
    uploadPath = p.uploadPath;
    customDomain = p.customDomain;
}

QString SettingsManager::ftpHost() const
{
    return groupValue(settingsFilePath(), kFtpGroup, ftpSchema(), QStringLiteral("Host"))
        .toString();
}

QString SettingsManager::ftpPort() const
{
    // Gives "21" from the schema when the key is missing.
    return groupValue(settingsFilePath(), kFtpGroup, ftpSchema(), QStringLiteral("Port"))
        .toString();
}

QString SettingsManager::ftpUsername() const
{
    return groupValue(settingsFilePath(), kFtpGroup, ftpSchema(), QStringLiteral("Username"))
        .toString();
}

QString SettingsManager::ftpPassword() const
{
    return groupValue(settingsFilePath(), kFtpGroup, ftpSchema(), QStringLiteral("Password"))
        .toString();
}

QString SettingsManager::ftpRemoteDir() const
{
    // Gives "/" when the key is missing.
    return groupValue(settingsFilePath(), kFtpGroup, ftpSchema(), QStringLiteral("RemoteDir"))
        .toString();
}

QString SettingsManager::ftpBaseUrl() const
{
    return groupValue(settingsFilePath(), kFtpGroup, ftpSchema(), QStringLiteral("BaseUrl"))
        .toString();
}

QString SettingsManager::ftpProtocol() const
{
    // Gives "ftp" when the key is missing.
    return groupValue(settingsFilePath(), kFtpGroup, ftpSchema(), QStringLiteral("Protocol"))
        .toString();
}

bool SettingsManager::ftpPassiveMode() const
{
    // Gives true when the key is missing.
    return groupValue(settingsFilePath(), kFtpGroup, ftpSchema(), QStringLiteral("PassiveMode"))
        .toBool();
}

QString SettingsManager::ftpCharset() const
{
    // Gives "UTF-8" when the key is missing.
    return groupValue(settingsFilePath(), kFtpGroup, ftpSchema(), QStringLiteral("Charset"))
        .toString();
}

bool SettingsManager::ftpCompatibilityMode() const
{
    // Gives false when the key is missing.
    return groupValue(settingsFilePath(), kFtpGroup, ftpSchema(),
                      QStringLiteral("CompatibilityMode"))
        .toBool();
}

QString SettingsManager::ftpTlsVersion() const
{
    // Gives "none" when the key is missing.
    return groupValue(settingsFilePath(), kFtpGroup, ftpSchema(), QStringLiteral("TlsVersion"))
        .toString();
}

QString SettingsManager::ossEndpoint() const
{
    // Every OSS getter gives an empty string for a missing key, since all OSS defaults are empty.
    return groupValue(settingsFilePath(), kOssGroup, ossSchema(), QStringLiteral("Endpoint"))
        .toString();
}

QString SettingsManager::ossAccessKeyId() const
{
    return groupValue(settingsFilePath(), kOssGroup, ossSchema(), QStringLiteral("AccessKeyId"))
        .toString();
}

QString SettingsManager::ossAccessKeySecret() const
{
    return groupValue(settingsFilePath(), kOssGroup, ossSchema(), QStringLiteral("AccessKeySecret"))
        .toString();
}

QString SettingsManager::ossBucketName() const
{
    return groupValue(settingsFilePath(), kOssGroup, ossSchema(), QStringLiteral("BucketName"))
        .toString();
}

QString SettingsManager::ossUploadPath() const
{
    return groupValue(settingsFilePath(), kOssGroup, ossSchema(), QStringLiteral("UploadPath"))
        .toString();
}

QString SettingsManager::ossCustomDomain() const
{
    return groupValue(settingsFilePath(), kOssGroup, ossSchema(), QStringLiteral("CustomDomain"))
        .toString();
}

QString SettingsManager::currentFtpProfile() const
{
    return currentProfile(settingsFilePath(), ftpSchema());
}

QString SettingsManager::currentOssProfile() const
{
    return currentProfile(settingsFilePath(), ossSchema());
}

void SettingsManager::setCurrentFtpProfile(const QString& name)
{
    setCurrentProfile(settingsFilePath(), ftpSchema(), name);
}

void SettingsManager::setCurrentOssProfile(const QString& name)
{
    setCurrentProfile(settingsFilePath(), ossSchema(), name);
}

bool SettingsManager::hasFtpProfiles() const
{
    // Reads size only and runs no conversion, so a lone FTP group with a host still gives false
    // until a listing or load converts it.
    return arraySize(SettingsGroup(settingsFilePath(), ftpSchema().arrayGroup)) > 0;
}

bool SettingsManager::hasOssProfiles() const
{
    return arraySize(SettingsGroup(settingsFilePath(), ossSchema().arrayGroup)) > 0;
}

void SettingsManager::saveFtpProfile(const FtpProfile& profile)
{
    // The profile's own name is the lookup key; the value order comes from ftpValues.
    saveProfile(settingsFilePath(), ftpSchema(), profile.name, ftpValues(profile));
}

void SettingsManager::saveOssProfile(const OssProfile& profile)
{
    saveProfile(settingsFilePath(), ossSchema(), profile.name, ossValues(profile));
}

void SettingsManager::deleteFtpProfile(const QString& name)
{
    deleteProfile(settingsFilePath(), ftpSchema(), name);
}

void SettingsManager::deleteOssProfile(const QString& name)
{
    deleteProfile(settingsFilePath(), ossSchema(), name);
}

void SettingsManager::renameFtpProfile(const QString& oldName, const QString& newName)
{
    renameProfile(settingsFilePath(), ftpSchema(), oldName, newName);
}

void SettingsManager::renameOssProfile(const QString& oldName, const QString& newName)
{
    renameProfile(settingsFilePath(), ossSchema(), oldName, newName);
}

void SettingsManager::migrateLegacyFtpSettings()
{
    // Repeated calls do nothing once FTP_Profiles has an entry.
    convertLoneGroup(settingsFilePath(), ftpSchema(), kFtpGroup);
}

void SettingsManager::migrateLegacyOssSettings()
{
    convertLoneGroup(settingsFilePath(), ossSchema(), kOssGroup);
}

QStringList SettingsManager::ftpProfileNames()
{
    // The conversion may write the array and General before the names are read.
    migrateLegacyFtpSettings();
    return profileNames(settingsFilePath(), ftpSchema());
}

QStringList SettingsManager::ossProfileNames()
{
    migrateLegacyOssSettings();
    return profileNames(settingsFilePath(), ossSchema());
}

FtpProfile SettingsManager::loadFtpProfile(const QString& name)
{
    // Running the conversion first lets a lone group be loaded as "默认" on the first call.
    migrateLegacyFtpSettings();
    const QVariantList values = loadProfileValues(settingsFilePath(), ftpSchema(), name);
    // An unknown name gives a default-constructed FtpProfile with only its name set; its other
    // fields come from FtpProfile itself, not from the schema defaults.
    if (values.isEmpty()) {
        FtpProfile unknown;
        unknown.name = name;
        return unknown;
    }
    return ftpProfileFrom(name, values);
}

OssProfile SettingsManager::loadOssProfile(const QString& name)
{
    migrateLegacyOssSettings();
    const QVariantList values = loadProfileValues(settingsFilePath(), ossSchema(), name);
    // An unknown name gives empty strings in all six fields, which match the OSS schema defaults.
    return values.isEmpty() ? OssProfile{name, {}, {}, {}, {}, {}, {}}
                            : ossProfileFrom(name, values);
}
