#include "image/PixelBudget.h"

#include "image/ImageConverter.h"
#include "image/JpegShrinkOnLoad.h"
#include "image/MagickCompat.h"

#include <QMutexLocker>
#include <QSize>

#include <algorithm>
#include <cmath>

namespace {

constexpr int WaitSliceMs = 100;

// What one pixel of the library's pixel cache takes: red, green, blue and alpha, and one
// more sample for the colour index that CMYK and palette pictures carry.
#if VEXTORA_MAGICK7
constexpr qint64 ColourBytes = 4 * qint64(sizeof(Quantum));
constexpr qint64 IndexBytes = qint64(sizeof(Quantum));
#else
constexpr qint64 ColourBytes = qint64(sizeof(PixelPacket));
constexpr qint64 IndexBytes = qint64(sizeof(IndexPacket));
#endif

// What the writers hold beside the picture they write, as seen in the library's resource
// log: JPEG an 8-bit sample buffer, AVIF two more copies; PNG and GIF reduce colours on
// further copies, and writers not listed are given that most expensive case.
struct WriterPeak
{
    double pictureCopies;
    qint64 extraBytesPerPixel;
};

WriterPeak writerPeakOf(const QString& format)
{
    const QString suffix = format.toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return {1.0, 3};
    if (suffix == QLatin1String("webp") || suffix == QLatin1String("bmp")
        || suffix == QLatin1String("tiff"))
        return {1.0, 0};
    if (suffix == QLatin1String("avif"))
        return {3.0, 0};
    return {3.5, 0};
}

// What the file's header says about the pictures the converter will hold.
struct PictureShape
{
    qint64 heldBytes = 0;  // every picture of the file, as read
    QSize main;            // the largest picture, the one converted, as decoded
    qint64 mainBytes = 0;
    QSize full;               // that picture's size in the file, which sets the written size
    bool turned = false;      // stored rotated or mirrored: turning it upright copies it
    bool recoloured = false;  // not plain RGB: bringing it to sRGB copies it
    bool jpeg = false;        // read by the JPEG decoder, which can deliver it smaller
    bool sideways = false;    // EXIF orientation 5 to 8: written width is the stored height
    bool single = false;      // the file's only picture
};

qint64 areaOf(const QSize& size)
{
    return qint64(size.width()) * size.height();
}

// Reads only the headers. The largest picture is converted, the first of equals, as the
// converter picks it.
bool pingShape(const QString& filePath, PictureShape& shape)
{
    MagickWand* wand = NewMagickWand();
    if (!wand)
        return false;
    // The library takes UTF-8 names on every platform, as the converter passes them.
    const bool pinged = MagickPingImage(wand, filePath.toUtf8().constData()) == MagickTrue;
    for (size_t index = 0; pinged && index < MagickGetNumberImages(wand); ++index) {
        MagickSetIteratorIndex(wand, ssize_t(index));
        const Image* picture = GetImageFromMagickWand(wand);
        if (!picture)
            continue;
        const QSize size(int(MagickGetImageWidth(wand)), int(MagickGetImageHeight(wand)));
        const bool indexed =
            picture->storage_class == PseudoClass || picture->colorspace == CMYKColorspace;
        const qint64 bytes = areaOf(size) * (ColourBytes + (indexed ? IndexBytes : 0));
        shape.heldBytes += bytes;
        if (areaOf(size) <= areaOf(shape.main))
            continue;
        shape.main = size;
        shape.full = size;
        shape.mainBytes = bytes;
        const OrientationType orientation = MagickGetImageOrientation(wand);
        shape.turned = orientation != UndefinedOrientation && orientation != TopLeftOrientation;
        shape.recoloured = indexed || MagickCompat::needsSrgbTransform(picture->colorspace);
        shape.jpeg = qstrcmp(picture->magick, "JPEG") == 0;
        shape.sideways = orientation >= LeftTopOrientation;
    }
    shape.single = pinged && MagickGetNumberImages(wand) == 1;
    DestroyMagickWand(wand);
    return pinged && !shape.main.isEmpty();
}

// A single JPEG the converter decodes smaller holds only the smaller picture.
void applyShrinkOnLoad(PictureShape& shape, double scale)
{
    if (!shape.jpeg || !shape.single)
        return;
    const int factor = JpegShrinkOnLoad::factorFor(shape.full, shape.sideways, scale);
    if (factor <= 1)
        return;
    shape.main = JpegShrinkOnLoad::decodedSize(shape.full, factor);
    const qint64 bytesPerPixel = shape.mainBytes / areaOf(shape.full);
    shape.mainBytes = areaOf(shape.main) * bytesPerPixel;
    shape.heldBytes = shape.mainBytes;
}

// Follows the converter: read all (a JPEG perhaps decoded smaller), turn upright, bring
// the main picture alone to sRGB with alpha (in place, or rebuilt from a QImage that the
// library does not count), scale with Lanczos to the size the whole picture gives, write.
qint64 pipelinePeak(const PictureShape& shape, double scale, const QString& format)
{
    qint64 peak = shape.heldBytes;
    if (shape.turned)
        peak = std::max(peak, shape.heldBytes + shape.mainBytes);
    if (shape.recoloured)
        peak = std::max(peak, shape.heldBytes + areaOf(shape.main) * ColourBytes);

    const qint64 width = shape.main.width();
    const qint64 height = shape.main.height();
    qint64 writtenPixels = width * height;
    const QSize target = JpegShrinkOnLoad::scaledTarget(shape.full, scale);
    if (!target.isEmpty() && target != shape.main) {
        // The resize holds the source, an image scaled in one direction and the result.
        const qint64 oneWay = std::max(qint64(target.width()) * height, width * target.height());
        const qint64 result = areaOf(target);
        peak = std::max(peak, (width * height + oneWay + result) * ColourBytes);
        writtenPixels = result;
    }
    const WriterPeak writer = writerPeakOf(format);
    const qint64 written =
        qint64(std::ceil(double(writtenPixels * ColourBytes) * writer.pictureCopies))
        + writtenPixels * writer.extraBytesPerPixel;
    return std::max({peak, width * height * ColourBytes, written});
}

}  // namespace

