/*
 * Uploads local files to a COS bucket, each one by a single signed HTTPS PUT streamed from the
 * open file. Signing runs authorization → signKey (HMAC-SHA1 of the key time) → httpParameters and
 * httpHeaders → httpString → stringToSign → HMAC-SHA1 signature, giving the q-sign-* Authorization
 * value. startAttempt opens the file, signs and sends the request, and records it in
 * pendingRequests under its reply. onNetworkReplyFinished takes that entry out and either reports
 * success or has scheduleRetry start a new attempt after a single-shot timer held in retryTimers.
 * cancelAll empties both collections so that aborted replies produce no result.
 */
#include "upload/CosUploaderQt.h"

#include "core/FileKind.h"
#include "core/LogCategories.h"
#include "upload/ObjectNaming.h"
#include "upload/TransferTimeout.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

const QString CosUploaderQt::serviceDomain = QStringLiteral("myqcloud.com");

CosUploaderQt::CosUploaderQt(QObject* parent)
    : QObject(parent), inactivityLimitMs(UploadInactivityLimitMs),
      networkManager(new QNetworkAccessManager(this))
{}

CosUploaderQt::~CosUploaderQt()
{
    // Replies are aborted and their timers stopped before the manager they came from is deleted.
    cancelAll();
    delete networkManager;
}

void CosUploaderQt::setConfig(const QString& secretId, const QString& secretKey,
                              const QString& bucket, const QString& region,
                              const QString& uploadPath, const QString& customDomain)
{
    // Each attempt reads these fields when it starts, so a retry already scheduled signs and sends
    // with whatever configuration is current at that moment.
    this->secretId = secretId;
    this->secretKey = secretKey;
    this->bucket = bucket;
    this->region = region;
    this->uploadPath = uploadPath;
    this->customDomain = customDomain;
}

void CosUploaderQt::setInactivityLimit(int milliseconds)
{
    // Only attempts started afterwards use it, because it is copied into each request when that
    // request is built.
    inactivityLimitMs = milliseconds;
}

void CosUploaderQt::setUseSourceDir(bool useSourceDir, int levels)
{
    this->useSourceDir = useSourceDir;
    sourceDirLevels = levels;
}

QString CosUploaderQt::bucketHost() const
{
    // Bucket "b" in region "r" gives "b.cos.r.myqcloud.com".
    return QStringLiteral("%1.cos.%2.%3").arg(bucket, region, serviceDomain);
}

// ---- signing ----

QByteArray CosUploaderQt::hmacSha1(const QByteArray& key, const QByteArray& data)
{
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha1);
}

QString CosUploaderQt::hmacSha1Hex(const QString& key, const QString& data)
{
    // Key and data are taken as UTF-8; the result is lowercase hex.
    return QString::fromLatin1(hmacSha1(key.toUtf8(), data.toUtf8()).toHex());
}

QString CosUploaderQt::urlEncode(const QString& text)
{
    // Only letters, digits and "-_.~" pass through, so "a b/c" becomes "a%20b%2Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("-_.~")));
}

QString CosUploaderQt::keyTime(int validitySeconds)
{
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    // A start of 1000 with 3600 seconds gives "1000;4600".
    return QStringLiteral("%1;%2").arg(start).arg(start + validitySeconds);
}

QString CosUploaderQt::signKey(const QString& keyTime) const
{
    return hmacSha1Hex(secretKey, keyTime);
}

namespace {

QStringList sortedLowerNames(const QStringList& names)
{
    // Lower-casing happens before sorting, and names equal except for case are both kept: "A" and
    // "a" give "a", "a".
    QStringList lower;
    for (const QString& name : names)
        lower.append(name.toLower());
    std::sort(lower.begin(), lower.end());
    return lower;
}

bool isSignedHeader(const QString& lowerName)
{
    // Only these header names take part in the signature; all others are sent unsigned or dropped.
    return lowerName.startsWith(QLatin1String("x-cos-")) || lowerName == QLatin1String("host")
        || lowerName == QLatin1String("content-type") || lowerName == QLatin1String("content-md5")
        || lowerName == QLatin1String("content-length");
}

// Signed headers under their lower-cased names, values trimmed; a later duplicate wins.
QMap<QString, QString> signedHeaders(const QMap<QString, QString>& headers)
{
    QMap<QString, QString> selected;
    // QMap iterates in the order of the original keys, so "Host" comes before "host" and the
    // latter's value is kept.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QString lower = it.key().toLower();
        if (isSignedHeader(lower))
            selected.insert(lower, it.value().trimmed());
    }
    return selected;
}

