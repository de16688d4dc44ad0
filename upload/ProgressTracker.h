#pragma once
// Counters of one batch run (conversions, uploads, bytes) and the one-line statistics
// text built from them, emitted at most once every 500 ms. Process-wide, created on
// first use. The counters are atomic, so they may be fed from any thread.
#include <QAtomicInteger>
#include <QDateTime>
#include <QObject>
#include <QString>

class ProgressTracker : public QObject
{
    Q_OBJECT
public:
    static ProgressTracker* instance();
    static void destroyInstance();

    void reset();
    void resetAll();
    void resetUploadCounters();
    void resetUploadedBytes();

    void setTotalFiles(int count);
    int totalFiles() const;

    void incrementProcessed();
    int processedCount() const;
    void incrementCompressSuccess();
    int compressSuccessCount() const;
    void incrementCompressed();
    int compressedCount() const;
    void incrementUploadSuccess();
    int uploadSuccessCount() const;

    // Byte counts are 64-bit: a single file may exceed 2 GiB.
    void addUploadedBytes(qint64 bytes);
    qint64 uploadedBytes() const;
    void setTotalUploadBytes(qint64 bytes);
    qint64 totalUploadBytes() const;

    void setStartTime(const QDateTime& time);
    QDateTime startTime() const;
    qint64 elapsedSeconds() const;
    int uploadPercent() const;

    bool isEmitDue() const;
    void markEmitted();
    QString progressText() const;
    void emitProgressIfDue();

    static constexpr int emitIntervalMs = 500;

signals:
    void progressTextChanged(QString text);
    void overallProgressChanged(int progress);

private:
    ProgressTracker() = default;
    ~ProgressTracker() override = default;

    QAtomicInteger<int> compressSuccess{0};
    QAtomicInteger<int> processed{0};
    QAtomicInteger<int> compressed{0};
    QAtomicInteger<int> uploadSuccess{0};
    QAtomicInteger<int> fileTotal{0};
    QAtomicInteger<qint64> bytesUploaded{0};
    QAtomicInteger<qint64> bytesTotal{0};
    QDateTime start;
    qint64 lastEmissionMs = 0;
};
