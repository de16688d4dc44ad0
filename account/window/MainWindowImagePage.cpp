// The uploaded-images page: its widgets, the image-list request and the filling of the
// table from a reply. Thumbnails, deleting, the preview and downloads have files of their own.

#include "ui/MainWindow.h"

#include "account/RemoteImageSuffix.h"
#include "account/UploadedImageApi.h"
#include "account/UploadedImageSizeText.h"
#include "account/window/AccountTableVocabulary.h"
#include "account/window/ServiceText.h"
#include "core/LogCategories.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Table colours and thin 8 px scroll bars with no arrow buttons.
const char* const imageTableStyle =
    "QTableWidget { background-color: #ffffff; alternate-background-color: #f9fafb; }"
    "QScrollBar:vertical, QScrollBar:horizontal { background: transparent; margin: 0; }"
    "QScrollBar:vertical { width: 8px; }"
    "QScrollBar:horizontal { height: 8px; }"
    "QScrollBar::handle:vertical, QScrollBar::handle:horizontal { background: #c1c1c1; border-radius: 4px; }"
    "QScrollBar::handle:vertical { min-height: 30px; }"
    "QScrollBar::handle:horizontal { min-width: 30px; }"
    "QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover { background: #a8a8a8; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }";

const char* const plainRowButtonStyle =
    "QPushButton { background-color: #ffffff; color: #333333; border: 1px solid #d1d5db; border-radius: 4px; }"
    " QPushButton:hover { background-color: #f3f4f6; border-color: #9ca3af; }";

const char* const deleteRowButtonStyle =
    "QPushButton { background-color: #ffffff; color: #ef4444; border: 1px solid #fecaca; border-radius: 4px; }"
    " QPushButton:hover { background-color: #fef2f2; border-color: #f87171; }";

// Gives every toolbar button the same fixed 100×32 size; the object name is set from the caller's
// value.
QPushButton* toolbarButton(const QString& text, const char* objectName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFixedSize(100, 32);
    return button;
}

// Gives the three buttons of a row's action cell a fixed 65×32 size and their own style.
QPushButton* rowButton(const QString& text, const char* style, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFixedSize(65, 32);
    button->setStyleSheet(QLatin1String(style));
    return button;
}

QTableWidgetItem* centredItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// A cell shows the first part of a long text of the service; laying out all of it would
// stand the window still.
QTableWidgetItem* serviceItem(const QString& text)
{
    return new QTableWidgetItem(ServiceText::shortened(text));
}

QString formatText(const QString& url)
{
    // The suffix is taken from the URL, upper-cased and shortened; with no suffix the cell shows
    // "-". For example, a suffix "png" shows as "PNG".
    const QString suffix = ServiceText::shortened(remoteImageSuffix(url).toUpper());
    return suffix.isEmpty() ? QStringLiteral("-") : suffix;
}

}  // namespace

void MainWindow::createImageManagementPage()
{
    imageManagementPage = new QWidget(this);
    imageManagementLayout = new QVBoxLayout(imageManagementPage);
    imageManagementLayout->setObjectName(QStringLiteral("imageManagementLayout"));
    imageManagementLayout->setSpacing(10);
    imageManagementLayout->setContentsMargins(20, 20, 20, 20);

    // Starting with 10 per page matches the per-page combo's first item, which stays selected.
    currentImagePage = 1;
    totalImagePages = 1;
    imagePageSize = 10;

    // Every list reply reaches onImageListReplyFinished through the manager's finished signal, and
    // thumbnails do the same through theirs. Download replies are connected one at a time.
    imageListManager = new QNetworkAccessManager(this);
    connect(imageListManager, &QNetworkAccessManager::finished, this,
            &MainWindow::onImageListReplyFinished);
    thumbnailManager = new QNetworkAccessManager(this);
    connect(thumbnailManager, &QNetworkAccessManager::finished, this,
            &MainWindow::onThumbnailReplyFinished);
    // Both dialog pointers start null, so the first showBatchDownloadDialog has no old dialog to
    // close.
    uploadedImagePreviewDialog = nullptr;
    batchDownloadDialog = nullptr;
    imageDownloadManager = new QNetworkAccessManager(this);
    batchNextIndex = 0;
    batchTotalCount = 0;
    batchCompletedCount = 0;

    imageManagementLayout->addLayout(createImageToolbar());
    // Must run before imageTable is added to the layout, since it creates the table.
    createImageTable();
    imageManagementLayout->addWidget(imageTable, 1);
    imageManagementLayout->addLayout(createImagePageBar());
}