QString flatten(QString text)
{
    // Writes newlines as the two characters \n so a signing string fits on one log line.
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

}  // namespace

QString CosUploaderQt::urlParamList(const QMap<QString, QString>& parameters)
{
    return sortedLowerNames(parameters.keys()).join(QLatin1Char(';'));
}

QString CosUploaderQt::httpParameters(const QMap<QString, QString>& parameters)
{
    QStringList pairs;
    // Each lower-cased name takes the value of the first key that matches it case-insensitively.
    // Names are not encoded, only values: {"Prefix": "a b"} gives "prefix=a%20b".
    for (const QString& lower : sortedLowerNames(parameters.keys())) {
        QString value;
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
            if (it.key().toLower() == lower) {
                value = it.value();
                break;
            }
        }
        pairs.append(lower + QLatin1Char('=') + urlEncode(value));
    }
    return pairs.join(QLatin1Char('&'));
}

QString CosUploaderQt::headerList(const QMap<QString, QString>& headers)
{
    QStringList selected;
    // Selects the same names that httpHeaders signs, sorted, so the header list and the header
    // string follow one order.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QString lower = it.key().toLower();
        if (isSignedHeader(lower))
            selected.append(lower);
    }
    std::sort(selected.begin(), selected.end());
    return selected.join(QLatin1Char(';'));
}

QString CosUploaderQt::httpHeaders(const QMap<QString, QString>& headers)
{
    // Host "h", Content-Type "image/png" and Content-Length "5" give
    // "content-length=5&content-type=image%2Fpng&host=h".
    const QMap<QString, QString> selected = signedHeaders(headers);
    QStringList pairs;
    for (auto it = selected.cbegin(); it != selected.cend(); ++it)
        pairs.append(it.key() + QLatin1Char('=') + urlEncode(it.value()));
    return pairs.join(QLatin1Char('&'));
}

QString CosUploaderQt::httpString(const QString& method, const QString& uriPathname,
                                  const QString& httpParameters, const QString& httpHeaders)
{
    // The method is lower-cased and each of the four parts ends with a newline, even when it is
    // empty.
    return method.toLower() + QLatin1Char('\n') + uriPathname + QLatin1Char('\n') + httpParameters
        + QLatin1Char('\n') + httpHeaders + QLatin1Char('\n');
}

