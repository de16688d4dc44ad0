#pragma once
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The library's own handle; its full definition stays behind image/MagickCompat.h.
typedef struct _MagickWand MagickWand;

// The program's one wrapper over ImageMagick: one object holds one image being
// converted. Failures are a false (or null) result plus lastError().
// Objects are used by one thread at a time; each conversion makes its own.
class ImageConverter
{
public:
    // Process-wide pixel-cache limits, applied by initializeLibrary().
    static constexpr qint64 MemoryLimitBytes = 268435456;  // 256 MiB of heap
    static constexpr qint64 MapLimitBytes = 536870912;     // 512 MiB mapped
    static constexpr qint64 DiskLimitBytes = 0;            // never spill to disk

    ImageConverter();
    ~ImageConverter();
    ImageConverter(const ImageConverter&) = delete;
    ImageConverter& operator=(const ImageConverter&) = delete;

    // Once per process: before any object is used, and after the last one is gone.
    static void initializeLibrary();
    static void terminateLibrary();

    static QStringList supportedOutputFormats();
    static QStringList supportedInputFormats();
    static bool isSupportedInputFormat(const QString& suffix);
    // Whether the installed library really writes files of this output format (a suffix).
    // Some formats are listed but written only through a helper program that may be
    // missing (SVG of a raster picture), and then the writer reports success and writes
    // nothing. Found out once per format by writing a small picture; safe on any thread.
    static bool canWriteFormat(const QString& format);

    bool initialize();
    void releaseWand();

    void setQuality(int quality);
    void setScale(double scale);
    // The scale a conversion works at: the given one brought into 0.1 to 1, and the
    // smallest for a missing (NaN) one.
    static double usableScale(double scale);
    int quality() const { return m_quality; }
    double scale() const { return m_scale; }
    QString lastError() const;

    // When on and the scale is below 1, loadImage() asks the JPEG decoder for a smaller
    // picture (JpegShrinkOnLoad); saveImage() still writes the size a full decode gives.
    // Off by default: what is painted on the loaded picture must see its full size.
    void setShrinkOnLoad(bool enabled);
    // When on, loadImage() decodes 16-bit truecolour PNGs itself, outside the library's
    // PNG lock (PngDirectReader). Only for a caller that rebuilds the picture from its
    // pixels before writing, as the batch does: the library's reader would have set more
    // than the pixels.
    void setDirectPngDecode(bool enabled);

    bool loadImage(const QString& filePath);
    QImage toQImage();
    bool setImage(const QImage& image);
    // Scales the picture to the scale's size of the whole picture (as a full decode gives
    // it), with Lanczos. saveImage() does it too; done first, the caller can tell the
    // resize, which holds source and result at once, from the write.
    bool resizeToScale();
    // Writes in the format the output's suffix names, replacing an earlier regular file;
    // fails without touching what is there when that is a FIFO, device, socket or folder.
    bool saveImage(const QString& outputPath);

    // Makes the wand hold what setImage(toQImage()) would give: the main picture alone,
    // in sRGB at 8 bits per channel with an alpha channel, none of the source's profiles,
    // properties or format settings. A picture whose samples are already 8-bit sRGB or
    // gray is changed in place, without copying its pixels out and back.
    bool dropToPixels();
    // True for the output formats whose files dropToPixels() writes with the same pixels
    // as the round trip through a QImage.
    static bool writesSamePixelsWithoutRoundTrip(const QString& format);

    // A new wand holding the pixels; the caller owns it (DestroyMagickWand).
    MagickWand* qImageToWand(const QImage& image);
    QImage wandToQImage(MagickWand* wand);

private:
    bool readFile(const QString& filePath, bool svg);
    void setErrorFromWand(MagickWand* wand, const QString& step);
    bool fillWandFromImage(MagickWand* wand, const QImage& rgba);
    bool resizeByScale();
    bool writeReplacing(const QString& outputPath);
    bool askForShrunkDecode(const QString& filePath, bool svg);

    MagickWand* m_wand = nullptr;
    QString m_lastError;
    int m_quality = 85;
    double m_scale = 1.0;
    bool m_shrinkOnLoad = false;
    bool m_directPng = false;
    // The upright size of the whole picture when the decoder delivered it smaller.
    QSize m_fullSize;
    // The picture held is already at the scale's size (resizeToScale()).
    bool m_scaled = false;
};
