// The profile rows of the FTP, OSS and COS tabs: refilling a combo from the configuration
// store, showing one configuration, and 新建, 删除 and 重命名, which change the store at once.
// The three kinds share one set of steps through UploadProfileKind.

#include "core/UploadConfigManager.h"
#include "ui/MainWindow.h"
#include "ui/settings/UploadProfileKind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

// Reduces records to the name and default flag that the combo needs. The store's order is kept,
// and it decides which entry is the fallback when none is flagged.
template <typename Config>
QList<UploadProfileEntry> profileEntries(const QList<Config>& configs)
{
    QList<UploadProfileEntry> entries;
    for (const Config& config : configs)
        entries.append({config.name, config.is_default});
    return entries;
}

// Starting values of a new FTP record: port 21, root directory, plain ftp in passive mode, UTF-8
// and TLS version none. Host and credentials stay empty.
FtpConfig newFtpConfig(const QString& name)
{
    FtpConfig config;
    config.name = name;
    config.port = QStringLiteral("21");
    config.remote_dir = QStringLiteral("/");
    config.protocol = QStringLiteral("ftp");
    config.passive_mode = true;
    config.charset = QStringLiteral("UTF-8");
    config.tls_version = QStringLiteral("none");
    return config;
}

// New OSS and COS records get only a name and the upload path test; every other member keeps the
// type's default.
template <typename Config>
Config newCloudConfig(const QString& name)
{
    Config config;
    config.name = name;
    config.upload_path = QStringLiteral("test");
    return config;
}

// One kind of record in the configuration store: its name in dialog titles, the record a
// new name starts with, and the store's operations on it.
template <typename Config>
struct StoreSteps
{
    // Inserted at %1 in the new and rename dialog titles, giving for example 新建FTP配置.
    const char* kindName;
    // Builds the record that is saved under a newly entered name.
    Config (*makeNew)(const QString&);
    // Pointers to UploadConfigManager members, called on the store instance with ->*, so one
    // template covers all three kinds.
    QList<Config> (UploadConfigManager::*configs)() const;
    QStringList (UploadConfigManager::*names)() const;
    // save, remove and rename return false on a failed write; the callers then report it through
    // reportStoreFailure.
    bool (UploadConfigManager::*save)(const Config&);
    bool (UploadConfigManager::*remove)(const QString&);
    bool (UploadConfigManager::*rename)(const QString&, const QString&);
};

// Per-kind tables; profileKindOf copies one into each lambda it builds.
const StoreSteps<FtpConfig> kFtpSteps{"FTP",
                                      &newFtpConfig,
                                      &UploadConfigManager::ftpConfigs,
                                      &UploadConfigManager::ftpConfigNames,
                                      &UploadConfigManager::saveFtpConfig,
                                      &UploadConfigManager::deleteFtpConfig,
                                      &UploadConfigManager::renameFtpConfig};

const StoreSteps<OssConfig> kOssSteps{"OSS",
                                      &newCloudConfig<OssConfig>,
                                      &UploadConfigManager::ossConfigs,
                                      &UploadConfigManager::ossConfigNames,
                                      &UploadConfigManager::saveOssConfig,
                                      &UploadConfigManager::deleteOssConfig,
                                      &UploadConfigManager::renameOssConfig};

const StoreSteps<CosConfig> kCosSteps{"COS",
                                      &newCloudConfig<CosConfig>,
                                      &UploadConfigManager::cosConfigs,
                                      &UploadConfigManager::cosConfigNames,
                                      &UploadConfigManager::saveCosConfig,
                                      &UploadConfigManager::deleteCosConfig,
                                      &UploadConfigManager::renameCosConfig};

// A kind's profile row: the store's steps, plus the page's combo, its way of showing a
// configuration and of handing the default one to the uploader.
template <typename Config>
UploadProfileKind profileKindOf(const StoreSteps<Config>& steps, QComboBox* combo,
                                std::function<void(const QString&)> show,
                                std::function<void()> configureUploader)
{
    UploadConfigManager* store = UploadConfigManager::instance();
    UploadProfileKind profile;
    profile.combo = combo;
    profile.newDialogTitle = QStringLiteral("新建%1配置").arg(QLatin1String(steps.kindName));
    profile.renameDialogTitle = QStringLiteral("重命名%1配置").arg(QLatin1String(steps.kindName));
    // Each lambda captures the store pointer and a copy of the steps, so it does not depend on the
    // caller's reference.
    profile.entries = [store, steps] { return profileEntries((store->*steps.configs)()); };
    profile.names = [store, steps] { return (store->*steps.names)(); };
    // addNew saves a freshly made record without checking the name; createProfile checks for
    // duplicates before calling it.
    profile.addNew = [store, steps](const QString& name) {
        return (store->*steps.save)(steps.makeNew(name));
    };
    profile.remove = [store, steps](const QString& name) { return (store->*steps.remove)(name); };
    profile.rename = [store, steps](const QString& from, const QString& to) {
        return (store->*steps.rename)(from, to);
    };
    // show and configureUploader are supplied by the window, because they act on its widgets and
    // uploaders.
    profile.show = std::move(show);
    profile.configureUploader = std::move(configureUploader);
    return profile;
}

