// Thumbnails of the uploaded-images page: from the disk cache when the image was fetched
// before, otherwise downloaded (within the bounds of RemoteImageDownload), decoded and
// written into the cache. The page keeps only as many requests in flight as the network
// layer serves at once to one host; the others wait here, unsent, so that the no-data bound of
// each download, which runs from its start, only ever times a request being served.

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

namespace {

// Qt's HTTP layer runs at most six requests at a time to one host and queues the rest.
constexpr int kThumbnailsInFlight = 6;

}  // namespace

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
    const QString refusal = RemoteImageDownload::refusalReason(url);
    if (!refusal.isEmpty()) {
        showThumbnailFailure(label, refusal);
        return;
    }
    const QImage cached = ThumbnailCache::cachedImage(url);
    if (!cached.isNull()) {
        showImageThumbnail(label, cached);
        return;
    }
    waitingThumbnails.append({url, label});
    sendWaitingThumbnails();
}

void MainWindow::sendWaitingThumbnails()
{
    while (thumbnailReplyLabels.size() < kThumbnailsInFlight && !waitingThumbnails.isEmpty()) {
        const auto [url, label] = waitingThumbnails.takeFirst();
        if (!label)
            continue;
        QString refusal;
        QNetworkReply* reply =
            RemoteImageDownload::get(thumbnailManager, url, QNetworkRequest::PreferCache, &refusal);
        if (!reply) {
            showThumbnailFailure(label, refusal);
            continue;
        }
        thumbnailReplyLabels.insert(reply, label);
    }
}

void MainWindow::dropPageThumbnails()
{
    waitingThumbnails.clear();
    // Out of the map first: the abort finishes each reply at once, and its handler then
    // finds nothing to do.
    const QList<QNetworkReply*> running = thumbnailReplyLabels.keys();
    thumbnailReplyLabels.clear();
    for (QNetworkReply* reply : running)
        reply->abort();
}

void MainWindow::onThumbnailReplyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (!thumbnailReplyLabels.contains(reply))
        return;  // aborted with the page it belonged to
    const QPointer<QLabel> label = thumbnailReplyLabels.take(reply);
    sendWaitingThumbnails();
    if (!label)
        return;  // its row is gone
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
