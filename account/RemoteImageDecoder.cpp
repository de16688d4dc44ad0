#include "account/RemoteImageDecoder.h"

#include "account/BodyInflater.h"
#include "account/RemoteImageDownload.h"
#include "account/RemoteImageSuffix.h"
#include "core/SvgSanitizer.h"
#include "image/ImageConverter.h"
#include "image/ImageFileReader.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImageReader>
#include <QTemporaryFile>

namespace {

// The format Qt's readers would take the body for, judged by its content alone.
QByteArray formatQtWouldRead(const QByteArray& body)
{
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer);
}

bool isSvgFormat(const QByteArray& format)
{
    return format == "svg" || format == "svgz";
}

}  // namespace

QImage RemoteImageDecoder::decode(const QByteArray& body, const QString& url)
{
    // A thread that reads TIFF through ImageMagick must never read it through Qt's plug-in
    // as well (see ImageFileReader), so a TIFF body goes to ImageMagick whatever its URL says.
    if (ImageFileReader::startsLikeTiff(body))
        return decodeThroughImageMagick(body, QStringLiteral("tiff"));
    // An SVG names other files (a FIFO would block this thread for ever, a local picture
    // would be drawn into the preview and the cache): only its self-contained copy is drawn.
    const QByteArray format = formatQtWouldRead(body);
    if (isSvgFormat(format))
        return decodeSelfContainedSvg(body);
    QImage image = format.isEmpty() ? QImage() : QImage::fromData(body, format.constData());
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

QImage RemoteImageDecoder::decodeSelfContainedSvg(const QByteArray& body)
{
    QString reason;
    // A compressed SVG (svgz) is inflated first, within the bound of any downloaded body,
    // and must end whole; what it inflates to is drawn as plain SVG is.
    const QByteArray plain = body.startsWith("\x1f\x8b")
        ? BodyInflater::gunzip(body, RemoteImageDownload::kMaxBodyBytes, &reason)
        : body;
    if (plain.isEmpty())
        return QImage();
    const QByteArray document = SvgSanitizer::selfContained(plain, &reason);
    return document.isEmpty() ? QImage() : QImage::fromData(document, "svg");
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
