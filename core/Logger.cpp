/*
 * Writes timestamped text to a log file beside the executable through one lazily created
 * process-wide instance. init installs messageHandler so framework messages land in the same file,
 * while log, logApiError and logUpload write directly and open the file themselves, so they work
 * without init. Three pieces of state are shared: the instance pointer under a read-write lock,
 * the file and stream under the instance's mutex, and a per-thread flag that drops messages raised
 * on the same thread while a line is being written. destroyInstance hands the message handler back
 * and deletes the instance; a message arriving after that goes to the handed-back handler.
 */
#include "core/Logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QReadWriteLock>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Guards the instance pointer: the handler reads it on any thread while destroyInstance
// may clear it, so the pointer is never used after the instance is deleted.
QReadWriteLock& instanceLock()
{
    // Built on first call, so the lock exists whichever thread needs it first.
    static QReadWriteLock lock;
    return lock;
}

Logger* s_instance = nullptr;

// The handler destroyInstance gave delivery back to. A thread may already be inside
// messageHandler when that happens; its message goes there rather than being lost.
std::atomic<QtMessageHandler> s_handedBackTo{nullptr};
// Tells a handed-back null handler, meaning default output, apart from no hand-back yet; until
// destroyInstance sets it, a message that finds no instance is dropped.
std::atomic<bool> s_handedBack{false};

void deliverToHandedBackHandler(QtMsgType type, const QMessageLogContext& context,
                                const QString& message)
{
    if (!s_handedBack.load())
        return;
    // A null handler means the framework default; the message is then formatted with the current
    // message pattern and written to stderr.
    if (const QtMessageHandler handler = s_handedBackTo.load())
        handler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Set while this thread is writing a line. A message raised meanwhile (for instance a warning
// from the file layer) is dropped, because handling it would take the held locks again.
thread_local bool t_writing = false;

// Only the outermost scope on a thread clears the flag, so nested scopes leave it set for the one
// that owns it.
class WritingScope
{
public:
    WritingScope() : m_reentered(t_writing) { t_writing = true; }
    ~WritingScope()
    {
        if (!m_reentered)
            t_writing = false;
    }
    bool reentered() const { return m_reentered; }

private:
    bool m_reentered;
};

QString timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("DEBUG");
    case QtWarningMsg:
        return QStringLiteral("WARNING");
    case QtCriticalMsg:
        return QStringLiteral("CRITICAL");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    case QtInfoMsg:
        return QStringLiteral("INFO");
    }
    return QString();
}

const QString& rule()
{
    static const QString line = QString(40, QLatin1Char('=')) + QLatin1Char('\n');
    return line;
}

// Opens a multi-line block: an empty line, then the tagged title framed by two rules.
QString blockHeader(const QString& tag, const QString& title)
{
    // For tag UPLOAD this yields an empty line, forty "=", "[<time>] [UPLOAD] <title>" and forty
    // "=" again, each ending in a newline.
    return QLatin1Char('\n') + rule() + QLatin1Char('[') + timestamp() + QStringLiteral("] [") + tag
        + QStringLiteral("] ") + title + QLatin1Char('\n') + rule();
}

QString field(const QString& label, const QString& value)
{
    // The label carries its own separator, such as ": ".
    return label + value + QLatin1Char('\n');
}

}  // namespace

Logger* Logger::instance()
{
    {
        // Once created, callers take only the shared lock.
        QReadLocker reader(&instanceLock());
        if (s_instance)
            return s_instance;
    }
    QWriteLocker writer(&instanceLock());
    // Checked again: another thread may have created it between releasing the read lock and taking
    // the write lock.
    if (!s_instance)
        s_instance = new Logger;
    return s_instance;
}

void Logger::destroyInstance()
{
    Logger* doomed = nullptr;
    {
        // Waits for every handler call in progress; later calls find no instance.
        QWriteLocker writer(&instanceLock());
        doomed = s_instance;
        s_instance = nullptr;
        if (doomed && doomed->m_handlerInstalled) {
            // Published under the write lock, so any handler call that then finds no instance
            // already knows where to deliver.
            s_handedBackTo = doomed->m_previousHandler;
            s_handedBack = true;
            const QtMessageHandler current = qInstallMessageHandler(doomed->m_previousHandler);
            if (current != &Logger::messageHandler)
                qInstallMessageHandler(current);  // someone else took over since; keep theirs
        }
    }
    // Deleted outside the lock; the destructor flushes and closes the file under the instance's
    // mutex.
    delete doomed;
}

Logger::~Logger()
{
    QMutexLocker lock(&m_mutex);
    if (m_logFile.isOpen()) {
        m_stream.flush();
        m_logFile.close();
    }
}

void Logger::init()
{
    QString openError;
    {
        // Held across the open, so a message raised there that reaches an installed messageHandler
        // is dropped instead of taking m_mutex again.
        WritingScope scope;
        QMutexLocker lock(&m_mutex);
        if (m_handlerInstalled)
            return;
        if (!openFileLocked())
            openError = m_logFile.errorString();
        else
            m_handlerInstalled = true;
    }
    // m_handlerInstalled stays false on failure, so a later init tries the file again.
    if (!m_handlerInstalled) {
        // No handler is installed, so this reaches the framework's default output.
        qWarning() << "无法打开日志文件:" << m_logFilePath << "错误:" << openError;
        return;
    }
    const QtMessageHandler previous = qInstallMessageHandler(&Logger::messageHandler);
    // Our own handler is never stored as the previous one, so destroyInstance cannot reinstall it.
    if (previous != &Logger::messageHandler)
        m_previousHandler = previous;
}

