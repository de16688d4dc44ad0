#pragma once
// Test images made by the real ImageMagick command line, and small helpers around them.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QtTest>

namespace fixtures {

inline bool magick(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("convert"), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << "convert failed:" << arguments << process.readAllStandardError();
        return false;
    }
    return true;
}

// A photo-like picture (fractal noise) of the given size.
inline bool makePhoto(const QString& path, int width, int height)
{
    return magick({"-seed", "7", "-size", QStringLiteral("%1x%2").arg(width).arg(height),
                   "plasma:fractal", "-quality", "90", path});
}

// An Exif block as a camera writes it, holding only the orientation tag.
inline QByteArray exifWithOrientation(quint16 orientation)
{
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2a\0\0\0\x08", 8);        // big-endian TIFF header
    exif += QByteArray("\0\x01", 2);                    // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);  // Orientation, SHORT, 1 value
    exif += char(orientation >> 8);
    exif += char(orientation & 0xff);
    exif += QByteArray("\0\0", 2);
    exif += QByteArray("\0\0\0\0", 4);  // no further directory
    return exif;
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Inserts an EXIF block with the given orientation right after a JPEG's start marker.
inline bool tagExifOrientation(const QString& jpegPath, quint16 orientation)
{
    QByteArray data = readBytes(jpegPath);
    if (!data.startsWith("\xff\xd8"))
        return false;
    const QByteArray payload = exifWithOrientation(orientation);
    QByteArray segment("\xff\xe1", 2);
    segment.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xff));
    segment.append(payload);
    data.insert(2, segment);
    return writeBytes(jpegPath, data);
}

// Upright: blue with a red block in its top-left corner. Stored turned a quarter to the
// left with EXIF orientation 6, so only a reader that honours the tag sees it upright.
inline bool makeSidewaysJpeg(const QString& path, int uprightWidth, int uprightHeight)
{
    const QString block =
        QStringLiteral("rectangle 0,0 %1,%2").arg(uprightWidth / 4).arg(uprightHeight / 4);
    return magick({"-size", QStringLiteral("%1x%2").arg(uprightWidth).arg(uprightHeight), "xc:blue",
                   "-fill", "red", "-draw", block, "-rotate", "-90", "-quality", "95", path})
        && tagExifOrientation(path, 6);
}

// How many pixels are pure red, give or take tolerance in each channel: the colour of the
// local picture that hostile markup names, so that a count above 0 means it was drawn.
inline int redPixels(const QImage& image, int tolerance)
{
    int count = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            count += qRed(pixel) >= 255 - tolerance && qGreen(pixel) <= tolerance
                    && qBlue(pixel) <= tolerance
                ? 1
                : 0;
        }
    }
    return count;
}

// Bounding box of the pixels that differ from the background colour by more than a little.
inline QRect changedArea(const QImage& image, QRgb background, int tolerance = 24)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int left = argb.width(), top = argb.height(), right = -1, bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = line[x];
            const int diff = qAbs(qRed(p) - qRed(background)) + qAbs(qGreen(p) - qGreen(background))
                + qAbs(qBlue(p) - qBlue(background));
            if (diff > tolerance) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace fixtures
