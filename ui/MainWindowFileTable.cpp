// Rows of the file table: adding by dialog (on the file-add worker) and by drop, the
// layout of a row, its states and removing rows.

#include "ui/MainWindow.h"
#include "image/ImageFileReader.h"
#include "ui/FileTableVocabulary.h"
#include "ui/ScaledSize.h"
#include "core/FileKind.h"
#include "core/LogCategories.h"
#include "core/SettingsManager.h"
#include "image/FileAddWorker.h"
#include "image/ImageConverter.h"
#include "image/Thumbnail.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QTableWidget>
#include <algorithm>

namespace {

// Shown by refuseDuringRun each time an action that would change the file list is refused because
// a batch run is active.
const QString kBusyText = QStringLiteral("任务正在进行中，不支持此操作");

// Picks the colour of a state word's dot. Done states are green and failure states red. Uploading,
// reuploading and any word that begins with the retrying word are amber, so retry words carrying
// extra text still match. Every other word, pending included, is grey.
QColor rowStateColor(const QString& word)
{
    if (word == RowState::kConverted || word == RowState::kUploaded)
        return QColor(0, 160, 0);
    if (word == RowState::kConversionFailed || word == RowState::kUploadFailed)
        return QColor(220, 38, 38);
    if (word == RowState::kUploading || word == RowState::kReuploading
        || word.startsWith(RowState::kRetrying))
        return QColor(255, 193, 7);
    return QColor(148, 163, 184);
}

// Number, source and state cells all use this: the text is centred, and the editable flag is
// masked off so the user cannot type over a state or a row number.
QTableWidgetItem* centredItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The identity of a row's file: one spelling per file, whichever way it was added, so
// that no file gets two rows whose runs would write the same output file.
QString normalisedPath(const QString& filePath)
{
    // canonicalFilePath resolves links but is empty for a path that does not exist. The fallback
    // is then the cleaned absolute path: "x/../p.png" run from /data becomes "/data/p.png".
    const QFileInfo info(filePath);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Buttons are found by the "rowAction" property that createRowOperationCell gives them, not by
// their position in the cell. The result is nullptr when no child carries the action.
QPushButton* rowButton(QWidget* cell, const char* action)
{
    const auto buttons = cell->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->property("rowAction").toString() == QLatin1String(action))
            return button;
    }
    return nullptr;
}

}  // namespace

// Returns true after telling the user why, so callers only need to return early. It returns false
// at once when no run is active.
bool MainWindow::refuseDuringRun()
{
    if (!isProcessing)
        return false;
    QMessageBox::information(this, QStringLiteral("提示"), kBusyText, QMessageBox::Ok);
    return true;
}

void MainWindow::setRowState(int row, int column, const QString& stateWord)
{
    // The cell item is replaced rather than edited, and the state word is shown after a dot.
    QTableWidgetItem* item = centredItem(QStringLiteral("● %1").arg(stateWord));
    item->setForeground(rowStateColor(stateWord));
    // The old item's UserRole data is copied to the new item so a state change keeps it.
    // planRunRows clears it explicitly when a row is converted again.
    if (QTableWidgetItem* old = fileTableWidget->item(row, column))
        item->setData(Qt::UserRole, old->data(Qt::UserRole));
    fileTableWidget->setItem(row, column, item);
}

void MainWindow::setRowOperationButtons(int row, bool showRetry, bool showCopy, bool showDelete)
{
    // Does nothing for a row without an operation cell, and skips any button the cell lacks.
    QWidget* cell = fileTableWidget->cellWidget(row, OperationColumn);
    if (!cell)
        return;
    if (QPushButton* b = rowButton(cell, "retry"))
        b->setVisible(showRetry);
    if (QPushButton* b = rowButton(cell, "copy"))
        b->setVisible(showCopy);
    if (QPushButton* b = rowButton(cell, "delete"))
        b->setVisible(showDelete);
}

// Scans the column's cell widgets at the moment of the call, so the answer follows rows that moved
// after earlier removals. Returns -1 when the object is not a widget or lies in no cell of that
// column.
int MainWindow::rowOfCellWidgetChild(int column, QObject* child) const
{
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget)
        return -1;
    for (int row = 0; row < fileTableWidget->rowCount(); ++row) {
        QWidget* cell = fileTableWidget->cellWidget(row, column);
        if (cell && cell->isAncestorOf(widget))
            return row;
    }
    return -1;
}

