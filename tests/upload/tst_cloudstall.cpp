// The OSS and COS uploaders against a loopback server that stalls at each step of an upload:
// it reads the request and falls silent, stops reading the body half-way, or starts an answer
// and never ends it. A stalled attempt fails after the inactivity limit and goes through the
// uploader's own re-send rules, so every upload ends in exactly one result; transfers that
// keep moving, however slowly, are never cut. The limit is shortened here; the uploaders
// keep 60 s.
#include "upload/CosUploaderQt.h"
#include "upload/OssUploaderQt.h"
#include "upload/TransferTimeout.h"
#include "CloudUploadTesting.h"
#include "HttpFakeFixture.h"
#include "TestMain.h"

namespace {

const QString ossBucketHost = QStringLiteral("vextora-test.oss-cn-hangzhou.aliyuncs.com");
const QString cosBucketHost = QStringLiteral("vextora-1250000000.cos.ap-guangzhou.myqcloud.com");
const QString timeoutWords = QStringLiteral("传输超时");
constexpr int stallLimitMs = 500;
constexpr int resultTimeoutMs = 60000;

// A body larger than what loopback socket buffers take in at once, so a server that stops
// reading really stops the upload half-way. (Over TLS the network stack buffers the rest of
// the body itself and reports it sent, so there the stall shows once all of it is buffered.)
constexpr int bodyPastSocketBuffers = 8 * 1024 * 1024;

}  // namespace

class CloudStallTest : public CloudUploadTestCase
{
    Q_OBJECT

    // One uploader of the kind the case names, configured for the fake.
    struct Store
    {
        OssUploaderQt oss;
        CosUploaderQt cos;
        bool isOss;
        QString host;
        std::unique_ptr<UploadProbe> probe;

        explicit Store(const QString& kind, int limitMs) : isOss(kind == "oss")
        {
            host = isOss ? ossBucketHost : cosBucketHost;
            oss.setConfig("oss-cn-hangzhou", HttpFakeFixture::ossKeyId(),
                          HttpFakeFixture::ossKeySecret(), "vextora-test", "", "");
            cos.setConfig(HttpFakeFixture::cosSecretId(), HttpFakeFixture::cosSecretKey(),
                          "vextora-1250000000", "ap-guangzhou", "", "");
            oss.setInactivityLimit(limitMs);
            cos.setInactivityLimit(limitMs);
            probe =
                isOss ? std::make_unique<UploadProbe>(&oss) : std::make_unique<UploadProbe>(&cos);
        }
        void upload(const QString& path)
        {
            if (isOss)
                oss.uploadFile(path, "");
            else
                cos.uploadFile(path, "");
        }
    };

private slots:
    void defaultLimitIsOneMinute() { QCOMPARE(UploadInactivityLimitMs, 60000); }

    void stalledAttemptsFailAndAreResent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("heldAttempts");
        for (const char* kind : {"oss", "cos"}) {
            for (const char* step : {"silence", "stop_reading", "endless_reply"}) {
                // One stalled attempt: the re-send succeeds. Every attempt stalled: one failure.
                QTest::addRow("%s %s once", kind, step) << kind << step << 1;
                QTest::addRow("%s %s always", kind, step) << kind << step << 4;
            }
        }
    }

    void stalledAttemptsFailAndAreResent()
    {
        QFETCH(QString, kind);
        QFETCH(QString, step);
        QFETCH(int, heldAttempts);

        Store store(kind, stallLimitMs);
        const int size = step == "stop_reading" ? bodyPastSocketBuffers : 4096;
        const QByteArray bytes = patternBytes(size, 3);
        const QString path = writeTestFile(files->path(), "stalled.jpg", bytes);
        fake->holdNext(heldAttempts, step, store.host);
        store.upload(path);

        QTRY_COMPARE_WITH_TIMEOUT(store.probe->resultCount(path), 1, resultTimeoutMs);
        QVERIFY2(store.probe->logLines.filter(timeoutWords).size() >= 1,
                 qPrintable(store.probe->logLines.join('\n')));
        if (heldAttempts == 1) {
            QCOMPARE(store.probe->successes.value(path).size(), 1);
            QCOMPARE(fake->requestCount(store.host, "PUT"), 2);
            const QString url = store.probe->successes.value(path).first();
            QCOMPARE(fake->objectBytes(store.host, QUrl(url).path().mid(1)), bytes);
        } else {
            QCOMPARE(store.probe->failures.value(path).size(), 1);
            QVERIFY2(store.probe->failures.value(path).first().contains(timeoutWords),
                     qPrintable(store.probe->failures.value(path).first()));
            QCOMPARE(fake->requestCount(store.host, "PUT"), 4);
        }
        // Nothing more comes: no late re-send, no second result.
        QTest::qWait(3 * stallLimitMs);
        QCOMPARE(store.probe->totalResults(), 1);
        QCOMPARE(fake->requestCount(store.host, "PUT"), heldAttempts == 1 ? 2 : 4);
    }

    // Slower than the limit as a whole, but no pause as long as the limit: one attempt, success.
    void movingTransfersAreNeverCut_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<int>("pauseMs");
        for (const char* kind : {"oss", "cos"}) {
            // About 6.4 s of reading the body, 256 KiB every 100 ms.
            QTest::addRow("%s body read slowly", kind)
                << kind << "slow_read" << 16 * 1024 * 1024 << 256 * 1024 << 100;
            // An answer that trickles in over about 6 s.
            QTest::addRow("%s answer sent slowly", kind)
                << kind << "slow_reply" << 4096 << 64 << 400;
        }
    }

    void movingTransfersAreNeverCut()
    {
        QFETCH(QString, kind);
        QFETCH(QString, how);
        QFETCH(int, size);
        QFETCH(int, pieceBytes);
        QFETCH(int, pauseMs);

        // Far above every pause, so a loaded machine's scheduling hiccups never look like a stall.
        constexpr int limitMs = 5000;
        Store store(kind, limitMs);
        const QByteArray bytes = patternBytes(size, 5);
        const QString path = writeTestFile(files->path(), "slow.jpg", bytes);
        fake->paceNext(1, how, pieceBytes, pauseMs, store.host);
        QElapsedTimer clock;
        clock.start();
        store.upload(path);

        QTRY_COMPARE_WITH_TIMEOUT(store.probe->resultCount(path), 1, resultTimeoutMs);
        QVERIFY2(store.probe->failures.isEmpty(),
                 qPrintable(store.probe->failures.value(path).join(' ')));
        QCOMPARE(fake->requestCount(store.host, "PUT"), 1);
        // The transfer really outlasted the limit.
        QVERIFY(clock.elapsed() > limitMs);
    }
};

VEXTORA_CORE_TEST_MAIN(CloudStallTest)
#include "tst_cloudstall.moc"
