#include "account/ThumbnailCache.h"

#include "image/ImageFileReader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

QString ThumbnailCache::cacheDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/thumbnails");
    QDir().mkpath(dir);  // true at once for a folder that is already there
    return dir;
}

QString ThumbnailCache::cachePath(const QString& url)
{
    const QByteArray digest =
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex();
    return cacheDir() + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".jpg");
}

QImage ThumbnailCache::cachedImage(const QString& url)
{
    // The file reader, like every other picture read of the program, keeps TIFF away from
    // Qt's plug-in, whatever a file under this name holds.
    return ImageFileReader::read(cachePath(url));
}

bool ThumbnailCache::store(const QString& url, const QImage& image)
{
    return image.save(cachePath(url), "JPG", 80);
}
