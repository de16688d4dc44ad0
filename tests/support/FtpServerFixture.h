#pragma once
// A real FTP or implicit-TLS FTPS server on a loopback port for one test:
// tests/fakes/ftp_server.py started with /usr/bin/python3 (VEXTORA_PYTHON) in a
// temporary folder, stopped by the destructor.
//
//     FtpServerFixture server;                       // plain FTP
//     QVERIFY2(server.start(), qPrintable(server.errorText()));
//     uploader.setConfig(server.host(), QString::number(server.port()), server.user(),
//                        server.password(), "/", "", true, server.protocol(), ...);
//     ... server.rootPath() + "/name" is the uploaded file ...
//
// Options: TLS (ftps:// in libcurl, any certificate), failing the next N uploads
// (also while running: failNextUploads), and a receive limit per upload so
// transfers last long enough to overlap or to be cancelled.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class FtpServerFixture
{
public:
    struct Options
    {
        bool tls = false;
        int failUploads = 0;  // the first N uploads are answered "550"
        qint64 throttleBytesPerSecond =
            0;  // plain FTP only; 0: no limit; slows files of 3x this size and more
        QString user = QStringLiteral("tester");
        QString password = QStringLiteral("s3cret!pw");
    };

    FtpServerFixture() : FtpServerFixture(Options()) {}
    explicit FtpServerFixture(const Options& options) : options(options) {}
    ~FtpServerFixture() { stop(); }

    FtpServerFixture(const FtpServerFixture&) = delete;
    FtpServerFixture& operator=(const FtpServerFixture&) = delete;

    // Starts the server and waits until it listens; false with errorText() otherwise.
    bool start(int timeoutMs = 20000)
    {
        if (!folder.isValid())
            return fail(QStringLiteral("no temporary folder"));
        if (!QDir().mkpath(rootPath()))
            return fail(QStringLiteral("cannot create ") + rootPath());

        QStringList arguments{scriptPath(),
                              QStringLiteral("--root"),
                              rootPath(),
                              QStringLiteral("--user"),
                              options.user,
                              QStringLiteral("--password"),
                              options.password,
                              QStringLiteral("--stats-file"),
                              statsPath(),
                              QStringLiteral("--fail-stor-file"),
                              failControlPath(),
                              QStringLiteral("--fail-stor"),
                              QString::number(options.failUploads),
                              QStringLiteral("--exit-with-stdin")};
        if (options.tls)
            arguments << QStringLiteral("--tls");
        if (options.throttleBytesPerSecond > 0)
            arguments << QStringLiteral("--throttle")
                      << QString::number(options.throttleBytesPerSecond);

        process.setStandardErrorFile(logPath());
        process.start(pythonPath(), arguments);
        if (!process.waitForStarted(timeoutMs))
            return fail(
                QStringLiteral("cannot start %1: %2").arg(pythonPath(), process.errorString()));

        QDeadlineTimer deadline(timeoutMs);
        QByteArray output;
        while (!deadline.hasExpired()) {
            output += process.readAllStandardOutput();
            const int at = output.indexOf("PORT ");
            const int end = output.indexOf('\n', at);
            if (at >= 0 && end > at) {
                listeningPort = output.mid(at + 5, end - at - 5).trimmed().toInt();
                return listeningPort > 0
                    || fail(QStringLiteral("bad port line: ") + QString::fromUtf8(output));
            }
            if (process.state() == QProcess::NotRunning)
                return fail(QStringLiteral("server exited: ") + serverLog());
            process.waitForReadyRead(100);
        }
        return fail(QStringLiteral("server did not start listening: ") + serverLog());
    }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return listeningPort; }
    QString user() const { return options.user; }
    QString password() const { return options.password; }
    QString protocol() const
    {
        return options.tls ? QStringLiteral("ftps") : QStringLiteral("ftp");
    }
    // The folder the FTP user sees as "/".
    QString rootPath() const { return folder.filePath(QStringLiteral("root")); }
    QString logPath() const { return folder.filePath(QStringLiteral("server.log")); }
    QString errorText() const { return lastError; }

    // The next `count` uploads fail with "550 Simulated failure.", from now on.
    void failNextUploads(int count)
    {
        QFile file(failControlPath() + QStringLiteral(".set"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::number(count));
        file.close();
        QFile::remove(failControlPath());
        QFile::rename(file.fileName(), failControlPath());
    }

    // Upload counts as the server saw them.
    int uploadsStarted() const { return stat("started"); }
    int uploadsCompleted() const { return stat("completed"); }
    int uploadsIncomplete() const { return stat("incomplete"); }
    int maxConcurrentUploads() const { return stat("max_active"); }

    QString serverLog() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000))
                                              : QString();
    }

private:
    static QString pythonPath()
    {
        const QString python = qEnvironmentVariable("VEXTORA_PYTHON");
        return python.isEmpty() ? QStringLiteral("/usr/bin/python3") : python;
    }

    static QString scriptPath()
    {
        return qEnvironmentVariable("VEXTORA_SOURCE_DIR")
            + QStringLiteral("/tests/fakes/ftp_server.py");
    }

    QString statsPath() const { return folder.filePath(QStringLiteral("stats.json")); }
    QString failControlPath() const { return folder.filePath(QStringLiteral("fail_stor")); }

    int stat(const char* key) const
    {
        QFile file(statsPath());
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(key)).toInt(-1);
    }

    bool fail(const QString& text)
    {
        lastError = text;
        stop();
        return false;
    }

    Options options;
    QTemporaryDir folder;
    QProcess process;
    int listeningPort = 0;
    QString lastError;
};
