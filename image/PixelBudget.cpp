#include "image/PixelBudget.h"

#include "image/ImageConverter.h"
#include "image/JpegShrinkOnLoad.h"
#include "image/MagickCompat.h"

#include <QMutexLocker>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <vector>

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
// further copies, and writers not listed are given that most expensive case. JPEG and
// TIFF copy a picture whose pixels are all gray once more to write it as gray.
struct WriterPeak
{
    double pictureCopies;
    qint64 extraBytesPerPixel;
};

WriterPeak writerPeakOf(const QString& format)
{
    const QString suffix = format.toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return {2.0, 3};
    if (suffix == QLatin1String("tiff"))
        return {2.0, 0};
    if (suffix == QLatin1String("webp") || suffix == QLatin1String("bmp"))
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
// Each figure is what its step holds at most, without the library's one byte.
PixelBudget::StepCosts stepPeaks(const PictureShape& shape, double scale, const QString& format)
{
    const qint64 width = shape.main.width();
    const qint64 height = shape.main.height();
    // After preparing, the main picture alone is held, in sRGB without a colour index.
    const qint64 prepared = width * height * ColourBytes;

    PixelBudget::StepCosts steps;
    // Turning upright and bringing to sRGB each copy the main picture as read (a gray
    // JPEG is copied with its colour index); reducing it in place makes a one-pixel picture
    // beside it to learn the settings a new picture starts with.
    steps.prepare = std::max(shape.heldBytes, shape.mainBytes + ColourBytes);
    if (shape.turned || shape.recoloured)
        steps.prepare = std::max(steps.prepare, shape.heldBytes + shape.mainBytes);

    steps.resize = prepared;
    qint64 writtenPixels = width * height;
    const QSize target = JpegShrinkOnLoad::scaledTarget(shape.full, scale);
    if (!target.isEmpty() && target != shape.main) {
        // The resize holds the source, an image scaled in one direction and the result.
        const qint64 oneWay = std::max(qint64(target.width()) * height, width * target.height());
        const qint64 result = areaOf(target);
        steps.resize = (width * height + oneWay + result) * ColourBytes;
        writtenPixels = result;
    }
    const WriterPeak writer = writerPeakOf(format);
    steps.write = qint64(std::ceil(double(writtenPixels * ColourBytes) * writer.pictureCopies))
        + writtenPixels * writer.extraBytesPerPixel;
    return steps;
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

qint64 PixelBudget::StepCosts::of(Step step) const
{
    switch (step) {
    case Step::Prepare:
        return prepare;
    case Step::Resize:
        return resize;
    case Step::Write:
        break;
    }
    return write;
}

qint64 PixelBudget::StepCosts::claimFrom(Step step) const
{
    switch (step) {
    case Step::Prepare:
        return std::max({prepare, resize, write});
    case Step::Resize:
        return std::max(resize, write);
    case Step::Write:
        break;
    }
    return write;
}

PixelBudget::StepCosts PixelBudget::estimateStepCosts(const QString& filePath, double scale,
                                                      const QString& outputFormat,
                                                      bool shrinkOnLoad)
{
    // Only the library that will hold the pixels is asked: a second reader of the same
    // file on this thread could meet the error handler that the library's TIFF coder left
    // behind (see ImageFileReader). What the library cannot ping, it cannot read either.
    PictureShape shape;
    if (!pingShape(filePath, shape))
        return {};
    const double usedScale = ImageConverter::usableScale(scale);
    if (shrinkOnLoad)
        applyShrinkOnLoad(shape, usedScale);
    StepCosts steps = stepPeaks(shape, usedScale, outputFormat);
    // The library refuses a request that would bring its use up to the limit itself.
    ++steps.prepare;
    ++steps.resize;
    ++steps.write;
    return steps;
}

// One resource, so the banker's test is a single pass: the admitted conversions in order
// of what they may still need, each finishing with what is free and adding what it held.
// The state tested is the present one with the candidate in it: a newcomer added, or an
// admitted conversion (replacing) moved on to its next step.
bool PixelBudget::safeWith(const Holding& candidate, Ticket replacing) const
{
    qint64 free = m_capacity - m_inUse - candidate.held();
    struct Need
    {
        qint64 more;
        qint64 held;
    };
    std::vector<Need> needs;
    needs.reserve(size_t(m_holdings.size()) + 1);
    needs.push_back({candidate.claim() - candidate.held(), candidate.held()});
    for (auto it = m_holdings.cbegin(); it != m_holdings.cend(); ++it) {
        if (it.key() == replacing)
            free += it->held();
        else
            needs.push_back({it->claim() - it->held(), it->held()});
    }
    if (free < 0)
        return false;
    std::sort(needs.begin(), needs.end(),
              [](const Need& a, const Need& b) { return a.more < b.more; });
    for (const Need& need : needs) {
        if (need.more > free)
            return false;
        free += need.held;
    }
    return true;
}

PixelBudget::Ticket PixelBudget::admit(const StepCosts& costs, const QAtomicInt& stopRequested)
{
    Holding holding;
    holding.costs = costs;
    QMutexLocker locker(&m_mutex);
    while (!m_holdings.isEmpty() && !safeWith(holding)) {
        if (stopRequested.loadAcquire())
            return 0;
        waitForRoom();
    }
    if (stopRequested.loadAcquire())
        return 0;
    const Ticket ticket = ++m_lastTicket;
    m_holdings.insert(ticket, holding);
    m_inUse += holding.held();
    return ticket;
}

bool PixelBudget::advance(Ticket ticket, Step step, const QAtomicInt& stopRequested)
{
    QMutexLocker locker(&m_mutex);
    auto found = m_holdings.find(ticket);
    if (found == m_holdings.end())
        return false;
    Holding moved = *found;
    moved.step = step;
    const qint64 more = moved.held() - found->held();
    // Growth that merely fits in what is free can still leave every conversion waiting for
    // room another holds, so it passes the same test as an admission. Alone, a conversion
    // larger than the budget may have it all.
    while (more > 0 && m_holdings.size() > 1 && !safeWith(moved, ticket)) {
        if (stopRequested.loadAcquire())
            return false;
        waitForRoom();
        found = m_holdings.find(ticket);
    }
    if (more > 0 && stopRequested.loadAcquire())
        return false;
    found->step = step;
    m_inUse += more;
    if (more < 0)
        m_released.wakeAll();
    return true;
}

void PixelBudget::waitForRoom()
{
    ++m_waiting;
    m_released.wait(&m_mutex, WaitSliceMs);
    --m_waiting;
}

void PixelBudget::release(Ticket ticket)
{
    QMutexLocker locker(&m_mutex);
    const auto found = m_holdings.constFind(ticket);
    if (found == m_holdings.constEnd())
        return;
    m_inUse -= found->held();
    m_holdings.erase(found);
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

int PixelBudget::waitingCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_waiting;
}
