// Tab 0 of the settings page: the watermark widgets. Nothing here takes effect before the
// page is saved.

#include "ui/MainWindow.h"
#include "ui/settings/SettingsPageWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

// The scroll area is added to settingsTabStack, so its index there follows the order of the create
// calls. Signals are connected last, once every widget they name exists.
void MainWindow::createWatermarkSettingsTab()
{
    auto* scrollArea = createSettingsScrollArea(
        settingsTabStack,
        QStringLiteral("QScrollArea { background-color: #f9fafb; }") + settingsScrollBarStyle());

    watermarkTabContent = new QWidget(scrollArea);
    auto* layout = new QVBoxLayout(watermarkTabContent);
    layout->setContentsMargins(20, 20, 20, 20);

    // The stretch keeps the box at the left of its row.
    watermarkEnabledCheckBox = new QCheckBox(QStringLiteral("启用水印"), watermarkTabContent);
    auto* enableRow = new QHBoxLayout();
    enableRow->addWidget(watermarkEnabledCheckBox);
    enableRow->addStretch();
    layout->addLayout(enableRow);

    watermarkTypeGroup = new QGroupBox(QStringLiteral("水印类型"), watermarkTabContent);
    auto* typeLayout = new QVBoxLayout(watermarkTypeGroup);
    watermarkTextRadio = new QRadioButton(QStringLiteral("文字水印"), watermarkTypeGroup);
    watermarkImageRadio = new QRadioButton(QStringLiteral("图片水印"), watermarkTypeGroup);
    typeLayout->addWidget(watermarkTextRadio);
    typeLayout->addWidget(watermarkImageRadio);
    // Ids 0 and 1 distinguish text from image. setChecked does not emit buttonClicked, so the
    // panels change only on a click or a direct call to updateWatermarkTypePanels.
    watermarkTypeButtonGroup = new QButtonGroup(watermarkTypeGroup);
    watermarkTypeButtonGroup->addButton(watermarkTextRadio, 0);
    watermarkTypeButtonGroup->addButton(watermarkImageRadio, 1);
    watermarkTextRadio->setChecked(true);
    layout->addWidget(watermarkTypeGroup);

    watermarkTextGroup = new QGroupBox(QStringLiteral("文字水印设置"), watermarkTabContent);
    auto* textForm = new QFormLayout(watermarkTextGroup);
    watermarkTextEdit = new QLineEdit(watermarkTextGroup);
    watermarkTextEdit->setPlaceholderText(QStringLiteral("输入水印文字"));
    textForm->addRow(QStringLiteral("水印文字:"), watermarkTextEdit);
    watermarkFontCombo = new QComboBox(watermarkTextGroup);
    watermarkFontCombo->setObjectName(QStringLiteral("settingsWatermarkFontCombo"));
    watermarkFontCombo->addItems({QStringLiteral("Arial"), QStringLiteral("Microsoft YaHei"),
                                  QStringLiteral("SimSun"), QStringLiteral("SimHei"),
                                  QStringLiteral("KaiTi")});
    textForm->addRow(QStringLiteral("字体:"), watermarkFontCombo);
    watermarkFontSizeSpin = createSettingsSpinBox(watermarkTextGroup, 10, 100, 24);
    textForm->addRow(QStringLiteral("字体大小:"), watermarkFontSizeSpin);
    watermarkColorButton = new QPushButton(QStringLiteral("选择颜色"), watermarkTextGroup);
    // The swatch's style sheet holds the colour. swatchColor splits it on ':' and then ';', so
    // "background-color: #000000; border: 1px solid #cccccc;" yields "#000000"; the colour has to
    // stay the first property.
    watermarkColorSwatch = new QLabel(QStringLiteral("  "), watermarkTextGroup);
    watermarkColorSwatch->setStyleSheet(
        QStringLiteral("background-color: #000000; border: 1px solid #cccccc;"));
    watermarkColorSwatch->setFixedWidth(40);
    QHBoxLayout* colorRow = createSettingsRow(watermarkColorButton, watermarkColorSwatch);
    colorRow->addStretch();
    textForm->addRow(QStringLiteral("文字颜色:"), colorRow);
    watermarkTextOpacitySpin =
        createSettingsSpinBox(watermarkTextGroup, 0, 100, 80, QStringLiteral("%"));
    textForm->addRow(QStringLiteral("透明度:"), watermarkTextOpacitySpin);
    layout->addWidget(watermarkTextGroup);

    watermarkImageGroup = new QGroupBox(QStringLiteral("图片水印设置"), watermarkTabContent);
    auto* imageForm = new QFormLayout(watermarkImageGroup);
    watermarkImagePathEdit = new QLineEdit(watermarkImageGroup);
    watermarkImagePathEdit->setPlaceholderText(QStringLiteral("选择水印图片路径"));
    watermarkImageBrowseButton = new QPushButton(QStringLiteral("浏览..."), watermarkImageGroup);
    imageForm->addRow(QStringLiteral("水印图片:"),
                      createSettingsRow(watermarkImagePathEdit, watermarkImageBrowseButton));
    watermarkImageOpacitySpin =
        createSettingsSpinBox(watermarkImageGroup, 0, 100, 80, QStringLiteral("%"));
    imageForm->addRow(QStringLiteral("透明度:"), watermarkImageOpacitySpin);
    watermarkImageSizeSpin =
        createSettingsSpinBox(watermarkImageGroup, 10, 200, 50, QStringLiteral("%"));
    imageForm->addRow(QStringLiteral("图片大小:"), watermarkImageSizeSpin);
    layout->addWidget(watermarkImageGroup);

    watermarkPositionGroup = new QGroupBox(QStringLiteral("水印位置"), watermarkTabContent);
    auto* positionForm = new QFormLayout(watermarkPositionGroup);
    watermarkPositionCombo = new QComboBox(watermarkPositionGroup);
    watermarkPositionCombo->setObjectName(QStringLiteral("settingsWatermarkPositionCombo"));
    // watermarkSettingsFromPage turns the index 0 to 4 into an anchor with anchorForPositionIndex,
    // so reordering these items changes which anchor each entry stores.
    watermarkPositionCombo->addItems({QStringLiteral("左上角"), QStringLiteral("右上角"),
                                      QStringLiteral("左下角"), QStringLiteral("右下角"),
                                      QStringLiteral("居中")});
    watermarkPositionCombo->setCurrentIndex(0);
    positionForm->addRow(QStringLiteral("位置:"), watermarkPositionCombo);
    // These offsets are used for both text and image watermarks; watermarkSettingsFromPage copies
    // them into the image offsets.
    watermarkOffsetXSpin = createSettingsSpinBox(watermarkPositionGroup, 0, 500, 10);
    positionForm->addRow(QStringLiteral("水平偏移:"), watermarkOffsetXSpin);
    watermarkOffsetYSpin = createSettingsSpinBox(watermarkPositionGroup, 0, 500, 10);
    positionForm->addRow(QStringLiteral("垂直偏移:"), watermarkOffsetYSpin);
    layout->addWidget(watermarkPositionGroup);
    layout->addStretch();

    scrollArea->setWidget(watermarkTabContent);
    settingsTabStack->addWidget(scrollArea);

    // buttonClicked passes the clicked radio, which updateWatermarkTypePanels compares against
    // watermarkTextRadio.
    connect(watermarkTypeButtonGroup, &QButtonGroup::buttonClicked, this,
            &MainWindow::updateWatermarkTypePanels);
    connect(watermarkColorButton, &QPushButton::clicked, this,
            &MainWindow::chooseWatermarkTextColor);
    connect(watermarkImageBrowseButton, &QPushButton::clicked, this,
            &MainWindow::chooseWatermarkImage);
    connect(watermarkPositionCombo, &QComboBox::currentIndexChanged, this,
            &MainWindow::onWatermarkTabComboChanged);
}

