// Tabs 2 and 3 of the settings page: the processing page's defaults and the task counts of
// a run. A run reads the two task-count combos directly when it starts.

#include "core/SettingsManager.h"
#include "image/ImageConverter.h"
#include "ui/MainWindow.h"
#include "ui/settings/SettingsPageWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Colours of the total label: dark grey while the counts fit the processors, red once their sum
// exceeds them.
const QString kTotalNormalStyle =
    QStringLiteral("color: #333333; font-size: 12px; font-weight: bold;");
const QString kTotalOverloadStyle =
    QStringLiteral("color: #cc0000; font-size: 12px; font-weight: bold;");

// Offers 1 to processorCount tasks, each item's data being its count. With a count of 4 the items
// are 1 to 4 and index 0, one task, is selected. A count of 0 or less leaves the combo empty.
QComboBox* createTaskCountCombo(QWidget* parent, const char* objectName, int processorCount)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(objectName));
    for (int i = 1; i <= processorCount; ++i)
        combo->addItem(QStringLiteral("%1 个任务").arg(i), i);
    combo->setCurrentIndex(0);
    return combo;
}

// The total of both counts, in red with a warning once it exceeds the processor count.
// Advice only: nothing limits the counts.
void updateTaskCountLabels(const QComboBox* conversionCombo, const QComboBox* uploadCombo,
                           int processorCount, QLabel* totalLabel, QLabel* warningLabel)
{
    // Sums each combo's item data, not its text. For example, 3 plus 2 on a 4-processor machine
    // gives 5 and shows the warning. An empty combo has invalid data and adds 0.
    const int total = conversionCombo->currentData(Qt::UserRole).toInt()
        + uploadCombo->currentData(Qt::UserRole).toInt();
    totalLabel->setText(QStringLiteral("当前总任务数: %1").arg(total));
    if (total > processorCount) {
        warningLabel->setText(
            QStringLiteral("⚠ 警告: 总任务数 (%1) 超过CPU核心数 (%2)，可能导致系统卡顿！")
                .arg(total)
                .arg(processorCount));
        totalLabel->setStyleSheet(kTotalOverloadStyle);
    } else {
        warningLabel->clear();
        totalLabel->setStyleSheet(kTotalNormalStyle);
    }
}

}  // namespace

void MainWindow::createDefaultSettingsTab()
{
    // Parented to the stack and added to it at the end of this method; its position there must
    // match the third header button.
    defaultSettingsPage = new QWidget(settingsTabStack);
    defaultSettingsPage->setStyleSheet(QStringLiteral("background-color: #f9fafb;"));
    defaultSettingsFormLayout = new QFormLayout(defaultSettingsPage);
    defaultSettingsFormLayout->setContentsMargins(20, 20, 20, 20);

    defaultFormatCombo = new QComboBox(defaultSettingsPage);
    defaultFormatCombo->setObjectName(QStringLiteral("settingsDefaultFormatCombo"));
    // The list comes from the converter, so only the formats it reports are offered. webp is the
    // choice before loading; loadDefaultAndTaskTabs then selects the stored format.
    defaultFormatCombo->insertItems(0, ImageConverter::supportedOutputFormats());
    selectComboItemByText(defaultFormatCombo, QStringLiteral("webp"));
    defaultSettingsFormLayout->addRow(QStringLiteral("默认图片格式:"), defaultFormatCombo);

    defaultQualitySpin =
        createSettingsSpinBox(defaultSettingsPage, 1, 100, 80, QStringLiteral("%"));
    defaultSettingsFormLayout->addRow(QStringLiteral("默认压缩质量:"), defaultQualitySpin);

    // Starts from the settings manager's default path text. The placeholder tells the user what an
    // empty value means.
    defaultSavePathEdit =
        new QLineEdit(SettingsManager::defaultSavePathText(), defaultSettingsPage);
    defaultSavePathEdit->setPlaceholderText(QStringLiteral("留空则保存到原文件同级目录"));
    defaultSavePathBrowseButton = new QPushButton(QStringLiteral("浏览..."), defaultSettingsPage);
    defaultSettingsFormLayout->addRow(
        QStringLiteral("默认保存路径:"),
        createSettingsRow(defaultSavePathEdit, defaultSavePathBrowseButton));

    defaultKeepMetadataCheckBox = new QCheckBox(defaultSettingsPage);
    // Ticked until the stored value is loaded.
    defaultKeepMetadataCheckBox->setChecked(true);
    defaultSettingsFormLayout->addRow(QStringLiteral("保留图片元数据:"),
                                      defaultKeepMetadataCheckBox);

    settingsTabStack->addWidget(defaultSettingsPage);
    connect(defaultSavePathBrowseButton, &QPushButton::clicked, this,
            &MainWindow::chooseDefaultSavePath);
}

