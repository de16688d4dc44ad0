// Message centre, uploaded-images page and update check. Until they exist, page 1 is empty
// so that the page indices stay fixed, and the message centre's handlers do nothing.

#include "ui/MainWindow.h"

#include <QNetworkReply>

void MainWindow::createImageManagementPage()
{
    imageManagementPage = new QWidget(this);
}

void MainWindow::updateMessageBadge(int) {}
void MainWindow::showUploadedImagePreview(const QString&) {}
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
