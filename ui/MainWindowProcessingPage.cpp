// The processing page: the options strip, the file-list page with its buttons, upload
// options, progress bar, file table and empty-list add tile, and the small handlers
// that keep those controls consistent.

#include "ui/MainWindow.h"
#include "ui/FileTableVocabulary.h"
#include "core/SettingsManager.h"
#include "image/ImageConverter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedLayout>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Stored defaults of the processing page.
struct PageDefaults
{
    QString savePath;
    int quality = 80;
    QString format;
    int scale = 100;
    bool keepMetadata = true;
    bool cloudUpload = false;
    // Passed by reference into loadMemberSettings, so this initializer only survives if that call
    // leaves the field untouched.
    bool batchDownload = true;
};

// Reads the settings singleton on every call. Both page builders call it, so each one gets its own
// fresh snapshot rather than a shared cached one.
PageDefaults loadPageDefaults()
{
    const SettingsManager* settings = SettingsManager::instance();
    PageDefaults defaults;
    defaults.savePath = settings->defaultSavePath();
    defaults.quality = settings->defaultQuality();
    defaults.format = settings->defaultFormat();
    defaults.scale = settings->defaultScale();
    defaults.keepMetadata = settings->keepMetadata();
    // The two thread counts are only output slots that loadMemberSettings needs. This page
    // discards them.
    int conversionThreads = 1;
    int uploadThreads = 1;
    settings->loadMemberSettings(conversionThreads, uploadThreads, defaults.cloudUpload,
                                 defaults.batchDownload);
    // Overrides whatever loadMemberSettings wrote into cloudUpload, so the upload check box
    // follows isCloudUploadEnabled alone.
    defaults.cloudUpload = settings->isCloudUploadEnabled();
    return defaults;
}

// The object name is what style sheet selectors such as primaryButton and secondaryButton match
// on. The parent gives Qt ownership of the button.
QPushButton* makeButton(const QString& text, const char* objectName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    return button;
}

// A 20 px fixed horizontal gap. The Minimum vertical policy keeps it from forcing the row taller
// than its widgets.
QSpacerItem* fixedGap()
{
    return new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

}  // namespace

// Builds the left column that composePageStack places beside imageProcessingPage. It must run
// before composePageStack, which reads processingContainer.
void MainWindow::createProcessingContainer()
{
    processingContainer = new QWidget(this);
    imageProcessingLayout = new QVBoxLayout(processingContainer);
    imageProcessingLayout->setObjectName(QStringLiteral("imageProcessingLayout"));
    imageProcessingLayout->setSpacing(20);

    metadataLayout = new QHBoxLayout();
    metadataLayout->setObjectName(QStringLiteral("metadataLayout"));
    keepMetadataCheckBox = new QCheckBox(QStringLiteral("保留元数据"), processingContainer);
    keepMetadataCheckBox->setObjectName(QStringLiteral("keepMetadataCheckBox"));
    // Reads settings even though the box is hidden, so anything that later queries
    // keepMetadataCheckBox sees the stored preference.
    keepMetadataCheckBox->setChecked(loadPageDefaults().keepMetadata);
    keepMetadataCheckBox->hide();
    metadataLayout->addWidget(keepMetadataCheckBox);
    metadataLayout->addStretch();
    imageProcessingLayout->addLayout(metadataLayout);

    // Holds only a stretch, which pads the bottom of the column.
    bottomLayout = new QHBoxLayout();
    bottomLayout->setObjectName(QStringLiteral("bottomLayout"));
    bottomLayout->addStretch();
    imageProcessingLayout->addLayout(bottomLayout);
}