void MainWindow::chooseDefaultSavePath()
{
    // A cancelled dialog returns an empty string, which leaves the current path as it was.
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("选择默认保存路径"), QDir::homePath(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        defaultSavePathEdit->setText(folder);
}

void MainWindow::createTaskSettingsTab()
{
    taskSettingsPage = new QWidget(settingsTabStack);
    taskSettingsPage->setStyleSheet(QStringLiteral("background-color: #f9fafb;"));
    auto* pageLayout = new QVBoxLayout(taskSettingsPage);
    pageLayout->setContentsMargins(20, 20, 20, 20);
    taskSettingsGroup = new QGroupBox(QStringLiteral("会员功能设置"), taskSettingsPage);
    taskSettingsFormLayout = new QFormLayout(taskSettingsGroup);

    // Read once, when the tab is built; both the combos' range and the overload warning use this
    // same count.
    const int processorCount = SettingsManager::instance()->systemThreadCount();

    cpuCoresLabel =
        new QLabel(QStringLiteral("当前系统: %1 核心").arg(processorCount), taskSettingsGroup);
    cpuCoresLabel->setStyleSheet(QStringLiteral("color: #666666; font-size: 12px;"));
    // An empty label fills the label column, so the core count sits in the field column.
    taskSettingsFormLayout->addRow(new QLabel(taskSettingsGroup), cpuCoresLabel);

    conversionThreadsCombo =
        createTaskCountCombo(taskSettingsGroup, "settingsConversionThreadsCombo", processorCount);
    taskSettingsFormLayout->addRow(QStringLiteral("转码任务数:"), conversionThreadsCombo);
    uploadThreadsCombo =
        createTaskCountCombo(taskSettingsGroup, "settingsUploadThreadsCombo", processorCount);
    taskSettingsFormLayout->addRow(QStringLiteral("上传任务数:"), uploadThreadsCombo);

    // The hard-coded 2 matches both combos starting at one task. It must change together with
    // their starting index, because the label is refreshed only on later index changes.
    auto* totalLabel = new QLabel(QStringLiteral("当前总任务数: 2"), taskSettingsGroup);
    totalLabel->setObjectName(QStringLiteral("totalThreadsLabel"));
    totalLabel->setStyleSheet(kTotalNormalStyle);
    taskSettingsFormLayout->addRow(QStringLiteral("任务统计:"), totalLabel);
    auto* warningLabel = new QLabel(taskSettingsGroup);
    warningLabel->setObjectName(QStringLiteral("threadWarningLabel"));
    warningLabel->setWordWrap(true);
    warningLabel->setStyleSheet(QStringLiteral("color: #cc0000; font-size: 12px;"));
    taskSettingsFormLayout->addRow(new QLabel(taskSettingsGroup), warningLabel);

    // Captures the labels and the count by value but reads the combo members through this on each
    // call.
    const auto refreshLabels = [this, processorCount, totalLabel, warningLabel] {
        updateTaskCountLabels(conversionThreadsCombo, uploadThreadsCombo, processorCount,
                              totalLabel, warningLabel);
    };
    // currentIndexChanged also fires when the loader selects stored counts, so the labels follow
    // the loaded values. If index 0 is loaded, no signal fires and the initial text still fits.
    connect(conversionThreadsCombo, &QComboBox::currentIndexChanged, this, refreshLabels);
    connect(uploadThreadsCombo, &QComboBox::currentIndexChanged, this, refreshLabels);

    // Created without a parent and handed to createCheckBoxWithHint, whose returned widget is
    // added as the form row.
    batchDownloadCheckBox = new QCheckBox();
    taskSettingsFormLayout->addRow(
        QStringLiteral("图片批量下载:"),
        createCheckBoxWithHint(taskSettingsGroup, batchDownloadCheckBox,
                               QStringLiteral("开启后可以批量下载您的oss或者ftp图片")));

    pageLayout->addWidget(taskSettingsGroup);
    pageLayout->addStretch();
    // Added last, as the stack's final tab, matching the fourth header button.
    settingsTabStack->addWidget(taskSettingsPage);
}