QString CosUploaderQt::stringToSign(const QString& keyTime, const QString& httpString)
{
    // Signs the SHA-1 hex digest of httpString, not the string itself.
    const QByteArray digest =
        QCryptographicHash::hash(httpString.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("sha1\n") + keyTime + QLatin1Char('\n') + QString::fromLatin1(digest)
        + QLatin1Char('\n');
}

QString CosUploaderQt::authorization(const QString& method, const QString& uriPathname,
                                     const QMap<QString, QString>& parameters,
                                     const QMap<QString, QString>& headers)
{
    // Each call takes a fresh key time valid for one hour from now.
    return authorizationWithKeyTime(keyTime(3600), method, uriPathname, parameters, headers);
}

QString CosUploaderQt::authorizationWithKeyTime(const QString& keyTime, const QString& method,
                                                const QString& uriPathname,
                                                const QMap<QString, QString>& parameters,
                                                const QMap<QString, QString>& headers)
{
    // The signing key comes from the key time alone; it is then used to sign the request's
    // canonical form.
    const QString key = signKey(keyTime);
    const QString parameterText = httpParameters(parameters);
    const QString headerText = httpHeaders(headers);
    const QString request = httpString(method, uriPathname, parameterText, headerText);
    const QString toSign = stringToSign(keyTime, request);
    const QString signature = hmacSha1Hex(key, toSign);

    emit logMessage(QStringLiteral("[COS DEBUG] uriPathname: %1").arg(uriPathname));
    emit logMessage(QStringLiteral("[COS DEBUG] httpParameters: %1").arg(parameterText));
    emit logMessage(QStringLiteral("[COS DEBUG] httpHeaders: %1").arg(headerText));
    emit logMessage(QStringLiteral("[COS DEBUG] httpString: %1").arg(flatten(request)));
    emit logMessage(QStringLiteral("[COS DEBUG] stringToSign: %1").arg(flatten(toSign)));
    emit logMessage(QStringLiteral("[COS DEBUG] signature: %1").arg(signature));

    // The sign time and the key time are given the same value.
    return QStringLiteral(
               "q-sign-algorithm=sha1&q-ak=%1&q-sign-time=%2&q-key-time=%3&q-header-list=%4"
               "&q-url-param-list=%5&q-signature=%6")
        .arg(secretId, keyTime, keyTime, headerList(headers), urlParamList(parameters), signature);
}

QString CosUploaderQt::contentTypeForSuffix(const QString& suffix)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("tiff"), QStringLiteral("image/tiff")},
        {QStringLiteral("ico"), QStringLiteral("image/x-icon")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("css"), QStringLiteral("text/css")},
        {QStringLiteral("js"), QStringLiteral("application/javascript")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("xml"), QStringLiteral("application/xml")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("rar"), QStringLiteral("application/x-rar-compressed")},
        {QStringLiteral("7z"), QStringLiteral("application/x-7z-compressed")},
        {QStringLiteral("tar"), QStringLiteral("application/x-tar")},
        {QStringLiteral("gz"), QStringLiteral("application/gzip")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("avi"), QStringLiteral("video/x-msvideo")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("wmv"), QStringLiteral("video/x-ms-wmv")},
        {QStringLiteral("flv"), QStringLiteral("video/x-flv")},
        {QStringLiteral("mkv"), QStringLiteral("video/x-matroska")},
    };
    // The lookup ignores case, so "JPG" gives image/jpeg; an unknown or empty suffix gives
    // application/octet-stream.
    return table.value(suffix.toLower(), QStringLiteral("application/octet-stream"));
}

// ---- uploads ----

QString CosUploaderQt::generateObjectKey(const QString& localFilePath) const
{
    const QString fileName = QFileInfo(localFilePath).fileName();
    // The suffix is whatever follows the last dot, lower-cased: "a.tar.gz" gives "gz", a name with
    // no dot gives an empty suffix, and ".bashrc" gives "bashrc".
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    const QString name = uniqueObjectName(suffix);

    QString prefix = uploadPath;
    // Upload path "img" with folders "x" and "y" gives the prefix "img/x/y/".
    if (!prefix.isEmpty() && !prefix.endsWith(QLatin1Char('/')))
        prefix.append(QLatin1Char('/'));
    if (useSourceDir) {
        const QStringList folders = sourceFolderNames(localFilePath, sourceDirLevels);
        if (!folders.isEmpty())
            prefix += folders.join(QLatin1Char('/')) + QLatin1Char('/');
    }
    // One left-to-right pass: "///" becomes "//".
    QString key = prefix + name;
    return key.replace(QLatin1String("//"), QLatin1String("/"));
}

QString CosUploaderQt::publicUrl(const QString& objectKey) const
{
    // Without a custom domain the address is the bucket host; otherwise publicBaseUrl builds it
    // from the domain with https.
    if (customDomain.isEmpty())
        return QStringLiteral("https://%1/%2").arg(bucketHost(), objectKey);
    return publicBaseUrl(customDomain, QStringLiteral("https")) + QLatin1Char('/') + objectKey;
}

void CosUploaderQt::uploadFile(const QString& localFilePath, const QString& objectKey)
{
    // Every upload begins as attempt 0.
    startAttempt(localFilePath, objectKey, 0);
}

