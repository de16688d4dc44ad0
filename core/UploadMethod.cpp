/*
 * Maps a stored method text, the short key or an older display text, to its UploadMethod by exact
 * match; any other text gives Unknown.
 */
#include "core/UploadMethod.h"

UploadMethod uploadMethodOf(const QString& method)
{
    if (method == QLatin1String("ftp") || method == QStringLiteral("FTP上传"))
        return UploadMethod::Ftp;
    if (method == QLatin1String("oss") || method == QStringLiteral("OSS上传")
        || method == QStringLiteral("阿里云OSS"))
        return UploadMethod::Oss;
    if (method == QLatin1String("cos") || method == QStringLiteral("腾讯云COS"))
        return UploadMethod::Cos;
    return UploadMethod::Unknown;
}
