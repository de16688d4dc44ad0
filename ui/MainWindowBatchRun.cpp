// Batch run start: which rows are converted, which are only uploaded, their output
// paths, the run state, the conversion workers and the upload-only path.

#include "ui/MainWindow.h"
#include "ui/FileTableVocabulary.h"
#include "core/SettingsManager.h"
#include "image/CompressionOutputNamer.h"
#include "image/ImageCompressWorker.h"
#include "image/ImageConverter.h"
#include "image/WatermarkManager.h"
#include "upload/ProgressTracker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

namespace {

bool cellContains(const QTableWidget* table, int row, int column, const QString& word)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item && item->text().contains(word);
}

// A task-count combo of the settings page: its current item's number, 1 without a combo.
int taskCountOf(const QComboBox* combo)
{
    if (!combo)
        return 1;
    return std::max(1, combo->currentData(Qt::UserRole).toInt());
}

}  // namespace

void MainWindow::onStartCompressionButtonClicked()
{
    if (isProcessing) {
        const auto answer = QMessageBox::question(this, QStringLiteral("确认终止"),
                                                  QStringLiteral("是否终止操作？"),
                                                  QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            stopProcessing();
        return;
    }
    if (isAddingFiles) {
        QMessageBox::information(this, QStringLiteral("提示"),
                                 QStringLiteral("请等待文件加载完成后再开始处理"));
        return;
    }
    if (fileTableWidget->rowCount() == 0) {
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("请先添加文件"));
        return;
    }

    const QString format = formatComboBox->currentText().toLower();
    // Refused before anything starts rather than failing every file four times.
    if (!ImageConverter::canWriteFormat(format)) {
        QMessageBox::warning(this, QStringLiteral("错误"),
                             QStringLiteral("当前图像库无法输出 %1 格式的文件，请选择其他输出格式")
                                 .arg(format.toUpper()));
        return;
    }

    isProcessing = true;
    setRunControlsBusy(true);

    const QString outputFolder = chosenOutputFolder();
    QList<CompressionTask> tasks;
    QList<int> uploadOnlyRows;
    if (!planRunRows(outputFolder, format, tasks, uploadOnlyRows)) {
        QMessageBox::warning(this, QStringLiteral("错误"),
                             QStringLiteral("没有有效的任务，请检查文件列表"));
        isProcessing = false;
        setRunControlsBusy(false);
        return;
    }
    if (!outputFolder.isEmpty() && !QDir(outputFolder).exists() && !QDir().mkpath(outputFolder)) {
        QMessageBox::warning(this, QStringLiteral("错误"),
                             QStringLiteral("无法创建保存目录: ") + savePathEdit->text());
        isProcessing = false;
        setRunControlsBusy(false);
        return;
    }

    totalFiles = int(tasks.size() + uploadOnlyRows.size());
    stopCompressWorkers();
    resetRunState();
    maxConcurrentUploads = taskCountOf(uploadThreadsCombo);
    runUploadsToCloud = uploadToCloudCheckBox->isChecked();

    runTasks = tasks;
    outputPathToRow.clear();
    sourceByOutputPath.clear();
    for (const CompressionTask& task : tasks) {
        outputPathToRow.insert(task.outputPath, task.row);
        sourceByOutputPath.insert(task.outputPath, task.inputPath);
    }
    uploadOnlyFiles.clear();
    for (int row : uploadOnlyRows) {
        const QString source = sourcePathOfRow(row);
        const QString output = convertedOutputBySource.value(source);
        outputPathToRow.insert(output, row);
        sourceByOutputPath.insert(output, source);
        uploadOnlyFiles << output;
    }

    setCompressTaskQueue(tasks);
    if (tasks.isEmpty()) {
        startUploadOnlyTasks();
        return;
    }
    // Workers beyond the number of tasks would find nothing to take.
    startCompressWorkers(std::min(taskCountOf(conversionThreadsCombo), int(tasks.size())));
    // Files converted earlier upload while the conversions run.
    uploadQueue << uploadOnlyFiles;
    if (!uploadOnlyFiles.isEmpty() && !uploadTimer->isActive())
        uploadTimer->start(0);
}

// The folder of every output, or empty for "beside its source file".
QString MainWindow::chosenOutputFolder() const
{
    const QString text = savePathEdit->text();
    if (text.isEmpty() || text == SettingsManager::defaultSavePathText())
        return QString();
    return text;
}

