#pragma once
// Uploads files to an FTP or FTPS server through libcurl, one UploadTask per file on
// the process-wide thread pool (at most 5 transfers at once). Every uploadFile call
// yields progress reports and then exactly one uploadSuccess or uploadFailed, on the
// GUI thread and keyed by the local path; a cancelled transfer reports nothing.
// Never retries: retrying belongs to the caller.
#include "upload/FtpUploadSettings.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class QThreadPool;
class UploadTask;

class FtpUploaderCurl : public QObject
{
    Q_OBJECT
public:
    explicit FtpUploaderCurl(QObject* parent = nullptr);
    // Cancels every transfer and waits until each has left libcurl before the
    // library is cleaned up.
    ~FtpUploaderCurl() override;

    // All texts but the two flags; the port text becomes an int (0 when it is not one),
    // the remote folder gains a leading "/". Tasks started earlier keep their copy.
    void setConfig(const QString& host, const QString& port, const QString& username,
                   const QString& password, const QString& remoteDir, const QString& baseUrl,
                   bool passiveMode, const QString& protocol, const QString& charset,
                   bool compatibilityMode, const QString& tlsVersion, const QString& ftpPort,
                   const QString& activeAddress);
    void setUseSourceDir(bool useSourceDir, int levels);
    // An empty remoteFilePath asks for a generated name; any other is used verbatim.
    // Returns at once; the outcome arrives by signal.
    void uploadFile(const QString& localFilePath, const QString& remoteFilePath);
    // Transfers stop at their next libcurl callback and report no result.
    void cancelAll();
    void setMaxConcurrentUploads(int count);

    const FtpUploadSettings& uploadSettings() const { return settings; }

    // The remote path of a generated name: the bare name, or "/" + source folders + "/" + name.
    static QString generatedRemotePath(const QString& localFilePath, bool useSourceDir,
                                       int sourceDirLevels);

signals:
    void uploadProgress(QString filePath, qlonglong bytesSent, qlonglong bytesTotal);
    void uploadSuccess(QString filePath, QString downloadUrl);
    void uploadFailed(QString filePath, QString errorMessage);
    void logMessage(QString message);

private slots:
    void onTaskFinished();
    void onUploadSuccess(QString localFilePath, QString downloadUrl);
    void onUploadFailed(QString localFilePath, QString errorMsg);

private:
    void startTask(const QString& localFilePath, const QString& remotePath);
    void waitForRunningTasks();

    QList<UploadTask*> tasks;
    FtpUploadSettings settings;
    QThreadPool* threadPool;
    int maxConcurrentUploads = 5;
    bool useSourceDir = false;
    int sourceDirLevels = 1;
    QMutex mutex;
};
