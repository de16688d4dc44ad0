#pragma once
#include <QAtomicInt>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <QtGlobal>

// Bounds the pixel-cache bytes that concurrent decodes may hold at once. The library's
// memory limit is process-wide and it may not spill to disk, so several workers each
// loading a large photo would exhaust it together although each alone fits. A worker
// reserves its image's estimated cost before loading and returns it after writing.
class PixelBudget
{
public:
    explicit PixelBudget(qint64 capacityBytes);

    // The budget shared by all conversion workers, sized from the library's memory limit.
    static PixelBudget& conversions();

    // The least memory limit under which the library converts the file alone at the scale
    // (as the converter takes it) into the output format (a file suffix): one byte above
    // the largest of what reading, turning upright, bringing to sRGB, scaling and writing
    // hold at once. Read from the file's headers; 0 when the file is unreadable. With
    // shrinkOnLoad, for a converter that decodes JPEGs smaller (JpegShrinkOnLoad).
    static qint64 estimateConversionCost(const QString& filePath, double scale,
                                         const QString& outputFormat, bool shrinkOnLoad = false);

    // Waits until the cost fits beside what others hold. A cost larger than the whole
    // budget is granted once nothing else is held, so such a file still gets its chance
    // alone. Returns false without reserving when stopRequested becomes non-zero.
    bool acquire(qint64 cost, const QAtomicInt& stopRequested);
    void release(qint64 cost);

    void setCapacity(qint64 capacityBytes);
    qint64 capacity() const;
    qint64 inUse() const;

private:
    qint64 m_capacity;
    qint64 m_inUse = 0;
    mutable QMutex m_mutex;
    QWaitCondition m_released;
};
