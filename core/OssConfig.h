#pragma once
#include <QString>

// One named Alibaba Cloud OSS configuration. The access key secret is clear text in memory.
struct OssConfig
{
    QString name;
    // "oss-cn-hangzhou" or "oss-cn-hangzhou.aliyuncs.com"; objects go to bucket_name + "." + it.
    QString endpoint;
    QString access_key_id;
    QString access_key_secret;
    QString bucket_name;
    QString upload_path;
    QString custom_domain;
    bool use_source_dir = false;
    bool is_default = false;
    QString created_at;  // local time, Qt::ISODate
    QString updated_at;
};
