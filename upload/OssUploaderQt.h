#pragma once
// Uploads files to an Alibaba Cloud OSS bucket with a signed PUT (header signature v1),
// re-sending a failed attempt at once up to three times. GUI thread only.
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

struct OssUploadRequest
{
    QString filePath;
    QString objectKey;
    int retryCount = 0;
    QByteArray data;
};

class OssUploaderQt : public QObject
{
    Q_OBJECT
public:
    // The provider's public service domain, appended to endpoints that lack it.
    static const QString serviceDomain;

    explicit OssUploaderQt(QObject* parent = nullptr);
    ~OssUploaderQt() override;

    void setConfig(const QString& endpoint, const QString& accessKeyId,
                   const QString& accessKeySecret, const QString& bucketName,
                   const QString& uploadPath, const QString& customDomain);
    void setUseSourceDir(bool useSourceDir, int levels);
    // An empty objectKey asks for a generated one. A file that cannot be read, or is no
    // regular file, is reported by uploadFailed before this returns.
    void uploadFile(const QString& localFilePath, const QString& objectKey);
    // Aborts every upload in flight; an aborted upload is neither re-sent nor reported.
    void cancelAll();
    // An attempt that moves no byte for this long fails (UploadInactivityLimitMs unless a
    // test shortens it).
    void setInactivityLimit(int milliseconds);

    // Request signing.
    QString gmtDate() const;
    static QString contentTypeForSuffix(const QString& suffix);
    QString signature(const QString& verb, const QString& objectKey, const QString& contentType,
                      const QString& date) const;
    static QByteArray hmacSha1(const QByteArray& data, const QByteArray& key);
    QString generateObjectName(const QString& localFilePath) const;

signals:
    void uploadProgress(QString filePath, qlonglong bytesSent, qlonglong bytesTotal);
    void uploadSuccess(QString filePath, QString downloadUrl);
    void uploadFailed(QString filePath, QString errorMessage);
    void uploadError(QString filePath, QString errorMessage);
    void logMessage(QString message);

private slots:
    void onNetworkReplyFinished(QNetworkReply* reply);

private:
    void sendAttempt(const OssUploadRequest& request, const QString& contentType);
    void handleSuccess(QNetworkReply* reply, const OssUploadRequest& request, int status,
                       const QString& reason);
    void writeUploadLog(const QString& bodyText, const QString& uploadTime,
                        const OssUploadRequest& request, const QString& sizeText, int status,
                        const QString& reason, const QString& downloadUrl);
    QString hostEndpoint() const;
    QString publicUrl(const QString& objectKey) const;

    QString endpoint;
    QString accessKeyId;
    QString accessKeySecret;
    QString bucketName;
    QString uploadPath;
    QString customDomain;
    bool useSourceDir = false;
    int sourceDirLevels = 1;
    int maxRetries = 3;
    int inactivityLimitMs;
    QNetworkAccessManager* networkManager = nullptr;
    QMap<QNetworkReply*, OssUploadRequest> pendingRequests;
};
