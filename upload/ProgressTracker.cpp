/*
 * Keeps the process-wide counts of one compress-and-upload batch in atomics, updated with relaxed
 * ordering. Each counter stays exact on its own but carries no ordering against the others.
 * emitProgressIfDue turns the counts into a text and a percentage, and it throttles the two
 * signals by wall-clock time measured from the last emission.
 */
#include "upload/ProgressTracker.h"

#include <limits>

namespace {
ProgressTracker* trackerInstance = nullptr;
}

ProgressTracker* ProgressTracker::instance()
{
    if (!trackerInstance)
        trackerInstance = new ProgressTracker;
    return trackerInstance;
}

// Later instance() calls build a new object, so pointers fetched before this call must not be used
// after it.
void ProgressTracker::destroyInstance()
{
    delete trackerInstance;
    trackerInstance = nullptr;
}

// An invalid start makes elapsedSeconds report 0, and lastEmissionMs 0 makes the next
// emitProgressIfDue emit at once.
void ProgressTracker::reset()
{
    compressSuccess.storeRelaxed(0);
    processed.storeRelaxed(0);
    compressed.storeRelaxed(0);
    uploadSuccess.storeRelaxed(0);
    fileTotal.storeRelaxed(0);
    bytesUploaded.storeRelaxed(0);
    bytesTotal.storeRelaxed(0);
    start = QDateTime();
    lastEmissionMs = 0;
}

void ProgressTracker::resetAll()
{
    reset();
}

void ProgressTracker::resetUploadCounters()
{
    // Compression counts, the file total and the byte total are kept.
    uploadSuccess.storeRelaxed(0);
    bytesUploaded.storeRelaxed(0);
}

void ProgressTracker::resetUploadedBytes()
{
    bytesUploaded.storeRelaxed(0);
}

void ProgressTracker::setTotalFiles(int count)
{
    fileTotal.storeRelaxed(count);
}
int ProgressTracker::totalFiles() const
{
    return fileTotal.loadRelaxed();
}

void ProgressTracker::incrementProcessed()
{
    processed.fetchAndAddRelaxed(1);
}
int ProgressTracker::processedCount() const
{
    return processed.loadRelaxed();
}
void ProgressTracker::incrementCompressSuccess()
{
    compressSuccess.fetchAndAddRelaxed(1);
}
int ProgressTracker::compressSuccessCount() const
{
    return compressSuccess.loadRelaxed();
}
void ProgressTracker::incrementCompressed()
{
    compressed.fetchAndAddRelaxed(1);
}
int ProgressTracker::compressedCount() const
{
    return compressed.loadRelaxed();
}
void ProgressTracker::incrementUploadSuccess()
{
    uploadSuccess.fetchAndAddRelaxed(1);
}
int ProgressTracker::uploadSuccessCount() const
{
    return uploadSuccess.loadRelaxed();
}

void ProgressTracker::addUploadedBytes(qint64 bytes)
{
    // This adds a delta, not a running total, so counting the same bytes twice pushes the sum past
    // the total.
    bytesUploaded.fetchAndAddRelaxed(bytes);
}
qint64 ProgressTracker::uploadedBytes() const
{
    return bytesUploaded.loadRelaxed();
}
void ProgressTracker::setTotalUploadBytes(qint64 bytes)
{
    bytesTotal.storeRelaxed(bytes);
}
qint64 ProgressTracker::totalUploadBytes() const
{
    return bytesTotal.loadRelaxed();
}

void ProgressTracker::setStartTime(const QDateTime& time)
{
    start = time;
}
QDateTime ProgressTracker::startTime() const
{
    return start;
}

qint64 ProgressTracker::elapsedSeconds() const
{
    // Returns whole seconds, truncated, and 0 until a start time is set.
    return start.isValid() ? start.secsTo(QDateTime::currentDateTime()) : 0;
}

int ProgressTracker::uploadPercent() const
{
    const qint64 total = totalUploadBytes();
    if (total <= 0)
        return 0;
    // Uploads may overshoot the total; the percentage is not capped at 100, only kept in int range.
    const double percent = double(uploadedBytes()) * 100.0 / double(total);
    if (percent >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(percent);
}

bool ProgressTracker::isEmitDue() const
{
    return QDateTime::currentMSecsSinceEpoch() - lastEmissionMs >= emitIntervalMs;
}

void ProgressTracker::markEmitted()
{
    lastEmissionMs = QDateTime::currentMSecsSinceEpoch();
}

QString ProgressTracker::progressText() const
{
    const QString total = QString::number(totalFiles());
    // Both counts share the file total as their denominator, and the compress count shown is
    // compressedCount, not compressSuccessCount.
    return QStringLiteral("压缩%1/%2个文件 上传%3/%4个文件 耗时%5秒")
        .arg(QString::number(compressedCount()), total, QString::number(uploadSuccessCount()),
             total, QString::number(elapsedSeconds()));
}

void ProgressTracker::emitProgressIfDue()
{
    if (!isEmitDue())
        return;
    emit progressTextChanged(progressText());
    emit overallProgressChanged(uploadPercent());
    // The time is marked after both signals, so the interval runs from the end of this emission.
    markEmitted();
}
