/*
 * Runs one FTP or FTPS upload of a local file with libcurl on a thread-pool thread, and reports
 * back through queued signals. startOn() closes a TransferGate before queuing the task. run()
 * performs transfer(), queues finished, and reopens the gate as its very last step, so the
 * destructor and waitUntilRunEnds() block until the pool thread is done with the task. transfer()
 * checks and opens the file, configures a handle with applyOptions(), and lets libcurl pull data
 * through ftpReadCallback and report through ftpProgressCallback, both working on the shared
 * TransferContext. cancel() only sets a flag that those callbacks check.
 */
#include "upload/UploadTask.h"

#include "core/FileKind.h"
#include "upload/ObjectNaming.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>

// Tells the GUI thread when run() has returned, without touching the task afterwards:
// run() keeps its own reference, so the task may be destroyed the moment this opens.
struct TransferGate
{
    QMutex mutex;
    QWaitCondition condition;
    // True from startOn() until run() returns, or until withdrawFrom() takes the task back.
    bool pending = false;

    void enter()
    {
        QMutexLocker lock(&mutex);
        pending = true;
    }

    void leave()
    {
        QMutexLocker lock(&mutex);
        pending = false;
        condition.wakeAll();
    }

    void waitUntilOpen()
    {
        QMutexLocker lock(&mutex);
        // Loops because a wait may return before leave() has cleared the flag.
        while (pending)
            condition.wait(&mutex);
    }
};

namespace {

// A stalled transfer (less than this many bytes per second for this long) is aborted;
// a slow but moving one may take as long as it needs.
constexpr long stallBytesPerSecond = 1;
// With 1 byte per second over 60 seconds, a transfer that moves less than 60 bytes in any
// 60-second span is aborted.
constexpr long stallSeconds = 60;
// Bounds the connection setup and each wait for a server reply to 30 seconds, independent of the
// stall rule.
constexpr long connectTimeoutSeconds = 30;
constexpr long serverResponseTimeoutSeconds = 30;

QString curlFailureText(CURLcode code, const char* errorBuffer)
{
    QString text = QString::fromUtf8(curl_easy_strerror(code));
    // libcurl fills the buffer only when it has details; otherwise just the generic text for the
    // code is returned.
    if (errorBuffer[0] != '\0') {
        // qstrnlen bounds the read to the buffer size, even if no terminator is found.
        const QByteArray detail(errorBuffer, int(qstrnlen(errorBuffer, CURL_ERROR_SIZE)));
        text += QStringLiteral(" (详细信息: %1)").arg(QString::fromUtf8(detail));
    }
    return text;
}

}  // namespace

UploadTask::UploadTask(QObject* owner, const QString& localFilePath, const QString& remoteFilePath,
                       const FtpUploadSettings& settings)
    : QObject(owner), localFilePath(localFilePath), remoteFilePath(remoteFilePath),
      settings(settings), gate(std::make_shared<TransferGate>())
{
    // The callbacks reach the task only through this pointer, to queue their progress signals on
    // it.
    context.task = this;
    context.localFilePath = localFilePath;
    context.remoteFilePath = remoteFilePath;
    // The pool must not delete the task; its owner does, and the destructor waits for the gate
    // first.
    setAutoDelete(false);
}

UploadTask::~UploadTask()
{
    // Blocks while run() may still be executing, then frees any handle or file it still holds.
    gate->waitUntilOpen();
    cleanup();
}

void UploadTask::startOn(QThreadPool* pool)
{
    // Closed before queuing, so a waiter cannot slip in between the start and the pool picking the
    // task up.
    gate->enter();
    pool->start(this, 0);
}

bool UploadTask::withdrawFrom(QThreadPool* pool)
{
    // tryTake() fails once the pool has started the task; the gate then stays closed until run()
    // returns.
    if (!pool->tryTake(this))
        return false;
    gate->leave();
    return true;
}

void UploadTask::waitUntilRunEnds()
{
    gate->waitUntilOpen();
}

void UploadTask::cancel()
{
    // Takes effect at the next libcurl callback: the read callback returns 0 and the progress
    // callback 1, and transfer() then reports no result.
    context.cancelled = true;
}

void UploadTask::cleanup()
{
    if (curl) {
        curl_easy_cleanup(static_cast<CURL*>(curl));
        curl = nullptr;
    }
    if (context.file) {
        std::fclose(context.file);
        context.file = nullptr;
    }
}

void UploadTask::run()
{
    // This copy keeps the gate alive even after the task is destroyed once finished is delivered.
    const std::shared_ptr<TransferGate> ownGate = gate;
    transfer();
    reportFinished();
    // Last step: from here on the task may already be gone.
    ownGate->leave();
}

