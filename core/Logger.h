#pragma once
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTextStream>

// Appends every framework message of every thread, one line each, to vextora.log in the
// program's own directory. One process-wide instance; lines are flushed at once so nothing
// is lost when the process aborts.
class Logger : public QObject
{
    Q_OBJECT
public:
    static Logger* instance();
    // Deletes the instance after handing message delivery back to the handler that was
    // installed before init(); safe while other threads are logging.
    static void destroyInstance();

    // Opens the file and installs messageHandler; does nothing while the file is open.
    void init();

    static void messageHandler(QtMsgType type, const QMessageLogContext& context,
                               const QString& message);

    void log(const QString& tag, const QString& message);
    void logApiError(const QString& apiName, const QString& apiUrl, const QString& method,
                     const QString& requestParams, int httpStatus, const QString& httpReason,
                     const QString& serverResponse, const QString& errorMessage);
    void logUpload(const QString& localFilePath, const QString& remoteUrl,
                   const QString& serverResponse, int httpStatus, const QString& httpReason,
                   const QString& fileSize, const QString& uploadTime, const QString& storagePath);

    ~Logger() override;

private:
    Logger() = default;
    // Appends text under the mutex, opening the file first when needed.
    void write(const QString& text);
    // Callers hold m_mutex.
    bool openFileLocked();
    void appendLocked(const QString& text);

    QString m_logFilePath;
    QMutex m_mutex;
    QFile m_logFile;
    QTextStream m_stream;
    bool m_handlerInstalled = false;
    QtMessageHandler m_previousHandler = nullptr;
};
