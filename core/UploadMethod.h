#pragma once
// The upload methods a stored method text names. upload_configs.json stores "ftp", "oss" or
// "cos"; older files stored the display texts of the settings page instead.

#include <QString>

enum class UploadMethod { Ftp, Oss, Cos, Unknown };

// Exact, case-sensitive: "ftp"/"FTP上传", "oss"/"OSS上传"/"阿里云OSS", "cos"/"腾讯云COS".
UploadMethod uploadMethodOf(const QString& method);
