/*
 * Builds and drives the updater window for the single update this process runs. startUpdate starts
 * the busy-icon animation and downloads into a fresh private temporary folder. Download progress
 * fills the bar and size line, and a successful download hands over to UpdateInstaller, whose
 * signals set the state, status, progress and outcome here. Failures go through showError, which
 * removes the package folder, marks the state Failed and turns the bar red. Success goes through
 * showCompleted, and closeAfterRestart closes the window once the installer reports the main
 * program seen.
 */
#include "updater/UpdaterWindow.h"

#include "updater/PackageDownload.h"
#include "updater/UpdateInstaller.h"
#include "updater/UpdaterIcons.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString progressBarStyle(const char* chunkColour)
{
    // The same style serves both looks, with only the chunk colour, %1, changing: blue while
    // working and red after a failure.
    return QStringLiteral("QProgressBar {   border: 1px solid #e5e7eb;   border-radius: 5px;   "
                          "background-color: #f3f4f6;   text-align: center;   height: 22px;}"
                          "QProgressBar::chunk {   background-color: %1;   border-radius: 4px;}")
        .arg(QLatin1String(chunkColour));
}

QString megabytes(qint64 bytes)
{
    // 1048576 is 1024 × 1024, so 5242880 bytes shows as "5.00".
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 2);
}

}  // namespace

UpdaterWindow::UpdaterWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vextora - 更新程序"));
    setFixedSize(450, 220);
    networkManager = new QNetworkAccessManager(this);
    download = new PackageDownload(networkManager, this);
    connect(download, &PackageDownload::progressChanged, this, &UpdaterWindow::onDownloadProgress);
    connect(download, &PackageDownload::finished, this, &UpdaterWindow::onDownloadFinished);
    // Only the base folder; each update's own folder is made inside it by makePackageFolder.
    temporaryFolder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    updateInstaller = new UpdateInstaller(this);
    rotationTimer = new QTimer(this);
    connect(rotationTimer, &QTimer::timeout, this, &UpdaterWindow::onRotateAnimation);
    // setupUi must come before connectInstaller, which connects to progressBar. setupTrayIcon must
    // come before any setStatus call, which writes to trayIcon.
    setupUi();
    setupTrayIcon();
    connectInstaller();
}

UpdaterWindow::~UpdaterWindow() = default;

void UpdaterWindow::setInstallPath(const QString& path)
{
    updateInstaller->setInstallPath(path);
}

void UpdaterWindow::setMainExeName(const QString& name)
{
    updateInstaller->setMainExeName(name);
}

void UpdaterWindow::setupUi()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setSpacing(15);
    layout->setContentsMargins(30, 25, 30, 25);

    auto* headingRow = new QHBoxLayout();
    headingRow->setSpacing(15);
    iconLabel = new QLabel(central);
    iconLabel->setObjectName(QStringLiteral("iconLabel"));
    iconLabel->setFixedSize(48, 48);
    iconLabel->setScaledContents(true);
    auto* heading = new QLabel(QStringLiteral("正在更新 Vextora"), central);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #1f2937;"));
    headingRow->addWidget(iconLabel);
    headingRow->addWidget(heading);
    headingRow->addStretch();
    layout->addLayout(headingRow);

    statusLabel = new QLabel(QStringLiteral("准备下载..."), central);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setStyleSheet(QStringLiteral("font-size: 13px; color: #4b5563;"));
    statusLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(statusLabel);

    progressBar = new QProgressBar(central);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(true);
    progressBar->setStyleSheet(progressBarStyle("#3b82f6"));
    layout->addWidget(progressBar);

    sizeLabel = new QLabel(QStringLiteral("0 / 0 MB"), central);
    sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    sizeLabel->setStyleSheet(QStringLiteral("font-size: 11px; color: #9ca3af;"));
    sizeLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(sizeLabel);

    layout->addStretch();
    setCentralWidget(central);
    setStyleSheet(QStringLiteral("background-color: #ffffff;"));
}

void UpdaterWindow::connectInstaller()
{
    connect(updateInstaller, &UpdateInstaller::stateEntered, this,
            [this](UpdateState entered, const QString& status) {
                // Recording the installer's states, Extracting and Restarting, keeps closeEvent
                // and exit treating the update as unfinished.
                state = entered;
                setStatus(status);
            });
    connect(updateInstaller, &UpdateInstaller::statusChanged, this, &UpdaterWindow::setStatus);
    // The extractor's range goes straight to the bar and replaces the 0–100 the download used;
    // showCompleted sets 0–100 back.
    connect(updateInstaller, &UpdateInstaller::progressRangeChanged, progressBar,
            &QProgressBar::setRange);
    connect(updateInstaller, &UpdateInstaller::progressChanged, progressBar,
            &QProgressBar::setValue);
    connect(updateInstaller, &UpdateInstaller::failed, this, &UpdaterWindow::showError);
    connect(updateInstaller, &UpdateInstaller::completed, this, &UpdaterWindow::showCompleted);
    connect(updateInstaller, &UpdateInstaller::mainProgramSeen, this,
            &UpdaterWindow::closeAfterRestart);
}

