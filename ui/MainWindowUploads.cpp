// Upload scheduling, upload results and retries of a batch run.

#include "ui/MainWindow.h"
#include "ui/FileTableVocabulary.h"
#include "core/LogCategories.h"
#include "core/UploadConfigManager.h"
#include "core/UploadMethod.h"
#include "upload/CosUploaderQt.h"
#include "upload/FtpUploaderCurl.h"
#include "upload/OssUploaderQt.h"
#include "upload/ProgressTracker.h"
#include "upload/UploadLogSender.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

// The source path is stored under Qt::UserRole on the source-column item; a row with no item gives
// an empty string.
QString MainWindow::sourcePathOfRow(int row) const
{
    const QTableWidgetItem* item = fileTableWidget->item(row, SourceColumn);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// Returns -1 when the output path has no known source, or when no row holds that source any more.
int MainWindow::rowOfOutputPath(const QString& outputPath) const
{
    const QString source = sourceByOutputPath.value(outputPath);
    if (source.isEmpty())
        return -1;
    // The stored row is used only as a hint. It is accepted only if that row still holds the same
    // source; otherwise every row is searched.
    const int hint = outputPathToRow.value(outputPath, -1);
    if (hint >= 0 && hint < fileTableWidget->rowCount() && sourcePathOfRow(hint) == source)
        return hint;
    for (int row = 0; row < fileTableWidget->rowCount(); ++row) {
        if (sourcePathOfRow(row) == source)
            return row;
    }
    return -1;
}

void MainWindow::onUploadTimerTimeout()
{
    // The timer is stopped so that it fires only when restarted on purpose, either for the 100 ms
    // poll below or by the result slots.
    uploadTimer->stop();
    while (nextUploadIndex < uploadQueue.size()) {
        // When every slot is taken, the queue is polled again in 100 ms. For example, with a cap
        // of 3 and 3 uploads active, nothing more is dispatched until a result frees a slot.
        if (activeUploads >= maxConcurrentUploads) {
            uploadTimer->start(100);
            return;
        }
        // The index moves forward even when the row is gone, so a path with no row is dropped, not
        // retried.
        const QString path = uploadQueue.at(nextUploadIndex++);
        const int row = rowOfOutputPath(path);
        if (row < 0)
            continue;
        setRowState(row, UploadStateColumn, RowState::kUploading);
        dispatchUpload(path);
    }
    // Skipped entries dispatch nothing, so nothing else would notice the run is done.
    checkUploadStatus();
}

// Hands one file to the uploader of the default method. Every dispatch is answered by
// exactly one result slot call, so the concurrency slot it takes always comes back.
void MainWindow::dispatchUpload(const QString& outputPath)
{
    const QString method = UploadConfigManager::instance()->defaultUploadMethod();
    // Folder-keeping is off when the checkbox does not exist.
    const bool keepFolders = useSourceDirCheckBox && useSourceDirCheckBox->isChecked();
    // The level count is at least 1. Combo data of 0, or data that is not a number, gives 1.
    const int levels = sourceDirLevelComboBox
        ? std::max(1, sourceDirLevelComboBox->currentData(Qt::UserRole).toInt())
        : 1;

    // The path is counted before the uploader starts. This way a result that comes back at once,
    // like the Unknown case below, finds its entry.
    ++uploadsInFlight[outputPath];
    ++activeUploads;
    switch (uploadMethodOf(method)) {
    case UploadMethod::Ftp:
        ftpUploader->setUseSourceDir(keepFolders, levels);
        ftpUploader->uploadFile(outputPath, QString());
        break;
    case UploadMethod::Oss:
        ossUploader->setUseSourceDir(keepFolders, levels);
        ossUploader->uploadFile(outputPath, QString());
        break;
    case UploadMethod::Cos:
        cosUploader->setUseSourceDir(keepFolders, levels);
        cosUploader->uploadFile(outputPath, QString());
        break;
    // An unknown method is failed at once through the failure slot, which gives back the slot just
    // taken.
    case UploadMethod::Unknown:
        onUploadFailed(
            outputPath,
            QStringLiteral("未知的上传方式：\"%1\"，请在设置中选择FTP、OSS或COS").arg(method));
        break;
    }
}

// False for a result nobody waits for: a late report of a stopped or cleared run.
bool MainWindow::takeInFlightUpload(const QString& outputPath)
{
    auto it = uploadsInFlight.find(outputPath);
    if (it == uploadsInFlight.end())
        return false;
    // Counting per path means a path dispatched twice needs two answers before its entry goes
    // away.
    if (--it.value() <= 0)
        uploadsInFlight.erase(it);
    // The active count never drops below zero.
    activeUploads = std::max(0, activeUploads - 1);
    return true;
}

void MainWindow::resumeUploadScheduler()
{
    // The timer restarts only while undispatched entries remain, so a result that frees a slot
    // lets the next queued file go.
    if (nextUploadIndex < uploadQueue.size())
        uploadTimer->start(100);
}

void MainWindow::onUploadProgress(QString filePath, qlonglong bytesSent, qlonglong bytesTotal)
{
    // Progress for a path not in flight, such as one from a halted run, is ignored.
    if (!uploadsInFlight.contains(filePath))
        return;
    ProgressTracker* tracker = ProgressTracker::instance();
    // Only growth is added to the total. For example, a previous value of 300 and a new one of 500
    // add 200. A smaller value, as when an upload starts again, adds nothing but still resets the
    // baseline.
    const qint64 delta = bytesSent - lastUploadedBytes.value(filePath, 0);
    if (delta > 0)
        tracker->addUploadedBytes(delta);
    lastUploadedBytes.insert(filePath, bytesSent);

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto last = lastUploadRefreshMs.constFind(filePath);
    const bool finalChunk = bytesTotal > 0 && bytesSent >= bytesTotal;
    // Each file refreshes the UI at most about every 200 ms, except on its final chunk. For
    // example, a last refresh at 1000 and now at 1150 gives 150, which is skipped unless bytesSent
    // has reached bytesTotal.
    if (last != lastUploadRefreshMs.constEnd() && now - last.value() <= 199 && !finalChunk)
        return;

    const int row = rowOfOutputPath(filePath);
    if (row >= 0) {
        const QTableWidgetItem* item = fileTableWidget->item(row, UploadStateColumn);
        const QString text = item ? item->text() : QString();
        // A final or retry label is never overwritten with "uploading" by a late progress report.
        if (!text.contains(RowState::kUploaded) && !text.contains(RowState::kUploadFailed)
            && !text.contains(RowState::kRetrying))
            setRowState(row, UploadStateColumn, RowState::kUploading);
    }
    if (tracker->totalUploadBytes() > 0) {
        // The bar shows the byte percentage over all uploads, clamped to 0–100.
        const qint64 percent = tracker->uploadedBytes() * 100 / tracker->totalUploadBytes();
        compressionProgressBar->setValue(int(std::clamp<qint64>(percent, 0, 100)));
    }
    tracker->emitProgressIfDue();
    // The timestamp is recorded only when a refresh actually happened.
    lastUploadRefreshMs.insert(filePath, now);
}

void MainWindow::onUploadSuccess(QString filePath, QString downloadUrl)
{
    if (!takeInFlightUpload(filePath)) {
        qCDebug(lcUpload) << "忽略已结束任务的上传结果:" << filePath;
        return;
    }
    ProgressTracker::instance()->incrementUploadSuccess();
    ProgressTracker::instance()->emitProgressIfDue();
    ++uploadedFileCount;
    uploadedUrls.insert(filePath, downloadUrl);
    // Removing the path from the failed list keeps a file that succeeded from being retried again.
    failedUploads.removeAll(filePath);

    const int row = rowOfOutputPath(filePath);
    if (row >= 0) {
        setRowState(row, UploadStateColumn, RowState::kUploaded);
        QTableWidgetItem* item = fileTableWidget->item(row, UploadStateColumn);
        // The URL is kept under Qt::UserRole of the state cell. The copy handlers read it from
        // there, but only while the cell shows the uploaded state.
        item->setData(Qt::UserRole, downloadUrl);
        item->setToolTip(downloadUrl);
        setRowOperationButtons(row, false, true, true);
    }
    // The upload log is sent only when a token is set.
    if (!authToken.isEmpty()) {
        UploadLogSender::instance()->sendUploadLog(
            authToken, downloadUrl,
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            currentUploadMethod, QFileInfo(filePath).size());
    }
    // The scheduler restarts first. checkUploadStatus then returns early while queued entries
    // remain.
    resumeUploadScheduler();
    checkUploadStatus();
}

void MainWindow::onUploadFailed(QString filePath, QString errorMessage)
{
    qCWarning(lcUpload) << "上传失败 -" << filePath << "错误信息:" << errorMessage;
    // The warning is logged even for a stale result, but a stale result changes no state.
    if (!takeInFlightUpload(filePath))
        return;
    // The path is listed only once, so each retry round re-queues it a single time.
    if (!failedUploads.contains(filePath))
        failedUploads << filePath;

    const int row = rowOfOutputPath(filePath);
    if (row >= 0) {
        setRowState(row, UploadStateColumn, RowState::kUploadFailed);
        fileTableWidget->item(row, UploadStateColumn)->setToolTip(errorMessage);
        ProgressTracker::instance()->emitProgressIfDue();
        // Outside a run (a manual re-upload) or with the rounds used up, only the user retries.
        if (!isProcessing || retryCount >= maxRetries)
            offerManualReupload(row);
    }
    resumeUploadScheduler();
    checkUploadStatus();
}

void MainWindow::offerManualReupload(int row)
{
    setRowOperationButtons(row, true, false, true);
}

// Decides, once every upload of a pass is answered, between the summary, another retry
// round and giving up. A run ends as soon as every row has its final state.
void MainWindow::checkUploadStatus()
{
    // Nothing is decided until a run is active and its conversions have settled.
    if (!isProcessing || !conversionsSettled())
        return;
    if (!runUploadsToCloud) {
        showCompletionMessage();
        return;
    }
    // A pass is not over while uploads are in flight or queued. The retry timer check stops a
    // pending round from being scheduled twice.
    if (activeUploads > 0 || nextUploadIndex < uploadQueue.size() || retryTimer->isActive())
        return;
    if (failedUploads.isEmpty()) {
        showCompletionMessage();
        return;
    }
    // Retries are spaced 2 s apart. With maxRetries 3, rounds 1 to 3 run automatically; after that
    // the failed rows get manual buttons.
    if (retryCount < maxRetries) {
        retryTimer->start(2000);
        return;
    }
    qCWarning(lcUpload).nospace() << "达到最大重试次数(" << maxRetries << "次)，仍有"
                                  << failedUploads.size() << "个文件上传失败";
    for (const QString& path : std::as_const(failedUploads)) {
        const int row = rowOfOutputPath(path);
        if (row >= 0)
            offerManualReupload(row);
    }
    showCompletionMessage();
}

void MainWindow::onRetryTimerTimeout()
{
    retryTimer->stop();
    retryUploadFiles();
}

void MainWindow::retryUploadFiles()
{
    if (failedUploads.isEmpty() || retryCount >= maxRetries)
        return;
    // The round is incremented before labelling, so the first retry shows round 1 of maxRetries.
    ++retryCount;
    for (const QString& path : std::as_const(failedUploads)) {
        const int row = rowOfOutputPath(path);
        if (row >= 0 && fileTableWidget->item(row, UploadStateColumn))
            setRowState(row, UploadStateColumn, RowState::retryRound(retryCount, maxRetries));
        // Paths are appended after nextUploadIndex, so the scheduler picks them up without
        // resetting the queue.
        uploadQueue << path;
    }
    // Clearing the list lets this round's failures be collected fresh.
    failedUploads.clear();
    // A 0 ms start dispatches on the next event-loop turn.
    uploadTimer->start(0);
}

void MainWindow::onRetryUploadButtonClicked(int row)
{
    if (row < 0 || row >= fileTableWidget->rowCount())
        return;
    const QString source = sourcePathOfRow(row);
    // The converted output of the row's source is used; a row that was never converted does
    // nothing.
    const QString path = convertedOutputBySource.value(source);
    if (path.isEmpty())
        return;
    // The mappings are registered again, so the results of this upload find the row.
    sourceByOutputPath.insert(path, source);
    outputPathToRow.insert(path, row);
    setRowState(row, UploadStateColumn, RowState::kReuploading);
    setRowOperationButtons(row, false, false, true);
    failedUploads.removeOne(path);
    // The upload goes straight to dispatch rather than through the queue.
    dispatchUpload(path);
}

void MainWindow::onUploaderLogMessage(QString message)
{
    qCInfo(lcUpload) << message;
}

void MainWindow::haltUploads()
{
    uploadTimer->stop();
    retryTimer->stop();
    ftpUploader->cancelAll();
    ossUploader->cancelAll();
    cosUploader->cancelAll();
    // Rows whose upload was cancelled no longer claim to be under way.
    QStringList unanswered = uploadsInFlight.keys();
    // Queued entries that were never dispatched are reset along with the ones in flight.
    unanswered << uploadQueue.mid(nextUploadIndex);
    for (const QString& path : std::as_const(unanswered)) {
        const int row = rowOfOutputPath(path);
        const QTableWidgetItem* item =
            row >= 0 ? fileTableWidget->item(row, UploadStateColumn) : nullptr;
        if (item
            && (item->text().contains(RowState::kUploading)
                || item->text().contains(RowState::kRetrying)))
            setRowState(row, UploadStateColumn, RowState::kAwaitingUpload);
    }
    // Clearing the in-flight map makes takeInFlightUpload reject any result that arrives after the
    // halt.
    uploadsInFlight.clear();
    activeUploads = 0;
    uploadQueue.clear();
    nextUploadIndex = 0;
    failedUploads.clear();
}