void warnNameExists(QWidget* parent)
{
    QMessageBox::warning(parent, QStringLiteral("错误"), QStringLiteral("配置名称已存在！"));
}

}  // namespace

// Built afresh on every slot call. The lambdas capture this, so a kind is only valid while the
// window exists.
UploadProfileKind MainWindow::profileKind(UploadKind kind)
{
    // Used only by the configureUploader lambdas, to read the current default record at the time
    // they are called.
    const UploadConfigManager* store = UploadConfigManager::instance();
    switch (kind) {
    case UploadKind::Ftp:
        return profileKindOf(
            kFtpSteps, ftpProfileCombo, [this](const QString& name) { showFtpProfile(name); },
            [this, store] { configureFtpUploader(store->defaultFtpConfig()); });
    case UploadKind::Oss:
        return profileKindOf(
            kOssSteps, ossProfileCombo, [this](const QString& name) { showOssProfile(name); },
            [this, store] { configureOssUploader(store->defaultOssConfig()); });
    case UploadKind::Cos:
        return profileKindOf(
            kCosSteps, cosProfileCombo, [this](const QString& name) { showCosProfile(name); },
            [this, store] { configureCosUploader(store->defaultCosConfig()); });
    }
    // Reached only for a value outside the three kinds; the result has no combo and no actions.
    return UploadProfileKind();
}

// One statement per slot: kept one to a line so the twelve read as the table they are; the
// formatter would spread each over four lines.
// clang-format off
void MainWindow::refreshFtpProfileCombo() { refreshProfileCombo(profileKind(UploadKind::Ftp)); }
void MainWindow::refreshOssProfileCombo() { refreshProfileCombo(profileKind(UploadKind::Oss)); }
void MainWindow::refreshCosProfileCombo() { refreshProfileCombo(profileKind(UploadKind::Cos)); }

// Each slot builds its kind anew, so the combo pointer and lambdas it uses reflect the window's
// current members.
void MainWindow::onNewFtpProfileClicked() { createProfile(profileKind(UploadKind::Ftp)); }
void MainWindow::onDeleteFtpProfileClicked() { deleteProfile(profileKind(UploadKind::Ftp)); }
void MainWindow::onRenameFtpProfileClicked() { renameProfile(profileKind(UploadKind::Ftp)); }
void MainWindow::onNewOssProfileClicked() { createProfile(profileKind(UploadKind::Oss)); }
void MainWindow::onDeleteOssProfileClicked() { deleteProfile(profileKind(UploadKind::Oss)); }
void MainWindow::onRenameOssProfileClicked() { renameProfile(profileKind(UploadKind::Oss)); }
void MainWindow::onNewCosProfileClicked() { createProfile(profileKind(UploadKind::Cos)); }
void MainWindow::onDeleteCosProfileClicked() { deleteProfile(profileKind(UploadKind::Cos)); }
void MainWindow::onRenameCosProfileClicked() { renameProfile(profileKind(UploadKind::Cos)); }
// clang-format on

void MainWindow::showFtpProfile(const QString& name)
{
    // The default box is set here and not in fillFtpFields, so the fill in loadUploadSettings does
    // not set it.
    const FtpConfig config = UploadConfigManager::instance()->ftpConfig(name);
    fillFtpFields(config);
    ftpSetDefaultCheckBox->setChecked(config.is_default);
}

void MainWindow::showOssProfile(const QString& name)
{
    const OssConfig config = UploadConfigManager::instance()->ossConfig(name);
    fillOssFields(config);
    ossSetDefaultCheckBox->setChecked(config.is_default);
}

void MainWindow::showCosProfile(const QString& name)
{
    const CosConfig config = UploadConfigManager::instance()->cosConfig(name);
    fillCosFields(config);
    cosSetDefaultCheckBox->setChecked(config.is_default);
}

