// Batch run: start, conversion results, stopping and the completion summary.

#include "ui/MainWindow.h"

void MainWindow::onStartCompressionButtonClicked() {}
void MainWindow::onCompressionFinished(int, bool) {}
void MainWindow::onAllCompressionTasksCompleted() {}
void MainWindow::stopProcessing() {}
void MainWindow::startUploadOnlyTasks() {}
void MainWindow::showCompletionMessage() {}
void MainWindow::stopCompressWorkers() {}
