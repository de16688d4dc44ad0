// Start-up load of the settings page: the stored settings fill the tabs, the watermark
// manager and the three uploaders. Until the page is saved, runs convert and upload with
// exactly what is loaded here.

#include "core/SettingsManager.h"
#include "core/UploadConfigManager.h"
#include "image/WatermarkManager.h"
#include "ui/MainWindow.h"
#include "ui/settings/SettingsPageWidgets.h"
#include "ui/settings/SettingsValueMapping.h"
#include "upload/CosUploaderQt.h"
#include "upload/FtpUploaderCurl.h"
#include "upload/OssUploaderQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// The loader fills a default-constructed record through reference out-parameters, in the order the
// call lists them.
WatermarkSettings storedWatermarkSettings()
{
    WatermarkSettings s;
    SettingsManager::instance()->loadWatermarkSettings(
        s.enabled, s.isTextWatermark, s.text, s.font, s.fontSize, s.textColor, s.textOpacity,
        s.position, s.offsetX, s.offsetY, s.imagePath, s.imageOpacity, s.imageSize, s.imagePosition,
        s.imageOffsetX, s.imageOffsetY);
    return s;
}

}  // namespace

void MainWindow::loadSettingsPage()
{
    // Read once and used for the widgets, the manager and the window's own copy, so all three
    // start from the same values.
    const WatermarkSettings stored = storedWatermarkSettings();
    loadWatermarkTab(stored);
    // The manager gets the values as read, not as the widgets clamp or map them: an anchor
    // the combo cannot show still paints where it was stored until the next save.
    WatermarkManager::instance()->setSettings(stored);
    // The window's copy is the record that the earlier watermark slots edit and save.
    watermarkSettings = stored;

    // Each refresh ends by showing that kind's default profile in its fields; loadUploadSettings
    // later fills the fields again from the store's defaults.
    refreshFtpProfileCombo();
    refreshOssProfileCombo();
    loadDefaultAndTaskTabs();
}

void MainWindow::loadWatermarkTab(const WatermarkSettings& settings)
{
    watermarkEnabledCheckBox->setChecked(settings.enabled);
    // The panels are updated directly, because setChecked(true) on a radio that is already checked
    // emits no toggle.
    QRadioButton* typeRadio = settings.isTextWatermark ? watermarkTextRadio : watermarkImageRadio;
    typeRadio->setChecked(true);
    updateWatermarkTypePanels(typeRadio);

    watermarkTextEdit->setText(settings.text);
    selectComboItemByText(watermarkFontCombo, settings.font);
    watermarkFontSizeSpin->setValue(settings.fontSize);
    // The colour is shown as a swatch through its #rrggbb name, so any alpha in the stored colour
    // is not shown.
    watermarkColorSwatch->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid #cccccc;")
            .arg(settings.textColor.name()));
    watermarkTextOpacitySpin->setValue(settings.textOpacity);
    watermarkImagePathEdit->setText(settings.imagePath);
    watermarkImageOpacitySpin->setValue(settings.imageOpacity);
    watermarkImageSizeSpin->setValue(settings.imageSize);
    watermarkOffsetXSpin->setValue(settings.offsetX);
    watermarkOffsetYSpin->setValue(settings.offsetY);
    watermarkPositionCombo->setCurrentIndex(positionIndexForAnchor(settings.position));
}

void MainWindow::loadDefaultAndTaskTabs()
{
    const SettingsManager* settings = SettingsManager::instance();
    // These starting values remain only where loadDefaultSettings does not assign an output.
    QString savePath;
    int quality = 0;
    QString format;
    bool keepMetadata = true;
    settings->loadDefaultSettings(savePath, quality, format, keepMetadata);
    selectComboItemByText(defaultFormatCombo, format);
    defaultQualitySpin->setValue(quality);
    defaultSavePathEdit->setText(savePath);
    defaultKeepMetadataCheckBox->setChecked(keepMetadata);

    int conversionThreads = 1;
    int uploadThreads = 1;
    bool cloudUpload = false;
    bool batchDownload = true;
    settings->loadMemberSettings(conversionThreads, uploadThreads, cloudUpload, batchDownload);
    // A count this machine does not offer falls back to the first item, one task.
    if (!selectComboItemByData(conversionThreadsCombo, conversionThreads))
        conversionThreadsCombo->setCurrentIndex(0);
    if (!selectComboItemByData(uploadThreadsCombo, uploadThreads))
        uploadThreadsCombo->setCurrentIndex(0);
    batchDownloadCheckBox->setChecked(batchDownload);
    // The stored cloud-upload flag feeds both this tab's box and, below, the processing page.
    cloudUploadDefaultCheckBox->setChecked(cloudUpload);

    // At start-up the processing page's boxes do not exist yet; it sets them itself.
    showCloudUploadOnProcessingPage(cloudUpload);
}

// Without cloud upload the source-directory option is disabled and unticked, so it cannot stay on
// while upload is off. Either box may still be null and is then skipped.
void MainWindow::showCloudUploadOnProcessingPage(bool cloudUpload)
{
    if (uploadToCloudCheckBox)
        uploadToCloudCheckBox->setChecked(cloudUpload);
    if (useSourceDirCheckBox) {
        useSourceDirCheckBox->setEnabled(cloudUpload);
        if (!cloudUpload)
            useSourceDirCheckBox->setChecked(false);
    }
}

void MainWindow::loadUploadSettings()
{
    const UploadConfigManager* store = UploadConfigManager::instance();
    // currentUploadMethod comes straight from the store; the combo's index is derived from it
    // through uploadMethodIndex.
    currentUploadMethod = store->defaultUploadMethod();
    defaultUploadMethodCombo->setCurrentIndex(uploadMethodIndex(currentUploadMethod));

    const FtpConfig ftp = store->defaultFtpConfig();
    // Each kind's default record is both shown in its fields and given to its uploader.
    fillFtpFields(ftp);
    configureFtpUploader(ftp);

    const OssConfig oss = store->defaultOssConfig();
    fillOssFields(oss);
    configureOssUploader(oss);

    const CosConfig cos = store->defaultCosConfig();
    fillCosFields(cos);
    configureCosUploader(cos);
}

void MainWindow::configureFtpUploader(const FtpConfig& config)
{
    // With no uploader object there is nothing to configure; the fields have already been filled
    // by the caller.
    if (!ftpUploader)
        return;
    // The active-mode port and address are never configured.
    ftpUploader->setConfig(config.host, config.port, config.username, config.password,
                           config.remote_dir, config.base_url, config.passive_mode,
                           canonicalFtpProtocol(config.protocol), config.charset,
                           config.compatibility_mode, config.tls_version, QString(), QString());
}

void MainWindow::configureOssUploader(const OssConfig& config)
{
    if (ossUploader) {
        ossUploader->setConfig(config.endpoint, config.access_key_id, config.access_key_secret,
                               config.bucket_name, config.upload_path, config.custom_domain);
    }
}

void MainWindow::configureCosUploader(const CosConfig& config)
{
    if (cosUploader) {
        cosUploader->setConfig(config.secret_id, config.secret_key, config.bucket, config.region,
                               config.upload_path, config.custom_domain);
    }
}