QHBoxLayout* MainWindow::createImageToolbar()
{
    auto* toolbar = new QHBoxLayout();
    toolbar->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("图片管理"), imageManagementPage);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #333333;"));
    toolbar->addWidget(title);
    toolbar->addStretch();

    refreshImagesButton =
        toolbarButton(QStringLiteral("刷新列表"), "primaryButton", imageManagementPage);
    selectAllImagesButton =
        toolbarButton(QStringLiteral("全选"), "secondaryButton", imageManagementPage);
    downloadSelectedImagesButton =
        toolbarButton(QStringLiteral("下载选中"), "primaryButton", imageManagementPage);
    deleteSelectedImagesButton =
        toolbarButton(QStringLiteral("删除选中"), "dangerButton", imageManagementPage);
    connect(refreshImagesButton, &QPushButton::clicked, this, &MainWindow::refreshImageList);
    connect(selectAllImagesButton, &QPushButton::clicked, this, &MainWindow::toggleSelectAllImages);
    connect(downloadSelectedImagesButton, &QPushButton::clicked, this,
            &MainWindow::downloadSelectedImages);
    connect(deleteSelectedImagesButton, &QPushButton::clicked, this,
            &MainWindow::deleteSelectedImages);
    for (QPushButton* button : {refreshImagesButton, selectAllImagesButton,
                                downloadSelectedImagesButton, deleteSelectedImagesButton})
        toolbar->addWidget(button);
    return toolbar;
}

void MainWindow::createImageTable()
{
    imageTable = new QTableWidget(0, UploadedImageColumnCount, imageManagementPage);
    imageTable->setHorizontalHeaderLabels({QStringLiteral("选择"), QStringLiteral("预览"),
                                           QStringLiteral("格式"), QStringLiteral("文件大小"),
                                           QStringLiteral("上传时间"), QStringLiteral("上传方式"),
                                           QStringLiteral("操作")});
    imageTable->horizontalHeader()->setStretchLastSection(true);
    imageTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    imageTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    imageTable->setAlternatingRowColors(true);
    imageTable->verticalHeader()->setVisible(false);
    // One width per column in header order; the last column also stretches.
    const int widths[UploadedImageColumnCount] = {50, 80, 60, 80, 100, 100, 200};
    for (int column = 0; column < UploadedImageColumnCount; ++column)
        imageTable->setColumnWidth(column, widths[column]);
    imageTable->setStyleSheet(QLatin1String(imageTableStyle));
}