void Logger::messageHandler(QtMsgType type, const QMessageLogContext& context,
                            const QString& message)
{
    WritingScope scope;
    if (scope.reentered())
        return;
    QReadLocker reader(&instanceLock());
    Logger* logger = s_instance;
    if (!logger) {
        // Released before delivery, so the handed-back handler runs without the lock
        // destroyInstance needs.
        reader.unlock();
        deliverToHandedBackHandler(type, context, message);
        return;
    }
    QMutexLocker lock(&logger->m_mutex);
    // Unlike write, the handler never reopens the file; messages are dropped while it is closed.
    if (!logger->m_logFile.isOpen())
        return;
    const QString category = context.category ? QString::fromUtf8(context.category) : QString();
    logger->appendLocked(QLatin1Char('[') + timestamp() + QStringLiteral("] [") + category
                         + QStringLiteral("] [") + levelWord(type) + QStringLiteral("] ") + message
                         + QLatin1Char('\n'));
    if (type == QtFatalMsg)
        std::abort();  // the line is already on disk
}

void Logger::log(const QString& tag, const QString& message)
{
    // For example, log("auth", "ok") writes "[<time>] [auth] ok" and a newline.
    write(QLatin1Char('[') + timestamp() + QStringLiteral("] [") + tag + QStringLiteral("] ")
          + message + QLatin1Char('\n'));
}

void Logger::logApiError(const QString& apiName, const QString& apiUrl, const QString& method,
                         const QString& requestParams, int httpStatus, const QString& httpReason,
                         const QString& serverResponse, const QString& errorMessage)
{
    // The whole block goes to write in one call, so under the mutex lines from other threads
    // cannot fall inside it.
    QString text = blockHeader(QStringLiteral("API_ERROR"), QStringLiteral("API错误日志"));
    text += QStringLiteral("=== API基本信息 ===\n");
    text += field(QStringLiteral("API名称: "), apiName);
    text += field(QStringLiteral("API地址: "), apiUrl);
    text += field(QStringLiteral("请求方法: "), method);
    text += QLatin1Char('\n');
    text += QStringLiteral("=== 请求参数 ===\n");
    text += requestParams + QLatin1Char('\n');
    text += QLatin1Char('\n');
    text += QStringLiteral("=== HTTP响应信息 ===\n");
    text += field(QStringLiteral("HTTP状态码: "), QString::number(httpStatus));
    text += field(QStringLiteral("HTTP原因: "), httpReason);
    text += field(QStringLiteral("错误信息: "), errorMessage);
    text += QLatin1Char('\n');
    text += QStringLiteral("=== 服务器原始响应 ===\n");
    text += serverResponse + QLatin1Char('\n');
    text += rule();
    write(text);
}

void Logger::logUpload(const QString& localFilePath, const QString& remoteUrl,
                       const QString& serverResponse, int httpStatus, const QString& httpReason,
                       const QString& fileSize, const QString& uploadTime,
                       const QString& storagePath)
{
    QString text = blockHeader(QStringLiteral("UPLOAD"), QStringLiteral("上传日志"));
    text += QStringLiteral("=== 服务器原始返回信息 ===\n");
    text += serverResponse + QLatin1Char('\n');
    text += QStringLiteral("=== 原始信息结束 ===\n");
    text += QLatin1Char('\n');
    text += QStringLiteral("=== 辅助信息 ===\n");
    text += field(QStringLiteral("上传时间: "), uploadTime);
    text += field(QStringLiteral("本地文件路径: "), localFilePath);
    // Derived from the path: "/tmp/a.png" gives "a.png".
    text += field(QStringLiteral("本地文件名: "), QFileInfo(localFilePath).fileName());
    text += field(QStringLiteral("文件大小: "), fileSize);
    text += field(QStringLiteral("HTTP状态码: "), QString::number(httpStatus));
    text += field(QStringLiteral("HTTP原因: "), httpReason);
    text += field(QStringLiteral("远程URL: "), remoteUrl);
    text += field(QStringLiteral("存储路径: "), storagePath);
    text += rule();
    write(text);
}

void Logger::write(const QString& text)
{
    WritingScope scope;
    if (scope.reentered())
        return;
    QMutexLocker lock(&m_mutex);
    // Opening lazily lets writers work before init; if it fails the text is lost and the next call
    // tries again.
    if (openFileLocked())
        appendLocked(text);
}

bool Logger::openFileLocked()
{
    if (m_logFile.isOpen())
        return true;
    // Append mode keeps earlier runs' lines; the file is never truncated here.
    m_logFilePath = QCoreApplication::applicationDirPath() + QStringLiteral("/vextora.log");
    m_logFile.setFileName(m_logFilePath);
    if (!m_logFile.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    m_stream.setDevice(&m_logFile);
    m_stream.setEncoding(QStringConverter::Utf8);
    return true;
}

void Logger::appendLocked(const QString& text)
{
    m_stream << text;
    m_stream.flush();  // every line reaches the file before the caller goes on
}
