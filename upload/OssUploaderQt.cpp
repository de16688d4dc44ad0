/*
 * Uploads a file by reading it whole into memory, signing a PUT with the access key secret and
 * sending it through one QNetworkAccessManager. Each reply in flight maps to its OssUploadRequest
 * in pendingRequests. onNetworkReplyFinished takes that entry out and then either reports success
 * (logging, writing a log file, emitting uploadSuccess) or sends the same request again with a
 * higher retryCount, emitting uploadFailed once the retries are used up. cancelAll empties the
 * table before aborting, and any reply not found in it is dropped without a report.
 */
#include "upload/OssUploaderQt.h"

#include "core/FileKind.h"
#include "upload/ObjectNaming.h"
#include "upload/OssUploadLogFile.h"
#include "upload/TransferTimeout.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

const QString OssUploaderQt::serviceDomain = QStringLiteral("aliyuncs.com");

// The manager is a child of this object, and its single finished connection serves every reply it
// creates. Progress and error signals are connected per reply in sendAttempt.
OssUploaderQt::OssUploaderQt(QObject* parent)
    : QObject(parent), inactivityLimitMs(UploadInactivityLimitMs),
      networkManager(new QNetworkAccessManager(this))
{
    connect(networkManager, &QNetworkAccessManager::finished, this,
            &OssUploaderQt::onNetworkReplyFinished);
}

// Pending uploads are aborted and forgotten while the network manager, a child destroyed after
// this body runs, still exists.
OssUploaderQt::~OssUploaderQt()
{
    cancelAll();
}

void OssUploaderQt::setConfig(const QString& endpoint, const QString& accessKeyId,
                              const QString& accessKeySecret, const QString& bucketName,
                              const QString& uploadPath, const QString& customDomain)
{
    this->endpoint = endpoint;
    this->accessKeyId = accessKeyId;
    this->accessKeySecret = accessKeySecret;
    this->bucketName = bucketName;
    this->uploadPath = uploadPath;
    this->customDomain = customDomain;
    // One leading and one trailing "/" are removed, so "/imgs/" becomes "imgs" and joining it with
    // "/" adds no empty segment to the key.
    if (this->uploadPath.startsWith(QLatin1Char('/')))
        this->uploadPath.remove(0, 1);
    if (this->uploadPath.endsWith(QLatin1Char('/')))
        this->uploadPath.chop(1);
    emit logMessage(QStringLiteral("[OSS]OSS配置更新: Endpoint=%1, AccessKeyId=%2, BucketName=%3, "
                                   "UploadPath=%4, CustomDomain=%5")
                        .arg(endpoint, accessKeyId, bucketName, this->uploadPath, customDomain));
}

void OssUploaderQt::setInactivityLimit(int milliseconds)
{
    // The limit is read by each sendAttempt and by the failure text, so it applies to every
    // attempt sent after this call, re-sends included.
    inactivityLimitMs = milliseconds;
}

void OssUploaderQt::setUseSourceDir(bool useSourceDir, int levels)
{
    this->useSourceDir = useSourceDir;
    sourceDirLevels = levels;
}

// ---- signing and names ----

QString OssUploaderQt::gmtDate() const
{
    // A fixed English locale keeps the day and month abbreviations in English whatever the system
    // locale is. The time is taken in UTC and labelled GMT.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(QDateTime::currentDateTimeUtc(),
                  QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

QString OssUploaderQt::contentTypeForSuffix(const QString& suffix)
{
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("avif"), QStringLiteral("image/avif")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("heif"), QStringLiteral("image/heic")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("tiff"), QStringLiteral("image/tiff")},
        {QStringLiteral("tif"), QStringLiteral("image/tiff")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("ico"), QStringLiteral("image/x-icon")},
    };
    // Matching ignores case. An empty or unknown suffix gives application/octet-stream, and "heif"
    // shares "image/heic".
    const QString lower = suffix.toLower();
    for (const auto& entry : table) {
        if (entry.first == lower)
            return entry.second;
    }
    return QStringLiteral("application/octet-stream");
}

QByteArray OssUploaderQt::hmacSha1(const QByteArray& data, const QByteArray& key)
{
    // Returns the raw 20-byte digest; signature base64-encodes it.
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha1);
}

