#pragma once
// Uploads files to a Tencent Cloud COS bucket with a signed HTTPS PUT streamed
// from the file, retrying a failed attempt up to three times 1000 ms apart. GUI thread only.
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

struct CosUploadRequest
{
    QString filePath;
    QString objectKey;
    int retryCount = 0;
    QFile* file = nullptr;  // the streamed body; a child of the request's reply
};

class CosUploaderQt : public QObject
{
    Q_OBJECT
public:
    // The provider's public service domain, which follows the region in a bucket's host name.
    static const QString serviceDomain;

    explicit CosUploaderQt(QObject* parent = nullptr);
    ~CosUploaderQt() override;

    void setConfig(const QString& secretId, const QString& secretKey, const QString& bucket,
                   const QString& region, const QString& uploadPath, const QString& customDomain);
    void setUseSourceDir(bool useSourceDir, int levels);
    // An empty objectKey asks for a generated one. A missing, unreadable or empty
    // file, or one that is no regular file, is reported by uploadFailed before this returns.
    void uploadFile(const QString& localFilePath, const QString& objectKey);
    // Ends every upload in flight or waiting for a retry, without a result and without re-sending.
    void cancelAll();
    // An attempt that moves no byte for this long fails (UploadInactivityLimitMs unless a
    // test shortens it).
    void setInactivityLimit(int milliseconds);

    // bucket.cos.region.<service domain>
    QString bucketHost() const;

    // Request signing (q-sign-algorithm=sha1).
    static QByteArray hmacSha1(const QByteArray& key, const QByteArray& data);
    static QString hmacSha1Hex(const QString& key, const QString& data);
    static QString urlEncode(const QString& text);
    static QString keyTime(int validitySeconds);
    QString signKey(const QString& keyTime) const;
    static QString urlParamList(const QMap<QString, QString>& parameters);
    static QString httpParameters(const QMap<QString, QString>& parameters);
    static QString headerList(const QMap<QString, QString>& headers);
    static QString httpHeaders(const QMap<QString, QString>& headers);
    static QString httpString(const QString& method, const QString& uriPathname,
                              const QString& httpParameters, const QString& httpHeaders);
    static QString stringToSign(const QString& keyTime, const QString& httpString);
    QString authorization(const QString& method, const QString& uriPathname,
                          const QMap<QString, QString>& parameters,
                          const QMap<QString, QString>& headers);
    // The same with a given key time, so a signature can be reproduced.
    QString authorizationWithKeyTime(const QString& keyTime, const QString& method,
                                     const QString& uriPathname,
                                     const QMap<QString, QString>& parameters,
                                     const QMap<QString, QString>& headers);
    static QString contentTypeForSuffix(const QString& suffix);

signals:
    void uploadProgress(QString filePath, qlonglong bytesSent, qlonglong bytesTotal);
    void uploadSuccess(QString filePath, QString downloadUrl);
    void uploadFailed(QString filePath, QString errorMessage);
    void logMessage(QString message);

private slots:
    void onNetworkReplyFinished(QNetworkReply* reply);
    void onUploadProgress(qlonglong bytesSent, qlonglong bytesTotal);

private:
    QString generateObjectKey(const QString& localFilePath) const;
    // The file opened for reading, or null after uploadFailed when it is missing, no
    // regular file, unreadable or empty.
    QFile* openLocalFile(const QString& localFilePath);
    void startAttempt(const QString& localFilePath, const QString& objectKey, int retryCount);
    void scheduleRetry(const CosUploadRequest& request);
    QString publicUrl(const QString& objectKey) const;

    QString secretId;
    QString secretKey;
    QString bucket;
    QString region;
    QString uploadPath;
    QString customDomain;
    bool useSourceDir = false;
    int sourceDirLevels = 1;
    int maxRetries = 3;
    int retryDelayMs = 1000;
    int inactivityLimitMs;
    QNetworkAccessManager* networkManager = nullptr;
    QMap<QNetworkReply*, CosUploadRequest> pendingRequests;
    // Single-shot timers of re-sends not yet made; cancelAll stops them.
    QList<QTimer*> retryTimers;
};
