// The batch download itself: one download at a time through imageDownloadManager, each
// written below the chosen folder when it finishes, then the next; cancel and retry of
// the failed rows. Everything runs on the GUI thread. Each download follows the rules of
// RemoteImageDownload: a URL that is not http(s) fails its row at once, and a body that
// passes the size bound or stops coming fails it when that happens.

#include "ui/MainWindow.h"

#include "account/DownloadFileWriter.h"
#include "account/DownloadTarget.h"
#include "account/RemoteImageDownload.h"
#include "account/window/AccountTableVocabulary.h"
#include "account/window/ServiceText.h"
#include "core/LogCategories.h"

#include <QDialog>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

// Drives the whole run: it is called when the dialog opens, after every finished reply and on
// retry. The post-increment moves the index past a row before its reply exists, so at most one
// reply is in flight. For example, with three URLs where row 0 is refused, row 0 fails and is
// counted, and row 1 starts and returns here. Once the index reaches the total, the end state is
// shown. cancelBatchDownload sets the index to the total first, so a reply it aborts also ends
// here.
void MainWindow::downloadNextImage()
{
    // A row whose URL is refused ends at once, and the next one starts right away.
    while (batchNextIndex < batchTotalCount) {
        if (startImageDownload(batchNextIndex++))
            return;
    }
    showBatchDownloadEndState();
}

// Returns true only while a reply for the row is running. False means the row is already marked
// failed and counted, so the caller moves straight on to the next row.
bool MainWindow::startImageDownload(int row)
{
    // The row shows Downloading even when the request is refused next; markBatchDownloadFailed
    // then replaces that state.
    setBatchDownloadStatus(row, BatchDownloadState::Downloading);
    QString refusal;
    QNetworkReply* reply = RemoteImageDownload::get(imageDownloadManager, batchDownloadUrls.at(row),
                                                    QNetworkRequest::PreferNetwork, &refusal);
    // A null reply means nothing was sent; the reason for refusing comes back through refusal.
    if (!reply) {
        qCWarning(lcNetwork) << "图片地址被拒绝，未下载:" << refusal;
        markBatchDownloadFailed(row, BatchDownloadState::Failed, refusal);
        // A refused row counts as completed, so the total bar still reaches the batch size when
        // some rows never start.
        ++batchCompletedCount;
        updateBatchDownloadProgress();
        return false;
    }
    // This map is the only link from a reply back to its table row. The progress and finish
    // handlers and cancelBatchDownload all read it.
    downloadReplyRows.insert(reply, row);
    connect(reply, &QNetworkReply::downloadProgress, this, &MainWindow::onImageDownloadProgress);
    // The reply itself is the context object, so this connection goes away with the reply. The
    // lambda passes the reply because the handler does not look it up through sender().
    connect(reply, &QNetworkReply::finished, reply,
            [this, reply] { onImageDownloadFinished(reply); });
    return true;
}

// Reached once no row is left to start. Close and open-folder are enabled, cancel is hidden, and
// retry is shown only when a row failed. batchCompletedCount counts failed rows too: 5 rows with 2
// failures read "下载完成: 5/5 (失败: 2)".
void MainWindow::showBatchDownloadEndState()
{
    if (QPushButton* close = batchDownloadButton("closeDownloadBtn"))
        close->setEnabled(true);
    if (QPushButton* openDir = batchDownloadButton("openDirBtn"))
        openDir->setEnabled(true);
    if (QPushButton* cancel = batchDownloadButton("cancelDownloadBtn"))
        cancel->hide();
    QPushButton* retry = batchDownloadButton("retryDownloadBtn");
    if (retry && batchFailedCount > 0)
        retry->show();
    batchTotalLabel->setText(
        batchFailedCount > 0
            ? QStringLiteral("下载完成: %1/%2 (失败: %3)")
                  .arg(batchCompletedCount)
                  .arg(batchTotalCount)
                  .arg(batchFailedCount)
            : QStringLiteral("下载完成: %1/%2").arg(batchCompletedCount).arg(batchTotalCount));
}