QFile* CosUploaderQt::openLocalFile(const QString& localFilePath)
{
    // The unique_ptr closes and frees the file on each failure path; only a file that passed every
    // check is released to the caller.
    auto file = std::make_unique<QFile>(localFilePath);
    QString failure;
    if (!file->exists())
        failure = QStringLiteral("文件不存在: %1");
    // Opening a FIFO would wait for a writer on the GUI thread, and a device might never end.
    else if (isSpecialFile(localFilePath))
        failure = QStringLiteral("不是普通文件: %1");
    else if (!file->open(QIODevice::ReadOnly))
        failure = QStringLiteral("无法打开文件: %1");
    else if (file->size() == 0)
        failure = QStringLiteral("文件为空: %1");
    if (failure.isEmpty())
        return file.release();
    // The failure is reported synchronously, and no request is recorded.
    emit uploadFailed(localFilePath, failure.arg(localFilePath));
    return nullptr;
}

void CosUploaderQt::startAttempt(const QString& localFilePath, const QString& objectKey,
                                 int retryCount)
{
    QFile* file = openLocalFile(localFilePath);
    if (!file)
        return;

    // The key is generated only when none is given. A retry receives the generated key through its
    // request, so all attempts write the same object.
    const QString key = objectKey.isEmpty() ? generateObjectKey(localFilePath) : objectKey;
    const QString host = bucketHost();
    // These headers feed the signature only. Content-Length is signed from the file's size at open
    // time and is not set here as a raw header.
    QMap<QString, QString> headers;
    headers.insert(QStringLiteral("Host"), host);
    headers.insert(QStringLiteral("Content-Type"),
                   contentTypeForSuffix(QFileInfo(localFilePath).suffix()));
    headers.insert(QStringLiteral("Content-Length"), QString::number(file->size()));
    // The signed path is "/" plus the key, not encoded: key "img/a.png" is signed as "/img/a.png".
    const QString auth = authorization(QStringLiteral("put"), QLatin1Char('/') + key, {}, headers);

    // The whole key as one encoded path segment: every "/" goes out as %2F.
    const QString urlText = QStringLiteral("https://%1/%2").arg(host, urlEncode(key));
    emit logMessage(QStringLiteral("[COS] 上传文件: %1").arg(localFilePath));
    emit logMessage(QStringLiteral("[COS] 目标对象: %1").arg(key));
    emit logMessage(QStringLiteral("[COS] 存储桶: %1").arg(bucket));
    emit logMessage(QStringLiteral("[COS] 区域: %1").arg(region));
    emit logMessage(QStringLiteral("[COS] 请求URL: %1").arg(urlText));

    QNetworkRequest request{QUrl(urlText, QUrl::TolerantMode)};
    request.setRawHeader("Host", host.toUtf8());
    request.setRawHeader("Content-Type", headers.value(QStringLiteral("Content-Type")).toUtf8());
    request.setRawHeader("Authorization", auth.toUtf8());
    // A transfer that moves no byte for this many milliseconds fails with a timeout.
    request.setTransferTimeout(inactivityLimitMs);

    // The body is read from the open file while the upload runs, not loaded into memory first.
    QNetworkReply* reply = networkManager->put(request, file);
    // The network stack may still read the body after an abort: the file lives as long as its reply.
    file->setParent(reply);
    // This map is what ties progress, completion and cancellation back to a file path.
    pendingRequests.insert(reply, CosUploadRequest{localFilePath, key, retryCount, file});
    connect(reply, &QNetworkReply::finished, this,
            [this, reply]() { onNetworkReplyFinished(reply); });
    connect(reply, &QNetworkReply::uploadProgress, this, &CosUploaderQt::onUploadProgress);
}

void CosUploaderQt::onUploadProgress(qlonglong bytesSent, qlonglong bytesTotal)
{
    // The network stack closes with a report of 0 of 0, which would read as "nothing sent".
    if (bytesTotal <= 0)
        return;
    // Progress from a reply no longer in the map, already finished or cancelled, is ignored.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const auto it = pendingRequests.constFind(reply);
    if (it != pendingRequests.constEnd())
        emit uploadProgress(it->filePath, bytesSent, bytesTotal);
}

