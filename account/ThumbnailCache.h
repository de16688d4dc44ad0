#pragma once
#include <QImage>
#include <QString>

// The disk cache of uploaded images' thumbnails: one JPEG per image URL, named by the MD5
// of the URL, in "thumbnails" under the per-user cache folder. Files are never expired or
// removed; they hold the image at full size.
class ThumbnailCache
{
public:
    // The cache folder, created with its parents when missing.
    static QString cacheDir();
    // "<cacheDir>/<md5 of the URL's UTF-8 bytes, lower-case hex>.jpg".
    static QString cachePath(const QString& url);
    // The cached picture of url; null when there is none or it does not decode.
    static QImage cachedImage(const QString& url);
    // Writes image as JPEG quality 80, replacing an older file; false when it cannot.
    static bool store(const QString& url, const QImage& image);
};
