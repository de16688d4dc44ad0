// Copying uploaded URLs and clearing the file list.

#include "ui/MainWindow.h"

void MainWindow::onCopyUrlButtonClicked(int) {}
void MainWindow::onCopyAllUrlsButtonClicked() {}
void MainWindow::onClearListButtonClicked() {}
