// Thumbnails of the uploaded-images page: from the disk cache when the image was fetched
// before, otherwise downloaded (within the bounds of RemoteImageDownload), decoded and
// written into the cache.

#include "ui/MainWindow.h"

#include "account/RemoteImageDecoder.h"
#include "account/RemoteImageDownload.h"
#include "account/ServiceWire.h"
#include "account/ThumbnailCache.h"
#include "account/window/ServiceText.h"
#include "core/LogCategories.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>

QString MainWindow::thumbnailCacheDir()
{
    return ThumbnailCache::cacheDir();
}

QString MainWindow::thumbnailCachePath(const QString& url)
{
    return ThumbnailCache::cachePath(url);
}

void MainWindow::loadImageThumbnail(const QString& url, QLabel* label)
{
    // The rule comes before the cache: an earlier version may have cached what such a URL
    // named on this computer.
    QString refusal = RemoteImageDownload::refusalReason(url);
    if (!refusal.isEmpty()) {
        showThumbnailFailure(label, refusal);
        return;
    }
    const QImage cached = ThumbnailCache::cachedImage(url);
    if (!cached.isNull()) {
        showImageThumbnail(label, cached);
        return;
    }
    QNetworkReply* reply =
        RemoteImageDownload::get(thumbnailManager, url, QNetworkRequest::PreferCache, &refusal);
    if (!reply) {
        showThumbnailFailure(label, refusal);
        return;
    }
    thumbnailReplyLabels.insert(reply, label);
}

void MainWindow::onThumbnailReplyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    const QPointer<QLabel> label = thumbnailReplyLabels.take(reply);
    if (!label)
        return;  // unknown reply, or its row went with a refilled table
    QString failure;
    const QByteArray body = RemoteImageDownload::finishedBody(reply, &failure);
    if (!failure.isEmpty()) {
        showThumbnailFailure(label, failure);
        return;
    }
    const QString url = label->property("imageUrl").toString().trimmed();
    const QImage image = RemoteImageDecoder::decode(body, url);
    if (image.isNull()) {
        label->setText(QStringLiteral("无效图片"));
        return;
    }
    ThumbnailCache::store(url, image);  // a cache that cannot be written only costs a refetch
    showImageThumbnail(label, image);
}

void MainWindow::showThumbnailFailure(QLabel* label, const QString& reason)
{
    // The URL is the service's and may be anything, a whole data: picture among them.
    qCWarning(lcNetwork) << "缩略图加载失败:"
                         << ServiceWire::logExcerpt(label->property("imageUrl").toString().toUtf8())
                         << reason;
    label->setText(QStringLiteral("加载失败"));
    label->setToolTip(ServiceText::toolTip(reason));
}

void MainWindow::showImageThumbnail(QLabel* label, const QImage& image)
{
    label->setPixmap(
        QPixmap::fromImage(image).scaled(58, 58, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setStyleSheet(QStringLiteral("border: 1px solid #ddd;"));
}
