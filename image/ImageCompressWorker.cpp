#include "image/ImageCompressWorker.h"

#include "core/FileKind.h"
#include "core/LogCategories.h"
#include "image/ImageConverter.h"
#include "image/MagickThreadShare.h"
#include "image/PixelBudget.h"
#include "image/WatermarkManager.h"
#include "image/WatermarkPainter.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTemporaryFile>

namespace {

constexpr int PauseAfterTaskMs = 5;

// Probes with a file of our own unique name, so no user file is truncated and
// concurrent workers never share the probe.
bool canWriteInto(const QString& dirPath)
{
    QTemporaryFile probe(dirPath + QStringLiteral("/.vextora-write-probe-XXXXXX"));
    return probe.open();
}

QString outputDirOf(const QString& outputPath)
{
    return QFileInfo(outputPath).absolutePath();
}

QString joinedText(const QStringList& parts)
{
    return parts.join(QLatin1Char(' '));
}

}  // namespace

ImageCompressWorker::ImageCompressWorker(int workerIndex, QObject* parent)
    : QThread(parent), workerIndex(workerIndex)
{}

ImageCompressWorker::~ImageCompressWorker() = default;

void ImageCompressWorker::stop()
{
    stopRequested.storeRelease(1);
}

bool ImageCompressWorker::isStopRequested() const
{
    return stopRequested.loadAcquire() != 0;
}

void ImageCompressWorker::applyWatermark(QImage& image, const WatermarkSettings& settings)
{
    paintWatermark(image, settings);
}

void ImageCompressWorker::run()
{
    setPriority(QThread::LowPriority);
    enterCompressWorkerLoop();
    MagickThreadShare::workerEntered();

    while (!isStopRequested()) {
        CompressionTask task;
        compressTaskMutex.lock();
        const bool taken = takeCompressTask(task);
        compressTaskMutex.unlock();
        if (taken) {
            settleAttempt(task, processTask(task));
            msleep(PauseAfterTaskMs);
            continue;
        }
        // Look a second time: a failed attempt may have been put back meanwhile.
        QMutexLocker locker(&compressTaskMutex);
        if (compressTasksExhausted())
            break;
    }

    MagickThreadShare::workerLeft();
    if (leaveCompressWorkerLoop())
        emit allTasksCompleted();
}

void ImageCompressWorker::settleAttempt(CompressionTask task, bool ok)
{
    QMutexLocker locker(&compressTaskMutex);
    const bool stopping = isStopRequested();
    if (!ok && !stopping && task.retryCount < task.maxRetries) {
        ++task.retryCount;
        requeueCompressTask(task);
        return;
    }
    if (stopping || !markCompressRowReported(task.row))
        return;
    if (!ok)
        emit compressionFailed(task.row, lastTaskError);
    emit compressionFinished(task.row, ok);
}

bool ImageCompressWorker::fail(const QString& errorText)
{
    lastTaskError = errorText;
    return false;
}

bool ImageCompressWorker::failToLoad(const QString& inputPath, const QString& errorText)
{
    qCCritical(lcImage) << "加载图片失败:" << inputPath << "错误信息:" << errorText;
    return fail(joinedText({"加载图片失败:", inputPath, "错误信息:", errorText}));
}

bool ImageCompressWorker::processTask(const CompressionTask& task)
{
    lastTaskError.clear();
    qCDebug(lcImage) << "开始转码图片:" << task.inputPath << "->" << task.outputPath;

    ImageConverter converter;
    if (!converter.initialize()) {
        qCCritical(lcImage) << "ImageConverter初始化失败:" << converter.lastError();
        return fail(joinedText({"ImageConverter初始化失败:", converter.lastError()}));
    }

    const QString dirPath = outputDirOf(task.outputPath);
    if (!QDir().mkpath(dirPath)) {
        qCCritical(lcImage) << "创建输出目录失败:" << dirPath << "错误信息:"
                            << "无法创建目录";
        return fail(joinedText({"创建输出目录失败:", dirPath, "错误信息:", "无法创建目录"}));
    }
    if (!canWriteInto(dirPath)) {
        qCCritical(lcImage) << "输出目录无写入权限:" << dirPath;
        return fail(joinedText({"输出目录无写入权限:", dirPath}));
    }

    // Checked before the size probe, which would open it too: a FIFO blocks for ever.
    if (isSpecialFile(task.inputPath))
        return failToLoad(task.inputPath, QStringLiteral("读取图片失败：不是普通文件"));

    // What is painted must see the picture at its full size, as ever; otherwise a JPEG
    // may be decoded smaller.
    const bool shrinkOnLoad = !task.watermark.enabled;
    converter.setShrinkOnLoad(shrinkOnLoad);
    // The PNGs decoded outside the library are 16-bit, so reduceToPixels rebuilds them
    // from their pixels on every path: nothing else a reader sets reaches the output.
    converter.setDirectPngDecode(true);
    converter.setQuality(task.quality);
    converter.setScale(task.scale);
    PixelBudget& budget = PixelBudget::conversions();
    const PixelBudget::StepCosts costs = PixelBudget::estimateStepCosts(
        task.inputPath, task.scale, QFileInfo(task.outputPath).suffix(), shrinkOnLoad);
    const PixelBudget::Ticket ticket = budget.admit(costs, stopRequested);
    if (!ticket)
        return failStopped(task.inputPath);
    MagickThreadShare::beginConversion();
    const bool ok = convertLoaded(converter, task, budget, ticket);
    // Give the pixels back to the library before others may claim their share.
    converter.releaseWand();
    MagickThreadShare::endConversion();
    budget.release(ticket);
    return ok;
}

