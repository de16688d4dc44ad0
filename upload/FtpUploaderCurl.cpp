/*
 * Uploads files over FTP or FTPS through libcurl, one UploadTask per file, run on the process-wide
 * Qt thread pool. setConfig fills a single FtpUploadSettings that each new task copies. Tasks are
 * children of this object and are also listed in tasks under mutex, because cancelAll and
 * onTaskFinished both touch that list. Success and failure from a task are re-emitted through a
 * queued call, and a finished task is deleted later. The destructor cancels, withdraws or waits
 * for every task, and only then releases libcurl.
 */
#include "upload/FtpUploaderCurl.h"

#include "upload/ObjectNaming.h"
#include "upload/UploadTask.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThreadPool>

#include <curl/curl.h>

namespace {

// The limit is set on the process-wide pool, so it also applies to any other work in the same
// program that runs on that pool.
constexpr int poolThreadLimit = 5;

int portNumber(const QString& text)
{
    bool ok = false;
    // "21" gives 21; "21a" or an empty text gives 0, since toInt reports failure for them.
    const int port = text.toInt(&ok, 10);
    return ok ? port : 0;
}

}  // namespace

FtpUploaderCurl::FtpUploaderCurl(QObject* parent)
    : QObject(parent), threadPool(QThreadPool::globalInstance())
{
    curl_global_init(CURL_GLOBAL_ALL);
    threadPool->setMaxThreadCount(poolThreadLimit);
}

FtpUploaderCurl::~FtpUploaderCurl()
{
    // Cancelling first makes running tasks return at their next libcurl callback, so the wait
    // below ends.
    cancelAll();
    waitForRunningTasks();
    // Only now is no transfer inside libcurl any more.
    curl_global_cleanup();
}

void FtpUploaderCurl::waitForRunningTasks()
{
    // Every task is a child until it is deleted, finished or not. A task the pool has
    // not started yet is taken back; a running one stops at its next libcurl callback.
    const QList<UploadTask*> children =
        findChildren<UploadTask*>(QString(), Qt::FindDirectChildrenOnly);
    // Every pending task is withdrawn before the code waits on any of them, so no task that has
    // not started yet can begin while another is being waited for.
    for (UploadTask* task : children)
        task->withdrawFrom(threadPool);
    for (UploadTask* task : children)
        task->waitUntilRunEnds();
}

void FtpUploaderCurl::setConfig(const QString& host, const QString& port, const QString& username,
                                const QString& password, const QString& remoteDir,
                                const QString& baseUrl, bool passiveMode, const QString& protocol,
                                const QString& charset, bool compatibilityMode,
                                const QString& tlsVersion, const QString& ftpPort,
                                const QString& activeAddress)
{
    settings.host = host;
    // A non-numeric port is stored as 0.
    settings.port = portNumber(port);
    settings.username = username;
    settings.password = password;
    // "pub" becomes "/pub"; a value that already starts with "/" is kept as is.
    settings.remoteDir =
        remoteDir.startsWith(QLatin1Char('/')) ? remoteDir : QLatin1Char('/') + remoteDir;
    settings.baseUrl = baseUrl;
    settings.passiveMode = passiveMode;
    settings.protocol = protocol;
    settings.charset = charset;
    settings.compatibilityMode = compatibilityMode;
    settings.tlsVersion = tlsVersion;
    settings.ftpPort = ftpPort;
    settings.activeAddress = activeAddress;
}

void FtpUploaderCurl::setUseSourceDir(bool use, int levels)
{
    useSourceDir = use;
    sourceDirLevels = levels;
}

void FtpUploaderCurl::setMaxConcurrentUploads(int count)
{
    maxConcurrentUploads = count;
    // Changes the thread limit of the shared pool, so it replaces the limit of 5 set in the
    // constructor.
    threadPool->setMaxThreadCount(count);
}

QString FtpUploaderCurl::generatedRemotePath(const QString& localFilePath, bool useSourceDir,
                                             int sourceDirLevels)
{
    // QFileInfo::suffix keeps the suffix's case, unlike the COS key generator.
    const QString name = uniqueObjectName(QFileInfo(localFilePath).suffix());
    if (!useSourceDir)
        return name;
    // Without source folders the path is the bare name with no leading "/"; with them it becomes
    // "/<prefix>/<name>".
    return QStringLiteral("/%1/%2").arg(sourceFolderPrefix(localFilePath, sourceDirLevels), name);
}

void FtpUploaderCurl::uploadFile(const QString& localFilePath, const QString& remoteFilePath)
{
    const QString remotePath = remoteFilePath.isEmpty()
        ? generatedRemotePath(localFilePath, useSourceDir, sourceDirLevels)
        : remoteFilePath;
    startTask(localFilePath, remotePath);
}

void FtpUploaderCurl::startTask(const QString& localFilePath, const QString& remotePath)
{
    // The task takes a copy of the settings, so a later setConfig never changes it.
    auto* task = new UploadTask(this, localFilePath, remotePath, settings);
    // Progress is forwarded straight through; success and failure go through the queued
    // re-emitting slots.
    connect(task, &UploadTask::uploadProgress, this, &FtpUploaderCurl::uploadProgress);
    connect(task, &UploadTask::uploadSuccess, this, &FtpUploaderCurl::onUploadSuccess);
    connect(task, &UploadTask::uploadFailed, this, &FtpUploaderCurl::onUploadFailed);
    connect(task, &UploadTask::finished, this, &FtpUploaderCurl::onTaskFinished);
    task->startOn(threadPool);
    QMutexLocker lock(&mutex);
    tasks.append(task);
}

void FtpUploaderCurl::cancelAll()
{
    // Tasks stay listed after they are cancelled; they leave the list only when they report
    // finished.
    QMutexLocker lock(&mutex);
    for (UploadTask* task : std::as_const(tasks))
        task->cancel();
}

void FtpUploaderCurl::onTaskFinished()
{
    // Only a signal from an UploadTask identifies a task to remove.
    auto* task = qobject_cast<UploadTask*>(sender());
    if (!task)
        return;
    {
        QMutexLocker lock(&mutex);
        tasks.removeOne(task);
    }
    // Deleted later because the signal that brought control here comes from the task itself.
    task->deleteLater();
}

void FtpUploaderCurl::onUploadSuccess(QString localFilePath, QString downloadUrl)
{
    // Queued once more, so receivers run after the task's own handling has returned.
    QMetaObject::invokeMethod(this, "uploadSuccess", Qt::QueuedConnection,
                              Q_ARG(QString, localFilePath), Q_ARG(QString, downloadUrl));
}

void FtpUploaderCurl::onUploadFailed(QString localFilePath, QString errorMsg)
{
    // Queued for the same reason as uploadSuccess above.
    QMetaObject::invokeMethod(this, "uploadFailed", Qt::QueuedConnection,
                              Q_ARG(QString, localFilePath), Q_ARG(QString, errorMsg));
}
