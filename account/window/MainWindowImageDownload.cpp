// Downloading uploaded images into a folder of the computer: the page's "下载选中" and row
// "下载" buttons ask for the folder and open the batch-download dialog, which lists every
// file with its own progress and state. The run itself is in MainWindowBatchDownload.cpp.

#include "ui/MainWindow.h"

#include "account/DownloadTarget.h"
#include "account/window/AccountTableVocabulary.h"
#include "account/window/ServiceText.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Shared by the total bar and each row's bar: 4 px high, with no text shown.
const char* const progressBarStyle =
    "QProgressBar { height: 4px; background-color: #f0f0f0; border: none; border-radius: 2px; } "
    "QProgressBar::chunk { background-color: #3b82f6; border-radius: 2px; }";

// The total bar's maximum is the batch size, and each row's is 100 for a percentage.
QProgressBar* createThinProgressBar(int maximum, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, maximum);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setStyleSheet(QString::fromLatin1(progressBarStyle));
    return bar;
}

QPushButton* createDialogButton(const QString& text, const char* objectName, int width,
                                const char* style, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // The object name is how batchDownloadButton finds this button later. It must match the names
    // used by the batch run and the retry code.
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFixedSize(width, 32);
    button->setStyleSheet(QString::fromLatin1(style));
    return button;
}

}  // namespace

void MainWindow::downloadSelectedImages()
{
    // Only checked rows are downloaded; unlike deleting, the table selection is not used.
    const QList<int> rows = checkedImageRows();
    if (rows.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("提示"),
                                 QStringLiteral("请先选择要下载的图片"));
        return;
    }
    // Starts in the user's download folder; an empty result means the dialog was cancelled.
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("选择保存目录"),
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
        QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    QStringList urls;
    // Rows whose cell carries no URL are left out, so the batch can be shorter than the number of
    // rows checked.
    for (int row : rows) {
        const QVariant url = imageRowUrl(row);
        if (url.isValid())
            urls.append(url.toString());
    }
    showBatchDownloadDialog(urls, folder);
}

