// Message centre and update check. Until they exist, the message centre's handlers do
// nothing.

#include "ui/MainWindow.h"

#include <QNetworkReply>

void MainWindow::updateMessageBadge(int) {}
void MainWindow::reloadMessageList() {}
void MainWindow::fetchMessageList(bool, int) {}
void MainWindow::showPreviousMessagePage() {}
void MainWindow::showNextMessagePage() {}
void MainWindow::showMessageDetail(QListWidgetItem*) {}

void MainWindow::onCheckUpdateClicked() {}
void MainWindow::onCheckUpdateFinished() {}
void MainWindow::checkForUpdatesOnStartup() {}
void MainWindow::onStartupCheckUpdateFinished(QNetworkReply*) {}
void MainWindow::onTitleVersionLabelClicked(QString) {}
