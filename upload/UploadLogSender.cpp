/*
 * Posts one form-encoded record per uploaded image to the web service, and retries a failed post
 * on a single-shot timer. sendLog() posts the record, files it in pendingLogs under its image URL,
 * and maps the reply to that URL. onNetworkReplyFinished() looks both up, then emits success,
 * schedules a retry, or emits failure once maxRetries is spent. A retry's timer drops the record
 * and calls sendLog() again with the raised count, which files a fresh record. The mutex guards
 * both maps, and signals are emitted only after it is released.
 */
#include "upload/UploadLogSender.h"

#include "core/FormBody.h"
#include "core/LogCategories.h"
#include "core/ServiceUrl.h"

#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

// Created on first instance() call; destroyInstance() deletes it and clears this, so a later
// instance() builds a new sender.
UploadLogSender* UploadLogSender::self = nullptr;

UploadLogSender* UploadLogSender::instance()
{
    if (!self)
        self = new UploadLogSender;
    return self;
}

void UploadLogSender::destroyInstance()
{
    delete self;
    self = nullptr;
}

UploadLogSender::UploadLogSender()
    : networkManager(new QNetworkAccessManager(this)),
      endpointUrl(serviceUrl("/save_image_log.php"))
{
    // Every reply of this manager is a record post, so every finished reply comes through
    // onNetworkReplyFinished().
    connect(networkManager, &QNetworkAccessManager::finished, this,
            &UploadLogSender::onNetworkReplyFinished);
}

UploadLogSender::~UploadLogSender()
{
    QMutexLocker locker(&mutex);
    // Stops and frees each waiting retry timer, so none fires into a destroyed sender.
    for (const UploadLogRecord& record : std::as_const(pendingLogs)) {
        if (record.retryTimer) {
            record.retryTimer->stop();
            delete record.retryTimer;
        }
    }
    pendingLogs.clear();
    // Aborting finishes a reply at once; with the map emptied first its handling finds nothing.
    const QMap<QNetworkReply*, QString> replies = std::exchange(replyImageUrls, {});
    // Disconnecting before the aborts keeps their finished signals from reaching this object while
    // it is being destroyed.
    disconnect(networkManager, nullptr, this, nullptr);
    for (auto it = replies.keyBegin(); it != replies.keyEnd(); ++it) {
        (*it)->abort();
        (*it)->deleteLater();
    }
}

void UploadLogSender::sendUploadLog(const QString& token, const QString& imageUrl,
                                    const QString& uploadTime, const QString& uploadMethod,
                                    qint64 fileSize)
{
    if (token.isEmpty() || imageUrl.isEmpty())
        return;
    sendLog(token, imageUrl, uploadTime, uploadMethod, fileSize, 0);
}

void UploadLogSender::sendLog(const QString& token, const QString& imageUrl,
                              const QString& uploadTime, const QString& uploadMethod,
                              qint64 fileSize, int retryCount)
{
    // QMutex is not recursive, so callers must not already hold the lock; the retry timer's lambda
    // releases it before calling here.
    QMutexLocker locker(&mutex);
    QNetworkRequest request{QUrl(endpointUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = formBody({
        {"token", token},
        {"image_url", imageUrl},
        {"upload_time", uploadTime},
        {"upload_method", uploadMethod},
        {"file_size", QString::number(fileSize)},
    });
    QNetworkReply* reply = networkManager->post(request, body);
    // Links the reply to its URL. A second post of the same URL overwrites that URL's record in
    // pendingLogs.
    replyImageUrls.insert(reply, imageUrl);
    UploadLogRecord record{token,    imageUrl,   uploadTime, uploadMethod,
                           fileSize, retryCount, nullptr};
    pendingLogs.insert(imageUrl, record);
    qCDebug(lcNetwork) << "upload record posted, attempt" << retryCount + 1;
}

void UploadLogSender::removePendingLog(const QString& imageUrl)
{
    pendingLogs.remove(imageUrl);
}

void UploadLogSender::onNetworkReplyFinished(QNetworkReply* reply)
{
    QMutexLocker locker(&mutex);
    // take() removes the mapping, so each reply is handled at most once; an unknown reply yields
    // an empty URL.
    const QString imageUrl = replyImageUrls.take(reply);
    reply->deleteLater();
    // A reply without a pending record (the same URL posted twice at once) has nothing left to retry.
    if (imageUrl.isEmpty() || !pendingLogs.contains(imageUrl))
        return;
    UploadLogRecord record = pendingLogs.value(imageUrl);

    if (reply->error() != QNetworkReply::NoError) {
        const QString errorText = reply->errorString();
        // retryCount counts retries already made. With maxRetries 3, posts with counts 0, 1 and 2
        // fail into retries, and the fourth failure (count 3) is final: at most four posts.
        if (record.retryCount < maxRetries) {
            scheduleRetry(record);
            return;
        }
        removePendingLog(imageUrl);
        // Released before emitting, so a slot connected to the signal may call sendUploadLog()
        // without blocking on this mutex.
        locker.unlock();
        qCWarning(lcNetwork) << "upload record dropped after retries:" << errorText;
        emit logSendFailed(
            imageUrl, QStringLiteral("达到最大重试次数(%1)：%2").arg(maxRetries).arg(errorText));
        return;
    }

    // Drains the response body, which is not otherwise used.
    reply->readAll();
    removePendingLog(imageUrl);
    if (record.retryTimer) {
        record.retryTimer->stop();
        record.retryTimer->deleteLater();
    }
    locker.unlock();
    emit logSendSuccess(imageUrl);
}

void UploadLogSender::scheduleRetry(UploadLogRecord record)
{
    // Frees any earlier timer of this record before attaching the new one.
    if (record.retryTimer) {
        record.retryTimer->stop();
        record.retryTimer->deleteLater();
    }
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    record.retryCount += 1;
    record.retryTimer = timer;
    // Stores the copy with the raised count and the new timer, so the destructor can find and free
    // the timer while the retry waits.
    pendingLogs.insert(record.imageUrl, record);
    // The lambda holds its own copy of the record, taken after the count was raised.
    connect(timer, &QTimer::timeout, this, [this, record]() {
        {
            QMutexLocker locker(&mutex);
            // Scoped so the lock is released before sendLog(), which takes it again.
            removePendingLog(record.imageUrl);
        }
        // The fired timer is no longer referenced by any record; free it once its signal is done.
        record.retryTimer->deleteLater();
        sendLog(record.token, record.imageUrl, record.uploadTime, record.uploadMethod,
                record.fileSize, record.retryCount);
    });
    timer->start(retryIntervalMs);
}

void UploadLogSender::onRetryTimeout()
{}
