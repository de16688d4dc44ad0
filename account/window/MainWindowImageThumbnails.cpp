// Thumbnails of the uploaded-images page: from the disk cache when the image was fetched
// before, otherwise downloaded, decoded and written into the cache.

#include "ui/MainWindow.h"

#include "account/RemoteImageDecoder.h"
#include "account/ThumbnailCache.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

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
    const QImage cached = ThumbnailCache::cachedImage(url);
    if (!cached.isNull()) {
        showImageThumbnail(label, cached);
        return;
    }
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply* reply = thumbnailManager->get(request);
    thumbnailReplyLabels.insert(reply, label);
}

void MainWindow::onThumbnailReplyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    const QPointer<QLabel> label = thumbnailReplyLabels.take(reply);
    if (!label)
        return;  // unknown reply, or its row went with a refilled table
    if (reply->error() != QNetworkReply::NoError) {
        label->setText(QStringLiteral("加载失败"));
        return;
    }
    const QString url = label->property("imageUrl").toString().trimmed();
    const QImage image = RemoteImageDecoder::decode(reply->readAll(), url);
    if (image.isNull()) {
        label->setText(QStringLiteral("无效图片"));
        return;
    }
    ThumbnailCache::store(url, image);  // a cache that cannot be written only costs a refetch
    showImageThumbnail(label, image);
}

void MainWindow::showImageThumbnail(QLabel* label, const QImage& image)
{
    label->setPixmap(
        QPixmap::fromImage(image).scaled(58, 58, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setStyleSheet(QStringLiteral("border: 1px solid #ddd;"));
}
