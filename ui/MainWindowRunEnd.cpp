// The conversion half of a run and its ends: each row's conversion result, the release
// of the workers, stopping a run and the completion summary.

#include "ui/MainWindow.h"
#include "image/ImageFileReader.h"
#include "ui/FileTableVocabulary.h"
#include "image/ImageCompressWorker.h"
#include "upload/ProgressTracker.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

void MainWindow::onCompressionFinished(int row, bool success)
{
    const bool insideTable = row >= 0 && row < fileTableWidget->rowCount();
    if (processedRows.contains(row)) {
        if (success && insideTable)
            setRowState(row, ConversionStateColumn, RowState::kConverted);
        return;
    }
    processedRows.insert(row);

    ProgressTracker* tracker = ProgressTracker::instance();
    {
        QMutexLocker locker(&progressMutex);
        tracker->incrementProcessed();
        if (success) {
            tracker->incrementCompressSuccess();
            tracker->incrementCompressed();
        }
    }
    compressionProgressBar->setValue(tracker->processedCount());
    tracker->emitProgressIfDue();

    const auto task = std::find_if(runTasks.cbegin(), runTasks.cend(),
                                   [row](const CompressionTask& t) { return t.row == row; });
    if (insideTable && !success)
        setRowState(row, ConversionStateColumn, RowState::kConversionFailed);
    if (insideTable && success && task != runTasks.cend()) {
        recordConvertedOutput(*task);
        setRowState(row, ConversionStateColumn, RowState::kConverted);
        if (runUploadsToCloud) {
            setRowState(row, UploadStateColumn, RowState::kAwaitingUpload);
            uploadQueue << task->outputPath;
            if (!uploadTimer->isActive())
                uploadTimer->start(0);
        }
    }

    if (conversionsSettled()) {
        if (runUploadsToCloud)
            compressionProgressBar->hide();
        checkUploadStatus();
    }
}

// Keeps the output of a row for later upload-only runs and shows its real size.
void MainWindow::recordConvertedOutput(const CompressionTask& task)
{
    convertedOutputBySource.insert(task.inputPath, task.outputPath);
    const QFileInfo output(task.outputPath);
    QTableWidgetItem* sizeItem = fileTableWidget->item(task.row, OutputColumn);
    if (!output.exists() || !sizeItem)
        return;
    const QSize dimensions = ImageFileReader::size(task.outputPath);
    const QString dimensionText = dimensions.isValid()
        ? QStringLiteral("%1x%2").arg(dimensions.width()).arg(dimensions.height())
        : QStringLiteral("-");
    sizeItem->setText(QStringLiteral("%1\n%2").arg(formatFileSize(output.size()), dimensionText));
    sizeItem->setForeground(Qt::black);
}

bool MainWindow::conversionsSettled() const
{
    return processedRows.size() >= runTasks.size();
}

void MainWindow::onAllCompressionTasksCompleted()
{
    stopCompressWorkers();
    clearCompressTaskQueue();
}

// Stop flag, wake, then wait without limit: no worker is deleted while its thread runs.
void MainWindow::stopCompressWorkers()
{
    for (ImageCompressWorker* worker : std::as_const(compressWorkers))
        worker->stop();
    {
        QMutexLocker locker(&compressTaskMutex);
        compressTaskCondition.wakeAll();
    }
    // Deleted later: this may run inside a slot invoked by one of these workers' signals.
    for (ImageCompressWorker* worker : std::as_const(compressWorkers)) {
        worker->wait();
        worker->deleteLater();
    }
    compressWorkers.clear();
}

// Ends a run at once: conversions, uploads in flight, the queue and a pending retry round.
void MainWindow::stopProcessing()
{
    ++runGeneration;
    stopCompressWorkers();
    haltUploads();
    isProcessing = false;
    setRunControlsBusy(false);
    compressionProgressBar->hide();
    clearCompressTaskQueue();
    ProgressTracker::instance()->resetAll();
}

QStringList MainWindow::completionFolders() const
{
    const QString folder = chosenOutputFolder();
    QStringList folders;
    auto keep = [&folders](const QString& path) {
        if (!path.isEmpty() && !folders.contains(path) && QDir(path).exists())
            folders << path;
    };
    if (!folder.isEmpty()) {
        keep(folder);
        return folders;
    }
    for (int row = 0; row < fileTableWidget->rowCount(); ++row)
        keep(QFileInfo(sourcePathOfRow(row)).path());
    return folders;
}

void MainWindow::showCompletionMessage()
{
    const double elapsed = runStartTime.msecsTo(QDateTime::currentDateTime()) / 1000.0;
    const ProgressTracker* tracker = ProgressTracker::instance();
    const int converted = tracker->compressSuccessCount();
    const int uploaded = tracker->uploadSuccessCount();
    // Upload-only files were converted in an earlier run: they are no failed conversions.
    const int notConverted = std::max(0, int(runTasks.size()) - converted);

    QString text = QStringLiteral("<h3>处理完成</h3>");
    text += QStringLiteral("<p><b>总文件数：</b>%1 个</p>").arg(totalFiles);
    text += QStringLiteral("<p><b>压缩成功：</b>%1 个</p>").arg(converted);
    text += QStringLiteral("<p><b>压缩失败：</b>%1 个</p>").arg(notConverted);
    if (runUploadsToCloud) {
        text += QStringLiteral("<hr>");
        text += QStringLiteral("<p><b>上传成功：</b>%1 个</p>").arg(uploaded);
        text +=
            QStringLiteral("<p><b>上传失败：</b>%1 个</p>").arg(std::max(0, totalFiles - uploaded));
    }
    text += QStringLiteral("<hr>");
    text += QStringLiteral("<p><b>总用时：</b>%1 秒</p>").arg(elapsed, 0, 'f', 2);

    // The run is over before the box opens: results arriving while it is shown find an
    // idle window and cannot open a second summary. Every row has its result, so the
    // workers have nothing left; they are ended here rather than when the last one says
    // so, which may come after the user has already closed the box.
    stopCompressWorkers();
    compressionProgressBar->hide();
    retryCount = 0;
    isProcessing = false;
    setRunControlsBusy(false);

    const QStringList folders = completionFolders();
    QMessageBox box(QMessageBox::Information, QStringLiteral("处理完成"), text,
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::RichText);
    QPushButton* openButton = nullptr;
    if (!folders.isEmpty())
        openButton = box.addButton(QStringLiteral("打开目录"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Ok);
    box.exec();
    if (openButton && box.clickedButton() == openButton) {
        for (const QString& folder : folders)
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
}
