/*
 * Declares the singleton that posts upload records and retries them. pendingLogs holds one record
 * per image URL, awaiting a reply or a retry. replyImageUrls ties each in-flight reply to that
 * URL.
 */
#pragma once
// Records every uploaded image on the web service ("/save_image_log.php"),
// retrying a failed post a few times. A process-wide singleton on the GUI thread.
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Everything needed to repost one record, plus the number of retries made so far and the timer of
// a waiting retry.
struct UploadLogRecord
{
    QString token;
    QString imageUrl;
    QString uploadTime;
    QString uploadMethod;
    qint64 fileSize = 0;
    int retryCount = 0;
    // Set only while a retry is waiting; the timer is parented to the sender.
    QTimer* retryTimer = nullptr;
};

class UploadLogSender : public QObject
{
    Q_OBJECT
public:
    static UploadLogSender* instance();
    static void destroyInstance();

    // Does nothing when token or imageUrl is empty.
    void sendUploadLog(const QString& token, const QString& imageUrl, const QString& uploadTime,
                       const QString& uploadMethod, qint64 fileSize);

    QString endpoint() const { return endpointUrl; }

signals:
    void logSendSuccess(QString imageUrl);
    void logSendFailed(QString imageUrl, QString errorMessage);

private slots:
    void onNetworkReplyFinished(QNetworkReply* reply);
    void onRetryTimeout();

private:
    UploadLogSender();
    ~UploadLogSender() override;

    void sendLog(const QString& token, const QString& imageUrl, const QString& uploadTime,
                 const QString& uploadMethod, qint64 fileSize, int retryCount);
    void removePendingLog(const QString& imageUrl);
    // Takes the record by value and writes the updated copy back into pendingLogs; it runs with
    // the mutex already held.
    void scheduleRetry(UploadLogRecord record);

    static UploadLogSender* self;

    QNetworkAccessManager* networkManager = nullptr;
    QMap<QString, UploadLogRecord> pendingLogs;
    QMap<QNetworkReply*, QString> replyImageUrls;
    QMutex mutex;
    QString endpointUrl;
    const int maxRetries = 3;
    const int retryIntervalMs = 2000;
};