QHBoxLayout* MainWindow::createImagePageBar()
{
    auto* bar = new QHBoxLayout();
    bar->setSpacing(10);
    bar->addWidget(new QLabel(QStringLiteral("每页显示:"), imageManagementPage));
    perPageComboBox = new QComboBox(imageManagementPage);
    perPageComboBox->setObjectName(QStringLiteral("perPageComboBox"));
    perPageComboBox->setFixedSize(80, 30);
    // The application's combo padding and 36 px drop-down leave 80 px no room for "100条".
    perPageComboBox->setStyleSheet(QStringLiteral(
        "QComboBox { padding: 3px 4px 3px 8px; } QComboBox::drop-down { width: 22px; }"));
    // Each item carries its size as data, which onImagePageSizeChanged reads back.
    for (int size : {10, 20, 50, 100, 200})
        perPageComboBox->addItem(QStringLiteral("%1条").arg(size), size);
    perPageComboBox->setCurrentIndex(0);
    // Connected only after the items are added, so building the combo sends no list request.
    connect(perPageComboBox, &QComboBox::currentIndexChanged, this,
            &MainWindow::onImagePageSizeChanged);
    bar->addWidget(perPageComboBox);
    bar->addSpacing(20);

    bar->addWidget(new QLabel(QStringLiteral("页码:"), imageManagementPage));
    // Stays empty until the first list reply; refillImagePageCombo fills it.
    pageComboBox = new QComboBox(imageManagementPage);
    pageComboBox->setObjectName(QStringLiteral("pageComboBox"));
    pageComboBox->setFixedSize(120, 30);
    connect(pageComboBox, &QComboBox::currentIndexChanged, this, &MainWindow::onImagePageChanged);
    bar->addWidget(pageComboBox);

    imagePageInfoLabel = new QLabel(QStringLiteral("共 0 页，总计 0 条"), imageManagementPage);
    imagePageInfoLabel->setStyleSheet(QStringLiteral("color: #666666;"));
    bar->addWidget(imagePageInfoLabel);
    bar->addSpacing(20);
    imagePageSizeLabel =
        new QLabel(QStringLiteral("当前页文件大小总计: 0 KB"), imageManagementPage);
    imagePageSizeLabel->setStyleSheet(QStringLiteral("color: #666666;"));
    bar->addWidget(imagePageSizeLabel);
    bar->addStretch();
    return bar;
}

void MainWindow::fetchImageList(int page)
{
    // The token, page number and page size go into the request that UploadedImageApi builds; the
    // answer comes back through imageListManager's finished signal.
    const ServicePost post = UploadedImageApi::listPost(authToken, page, imagePageSize);
    imageListManager->post(post.request, post.body);
}

void MainWindow::refreshImageList()
{
    // Checks the token, not isLoggedIn, since the request has to carry the token.
    if (authToken.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("请先登录"));
        return;
    }
    // Every refresh goes back to page 1.
    currentImagePage = 1;
    fetchImageList(1);
}

void MainWindow::onImagePageChanged(int index)
{
    // The item data is the page number, so the item at index 1 asks for page 2. Choosing the page
    // already shown sends nothing.
    const int page = pageComboBox->itemData(index).toInt();
    if (page == currentImagePage)
        return;
    currentImagePage = page;
    fetchImageList(page);
}

void MainWindow::onImagePageSizeChanged(int index)
{
    // Changing the size goes back to page 1, because the old page number may not exist at the new
    // size.
    const int size = perPageComboBox->itemData(index).toInt();
    if (size == imagePageSize)
        return;
    imagePageSize = size;
    currentImagePage = 1;
    fetchImageList(1);
}

void MainWindow::onImageListReplyFinished(QNetworkReply* reply)
{
    // Queued first, so every return below releases the reply.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        ServiceText::showBox(this, QMessageBox::Warning, QStringLiteral("请求失败"),
                             reply->errorString(), QStringLiteral("网络错误：%1"));
        return;
    }
    // The whole body is read once and sorted into one of three outcomes; only Page touches the
    // table.
    const UploadedImageListReply page = UploadedImageApi::parseListReply(reply->readAll());
    switch (page.outcome) {
    case UploadedImageListReply::Outcome::Malformed:
        QMessageBox::warning(this, QStringLiteral("解析失败"),
                             QStringLiteral("服务器返回数据格式错误"));
        return;
    case UploadedImageListReply::Outcome::Refused:
        ServiceText::showBox(this, QMessageBox::Warning, QStringLiteral("获取失败"), page.message);
        // A rejected token clears the logged-in flag and redraws the account display.
        if (page.tokenRejected)
            dropLoginAfterTokenRejection();
        return;
    case UploadedImageListReply::Outcome::Page:
        showImageListPage(page);
        return;
    }
}