QString OssUploaderQt::signature(const QString& verb, const QString& objectKey,
                                 const QString& contentType, const QString& date) const
{
    // Example: verb PUT, type image/png, date D and key "a/b.png" in bucket bkt sign the lines
    // PUT, an empty line, image/png, D and /bkt/a/b.png, joined by line feeds. The key here must
    // match the URL path exactly.
    const QString resource = QStringLiteral("/%1/%2").arg(bucketName, objectKey);
    const QString stringToSign =
        QStringLiteral("%1\n\n%2\n%3\n%4").arg(verb, contentType, date, resource);
    return QString::fromLatin1(
        hmacSha1(stringToSign.toUtf8(), accessKeySecret.toUtf8()).toBase64());
}

QString OssUploaderQt::generateObjectName(const QString& localFilePath) const
{
    // A file without a suffix gets "webp", and the source-folder option takes precedence over
    // uploadPath. Example: "/data/trip/a.JPG" with one source level gives
    // "trip/<stamp>-XXXXX.jpg", while a file directly under a root gives "root/" plus the name.
    QString suffix = QFileInfo(localFilePath).suffix().toLower();
    if (suffix.isEmpty())
        suffix = QStringLiteral("webp");
    const QString name = uniqueObjectName(suffix);
    if (useSourceDir)
        return sourceFolderPrefix(localFilePath, sourceDirLevels) + QLatin1Char('/') + name;
    if (uploadPath.isEmpty())
        return name;
    // setConfig took one leading "/" off already; "//x" still has one left here.
    QString prefix = uploadPath;
    if (prefix.startsWith(QLatin1Char('/')))
        prefix.remove(0, 1);
    return QStringLiteral("%1/%2").arg(prefix, name);
}

QString OssUploaderQt::hostEndpoint() const
{
    // This is a plain substring test. An endpoint such as "oss-x" becomes "oss-x." plus
    // serviceDomain, and any endpoint that already contains the domain is used as it stands.
    if (endpoint.contains(serviceDomain))
        return endpoint;
    return endpoint + QLatin1Char('.') + serviceDomain;
}

QString OssUploaderQt::publicUrl(const QString& objectKey) const
{
    if (customDomain.isEmpty())
        return QStringLiteral("http://%1.%2/%3").arg(bucketName, hostEndpoint(), objectKey);
    return publicBaseUrl(customDomain, QStringLiteral("http")) + QLatin1Char('/') + objectKey;
}

// ---- uploads ----

void OssUploaderQt::uploadFile(const QString& localFilePath, const QString& objectKey)
{
    QString key = objectKey.isEmpty() ? generateObjectName(localFilePath) : objectKey;
    // One leading "/" is dropped because both the signed resource and the URL path add their own.
    if (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);

    QFile file(localFilePath);
    // Opening a FIFO would wait for a writer on the GUI thread, and a device might never end.
    const bool special = isSpecialFile(localFilePath);
    if (special || !file.open(QIODevice::ReadOnly)) {
        emit uploadFailed(
            localFilePath,
            tr("无法打开文件: %1").arg(special ? tr("不是普通文件") : file.errorString()));
        return;
    }
    // The bytes are kept in the request so each re-send reuses them without reopening the file;
    // retryCount 0 marks the first attempt.
    OssUploadRequest request{localFilePath, key, 0, file.readAll()};
    file.close();

    sendAttempt(request, contentTypeForSuffix(QFileInfo(localFilePath).suffix()));
    emit logMessage(QStringLiteral("[OSS]OSS上传请求发送: http://%1.%2/%3")
                        .arg(bucketName, hostEndpoint(), key));
    emit logMessage(QStringLiteral("[OSS]文件路径: ") + localFilePath);
    emit logMessage(QStringLiteral("[OSS]对象名称: ") + key);
}