// Decides every row: converted, only uploaded or left alone. Rows left alone and rows
// only uploaded keep their output files, and no row's source may be written over, so new
// outputs are named around them all.
bool MainWindow::planRunRows(const QString& outputFolder, const QString& format,
                             QList<CompressionTask>& tasks, QList<int>& uploadOnlyRows)
{
    const bool cloud = uploadToCloudCheckBox->isChecked();
    QList<int> rowsToConvert;
    QStringList sources;
    for (int row = 0; row < fileTableWidget->rowCount(); ++row)
        sources << sourcePathOfRow(row);
    CompressionOutputNamer namer(sources);
    for (int row = 0; row < fileTableWidget->rowCount(); ++row) {
        const QString source = sourcePathOfRow(row);
        if (source.isEmpty())
            continue;
        const QString output = convertedOutputBySource.value(source);
        // A conversion whose output is gone (or unknown) is done again, never uploaded blind.
        const bool converted =
            cellContains(fileTableWidget, row, ConversionStateColumn, RowState::kConverted)
            && !output.isEmpty() && QFileInfo::exists(output);
        const bool uploaded =
            cellContains(fileTableWidget, row, UploadStateColumn, RowState::kUploaded)
            || cellContains(fileTableWidget, row, UploadStateColumn, RowState::kConverted);
        if (!converted) {
            rowsToConvert << row;
            continue;
        }
        namer.reserve(output);
        if (!uploaded && cloud) {
            uploadOnlyRows << row;
            setRowState(row, UploadStateColumn, RowState::kAwaitingUpload);
            setRowOperationButtons(row, false, false, true);
        }
    }
    for (int row : rowsToConvert) {
        const QString source = sourcePathOfRow(row);
        setRowState(row, ConversionStateColumn, RowState::kPending);
        setRowState(row, UploadStateColumn, RowState::kPending);
        if (QTableWidgetItem* item = fileTableWidget->item(row, UploadStateColumn))
            item->setData(Qt::UserRole, QVariant());
        setRowOperationButtons(row, false, false, true);
        tasks << buildCompressionTask(row, source,
                                      namer.outputPathFor(source, outputFolder, format));
    }
    return !tasks.isEmpty() || !uploadOnlyRows.isEmpty();
}

CompressionTask MainWindow::buildCompressionTask(int row, const QString& sourcePath,
                                                 const QString& outputPath) const
{
    CompressionTask task;
    task.row = row;
    task.inputPath = sourcePath;
    task.outputPath = outputPath;
    task.quality = qualitySlider->value();
    task.scale = scaleSlider->value() / 100.0;
    task.watermark = WatermarkManager::instance()->settings();
    task.keepMetadata = keepMetadataCheckBox && keepMetadataCheckBox->isChecked();
    task.retryCount = 0;
    task.maxRetries = 3;
    return task;
}

// Every start begins from zero: nothing of an earlier or stopped run carries over.
void MainWindow::resetRunState()
{
    ++runGeneration;
    haltUploads();
    processedRows.clear();
    retryCount = 0;
    runStartTime = QDateTime::currentDateTime();
    clearCompressTaskQueue();
    ProgressTracker* tracker = ProgressTracker::instance();
    tracker->resetAll();
    tracker->setTotalFiles(totalFiles);
    compressionProgressBar->setRange(0, totalFiles);
    compressionProgressBar->setValue(0);
    compressionProgressBar->show();
    tracker->emitProgressIfDue();
}

void MainWindow::startCompressWorkers(int count)
{
    // Results are tagged with the run they belong to; a stopped run's late reports are dropped.
    const int generation = runGeneration;
    for (int i = 0; i < count; ++i) {
        auto* worker = new ImageCompressWorker(i, this);
        connect(worker, &ImageCompressWorker::compressionFinished, this,
                [this, generation](int row, bool success) {
                    if (generation == runGeneration)
                        onCompressionFinished(row, success);
                });
        connect(worker, &ImageCompressWorker::allTasksCompleted, this, [this, generation] {
            if (generation == runGeneration)
                onAllCompressionTasksCompleted();
        });
        compressWorkers << worker;
    }
    for (ImageCompressWorker* worker : std::as_const(compressWorkers))
        worker->start();
}

void MainWindow::startUploadOnlyTasks()
{
    isProcessing = true;
    setRunControlsBusy(true);
    compressionProgressBar->setRange(0, totalFiles);
    compressionProgressBar->setValue(0);
    compressionProgressBar->show();
    haltUploads();
    retryCount = 0;
    uploadQueue = uploadOnlyFiles;
    ProgressTracker::instance()->resetAll();
    ProgressTracker::instance()->setTotalFiles(totalFiles);
    maxConcurrentUploads = taskCountOf(uploadThreadsCombo);
    uploadTimer->start(100);
}

// While busy the start button stays enabled and offers to stop the run; the table is locked.
void MainWindow::setRunControlsBusy(bool busy)
{
    startButton->setText(busy ? QStringLiteral("正在处理...") : QStringLiteral("开始处理"));
    startButton->setEnabled(true);
    addFilesButton->setEnabled(!busy);
    deleteSelectedButton->setEnabled(!busy);
    clearListButton->setEnabled(!busy);
}