void MainWindow::showImageListPage(const UploadedImageListReply& page)
{
    // The service's own page count and current page are taken as given, and the page combo is
    // built from them.
    totalImagePages = page.totalPages;
    currentImagePage = page.currentPage;
    refillImagePageCombo();
    imagePageInfoLabel->setText(
        QStringLiteral("共 %1 页，总计 %2 条").arg(totalImagePages).arg(page.total));

    // The service may send more rows than were asked for; a page shows at most its size.
    const QList<UploadedImageRecord> records = page.records.mid(0, imagePageSize);
    if (records.size() < page.records.size())
        qCWarning(lcImage) << "图片列表返回的记录超出每页条数:" << page.records.size()
                           << "条，只显示前" << records.size() << "条，其余已忽略";

    // Old rows go with their cell widgets, and their thumbnail requests with them, so that
    // they hold no place before the new page's.
    dropPageThumbnails();
    imageTable->setRowCount(0);
    // All rows are made at once: inserting them one at a time moves the index of every cell
    // widget already placed, so a page cost the square of its rows.
    imageTable->setRowCount(int(records.size()));
    // Only positive sizes are added, through addedToPageTotal, into the page-size label.
    qint64 pageBytes = 0;
    for (int row = 0; row < records.size(); ++row) {
        const UploadedImageRecord& record = records.at(row);
        fillImageRow(row, record);
        if (record.fileSize > 0)
            pageBytes = addedToPageTotal(pageBytes, record.fileSize);
    }
    imagePageSizeLabel->setText(uploadedPageTotalText(pageBytes));
    // The new rows' check boxes all start unchecked, so the button goes back to "全选".
    selectAllImagesButton->setText(QStringLiteral("全选"));
}

void MainWindow::refillImagePageCombo()
{
    // Filling the combo must not look like the user choosing a page.
    const QSignalBlocker blocker(pageComboBox);
    pageComboBox->clear();
    for (int n = 1; n <= totalImagePages; ++n)
        pageComboBox->addItem(QStringLiteral("第 %1 页").arg(n), n);
    // Page n sits at index n - 1: with 3 pages and current page 2, index 1 is selected.
    pageComboBox->setCurrentIndex(currentImagePage - 1);
}

void MainWindow::fillImageRow(int row, const UploadedImageRecord& record)
{
    // The select column holds both the check box widget and a hidden item whose Qt::UserRole
    // carries the id. deleteSelectedImages reads that id.
    imageTable->setCellWidget(row, ImageSelectColumn, createImageCheckCell());
    auto* idItem = new QTableWidgetItem();
    idItem->setData(Qt::UserRole, record.id);
    imageTable->setItem(row, ImageSelectColumn, idItem);

    // The label keeps the URL as a property and has this window as its event filter; the thumbnail
    // request starts right after the label is placed.
    QLabel* thumbnail = createImageThumbnailLabel(record.imageUrl);
    imageTable->setCellWidget(row, ImagePreviewColumn, thumbnail);
    loadImageThumbnail(record.imageUrl, thumbnail);

    imageTable->setItem(row, ImageFormatColumn, centredItem(formatText(record.imageUrl)));
    imageTable->setItem(row, ImageSizeColumn, centredItem(uploadedImageSizeText(record.fileSize)));
    imageTable->setItem(row, ImageUploadTimeColumn, serviceItem(record.uploadTime));
    imageTable->setItem(row, ImageUploadMethodColumn, serviceItem(record.uploadMethod));
    imageTable->setCellWidget(row, ImageActionColumn, createImageActionCell(record));
    // 70 px leaves room for the 50 px thumbnail.
    imageTable->setRowHeight(row, 70);
}

QWidget* MainWindow::createImageCheckCell()
{
    // Made without a parent; setCellWidget puts it into the table.
    auto* cell = new QWidget();
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(new QCheckBox(cell));
    return cell;
}

QLabel* MainWindow::createImageThumbnailLabel(const QString& url)
{
    auto* label = new QLabel(QStringLiteral("加载中..."));
    label->setFixedSize(50, 50);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(
        QStringLiteral("background-color: #f0f0f0; border: 1px solid #ddd; cursor: pointer;"));
    // The preview reads the URL from this property when the label is used.
    label->setProperty("imageUrl", url);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
    return label;
}

