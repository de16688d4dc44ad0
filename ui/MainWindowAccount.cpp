// Update check. Until it exists, its handlers do nothing.

#include "ui/MainWindow.h"

#include <QNetworkReply>

void MainWindow::onCheckUpdateClicked() {}
void MainWindow::onCheckUpdateFinished() {}
void MainWindow::checkForUpdatesOnStartup() {}
void MainWindow::onStartupCheckUpdateFinished(QNetworkReply*) {}
void MainWindow::onTitleVersionLabelClicked(QString) {}
