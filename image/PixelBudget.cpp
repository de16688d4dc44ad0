#include "image/PixelBudget.h"

#include "image/MagickCompat.h"

#include <QImageReader>
#include <QMutexLocker>
#include <QSize>

namespace {

constexpr int WaitSliceMs = 100;

// A 16-bit RGBA pixel plus the index channel of CMYK images.
constexpr qint64 CacheBytesPerPixel = 10;
// Auto-orienting holds the decoded image and its rotated copy at once; the later
// resize holds the full image and its scaled result, which is smaller.
constexpr qint64 PeakImageCopies = 2;

QSize pingedSize(const QString& filePath)
{
    QSize size = QImageReader(filePath).size();
    if (size.isValid())
        return size;
    MagickWand* wand = NewMagickWand();
    if (!wand)
        return QSize();
    // The library takes UTF-8 names on every platform, as the converter passes them.
    if (MagickPingImage(wand, filePath.toUtf8().constData()) == MagickTrue)
        size = QSize(int(MagickGetImageWidth(wand)), int(MagickGetImageHeight(wand)));
    DestroyMagickWand(wand);
    return size;
}

} // namespace

PixelBudget::PixelBudget(qint64 capacityBytes) : m_capacity(capacityBytes) {}

PixelBudget& PixelBudget::conversions()
{
    // The limit is set when the library starts; follow it rather than a value seen earlier.
    static PixelBudget budget(0);
    budget.setCapacity(qint64(MagickGetResourceLimit(MemoryResource)));
    return budget;
}

qint64 PixelBudget::estimateConversionCost(const QString& filePath)
{
    const QSize size = pingedSize(filePath);
    if (!size.isValid())
        return 0;
    return qint64(size.width()) * size.height() * CacheBytesPerPixel * PeakImageCopies;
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
