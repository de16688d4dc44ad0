#include "account/RemoteImageDecoder.h"

#include "account/RemoteImageSuffix.h"
#include "image/ImageConverter.h"
#include "image/ImageFileReader.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryFile>

QImage RemoteImageDecoder::decode(const QByteArray& body, const QString& url)
{
    // A thread that reads TIFF through ImageMagick must never read it through Qt's plug-in
    // as well (see ImageFileReader), so a TIFF body goes to ImageMagick whatever its URL says.
    if (ImageFileReader::startsLikeTiff(body))
        return decodeThroughImageMagick(body, QStringLiteral("tiff"));
    QImage image = QImage::fromData(body);
    if (!image.isNull())
        return image;
    const QString suffix = remoteImageSuffix(url).toLower();
    if (!isFallbackSuffix(suffix))
        return QImage();
    return decodeThroughImageMagick(body, suffix);
}

bool RemoteImageDecoder::isFallbackSuffix(const QString& lowerSuffix)
{
    return lowerSuffix == QLatin1String("heic") || lowerSuffix == QLatin1String("heif")
        || lowerSuffix == QLatin1String("avif") || lowerSuffix == QLatin1String("webp");
}

QImage RemoteImageDecoder::decodeThroughImageMagick(const QByteArray& body,
                                                    const QString& lowerSuffix)
{
    // Two decodes within one millisecond must not share a file: the random part makes the
    // name unique, and the temporary file object removes it whatever happens below.
    QTemporaryFile file(QDir::tempPath()
                        + QStringLiteral("/img_preview_%1_XXXXXX.%2")
                              .arg(QDateTime::currentMSecsSinceEpoch())
                              .arg(lowerSuffix));
    if (!file.open() || file.write(body) != body.size())
        return QImage();
    file.close();
    ImageConverter converter;
    if (!converter.initialize() || !converter.loadImage(file.fileName()))
        return QImage();
    return converter.toQImage();
}
