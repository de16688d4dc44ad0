#pragma once
#include <QString>

// One named FTP/FTPS upload configuration. The password is clear text in memory;
// only the JSON form in upload_configs.json enciphers it.
struct FtpConfig
{
    QString name;
    QString host;
    QString port = QStringLiteral("21");
    QString username;
    QString password;
    QString remote_dir;
    QString base_url;
    QString protocol = QStringLiteral("ftp");  // "ftp" or "ftps"
    bool passive_mode = true;
    QString charset = QStringLiteral("UTF-8");
    bool compatibility_mode = false;
    QString tls_version = QStringLiteral("none");  // "none", "1.2" or "1.3"
    bool use_source_dir = false;
    bool is_default = false;
    QString created_at;  // local time, Qt::ISODate
    QString updated_at;
};
