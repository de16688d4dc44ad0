#pragma once
// The updater's window: a busy icon, a status line, a progress bar and a size line,
// and a tray icon that keeps the update going in the background when the window is
// closed before the update has finished. It holds the state of the one update this
// process runs; the download and the installation do the work and report here.

#include "updater/UpdateState.h"

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <memory>

class PackageDownload;
class QLabel;
class QMenu;
class QNetworkAccessManager;
class QProgressBar;
class QTemporaryDir;
class QTimer;
class UpdateInstaller;

class UpdaterWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit UpdaterWindow(QWidget* parent = nullptr);
    ~UpdaterWindow() override;

    void setDownloadUrl(const QString& url) { downloadUrl = url; }
    void setInstallPath(const QString& path);
    void setMainExeName(const QString& name);

    // Starts the download; the installation follows when it succeeds.
    void startUpdate();

    UpdateState currentState() const { return state; }
    bool isInTray() const { return inTray; }
    // Where this update's package is written: a folder of its own, made when the
    // download starts and removed once the update has ended, either way.
    QString packagePath() const { return tempZipPath; }
    // The installation steps, for a caller that replaces its process list or unpackers.
    UpdateInstaller* installer() const { return updateInstaller; }

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void onDownloadFinished(bool success, const QString& errorText);
    void onRotateAnimation();
    void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void onShowWindow();
    void onExitApplication();

private:
    void setupUi();
    void setupTrayIcon();
    void connectInstaller();
    void startDownload();
    bool makePackageFolder();
    void removePackageFolder();
    void setStatus(const QString& text);
    void showStatusText(const QString& text);
    void showError(const QString& message);
    void showCompleted();
    void closeAfterRestart();
    void showBalloon(const QString& text, QSystemTrayIcon::MessageIcon icon, int milliseconds);

    QLabel* iconLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* sizeLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* trayMenu = nullptr;
    QNetworkAccessManager* networkManager = nullptr;
    PackageDownload* download = nullptr;
    UpdateInstaller* updateInstaller = nullptr;
    QTimer* rotationTimer = nullptr;
    QString downloadUrl;
    QString temporaryFolder;
    std::unique_ptr<QTemporaryDir> packageFolder;
    QString tempZipPath;
    int rotationAngle = 0;
    bool inTray = false;
    UpdateState state = UpdateState::Idle;
};
