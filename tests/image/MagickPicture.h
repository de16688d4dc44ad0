#pragma once
// Test pictures made straight through MagickWand, independent of the code under test,
// and small file helpers shared by the image tests.
#include "image/MagickCompat.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdlib>

// An Exif block as a camera writes it, holding only the orientation tag.
inline QByteArray exifWithOrientation(quint16 orientation)
{
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2a\0\0\0\x08", 8);           // big-endian TIFF header
    exif += QByteArray("\0\x01", 2);                       // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);     // Orientation, SHORT, 1 value
    exif += char(orientation >> 8);
    exif += char(orientation & 0xff);
    exif += QByteArray("\0\0", 2);
    exif += QByteArray("\0\0\0\0", 4);                     // no further directory
    return exif;
}

// Fixture pictures are made straight through MagickWand, not through the converter.
class MagickPicture
{
public:
    MagickPicture() : m_wand(NewMagickWand()) {}
    ~MagickPicture() { DestroyMagickWand(m_wand); }
    MagickPicture(const MagickPicture&) = delete;
    MagickPicture& operator=(const MagickPicture&) = delete;

    // Appends one frame: a solid colour ("red", "#FF000080", "none") or a built-in
    // pattern ("plasma:").
    MagickPicture& addFrame(int width, int height, const char* colourOrPattern)
    {
        const QByteArray fill(colourOrPattern);
        MagickSetSize(m_wand, size_t(width), size_t(height));
        MagickReadImage(m_wand, (fill.contains(':') ? fill : "xc:" + fill).constData());
        return *this;
    }

    // Puts the frames read so far side by side as one picture.
    MagickPicture& joinSideBySide()
    {
        MagickResetIterator(m_wand);
        MagickWand* joined = MagickAppendImages(m_wand, MagickFalse);
        DestroyMagickWand(m_wand);
        m_wand = joined;
        return *this;
    }

    MagickPicture& toColourspace(ColorspaceType colourspace)
    {
        MagickTransformImageColorspace(m_wand, colourspace);
        return *this;
    }

    // As a camera stores it: an Exif block whose tag the library keeps in step
    // with the picture's orientation when writing.
    MagickPicture& withProfile(const char* name, const QByteArray& data)
    {
        MagickSetImageProfile(m_wand, name, data.constData(), size_t(data.size()));
        return *this;
    }

    QByteArray profile(const char* name) const
    {
        size_t length = 0;
        unsigned char* data = MagickGetImageProfile(m_wand, name, &length);
        const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(length));
        MagickRelinquishMemory(data);
        return bytes;
    }

    // One pixel as the library decodes it, in sRGB whatever the file's colour model.
    QRgb pixel(int x, int y)
    {
        MagickTransformImageColorspace(m_wand, sRGBColorspace);
        uchar rgba[4] = {0, 0, 0, 0};
        MagickExportImagePixels(m_wand, x, y, 1, 1, "RGBA", CharPixel, rgba);
        return qRgba(rgba[0], rgba[1], rgba[2], rgba[3]);
    }

    MagickPicture& withExifOrientation(OrientationType orientation)
    {
        withProfile("exif", exifWithOrientation(quint16(orientation)));
        MagickSetImageOrientation(m_wand, orientation);
        return *this;
    }

    bool write(const QString& path, bool allFrames = false)
    {
        const QByteArray target = path.toUtf8();
        MagickResetIterator(m_wand);
        return (allFrames ? MagickWriteImages(m_wand, target.constData(), MagickTrue)
                          : MagickWriteImage(m_wand, target.constData()))
            == MagickTrue;
    }

    bool read(const QString& path)
    {
        return MagickReadImage(m_wand, path.toUtf8().constData()) == MagickTrue;
    }

    MagickWand* wand() const { return m_wand; }

private:
    MagickWand* m_wand;
};

inline bool isNear(QRgb pixel, QRgb expected, int tolerance = 40)
{
    return std::abs(qRed(pixel) - qRed(expected)) <= tolerance
        && std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance
        && std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance
        && std::abs(qAlpha(pixel) - qAlpha(expected)) <= tolerance;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
