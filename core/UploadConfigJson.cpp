// JSON form of the upload configuration records in upload_configs.json: snake_case keys,
// secrets enciphered. Readers fall back to the record's defaults for missing or mistyped values,
// and accept a secret without the "ENC:" prefix as clear text (a hand-edited file).
#include "core/UploadConfigManager.h"

#include "core/SecretCipher.h"

namespace {

// Gives the value only when the key holds a JSON string; a missing key, null, number or any other
// type yields the fallback. So a port written as the number 21 reads back as the record's default
// port, not "21".
QString textOf(const QJsonObject& json, const char* key, const QString& fallback = QString())
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

// Follows the same rule for flags: only a JSON true or false counts, so a "true" string or a 1
// falls back.
bool flagOf(const QJsonObject& json, const char* key, bool fallback = false)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

// A stored value starting with "ENC:" is passed whole, prefix included, to decryptSecret. Anything
// else, including an empty or missing key, is returned as stored.
QString secretOf(const QJsonObject& json, const char* key)
{
    const QString stored = textOf(json, key);
    return stored.startsWith(QLatin1String("ENC:")) ? decryptSecret(stored) : stored;
}

// The fields that all three kinds share, after the kind's own ones.
template <typename Config>
void writeCommon(QJsonObject& json, const Config& config)
{
    json.insert(QLatin1String("name"), config.name);
    json.insert(QLatin1String("use_source_dir"), config.use_source_dir);
    json.insert(QLatin1String("is_default"), config.is_default);
    json.insert(QLatin1String("created_at"), config.created_at);
    json.insert(QLatin1String("updated_at"), config.updated_at);
}

// Missing or mistyped common fields read as empty text and false, so a record without is_default
// never claims to be the default.
template <typename Config>
void readCommon(const QJsonObject& json, Config& config)
{
    config.name = textOf(json, "name");
    config.use_source_dir = flagOf(json, "use_source_dir");
    config.is_default = flagOf(json, "is_default");
    config.created_at = textOf(json, "created_at");
    config.updated_at = textOf(json, "updated_at");
}

// Where OSS and COS objects go and how their URLs read.
template <typename CloudConfig>
void writePlacement(QJsonObject& json, const CloudConfig& config)
{
    json.insert(QLatin1String("upload_path"), config.upload_path);
    json.insert(QLatin1String("custom_domain"), config.custom_domain);
}

// Both fields fall back to empty text. OSS and COS records share these member names, which lets
// one template serve both.
template <typename CloudConfig>
void readPlacement(const QJsonObject& json, CloudConfig& config)
{
    config.upload_path = textOf(json, "upload_path");
    config.custom_domain = textOf(json, "custom_domain");
}

}  // namespace

// Writes the shared fields first, then FTP's own. Only the password goes through encryptSecret;
// host and user name stay readable in the file. Port is stored as text, which is how
// ftpConfigFromJson reads it back.
QJsonObject UploadConfigManager::ftpConfigToJson(const FtpConfig& config)
{
    QJsonObject json;
    writeCommon(json, config);
    json.insert(QLatin1String("host"), config.host);
    json.insert(QLatin1String("port"), config.port);
    json.insert(QLatin1String("username"), config.username);
    json.insert(QLatin1String("password"), encryptSecret(config.password));
    json.insert(QLatin1String("remote_dir"), config.remote_dir);
    json.insert(QLatin1String("base_url"), config.base_url);
    json.insert(QLatin1String("protocol"), config.protocol);
    json.insert(QLatin1String("passive_mode"), config.passive_mode);
    json.insert(QLatin1String("charset"), config.charset);
    json.insert(QLatin1String("compatibility_mode"), config.compatibility_mode);
    json.insert(QLatin1String("tls_version"), config.tls_version);
    return json;
}

// Only access_key_secret is enciphered; access_key_id is stored as entered.
QJsonObject UploadConfigManager::ossConfigToJson(const OssConfig& config)
{
    QJsonObject json;
    writeCommon(json, config);
    json.insert(QLatin1String("endpoint"), config.endpoint);
    json.insert(QLatin1String("access_key_id"), config.access_key_id);
    json.insert(QLatin1String("access_key_secret"), encryptSecret(config.access_key_secret));
    json.insert(QLatin1String("bucket_name"), config.bucket_name);
    writePlacement(json, config);
    return json;
}

// Only secret_key is enciphered; secret_id, bucket and region are stored as entered.
QJsonObject UploadConfigManager::cosConfigToJson(const CosConfig& config)
{
    QJsonObject json;
    writeCommon(json, config);
    json.insert(QLatin1String("secret_id"), config.secret_id);
    json.insert(QLatin1String("secret_key"), encryptSecret(config.secret_key));
    json.insert(QLatin1String("bucket"), config.bucket);
    json.insert(QLatin1String("region"), config.region);
    writePlacement(json, config);
    return json;
}

// Starts from a default-constructed record, so port, protocol, passive_mode, charset and
// tls_version keep that record's defaults when the file lacks them. compatibility_mode, like the
// remaining fields, falls back to false or empty text instead.
FtpConfig UploadConfigManager::ftpConfigFromJson(const QJsonObject& json)
{
    FtpConfig config;
    readCommon(json, config);
    config.host = textOf(json, "host");
    config.port = textOf(json, "port", config.port);
    config.username = textOf(json, "username");
    config.password = secretOf(json, "password");
    config.remote_dir = textOf(json, "remote_dir");
    config.base_url = textOf(json, "base_url");
    config.protocol = textOf(json, "protocol", config.protocol);
    config.passive_mode = flagOf(json, "passive_mode", config.passive_mode);
    config.charset = textOf(json, "charset", config.charset);
    config.compatibility_mode = flagOf(json, "compatibility_mode");
    config.tls_version = textOf(json, "tls_version", config.tls_version);
    return config;
}

// Fields absent from the object come back empty; an empty object yields a record with an empty
// name.
OssConfig UploadConfigManager::ossConfigFromJson(const QJsonObject& json)
{
    OssConfig config;
    readCommon(json, config);
    config.endpoint = textOf(json, "endpoint");
    config.access_key_id = textOf(json, "access_key_id");
    config.access_key_secret = secretOf(json, "access_key_secret");
    config.bucket_name = textOf(json, "bucket_name");
    readPlacement(json, config);
    return config;
}

// As with OSS, a missing field reads as empty text and a missing secret_key stays empty, with no
// attempt to decipher it.
CosConfig UploadConfigManager::cosConfigFromJson(const QJsonObject& json)
{
    CosConfig config;
    readCommon(json, config);
    config.secret_id = textOf(json, "secret_id");
    config.secret_key = secretOf(json, "secret_key");
    config.bucket = textOf(json, "bucket");
    config.region = textOf(json, "region");
    readPlacement(json, config);
    return config;
}
