// Saving the settings page: every tab is stored at once, the uploaders are configured again
// from the default configurations and the processing page takes over the saved defaults.

#include "core/SettingsManager.h"
#include "core/UploadConfigManager.h"
#include "image/WatermarkManager.h"
#include "ui/MainWindow.h"
#include "ui/settings/SettingsPageWidgets.h"
#include "ui/settings/SettingsValueMapping.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

namespace {

QString currentProfileName(const QComboBox* combo)
{
    return combo->currentIndex() < 0 ? QString() : combo->currentData(Qt::UserRole).toString();
}

// The swatch's style sheet is "background-color: <colour>; border: ...".
QColor swatchColor(const QString& styleSheet)
{
    const QStringList parts = styleSheet.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return QColor();
    return QColor::fromString(parts.at(1).split(QLatin1Char(';')).first().trimmed());
}

// Adds or replaces the configuration and, when it is flagged, makes it the default of its kind.
template <typename Config>
bool storeConfig(const Config& config, bool (UploadConfigManager::*save)(const Config&),
                 bool (UploadConfigManager::*makeDefault)(const QString&))
{
    UploadConfigManager* store = UploadConfigManager::instance();
    bool saved = (store->*save)(config);
    if (config.is_default)
        saved = (store->*makeDefault)(config.name) && saved;
    return saved;
}

}  // namespace

void MainWindow::onSaveSettingsClicked()
{
    const QString ftpName = currentProfileName(ftpProfileCombo);
    const QString ossName = currentProfileName(ossProfileCombo);
    const QString cosName = currentProfileName(cosProfileCombo);

    const bool saved = saveSettingsPage();

    refreshFtpProfileCombo();
    refreshOssProfileCombo();
    refreshCosProfileCombo();
    // Keep the configuration the user was looking at; the change handler shows it.
    reselectProfile(ftpProfileCombo, ftpName);
    reselectProfile(ossProfileCombo, ossName);
    reselectProfile(cosProfileCombo, cosName);

    reconfigureUploadersWithDefaults();

    if (saved) {
        QMessageBox::information(this, QStringLiteral("保存成功"), QStringLiteral("设置已保存！"));
    } else {
        QMessageBox::critical(this, QStringLiteral("错误"),
                              QStringLiteral("设置保存失败：%1").arg(settingsSaveError));
    }
    applySavedDefaultsToProcessingPage();
}

bool MainWindow::saveSettingsPage()
{
    QStringList problems;

    const WatermarkSettings watermark = watermarkSettingsFromPage();
    SettingsManager* settings = SettingsManager::instance();
    // The manager writes the group Watermark itself; writing it from here too would only
    // store the same sixteen values twice.
    WatermarkManager::instance()->setSettings(watermark);
    bool settingsSaved = WatermarkManager::instance()->saveSettings();
    watermarkSettings = watermark;

    bool configsSaved = saveUploadProfiles();
    currentUploadMethod = defaultUploadMethodCombo->currentData(Qt::UserRole).toString();
    configsSaved = UploadConfigManager::instance()->setDefaultUploadMethod(currentUploadMethod)
        && configsSaved;
    if (!configsSaved)
        problems << UploadConfigManager::instance()->lastError();

    settingsSaved = settings->saveDefaultSettings(
                        defaultSavePathEdit->text(), defaultQualitySpin->value(),
                        defaultFormatCombo->currentText(), defaultKeepMetadataCheckBox->isChecked())
        && settingsSaved;
    const bool batchDownload = batchDownloadCheckBox->isChecked();
    settingsSaved =
        settings->saveMemberSettings(conversionThreadsCombo->currentData(Qt::UserRole).toInt(),
                                     uploadThreadsCombo->currentData(Qt::UserRole).toInt(),
                                     cloudUploadDefaultCheckBox->isChecked(), batchDownload)
        && settingsSaved;

    if (imageManagementMenuButton)
        imageManagementMenuButton->setVisible(batchDownload && isLoggedIn);

    if (!settingsSaved)
        problems.prepend(QStringLiteral("无法写入设置文件 %1").arg(settings->settingsFilePath()));

    settingsSaveError = problems.join(QLatin1Char('\n'));
    return problems.isEmpty();
}