void CosUploaderQt::onNetworkReplyFinished(QNetworkReply* reply)
{
    // Replies that cancelAll took out of the map reach here when their abort finishes them; they
    // are only deleted and report nothing.
    if (!pendingRequests.contains(reply)) {
        reply->deleteLater();
        return;
    }
    // Taking the entry out first means later progress and a later cancelAll no longer see this
    // reply.
    const CosUploadRequest request = pendingRequests.take(reply);
    // The status is 0 when no HTTP response arrived, for example on a timeout.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();

    emit logMessage(QStringLiteral("[COS] 响应状态码: %1").arg(status));
    emit logMessage(QStringLiteral("[COS] 响应状态: %1").arg(reason));
    for (const auto& header : reply->rawHeaderPairs()) {
        emit logMessage(
            QStringLiteral("[COS] 响应头: %1: %2")
                .arg(QString::fromUtf8(header.first), QString::fromUtf8(header.second)));
    }
    const QByteArray body = reply->readAll();
    if (!body.isEmpty())
        emit logMessage(QStringLiteral("[COS] 响应内容: %1").arg(QString::fromUtf8(body)));

    reply->deleteLater();  // takes the request's file with it

    // The reply can still be read here because deleteLater only takes effect in the event loop.
    if (reply->error() == QNetworkReply::NoError) {
        const QString url = publicUrl(request.objectKey);
        emit uploadSuccess(request.filePath, url);
        emit logMessage(QStringLiteral("[COS] 文件上传成功: %1 -> %2").arg(request.filePath, url));
        return;
    }
    const QString errorText = attemptErrorText(reply, inactivityLimitMs);
    // With maxRetries 3 there are at most four attempts; a failure at retryCount 3 is final.
    if (request.retryCount < maxRetries) {
        emit logMessage(QStringLiteral("[COS] 上传失败，重试 %1/%2: %3")
                            .arg(request.retryCount + 1)
                            .arg(maxRetries)
                            .arg(errorText));
        scheduleRetry(request);
        return;
    }
    qCWarning(lcUpload) << "COS upload failed after retries:" << request.filePath << errorText;
    // A failure without an HTTP response reports "HTTP 0".
    emit uploadFailed(request.filePath, QStringLiteral("HTTP %1: %2").arg(status).arg(errorText));
    emit logMessage(QStringLiteral("[COS] 文件上传失败: %1 - %2").arg(request.filePath, errorText));
}

void CosUploaderQt::scheduleRetry(const CosUploadRequest& request)
{
    // The timer is a child of this uploader and is listed so cancelAll can stop it before it
    // fires.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    retryTimers.append(timer);
    // The values are copied into the lambda because the request reference does not outlive this
    // call.
    const QString path = request.filePath;
    const QString key = request.objectKey;
    const int nextCount = request.retryCount + 1;
    connect(timer, &QTimer::timeout, this, [this, timer, path, key, nextCount]() {
        // The timer is removed from the list before the attempt starts, so cancelAll never touches
        // a timer that has already fired.
        retryTimers.removeOne(timer);
        timer->deleteLater();
        startAttempt(path, key, nextCount);
    });
    // Each retry waits retryDelayMs, 1000 by default, counted from the failure.
    timer->start(retryDelayMs);
}

void CosUploaderQt::cancelAll()
{
    // Re-sends still waiting on their timers belong to cancelled uploads too.
    for (QTimer* timer : std::exchange(retryTimers, {})) {
        timer->stop();
        timer->deleteLater();
    }
    // The map is emptied before the aborts, so finishes caused by abort find nothing and emit no
    // result.
    const QMap<QNetworkReply*, CosUploadRequest> taken = std::exchange(pendingRequests, {});
    for (auto it = taken.keyBegin(); it != taken.keyEnd(); ++it) {
        (*it)->abort();
        (*it)->deleteLater();  // takes the request's file with it
    }
}
