// The download buttons of the uploaded-images page. They are connected when the page is
// built; what they do, the batch-download dialog, comes with the batch download itself.

#include "ui/MainWindow.h"

void MainWindow::downloadSelectedImages() {}

void MainWindow::downloadSingleImage(const QString& url)
{
    Q_UNUSED(url);
}
