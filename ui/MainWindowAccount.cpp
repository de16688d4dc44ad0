// Uploaded-images page and update check. Until they exist, page 1 is empty so that the page
// indices stay fixed.

#include "ui/MainWindow.h"

#include <QNetworkReply>

void MainWindow::createImageManagementPage()
{
    imageManagementPage = new QWidget(this);
}

void MainWindow::showUploadedImagePreview(const QString&) {}

void MainWindow::onCheckUpdateClicked() {}
void MainWindow::onCheckUpdateFinished() {}
void MainWindow::checkForUpdatesOnStartup() {}
void MainWindow::onStartupCheckUpdateFinished(QNetworkReply*) {}
void MainWindow::onTitleVersionLabelClicked(QString) {}
