#pragma once
#include "image/CompressionTask.h"
#include "image/PixelBudget.h"
#include "image/WatermarkSettings.h"

#include <QAtomicInt>
#include <QImage>
#include <QString>
#include <QThread>

// One conversion thread of a batch run. Every worker drains the shared compression queue:
// it converts each task it takes, puts a failed task back while attempts remain, and
// reports each row's final result exactly once. The last worker to leave its loop emits
// allTasksCompleted. Never touches widgets; everything goes out by queued signals.
class ImageCompressWorker : public QThread
{
    Q_OBJECT
public:
    explicit ImageCompressWorker(int workerIndex, QObject* parent = nullptr);
    // Neither stops nor waits: the owner stops the worker and waits for it first.
    ~ImageCompressWorker() override;

    // Sets the stop flag. The caller then wakes compressTaskCondition and waits for the thread.
    void stop();
    bool isStopRequested() const;

    // The painter of every conversion: paints in place, nothing when disabled.
    static void applyWatermark(QImage& image, const WatermarkSettings& settings);

    // Converts one file without a task: the manager's current watermark, no scale.
    bool convertSingleImage(const QString& inputPath, const QString& outputPath, int quality);

signals:
    void compressionFinished(int row, bool success);
    void progressUpdated(int progress);
    void logMessage(QString message);
    void allTasksCompleted();
    // The text of the last failed attempt of a row, emitted just before its failed result.
    void compressionFailed(int row, QString errorText);

protected:
    void run() override;

private:
    bool processTask(const CompressionTask& task);
    bool convertLoaded(class ImageConverter& converter, const CompressionTask& task,
                       PixelBudget& budget, PixelBudget::Ticket ticket);
    bool reduceToPixels(ImageConverter& converter, const CompressionTask& task);
    void settleAttempt(CompressionTask task, bool ok);
    bool fail(const QString& errorText);
    bool failToLoad(const QString& inputPath, const QString& errorText);
    bool failToSave(const QString& outputPath, const QString& errorText);
    bool failStopped(const QString& inputPath);

    int workerIndex;
    QAtomicInt stopRequested{0};
    QString lastTaskError;
};