bool ImageCompressWorker::failToSave(const QString& outputPath, const QString& errorText)
{
    qCCritical(lcImage) << "保存图片失败:" << outputPath << "错误信息:" << errorText;
    return fail(joinedText({"保存图片失败:", outputPath, "错误信息:", errorText}));
}

bool ImageCompressWorker::failStopped(const QString& inputPath)
{
    qCDebug(lcImage) << "收到停止信号，取消转码:" << inputPath;
    return fail(joinedText({"收到停止信号，取消转码:", inputPath}));
}

// The budget follows the steps: the resize holds the source beside the result, so the
// room for it is taken only once the picture is ready, and given back before the write.
bool ImageCompressWorker::convertLoaded(ImageConverter& converter, const CompressionTask& task,
                                        PixelBudget& budget, PixelBudget::Ticket ticket)
{
    if (!converter.loadImage(task.inputPath))
        return failToLoad(task.inputPath, converter.lastError());
    if (isStopRequested())
        return failStopped(task.inputPath);

    // The converter is fresh, so any text it holds now comes from a load that only half
    // worked: the picture could not be turned upright. Writing it would store it sideways
    // and report success; failing lets the attempt be repeated.
    if (!converter.lastError().isEmpty())
        return failToLoad(task.inputPath, converter.lastError());

    if (!reduceToPixels(converter, task))
        return false;
    if (!budget.advance(ticket, PixelBudget::Step::Resize, stopRequested))
        return failStopped(task.inputPath);
    if (!converter.resizeToScale())
        return failToSave(task.outputPath, converter.lastError());
    if (!budget.advance(ticket, PixelBudget::Step::Write, stopRequested))
        return failStopped(task.inputPath);
    if (!converter.saveImage(task.outputPath))
        return failToSave(task.outputPath, converter.lastError());
    qCDebug(lcImage) << "转码成功:" << task.outputPath;
    return true;
}

// Rebuilding the image from its pixels also drops the source's metadata. Without the
// pixels the watermark, the sRGB colours and the metadata removal would all be skipped
// silently, so that is a failed attempt too. Nothing to paint, and a format whose pixels
// come out the same either way: the picture is reduced in place, without the copies.
bool ImageCompressWorker::reduceToPixels(ImageConverter& converter, const CompressionTask& task)
{
    if (!task.watermark.enabled
        && ImageConverter::writesSamePixelsWithoutRoundTrip(QFileInfo(task.outputPath).suffix())) {
        return converter.dropToPixels() || failToLoad(task.inputPath, converter.lastError());
    }
    QImage pixels = converter.toQImage();
    if (pixels.isNull())
        return failToLoad(task.inputPath, converter.lastError());
    applyWatermark(pixels, task.watermark);
    const bool replaced = converter.setImage(pixels);
    pixels = QImage();
    if (!replaced) {
        qCCritical(lcImage) << "设置带水印的图片失败:" << converter.lastError();
        return fail(joinedText({"设置带水印的图片失败:", converter.lastError()}));
    }
    return true;
}

bool ImageCompressWorker::convertSingleImage(const QString& inputPath, const QString& outputPath,
                                             int quality)
{
    const QString dirPath = outputDirOf(outputPath);
    if (!QDir().mkpath(dirPath)) {
        qCWarning(lcImage) << "无法创建输出目录:" << dirPath;
        return false;
    }
    if (!canWriteInto(dirPath)) {
        qCWarning(lcImage) << "没有写入权限:" << dirPath;
        return false;
    }
    ImageConverter converter;
    if (!converter.initialize()) {
        qCWarning(lcImage) << "ImageConverter初始化失败:" << converter.lastError();
        return false;
    }
    converter.setQuality(quality);
    if (!converter.loadImage(inputPath)) {
        qCWarning(lcImage) << "加载图片失败:" << inputPath << "错误信息:" << converter.lastError();
        return false;
    }
    QImage pixels = converter.toQImage();
    const WatermarkSettings watermark = WatermarkManager::instance()->settings();
    if (!pixels.isNull() && watermark.enabled) {
        WatermarkManager::applyWatermark(pixels, watermark);
        if (!converter.setImage(pixels))
            qCWarning(lcImage) << "设置带水印的图片失败:" << converter.lastError();
    }
    if (!converter.saveImage(outputPath)) {
        qCWarning(lcImage) << "图片保存失败:" << outputPath << "错误信息:" << converter.lastError();
        return false;
    }
    return true;
}