// One anchor and one pair of offsets serve both kinds of watermark.
WatermarkSettings MainWindow::watermarkSettingsFromPage() const
{
    WatermarkSettings s;
    s.enabled = watermarkEnabledCheckBox->isChecked();
    s.isTextWatermark = watermarkTextRadio->isChecked();
    s.text = watermarkTextEdit->text();
    s.font = watermarkFontCombo->currentText();
    s.fontSize = watermarkFontSizeSpin->value();
    s.textColor = swatchColor(watermarkColorSwatch->styleSheet());
    s.textOpacity = watermarkTextOpacitySpin->value();
    s.position = anchorForPositionIndex(watermarkPositionCombo->currentIndex());
    s.offsetX = watermarkOffsetXSpin->value();
    s.offsetY = watermarkOffsetYSpin->value();
    s.imagePath = watermarkImagePathEdit->text();
    s.imageOpacity = watermarkImageOpacitySpin->value();
    s.imageSize = watermarkImageSizeSpin->value();
    s.imagePosition = s.position;
    s.imageOffsetX = s.offsetX;
    s.imageOffsetY = s.offsetY;
    return s;
}

// Each kind's shown configuration is stored under the name its combo holds; an empty combo
// stores nothing. False when the configuration file could not be written.
bool MainWindow::saveUploadProfiles()
{
    bool saved = true;

    const QString ftpName = currentProfileName(ftpProfileCombo);
    if (!ftpName.isEmpty()) {
        saved = storeConfig(ftpConfigFromFields(ftpName), &UploadConfigManager::saveFtpConfig,
                            &UploadConfigManager::setDefaultFtpConfig)
            && saved;
    }
    const QString ossName = currentProfileName(ossProfileCombo);
    if (!ossName.isEmpty()) {
        saved = storeConfig(ossConfigFromFields(ossName), &UploadConfigManager::saveOssConfig,
                            &UploadConfigManager::setDefaultOssConfig)
            && saved;
    }
    const QString cosName = currentProfileName(cosProfileCombo);
    if (!cosName.isEmpty()) {
        saved = storeConfig(cosConfigFromFields(cosName), &UploadConfigManager::saveCosConfig,
                            &UploadConfigManager::setDefaultCosConfig)
            && saved;
    }
    return saved;
}

// Signals stay connected: a changed selection shows that configuration in the fields.
void MainWindow::reselectProfile(QComboBox* combo, const QString& name)
{
    if (!name.isEmpty())
        selectComboItemByData(combo, name);
}

void MainWindow::reconfigureUploadersWithDefaults()
{
    const UploadConfigManager* store = UploadConfigManager::instance();
    const OssConfig oss = store->defaultOssConfig();
    if (!oss.name.isEmpty())
        configureOssUploader(oss);
    const FtpConfig ftp = store->defaultFtpConfig();
    if (!ftp.name.isEmpty())
        configureFtpUploader(ftp);
    const CosConfig cos = store->defaultCosConfig();
    if (!cos.name.isEmpty())
        configureCosUploader(cos);
}

// Each value is read back from the store, so the processing page shows what was stored.
void MainWindow::applySavedDefaultsToProcessingPage()
{
    const SettingsManager* settings = SettingsManager::instance();
    if (savePathEdit)
        savePathEdit->setText(settings->defaultSavePath());
    if (qualitySlider) {
        const int quality = settings->defaultQuality();
        qualitySlider->setValue(quality);
        if (qualityValueLabel)
            qualityValueLabel->setText(QString::number(quality));
    }
    if (formatComboBox)
        selectComboItemByText(formatComboBox, settings->defaultFormat());
    if (keepMetadataCheckBox)
        keepMetadataCheckBox->setChecked(settings->keepMetadata());
    showCloudUploadOnProcessingPage(settings->isCloudUploadEnabled());
}
