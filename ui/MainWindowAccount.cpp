// Account, message centre and uploaded-images page. Until the account
// client exists, pages 1 and 2 are empty so that the page indices stay fixed.

#include "ui/MainWindow.h"

#include <QNetworkReply>
#include <QTimer>

void MainWindow::createImageManagementPage()
{
    imageManagementPage = new QWidget(this);
}

void MainWindow::createPersonalCenterPage()
{
    personalCenterPage = new QWidget(this);
}

void MainWindow::initDatabase() {}
void MainWindow::loadSavedLogin() {}
void MainWindow::validateAuthToken() {}
void MainWindow::updateAccountMenuButton() {}
void MainWindow::updateMessageBadge(int) {}
void MainWindow::onTitleBarMessageClicked() {}
void MainWindow::onNetworkCheckReply(QNetworkReply*) {}
void MainWindow::showUploadedImagePreview(const QString&) {}
void MainWindow::startAccountChecksAfterShow()
{
    QTimer::singleShot(1000, this, &MainWindow::checkForUpdatesOnStartup);
}

void MainWindow::checkNetworkStatus() {}
void MainWindow::onAuthChanged(bool) {}