// With a null button, the text radio's checked state decides the mode, so this can also be called
// without a click. Each panel's visibility and enabled state change together.
void MainWindow::updateWatermarkTypePanels(QAbstractButton* button)
{
    const bool textType = button ? button == watermarkTextRadio : watermarkTextRadio->isChecked();
    watermarkTextGroup->setVisible(textType);
    watermarkTextGroup->setEnabled(textType);
    watermarkImageGroup->setVisible(!textType);
    watermarkImageGroup->setEnabled(!textType);
}

// The swatch's style sheet is where the page keeps the chosen colour.
void MainWindow::chooseWatermarkTextColor()
{
    // The dialog always opens on black, not on the swatch's colour. Cancelling returns an invalid
    // colour, which leaves the swatch as it was.
    const QColor color = QColorDialog::getColor(Qt::black, this, QStringLiteral("选择文字颜色"));
    if (!color.isValid())
        return;
    // color.name() yields "#rrggbb", a form swatchColor reads back with QColor::fromString.
    watermarkColorSwatch->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid #cccccc;").arg(color.name()));
}

void MainWindow::chooseWatermarkImage()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("选择水印图片"), QDir::homePath(),
                                     QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp *.gif)"));
    // A cancelled dialog returns an empty path, which keeps the previous path.
    if (!path.isEmpty())
        watermarkImagePathEdit->setText(path);
}

// The position takes effect only through the save.
void MainWindow::onWatermarkTabComboChanged(int)
{}