// Always ends on the default configuration (the first when none is flagged), shown in the
// fields; signals stay blocked meanwhile so the change handler does not show it twice.
void MainWindow::refreshProfileCombo(const UploadProfileKind& kind)
{
    // Entries are read from the store before the combo is cleared.
    const QList<UploadProfileEntry> entries = kind.entries();
    kind.combo->blockSignals(true);
    kind.combo->clear();
    // Index of the first flagged entry. For example, flags false, true, true give 1. It stays -1
    // when nothing is flagged, and qMax then selects row 0.
    int selected = -1;
    for (int i = 0; i < entries.size(); ++i) {
        const UploadProfileEntry& entry = entries.at(i);
        // The shown text carries a (默认) suffix while the item data keeps the bare name, so every
        // lookup uses currentData and not the text.
        const QString text = entry.isDefault ? entry.name + QStringLiteral(" (默认)") : entry.name;
        kind.combo->addItem(text, entry.name);
        if (entry.isDefault && selected < 0)
            selected = i;
    }
    // An empty store leaves the combo empty and shows nothing, so the fields keep their previous
    // contents.
    if (!entries.isEmpty())
        kind.combo->setCurrentIndex(qMax(selected, 0));
    kind.combo->blockSignals(false);
    if (!entries.isEmpty())
        kind.show(kind.combo->currentData(Qt::UserRole).toString());
}

// The new configuration is listed but not shown: the refill selects the default.
void MainWindow::createProfile(const UploadProfileKind& kind)
{
    bool accepted = false;
    const QString name =
        QInputDialog::getText(this, kind.newDialogTitle, QStringLiteral("请输入配置名称:"),
                              QLineEdit::Normal, QString(), &accepted);
    // A cancelled dialog or an empty name stores nothing.
    if (!accepted || name.isEmpty())
        return;
    // Names are compared exactly, case included; a clash shows a warning and stores nothing.
    if (kind.names().contains(name)) {
        warnNameExists(this);
        return;
    }
    const bool stored = kind.addNew(name);
    // Refilled even when saving failed, so the combo lists whatever the store now holds.
    refreshProfileCombo(kind);
    if (!stored)
        reportStoreFailure();
}

void MainWindow::deleteProfile(const UploadProfileKind& kind)
{
    // The name comes from item data, never from the shown text with its suffix.
    const QString name = kind.combo->currentData(Qt::UserRole).toString();
    if (kind.combo->currentIndex() < 0 || name.isEmpty())
        return;
    // Refuses when fewer than two names remain, so deleting through this path always leaves at
    // least one configuration.
    if (kind.names().size() < 2) {
        QMessageBox::warning(this, QStringLiteral("错误"),
                             QStringLiteral("至少需要保留一个配置！"));
        return;
    }
    const auto answer = QMessageBox::question(
        this, QStringLiteral("确认删除"), QStringLiteral("确定要删除配置 \"%1\" 吗？").arg(name),
        QMessageBox::Yes | QMessageBox::No);
    // Anything but Yes, including closing the box, cancels the delete.
    if (answer != QMessageBox::Yes)
        return;
    const bool stored = kind.remove(name);
    refreshProfileCombo(kind);
    // A deleted default hands its flag on; the uploader must not keep the old credentials.
    kind.configureUploader();
    if (!stored)
        reportStoreFailure();
}

void MainWindow::renameProfile(const UploadProfileKind& kind)
{
    const QString oldName = kind.combo->currentData(Qt::UserRole).toString();
    if (kind.combo->currentIndex() < 0 || oldName.isEmpty())
        return;
    bool accepted = false;
    const QString newName =
        QInputDialog::getText(this, kind.renameDialogTitle, QStringLiteral("请输入新的配置名称:"),
                              QLineEdit::Normal, oldName, &accepted);
    // A cancel, an empty name or an unchanged name ends the rename without touching the store.
    if (!accepted || newName.isEmpty() || newName == oldName)
        return;
    if (kind.names().contains(newName)) {
        warnNameExists(this);
        return;
    }
    const bool stored = kind.rename(oldName, newName);
    refreshProfileCombo(kind);
    // The uploader is configured again after a rename too, taking the store's current default
    // record.
    kind.configureUploader();
    if (!stored)
        reportStoreFailure();
}

// The store keeps its former state when it cannot write its file; say so.
void MainWindow::reportStoreFailure()
{
    // lastError supplies the store's own message about the failed write.
    QMessageBox::critical(
        this, QStringLiteral("错误"),
        QStringLiteral("配置保存失败：%1").arg(UploadConfigManager::instance()->lastError()));
}
