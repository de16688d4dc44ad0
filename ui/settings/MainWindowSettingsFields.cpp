// The fields of the FTP, OSS and COS tabs and the configuration records they show: one
// conversion each way per kind, used by loading, showing a named configuration and saving.
// Each kind's text fields are listed once, beside the record member each one shows.

#include "ui/MainWindow.h"
#include "ui/settings/SettingsPageWidgets.h"
#include "ui/settings/SettingsValueMapping.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Fields is a list of pairs, each a line edit and a pointer to a QString member of Config. Every
// edit shows the member it is paired with, so a new text field needs only a new pair.
template <typename Fields, typename Config>
void showTexts(const Fields& fields, const Config& config)
{
    for (const auto& [edit, member] : fields)
        edit->setText(config.*member);
}

// Builds a fresh record. Members that Fields does not list keep Config's default values unless the
// caller sets them, as ftpConfigFromFields does for the combos and checkboxes.
template <typename Config, typename Fields>
Config recordFromTexts(const Fields& fields, const QString& name, const QCheckBox* defaultBox)
{
    Config config;
    config.name = name;
    for (const auto& [edit, member] : fields)
        config.*member = edit->text();
    config.is_default = defaultBox->isChecked();
    return config;
}

}  // namespace

// These pair lists are the only place that ties widgets to record members. Filling and reading
// both use them, so the two directions cannot drift apart.
MainWindow::TextFields<FtpConfig> MainWindow::ftpTextFields() const
{
    return {{ftpHostEdit, &FtpConfig::host},
            {ftpPortEdit, &FtpConfig::port},
            {ftpUsernameEdit, &FtpConfig::username},
            {ftpPasswordEdit, &FtpConfig::password},
            {ftpRemoteDirEdit, &FtpConfig::remote_dir},
            {ftpBaseUrlEdit, &FtpConfig::base_url}};
}

MainWindow::TextFields<OssConfig> MainWindow::ossTextFields() const
{
    return {{ossEndpointEdit, &OssConfig::endpoint},
            {ossAccessKeyIdEdit, &OssConfig::access_key_id},
            {ossAccessKeySecretEdit, &OssConfig::access_key_secret},
            {ossBucketNameEdit, &OssConfig::bucket_name},
            {ossUploadPathEdit, &OssConfig::upload_path},
            {ossCustomDomainEdit, &OssConfig::custom_domain}};
}

MainWindow::TextFields<CosConfig> MainWindow::cosTextFields() const
{
    return {{cosSecretIdEdit, &CosConfig::secret_id},
            {cosSecretKeyEdit, &CosConfig::secret_key},
            {cosBucketEdit, &CosConfig::bucket},
            {cosRegionEdit, &CosConfig::region},
            {cosUploadPathEdit, &CosConfig::upload_path},
            {cosCustomDomainEdit, &CosConfig::custom_domain}};
}

void MainWindow::fillFtpFields(const FtpConfig& config)
{
    showTexts(ftpTextFields(), config);
    // Matched by item data after canonicalFtpProtocol, the same form configureFtpUploader passes
    // to the uploader.
    selectComboItemByData(ftpProtocolCombo, canonicalFtpProtocol(config.protocol));
    ftpPassiveModeCheckBox->setChecked(config.passive_mode);
    ftpCompatibilityModeCheckBox->setChecked(config.compatibility_mode);
    // "none" (plain FTP) is not an item: the combo keeps its current version.
    selectComboItemByData(ftpCharsetCombo, config.charset);
    selectComboItemByData(ftpTlsVersionCombo, config.tls_version);
}

void MainWindow::fillOssFields(const OssConfig& config)
{
    showTexts(ossTextFields(), config);
}

void MainWindow::fillCosFields(const CosConfig& config)
{
    showTexts(cosTextFields(), config);
}

FtpConfig MainWindow::ftpConfigFromFields(const QString& name) const
{
    FtpConfig ftp = recordFromTexts<FtpConfig>(ftpTextFields(), name, ftpSetDefaultCheckBox);
    // Protocol is read from item data, but charset and TLS version are read from the shown text.
    // Filling matches those two by data, so for those combos the text and the data must be the
    // same.
    ftp.protocol = ftpProtocolCombo->currentData(Qt::UserRole).toString();
    ftp.charset = ftpCharsetCombo->currentText();
    ftp.tls_version = ftpTlsVersionCombo->currentText();
    ftp.passive_mode = ftpPassiveModeCheckBox->isChecked();
    ftp.compatibility_mode = ftpCompatibilityModeCheckBox->isChecked();
    return ftp;
}

OssConfig MainWindow::ossConfigFromFields(const QString& name) const
{
    // As this form sets them, OSS and COS records hold only their text fields, the name and the
    // default flag.
    return recordFromTexts<OssConfig>(ossTextFields(), name, ossSetDefaultCheckBox);
}

CosConfig MainWindow::cosConfigFromFields(const QString& name) const
{
    return recordFromTexts<CosConfig>(cosTextFields(), name, cosSetDefaultCheckBox);
}
