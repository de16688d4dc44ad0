#pragma once
// One FTP/FTPS transfer of one local file through the libcurl easy interface.
// Created on the GUI thread; only run() and the two libcurl callbacks execute on a
// pool thread. Every report is queued to the task's own signals, so they arrive on
// the GUI thread in order: progress, then one result, then finished.
#include "upload/FtpUploadSettings.h"

#include <QObject>
#include <QRunnable>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <memory>

class QThreadPool;
struct TransferGate;

struct TransferContext
{
    QObject* task = nullptr;  // target of the progress reports; null makes the callbacks refuse
    QString localFilePath;
    QString remoteFilePath;
    std::FILE* file = nullptr;  // open only during the transfer
    qint64 fileSize = 0;
    qint64 uploadedBytes = 0;
    std::atomic<bool> cancelled{false};
};

class UploadTask : public QObject, public QRunnable
{
    Q_OBJECT
public:
    UploadTask(QObject* owner, const QString& localFilePath, const QString& remoteFilePath,
               const FtpUploadSettings& settings);
    // Waits until run() has returned if it is executing: the task is never destroyed under it.
    ~UploadTask() override;

    void run() override;
    void cancel();
    void cleanup();

    // Queues the task on the pool. Pair with withdrawFrom() or let it run.
    void startOn(QThreadPool* pool);
    // Takes the task back if the pool has not started it yet; true when it will never run.
    bool withdrawFrom(QThreadPool* pool);
    // Blocks until run() has returned (at once when it never started or already ended).
    void waitUntilRunEnds();

    static size_t ftpReadCallback(char* buffer, size_t size, size_t nitems, void* userdata);
    static int ftpProgressCallback(void* clientp, qint64 dltotal, qint64 dlnow, qint64 ultotal,
                                   qint64 ulnow);

    // "\pub\\imgs\" -> "/pub/imgs"; "/" and "" -> "".
    static QString normalizedRemoteDir(const QString& remoteDir);
    // The ftp:// or ftps:// URL of the remote file, credentials included.
    static QUrl transferUrl(const FtpUploadSettings& settings, const QString& remoteFilePath);
    // Where the uploaded file is reachable; never carries the user name or password.
    static QString publicUrl(const FtpUploadSettings& settings, const QString& remoteFilePath);

signals:
    void uploadSuccess(QString localFilePath, QString downloadUrl);
    void uploadFailed(QString localFilePath, QString errorMsg);
    void uploadProgress(QString localFilePath, qlonglong bytesSent, qlonglong totalBytes);
    void finished();

private:
    void transfer();
    void reportFailure(const QString& message);
    void reportSuccess(const QString& downloadUrl);
    void reportFinished();
    void applyOptions(char* errorBuffer);

    QString localFilePath;
    QString remoteFilePath;
    FtpUploadSettings settings;
    void* curl = nullptr;
    TransferContext context;
    std::shared_ptr<TransferGate> gate;
};