void OssUploaderQt::sendAttempt(const OssUploadRequest& request, const QString& contentType)
{
    // One date feeds both the signature and the Date header, which must agree. Every re-send signs
    // with a new date.
    const QString date = gmtDate();
    const QString sig = signature(QStringLiteral("PUT"), request.objectKey, contentType, date);
    const QString host = QStringLiteral("%1.%2").arg(bucketName, hostEndpoint());
    // The key is set as a decoded path so that "%", "?" and "#" in folder names stay part of
    // the object name instead of being read as escapes, a query or a fragment.
    QUrl url(QStringLiteral("http://%1/").arg(host), QUrl::TolerantMode);
    url.setPath(QLatin1Char('/') + request.objectKey, QUrl::DecodedMode);

    QNetworkRequest netRequest(url);
    netRequest.setRawHeader("Host", host.toUtf8());
    netRequest.setRawHeader("Date", date.toUtf8());
    netRequest.setRawHeader("Content-Type", contentType.toUtf8());
    netRequest.setRawHeader("Authorization",
                            QStringLiteral("OSS %1:%2").arg(accessKeyId, sig).toUtf8());
    // Content-Length and the transfer timeout are set per attempt. The timeout aborts an attempt
    // that exchanges no data for inactivityLimitMs.
    netRequest.setRawHeader("Content-Length", QByteArray::number(request.data.size()));
    netRequest.setTransferTimeout(inactivityLimitMs);

    QNetworkReply* reply = networkManager->put(netRequest, request.data);
    // The entry is keyed by the reply, so the finished handler and both lambdas below can find the
    // request, and cancelAll can take it back.
    pendingRequests.insert(reply, request);

    connect(reply, &QNetworkReply::uploadProgress, this, [this, reply](qint64 sent, qint64 total) {
        // The network stack closes with a report of 0 of 0, which would read as "nothing sent".
        if (total <= 0)
            return;
        // The lookup runs on every report, so a reply taken back by cancelAll stops reporting
        // progress.
        const auto it = pendingRequests.constFind(reply);
        if (it != pendingRequests.constEnd())
            emit uploadProgress(it->filePath, sent, total);
    });
    // uploadError fires for every failed attempt, re-sent ones included, so one file may see up to
    // maxRetries + 1 of them but only one uploadFailed.
    const QString filePath = request.filePath;
    connect(reply, &QNetworkReply::errorOccurred, this, [this, reply, filePath]() {
        // An upload taken back by cancelAll is no longer of interest to listeners.
        if (pendingRequests.contains(reply))
            emit uploadError(filePath, reply->errorString());
    });
}

void OssUploaderQt::onNetworkReplyFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    if (!pendingRequests.contains(reply)) {
        // Taken back by cancelAll: nothing to report and nothing to re-send.
        reply->deleteLater();
        return;
    }
    // Out of the table before anything is emitted, so a listener that calls cancelAll or
    // uploadFile meets no half-finished entry.
    const OssUploadRequest request = pendingRequests.take(reply);
    // deleteLater defers deletion to the event loop, so the reply can still be read for the rest
    // of this call.
    reply->deleteLater();
    const int error = int(reply->error());
    // Both attributes are empty when no HTTP response arrived, so status reads 0 and reason reads
    // an empty text.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();

    emit logMessage(QStringLiteral("[OSS]OSS网络回复完成: %1").arg(request.filePath));
    emit logMessage(QStringLiteral("[OSS]HTTP状态码: %1").arg(status));
    emit logMessage(QStringLiteral("[OSS]HTTP原因: %1").arg(reason));
    emit logMessage(QStringLiteral("[OSS]网络错误: %1 %2").arg(error).arg(reply->errorString()));

    // Success needs both no network error and a 2xx status.
    if (error == 0 && status >= 200 && status <= 299) {
        handleSuccess(reply, request, status, reason);
        return;
    }

    // With no network error, the HTTP status and reason explain the failure. Otherwise
    // attemptErrorText builds the text from the reply and the inactivity limit.
    const QString errorText = error == 0 ? QStringLiteral("HTTP错误: %1 %2").arg(status).arg(reason)
                                         : attemptErrorText(reply, inactivityLimitMs);
    emit logMessage(QStringLiteral("[OSS]上传失败: %1, 错误: %2, 重试次数: %3")
                        .arg(request.filePath, errorText)
                        .arg(request.retryCount));
    // With maxRetries 3, the attempts carry retryCount 0, 1, 2 and 3. That makes four sends in
    // all, each started at once with no pause, and the final uploadFailed reads "(3/3)".
    if (request.retryCount < maxRetries) {
        OssUploadRequest next = request;
        next.retryCount += 1;
        // Re-sends take the content type from the object key's suffix, whereas the first attempt
        // takes it from the local file's suffix.
        sendAttempt(next, contentTypeForSuffix(QFileInfo(request.objectKey).suffix()));
        return;
    }
    emit uploadFailed(request.filePath,
                      QStringLiteral("上传失败(%1/%2): %3")
                          .arg(request.retryCount)
                          .arg(maxRetries)
                          .arg(errorText));
}

