// Upload scheduling, upload results and retries of a batch run.

#include "ui/MainWindow.h"

void MainWindow::onUploadProgress(QString, qlonglong, qlonglong) {}
void MainWindow::onUploadSuccess(QString, QString) {}
void MainWindow::onUploadFailed(QString, QString) {}
void MainWindow::onUploaderLogMessage(QString) {}
void MainWindow::checkUploadStatus() {}
void MainWindow::retryUploadFiles() {}
void MainWindow::onRetryTimerTimeout() {}
void MainWindow::onRetryUploadButtonClicked(int) {}
void MainWindow::onUploadTimerTimeout() {}
