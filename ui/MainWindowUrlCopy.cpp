// Copying uploaded URLs and clearing the file list.

#include "ui/MainWindow.h"
#include "ui/FileTableVocabulary.h"
#include "upload/ProgressTracker.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace {

// The URL an upload of the row returned; empty when the row was never uploaded.
QString uploadedUrlOfRow(const QTableWidget* table, int row)
{
    const QTableWidgetItem* item = table->item(row, UploadStateColumn);
    if (!item || !item->text().contains(RowState::kUploaded))
        return QString();
    return item->data(Qt::UserRole).toString();
}

QStringList uploadedUrlsOfRows(const QTableWidget* table, const QList<int>& rows)
{
    QStringList urls;
    for (int row : rows) {
        const QString url = uploadedUrlOfRow(table, row);
        if (!url.isEmpty())
            urls << url;
    }
    return urls;
}

// Puts the URLs on the clipboard, one a line, and says how many; nothing to copy is said too.
void copyUrlsToClipboard(QWidget* parent, const QStringList& urls, const QString& noneText,
                         const QString& copiedText)
{
    if (urls.isEmpty()) {
        QMessageBox::information(parent, QStringLiteral("复制失败"), noneText);
        return;
    }
    QApplication::clipboard()->setText(urls.join(QLatin1Char('\n')));
    QMessageBox::information(parent, QStringLiteral("复制成功"), copiedText.arg(urls.size()));
}

}  // namespace

void MainWindow::onCopyUrlButtonClicked(int row)
{
    if (row < 0 || row >= fileTableWidget->rowCount()) {
        QMessageBox::warning(this, QStringLiteral("复制失败"), QStringLiteral("无效的行号"));
        return;
    }
    // Only an address an upload returned names the stored object: the uploaders pick
    // their own object names, so none can be guessed from the configuration.
    const QString url = uploadedUrlOfRow(fileTableWidget, row);
    if (url.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("复制失败"),
                             QStringLiteral("该文件尚未上传成功，没有可复制的URL"));
        return;
    }
    QApplication::clipboard()->setText(url);
    QMessageBox::information(this, QStringLiteral("复制成功"),
                             QStringLiteral("文件URL已复制到剪贴板"));
}

void MainWindow::onCopyAllUrlsButtonClicked()
{
    QList<int> allRows;
    for (int row = 0; row < fileTableWidget->rowCount(); ++row)
        allRows << row;
    copyUrlsToClipboard(this, uploadedUrlsOfRows(fileTableWidget, allRows),
                        QStringLiteral("没有已上传成功的文件可复制URL"),
                        QStringLiteral("已复制 %1 个文件URL到剪贴板"));
}

void MainWindow::onCopySelectedUrlsButtonClicked()
{
    const QList<int> rows = chosenRows(false);
    if (rows.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("提示"),
                                 QStringLiteral("请先选择要复制URL的文件"));
        return;
    }
    copyUrlsToClipboard(this, uploadedUrlsOfRows(fileTableWidget, rows),
                        QStringLiteral("选中的文件中没有已上传成功的文件"),
                        QStringLiteral("已复制 %1 个选中文件URL到剪贴板"));
}

void MainWindow::onClearListButtonClicked()
{
    if (refuseDuringRun())
        return;
    if (fileTableWidget->rowCount() == 0) {
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("文件列表已经为空"));
        return;
    }
    const auto answer = QMessageBox::question(this, QStringLiteral("确认"),
                                              QStringLiteral("确定要清空所有文件吗？"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    // Nothing of the list may outlive it: workers are waited for, uploads cancelled.
    ++runGeneration;
    stopCompressWorkers();
    haltUploads();
    clearCompressTaskQueue();
    fileTableWidget->setRowCount(0);

    uploadOnlyFiles.clear();
    uploadedUrls.clear();
    outputPathToRow.clear();
    sourceByOutputPath.clear();
    convertedOutputBySource.clear();
    addedFilePaths.clear();
    runTasks.clear();
    processedRows.clear();
    totalFiles = 0;
    ProgressTracker::instance()->resetAll();

    updateFileListPage();
    compressionProgressBar->setValue(0);
    compressionProgressBar->hide();
    centerProgressLabel->hide();
    startButton->setEnabled(true);
}