// Replies already taken out of the map are ignored, and so are totals below 1, which Qt reports
// when the length is not known. The percentage is computed in qint64 before the cast: 512 of 2048
// bytes gives 25.
void MainWindow::onImageDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || !downloadReplyRows.contains(reply) || bytesTotal < 1)
        return;
    const int row = downloadReplyRows.value(reply);
    if (row < 0)
        return;
    if (auto* bar = qobject_cast<QProgressBar*>(
            batchDownloadTable->cellWidget(row, DownloadProgressColumn)))
        bar->setValue(int(bytesReceived * 100 / bytesTotal));
}

void MainWindow::onImageDownloadFinished(QNetworkReply* reply)
{
    // Queued before any return, so every path releases the reply; its body can still be read
    // during this call.
    reply->deleteLater();
    if (!downloadReplyRows.contains(reply))
        return;
    // take() removes the entry, so neither cancelBatchDownload nor a late progress signal finds
    // this reply again.
    const int row = downloadReplyRows.take(reply);

    QString failure;
    // A non-empty failure text marks the row failed; only an empty one means the body can be
    // written.
    const QByteArray body = RemoteImageDownload::finishedBody(reply, &failure);
    if (!failure.isEmpty()) {
        markBatchDownloadFailed(row, BatchDownloadState::Failed, failure);
    } else {
        QString errorText;
        if (saveDownloadedImage(row, body, &errorText)) {
            setBatchDownloadStatus(row, BatchDownloadState::Done);
            // The bar is set to 100 here because progress is skipped when the size is unknown, and
            // the bar could otherwise stay at 0.
            if (auto* bar = qobject_cast<QProgressBar*>(
                    batchDownloadTable->cellWidget(row, DownloadProgressColumn)))
                bar->setValue(100);
        } else {
            qCWarning(lcNetwork) << "下载的图片保存失败" << batchDownloadUrls.at(row) << errorText;
            markBatchDownloadFailed(row, BatchDownloadState::SaveFailed, errorText);
        }
    }
    // Success and failure are both counted, and only then does the next row start, which keeps the
    // rows in order.
    ++batchCompletedCount;
    updateBatchDownloadProgress();
    downloadNextImage();
}

bool MainWindow::saveDownloadedImage(int row, const QByteArray& body, QString* errorText)
{
    // row + 1 is the 1-based number the table shows, and the same number fillBatchDownloadTable
    // uses to name the file.
    const DownloadTarget target =
        downloadTargetFor(batchDownloadUrls.at(row), row + 1, batchDownloadDir);
    // The file is written only when downloadTargetFor reports the path inside the chosen folder;
    // otherwise the row fails as SaveFailed with that path in its tool tip.
    if (!target.insideFolder) {
        *errorText = QStringLiteral("目标路径不在下载目录内：%1").arg(target.filePath);
        return false;
    }
    return writeDownloadFile(target.filePath, body, errorText);
}

// A failed row counts as finished and failed and can be retried; the reason is its tool tip.
void MainWindow::markBatchDownloadFailed(int row, BatchDownloadState state, const QString& reason)
{
    // This must come before the tool tip, because setBatchDownloadStatus puts a new item in the
    // cell and a tool tip set earlier would go with the old one.
    setBatchDownloadStatus(row, state);
    if (QTableWidgetItem* item = batchDownloadTable->item(row, DownloadStateColumn))
        item->setToolTip(ServiceText::toolTip(reason));
    ++batchFailedCount;
    // The stored row indexes the current batchDownloadUrls; retryFailedDownloads reads these rows
    // before it replaces that list.
    batchFailedRows.append(row);
}

