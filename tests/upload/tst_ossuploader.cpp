/*
 * Runs the OSS uploader against the loopback HTTP fake and checks four things: what the fake
 * stored, how the object key and public URL come from the configuration, how failed PUTs are
 * re-sent, and how the per-upload log files are named and written. Each test builds a fresh
 * OssUploaderQt, attaches an UploadProbe that collects its success, failure and log signals,
 * configures it and calls uploadFile. Results arrive asynchronously, so every test polls with
 * QTRY_* for up to resultTimeoutMs. The fake and the temporary files folder come from
 * CloudUploadTestCase, whose shared check helpers hold the assertions common to the cloud
 * uploaders.
 */
#include "upload/OssUploadLogFile.h"
#include "upload/OssUploaderQt.h"
#include "CloudUploadTesting.h"
#include "HttpFakeFixture.h"
#include "TestMain.h"

#include <QTemporaryDir>

// The OSS uploader against the loopback fake, which checks every signature on its own and
// keeps the bytes it receives.
namespace {

const QString bucket = QStringLiteral("vextora-test");
const QString endpoint = QStringLiteral("oss-cn-hangzhou");
// Bucket, endpoint and service domain joined; the fake's request counts and records are looked up
// by this host.
const QString bucketHost = QStringLiteral("vextora-test.oss-cn-hangzhou.aliyuncs.com");
// Upper bound for each QTRY wait; a test that gets its result sooner moves on at once.
constexpr int resultTimeoutMs = 20000;

// Lines the code under test writes into the program's own log categories.
QStringList programLogLines;
// Handler that was active before recordProgramLog was installed; recordProgramLog forwards to it,
// so it must be set whenever recordProgramLog is the active handler.
QtMessageHandler previousHandler = nullptr;

// Keeps messages from the program's own log categories and forwards every message to the previous
// handler, so normal test output is unchanged.
void recordProgramLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // A null category counts as empty, so it never matches the prefix.
    if (QByteArray(context.category ? context.category : "").startsWith("vextora"))
        programLogLines << message;
    previousHandler(type, context, message);
}

}  // namespace

class OssUploaderTest : public CloudUploadTestCase
{
    Q_OBJECT

private:
    // Uses an empty upload path and custom domain, so keys land at the bucket root and URLs start
    // with bucketHost; the secret can be swapped to make the fake refuse the signature.
    void configure(OssUploaderQt& uploader, const QString& secret = HttpFakeFixture::ossKeySecret())
    {
        uploader.setConfig(endpoint, HttpFakeFixture::ossKeyId(), secret, bucket, "", "");
    }

private slots:
    // Each row gives the source file, the uploader settings and the URL base and key that the
    // upload is expected to produce.
    void uploadStoresIdenticalBytes_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("configuredEndpoint");
        QTest::addColumn<QString>("uploadPath");
        QTest::addColumn<bool>("useSourceDir");
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("customDomain");
        QTest::addColumn<QString>("urlBase");
        QTest::addColumn<QString>("expectedKey");

