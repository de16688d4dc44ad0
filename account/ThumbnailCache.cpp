#include "account/ThumbnailCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ThumbnailCache::cacheDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                        + QStringLiteral("/thumbnails");
    if (!QFileInfo::exists(dir))
        QDir().mkpath(dir);
    return dir;
}

QString ThumbnailCache::cachePath(const QString& url)
{
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex();
    return cacheDir() + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".jpg");
}

QImage ThumbnailCache::cachedImage(const QString& url)
{
    const QString path = cachePath(url);
    if (!QFileInfo::exists(path))
        return QImage();
    // The format is read from the content, not the name.
    return QImage(path);
}

bool ThumbnailCache::store(const QString& url, const QImage& image)
{
    return image.save(cachePath(url), "JPG", 80);
}