QWidget* MainWindow::createRowCheckCell(int row)
{
    // chosenRows finds this cell's state with findChild, so the cell holds exactly this one check
    // box.
    auto* cell = new QWidget();
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setAlignment(Qt::AlignCenter);
    auto* box = new QCheckBox(cell);
    layout->addWidget(box);
    connect(box, &QCheckBox::stateChanged, this, [this, row](int state) {
        onRowCheckBoxStateChanged(row, static_cast<Qt::CheckState>(state));
    });
    return cell;
}

// The row argument is unused; each button works out its row when clicked.
QWidget* MainWindow::createRowOperationCell(int)
{
    auto* cell = new QWidget();
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->setAlignment(Qt::AlignCenter);

    auto makeButton = [cell, layout](const QString& text, int width, const char* action) {
        auto* button = new QPushButton(text, cell);
        button->setObjectName(QStringLiteral("secondaryButton"));
        button->setFixedSize(width, 32);
        // This property is the key that rowButton and setRowOperationButtons use to find the
        // button.
        button->setProperty("rowAction", QLatin1String(action));
        layout->addWidget(button);
        return button;
    };
    QPushButton* retry = makeButton(QStringLiteral("重新上传"), 80, "retry");
    QPushButton* copy = makeButton(QStringLiteral("复制"), 60, "copy");
    QPushButton* remove = makeButton(QStringLiteral("删除"), 60, "delete");
    // A new row shows only its delete button; planRunRows and setRowOperationButtons change which
    // buttons are visible later.
    retry->hide();
    copy->hide();

    // Each button looks its row up when clicked: rows above may have gone meanwhile.
    connect(retry, &QPushButton::clicked, this, [this, retry] {
        const int row = rowOfCellWidgetChild(OperationColumn, retry);
        if (row >= 0)
            onRetryUploadButtonClicked(row);
    });
    connect(copy, &QPushButton::clicked, this, [this, copy] {
        const int row = rowOfCellWidgetChild(OperationColumn, copy);
        if (row >= 0)
            onCopyUrlButtonClicked(row);
    });
    // The button itself is passed so that onRowDeleteClicked can resolve the row at click time.
    connect(remove, &QPushButton::clicked, this, [this, remove] { onRowDeleteClicked(remove); });
    return cell;
}