QWidget* MainWindow::createImageActionCell(const UploadedImageRecord& record)
{
    auto* cell = new QWidget();
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(5, 0, 5, 0);
    layout->setSpacing(5);
    layout->setAlignment(Qt::AlignCenter);

    auto* copyButton = rowButton(QStringLiteral("复制"), plainRowButtonStyle, cell);
    auto* downloadButton = rowButton(QStringLiteral("下载"), plainRowButtonStyle, cell);
    auto* deleteButton = rowButton(QStringLiteral("删除"), deleteRowButtonStyle, cell);
    // imageRowUrl reads these properties when downloading checked rows; the copy and download
    // buttons both carry the URL.
    copyButton->setProperty("imageUrl", record.imageUrl);
    downloadButton->setProperty("imageUrl", record.imageUrl);
    deleteButton->setProperty("imageId", record.id);
    // Copied out of the record, so each lambda keeps its own URL and id.
    const QString url = record.imageUrl;
    const int id = record.id;
    connect(copyButton, &QPushButton::clicked, this, [this, url] { copyImageUrl(url); });
    connect(downloadButton, &QPushButton::clicked, this, [this, url] { downloadSingleImage(url); });
    // Only a positive id is wired to deleting. Any other id leads to an explanation and a tool tip
    // instead, and no request is sent.
    if (id > 0) {
        connect(deleteButton, &QPushButton::clicked, this, [this, id] { deleteImageRow(id); });
    } else {
        deleteButton->setToolTip(QStringLiteral("服务器没有给出这张图片的有效ID，无法删除"));
        connect(deleteButton, &QPushButton::clicked, this,
                [this, url] { refuseDeletingWithoutId(url); });
    }
    layout->addWidget(copyButton);
    layout->addWidget(downloadButton);
    layout->addWidget(deleteButton);
    return cell;
}

QCheckBox* MainWindow::imageRowCheckBox(int row) const
{
    QWidget* cell = imageTable->cellWidget(row, ImageSelectColumn);
    // Null when the row has no widget in its select column.
    return cell ? cell->findChild<QCheckBox*>() : nullptr;
}

QList<int> MainWindow::checkedImageRows() const
{
    QList<int> rows;
    // Rows come back in ascending order.
    for (int row = 0; row < imageTable->rowCount(); ++row) {
        const QCheckBox* box = imageRowCheckBox(row);
        if (box && box->isChecked())
            rows.append(row);
    }
    return rows;
}

void MainWindow::copyImageUrl(const QString& url)
{
    QApplication::clipboard()->setText(url, QClipboard::Clipboard);
    QMessageBox::information(this, QStringLiteral("提示"),
                             QStringLiteral("图片地址已复制到剪贴板"));
}

void MainWindow::toggleSelectAllImages()
{
    bool allChecked = true;
    // The scan stops at the first unchecked box; rows without a box do not count against "all
    // checked".
    for (int row = 0; row < imageTable->rowCount() && allChecked; ++row) {
        const QCheckBox* box = imageRowCheckBox(row);
        if (box && !box->isChecked())
            allChecked = false;
    }
    // If every row was checked, or the table is empty, everything is unchecked; otherwise
    // everything is checked. For example, with 3 rows and one unchecked, all 3 become checked and
    // the button reads "取消全选".
    for (int row = 0; row < imageTable->rowCount(); ++row) {
        if (QCheckBox* box = imageRowCheckBox(row))
            box->setChecked(!allChecked);
    }
    selectAllImagesButton->setText(allChecked ? QStringLiteral("全选")
                                              : QStringLiteral("取消全选"));
}

void MainWindow::dropLoginAfterTokenRejection()
{
    // Only the flag changes here; refreshAccountDisplay redraws from it.
    isLoggedIn = false;
    refreshAccountDisplay();
}
