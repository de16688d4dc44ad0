// Accepting an update: start the updater beside the program and quit, or explain why not.

#include "ui/MainWindow.h"

#include "core/LogCategories.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

// Started quits the application. UpdaterMissing warns and then opens the package address so the
// user can download it by hand. StartFailed only warns, and the program keeps running.
void MainWindow::launchUpdater(const QString& packageUrl)
{
    switch (updaterLauncher.launch(packageUrl)) {
    case UpdaterLauncher::Outcome::Started:
        qCInfo(lcMain) << "更新程序已启动，主程序退出";
        // quit() only asks the event loop to exit; the return follows at once.
        QCoreApplication::quit();
        return;
    case UpdaterLauncher::Outcome::UpdaterMissing:
        qCWarning(lcMain) << "找不到更新程序:" << updaterLauncher.updaterPath();
        QMessageBox::warning(this, QStringLiteral("更新失败"),
                             QStringLiteral("找不到更新程序，请手动下载更新。"), QMessageBox::Ok);
        // The address goes to the desktop's default handler for its scheme.
        QDesktopServices::openUrl(QUrl(packageUrl));
        return;
    case UpdaterLauncher::Outcome::StartFailed:
        qCWarning(lcMain) << "无法启动更新程序:" << updaterLauncher.updaterPath();
        QMessageBox::warning(
            this, QStringLiteral("更新失败"),
            QStringLiteral("无法启动更新程序，请尝试以管理员身份运行软件后再更新。"),
            QMessageBox::Ok);
        return;
    }
}