        const QString base = "http://" + bucketHost + "/";
        QTest::newRow("several hundred KiB")
            << "a.jpg" << 700 * 1024 << endpoint << "" << false << 1 << "" << base << "NAME.jpg";
        // Leading and trailing slashes of the upload path are expected to be dropped: "/my
        // photos/2024/" becomes the key prefix "my photos/2024/".
        QTest::newRow("upload path with spaces")
            << "b.png" << 1000 << endpoint << "/my photos/2024/" << false << 1 << "" << base
            << "my photos/2024/NAME.png";
        // With useSourceDir set, the upload path "ignored" must not appear: the last two source
        // folders form the prefix, and ".JPG" is expected lowercased.
        QTest::newRow("Chinese file and folder names")
            << "相册 一/海边 日落/图片 1.JPG" << 5000 << endpoint << "ignored" << true << 2 << ""
            << base << "相册 一/海边 日落/NAME.jpg";
        QTest::newRow("folder names with # ? and %")
            << "c#1/50% off?/d.jpg" << 100 << endpoint << "" << true << 2 << "" << base
            << "c#1/50% off?/NAME.jpg";
        // An endpoint that already carries the service domain must not get it twice in the host.
        QTest::newRow("endpoint with the service domain")
            << "e.gif" << 10 << "oss-cn-shanghai.aliyuncs.com"
            << "" << false << 1 << ""
            << "http://vextora-test.oss-cn-shanghai.aliyuncs.com/"
            << "NAME.gif";
        QTest::newRow("custom domain without scheme")
            << "f.jpg" << 10 << endpoint << "" << false << 1 << "cdn.example.com/"
            << "http://cdn.example.com/"
            << "NAME.jpg";
        QTest::newRow("custom domain with https")
            << "g.jpg" << 10 << endpoint << "" << false << 1 << "https://img.example.com"
            << "https://img.example.com/"
            << "NAME.jpg";
    }

    void uploadStoresIdenticalBytes()
    {
        QFETCH(QString, relativePath);
        QFETCH(int, size);
        QFETCH(QString, configuredEndpoint);
        QFETCH(QString, uploadPath);
        QFETCH(bool, useSourceDir);
        QFETCH(int, levels);
        QFETCH(QString, customDomain);
        QFETCH(QString, urlBase);
        QFETCH(QString, expectedKey);

        const QByteArray bytes = patternBytes(size, uint(size));
        const QString path = writeTestFile(files->path(), relativePath, bytes);
        OssUploaderQt uploader;
        UploadProbe probe(&uploader);
        uploader.setConfig(configuredEndpoint, HttpFakeFixture::ossKeyId(),
                           HttpFakeFixture::ossKeySecret(), bucket, uploadPath, customDomain);
        uploader.setUseSourceDir(useSourceDir, levels);
        uploader.uploadFile(path, "");

        QTRY_COMPARE_WITH_TIMEOUT(probe.totalResults(), 1, resultTimeoutMs);
        // Strips any service domain and appends it once, so "oss-cn-hangzhou" and
        // "oss-cn-shanghai.aliyuncs.com" both yield a single ".aliyuncs.com" suffix.
        const QString storeHost =
            bucket + '.' + QString(configuredEndpoint).remove(".aliyuncs.com") + ".aliyuncs.com";
        QJsonObject put;
        // Also copies the fake's record of the PUT into put for the TLS check below.
        checkStoredOnce(probe, *fake, path, bytes, storeHost, urlBase, expectedKey, &put);
        // A failed QCOMPARE inside the helper returns only from the helper, so this check stops
        // the test before it reads a success URL that may not exist.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!put["tls"].toBool());
        const QString url = probe.successes.value(path).value(0);

        // One log file per upload, naming the local file and the public URL.
        const QString logLine = probe.logLines.filter("[OSS]上传日志已写入: ").value(0);
        QFile log(logLine.mid(QString("[OSS]上传日志已写入: ").size()));
        QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(logLine));
        const QString logText = QString::fromUtf8(log.readAll());
        QVERIFY(logText.contains("本地文件路径: " + path + "\n"));
        QVERIFY(logText.contains("远程URL: " + url + "\n"));
    }

    void resendsAndFailures_data()
    {
        // The fake is told to answer failCount requests with failStatus; expectedPuts counts the
        // PUTs the fake should see.
        QTest::addColumn<QString>(
            "setup");  // "fake", "drop", "wrong secret", "missing file" or "refused"
        QTest::addColumn<int>("failCount");
        QTest::addColumn<int>("failStatus");
        QTest::addColumn<int>("expectedPuts");  // negative: at least that many
        QTest::addColumn<QString>(
            "expectedFailure");  // regular expression; empty: success expected

        QTest::newRow("first attempt stored") << "fake" << 0 << 0 << 1 << "";
        // One first attempt plus up to three re-sends: two 500 replies, then a stored third PUT.
        QTest::newRow("two errors, then stored") << "fake" << 2 << 500 << 3 << "";
        QTest::newRow("three errors, then stored") << "fake" << 3 << 503 << 4 << "";
        // Four failures use up all four attempts; the message still reads "(3/3)" because it
        // counts re-sends.
        QTest::newRow("server error every time")
            << "fake" << 4 << 500 << 4 << "^上传失败\\(3/3\\): .*Internal Server Error$";
        QTest::newRow("403 every time")
            << "fake" << 4 << 403 << 4 << "^上传失败\\(3/3\\): .*Forbidden$";
        QTest::newRow("signature refused")
            << "wrong secret" << 0 << 0 << 4 << "^上传失败\\(3/3\\): .*Forbidden$";
        // The network stack re-sends a request on a dropped connection by itself as well.
        QTest::newRow("connection dropped every time")
            << "drop" << 20 << 0 << -4 << "^上传失败\\(3/3\\): .+";
        // The file is never opened, so no PUT goes out.
        QTest::newRow("missing local file") << "missing file" << 0 << 0 << 0 << "^无法打开文件: .+";
        QTest::newRow("proxy refuses the connection")
            << "refused" << 0 << 0 << 0 << "^上传失败\\(3/3\\): .+";
    }

    void resendsAndFailures()
    {
        QFETCH(QString, setup);
        QFETCH(int, failCount);
        QFETCH(int, failStatus);
        QFETCH(int, expectedPuts);
        QFETCH(QString, expectedFailure);

        // Arranges the fake or the local file for the named setup and returns the local path to
        // upload.
        const QString path = prepareScenario(setup, failCount, failStatus);

        OssUploaderQt uploader;
        UploadProbe probe(&uploader);
        QSignalSpy errors(&uploader, &OssUploaderQt::uploadError);
        configure(uploader,
                  setup == "wrong secret" ? "not-the-secret" : HttpFakeFixture::ossKeySecret());
        uploader.uploadFile(path, "");

        QTRY_COMPARE_WITH_TIMEOUT(probe.totalResults(), 1, resultTimeoutMs);
        // Each upload ends in exactly one result, never both a success and a failure.
        QCOMPARE(probe.resultCount(path), 1);
        if (expectedPuts >= 0)
            QCOMPARE(fake->requestCount(bucketHost, "PUT"), expectedPuts);
        else
            QVERIFY(fake->requestCount(bucketHost, "PUT") >= -expectedPuts);
        if (expectedFailure.isEmpty()) {
            QCOMPARE(probe.successes.value(path).size(), 1);
            // Every failed attempt that is re-sent emits one uploadError, so two failures and then
            // a stored PUT give two errors.
            QCOMPARE(errors.size(), failCount);
        } else {
            const QString message = probe.failures.value(path).value(0);
            QVERIFY2(QRegularExpression(expectedFailure).match(message).hasMatch(),
                     qPrintable(message));
            // One failure log line is expected per failed attempt, four in all; a missing file
            // fails before any attempt and logs none.
            QCOMPARE(probe.logLinesStartingWith("[OSS]上传失败: "),
                     setup == "missing file" ? 0 : 4);
        }
        // Every attempt of one upload goes to the same object.
        const QJsonArray puts = fake->requests(bucketHost);
        // The fake's path for each PUT must equal the first one, so a re-send never creates a
        // second object.
        for (const QJsonValue& put : puts)
            QCOMPARE(put["path"].toString(), puts[0]["path"].toString());
    }

    // A failed upload speaks only through its logMessage lines and its failure signal; the
    // window writes those into the log, so the uploader adds no line of its own.
    void failureSpeaksOnlyThroughSignals()
    {
        // Four 500 replies use up every attempt, so this upload ends in failure.
        const QString path = prepareScenario("fake", 4, 500);
        OssUploaderQt uploader;
        UploadProbe probe(&uploader);
        configure(uploader);
        programLogLines.clear();
        // Installed just before the upload and restored as soon as its result arrives, so only
        // lines from this upload are recorded.
        previousHandler = qInstallMessageHandler(recordProgramLog);
        uploader.uploadFile(path, "");
        QTRY_COMPARE_WITH_TIMEOUT(probe.totalResults(), 1, resultTimeoutMs);
        qInstallMessageHandler(previousHandler);
        QCOMPARE(probe.failures.value(path).size(), 1);
        QCOMPARE(probe.logLinesStartingWith("[OSS]上传失败: "), 4);
        // Nothing may reach the program's log categories; the signals are the uploader's only
        // output.
        QCOMPARE(programLogLines, QStringList());
    }

    // Cancelled uploads are neither re-sent nor reported, and the uploader stays usable.
    void cancelAllEndsUploadsSilently()
    {
        // Set before the three uploads start, so it applies to their requests.
        fake->stallNext(3, 2000);
        OssUploaderQt uploader;
        UploadProbe probe(&uploader);
        QSignalSpy errors(&uploader, &OssUploaderQt::uploadError);
        configure(uploader);
        startThreeUploads(uploader, *fake, files->path(), bucketHost);
        checkCancelAllIsSilent(uploader, probe, *fake, files->path(), bucketHost);
        QCOMPARE(errors.size(), 0);
    }

    // Twenty uploads at once, some re-sent, some without a file: each path gets one result.
    void twentyAtOnceEachOneResult()
    {
        OssUploaderQt uploader;
        UploadProbe probe(&uploader);
        configure(uploader);
        checkTwentyAtOnce(uploader, probe, *fake, files->path(), bucketHost,
                          "http://" + bucketHost + "/", 6);
    }

    void specialFileIsRefusedAtOnce_data() { addSpecialFileRows(); }

    // Never opened on the GUI thread, where a FIFO would wait for a writer for ever.
    void specialFileIsRefusedAtOnce()
    {
        QFETCH(QString, setup);
        const QString path = prepareScenario(setup, 0, 0);
        OssUploaderQt uploader;
        UploadProbe probe(&uploader);
        configure(uploader);
        checkRefusedAtOnce(uploader, probe, *fake, bucketHost, path, "无法打开文件: 不是普通文件");
    }

    // Two log files of the same second never share a name.
    void logFileNamesNeverCollide()
    {
        QTemporaryDir folder;
        // One fixed stamp makes every name fall in the same second, so only the counter tells them
        // apart.
        const QString stamp = "20261210111815";
        QFile first;
        QFile second;
        QFile wrapped;
        // The last argument is the counter's starting value; the three names show it wrapping to
        // 0000 and then 0001.
        QVERIFY(openUniqueLogFile(first, folder.path(), stamp, 0x270f));
        QVERIFY(openUniqueLogFile(second, folder.path(), stamp, 0x270f));
        QVERIFY(openUniqueLogFile(wrapped, folder.path(), stamp, 0x270f));
        QCOMPARE(QFileInfo(first).fileName(), QString("20261210111815-270f.log"));
        QCOMPARE(QFileInfo(second).fileName(), QString("20261210111815-0000.log"));
        QCOMPARE(QFileInfo(wrapped).fileName(), QString("20261210111815-0001.log"));

        QStringList paths;
        // Thirty writes in quick succession must all get distinct names; the logs folder does not
        // exist beforehand, yet each write must succeed.
        for (int i = 0; i < 30; ++i) {
            QString path;
            QString error;
            QVERIFY2(writeOssUploadLog(folder.path() + "/logs", {QString("upload %1").arg(i)},
                                       &path, &error),
                     qPrintable(error));
            paths.append(path);
        }
        QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), 30);
        QFile last(paths.last());
        QVERIFY(last.open(QIODevice::ReadOnly));
        // The file holds each given line followed by a newline.
        QCOMPARE(last.readAll(), QByteArray("upload 29\n"));
    }

    void logFileInAFileIsReported()
    {
        QTemporaryDir folder;
        // A regular file named "logs" takes the place of the folder, so the log folder cannot be
        // created.
        QFile blocker(folder.filePath("logs"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString path;
        QString error;
        QVERIFY(!writeOssUploadLog(blocker.fileName(), {"x"}, &path, &error));
        QVERIFY(!error.isEmpty());
        // Even on failure the intended path is reported, inside the blocked folder.
        QVERIFY(path.startsWith(blocker.fileName() + "/"));
    }
};

VEXTORA_CORE_TEST_MAIN(OssUploaderTest)
#include "tst_ossuploader.moc"
