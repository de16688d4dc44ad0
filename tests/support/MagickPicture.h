#pragma once
// Test pictures made straight through MagickWand, independent of the code under test,
// and a pixel comparison shared by the image tests.
#include "ImageFixtures.h"
#include "image/MagickCompat.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdlib>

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
        withProfile("exif", fixtures::exifWithOrientation(quint16(orientation)));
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
