// The preview of an uploaded image: a non-modal dialog that downloads the full picture
// (within the bounds of RemoteImageDownload) and fits it to the dialog, rescaling from the
// full-size picture on every resize (the window's event filter does that through the
// label's "originalPixmap" property).

#include "ui/MainWindow.h"

#include "account/RemoteImageDecoder.h"
#include "account/RemoteImageDownload.h"
#include "account/window/ServiceText.h"

#include <QDialog>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QVBoxLayout>

void MainWindow::showUploadedImagePreview(const QString& url)
{
    if (uploadedImagePreviewDialog) {
        uploadedImagePreviewDialog->close();
        uploadedImagePreviewDialog->deleteLater();
    }
    auto* dialog = new QDialog(this);
    uploadedImagePreviewDialog = dialog;
    dialog->setWindowTitle(QStringLiteral("图片预览"));
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowMinMaxButtonsHint);
    dialog->setMinimumSize(400, 300);
    dialog->resize(600, 500);

    // The manager goes with the dialog, and its request with it. The URL is judged before
    // anything shows it.
    auto* manager = new QNetworkAccessManager(dialog);
    QString refusal;
    QNetworkReply* reply =
        RemoteImageDownload::get(manager, url, QNetworkRequest::PreferCache, &refusal);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    auto* urlLabel = new QLabel(dialog);
    ServiceText::show(urlLabel, url.trimmed());
    urlLabel->setAlignment(Qt::AlignLeft);
    urlLabel->setStyleSheet(QStringLiteral(
        "font-size: 11px; color: #666666; padding: 2px; background-color: #f5f5f5; border-radius: 3px;"));
    urlLabel->setWordWrap(true);
    urlLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(urlLabel);
    auto* loadingLabel = new QLabel(QStringLiteral("正在加载图片..."), dialog);
    loadingLabel->setAlignment(Qt::AlignCenter);
    loadingLabel->setWordWrap(true);  // a failure may carry a long reason
    loadingLabel->setStyleSheet(QStringLiteral("font-size: 16px; color: #666;"));
    layout->addWidget(loadingLabel);
    auto* imageLabel = new QLabel(dialog);
    imageLabel->setAlignment(Qt::AlignCenter);
    // Ignored, so that a large picture never dictates the dialog's size.
    imageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    imageLabel->setStyleSheet(QStringLiteral("background-color: #f5f5f5;"));
    imageLabel->hide();
    layout->addWidget(imageLabel, 1);

    dialog->show();
    if (!reply) {
        ServiceText::show(loadingLabel, QStringLiteral("图片加载失败: ") + refusal);
        return;
    }
    const QPointer<QDialog> guardedDialog(dialog);
    const QPointer<QLabel> guardedLoading(loadingLabel);
    const QPointer<QLabel> guardedImage(imageLabel);
    connect(reply, &QNetworkReply::finished, reply,
            [=] { onPreviewImageLoaded(reply, guardedDialog, guardedLoading, url, guardedImage); });
}

void MainWindow::onPreviewImageLoaded(QNetworkReply* reply, QPointer<QDialog> dialog,
                                      QPointer<QLabel> loadingLabel, const QString& url,
                                      QPointer<QLabel> imageLabel)
{
    reply->deleteLater();
    // A dialog replaced by a newer preview may still wait for its deletion: it stays silent.
    if (!dialog || dialog != uploadedImagePreviewDialog || !loadingLabel || !imageLabel)
        return;
    QString failure;
    const QByteArray body = RemoteImageDownload::finishedBody(reply, &failure);
    if (!failure.isEmpty()) {
        ServiceText::show(loadingLabel, QStringLiteral("图片加载失败: ") + failure);
        return;
    }
    const QImage image = RemoteImageDecoder::decode(body, url);
    if (image.isNull()) {
        loadingLabel->setText(QStringLiteral("无效的图片数据"));
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    loadingLabel->hide();
    imageLabel->show();
    imageLabel->setProperty("originalPixmap", pixmap);
    imageLabel->installEventFilter(this);
    // The timer belongs to the label: a label gone before the fit takes the fit with it.
    QLabel* label = imageLabel;
    QTimer::singleShot(50, label, [label, pixmap] { fitPreviewPixmap(label, pixmap); });
}

void MainWindow::fitPreviewPixmap(QLabel* label, const QPixmap& pixmap)
{
    if (!label)
        return;
    if (label->width() > 0 && label->height() > 0)
        label->setPixmap(
            pixmap.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        label->setPixmap(pixmap);
}
