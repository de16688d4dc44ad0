// The local preview of a file-table row's source image.

#include "ui/MainWindow.h"
#include "image/ImageFileReader.h"
#include "ui/FileTableVocabulary.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

// Only clicks on the thumbnail column open a preview. The path is read from the source cell's
// UserRole data, and a file that no longer exists opens nothing.
void MainWindow::onTableItemClicked(int row, int column)
{
    if (column != ThumbnailColumn)
        return;
    QTableWidgetItem* item = fileTableWidget->item(row, SourceColumn);
    if (!item)
        return;
    const QString path = item->data(Qt::UserRole).toString();
    if (!path.isEmpty() && QFileInfo::exists(path))
        showImagePreview(path);
}

void MainWindow::showImagePreview(const QString& filePath)
{
    const QFileInfo info(filePath);
    // The dialog deletes itself once closed, so no pointer to it outlives this call.
    auto* dialog = new QDialog(this);
    dialog->setWindowTitle(QStringLiteral("图片预览 - %1").arg(info.fileName()));
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowMinMaxButtonsHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumSize(400, 300);
    dialog->resize(600, 500);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    auto* nameLabel = new QLabel(info.fileName(), dialog);
    nameLabel->setAlignment(Qt::AlignCenter);
    nameLabel->setStyleSheet(
        QStringLiteral("font-size: 14px; font-weight: bold; color: #333333; padding: 5px;"));
    nameLabel->setWordWrap(true);
    layout->addWidget(nameLabel);

    const QString folder = info.absolutePath();
    auto* folderLabel = new QLabel(folder, dialog);
    folderLabel->setAlignment(Qt::AlignCenter);
    folderLabel->setStyleSheet(QStringLiteral("font-size: 11px; color: #666666; padding: 2px;"));
    folderLabel->setWordWrap(true);
    folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(folderLabel);

    auto* imageLabel = new QLabel(dialog);
    imageLabel->setAlignment(Qt::AlignCenter);
    // The Ignored policy keeps a large image from forcing the dialog's size, so the label can
    // shrink with the window.
    imageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    imageLabel->setStyleSheet(QStringLiteral("background-color: #f5f5f5;"));
    // A file that cannot be decoded shows a text message in place of the image, and no pixmap is
    // stored.
    const QImage image = ImageFileReader::read(filePath);
    if (image.isNull()) {
        imageLabel->setText(QStringLiteral("无法加载图片"));
    } else {
        const QPixmap pixmap = QPixmap::fromImage(image);
        imageLabel->setPixmap(pixmap);
        // The unscaled pixmap is kept on the label as a property.
        imageLabel->setProperty("originalPixmap", pixmap);
    }
    layout->addWidget(imageLabel, 1);

    auto* buttonRow = new QHBoxLayout();
    auto* openFolderButton = new QPushButton(QStringLiteral("打开目录"), dialog);
    openFolderButton->setObjectName(QStringLiteral("secondaryButton"));
    openFolderButton->setFixedSize(100, 36);
    auto* closeDialogButton = new QPushButton(QStringLiteral("关闭"), dialog);
    closeDialogButton->setObjectName(QStringLiteral("primaryButton"));
    closeDialogButton->setFixedSize(100, 36);
    buttonRow->addStretch();
    buttonRow->addWidget(openFolderButton);
    buttonRow->addSpacing(10);
    buttonRow->addWidget(closeDialogButton);
    buttonRow->addStretch();
    layout->addLayout(buttonRow);
    connect(openFolderButton, &QPushButton::clicked, dialog,
            [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    connect(closeDialogButton, &QPushButton::clicked, dialog, &QDialog::close);

    // The window filters the image label's events only when there is an image.
    if (!image.isNull())
        imageLabel->installEventFilter(this);
    // exec blocks until the dialog closes.
    dialog->exec();
}
