/*
 * Runs one benchmark. It lists the input folder's supported images and builds one CompressionTask
 * per image with the chosen format, quality, scale and watermark. It then fills the engine's
 * shared compression task queue, starts worker threads and spins a local event loop until every
 * worker thread has finished. The workers' results arrive on this object's thread: onRowFinished
 * prints a line per image and printSummary prints the totals. The destructor stops and joins the
 * workers, so a BenchRun must be destroyed before the image library is terminated.
 */
#include "bench/BenchRun.h"

#include "image/CompressionOutputNamer.h"
#include "image/CompressionTask.h"
#include "image/ImageCompressWorker.h"
#include "image/ImageConverter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

// One stream on stdout serves all output; Qt::endl flushes each line as it is written.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

double peakResidentMegabytes()
{
#ifdef Q_OS_UNIX
    // Where getrusage fails, or the system is not Unix, the peak is reported as 0.
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
#endif
    return 0.0;
}

QStringList imagesIn(const QString& dirPath)
{
    QStringList images;
    // Only plain files are listed, sorted by name, so row numbers follow name order. Files whose
    // suffix the converter cannot read are dropped.
    const QFileInfoList entries = QDir(dirPath).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (ImageConverter::isSupportedInputFormat(entry.suffix()))
            images << entry.absoluteFilePath();
    }
    return images;
}

// A semi-transparent badge, the kind of logo users stamp on their photos.
QString writeWatermarkImage(const QString& dirPath)
{
    // The badge is 600 x 240: white at alpha 200, with an 8-pixel dark border inset 8 pixels.
    QImage badge(600, 240, QImage::Format_ARGB32_Premultiplied);
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.setPen(QPen(QColor(20, 20, 20), 8));
    painter.drawRoundedRect(badge.rect().adjusted(8, 8, -8, -8), 40, 40);
    painter.end();
    const QString path = dirPath + QStringLiteral("/.vextora-bench-watermark.png");
    // An empty path is returned if saving fails; the image watermark then gets no file, and
    // nothing is removed afterwards.
    return badge.save(path) ? path : QString();
}

WatermarkSettings watermarkFor(const QString& kind, const QString& imagePath)
{
    WatermarkSettings settings;
    // Every field is filled for every kind. "image" is enabled but not a text watermark, and
    // "none" disables the watermark entirely.
    settings.enabled = kind != QLatin1String("none");
    settings.isTextWatermark = kind == QLatin1String("text");
    settings.text = QStringLiteral("Vextora 水印");
    settings.fontSize = 48;
    settings.textColor = Qt::white;
    settings.textOpacity = 60;
    settings.position = 8;
    settings.imagePath = imagePath;
    settings.imageOpacity = 70;
    settings.imageSize = 50;
    settings.imagePosition = 8;
    return settings;
}

}  // namespace

BenchRun::BenchRun(const BenchOptions& options, QObject* parent)
    : QObject(parent), m_options(options)
{}

BenchRun::~BenchRun()
{
    // Each worker is told to stop, and the wakeAll releases one that is blocked waiting for tasks.
    // It is joined before it is deleted.
    for (ImageCompressWorker* worker : std::as_const(m_workers)) {
        worker->stop();
        compressTaskCondition.wakeAll();
        worker->wait();
        delete worker;
    }
}

int BenchRun::exec()
{
    m_inputs = imagesIn(m_options.inputDir);
    if (m_inputs.isEmpty()) {
        fprintf(stderr, "vextora-bench: no supported images in %s\n",
                qPrintable(QDir::toNativeSeparators(m_options.inputDir)));
        return 2;
    }
    if (!QDir().mkpath(m_options.outputDir)) {
        fprintf(stderr, "vextora-bench: cannot create %s\n", qPrintable(m_options.outputDir));
        return 2;
    }
    if (m_options.watermark == QLatin1String("image"))
        m_watermarkImage = writeWatermarkImage(m_options.outputDir);
    // One empty entry per input, so that the failure lambda's m_errors[row] stays in range.
    m_errors.fill(QString(), m_inputs.size());

    const WatermarkSettings watermark = watermarkFor(m_options.watermark, m_watermarkImage);
    CompressionOutputNamer namer(m_inputs);
    QList<CompressionTask> tasks;
    for (int row = 0; row < m_inputs.size(); ++row) {
        CompressionTask task;
        task.row = row;
        task.inputPath = m_inputs.at(row);
        task.outputPath =
            namer.outputPathFor(task.inputPath, m_options.outputDir, m_options.format);
        task.quality = m_options.quality;
        // The percentage becomes a fraction: for example, --scale 50 gives 0.5.
        task.scale = m_options.scalePercent / 100.0;
        task.watermark = watermark;
        tasks << task;
    }

    // The timing covers starting the threads and the whole wait, but not building the tasks.
    QElapsedTimer clock;
    clock.start();
    // Leftover tasks are cleared before this run's tasks are queued, and the queue is cleared
    // again after the wait.
    clearCompressTaskQueue();
    setCompressTaskQueue(tasks);
    // No more workers than tasks are started: --workers 8 with 3 images starts 3. Because the task
    // list is never empty here, at least one worker starts.
    startWorkers(std::min(m_options.workers, int(tasks.size())));

    QEventLoop loop;
    int running = int(m_workers.size());
    for (ImageCompressWorker* worker : std::as_const(m_workers)) {
        // The counter is captured by reference and decremented on this thread; the loop quits when
        // the last worker finishes.
        connect(worker, &QThread::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
    }
    if (running > 0)
        loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    clearCompressTaskQueue();

    if (!m_watermarkImage.isEmpty())
        QFile::remove(m_watermarkImage);
    printSummary(seconds);
    // Exit code 0 means every image converted, 1 means some failed, and 2 is kept for setup
    // errors.
    return m_ok == m_inputs.size() ? 0 : 1;
}

void BenchRun::startWorkers(int count)
{
    for (int i = 0; i < count; ++i) {
        auto* worker = new ImageCompressWorker(i);
        connect(worker, &ImageCompressWorker::compressionFailed, this,
                [this](int row, const QString& error) { m_errors[row] = error; });
        connect(worker, &ImageCompressWorker::compressionFinished, this, &BenchRun::onRowFinished);
        m_workers << worker;
    }
    for (ImageCompressWorker* worker : std::as_const(m_workers))
        worker->start();
}

void BenchRun::onRowFinished(int row, bool success)
{
    // m_reported lets printSummary count the rows that never got a result.
    ++m_reported;
    if (success)
        ++m_ok;
    const QString path = QDir::toNativeSeparators(m_inputs.at(row));
    if (success)
        out() << "ok\t" << path << Qt::endl;
    else
        out() << "fail\t" << path << '\t' << m_errors.at(row) << Qt::endl;
}

void BenchRun::printSummary(double seconds) const
{
    // A row without any result would be a fault of the engine; count it as failed.
    const int images = int(m_inputs.size());
    // For example, with 10 images and 9 results reported, one extra fail line is printed.
    for (int missing = images - m_reported; missing > 0; --missing)
        out() << "fail\t(no result reported)" << Qt::endl;
    out() << "images=" << images << " ok=" << m_ok << " failed=" << (images - m_ok)
          << " seconds=" << QString::number(seconds, 'f', 2)
          << " images_per_s=" << QString::number(seconds > 0 ? images / seconds : 0.0, 'f', 2)
          << " peak_rss_mb=" << QString::number(peakResidentMegabytes(), 'f', 1) << Qt::endl;
}
