/*
 * Runs the COS uploader against the loopback HTTPS fake and checks the fake's record of each
 * request. Each test builds a CosUploaderQt and attaches an UploadProbe, which collects every
 * success, failure and log line per path. It then configures the uploader with the fixture's
 * credentials and the bucket and region below, starts one or more uploads and waits up to
 * resultTimeoutMs for the probe's results. Shared checks from CloudUploadTestCase then compare
 * those results with what the fake stored. Each data function adds columns in the same order as
 * the QFETCH lines of its test slot.
 */
#include "upload/CosUploaderQt.h"
#include "CloudUploadTesting.h"
#include "HttpFakeFixture.h"
#include "TestMain.h"

#include <QTemporaryDir>

// The COS uploader against the loopback fake over HTTPS, which checks every signature on its
// own and keeps the bytes it receives.
namespace {

const QString bucket = QStringLiteral("vextora-1250000000");
const QString region = QStringLiteral("ap-guangzhou");
// The host name that every request count, stored-object check and expected URL below is looked up
// under.
const QString bucketHost = QStringLiteral("vextora-1250000000.cos.ap-guangzhou.myqcloud.com");
// An upper bound for every QTRY wait. Three re-sends about a second apart still finish well inside
// it.
constexpr int resultTimeoutMs = 20000;

}  // namespace

class CosUploaderTest : public CloudUploadTestCase
{
    Q_OBJECT

private:
    // The secret key defaults to the fixture's own. Passing any other key makes the fake reject
    // the signature. Upload path and custom domain stay empty, so keys are bare generated names
    // and URLs use the bucket host.
    void configure(CosUploaderQt& uploader,
                   const QString& secretKey = HttpFakeFixture::cosSecretKey())
    {
        uploader.setConfig(HttpFakeFixture::cosSecretId(), secretKey, bucket, region, "", "");
    }

private slots:
    void uploadStoresIdenticalBytes_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("uploadPath");
        QTest::addColumn<bool>("useSourceDir");
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("customDomain");
        QTest::addColumn<QString>("urlBase");
        QTest::addColumn<QString>("expectedKey");
        QTest::addColumn<QString>("contentType");