void UploadTask::transfer()
{
    const QString localPath = context.localFilePath;
    const QString remotePath = context.remoteFilePath;

    if (!QFileInfo::exists(localPath)) {
        reportFailure(QStringLiteral("本地文件不存在"));
        return;
    }
    // Opening a FIFO would wait for a writer for ever, out of reach of cancel(), and a
    // device might never end.
    if (isSpecialFile(localPath)) {
        reportFailure(QStringLiteral("本地文件不是普通文件"));
        return;
    }
    std::FILE* file = std::fopen(QFile::encodeName(localPath).constData(), "rb");
    if (!file) {
        reportFailure(QStringLiteral("无法打开本地文件: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    // Announced to libcurl as the upload size.
    const qint64 fileSize = QFileInfo(localPath).size();

    // A cancel before the transfer starts ends quietly: no failure is reported, only finished.
    if (context.cancelled) {
        std::fclose(file);
        return;
    }

    context.uploadedBytes = 0;
    context.file = file;
    context.fileSize = fileSize;
    // Kept in the member, so cleanup() frees it both here and from the destructor.
    curl = curl_easy_init();
    if (!curl) {
        cleanup();
        if (!context.cancelled)
            reportFailure(QStringLiteral("curl初始化失败"));
        return;
    }

    // Lives on this frame for the whole perform call; libcurl writes its failure details into it.
    char errorBuffer[CURL_ERROR_SIZE];
    errorBuffer[0] = '\0';
    applyOptions(errorBuffer);
    const CURLcode code = curl_easy_perform(static_cast<CURL*>(curl));
    // Built before cleanup() releases the handle.
    const QString failure = code == CURLE_OK ? QString() : curlFailureText(code, errorBuffer);
    cleanup();

    // A cancelled transfer reports no result, whatever code perform returned.
    if (context.cancelled)
        return;
    if (code != CURLE_OK)
        reportFailure(failure);
    else
        reportSuccess(publicUrl(settings, remotePath));
}

void UploadTask::applyOptions(char* errorBuffer)
{
    CURL* handle = static_cast<CURL*>(curl);
    // libcurl gets the fully encoded URL: a pretty-decoded one with spaces or
    // non-ASCII folder names is rejected or sent wrongly.
    const QByteArray url = transferUrl(settings, context.remoteFilePath).toEncoded();

    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    // Passive mode uses EPSV and not EPRT; active mode uses the reverse.
    curl_easy_setopt(handle, CURLOPT_FTP_USE_EPSV, settings.passiveMode ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_FTP_USE_EPRT, settings.passiveMode ? 0L : 1L);
    QByteArray activePort;
    if (settings.passiveMode) {
        // Connects the data channel to the control connection's host, not the address the server
        // gives in its PASV reply.
        curl_easy_setopt(handle, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    } else {
        // ftpPort wins; otherwise activeAddress with port 20 is used, so "hostA" becomes
        // "hostA:20". When both are empty, libcurl's own default applies.
        if (!settings.ftpPort.isEmpty())
            activePort = settings.ftpPort.toUtf8();
        else if (!settings.activeAddress.isEmpty())
            activePort = QStringLiteral("%1:20").arg(settings.activeAddress).toUtf8();
        if (!activePort.isEmpty())
            curl_easy_setopt(handle, CURLOPT_FTPPORT, activePort.constData());  // libcurl copies it
    }
    curl_easy_setopt(handle, CURLOPT_FTP_USE_PRET, 0L);
    // Changes into each path segment with its own CWD before storing the file.
    curl_easy_setopt(handle, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_MULTICWD));
    curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, 0L);
    // TLS is used only for ftps with a version other than "none". "1.3" and "1.2" select that
    // version, and any other value keeps libcurl's default.
    if (settings.protocol == QLatin1String("ftps")
        && settings.tlsVersion != QLatin1String("none")) {
        curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        long version = CURL_SSLVERSION_DEFAULT;
        if (settings.tlsVersion == QLatin1String("1.3"))
            version = CURL_SSLVERSION_TLSv1_3;
        else if (settings.tlsVersion == QLatin1String("1.2"))
            version = CURL_SSLVERSION_TLSv1_2;
        curl_easy_setopt(handle, CURLOPT_SSLVERSION, version);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    } else {
        curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
    }
    // Creates missing remote folders, and retries the CWD when MKD fails because the folder
    // appeared meanwhile.
    curl_easy_setopt(handle, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    // Keepalive probes start after 60 idle seconds and repeat every 15 seconds, keeping a quiet
    // control connection open during a long upload.
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, 60L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, 15L);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    // Without this, libcurl would never call the progress callback, and cancel() would act only
    // through reads.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &UploadTask::ftpProgressCallback);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &context);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &UploadTask::ftpReadCallback);
    curl_easy_setopt(handle, CURLOPT_READDATA, &context);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(context.fileSize));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, serverResponseTimeoutSeconds);
    // No limit on the whole transfer, which would fail every large upload; a stall ends it.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, stallBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stallSeconds);
}