// Returns false without adding a row when the suffix is unsupported, when the file is not a
// regular file (after a warning), or when its normalised path is already listed. On success the
// row goes at the end of the table.
bool MainWindow::appendFileRow(const QString& filePath, const QPixmap& thumbnail, qint64 fileSize)
{
    const QFileInfo info(filePath);
    if (!ImageConverter::isSupportedInputFormat(info.suffix().toLower()))
        return false;
    // A FIFO or device is never read: it would block or never end.
    if (isSpecialFile(filePath)) {
        QMessageBox::warning(this, QStringLiteral("添加失败"),
                             QStringLiteral("不是普通文件，无法添加：%1").arg(filePath));
        return false;
    }
    // This one spelling is used as the duplicate key, as the source cell's UserRole value and as
    // the thumbnail's path property, so removal and preview find the same string.
    const QString absolutePath = normalisedPath(filePath);
    if (addedFilePaths.contains(absolutePath))
        return false;

    const int row = fileTableWidget->rowCount();
    fileTableWidget->insertRow(row);
    addedFilePaths.insert(absolutePath);

    fileTableWidget->setCellWidget(row, CheckColumn, createRowCheckCell(row));
    // The shown number is one-based; renumberRows keeps it in step after removals.
    fileTableWidget->setItem(row, NumberColumn, centredItem(QString::number(row + 1)));

    auto* thumbLabel = new QLabel();
    thumbLabel->setAlignment(Qt::AlignCenter);
    thumbLabel->setPixmap(thumbnail);
    thumbLabel->setFixedSize(60, 56);
    thumbLabel->setCursor(Qt::PointingHandCursor);
    // The window filters this label's events; these properties carry the file's path and name for
    // that handler.
    thumbLabel->setProperty("filePath", absolutePath);
    thumbLabel->setProperty("fileName", QFileInfo(absolutePath).fileName());
    thumbLabel->installEventFilter(this);
    fileTableWidget->setCellWidget(row, ThumbnailColumn, thumbLabel);

    // An invalid size, for example from an unreadable header, shows "-" in both the source and the
    // estimate cell.
    const QSize dimensions = ImageFileReader::size(filePath);
    const bool hasSize = dimensions.isValid();
    const QString dimensionText = hasSize
        ? QStringLiteral("%1x%2").arg(dimensions.width()).arg(dimensions.height())
        : QStringLiteral("-");
    QTableWidgetItem* sourceItem =
        centredItem(QStringLiteral("%1\n%2").arg(formatFileSize(fileSize), dimensionText));
    sourceItem->setData(Qt::UserRole, absolutePath);
    fileTableWidget->setItem(row, SourceColumn, sourceItem);

    QString estimateText = QStringLiteral("-");
    if (hasSize) {
        // The slider value is a percentage, so 50 gives a factor of 0.5. The estimate is fixed
        // when the row is added.
        const QSize estimate = scaledSizeByFactor(dimensions, scaleSlider->value() / 100.0);
        estimateText = QStringLiteral("%1x%2").arg(estimate.width()).arg(estimate.height());
    }
    fileTableWidget->setItem(row, OutputColumn,
                             centredItem(QStringLiteral("-\n%1").arg(estimateText)));

    // A new row starts pending in both columns, which planRunRows reads as "not converted".
    setRowState(row, ConversionStateColumn, RowState::kPending);
    setRowState(row, UploadStateColumn, RowState::kPending);
    fileTableWidget->setCellWidget(row, OperationColumn, createRowOperationCell(row));
    return true;
}

bool MainWindow::addFileToTable(const QString& filePath)
{
    // Checked before the thumbnail is decoded; appendFileRow applies the same rule.
    const QFileInfo info(filePath);
    // The special-file check runs only inside appendFileRow.
    if (!ImageConverter::isSupportedInputFormat(info.suffix().toLower())
        || addedFilePaths.contains(normalisedPath(filePath)))
        return false;
    // The thumbnail is requested at 50 by 50 and the size comes from the file system.
    return appendFileRow(filePath, generateThumbnailPixmap(filePath, 50, 50), info.size());
}

void MainWindow::addFilesFromDirectory(const QString& dirPath)
{
    // A missing folder is ignored silently.
    const QDir dir(dirPath);
    if (!dir.exists())
        return;
    QStringList suffixes;
    // The name filters are built from every suffix the image library reads, plus heic, heif and
    // avif, with duplicates removed. Each becomes a pattern such as "*.png".
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        suffixes << QString::fromLatin1(format).toLower();
    suffixes << QStringLiteral("heic") << QStringLiteral("heif") << QStringLiteral("avif");
    suffixes.removeDuplicates();
    QStringList filters;
    for (const QString& suffix : suffixes)
        filters << QStringLiteral("*.") + suffix;
    // Only readable regular files directly inside the folder are listed; subfolders are not
    // entered.
    const QFileInfoList entries =
        dir.entryInfoList(filters, QDir::Files | QDir::Readable, QDir::NoSort);
    for (const QFileInfo& entry : entries)
        addFileToTable(entry.absoluteFilePath());
}

void MainWindow::onFileProcessed(QString filePath, QImage thumbnail, QString fileSize)
{
    // The size arrives as text; text that is not a number becomes 0. Events are processed after
    // each added row so the window stays responsive while the worker's reports stream in.
    if (appendFileRow(filePath, QPixmap::fromImage(thumbnail), fileSize.toLongLong()))
        QCoreApplication::processEvents();
}

void MainWindow::onAddFilesButtonClicked()
{
    if (refuseDuringRun())
        return;
    // The dialog opens in the folder remembered from the last add.
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("选择图片文件"), SettingsManager::instance()->lastOpenDir(),
        QStringLiteral(
            "图片文件 (*.jpg *.jpeg *.png *.bmp *.tiff *.webp *.heic *.heif *.avif *.gif *.ico)"));
    if (files.isEmpty())
        return;
    // The folder of the first chosen file is remembered for the next dialog.
    SettingsManager::instance()->setLastOpenDir(QFileInfo(files.first()).absolutePath());
    startAddingFiles(files);
}