void MainWindow::downloadSingleImage(const QString& url)
{
    // No start folder: the dialog opens where the platform opens it by default.
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择保存目录"),
                                                             QString(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        showBatchDownloadDialog({url}, folder);
}

// The URL carried by the first button of the row's operation cell that has one (the copy
// button); invalid when the row has none.
QVariant MainWindow::imageRowUrl(int row) const
{
    // The action cell is built by createImageActionCell; the copy and download buttons both carry
    // imageUrl, and the delete button carries imageId.
    QWidget* cell = imageTable->cellWidget(row, ImageActionColumn);
    if (!cell)
        return {};
    for (const QPushButton* button : cell->findChildren<QPushButton*>()) {
        const QVariant url = button->property("imageUrl");
        if (url.isValid())
            return url;
    }
    return {};
}

void MainWindow::showBatchDownloadDialog(const QStringList& urls, const QString& dir)
{
    // The old dialog is closed before any field is overwritten: the cancel that this close
    // triggers reads the old counts, table and buttons.
    if (batchDownloadDialog) {
        // Closing a visible dialog rejects it, which cancels the batch it shows.
        batchDownloadDialog->close();
        // The dialog goes away later and the pointer is cleared at once, so batchDownloadButton
        // finds no old buttons from now on.
        batchDownloadDialog->deleteLater();
        batchDownloadDialog = nullptr;
    }
    // All run state is reset here; batchDownloadDir is kept for the open-folder button.
    batchDownloadUrls = urls;
    batchDownloadDir = dir;
    batchNextIndex = 0;
    batchTotalCount = int(urls.size());
    batchCompletedCount = 0;
    batchFailedCount = 0;
    batchFailedRows.clear();

    auto* dialog = new QDialog(this);
    // Stored before the buttons exist, so batchDownloadButton can find them once they are added.
    batchDownloadDialog = dialog;
    dialog->setWindowTitle(QStringLiteral("批量下载图片"));
    dialog->setMinimumSize(600, 400);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->setStyleSheet(QStringLiteral("QDialog { background-color: #ffffff; }"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setSpacing(10);
    layout->setContentsMargins(15, 15, 15, 15);

    batchTotalLabel = new QLabel(QStringLiteral("总进度: 0/%1").arg(batchTotalCount), dialog);
    batchTotalLabel->setStyleSheet(
        QStringLiteral("font-size: 14px; font-weight: bold; color: #333333;"));
    layout->addWidget(batchTotalLabel);
    // Sized to the batch, so updateBatchDownloadProgress can set the completed count directly.
    batchTotalProgressBar = createThinProgressBar(batchTotalCount, dialog);
    layout->addWidget(batchTotalProgressBar);
    auto* detailsLabel = new QLabel(QStringLiteral("下载详情:"), dialog);
    detailsLabel->setStyleSheet(QStringLiteral("color: #333333;"));
    layout->addWidget(detailsLabel);

    batchDownloadTable = new QTableWidget(dialog);
    batchDownloadTable->setColumnCount(BatchDownloadColumnCount);
    batchDownloadTable->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("文件名"),
                                                   QStringLiteral("进度"), QStringLiteral("状态")});
    batchDownloadTable->horizontalHeader()->setStretchLastSection(true);
    batchDownloadTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    batchDownloadTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    batchDownloadTable->verticalHeader()->setVisible(false);
    // One width per column in header order: number, name, progress, state.
    const int columnWidths[BatchDownloadColumnCount] = {50, 300, 100, 80};
    for (int column = 0; column < BatchDownloadColumnCount; ++column)
        batchDownloadTable->setColumnWidth(column, columnWidths[column]);
    batchDownloadTable->setStyleSheet(QStringLiteral(
        "QTableWidget { background-color: #ffffff; alternate-background-color: #f9fafb; gridline-color: #e5e7eb; } "
        "QHeaderView::section { background-color: #f3f4f6; padding: 5px; border: 1px solid #e5e7eb; }"));
    // Needs batchDownloadUrls and batchTotalCount, which are set above.
    fillBatchDownloadTable();
    layout->addWidget(batchDownloadTable);
    layout->addLayout(createBatchDownloadButtons(dialog));

    // Closing the dialog by any route rejects it and runs the cancel.
    connect(dialog, &QDialog::rejected, this, &MainWindow::cancelBatchDownload);
    dialog->show();
    // The first download starts only after the dialog and all its rows exist.
    downloadNextImage();
}

// Buttons start in their running state: open-folder and close are disabled, retry is hidden, and
// cancel is shown. showBatchDownloadEndState and retryFailedDownloads later switch them by object
// name.
QHBoxLayout* MainWindow::createBatchDownloadButtons(QDialog* dialog)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    QPushButton* openDir = createDialogButton(
        QStringLiteral("打开下载目录"), "openDirBtn", 120,
        "QPushButton { background-color: #10b981; color: white; border: none; border-radius: 4px; } "
        "QPushButton:hover { background-color: #059669; } QPushButton:disabled { background-color: #d1d5db; }",
        dialog);
    openDir->setEnabled(false);
    connect(openDir, &QPushButton::clicked, this, [this] { openDownloadDirectory(); });
    QPushButton* retry = createDialogButton(
        QStringLiteral("重新下载"), "retryDownloadBtn", 100,
        "QPushButton { background-color: #f59e0b; color: white; border: none; border-radius: 4px; } "
        "QPushButton:hover { background-color: #d97706; }",
        dialog);
    retry->setVisible(false);
    connect(retry, &QPushButton::clicked, this, [this] { retryFailedDownloads(); });
    QPushButton* cancel = createDialogButton(
        QStringLiteral("取消下载"), "cancelDownloadBtn", 100,
        "QPushButton { background-color: #ef4444; color: white; border: none; border-radius: 4px; } "
        "QPushButton:hover { background-color: #dc2626; }",
        dialog);
    connect(cancel, &QPushButton::clicked, this, &MainWindow::cancelBatchDownload);
    QPushButton* close = createDialogButton(
        QStringLiteral("关闭"), "closeDownloadBtn", 100,
        "QPushButton { background-color: #6b7280; color: white; border: none; border-radius: 4px; } "
        "QPushButton:hover { background-color: #4b5563; } QPushButton:disabled { background-color: #d1d5db; }",
        dialog);
    close->setEnabled(false);
    // QDialog::close rejects the dialog, so this click also goes through cancelBatchDownload.
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    for (QPushButton* button : {openDir, retry, cancel, close})
        row->addWidget(button);
    return row;
}

// One row per URL of the batch: number, file name, a progress bar at 0 and "等待中".
void MainWindow::fillBatchDownloadTable()
{
    // Sets the row count for the whole batch at once; on retry this also drops the rows left over
    // from the longer run.
    batchDownloadTable->setRowCount(batchTotalCount);
    for (int row = 0; row < batchTotalCount; ++row) {
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        number->setTextAlignment(Qt::AlignCenter);
        batchDownloadTable->setItem(row, DownloadNumberColumn, number);
        // Numbered row + 1, the same way saveDownloadedImage names the file. The cell shows a
        // shortened name, and its tool tip the full one.
        const QString name = downloadFileName(batchDownloadUrls.at(row), row + 1);
        auto* nameItem = new QTableWidgetItem(ServiceText::shortened(name));
        nameItem->setToolTip(ServiceText::toolTip(name));
        batchDownloadTable->setItem(row, DownloadNameColumn, nameItem);
        batchDownloadTable->setCellWidget(row, DownloadProgressColumn,
                                          createThinProgressBar(100, batchDownloadTable));
        setBatchDownloadStatus(row, BatchDownloadState::Waiting);
    }
}

QPushButton* MainWindow::batchDownloadButton(const char* objectName) const
{
    // Null when no dialog is open, so every caller checks the result before use.
    return batchDownloadDialog
        ? batchDownloadDialog->findChild<QPushButton*>(QString::fromLatin1(objectName))
        : nullptr;
}

void MainWindow::openDownloadDirectory()
{
    // Opens the chosen folder with the desktop's default handler for local folders.
    QDesktopServices::openUrl(QUrl::fromLocalFile(batchDownloadDir));
}