        // The URL prefix expected whenever no custom domain is set.
        const QString base = "https://" + bucketHost + "/";
        // NAME in expectedKey stands for the generated file name. The .PNG and .JPG rows show that
        // the key's suffix is lower-cased and that the content type follows from it.
        QTest::newRow("several hundred KiB")
            << "a.jpg" << 700 * 1024 << "" << false << 1 << "" << base << "NAME.jpg"
            << "image/jpeg";
        // "images/" must not give a doubled slash before the name.
        QTest::newRow("upload path ending in a slash")
            << "b.PNG" << 1000 << "images/" << false << 1 << "" << base << "images/NAME.png"
            << "image/png";
        QTest::newRow("upload path with spaces") << "b.gif" << 1000 << "my photos/2024" << false
                                                 << 1 << "" << base << "my photos/2024/NAME.gif"
                                                 << "image/gif";
        // With source folders on and two levels, the last two folders of the relative path are put
        // after the upload path; the file's own name is still replaced by a generated one.
        QTest::newRow("Chinese folders under the upload path")
            << "相册 一/海边 日落/图片 1.JPG" << 5000 << "up" << true << 2 << "" << base
            << "up/相册 一/海边 日落/NAME.jpg"
            << "image/jpeg";
        // The leading slash of the upload path is not stripped, so the key itself starts with
        // "/lead/".
        QTest::newRow("leading slash kept")
            << "c.jpg" << 10 << "/lead" << false << 1 << "" << base << "/lead/NAME.jpg"
            << "image/jpeg";
        // A file with no suffix still gets a trailing dot in its key and is sent as
        // application/octet-stream.
        QTest::newRow("no suffix") << "README" << 10 << "" << false << 1 << "" << base << "NAME."
                                   << "application/octet-stream";
        QTest::newRow("custom domain without scheme, trailing slash")
            << "d.jpg" << 10 << "" << false << 1 << "cdn.example.com/"
            << "https://cdn.example.com/"
            << "NAME.jpg"
            << "image/jpeg";
        QTest::newRow("custom domain with http")
            << "e.jpg" << 10 << "" << false << 1 << "http://img.example.com"
            << "http://img.example.com/"
            << "NAME.jpg"
            << "image/jpeg";
    }

    void uploadStoresIdenticalBytes()
    {
        QFETCH(QString, relativePath);
        QFETCH(int, size);
        QFETCH(QString, uploadPath);
        QFETCH(bool, useSourceDir);
        QFETCH(int, levels);
        QFETCH(QString, customDomain);
        QFETCH(QString, urlBase);
        QFETCH(QString, expectedKey);
        QFETCH(QString, contentType);

        const QByteArray bytes = patternBytes(size, uint(size) + 1);
        const QString path = writeTestFile(files->path(), relativePath, bytes);
        CosUploaderQt uploader;
        UploadProbe probe(&uploader);
        uploader.setConfig(HttpFakeFixture::cosSecretId(), HttpFakeFixture::cosSecretKey(), bucket,
                           region, uploadPath, customDomain);
        uploader.setUseSourceDir(useSourceDir, levels);
        // An empty remote name leaves the key to the uploader, which is why expectedKey uses NAME.
        uploader.uploadFile(path, "");

        // Exactly one result must have arrived before the stored object is examined.
        QTRY_COMPARE_WITH_TIMEOUT(probe.totalResults(), 1, resultTimeoutMs);
        QJsonObject put;
        // put is filled with the fake's record of the PUT, used for the TLS, path and header
        // checks below.
        checkStoredOnce(probe, *fake, path, bytes, bucketHost, urlBase, expectedKey, &put);
        // checkStoredOnce reports through QTest rather than by return value, so the slot must stop
        // here instead of reading an unfilled record.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(put["tls"].toBool());
        // The whole key travels as one encoded path segment.
        QVERIFY(!put["raw_path"].toString().mid(1).contains('/'));
        QCOMPARE(HttpFakeFixture::header(put, "Content-Type"), contentType);
        // The secret key must not show up in any log line.
        QVERIFY(!probe.logLines.join('\n').contains(HttpFakeFixture::cosSecretKey()));
    }

    void retriesAndFailures_data()
    {
        QTest::addColumn<QString>(
            "setup");  // "fake", "wrong key", "missing file", "empty file" or "refused"
        QTest::addColumn<int>("failCount");
        QTest::addColumn<int>("failStatus");
        QTest::addColumn<int>("expectedPuts");
        QTest::addColumn<QString>(
            "expectedFailure");  // regular expression; empty: success expected

        // Two 500s and then a success give three PUTs and no failure.
        QTest::newRow("two errors, then stored") << "fake" << 2 << 500 << 3 << "";
        // Four 403s use up the first try and all three re-sends. Four PUTs are seen, and the
        // failure text carries the last status.
        QTest::newRow("403 every time") << "fake" << 4 << 403 << 4 << "^HTTP 403: .*Forbidden$";
        // The fake rejects every signature made with "not-the-key", so this row ends like the 403
        // row without any failNext.
        QTest::newRow("signature refused")
            << "wrong key" << 0 << 0 << 4 << "^HTTP 403: .*Forbidden$";
        // Problems with the local file are reported before any request, so no PUT reaches the
        // fake.
        QTest::newRow("missing local file")
            << "missing file" << 0 << 0 << 0 << "^文件不存在: .*/gone\\.jpg$";
        QTest::newRow("empty local file")
            << "empty file" << 0 << 0 << 0 << "^文件为空: .*/photo\\.jpg$";
        // Status 0 marks a failure at the connection level, where no HTTP answer exists.
        QTest::newRow("proxy refuses the connection") << "refused" << 0 << 0 << 0 << "^HTTP 0: .+";
    }

    void retriesAndFailures()
    {
        QFETCH(QString, setup);
        QFETCH(int, failCount);
        QFETCH(int, failStatus);
        QFETCH(int, expectedPuts);
        QFETCH(QString, expectedFailure);

        // prepareScenario arranges the fake or the local file for the row and returns the path to
        // upload.
        const QString path = prepareScenario(setup, failCount, failStatus);

        CosUploaderQt uploader;
        UploadProbe probe(&uploader);
        configure(uploader, setup == "wrong key" ? "not-the-key" : HttpFakeFixture::cosSecretKey());
        uploader.uploadFile(path, "");

        QTRY_COMPARE_WITH_TIMEOUT(probe.totalResults(), 1, resultTimeoutMs);
        QCOMPARE(probe.resultCount(path), 1);
        // Only PUTs to the bucket host count, so a refused connection shows zero.
        QCOMPARE(fake->requestCount(bucketHost, "PUT"), expectedPuts);
        if (expectedFailure.isEmpty()) {
            QCOMPARE(probe.successes.value(path).size(), 1);
        } else {
            const QString message = probe.failures.value(path).value(0);
            QVERIFY2(QRegularExpression(expectedFailure).match(message).hasMatch(),
                     qPrintable(message));
        }
        // A refused connection never reaches the fake but is retried all the same.
        const int attempts = setup == "refused" ? 4 : expectedPuts;
        // Every attempt that is followed by another logs one retry line. "two errors" gives 3
        // attempts and 2 lines; the local-file rows give qMax(0, 0 - 1) = 0.
        QCOMPARE(probe.logLinesStartingWith("[COS] 上传失败，重试 "), qMax(0, attempts - 1));

        // Re-sends go to the same object, about a second after the failure before them
        // (a coarse timer may fire up to 5% early).
        const QJsonArray puts = fake->requests(bucketHost);
        // Starting at 1 compares each re-send with both the first request and the one just before
        // it.
        for (int i = 1; i < puts.size(); ++i) {
            QCOMPARE(puts[i]["path"].toString(), puts[0]["path"].toString());
            const double gap = puts[i]["time"].toDouble() - puts[i - 1]["time"].toDouble();
            // The 0.9 lower bound leaves room below the one-second delay; 3.0 rejects a delay far
            // longer than a second.
            QVERIFY2(gap >= 0.9 && gap < 3.0, qPrintable(QString::number(gap)));
        }
    }

    // A cancelled upload reports nothing and is not sent again, whether its request is in
    // flight or its re-send is waiting on the timer.
    void cancelAllEndsUploadsSilently_data()
    {
        QTest::addColumn<bool>("waitingForRetry");
        QTest::newRow("request in flight") << false;
        QTest::newRow("re-send waiting") << true;
    }

    void cancelAllEndsUploadsSilently()
    {
        QFETCH(bool, waitingForRetry);
        // Three failures park all three uploads on the retry timer, while three stalled requests
        // keep all three in flight when cancelAll comes.
        if (waitingForRetry)
            fake->failNext(3, 500);
        else
            fake->stallNext(3, 2500);
        CosUploaderQt uploader;
        UploadProbe probe(&uploader);
        configure(uploader);
        startThreeUploads(uploader, *fake, files->path(), bucketHost);
        if (waitingForRetry)
            QTRY_COMPARE_WITH_TIMEOUT(probe.logLinesStartingWith("[COS] 上传失败，重试 1/3"), 3,
                                      resultTimeoutMs);
        checkCancelAllIsSilent(uploader, probe, *fake, files->path(), bucketHost);
    }

    // Twenty uploads at once, some retried, some without a file: each path gets one result.
    void twentyAtOnceEachOneResult()
    {
        CosUploaderQt uploader;
        UploadProbe probe(&uploader);
        configure(uploader);
        checkTwentyAtOnce(uploader, probe, *fake, files->path(), bucketHost,
                          "https://" + bucketHost + "/", 5);
    }

    // The rows come from the shared base class, so every uploader's test covers the same kinds of
    // special file.
    void specialFileIsRefusedAtOnce_data() { addSpecialFileRows(); }

    // Never opened on the GUI thread, where a FIFO would wait for a writer for ever.
    void specialFileIsRefusedAtOnce()
    {
        QFETCH(QString, setup);
        const QString path = prepareScenario(setup, 0, 0);
        CosUploaderQt uploader;
        UploadProbe probe(&uploader);
        configure(uploader);
        // The expected failure is the fixed prefix followed by the full path.
        checkRefusedAtOnce(uploader, probe, *fake, bucketHost, path, "不是普通文件: " + path);
    }
};

VEXTORA_CORE_TEST_MAIN(CosUploaderTest)
#include "tst_cosuploader.moc"