void MainWindow::startAddingFiles(const QStringList& files)
{
    // A running add is stopped and waited for before the worker gets the new list, so the worker
    // only ever handles one list.
    if (fileAddWorker->isRunning()) {
        fileAddWorker->stop();
        fileAddWorker->wait();
    }
    centerProgressLabel->setText(QStringLiteral("准备添加文件..."));
    centerProgressLabel->show();
    centerProgressLabel->raise();
    placeCenterProgressLabel();
    isAddingFiles = true;
    // The replaced add still reports its end later; counting the adds lets only the
    // last one end the adding state.
    ++pendingFileAddRuns;
    fileAddWorker->setFiles(files);
    fileAddWorker->start(QThread::InheritPriority);
}

// adjustSize runs first so the width matches the new text. The label is then centred across the
// container, 20 pixels from its top: a 200-pixel label in an 800-pixel container goes to x = 300.
void MainWindow::placeCenterProgressLabel()
{
    centerProgressLabel->adjustSize();
    centerProgressLabel->move((fileListContainer->width() - centerProgressLabel->width()) / 2, 20);
}

void MainWindow::onFileAddProgressUpdated(int current, int total)
{
    // Progress of an add that a newer one replaced belongs to nobody any more.
    if (pendingFileAddRuns > 1)
        return;
    centerProgressLabel->setText(QStringLiteral("正在添加文件: %1/%2").arg(current).arg(total));
    placeCenterProgressLabel();
}

void MainWindow::onFileAddFinished()
{
    // Example: a second add started during the first makes the count 2. The first add's end lowers
    // it to 1 and returns; the second add's end lowers it to 0 and ends the adding state.
    if (pendingFileAddRuns > 0)
        --pendingFileAddRuns;
    // A superseded add still reports its end; only the current add ends the adding state.
    if (pendingFileAddRuns > 0)
        return;
    centerProgressLabel->hide();
    isAddingFiles = false;
    updateFileListPage();
}

void MainWindow::onProgressTextChanged(QString text)
{
    // Text that arrives after adding has ended is dropped, so the hidden label is not changed or
    // moved.
    if (!centerProgressLabel || !isAddingFiles)
        return;
    centerProgressLabel->setText(text);
    placeCenterProgressLabel();
}

void MainWindow::updateFileListPage()
{
    // Shows page 1 of the stack while the table is empty and page 0 otherwise. Does nothing
    // without the stack layout.
    if (fileListStackLayout)
        fileListStackLayout->setCurrentIndex(fileTableWidget->rowCount() == 0 ? 1 : 0);
}

