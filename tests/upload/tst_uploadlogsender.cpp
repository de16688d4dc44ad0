/*
 * Checks the UploadLogSender singleton against the loopback fake, which plays the web service over
 * HTTPS. Each call to sendUploadLog must produce one URL-encoded form POST to the service address,
 * or none when the token or URL is empty. A failed post is repeated a limited number of times, and
 * each call ends in one success or failure signal. SenderSpies counts those signals per image URL.
 * The fake is started once, cleared before each test, and keeps every request with its method,
 * host, TLS flag, headers, decoded form, raw body and arrival time. Those records are compared
 * once the result signal arrives.
 */
#include "core/ServiceUrl.h"
#include "upload/UploadLogSender.h"
#include "HttpFakeFixture.h"
#include "TestMain.h"

#include <QRegularExpression>

// The upload record against the loopback fake playing the web service over HTTPS.
namespace {

const QString recordPath = QStringLiteral("/save_image_log.php");
constexpr int resultTimeoutMs = 20000;

// Created inside each test, so signals from earlier tests are not counted; both signals carry the
// image URL as their first argument.
struct SenderSpies
{
    QSignalSpy success{UploadLogSender::instance(), &UploadLogSender::logSendSuccess};
    QSignalSpy failed{UploadLogSender::instance(), &UploadLogSender::logSendFailed};

    // Counts successes and failures together, since either one ends that URL's upload record.
    int resultsFor(const QString& imageUrl) const
    {
        int count = 0;
        for (const auto& args : success)
            count += args.at(0).toString() == imageUrl ? 1 : 0;
        for (const auto& args : failed)
            count += args.at(0).toString() == imageUrl ? 1 : 0;
        return count;
    }
};

}  // namespace

class UploadLogSenderTest : public QObject
{
    Q_OBJECT

private:
    // Lives for the whole test case; each test sends to the same fake.
    std::unique_ptr<HttpFakeFixture> fake;

private slots:
    void initTestCase()
    {
        fake = std::make_unique<HttpFakeFixture>();
        QVERIFY2(fake->isRunning(), qPrintable(fake->errorText()));
    }

    // Clears recorded requests, queued failures and set replies, so every test sees only its own
    // posts.
    void init() { fake->reset(); }

    void cleanupTestCase() { fake.reset(); }

    void endpointIsTheServiceAddress()
    {
        QCOMPARE(UploadLogSender::instance()->endpoint(), serviceUrl("/save_image_log.php"));
    }

    // Every value reaches the service exactly as given, "+" included, decoded the way a
    // form-reading service decodes it.
    void formValuesArriveIntact_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("imageUrl");
        QTest::addColumn<QString>("uploadTime");
        QTest::addColumn<QString>("uploadMethod");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<QString>("sizeText");