PixelBudget::PixelBudget(qint64 capacityBytes) : m_capacity(capacityBytes)
{}

PixelBudget& PixelBudget::conversions()
{
    // The limit is set when the library starts; follow it rather than a value seen earlier.
    static PixelBudget budget(0);
    budget.setCapacity(qint64(MagickGetResourceLimit(MemoryResource)));
    return budget;
}

qint64 PixelBudget::estimateConversionCost(const QString& filePath, double scale,
                                           const QString& outputFormat, bool shrinkOnLoad)
{
    // Only the library that will hold the pixels is asked: a second reader of the same
    // file on this thread could meet the error handler that the library's TIFF coder left
    // behind (see ImageFileReader). What the library cannot ping, it cannot read either.
    PictureShape shape;
    if (!pingShape(filePath, shape))
        return 0;
    const double usedScale = ImageConverter::usableScale(scale);
    if (shrinkOnLoad)
        applyShrinkOnLoad(shape, usedScale);
    // The library refuses a request that would bring its use up to the limit itself.
    return pipelinePeak(shape, usedScale, outputFormat) + 1;
}

bool PixelBudget::acquire(qint64 cost, const QAtomicInt& stopRequested)
{
    QMutexLocker locker(&m_mutex);
    while (m_inUse > 0 && m_inUse + cost > m_capacity) {
        if (stopRequested.loadAcquire())
            return false;
        m_released.wait(&m_mutex, WaitSliceMs);
    }
    if (stopRequested.loadAcquire())
        return false;
    m_inUse += cost;
    return true;
}

void PixelBudget::release(qint64 cost)
{
    QMutexLocker locker(&m_mutex);
    m_inUse -= cost;
    m_released.wakeAll();
}

void PixelBudget::setCapacity(qint64 capacityBytes)
{
    QMutexLocker locker(&m_mutex);
    m_capacity = capacityBytes;
    m_released.wakeAll();
}

qint64 PixelBudget::capacity() const
{
    QMutexLocker locker(&m_mutex);
    return m_capacity;
}

qint64 PixelBudget::inUse() const
{
    QMutexLocker locker(&m_mutex);
    return m_inUse;
}
