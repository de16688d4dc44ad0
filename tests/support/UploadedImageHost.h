#pragma once
// The object-store host that serves the pictures of the account's uploaded-images list in
// the tests, and the URL of one of its objects. Objects are put there with
// HttpFakeFixture::putObject(uploadedImageHost, key, bytes).

#include <QString>

inline const QString uploadedImageHost = QStringLiteral("vx-images.oss-cn-hangzhou.aliyuncs.com");

// "https://<host>/<key>"; the key is taken as written, odd characters and all.
inline QString uploadedImageUrl(const QString& key)
{
    return QStringLiteral("https://") + uploadedImageHost + QLatin1Char('/') + key;
}