        // A raw "+" in a form body decodes as a space, so the token and URL must arrive with their
        // plus signs intact.
        QTest::newRow("plus signs in token and URL") << "ab+cd/ef=="
                                                     << "https://cdn.example.com/a+b c.jpg?x=1&y=2"
                                                     << "2026-12-10 11:18:15"
                                                     << "oss" << qint64(1536) << "1536";
        QTest::newRow("Chinese and reserved characters")
            << "令牌%20;#"
            << "https://b.cos.ap-guangzhou.myqcloud.com/相册/图 1.png"
            << "2026-01-02 03:04:05"
            << "腾讯云 COS" << qint64(5368709120) << "5368709120";
        QTest::newRow("zero size") << "t"
                                   << "http://x.example/0.jpg"
                                   << "2026-12-10 00:00:00"
                                   << "ftp" << qint64(0) << "0";
    }

    void formValuesArriveIntact()
    {
        QFETCH(QString, token);
        QFETCH(QString, imageUrl);
        QFETCH(QString, uploadTime);
        QFETCH(QString, uploadMethod);
        QFETCH(qint64, fileSize);
        QFETCH(QString, sizeText);

        SenderSpies spies;
        UploadLogSender::instance()->sendUploadLog(token, imageUrl, uploadTime, uploadMethod,
                                                   fileSize);
        QTRY_COMPARE_WITH_TIMEOUT(spies.resultsFor(imageUrl), 1, resultTimeoutMs);
        QCOMPARE(spies.success.size(), 1);

        const QJsonArray posts = fake->requests(recordPath);
        QCOMPARE(posts.size(), 1);
        const QJsonObject post = posts[0].toObject();
        QCOMPARE(post["method"].toString(), QString("POST"));
        // The post must reach the host of the service address, so the record is sent to the
        // service and nowhere else.
        QCOMPARE(post["host"].toString(), QUrl(serviceUrl(nullptr)).host());
        QVERIFY(post["tls"].toBool());
        QCOMPARE(HttpFakeFixture::header(post, "Content-Type"),
                 QString("application/x-www-form-urlencoded"));
        const QJsonObject form = post["form"].toObject();
        // Exactly five fields, with no extra ones.
        QCOMPARE(form.keys().size(), 5);
        QCOMPARE(form["token"].toString(), token);
        QCOMPARE(form["image_url"].toString(), imageUrl);
        QCOMPARE(form["upload_time"].toString(), uploadTime);
        QCOMPARE(form["upload_method"].toString(), uploadMethod);
        QCOMPARE(form["file_size"].toString(), sizeText);
        // The pairs go out in this order.
        const QByteArray body = QByteArray::fromBase64(post["body_b64"].toString().toLatin1());
        QVERIFY2(
            QRegularExpression(
                "^token=[^&]*&image_url=[^&]*&upload_time=[^&]*&upload_method=[^&]*&file_size=\\d+$")
                .match(QString::fromLatin1(body))
                .hasMatch(),
            body.constData());
    }

    void emptyTokenOrUrlSendsNothing()
    {
        SenderSpies spies;
        // An empty token or an empty URL sends nothing and emits no signal; the single recorded
        // post shows that only the third call went out.
        UploadLogSender::instance()->sendUploadLog("", "https://x.example/1.jpg", "t", "oss", 1);
        UploadLogSender::instance()->sendUploadLog("token", "", "t", "oss", 1);
        UploadLogSender::instance()->sendUploadLog("token", "https://x.example/2.jpg", "t", "oss",
                                                   1);
        QTRY_COMPARE_WITH_TIMEOUT(spies.success.size(), 1, resultTimeoutMs);
        QCOMPARE(spies.success.at(0).at(0).toString(), QString("https://x.example/2.jpg"));
        const QJsonArray posts = fake->requests(recordPath);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0]["form"]["image_url"].toString(), QString("https://x.example/2.jpg"));
    }

    // A failed post is repeated at most three times, 2000 ms after the failure before it
    // (a coarse timer may fire up to 5% early).
    void retries_data()
    {
        QTest::addColumn<int>("failCount");
        QTest::addColumn<int>("expectedPosts");
        QTest::addColumn<bool>("expectSuccess");
        QTest::newRow("delivered at once") << 0 << 1 << true;
        QTest::newRow("two failures") << 2 << 3 << true;
        // Five failures queued, but only four posts: the first attempt plus three repeats, and
        // then the failure signal.
        QTest::newRow("every post fails") << 5 << 4 << false;
    }

    void retries()
    {
        QFETCH(int, failCount);
        QFETCH(int, expectedPosts);
        QFETCH(bool, expectSuccess);

        const QString imageUrl = QString("https://x.example/retry-%1.jpg").arg(failCount);
        fake->failNext(failCount, 500, recordPath);
        SenderSpies spies;
        UploadLogSender::instance()->sendUploadLog("token+1", imageUrl, "2026-12-10 11:18:15",
                                                   "cos", 10);
        QTRY_COMPARE_WITH_TIMEOUT(spies.resultsFor(imageUrl), 1, resultTimeoutMs);

        QCOMPARE(spies.success.size(), expectSuccess ? 1 : 0);
        if (!expectSuccess) {
            const QString message = spies.failed.at(0).at(1).toString();
            // The failure message starts with the retry limit and carries the reply's error text.
            QVERIFY2(message.startsWith("达到最大重试次数(3)："), qPrintable(message));
            QVERIFY2(message.contains("Internal Server Error"), qPrintable(message));
        }
        const QJsonArray posts = fake->requests(recordPath);
        QCOMPARE(posts.size(), expectedPosts);
        for (int i = 1; i < posts.size(); ++i) {
            QCOMPARE(posts[i]["form"]["token"].toString(), QString("token+1"));
            // The delay is 2000 ms, but a timer may fire up to 5% early, at 1900 ms, so gaps from
            // 1.8 s up to just under 4 s are accepted.
            const double gap = posts[i]["time"].toDouble() - posts[i - 1]["time"].toDouble();
            QVERIFY2(gap >= 1.8 && gap < 4.0, qPrintable(QString::number(gap)));
        }
        // Nothing more goes out after the last result.
        QVERIFY(!spies.failed.wait(2500));
        QCOMPARE(fake->requestCount(recordPath), expectedPosts);
    }

    // Only the network outcome counts: a reply that reports an error in its body is delivered.
    void errorBodyStillCountsAsDelivered()
    {
        // The reply body reports an error, but the sender is expected to judge only by the network
        // outcome.
        fake->setReply(recordPath,
                       R"({"code": 500, "status": "error", "message": "token invalid"})");
        SenderSpies spies;
        UploadLogSender::instance()->sendUploadLog("token", "https://x.example/body.jpg", "t",
                                                   "oss", 1);
        QTRY_COMPARE_WITH_TIMEOUT(spies.success.size(), 1, resultTimeoutMs);
        QCOMPARE(spies.failed.size(), 0);
        QCOMPARE(fake->requestCount(recordPath), 1);
    }
};

VEXTORA_CORE_TEST_MAIN(UploadLogSenderTest)
#include "tst_uploadlogsender.moc"
