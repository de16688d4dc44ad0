#pragma once
#include <QString>

// One named Tencent Cloud COS configuration. The secret key is clear text in memory.
struct CosConfig
{
    QString name;
    QString secret_id;
    QString secret_key;
    QString bucket;  // "<name>-<APPID>"
    // The service host is bucket + ".cos." + region + ".myqcloud.com".
    QString region;
    QString upload_path;
    QString custom_domain;
    bool use_source_dir = false;
    bool is_default = false;
    QString created_at;  // local time, Qt::ISODate
    QString updated_at;
};