void UpdaterWindow::startUpdate()
{
    state = UpdateState::Downloading;
    // 6° every 30 ms makes a full turn in 60 ticks, about 1.8 seconds.
    rotationTimer->start(30);
    startDownload();
}

void UpdaterWindow::startDownload()
{
    setStatus(QStringLiteral("正在下载更新包..."));
    // If the folder cannot be made, the download is not started; both failures give the same
    // message. TolerantMode lets QUrl correct some malformed input.
    if (!makePackageFolder()
        || !download->start(QUrl(downloadUrl, QUrl::TolerantMode), tempZipPath))
        showError(QStringLiteral("无法创建临时文件"));
}

bool UpdaterWindow::makePackageFolder()
{
    // The temporary folder is shared by every user of the machine: a file of a fixed name
    // there could be made, or swapped, by someone else. This folder is new and this
    // user's alone.
    packageFolder =
        std::make_unique<QTemporaryDir>(temporaryFolder + QStringLiteral("/Vextora_update-XXXXXX"));
    if (!packageFolder->isValid())
        return false;
    tempZipPath = packageFolder->filePath(QStringLiteral("Vextora_update.zip"));
    // The installer reads the package from this same path and deletes the file after a successful
    // unpack.
    updateInstaller->setPackagePath(tempZipPath);
    return true;
}

void UpdaterWindow::removePackageFolder()
{
    // Destroying the QTemporaryDir removes the folder with the package. Resetting an empty pointer
    // does nothing, so a second call, such as after showError, is harmless.
    packageFolder.reset();
}

void UpdaterWindow::onDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    // An unknown or zero total leaves the bar and size line as they are and avoids a division by
    // zero.
    if (bytesTotal <= 0)
        return;
    // Multiplied before dividing in 64 bits: 3 MB of 12 MB gives 300 / 12 = 25.
    progressBar->setValue(static_cast<int>(bytesReceived * 100 / bytesTotal));
    sizeLabel->setText(
        QStringLiteral("%1 / %2 MB").arg(megabytes(bytesReceived), megabytes(bytesTotal)));
}

void UpdaterWindow::onDownloadFinished(bool success, const QString& errorText)
{
    if (!success) {
        showError(QStringLiteral("下载失败: ") + errorText);
        return;
    }
    state = UpdateState::DownloadFinished;
    setStatus(QStringLiteral("正在关闭主程序..."));
    progressBar->setValue(0);
    sizeLabel->clear();
    // The installation runs to its end before this returns, and its failures reach showError
    // through failed. The folder is then removed either way, while mainProgramSeen arrives later
    // from the event loop.
    updateInstaller->installUpdate();
    removePackageFolder();
}

void UpdaterWindow::onRotateAnimation()
{
    // Wraps around: 354 becomes 0.
    rotationAngle = (rotationAngle + 6) % 360;
    iconLabel->setPixmap(UpdaterIcons::busyIcon(rotationAngle));
}

void UpdaterWindow::setStatus(const QString& text)
{
    showStatusText(text);
    trayIcon->setToolTip(QStringLiteral("Vextora - ") + text);
}

void UpdaterWindow::showStatusText(const QString& text)
{
    // A failure text can hold a whole URL and would be cut off at both sides of the
    // fixed-size window: shorten it in the middle and keep the whole text as tooltip.
    statusLabel->ensurePolished();
    const int lineWidth = width() - 60;  // the layout's side margins
    // ensurePolished above applies the label's style sheet, so fontMetrics measures the 13px font
    // actually shown. With the fixed width of 450, the line is 390 pixels.
    const QString shown = statusLabel->fontMetrics().elidedText(text, Qt::ElideMiddle, lineWidth);
    statusLabel->setText(shown);
    // The tooltip is cleared when the text fits, so the full text of an earlier failure does not
    // linger.
    statusLabel->setToolTip(shown == text ? QString() : text);
}

void UpdaterWindow::showError(const QString& message)
{
    // Done first, so the package is removed on every failure path, including those reported by the
    // installer.
    removePackageFolder();
    qDebug().noquote() << "Update failed:" << message;
    state = UpdateState::Failed;
    rotationTimer->stop();
    const QString text = QStringLiteral("更新失败: ") + message;
    statusLabel->setStyleSheet(QStringLiteral("font-size: 13px; color: #ef4444;"));
    // showStatusText rather than setStatus, so the tray tooltip keeps the previous status; the
    // balloon carries the failure text to the tray.
    showStatusText(text);
    progressBar->setStyleSheet(progressBarStyle("#ef4444"));
    showBalloon(text, QSystemTrayIcon::Critical, 5000);
}

void UpdaterWindow::showCompleted()
{
    state = UpdateState::Completed;
    setStatus(QStringLiteral("更新完成！"));
    // The range is reset because the extractor may have left its own.
    progressBar->setRange(0, 100);
    progressBar->setValue(100);
    sizeLabel->setText(QStringLiteral("主程序已重新启动"));
    rotationTimer->stop();
    showBalloon(QStringLiteral("更新完成！"), QSystemTrayIcon::Information, 3000);
}

void UpdaterWindow::closeAfterRestart()
{
    rotationTimer->stop();
    trayIcon->hide();
    // The state is already Completed by now, because completed comes before the restart check
    // starts, so closeEvent accepts the close and quits the application.
    close();
}
