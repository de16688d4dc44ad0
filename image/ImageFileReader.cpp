/*
 * Sends each picture read either to ImageMagick or to Qt's readers. Files that are TIFF by suffix
 * or by signature go to ImageMagick, and so do HEIC, HEIF and AVIF; read() decodes them in full
 * through an ImageConverter, and size() pings their headers. All other files go to a QImageReader
 * prepared by SvgSanitizer. read() and size() both refuse non-regular files and make the same
 * routing choice.
 */
#include "image/ImageFileReader.h"

#include "core/FileKind.h"
#include "core/SvgSanitizer.h"
#include "image/ImageConverter.h"
#include "image/MagickCompat.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

QByteArray headOf(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // A file shorter than four bytes gives a shorter head, and a failed open gives an empty one;
    // either way, startsLikeTiff() matches nothing.
    return file.read(4);
}

QImage readWithImageMagick(const QString& filePath)
{
    ImageConverter converter;
    if (!converter.initialize() || !converter.loadImage(filePath))
        return QImage();
    return converter.toQImage();
}

QSize pingWithImageMagick(const QString& filePath)
{
    MagickWand* wand = NewMagickWand();
    if (!wand)
        return QSize();
    QSize size;
    // Pinging reads headers without pixels; index 0 takes the first frame's size in a multi-image
    // file.
    if (MagickPingImage(wand, filePath.toUtf8().constData()) == MagickTrue
        && MagickGetNumberImages(wand) > 0) {
        MagickSetIteratorIndex(wand, 0);
        size = QSize(int(MagickGetImageWidth(wand)), int(MagickGetImageHeight(wand)));
    }
    DestroyMagickWand(wand);
    // A zero width or height is returned as an invalid size, the same as an unreadable file.
    return size.isEmpty() ? QSize() : size;
}

}  // namespace

bool ImageFileReader::startsLikeTiff(const QByteArray& head)
{
    static const QByteArray signatures[] = {
        QByteArray("II*\0", 4),
        QByteArray("MM\0*", 4),
        QByteArray("II+\0", 4),
        QByteArray("MM\0+", 4),
    };
    for (const QByteArray& signature : signatures) {
        if (head.startsWith(signature))
            return true;
    }
    return false;
}

// Decided by the name and by the content alike: Qt picks its TIFF plug-in for a ".tif" name
// whatever the file holds, and ImageMagick reads a TIFF under any name by its signature.
bool ImageFileReader::readsThroughImageMagick(const QString& filePath)
{
    static const QStringList suffixes = {QStringLiteral("tif"), QStringLiteral("tiff"),
                                         QStringLiteral("heic"), QStringLiteral("heif"),
                                         QStringLiteral("avif")};
    // The suffix test short-circuits, so the file's head is opened only for other names.
    return suffixes.contains(QFileInfo(filePath).suffix().toLower())
        || startsLikeTiff(headOf(filePath));
}

QImage ImageFileReader::read(const QString& filePath, const QSize& box)
{
    if (!isRegularFile(filePath))
        return QImage();
    if (readsThroughImageMagick(filePath))
        return readWithImageMagick(filePath);
    QBuffer svg;
    QImageReader reader;
    if (!SvgSanitizer::prepareReader(filePath, svg, reader))
        return QImage();
    reader.setAutoTransform(true);
    if (box.isValid()) {
        const QSize stored = reader.size();
        // With an unknown stored size, the picture decodes at full size; a 4000x3000 picture with
        // a 200x200 box decodes at 200x150.
        if (stored.isValid())
            reader.setScaledSize(stored.scaled(box, Qt::KeepAspectRatio));
    }
    return reader.read();
}

QSize ImageFileReader::size(const QString& filePath)
{
    if (!isRegularFile(filePath))
        return QSize();
    if (readsThroughImageMagick(filePath))
        return pingWithImageMagick(filePath);
    QBuffer svg;
    QImageReader reader;
    if (!SvgSanitizer::prepareReader(filePath, svg, reader))
        return QSize();
    return reader.size();
}
