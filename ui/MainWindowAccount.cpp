// Account, message centre and update check. Until the account client exists, page 2 is
// empty so that the page indices stay fixed.

#include "ui/MainWindow.h"

#include <QNetworkReply>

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
void MainWindow::startAccountChecksAfterShow() {}

void MainWindow::onCheckUpdateClicked() {}
void MainWindow::onCheckUpdateFinished() {}
void MainWindow::checkForUpdatesOnStartup() {}
void MainWindow::onStartupCheckUpdateFinished(QNetworkReply*) {}
void MainWindow::onTitleVersionLabelClicked(QString) {}
void MainWindow::checkNetworkStatus() {}
void MainWindow::onAuthChanged(bool) {}