void MainWindow::setBatchDownloadStatus(int row, BatchDownloadState state)
{
    const BatchDownloadStateLook look = batchDownloadStateLook(state);
    // Each change creates a fresh item for the cell. The state is kept as an int under
    // Qt::UserRole so that batchDownloadStatus can read it back.
    auto* item = new QTableWidgetItem(look.text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setForeground(QColor(QLatin1String(look.colour)));
    item->setData(Qt::UserRole, int(state));
    batchDownloadTable->setItem(row, DownloadStateColumn, item);
}

BatchDownloadState MainWindow::batchDownloadStatus(int row) const
{
    const QTableWidgetItem* item = batchDownloadTable->item(row, DownloadStateColumn);
    // A row with no state item yet reads as Waiting.
    return item ? BatchDownloadState(item->data(Qt::UserRole).toInt())
                : BatchDownloadState::Waiting;
}

void MainWindow::updateBatchDownloadProgress()
{
    // The bar's range is 0 to batchTotalCount, set when the dialog is built or on retry, so the
    // value is simply the completed count.
    batchTotalProgressBar->setValue(batchCompletedCount);
    batchTotalLabel->setText(
        QStringLiteral("总进度: %1/%2").arg(batchCompletedCount).arg(batchTotalCount));
}

void MainWindow::cancelBatchDownload()
{
    // Set before the aborts, so a finish handler that runs inside abort() finds nothing left to
    // start.
    batchNextIndex = batchTotalCount;
    // An abort finishes the reply at once: its finished handler runs inside abort() and
    // takes the reply out of the map, so the loop walks a copy.
    const QList<QNetworkReply*> running = downloadReplyRows.keys();
    for (QNetworkReply* reply : running)
        reply->abort();
    // Rows finish in order, so every row below batchCompletedCount is already finished. Among the
    // rest, only Waiting and Downloading become Cancelled; a row the abort already marked failed
    // keeps its state.
    for (int row = batchCompletedCount; row < batchTotalCount; ++row) {
        const BatchDownloadState state = batchDownloadStatus(row);
        if (state == BatchDownloadState::Waiting || state == BatchDownloadState::Downloading)
            setBatchDownloadStatus(row, BatchDownloadState::Cancelled);
    }
    batchTotalLabel->setText(
        QStringLiteral("已取消: %1/%2").arg(batchCompletedCount).arg(batchTotalCount));
    if (QPushButton* close = batchDownloadButton("closeDownloadBtn"))
        close->setEnabled(true);
}

void MainWindow::retryFailedDownloads()
{
    // The counters restart because the retried rows form a new batch with their own totals.
    batchNextIndex = 0;
    batchCompletedCount = 0;
    batchFailedCount = 0;
    QStringList retry;
    // The new list keeps the order in which rows failed. For example, failed rows 1 and 3 of 4
    // become rows 0 and 1 of a batch of 2, numbered and named 1 and 2.
    for (int row : std::as_const(batchFailedRows))
        retry.append(batchDownloadUrls.at(row));
    // Cleared before the run, because markBatchDownloadFailed appends again for any row that fails
    // during the retry.
    batchFailedRows.clear();

    batchDownloadUrls = retry;
    batchTotalCount = int(retry.size());
    // Rebuilds the table for the shorter list: every row goes back to Waiting with its bar at 0.
    fillBatchDownloadTable();
    batchTotalProgressBar->setRange(0, batchTotalCount);
    batchTotalProgressBar->setValue(0);
    batchTotalLabel->setText(QStringLiteral("总进度: 0/%1").arg(batchTotalCount));

    // Puts the buttons back into their running state, as createBatchDownloadButtons first set
    // them.
    if (QPushButton* retryButton = batchDownloadButton("retryDownloadBtn"))
        retryButton->hide();
    if (QPushButton* cancel = batchDownloadButton("cancelDownloadBtn"))
        cancel->show();
    if (QPushButton* close = batchDownloadButton("closeDownloadBtn"))
        close->setEnabled(false);
    if (QPushButton* openDir = batchDownloadButton("openDirBtn"))
        openDir->setEnabled(false);
    downloadNextImage();
}
