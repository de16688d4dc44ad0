// The FTP uploader against a real FTP/FTPS server on a loopback port:
// files arrive byte for byte, every call yields exactly one result on the GUI thread,
// cancelling and destroying stop transfers without a result.
#include "upload/FtpUploaderCurl.h"
#include "upload/UploadTask.h"

#include "FtpServerFixture.h"
#include "NamedPipe.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <curl/curl.h>

#include <memory>

namespace {

// Everything an uploader reports, in arrival order, with the thread it arrived on.
struct UploadEvent
{
    // Kind decides which of the remaining fields carry data.
    enum Kind { Progress, Success, Failure } kind;
    QString path;
    QString text;  // URL or failure text
    // sent and total are set only for Progress events.
    qint64 sent = 0;
    qint64 total = 0;
    bool onGuiThread = false;
};

// The connections go through the private context object, so they are dropped when the Recorder is
// destroyed, even if the uploader lives on.
class Recorder
{
public:
    explicit Recorder(FtpUploaderCurl* uploader)
    {
        // This is evaluated each time a lambda runs, not when it is connected, so each event
        // records the thread that delivered it.
        auto guiThread = [] {
            return QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        QObject::connect(
            uploader, &FtpUploaderCurl::uploadProgress, &context,
            [this, guiThread](const QString& path, qlonglong sent, qlonglong total) {
                events.append({UploadEvent::Progress, path, {}, sent, total, guiThread()});
            });
        QObject::connect(uploader, &FtpUploaderCurl::uploadSuccess, &context,
                         [this, guiThread](const QString& path, const QString& url) {
                             events.append({UploadEvent::Success, path, url, 0, 0, guiThread()});
                         });
        QObject::connect(uploader, &FtpUploaderCurl::uploadFailed, &context,
                         [this, guiThread](const QString& path, const QString& error) {
                             events.append({UploadEvent::Failure, path, error, 0, 0, guiThread()});
                         });
    }

    // An empty path matches events for every path.
    QList<UploadEvent> of(UploadEvent::Kind kind, const QString& path = QString()) const
    {
        QList<UploadEvent> found;
        for (const UploadEvent& event : events)
            if (event.kind == kind && (path.isEmpty() || event.path == path))
                found.append(event);
        return found;
    }

    // Every test expects one result per uploadFile call, whether success or failure.
    int results() const
    {
        return of(UploadEvent::Success).size() + of(UploadEvent::Failure).size();
    }

    QList<UploadEvent> events;

private:
    QObject context;
};

// One bounded() call per byte needs no size alignment, so odd sizes such as 96 KiB + i come out
// fully random.
QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A missing file gives a marker rather than empty bytes, so it cannot pass for the "empty
    // file" row's empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Port 0 lets the system pick a free loopback port. Once probe is gone nothing listens there,
// which gives the "port" row its connection failure.
int unusedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();  // closed again when probe goes
}

// Tests wait for this count to reach zero to know that no UploadTask is left under the uploader.
int uploadTasksOf(const FtpUploaderCurl& uploader)
{
    return uploader.findChildren<UploadTask*>().size();
}

// Captures the 17-digit yyyyMMddhhmmsszzz stamp as group 1 and the suffix after the dot as group
// 2. The five letters or digits in between are not captured. The suffix may be empty.
const QRegularExpression generatedName(QStringLiteral("^(\\d{17})-[A-Za-z0-9]{5}\\.(.*)$"));

}  // namespace

class FtpUploaderTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir local;
    std::unique_ptr<FtpServerFixture> plainServer;
    std::unique_ptr<FtpServerFixture> tlsServer;

    // Missing parent folders are created, so relative paths such as "batch/3.jpg" work, and
    // Truncate lets a test reuse a name.
    QString writeLocalFile(const QString& relativePath, const QByteArray& content)
    {
        const QString path = local.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A port of -1 and an empty password stand for the server's own values, so a failure row can
    // override just one of them.
    static void configure(FtpUploaderCurl& uploader, const FtpServerFixture& server,
                          const QString& remoteDir = QStringLiteral("/"),
                          const QString& baseUrl = QString(),
                          const QString& tlsVersion = QStringLiteral("none"), int port = -1,
                          const QString& password = QString(), bool passive = true)
    {
        uploader.setConfig(server.host(), QString::number(port < 0 ? server.port() : port),
                           server.user(), password.isEmpty() ? server.password() : password,
                           remoteDir, baseUrl, passive, server.protocol(), QStringLiteral("UTF-8"),
                           false, tlsVersion, QString(), QString());
    }

    static std::unique_ptr<FtpServerFixture> startServer(const FtpServerFixture::Options& options)
    {
        auto server = std::make_unique<FtpServerFixture>(options);
        if (!server->start())
            qFatal("FTP test server: %s", qPrintable(server->errorText()));
        return server;
    }

    static FtpServerFixture::Options throttled(qint64 bytesPerSecond)
    {
        FtpServerFixture::Options options;
        options.throttleBytesPerSecond = bytesPerSecond;
        return options;
    }

private slots:
    // Both servers stay up for the whole test case and are shared by the slots. Tests that need
    // throttling start their own server.
    void initTestCase()
    {
        QVERIFY(local.isValid());
        plainServer = startServer({});
        FtpServerFixture::Options tls;
        tls.tls = true;
        tlsServer = startServer(tls);
    }

    void uploadsFileToServer_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("tlsVersion");
        QTest::addColumn<QString>("remoteDir");
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("localName");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("sourceLevels");        // 0: source folders off
        QTest::addColumn<QString>("explicitRemote");  // empty: generated name
        QTest::addColumn<QString>(
            "expectedRemote");  // below the server root; {name} = the file's remote name
        QTest::addColumn<QString>("expectedUrl");  // {port} = the server's port
        QTest::addColumn<bool>("passive");

        const QString none = QStringLiteral("none");
        // {name} is later replaced by the generated name, read back from the last segment of the
        // reported URL.
        QTest::newRow("root folder, no base url") << false << none << ""
                                                  << ""
                                                  << "a.jpg" << 300000 << 0 << ""
                                                  << "{name}"
                                                  << "ftp://127.0.0.1:{port}/{name}" << true;
        QTest::newRow("folder without slash, base url without scheme")
            << false << none << "pub/imgs"
            << "cdn.example.com/files/"
            << "b.PNG" << 70000 << 0 << ""
            << "pub/imgs/{name}"
            << "http://cdn.example.com/files/pub/imgs/{name}" << true;
        // Without a base URL, spaces and Chinese characters appear unencoded in the ftp URL.
        QTest::newRow("folder with spaces and Chinese, no base url")
            << false << none << "/相册 2024/旅行"
            << ""
            << "c.jpg" << 50000 << 0 << ""
            << "相册 2024/旅行/{name}"
            << "ftp://127.0.0.1:{port}/相册 2024/旅行/{name}" << true;
        QTest::newRow("non-ASCII local file name") << false << none << "/"
                                                   << "https://img.example.com"
                                                   << "照片 一.webp" << 4096 << 0 << ""
                                                   << "{name}"
                                                   << "https://img.example.com/{name}" << true;
        // With two levels, the last two local folders, "2024/trip", are used instead of "/pub".
        QTest::newRow("source folders replace the remote folder")
            << false << none << "/pub"
            << "https://img.example.com/"
            << "photos/2024/trip/d.jpg" << 1000 << 2 << ""
            << "2024/trip/{name}"
            << "https://img.example.com/2024/trip/{name}" << true;
        // An explicit remote path is used as given, ignoring both the folder and the source
        // folders. expectedRemote drops its leading slash because it is joined to the server root.
        QTest::newRow("explicit remote path used verbatim")
            << false << none << "/pub"
            << ""
            << "e.bin" << 1000 << 2 << "/custom/dir/e-fixed.bin"
            << "custom/dir/e-fixed.bin"
            << "ftp://127.0.0.1:{port}/custom/dir/e-fixed.bin" << true;
        // Active mode without an address: libcurl stays passive, with PASV instead of EPSV.
        QTest::newRow("active mode setting without an address")
            << false << none << "/active"
            << ""
            << "i.jpg" << 20000 << 0 << ""
            << "active/{name}"
            << "ftp://127.0.0.1:{port}/active/{name}" << false;
        // A zero-byte file must still be created on the server and reported as a success.
        QTest::newRow("empty file") << false << none << "/empty"
                                    << ""
                                    << "empty.txt" << 0 << 0 << ""
                                    << "empty/{name}"
                                    << "ftp://127.0.0.1:{port}/empty/{name}" << true;
        // Only TLS rows use the TLS server, and their URLs use the ftps scheme.
        QTest::newRow("implicit TLS 1.2") << true << "1.2"
                                          << "/secure"
                                          << ""
                                          << "f.jpg" << 200000 << 0 << ""
                                          << "secure/{name}"
                                          << "ftps://127.0.0.1:{port}/secure/{name}" << true;
        QTest::newRow("implicit TLS 1.3, base url") << true << "1.3"
                                                    << "/"
                                                    << "https://img.example.com"
                                                    << "g.jpg" << 200000 << 0 << ""
                                                    << "{name}"
                                                    << "https://img.example.com/{name}" << true;
    }

    void uploadsFileToServer()
    {
        QFETCH(bool, tls);
        QFETCH(QString, tlsVersion);
        QFETCH(QString, remoteDir);
        QFETCH(QString, baseUrl);
        QFETCH(QString, localName);
        QFETCH(int, size);
        QFETCH(int, sourceLevels);
        QFETCH(QString, explicitRemote);
        QFETCH(QString, expectedRemote);
        QFETCH(QString, expectedUrl);
        QFETCH(bool, passive);

        const FtpServerFixture& server = tls ? *tlsServer : *plainServer;
        const QByteArray content = randomBytes(size);
        const QString localPath = writeLocalFile(localName, content);

        FtpUploaderCurl uploader;
        Recorder recorder(&uploader);
        configure(uploader, server, remoteDir, baseUrl, tlsVersion, -1, QString(), passive);
        // sourceLevels 0 turns source folders off; any positive value also sets the depth.
        uploader.setUseSourceDir(sourceLevels > 0, sourceLevels);
        uploader.uploadFile(localPath, explicitRemote);

        QTRY_COMPARE_WITH_TIMEOUT(recorder.results(), 1, 30000);
        const QList<UploadEvent> failures = recorder.of(UploadEvent::Failure);
        // The server log is attached to the message to show why a transfer failed.
        QVERIFY2(failures.isEmpty(),
                 qPrintable(failures.value(0).text + QLatin1Char('\n') + server.serverLog()));
        const UploadEvent success = recorder.of(UploadEvent::Success).first();
        QCOMPARE(success.path, localPath);

        const QString url = success.text;
        const QString remoteName = url.section(QLatin1Char('/'), -1);
        // Only generated names follow the pattern. Explicit names are covered by the URL
        // comparison below.
        if (explicitRemote.isEmpty()) {
            const QRegularExpressionMatch match = generatedName.match(remoteName);
            QVERIFY2(match.hasMatch(), qPrintable(remoteName));
            // The suffix keeps the local file's case, for example "PNG" for b.PNG.
            QCOMPARE(match.captured(2), QFileInfo(localName).suffix());
        }
        QString expected = expectedUrl;
        expected.replace(QLatin1String("{port}"), QString::number(server.port()))
            .replace(QLatin1String("{name}"), remoteName);
        QCOMPARE(url, expected);
        // Neither the user name nor the password may leak into the reported URL.
        QVERIFY2(!url.contains(server.user()) && !url.contains(server.password()), qPrintable(url));

        const QString remotePath = server.rootPath() + QLatin1Char('/')
            + QString(expectedRemote).replace(QLatin1String("{name}"), remoteName);
        QVERIFY2(readAll(remotePath) == content, qPrintable(remotePath));

        // Progress first, ending at the file size, then the one result: all on the GUI thread.
        const QList<UploadEvent> progress = recorder.of(UploadEvent::Progress, localPath);
        // The last progress value equals the file size, which is 0 for the empty file, and
        // progress never goes backwards.
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().sent, qint64(size));
        for (int i = 1; i < progress.size(); ++i)
            QVERIFY(progress.at(i).sent >= progress.at(i - 1).sent);
        // The result must come after all progress for this upload.
        QCOMPARE(recorder.events.last().kind, UploadEvent::Success);
        for (const UploadEvent& event : std::as_const(recorder.events))
            QVERIFY(event.onGuiThread);
        // QTRY is used because the task may still be present just after its result is delivered.
        QTRY_COMPARE(uploadTasksOf(uploader), 0);
    }

    void reportsFailures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expectedStart");
        QTest::addColumn<bool>("withDetail");

        // Each failure text starts with libcurl's own message for the matching error code.
        // withDetail says whether the " (详细信息: " suffix must follow.
        QTest::newRow("wrong password")
            << "password" << QString::fromUtf8(curl_easy_strerror(CURLE_LOGIN_DENIED)) << true;
        QTest::newRow("nothing listens on the port")
            << "port" << QString::fromUtf8(curl_easy_strerror(CURLE_COULDNT_CONNECT)) << true;
        QTest::newRow("server refuses the upload")
            << "refuse" << QString::fromUtf8(curl_easy_strerror(CURLE_UPLOAD_FAILED)) << true;
        // A missing local file is caught before libcurl runs, so its text carries no detail
        // suffix.
        QTest::newRow("local file missing")
            << "missing" << QStringLiteral("本地文件不存在") << false;
        // Without a chosen TLS version the server's certificate is checked as libcurl does by default.
        QTest::newRow("implicit TLS without version, untrusted certificate")
            << "untrusted" << QString::fromUtf8(curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION))
            << true;
    }

    void reportsFailures()
    {
        QFETCH(QString, situation);
        QFETCH(QString, expectedStart);
        QFETCH(bool, withDetail);

        FtpUploaderCurl uploader;
        Recorder recorder(&uploader);
        // Only the untrusted-certificate row uses the TLS server, configured with TLS version
        // "none".
        const bool tls = situation == QLatin1String("untrusted");
        configure(uploader, tls ? *tlsServer : *plainServer, QStringLiteral("/failures"), QString(),
                  QStringLiteral("none"),
                  situation == QLatin1String("port") ? unusedLoopbackPort() : -1,
                  situation == QLatin1String("password") ? QStringLiteral("wrong") : QString());
        // The plain server is shared, so exactly one upload is refused and later tests are
        // unaffected.
        if (situation == QLatin1String("refuse"))
            plainServer->failNextUploads(1);
        const QString localPath = situation == QLatin1String("missing")
            ? local.filePath(QStringLiteral("does-not-exist.jpg"))
            : writeLocalFile(QStringLiteral("fail.jpg"), randomBytes(1000));

        uploader.uploadFile(localPath, QString());

        QTRY_COMPARE_WITH_TIMEOUT(recorder.results(), 1, 30000);
        // After the task is gone, results are checked again to catch a second result that came
        // late.
        QTRY_COMPARE(uploadTasksOf(uploader), 0);
        QCOMPARE(recorder.results(), 1);
        const QList<UploadEvent> failures = recorder.of(UploadEvent::Failure);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().path, localPath);
        const QString text = failures.first().text;
        QVERIFY2(text.startsWith(expectedStart), qPrintable(text));
        QCOMPARE(text.contains(QStringLiteral(" (详细信息: ")), withDetail);
        QVERIFY(failures.first().onGuiThread);
    }

    void cancelReportsNothing_data()
    {
        QTest::addColumn<bool>("duringTransfer");
        QTest::newRow("before the transfer") << false;
        QTest::newRow("during the transfer") << true;
    }

    void cancelReportsNothing()
    {
        QFETCH(bool, duringTransfer);

        // At 100 KiB/s the 2 MiB file needs about 20 s, so an early end can only come from the
        // cancel.
        auto server = startServer(throttled(100 * 1024));
        FtpUploaderCurl uploader;
        Recorder recorder(&uploader);
        configure(uploader, *server);
        const QString localPath =
            writeLocalFile(QStringLiteral("cancel.bin"), randomBytes(2 * 1024 * 1024));

        uploader.uploadFile(localPath, QString());
        // The "during" row waits for at least one byte reported sent, so the cancel hits a running
        // transfer.
        if (duringTransfer)
            QTRY_VERIFY_WITH_TIMEOUT(!recorder.of(UploadEvent::Progress).isEmpty()
                                         && recorder.of(UploadEvent::Progress).last().sent > 0,
                                     15000);
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        uploader.cancelAll();

        QTRY_COMPARE_WITH_TIMEOUT(uploadTasksOf(uploader), 0, 10000);
        QVERIFY(sinceCancel.elapsed() < 5000);  // the whole file would need 20 s
        // Queued deliveries are processed first, so a result emitted during the cancel would be
        // counted below.
        QCoreApplication::processEvents();
        QCOMPARE(recorder.results(), 0);
    }

    void twentyFilesAtOnceStayWithinFiveTransfers()
    {
        // Three times the per-second limit makes the server pause each file for about
        // two seconds, so transfers overlap.
        auto server = startServer(throttled(32 * 1024));
        FtpUploaderCurl uploader;
        // The pool must allow five threads, which is the bound the server's concurrency count is
        // compared with below.
        QCOMPARE(QThreadPool::globalInstance()->maxThreadCount(), 5);
        Recorder recorder(&uploader);
        configure(uploader, *server, QStringLiteral("/batch"));

        QHash<QString, QByteArray> contentByPath;
        for (int i = 0; i < 20; ++i) {
            // Adding i gives each of the twenty files its own size and content.
            const QByteArray content = randomBytes(96 * 1024 + i);
            contentByPath.insert(writeLocalFile(QStringLiteral("batch/%1.jpg").arg(i), content),
                                 content);
        }
        for (auto it = contentByPath.cbegin(); it != contentByPath.cend(); ++it)
            uploader.uploadFile(it.key(), QString());

        QTRY_COMPARE_WITH_TIMEOUT(recorder.results(), 20, 60000);
        QTRY_COMPARE(uploadTasksOf(uploader), 0);
        QCOMPARE(recorder.results(), 20);
        QVERIFY(recorder.of(UploadEvent::Failure).isEmpty());
        for (auto it = contentByPath.cbegin(); it != contentByPath.cend(); ++it) {
            const QList<UploadEvent> results = recorder.of(UploadEvent::Success, it.key());
            QCOMPARE(results.size(), 1);
            const QString remote = server->rootPath() + QStringLiteral("/batch/")
                + results.first().text.section(QLatin1Char('/'), -1);
            QVERIFY2(readAll(remote) == it.value(), qPrintable(remote));
        }
        // Exactly five shows the pool limit was both reached and never passed.
        QCOMPARE(server->maxConcurrentUploads(), 5);
        QCOMPARE(server->uploadsCompleted(), 20);
    }

    void samePathTwiceGivesTwoResults()
    {
        FtpUploaderCurl uploader;
        Recorder recorder(&uploader);
        configure(uploader, *plainServer, QStringLiteral("/twice"));
        const QString localPath = writeLocalFile(QStringLiteral("twice.jpg"), randomBytes(5000));

        uploader.uploadFile(localPath, QString());
        uploader.uploadFile(localPath, QString());

        QTRY_COMPARE_WITH_TIMEOUT(recorder.results(), 2, 30000);
        const QList<UploadEvent> successes = recorder.of(UploadEvent::Success, localPath);
        QCOMPARE(successes.size(), 2);
        // Generated names differ between calls even for the same local path, so both files are
        // stored side by side.
        QVERIFY(successes.at(0).text != successes.at(1).text);
        QCOMPARE(
            QDir(plainServer->rootPath() + QStringLiteral("/twice")).entryList(QDir::Files).size(),
            2);
    }

    void destroyingDuringTransfersWaitsAndReportsNothing()
    {
        auto server = startServer(throttled(64 * 1024));
        // The uploader is created on the heap so it can be deleted while transfers are running.
        auto* uploader = new FtpUploaderCurl;
        Recorder recorder(uploader);
        configure(*uploader, *server);
        // Five run, two wait in the pool's queue.
        for (int i = 0; i < 7; ++i)
            uploader->uploadFile(
                writeLocalFile(QStringLiteral("gone/%1.bin").arg(i), randomBytes(1024 * 1024)),
                QString());
        // Waiting for five started uploads makes sure the other two are still in the pool's queue
        // when the uploader is deleted.
        QTRY_COMPARE_WITH_TIMEOUT(server->uploadsStarted(), 5, 15000);

        QElapsedTimer destroying;
        destroying.start();
        delete uploader;
        QVERIFY(destroying.elapsed() < 5000);  // each file would need 16 s

        QCoreApplication::processEvents();
        QCOMPARE(recorder.results(), 0);
        // The two queued tasks were taken back, not left to run on a destroyed object.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        // Still five: neither of the queued tasks reached the server.
        QCOMPARE(server->uploadsStarted(), 5);

        // libcurl is usable again by the next uploader.
        FtpUploaderCurl next;
        Recorder nextRecorder(&next);
        configure(next, *plainServer);
        next.uploadFile(writeLocalFile(QStringLiteral("after.jpg"), randomBytes(2000)), QString());
        QTRY_COMPARE_WITH_TIMEOUT(nextRecorder.of(UploadEvent::Success).size(), 1, 30000);
    }

    void specialFileIsRefusedAtOnce_data()
    {
        QTest::addColumn<bool>("fifo");  // otherwise a device
        QTest::newRow("FIFO") << true;
        QTest::newRow("device") << false;
    }

    // A FIFO would hold its pool thread in open() until a writer comes, out of reach of
    // cancelling; a device might never end. Should the task open the FIFO after all, the
    // pipe is released after a few seconds, so the test fails instead of hanging.
    void specialFileIsRefusedAtOnce()
    {
        QFETCH(bool, fifo);
        // /dev/null serves as the device row's character device.
        const QString path =
            fifo ? local.filePath(QStringLiteral("pipe.jpg")) : QStringLiteral("/dev/null");
        QVERIFY(!fifo || fixtures::makeFifo(path));
        const fixtures::PipeRelease release(path, 3000);
        // The plain server is shared, so only uploads started after this baseline count.
        const int startedBefore = plainServer->uploadsStarted();

        FtpUploaderCurl uploader;
        Recorder recorder(&uploader);
        configure(uploader, *plainServer);
        uploader.uploadFile(path, QString());

        // This 2 s wait ends before the pipe's 3 s release, so a task that opened the FIFO fails
        // this wait instead of finishing.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.results(), 1, 2000);
        const QList<UploadEvent> failures = recorder.of(UploadEvent::Failure, path);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().text, QStringLiteral("本地文件不是普通文件"));
        QTRY_COMPARE(uploadTasksOf(uploader), 0);
        // A refused special file must never reach the server.
        QCOMPARE(plainServer->uploadsStarted(), startedBefore);
        QVERIFY(!fifo || fixtures::isFifo(path));
    }

    void generatedRemotePaths_data()
    {
        QTest::addColumn<QString>("localPath");
        QTest::addColumn<int>("levels");  // -1: source folders off
        QTest::addColumn<QString>("folders");
        QTest::addColumn<QString>("suffix");

        // folders is the expected prefix. It is empty when source folders are off; otherwise it
        // holds the last `levels` folders, or "/root/" when none are taken ("zero levels" and
        // "file in the root").
        QTest::newRow("suffix keeps its case") << "/out/img.JPG" << -1 << ""
                                               << "JPG";
        QTest::newRow("no suffix ends in a dot") << "/out/README" << -1 << ""
                                                 << "";
        QTest::newRow("two levels") << "/photos/2024/trip/a.jpg" << 2 << "/2024/trip/"
                                    << "jpg";
        QTest::newRow("zero levels") << "/photos/2024/a.jpg" << 0 << "/root/"
                                     << "jpg";
        QTest::newRow("file in the root") << "/a.jpg" << 3 << "/root/"
                                          << "jpg";
        QTest::newRow("more levels than folders") << "/a/b.png" << 3 << "/a/"
                                                  << "png";
        QTest::newRow("non-ASCII folders") << "/图片/夏天/x.gif" << 1 << "/夏天/"
                                           << "gif";
    }

    void generatedRemotePaths()
    {
        QFETCH(QString, localPath);
        QFETCH(int, levels);
        QFETCH(QString, folders);
        QFETCH(QString, suffix);

        // Any level of 0 or more turns source folders on.
        const QString remote = FtpUploaderCurl::generatedRemotePath(localPath, levels >= 0, levels);
        QVERIFY2(remote.startsWith(folders), qPrintable(remote));
        const QString name = remote.mid(folders.size());
        const QRegularExpressionMatch match = generatedName.match(name);
        QVERIFY2(match.hasMatch(), qPrintable(remote));
        QCOMPARE(match.captured(2), suffix);
        // The stamp must parse with the same format the 17 digits stand for and be within five
        // seconds of now.
        const QDateTime stamp =
            QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMddhhmmsszzz"));
        QVERIFY(stamp.isValid());
        QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 5);
        // A second call in the same test must give another name.
        QVERIFY(FtpUploaderCurl::generatedRemotePath(localPath, levels >= 0, levels) != remote);
    }

    void setConfigNormalisesFolderAndPort_data()
    {
        QTest::addColumn<QString>("remoteDir");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("storedDir");
        QTest::addColumn<int>("storedPort");

        // An empty folder becomes "/" and a relative one gets a leading slash. A port that is not
        // a number, or that does not fit in an int like 99999999999, is stored as 0.
        QTest::newRow("empty folder, usual port") << ""
                                                  << "21"
                                                  << "/" << 21;
        QTest::newRow("relative folder, letters") << "pub"
                                                  << "ftp"
                                                  << "/pub" << 0;
        QTest::newRow("absolute folder, too large") << "/pub"
                                                    << "99999999999"
                                                    << "/pub" << 0;
    }

    void setConfigNormalisesFolderAndPort()
    {
        QFETCH(QString, remoteDir);
        QFETCH(QString, port);
        QFETCH(QString, storedDir);
        QFETCH(int, storedPort);

        FtpUploaderCurl uploader;
        uploader.setConfig(QStringLiteral("h"), port, QString(), QString(), remoteDir, QString(),
                           true, QStringLiteral("ftp"), QString(), false, QStringLiteral("none"),
                           QString(), QString());
        QCOMPARE(uploader.uploadSettings().remoteDir, storedDir);
        QCOMPARE(uploader.uploadSettings().port, storedPort);
    }

    void publicUrls_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("remoteDir");
        QTest::addColumn<QString>("remotePath");
        QTest::addColumn<QString>("url");

        QTest::newRow("root folder") << "https://cdn.example.com"
                                     << "/"
                                     << "a.jpg"
                                     << "https://cdn.example.com/a.jpg";
        // In the folder, backslashes become slashes and repeated slashes collapse, so
        // "\pub\\imgs\" gives "/pub/imgs".
        QTest::newRow("backslashes and doubled slashes")
            << "https://cdn.example.com/"
            << "\\pub\\\\imgs\\"
            << "a.jpg"
            << "https://cdn.example.com/pub/imgs/a.jpg";
        // A remote path that starts with a slash is used from the base URL on, without the folder.
        QTest::newRow("absolute path ignores the folder")
            << "https://cdn.example.com"
            << "/pub"
            << "/2024/trip/a.jpg"
            << "https://cdn.example.com/2024/trip/a.jpg";
        QTest::newRow("scheme in capitals is no scheme") << "HTTPS://cdn.example.com"
                                                         << "/"
                                                         << "a.jpg"
                                                         << "http://HTTPS://cdn.example.com/a.jpg";
        // Only one trailing slash of the base URL is removed, which leaves "//" before the folder,
        // while the folder's own doubled slash collapses.
        QTest::newRow("two trailing slashes lose one") << "http://cdn.example.com//"
                                                       << "/a//b/"
                                                       << "x.png"
                                                       << "http://cdn.example.com//a/b/x.png";
        // Without a base URL the ftp URL is built from host, port and folder; the user name and
        // password set below must not appear in it.
        QTest::newRow("no base url carries no login") << ""
                                                      << "/my photos"
                                                      << "x.png"
                                                      << "ftp://127.0.0.1:2121/my photos/x.png";
    }

    void publicUrls()
    {
        QFETCH(QString, baseUrl);
        QFETCH(QString, remoteDir);
        QFETCH(QString, remotePath);
        QFETCH(QString, url);

        FtpUploadSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = 2121;
        settings.username = QStringLiteral("someone");
        settings.password = QStringLiteral("p@ss word");
        settings.protocol = QStringLiteral("ftp");
        settings.remoteDir = remoteDir;
        settings.baseUrl = baseUrl;
        QCOMPARE(UploadTask::publicUrl(settings, remotePath), url);
    }
};

VEXTORA_CORE_TEST_MAIN(FtpUploaderTest)
#include "tst_ftpuploader.moc"
