// Slots of the earlier separate watermark and upload pages. They stay in the window's slot
// table so that they can be invoked by name, but nothing connects them and the widgets of
// those pages are never built; each works on what exists: the window's watermark record,
// the stores and the uploaders.

#include "core/UploadConfigManager.h"
#include "image/WatermarkManager.h"
#include "ui/MainWindow.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

void MainWindow::onTextColorButtonClicked()
{
    const QColor color =
        QColorDialog::getColor(watermarkSettings.textColor, this, QStringLiteral("选择文字颜色"));
    if (color.isValid())
        watermarkSettings.textColor = color;
}

void MainWindow::onTextOpacitySliderValueChanged(int value)
{
    watermarkSettings.textOpacity = value;
}

void MainWindow::onImagePathButtonClicked()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("选择水印图片"), QDir::homePath(),
                                     QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp *.gif)"));
    if (!path.isEmpty())
        watermarkSettings.imagePath = path;
}

void MainWindow::onImageOpacitySliderValueChanged(int value)
{
    watermarkSettings.imageOpacity = value;
}

void MainWindow::onPositionButtonClicked(QAbstractButton* button)
{
    auto* group = qobject_cast<QButtonGroup*>(sender());
    if (!group)
        return;
    const int anchor = group->id(button);
    if (watermarkSettings.isTextWatermark)
        watermarkSettings.position = anchor;
    else
        watermarkSettings.imagePosition = anchor;
    updatePositionButtons(anchor);
}

// The position buttons of the earlier page are never built; there is nothing to mark.
void MainWindow::updatePositionButtons(int)
{}

void MainWindow::onSaveWatermarkSettingsButtonClicked()
{
    WatermarkManager::instance()->setSettings(watermarkSettings);
    WatermarkManager::instance()->saveSettings();
    QMessageBox::information(this, QStringLiteral("保存成功"), QStringLiteral("水印设置已保存！"));
}

void MainWindow::onSaveUploadSettingsButtonClicked()
{
    const QString method = defaultUploadMethodCombo->currentData(Qt::UserRole).toString();
    UploadConfigManager::instance()->setDefaultUploadMethod(method);
    loadOssConfig();
    loadCosConfig();
    QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("上传设置已保存"));
}

void MainWindow::loadOssConfig()
{
    configureOssUploader(UploadConfigManager::instance()->defaultOssConfig());
}

void MainWindow::loadCosConfig()
{
    configureCosUploader(UploadConfigManager::instance()->defaultCosConfig());
}

void MainWindow::loadWatermarkSettingsToPage()
{
    WatermarkManager::instance()->loadSettings();
    watermarkSettings = WatermarkManager::instance()->settings();
}