void MainWindow::renumberRows(int fromRow)
{
    // Renumbers from fromRow to the end; a negative start is treated as 0.
    for (int row = std::max(0, fromRow); row < fileTableWidget->rowCount(); ++row) {
        if (QTableWidgetItem* item = fileTableWidget->item(row, NumberColumn))
            item->setText(QString::number(row + 1));
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drops that carry URLs are accepted here, and only accepted drags reach dropEvent.
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // Drops are refused, with the notice, while a run is active.
    if (refuseDuringRun())
        return;
    const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    if (urls.isEmpty())
        return;
    for (const QUrl& url : urls) {
        // A URL that is not a local file gives an empty path and is skipped.
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        // Folders are added without their subfolders. Paths that are neither a folder nor a
        // regular file are skipped.
        if (info.isDir())
            addFilesFromDirectory(path);
        else if (info.isFile())
            addFileToTable(path);
    }
    // The page is updated once, after all URLs are handled.
    updateFileListPage();
}

void MainWindow::onRowDeleteClicked(QObject* button)
{
    // The row is resolved from the button at click time, because earlier removals shift row
    // numbers.
    const int row = rowOfCellWidgetChild(OperationColumn, button);
    if (row < 0) {
        qCWarning(lcImage) << "无法找到删除按钮所在的行";
        return;
    }
    removeFileRow(row);
}

void MainWindow::removeFileRow(int row)
{
    // The run check comes before the row check, so a click during a run only shows the busy
    // notice.
    if (refuseDuringRun())
        return;
    if (row < 0 || row >= fileTableWidget->rowCount()) {
        qCWarning(lcImage) << "删除失败：行号无效" << row
                           << "总行数:" << fileTableWidget->rowCount();
        QMessageBox::warning(this, QStringLiteral("删除失败"),
                             QStringLiteral("无效的行号：%1").arg(row));
        return;
    }
    QString name = QStringLiteral("未知文件");
    if (QTableWidgetItem* item = fileTableWidget->item(row, SourceColumn)) {
        name = item->text();
        const QString path = item->data(Qt::UserRole).toString();
        if (!path.isEmpty()) {
            // Forgetting the path lets the same file be added again later.
            addedFilePaths.remove(path);
            qCDebug(lcImage) << "从已添加文件集合中移除:" << path;
        }
    }
    fileTableWidget->removeRow(row);
    qCDebug(lcImage) << "成功删除行:" << row << name;
    // Only rows from the removed one down change number.
    renumberRows(row);
    updateFileListPage();
}

// Checked boxes take precedence; the selection is used only when no box is checked. The set merges
// several selected cells of one row, and the result is sorted ascending: cells in rows 2, 2 and 0
// give [0, 2].
QList<int> MainWindow::chosenRows(bool fromSelectedIndexes) const
{
    QList<int> rows;
    for (int row = 0; row < fileTableWidget->rowCount(); ++row) {
        QWidget* cell = fileTableWidget->cellWidget(row, CheckColumn);
        auto* box = cell ? cell->findChild<QCheckBox*>() : nullptr;
        if (box && box->isChecked())
            rows << row;
    }
    if (!rows.isEmpty())
        return rows;
    QSet<int> selected;
    if (fromSelectedIndexes) {
        // Selected indexes also cover cells that hold only a widget and no item, which
        // selectedItems does not report.
        for (const QModelIndex& index : fileTableWidget->selectionModel()->selectedIndexes())
            selected.insert(index.row());
    } else {
        for (QTableWidgetItem* item : fileTableWidget->selectedItems())
            selected.insert(item->row());
    }
    rows = QList<int>(selected.begin(), selected.end());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MainWindow::deleteCheckedFiles()
{
    if (refuseDuringRun())
        return;
    const QList<int> rows = chosenRows(true);
    if (rows.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("提示"),
                                 QStringLiteral("请先选择要删除的文件"));
        return;
    }
    // Asks for confirmation with the number of chosen rows.
    const auto answer =
        QMessageBox::question(this, QStringLiteral("确认删除"),
                              QStringLiteral("确定要删除选中的 %1 个文件吗？").arg(rows.size()),
                              QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        removeRowsForgettingFiles(rows);
        qCDebug(lcImage) << "批量删除完成，成功删除" << rows.size() << "个文件";
    }
    // The page update and renumbering also run when the user answers No.
    updateFileListPage();
    renumberRows();
}

// Unlike deleteCheckedFiles, this removes at once without asking and uses selectedItems for the
// fallback.
void MainWindow::removeCheckedOrSelectedRows()
{
    const QList<int> rows = chosenRows(false);
    if (rows.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("提示"),
                                 QStringLiteral("请先选择要删除的文件"));
        return;
    }
    removeRowsForgettingFiles(rows);
    renumberRows();
    updateFileListPage();
}

// From the bottom up, so the rows still to go keep their numbers; a removed file may be
// added again.
void MainWindow::removeRowsForgettingFiles(QList<int> rows)
{
    // Example: rows [1, 3] are removed as 3 then 1, so row 1 still means the same row when its
    // turn comes.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows) {
        if (QTableWidgetItem* item = fileTableWidget->item(row, SourceColumn)) {
            const QString path = item->data(Qt::UserRole).toString();
            if (!path.isEmpty())
                addedFilePaths.remove(path);
        }
        fileTableWidget->removeRow(row);
        qCDebug(lcImage) << "成功删除行:" << row;
    }
}