size_t UploadTask::ftpReadCallback(char* buffer, size_t size, size_t nitems, void* userdata)
{
    auto* context = static_cast<TransferContext*>(userdata);
    // Returning 0 ends the upload body; a missing task or file, or a cancel, yields 0.
    if (!context || !context->task || !context->file || context->cancelled)
        return 0;
    // Reads at most size*nitems bytes; a short count at end of file or on a read error ends the
    // body.
    return std::fread(buffer, 1, size * nitems, context->file);
}

int UploadTask::ftpProgressCallback(void* clientp, qint64 dltotal, qint64 dlnow, qint64 ultotal,
                                    qint64 ulnow)
{
    Q_UNUSED(dltotal)
    Q_UNUSED(dlnow)
    auto* context = static_cast<TransferContext*>(clientp);
    if (!context || !context->task)
        return 1;
    context->uploadedBytes = ulnow;
    // Queued by name, so the signal runs on the GUI thread; the name must match the declared
    // signal.
    QMetaObject::invokeMethod(context->task, "uploadProgress", Qt::QueuedConnection,
                              Q_ARG(QString, context->localFilePath), Q_ARG(qlonglong, ulnow),
                              Q_ARG(qlonglong, ultotal));
    // A nonzero return makes libcurl abort the transfer with a callback-abort error.
    return context->cancelled ? 1 : 0;
}

void UploadTask::reportFailure(const QString& message)
{
    QMetaObject::invokeMethod(this, "uploadFailed", Qt::QueuedConnection,
                              Q_ARG(QString, localFilePath), Q_ARG(QString, message));
}

void UploadTask::reportSuccess(const QString& downloadUrl)
{
    QMetaObject::invokeMethod(this, "uploadSuccess", Qt::QueuedConnection,
                              Q_ARG(QString, localFilePath), Q_ARG(QString, downloadUrl));
}

void UploadTask::reportFinished()
{
    // Queued after the result, so finished always arrives last.
    QMetaObject::invokeMethod(this, "finished", Qt::QueuedConnection);
}

QString UploadTask::normalizedRemoteDir(const QString& remoteDir)
{
    QString dir = remoteDir;
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Repeats because one pass leaves "//" behind: "a///b" becomes "a//b", then "a/b".
    while (dir.contains(QLatin1String("//")))
        dir.replace(QLatin1String("//"), QLatin1String("/"));
    if (!dir.isEmpty() && !dir.startsWith(QLatin1Char('/')))
        dir.prepend(QLatin1Char('/'));
    // "/" stays unprefixed and is chopped to "", meaning the server's root.
    if (dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QUrl UploadTask::transferUrl(const FtpUploadSettings& settings, const QString& remoteFilePath)
{
    QString path;
    // An absolute path is used as is. A relative one is joined under remoteDir: "pub\imgs" and
    // "a.jpg" give "/pub/imgs/a.jpg", and an empty remoteDir gives "/a.jpg".
    if (remoteFilePath.startsWith(QLatin1Char('/'))) {
        path = remoteFilePath;
    } else {
        const QString dir = normalizedRemoteDir(settings.remoteDir);
        path = dir.isEmpty() ? QStringLiteral("/") : dir;
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += remoteFilePath;
    }
    QUrl url;
    url.setScheme(settings.protocol);
    // DecodedMode has QUrl percent-encode reserved characters in the host, user name, password and
    // path.
    url.setHost(settings.host, QUrl::DecodedMode);
    url.setPort(settings.port);
    url.setUserName(settings.username, QUrl::DecodedMode);
    url.setPassword(settings.password, QUrl::DecodedMode);
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

QString UploadTask::publicUrl(const FtpUploadSettings& settings, const QString& remoteFilePath)
{
    if (settings.baseUrl.isEmpty()) {
        // The address is shown, copied and sent to the web service: never with the login in it.
        return transferUrl(settings, remoteFilePath).toString(QUrl::RemoveUserInfo);
    }
    const QString base = publicBaseUrl(settings.baseUrl, QStringLiteral("http"));
    // Absolute remote path: "/x/a.jpg" on base B gives "B/x/a.jpg".
    if (remoteFilePath.startsWith(QLatin1Char('/')))
        return QStringLiteral("%1/%2").arg(base, remoteFilePath.mid(1));
    const QString dir = normalizedRemoteDir(settings.remoteDir);
    // Relative path under remoteDir "/pub": "a.jpg" gives "B/pub/a.jpg".
    if (!dir.isEmpty())
        return QStringLiteral("%1%2/%3").arg(base, dir, remoteFilePath);
    return QStringLiteral("%1/%2").arg(base, remoteFilePath);
}