// Builds the right-hand page top to bottom: button row, upload row, progress bar, expanding file
// list, then the options row. Every widget is initialised from one defaults snapshot before any
// signal is connected, so the initial setValue and setChecked calls reach no handler.
void MainWindow::createImageProcessingPage()
{
    const PageDefaults defaults = loadPageDefaults();

    imageProcessingPage = new QWidget(this);
    processingPageLayout = new QVBoxLayout(imageProcessingPage);

    // Button row
    buttonRowLayout = new QHBoxLayout();
    addFilesButton = makeButton(QStringLiteral("添加文件"), "primaryButton", imageProcessingPage);
    deleteSelectedButton =
        makeButton(QStringLiteral("删除选中"), "secondaryButton", imageProcessingPage);
    clearListButton =
        makeButton(QStringLiteral("清空列表"), "secondaryButton", imageProcessingPage);
    formatLabel = new QLabel(QStringLiteral("目标格式:"), imageProcessingPage);
    formatComboBox = new QComboBox(imageProcessingPage);
    formatComboBox->setObjectName(QStringLiteral("formatComboBox"));
    formatComboBox->setMinimumWidth(80);
    // Filling an empty combo selects its first entry. The lookup below only moves off it when the
    // stored format matches an entry exactly, case included, so stored text that differs only in
    // case keeps the first entry.
    formatComboBox->addItems(ImageConverter::supportedOutputFormats());
    const int formatIndex =
        formatComboBox->findText(defaults.format, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (formatIndex >= 0)
        formatComboBox->setCurrentIndex(formatIndex);
    startButton = makeButton(QStringLiteral("开始处理"), "primaryButton", imageProcessingPage);
    copyAllButton = makeButton(QStringLiteral("复制全部"), "secondaryButton", imageProcessingPage);
    copySelectedButton =
        makeButton(QStringLiteral("复制选中"), "secondaryButton", imageProcessingPage);
    buttonRowLayout->addWidget(addFilesButton);
    buttonRowLayout->addWidget(deleteSelectedButton);
    buttonRowLayout->addWidget(clearListButton);
    buttonRowLayout->addSpacerItem(fixedGap());
    buttonRowLayout->addWidget(formatLabel);
    buttonRowLayout->addWidget(formatComboBox);
    buttonRowLayout->addWidget(startButton);
    buttonRowLayout->addWidget(copyAllButton);
    buttonRowLayout->addWidget(copySelectedButton);
    buttonRowLayout->addStretch();
    processingPageLayout->addLayout(buttonRowLayout, 0);

    // Upload row
    auto* uploadRow = new QHBoxLayout();
    uploadToCloudCheckBox =
        new QCheckBox(QStringLiteral("转码后上传到云存储"), imageProcessingPage);
    uploadToCloudCheckBox->setChecked(defaults.cloudUpload);
    uploadHintLabel = new QLabel(QStringLiteral("(需先在上传设置中配置)"), imageProcessingPage);
    uploadHintLabel->setObjectName(QStringLiteral("secondaryLabel"));
    useSourceDirCheckBox = new QCheckBox(QStringLiteral("使用源目录"), imageProcessingPage);
    useSourceDirCheckBox->setToolTip(QStringLiteral("勾选后，上传路径将使用源文件所在目录的目录"));
    sourceDirLevelComboBox = new QComboBox(imageProcessingPage);
    // Item data carries the level number, so index 0 holds level 1 and index 2 holds level 3.
    for (int level = 1; level <= 3; ++level)
        sourceDirLevelComboBox->addItem(QStringLiteral("%1级").arg(level), level);
    sourceDirLevelComboBox->setCurrentIndex(0);
    sourceDirLevelComboBox->setToolTip(
        QStringLiteral("选择使用源文件的目录层级，1级=最后一级，2级=倒数二级，3级=倒数三级"));
    // Starts disabled. Only the two check box handlers below enable it, following the upload and
    // use-source-dir boxes.
    sourceDirLevelComboBox->setEnabled(false);
    uploadRow->addWidget(uploadToCloudCheckBox);
    uploadRow->addWidget(uploadHintLabel);
    uploadRow->addSpacerItem(fixedGap());
    uploadRow->addWidget(useSourceDirCheckBox);
    uploadRow->addWidget(sourceDirLevelComboBox);
    uploadRow->addStretch();
    processingPageLayout->addLayout(uploadRow, 0);

    // Progress bar
    progressLayout = new QVBoxLayout();
    // Hidden until a run shows it. It is 4 px high with no text, so only the chunk width shows
    // progress.
    compressionProgressBar = new QProgressBar(imageProcessingPage);
    compressionProgressBar->setObjectName(QStringLiteral("compressionProgressBar"));
    compressionProgressBar->setRange(0, 100);
    compressionProgressBar->setValue(0);
    compressionProgressBar->setTextVisible(false);
    compressionProgressBar->setFixedHeight(4);
    compressionProgressBar->setStyleSheet(QStringLiteral(
        "QProgressBar { height: 4px; background-color: #f0f0f0; border: none; border-radius: 2px; } "
        "QProgressBar::chunk { background-color: #3b82f6; border-radius: 2px; }"));
    compressionProgressBar->hide();
    progressLayout->addWidget(compressionProgressBar);
    processingPageLayout->addLayout(progressLayout, 0);

    // File list: table or add tile, with the adding-progress label above them
    fileListContainer = new QWidget(imageProcessingPage);
    fileListContainer->setObjectName(QStringLiteral("fileListContainer"));
    fileListContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    fileListLayout = new QVBoxLayout(fileListContainer);
    fileListLayout->setContentsMargins(10, 10, 10, 10);
    fileListLayout->setSpacing(0);
    fileListStackLayout = new QStackedLayout();
    fileListLayout->addLayout(fileListStackLayout);
    // createFileTable parents the table to fileListContainer, so the container must exist first.
    createFileTable();
    fileListStackLayout->addWidget(fileTableWidget);
    fileListStackLayout->addWidget(createAddTile());
    // A child of the container but never added to its layout, so it floats over the stack instead
    // of taking a slot. raise keeps it above the table and tile, which were created earlier.
    centerProgressLabel = new QLabel(QStringLiteral("准备添加文件..."), fileListContainer);
    centerProgressLabel->setObjectName(QStringLiteral("centerProgressLabel"));
    centerProgressLabel->setAlignment(Qt::AlignCenter);
    centerProgressLabel->setStyleSheet(QStringLiteral(
        "QLabel { font-size: 16px; font-weight: bold; color: #333333; background-color: rgba(255, 255, "
        "255, 0.95); border: 1px solid #e0e0e0; border-radius: 8px; padding: 12px 24px; }"));
    centerProgressLabel->hide();
    centerProgressLabel->raise();
    processingPageLayout->addWidget(fileListContainer, 1);

    // Options row: save path, quality, scale
    optionsRowLayout = new QHBoxLayout();
    savePathRowLayout = new QHBoxLayout();
    savePathLabel = new QLabel(QStringLiteral("保存路径:"), imageProcessingPage);
    // Read-only, so the path changes only through code: the Browse dialog or the window's event
    // filter installed below.
    savePathEdit = new QLineEdit(defaults.savePath, imageProcessingPage);
    savePathEdit->setReadOnly(true);
    savePathEdit->setToolTip(QStringLiteral("双击清空路径，保存到原文件同级目录"));
    // The edit's events go to MainWindow::eventFilter first.
    savePathEdit->installEventFilter(this);
    browseButton = makeButton(QStringLiteral("浏览"), "secondaryButton", imageProcessingPage);
    savePathRowLayout->addWidget(savePathLabel);
    savePathRowLayout->addWidget(savePathEdit, 1);
    savePathRowLayout->addWidget(browseButton);

    qualityRowLayout = new QHBoxLayout();
    qualityLabel = new QLabel(QStringLiteral("转码质量:"), imageProcessingPage);
    qualitySlider = new QSlider(Qt::Horizontal, imageProcessingPage);
    qualitySlider->setRange(0, 100);
    qualitySlider->setValue(defaults.quality);
    // Starts with the same value as the slider. onQualitySliderValueChanged keeps the two in step
    // afterwards.
    qualityValueLabel = new QLabel(QString::number(defaults.quality), imageProcessingPage);
    qualityRowLayout->addWidget(qualityLabel);
    qualityRowLayout->addWidget(qualitySlider, 1);
    qualityRowLayout->addWidget(qualityValueLabel);

    scaleRowLayout = new QHBoxLayout();
    scaleLabel = new QLabel(QStringLiteral("图片缩放:"), imageProcessingPage);
    scaleSlider = new QSlider(Qt::Horizontal, imageProcessingPage);
    // A minimum of 10% means scaling never reaches zero size.
    scaleSlider->setRange(10, 100);
    // Stored values below 10 fall back to 100, not to the minimum of 10: a stored 5 starts the
    // slider at 100%.
    const int scale = defaults.scale < 10 ? 100 : defaults.scale;
    scaleSlider->setValue(scale);
    scaleValueLabel = new QLabel(QStringLiteral("%1%").arg(scale), imageProcessingPage);
    scaleValueLabel->setFixedWidth(40);
    scaleRowLayout->addWidget(scaleLabel);
    scaleRowLayout->addWidget(scaleSlider, 1);
    scaleRowLayout->addWidget(scaleValueLabel);

    // Stretch factors 2:1:1 give the save path half the row width.
    optionsRowLayout->addLayout(savePathRowLayout, 2);
    optionsRowLayout->addLayout(qualityRowLayout, 1);
    optionsRowLayout->addLayout(scaleRowLayout, 1);
    processingPageLayout->addLayout(optionsRowLayout, 0);
    processingPageLayout->addStretch(0);

    // The header check box summarises the rows; it is never placed on the page.
    headerCheckBox = new QCheckBox(QStringLiteral("全选"));
    headerCheckBox->setObjectName(QStringLiteral("headerCheckBox"));
    headerCheckBox->setFixedSize(60, 24);

    // Guarded because this function does not create batchDownloadCheckBox, so it may be null here.
    if (batchDownloadCheckBox)
        batchDownloadCheckBox->setChecked(defaults.batchDownload);
    // uploadToCloudCheckBox was checked before its stateChanged handler was connected, so the
    // enabling that handler would do is done once here.
    useSourceDirCheckBox->setEnabled(uploadToCloudCheckBox->isChecked());

    connect(browseButton, &QPushButton::clicked, this, &MainWindow::onBrowseButtonClicked);
    connect(qualitySlider, &QSlider::valueChanged, this, &MainWindow::onQualitySliderValueChanged);
    connect(scaleSlider, &QSlider::valueChanged, this, &MainWindow::onScaleSliderValueChanged);
    connect(formatComboBox, &QComboBox::currentIndexChanged, this,
            &MainWindow::onFormatComboBoxCurrentIndexChanged);
    // stateChanged delivers an int, and each lambda casts it to Qt::CheckState for the typed
    // handlers.
    connect(headerCheckBox, &QCheckBox::stateChanged, this, [this](int state) {
        onHeaderCheckBoxStateChanged(static_cast<Qt::CheckState>(state));
    });
    // cellClicked reports the row and column, and onTableItemClicked decides what a click on each
    // cell does.
    connect(fileTableWidget, &QTableWidget::cellClicked, this, &MainWindow::onTableItemClicked);
    connect(addFilesButton, &QPushButton::clicked, this, &MainWindow::onAddFilesButtonClicked);
    connect(deleteSelectedButton, &QPushButton::clicked, this, &MainWindow::deleteCheckedFiles);
    connect(clearListButton, &QPushButton::clicked, this, &MainWindow::onClearListButtonClicked);
    connect(startButton, &QPushButton::clicked, this, &MainWindow::onStartCompressionButtonClicked);
    connect(copyAllButton, &QPushButton::clicked, this, &MainWindow::onCopyAllUrlsButtonClicked);
    connect(copySelectedButton, &QPushButton::clicked, this,
            &MainWindow::onCopySelectedUrlsButtonClicked);
    connect(uploadToCloudCheckBox, &QCheckBox::stateChanged, this, [this](int state) {
        onUploadToCloudCheckBoxStateChanged(static_cast<Qt::CheckState>(state));
    });
    connect(useSourceDirCheckBox, &QCheckBox::stateChanged, this, [this](int state) {
        onUseSourceDirCheckBoxStateChanged(static_cast<Qt::CheckState>(state));
    });

    // Called last, once the table and the tile both exist, so the stack starts in whatever state
    // updateFileListPage derives.
    updateFileListPage();
}

// Column indices come from FileTableVocabulary's constants. The header labels are listed in that
// same column order.
void MainWindow::createFileTable()
{
    fileTableWidget = new QTableWidget(fileListContainer);
    fileTableWidget->setObjectName(QStringLiteral("fileTableWidget"));
    fileTableWidget->setColumnCount(FileTableColumnCount);
    fileTableWidget->setRowCount(0);
    fileTableWidget->setHorizontalHeaderLabels(
        {QStringLiteral("选择"), QStringLiteral("序号"), QStringLiteral("缩略图"),
         QStringLiteral("源文件大小"), QStringLiteral("转码后大小"), QStringLiteral("转码"),
         QStringLiteral("上传"), QStringLiteral("操作")});
    fileTableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    fileTableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fileTableWidget->setShowGrid(false);
    // With no edit triggers, cells change only through code, such as the scale handler rewriting
    // estimates.
    fileTableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fileTableWidget->verticalHeader()->setVisible(false);
    // 70 px rows leave height for the thumbnail column.
    fileTableWidget->verticalHeader()->setDefaultSectionSize(70);
    QHeaderView* header = fileTableWidget->horizontalHeader();
    header->setVisible(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(CheckColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(NumberColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(ThumbnailColumn, QHeaderView::Fixed);
    // Relies on SourceColumn through UploadStateColumn being consecutive values. Every column in
    // that range sizes itself to its contents.
    for (int column = SourceColumn; column <= UploadStateColumn; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // The operation column takes whatever width remains. With the horizontal scroll bar always
    // off, the table never scrolls sideways.
    header->setSectionResizeMode(OperationColumn, QHeaderView::Stretch);
    fileTableWidget->setColumnWidth(CheckColumn, 60);
    fileTableWidget->setColumnWidth(NumberColumn, 60);
    fileTableWidget->setColumnWidth(ThumbnailColumn, 80);
    fileTableWidget->setColumnWidth(OperationColumn, 150);
    fileTableWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fileTableWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    fileTableWidget->setWordWrap(false);
    fileTableWidget->setFrameShape(QFrame::NoFrame);
    // Drop-only: the table accepts drops with a copy action but never starts a drag of its own
    // rows.
    fileTableWidget->setAcceptDrops(true);
    fileTableWidget->setDragEnabled(false);
    fileTableWidget->setDropIndicatorShown(false);
    fileTableWidget->setDefaultDropAction(Qt::CopyAction);
    fileTableWidget->setDragDropMode(QAbstractItemView::DropOnly);
    fileTableWidget->setAttribute(Qt::WA_NoSystemBackground, false);
    fileTableWidget->setAttribute(Qt::WA_TranslucentBackground, false);
    fileTableWidget->setStyleSheet(QStringLiteral(
        "QTableWidget { border: none; outline: none; }QTableWidget::item { border: none; }"
        "QHeaderView::section { background-color: #f8f9fa; border: none; border-bottom: 1px solid "
        "#e5e7eb; padding: 8px; font-weight: 500; }QScrollBar:vertical { width: 6px; "
        "background-color: transparent; margin: 0; }QScrollBar::handle:vertical { background-color: "
        "#d1d5db; border-radius: 3px; min-height: 30px; }QScrollBar::handle:vertical:hover { "
        "background-color: #9ca3af; }QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { "
        "height: 0px; }QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { "
        "background-color: transparent; }"));
    // File drags over the table and its rows reach the window's own drop handling.
    fileTableWidget->viewport()->installEventFilter(this);
}

// Builds the tile shown in place of the table: a centred plus icon and the format lists, held in
// the middle by stretches above and below. The widget is returned so the caller can add it to the
// stack.
QWidget* MainWindow::createAddTile()
{
    overlayWidget = new QWidget(fileListContainer);
    overlayWidget->setObjectName(QStringLiteral("overlayWidget"));
    overlayWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(overlayWidget);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(40);
    layout->addStretch();

    addImageLabel = new QLabel(overlayWidget);
    addImageLabel->setObjectName(QStringLiteral("addImageLabel"));
    addImageLabel->setPixmap(QPixmap(QStringLiteral(":/icons/plus.svg")));
    addImageLabel->setFixedSize(80, 80);
    addImageLabel->setCursor(Qt::PointingHandCursor);
    // The label's events go to MainWindow::eventFilter. The isAddButton property marks it so that
    // code can tell it apart.
    addImageLabel->setProperty("isAddButton", true);
    addImageLabel->installEventFilter(this);
    layout->addWidget(addImageLabel, 0, Qt::AlignHCenter);

    supportedFormatsLabel = new QLabel(overlayWidget);
    supportedFormatsLabel->setObjectName(QStringLiteral("supportedFormatsLabel"));
    // Both format lists are read from ImageConverter once, at build time. The text is not
    // refreshed afterwards.
    supportedFormatsLabel->setText(
        QStringLiteral("支持拖放的文件格式: ")
        + ImageConverter::supportedInputFormats().join(QStringLiteral(", "))
        + QStringLiteral("\n支持转换的格式: ")
        + ImageConverter::supportedOutputFormats().join(QStringLiteral(", ")));
    supportedFormatsLabel->setAlignment(Qt::AlignCenter);
    supportedFormatsLabel->setWordWrap(true);
    supportedFormatsLabel->setMaximumWidth(500);
    supportedFormatsLabel->setMinimumHeight(80);
    supportedFormatsLabel->setStyleSheet(QStringLiteral(
        "QLabel { font-size: 14px; color: #666666; line-height: 1.5; }\nQLabel:word-wrap { white-space: pre-wrap; }"));
    layout->addWidget(supportedFormatsLabel, 0, Qt::AlignHCenter);
    layout->addStretch();
    return overlayWidget;
}

// The dialog opens at the home directory, not at the current save path. Cancelling returns an
// empty string, which leaves the edit unchanged.
void MainWindow::onBrowseButtonClicked()
{
    const QString dir = QFileDialog::getExistingDirectory(
        this, QStringLiteral("选择保存目录"), QDir::homePath(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!dir.isEmpty())
        savePathEdit->setText(dir);
}

void MainWindow::onQualitySliderValueChanged(int value)
{
    qualityValueLabel->setText(QString::number(value));
}

// Besides updating the label, rewrites every row's estimated output dimensions for the new scale.
void MainWindow::onScaleSliderValueChanged(int value)
{
    scaleValueLabel->setText(QStringLiteral("%1%").arg(value));
    // Static, so the pattern is compiled once and reused across calls.
    static const QRegularExpression dimensions(QStringLiteral("(\\d+)x(\\d+)"));
    const double factor = value / 100.0;
    for (int row = 0; row < fileTableWidget->rowCount(); ++row) {
        QTableWidgetItem* sourceItem = fileTableWidget->item(row, SourceColumn);
        QTableWidgetItem* estimateItem = fileTableWidget->item(row, OutputColumn);
        if (!sourceItem || !estimateItem)
            continue;
        // The source cell is read as lines of text, with WIDTHxHEIGHT on the second line. Rows
        // without that shape are skipped.
        const QStringList sourceLines = sourceItem->text().split(QLatin1Char('\n'));
        if (sourceLines.size() < 2)
            continue;
        const QRegularExpressionMatch match = dimensions.match(sourceLines.at(1));
        if (!match.hasMatch())
            continue;
        // Converted rows show their real result; only estimates are updated.
        const QStringList estimateLines = estimateItem->text().split(QLatin1Char('\n'));
        // An estimate cell's first line is "-". Any other first line is a converted result written
        // by recordConvertedOutput and is left alone.
        if (estimateLines.value(0, QStringLiteral("-")) != QLatin1String("-"))
            continue;
        // Example: a 4000x3000 source at 50 gives factor 0.5 and the text "-\n2000x1500". Products
        // are truncated, so a width of 333 at 50 gives 166.
        const int width = match.captured(1).toInt();
        const int height = match.captured(2).toInt();
        estimateItem->setText(QStringLiteral("-\n%1x%2")
                                  .arg(static_cast<int>(width * factor))
                                  .arg(static_cast<int>(height * factor)));
    }
}

void MainWindow::onFormatComboBoxCurrentIndexChanged(int)
{}

// Unchecking upload also unchecks use-source-dir and disables the level combo. Checking upload
// re-enables the level combo only if use-source-dir is still checked. Returns early if
// use-source-dir does not exist yet.
void MainWindow::onUploadToCloudCheckBoxStateChanged(Qt::CheckState state)
{
    if (!useSourceDirCheckBox)
        return;
    useSourceDirCheckBox->setEnabled(state == Qt::Checked);
    if (state == Qt::Checked) {
        if (useSourceDirCheckBox->isChecked())
            sourceDirLevelComboBox->setEnabled(true);
        return;
    }
    useSourceDirCheckBox->setChecked(false);
    sourceDirLevelComboBox->setEnabled(false);
}

// The level combo follows this box, enabled exactly while the box is checked.
void MainWindow::onUseSourceDirCheckBoxStateChanged(Qt::CheckState state)
{
    sourceDirLevelComboBox->setEnabled(state == Qt::Checked);
}

// Pushes the header state into every row box found in the check column. PartiallyChecked is not
// Checked, so it clears them all. Rows whose cell widget has no QCheckBox child are skipped.
void MainWindow::onHeaderCheckBoxStateChanged(Qt::CheckState state)
{
    for (int row = 0; row < fileTableWidget->rowCount(); ++row) {
        QWidget* cell = fileTableWidget->cellWidget(row, CheckColumn);
        if (auto* box = cell ? cell->findChild<QCheckBox*>() : nullptr)
            box->setChecked(state == Qt::Checked);
    }
}

// Recomputes the header state from scratch by counting every row box, ignoring which row changed.
// All checked gives Checked, none gives Unchecked, and a mix gives PartiallyChecked. With no row
// boxes at all, 0 equals 0 and the result is Checked.
void MainWindow::onRowCheckBoxStateChanged(int, Qt::CheckState)
{
    int found = 0;
    int checked = 0;
    for (int row = 0; row < fileTableWidget->rowCount(); ++row) {
        QWidget* cell = fileTableWidget->cellWidget(row, CheckColumn);
        auto* box = cell ? cell->findChild<QCheckBox*>() : nullptr;
        if (!box)
            continue;
        ++found;
        if (box->isChecked())
            ++checked;
    }
    Qt::CheckState summary = Qt::PartiallyChecked;
    if (checked == found)
        summary = Qt::Checked;
    else if (checked == 0)
        summary = Qt::Unchecked;
    // The summary never writes back into the rows.
    const QSignalBlocker blocker(headerCheckBox);
    headerCheckBox->setCheckState(summary);
}

// Uses binary units with two decimals above plain bytes. For example, 1023 gives "1023 B", 1536
// gives "1.50 KB" and 5242880 gives "5.00 MB".
QString MainWindow::formatFileSize(qint64 bytes)
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    if (bytes < kb)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < mb)
        return QStringLiteral("%1 KB").arg(double(bytes) / kb, 0, 'f', 2);
    if (bytes < gb)
        return QStringLiteral("%1 MB").arg(double(bytes) / mb, 0, 'f', 2);
    return QStringLiteral("%1 GB").arg(double(bytes) / gb, 0, 'f', 2);
}

// A heuristic only: the size scales by the target/source format factor, by scale squared, and by a
// quality term from 0.3 at quality 0 to 1.0 at 100. Example: 1000000 bytes png to webp at quality
// 80 and scale 0.5 gives 1000000 × (0.8/1.5) × 0.25 × 0.86 ≈ 114666 bytes, shown as "111.98 KB".
QString MainWindow::estimateConvertedSize(qint64 sourceBytes, const QString& sourceFormat,
                                          const QString& targetFormat, int quality, double scale)
{
    static const QHash<QString, double> factors{
        {QStringLiteral("jpg"), 1.0},  {QStringLiteral("jpeg"), 1.0}, {QStringLiteral("png"), 1.5},
        {QStringLiteral("webp"), 0.8}, {QStringLiteral("gif"), 1.2},  {QStringLiteral("bmp"), 3.0},
        {QStringLiteral("tiff"), 2.0}, {QStringLiteral("avif"), 0.6}, {QStringLiteral("heic"), 0.7},
        {QStringLiteral("heif"), 0.7}};
    // The lookup is case-insensitive through toLower. Unknown formats count as 1.0, the same as
    // jpg.
    const double source = factors.value(sourceFormat.toLower(), 1.0);
    const double target = factors.value(targetFormat.toLower(), 1.0);
    const double estimate =
        sourceBytes * (target / source) * scale * scale * (quality * 0.7 / 100.0 + 0.3);
    // Floors the estimate at 1024 bytes, so tiny results show as "1.00 KB".
    const qint64 bytes = estimate < 1024 ? 1024 : static_cast<qint64>(estimate);
    return formatFileSize(bytes);
}

// Draws a 200x200 opaque image with the text in 12 pt bold Arial, centred horizontally. The
// baseline sits at (200 + font height) / 2, which puts the text roughly at mid-height. Text wider
// than 200 px gets a negative x and is clipped on both sides.
QImage MainWindow::renderTextImage(const QString& text, const QColor& background,
                                   const QColor& textColor)
{
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(textColor);
    QFont font(QStringLiteral("Arial"), 12, QFont::Bold);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    painter.drawText((200 - metrics.horizontalAdvance(text)) / 2, (200 + metrics.height()) / 2,
                     text);
    return image;
}