void OssUploaderQt::handleSuccess(QNetworkReply* reply, const OssUploadRequest& request, int status,
                                  const QString& reason)
{
    for (const auto& header : reply->rawHeaderPairs()) {
        emit logMessage(
            QStringLiteral("[OSS]响应头: %1=%2")
                .arg(QString::fromUtf8(header.first), QString::fromUtf8(header.second)));
    }
    const QByteArray body = reply->readAll();
    const QString bodyText = QString::fromUtf8(body);
    emit logMessage(QStringLiteral("[OSS]原始服务器返回数据大小: %1 字节").arg(body.size()));
    emit logMessage(QStringLiteral("[OSS]原始服务器返回数据内容: %1").arg(bodyText));

    const QString downloadUrl = publicUrl(request.objectKey);
    // The size is given in KB to two places: 1536 bytes gives "1.50 KB".
    const QString sizeText =
        QString::number(double(request.data.size()) / 1024.0, 'f', 2) + QStringLiteral(" KB");
    const QString uploadTime =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // This is the body text when the server sent one, and otherwise the last path segment of the
    // key.
    const QString remoteName =
        bodyText.isEmpty() ? QFileInfo(request.objectKey).fileName() : bodyText;

    emit logMessage(QStringLiteral("[OSS]上传成功 [%1]").arg(uploadTime));
    emit logMessage(QStringLiteral("[OSS]本地文件: %1").arg(request.filePath));
    emit logMessage(
        QStringLiteral("[OSS]本地文件名: %1").arg(QFileInfo(request.filePath).fileName()));
    emit logMessage(QStringLiteral("[OSS]文件大小: %1").arg(sizeText));
    emit logMessage(QStringLiteral("[OSS]远程URL: %1").arg(downloadUrl));
    emit logMessage(QStringLiteral("[OSS]远程文件名: %1").arg(remoteName));
    emit logMessage(QStringLiteral("[OSS]存储路径: %1").arg(request.objectKey));
    emit logMessage(QStringLiteral("[OSS]服务器原始返回信息: %1").arg(bodyText));

    // The log file is written before uploadSuccess is emitted. A failure to write it is only
    // logged and does not turn the upload into a failure.
    writeUploadLog(bodyText, uploadTime, request, sizeText, status, reason, downloadUrl);
    emit uploadSuccess(request.filePath, downloadUrl);
}

void OssUploaderQt::writeUploadLog(const QString& bodyText, const QString& uploadTime,
                                   const OssUploadRequest& request, const QString& sizeText,
                                   int status, const QString& reason, const QString& downloadUrl)
{
    const QStringList lines = {
        QStringLiteral("=== 服务器原始返回信息 ==="),
        bodyText,
        QStringLiteral("=== 原始信息结束 ==="),
        QString(),
        QStringLiteral("=== 辅助信息（仅供参考） ==="),
        QStringLiteral("上传时间: ") + uploadTime,
        QStringLiteral("本地文件路径: ") + request.filePath,
        QStringLiteral("本地文件名: ") + QFileInfo(request.filePath).fileName(),
        QStringLiteral("文件大小: ") + sizeText,
        QStringLiteral("HTTP状态码: ") + QString::number(status),
        QStringLiteral("HTTP原因: ") + reason,
        QStringLiteral("远程URL: ") + downloadUrl,
        QStringLiteral("存储路径: ") + request.objectKey,
    };
    QString path;
    QString errorText;
    // Logs go to a "logs" folder beside the executable, created when missing. On failure, the
    // message names the last path tried.
    if (!writeOssUploadLog(QCoreApplication::applicationDirPath() + QStringLiteral("/logs"), lines,
                           &path, &errorText)) {
        emit logMessage(QStringLiteral("[OSS]无法创建日志文件: %1, 错误: %2").arg(path, errorText));
        return;
    }
    emit logMessage(QStringLiteral("[OSS]上传日志已写入: %1").arg(path));
}

void OssUploaderQt::cancelAll()
{
    // Take every upload out of the table first: their aborted replies then finish
    // as unknown replies, so none is re-sent or reported.
    const QMap<QNetworkReply*, OssUploadRequest> taken = std::exchange(pendingRequests, {});
    // The loop walks the local copy, so uploads that handlers start during abort land in the
    // emptied table without disturbing this loop.
    for (auto it = taken.keyBegin(); it != taken.keyEnd(); ++it)
        (*it)->abort();
}
