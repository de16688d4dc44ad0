/*
 * Tests the client's wire layer to the web service: builders that make form and JSON POST requests
 * with address, content type, time-out and bearer header; parsers that turn reply bodies into
 * outcome structs; record-id reading; and log excerpts. Most tests are data-driven: a _data slot
 * adds rows, and its partner slot fetches the columns and compares. Two tests post through
 * HttpFakeFixture over loopback with a real QNetworkAccessManager. One checks the form the fake
 * decodes and a time-out; the other checks the fake's scripted reply order. The transfer time-out
 * is shared static state: one test changes it, and cleanup resets it after each test.
 */
#include "account/LoginWire.h"
#include "account/SendCodeWire.h"
#include "account/TokenValidationWire.h"
#include "core/ServiceUrl.h"
#include "HttpFakeFixture.h"
#include "TestMain.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

// The web service's wire format: request builders, reply parsers, and one round trip through
// the loopback fake to see what a form-reading service receives.
Q_DECLARE_METATYPE(TokenValidationReply::Outcome)
Q_DECLARE_METATYPE(LoginReply::Outcome)
Q_DECLARE_METATYPE(SendCodeReply::Outcome)

namespace {

// 100 characters of 'f' with a '+' at index 50. The identifier is longer than 80, so the cut to 80
// shows in the bodies. The '+' lies inside the first 80, so its encoding as %2B shows in both the
// cut and the whole form.
QString longIdentifier()
{
    return QString(100, QLatin1Char('f')).replace(50, 1, QLatin1Char('+'));
}

// The explicit size keeps prefixes that hold a NUL byte, such as the five-byte
// "\xBB\x01\xEF\x1F\x00". Building from the bare char pointer would stop at the NUL.
QByteArray withPrefix(const char* prefix, int size, const QByteArray& json)
{
    return QByteArray(prefix, size) + json;
}

}  // namespace

class ServiceWireTest : public QObject
{
    Q_OBJECT

private slots:
    // Puts the time-out back to 0 so the 1500 ms set in the round trip does not carry into later
    // tests.
    void cleanup() { ServiceWire::setTransferTimeoutMs(0); }

    // Each form builder targets its own script path under serviceUrl. The reachability probe
    // targets the bare service address and is tagged through the User attribute.
    void formRequestsCarryAddressTypeAndTimeout()
    {
        const ServicePost post =
            tokenValidationPost(QStringLiteral("t"), QStringLiteral("g"), QStringLiteral("h"));
        QCOMPARE(post.request.url().toString(), serviceUrl("/validate_token.php"));
        QCOMPARE(post.request.header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                 QByteArrayLiteral("application/x-www-form-urlencoded"));
        // 30000 ms is what a request carries while no other transfer time-out has been set.
        QCOMPARE(post.request.transferTimeout(), 30000);
        QCOMPARE(sendCodePost("a", "b", "c").request.url().toString(),
                 serviceUrl("/send_verification.php"));
        QCOMPARE(loginPost("a", "b", "c", "d").request.url().toString(),
                 serviceUrl("/verify_code.php"));

        const QNetworkRequest probe = ServiceWire::reachabilityProbe();
        QCOMPARE(probe.url().toString(), serviceUrl(""));
        QCOMPARE(probe.attribute(QNetworkRequest::User).toString(),
                 QStringLiteral("network_check"));
        QCOMPARE(probe.transferTimeout(), 30000);
    }

    void jsonAndBearerRequests()
    {
        ServicePost post =
            ServiceWire::jsonPost("/api_messages.php", QJsonObject{{"action", "list"}});
        ServiceWire::setBearer(post.request, QStringLiteral("tok"));
        // jsonPost writes compact JSON, with no blanks between key, colon and value.
        QCOMPARE(post.body, QByteArrayLiteral("{\"action\":\"list\"}"));
        QCOMPARE(post.request.header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                 QByteArrayLiteral("application/json"));
        QCOMPARE(post.request.rawHeader("Authorization"), QByteArrayLiteral("Bearer tok"));
    }

    // A control character (C0 or DEL) in a token would end the header line or corrupt it:
    // such a token never becomes a header; any other character is fine.
    void onlyTokensWithoutControlCharactersBecomeHeaders_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("fits");
        QTest::newRow("plain") << QStringLiteral("tok+en/=") << true;
        // Blanks and non-ASCII letters are not control characters, so the token still fits.
        QTest::newRow("space and non-ASCII") << QStringLiteral("a b 令牌") << true;
        QTest::newRow("CR LF") << QStringLiteral("ab\r\nX-Injected: yes") << false;
        QTest::newRow("LF") << QStringLiteral("ab\nX-Injected: yes") << false;
        QTest::newRow("NUL") << QStringLiteral("ab") + QChar(0) + QStringLiteral("cd") << false;
        // TAB is a C0 control character, so it is refused like CR and LF.
        QTest::newRow("TAB") << QStringLiteral("ab\tcd") << false;
        QTest::newRow("unit separator") << QStringLiteral("ab\x1f") << false;
        QTest::newRow("DEL") << QStringLiteral("ab\x7f") << false;
    }
    void onlyTokensWithoutControlCharactersBecomeHeaders()
    {
        QFETCH(QString, token);
        QFETCH(bool, fits);
        // Each row checks the predicate and setBearer together: a token that does not fit leaves
        // the request with no Authorization header at all.
        QCOMPARE(ServiceWire::fitsInHeader(token), fits);
        QNetworkRequest request;
        ServiceWire::setBearer(request, token);
        QCOMPARE(request.hasRawHeader("Authorization"), fits);
    }

    // An id is a whole JSON number from 1 to 2^31-1; whatever else the service sends reads
    // as 0, the id of a record without one.
    void recordIdsAreWholeNumbersInRange_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("id");
        QTest::newRow("12") << QByteArray("12") << 12;
        // JSON numbers are doubles, so 12.0 is a whole number and reads as 12.
        QTest::newRow("12.0") << QByteArray("12.0") << 12;
        QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
        QTest::newRow("22.5") << QByteArray("22.5") << 0;
        QTest::newRow("12.5") << QByteArray("12.5") << 0;
        // 2147483648 is one past the largest int; it reads as 0 rather than wrapping.
        QTest::newRow("2^31") << QByteArray("2147483648") << 0;
        QTest::newRow("3000000000") << QByteArray("3000000000") << 0;
        QTest::newRow("1e300") << QByteArray("1e300") << 0;
        QTest::newRow("0") << QByteArray("0") << 0;
        QTest::newRow("negative") << QByteArray("-5") << 0;
        // Quoted digits are a JSON string, not a number, so they read as 0.
        QTest::newRow("text of digits") << QByteArray("\"12\"") << 0;
        QTest::newRow("text") << QByteArray("\"abc\"") << 0;
        QTest::newRow("null") << QByteArray("null") << 0;
        QTest::newRow("true") << QByteArray("true") << 0;
        QTest::newRow("missing") << QByteArray() << 0;
    }
    void recordIdsAreWholeNumbersInRange()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, id);
        // An empty value column stands for a missing key and builds "{}". Otherwise the value is
        // spliced in, as in "12.5" becoming {"id":12.5}.
        const QByteArray json = value.isEmpty() ? QByteArray("{}") : "{\"id\":" + value + "}";
        QCOMPARE(ServiceWire::recordId(QJsonDocument::fromJson(json).object(), "id"), id);
    }

    // Fields in their fixed order, every value fully percent-encoded; the identifier whole
    // when asking for a code, cut to 80 characters for validation and login.
    void formBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");
        const QString id = longIdentifier();
        // The expected encodings come from the same QUrl::toPercentEncoding, applied to the first
        // 80 characters or to the whole identifier.
        const QByteArray id80 = QUrl::toPercentEncoding(id.left(80));
        const QByteArray idWhole = QUrl::toPercentEncoding(id);
        // '+', '/' and '=' become %2B, %2F and %3D. Non-ASCII text goes out as percent-encoded
        // UTF-8 bytes, and a blank goes out as %20, not '+'.
        QTest::newRow("validation")
            << tokenValidationPost("t+k/=", id, "主机 1").body
            << "token=t%2Bk%2F%3D&pcguid=" + id80 + "&pcname=%E4%B8%BB%E6%9C%BA%201";
        // Asking for a code puts pcname before pcguid, unlike the other two forms.
        QTest::newRow("send code") << sendCodePost("a+b@x.com", "pc-1", id).body
                                   << "email=a%2Bb%40x.com&pcname=pc-1&pcguid=" + idWhole;
        // '~', '_', '.' and '-' are unreserved, so toPercentEncoding leaves them as typed.
        QTest::newRow("login") << loginPost("a+b@x.com", "012345", id, "pc~_.").body
                               << "email=a%2Bb%40x.com&code=012345&pcguid=" + id80
                + "&pcname=pc~_.";
    }
    void formBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        QCOMPARE(body, expected);
    }

    void tokenValidationReplies_data()
    {
        using O = TokenValidationReply::Outcome;
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<O>("outcome");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("hasUserId");
        QTest::addColumn<int>("userId");
        // Rows with -1 expect hasUnreadCount to be false, and the count itself is then not
        // compared.
        QTest::addColumn<int>("unread");  // -1: none
        QTest::addColumn<QString>("message");
        const QByteArray valid =
            R"({"status":true,"token":"n","user_id":12,"unread_message_count":3})";
        QTest::newRow("valid") << valid << O::Valid << "n" << true << 12 << 3 << "";
        QTest::newRow("valid without token") << QByteArray(R"({"status":true,"user_id":5})")
                                             << O::Valid << "" << true << 5 << -1 << "";
        // A replacement token with a line break is left out, as if none had come.
        QTest::newRow("valid, token with a line break")
            << QByteArray(R"({"status":true,"token":"n\r\nX-Injected: yes","user_id":12})")
            << O::Valid << "" << true << 12 << -1 << "";
        // The user id is truncated and wraps instead of reading as 0. For example, 4294967298.7
        // truncates to 4294967298, which is 2^32 + 2, and so reads as 2.
        QTest::newRow("user id truncated")
            << QByteArray(R"({"status":true,"user_id":4294967298.7})") << O::Valid << "" << true
            << 2 << -1 << "";
        // A user id given as text is not taken; hasUserId stays false.
        QTest::newRow("user id as text ignored") << QByteArray(R"({"status":true,"user_id":"5"})")
                                                 << O::Valid << "" << false << 0 << -1 << "";
        QTest::newRow("refused") << QByteArray(R"({"status":false,"message":"已过期"})")
                                 << O::Refused << "" << false << 0 << -1 << "已过期";
        // With no message, a refusal carries the parser's own default text.
        QTest::newRow("refused without message") << QByteArray(R"({"status":false})") << O::Refused
                                                 << "" << false << 0 << -1 << "令牌验证失败";
        // A leading UTF-8 byte order mark is skipped before parsing.
        QTest::newRow("bom") << withPrefix("\xEF\xBB\xBF", 3, valid) << O::Valid << "n" << true
                             << 12 << 3 << "";
        // Stray byte-order-mark bytes and control bytes in front, NUL included, are dropped, so
        // the reply still parses as valid.
        QTest::newRow("stray bom bytes and controls")
            << withPrefix("\xBB\x01\xEF\x1F\x00", 5, valid) << O::Valid << "n" << true << 12 << 3
            << "";
        // A line feed in front stops that dropping. The \x01 after it stays, and the body no
        // longer parses.
        QTest::newRow("line feed stops cleaning")
            << withPrefix("\n\x01", 2, valid) << O::NotJson << "" << false << 0 << -1 << "";
        // A body of white space alone is Empty, which is kept apart from NotJson.
        QTest::newRow("white space")
            << QByteArray(" \r\n") << O::Empty << "" << false << 0 << -1 << "";
        QTest::newRow("html") << QByteArray("<html>502</html>") << O::NotJson << "" << false << 0
                              << -1 << "";
        // Only a top-level JSON object counts; an array is NotJson.
        QTest::newRow("array") << QByteArray("[true]") << O::NotJson << "" << false << 0 << -1
                               << "";
        QTest::newRow("no status")
            << QByteArray(R"({"token":"x"})") << O::NoStatus << "" << false << 0 << -1 << "";
        // status must be a JSON boolean; the text "true" counts as no status.
        QTest::newRow("status as text")
            << QByteArray(R"({"status":"true"})") << O::NoStatus << "" << false << 0 << -1 << "";
    }
    void tokenValidationReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(TokenValidationReply::Outcome, outcome);
        QFETCH(QString, token);
        QFETCH(bool, hasUserId);
        QFETCH(int, userId);
        QFETCH(int, unread);
        QFETCH(QString, message);
        const TokenValidationReply reply = parseTokenValidationReply(body);
        QCOMPARE(reply.outcome, outcome);
        QCOMPARE(reply.token, token);
        QCOMPARE(reply.hasUserId, hasUserId);
        // userId is compared only when the row expects one, since its value is otherwise left
        // open.
        if (hasUserId)
            QCOMPARE(reply.userId, userId);
        QCOMPARE(reply.hasUnreadCount, unread >= 0);
        if (unread >= 0)
            QCOMPARE(reply.unreadCount, unread);
        QCOMPARE(reply.message, message);
    }

    void loginReplies_data()
    {
        using O = LoginReply::Outcome;
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<O>("outcome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("userId");
        QTest::newRow("success") << QByteArray(
            R"({"status":true,"message":"欢迎","token":"abc","user_id":9})")
                                 << O::LoggedIn << "欢迎"
                                 << "abc" << 9;
        // A missing message on success takes the default text, and a missing user id gives 0.
        QTest::newRow("success default text")
            << QByteArray(R"({"status":true,"token":"abc"})") << O::LoggedIn << "验证码验证成功"
            << "abc" << 0;
        // Success without a usable token is Unusable and carries no message, whether the token is
        // absent or empty.
        QTest::newRow("success without token")
            << QByteArray(R"({"status":true,"user_id":9})") << O::Unusable << ""
            << "" << 0;
        QTest::newRow("success with empty token")
            << QByteArray(R"({"status":true,"token":""})") << O::Unusable << ""
            << "" << 0;
        QTest::newRow("refused") << QByteArray(R"({"status":false,"message":"验证码错误"})")
                                 << O::Refused << "验证码错误"
                                 << "" << 0;
        // A token that could not ride in a header fails the login.
        QTest::newRow("token with CR LF")
            << QByteArray(R"({"status":true,"token":"ab\r\nX-Injected: yes","user_id":9})")
            << O::TokenUnfit << ""
            << "" << 0;
        QTest::newRow("token with NUL")
            << QByteArray(R"({"status":true,"token":"ab\u0000cd","user_id":9})") << O::TokenUnfit
            << ""
            << "" << 0;
        QTest::newRow("token with DEL")
            << QByteArray(R"({"status":true,"token":"ab\u007f","user_id":9})") << O::TokenUnfit
            << ""
            << "" << 0;
        QTest::newRow("refused default text")
            << QByteArray(R"({"status":false})") << O::Refused << "验证码验证失败"
            << "" << 0;
        // Login replies are read as they come: a control byte in front makes them unusable.
        QTest::newRow("control byte")
            << withPrefix("\x01", 1, R"({"status":true,"token":"abc"})") << O::Unusable << ""
            << "" << 0;
        // Unlike token validation, where a text status gives NoStatus, here it makes the reply
        // Unusable.
        QTest::newRow("status as text")
            << QByteArray(R"({"status":"true","token":"abc"})") << O::Unusable << ""
            << "" << 0;
    }
    void loginReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(LoginReply::Outcome, outcome);
        QFETCH(QString, message);
        QFETCH(QString, token);
        QFETCH(int, userId);
        const LoginReply reply = parseLoginReply(body);
        QCOMPARE(reply.outcome, outcome);
        QCOMPARE(reply.message, message);
        QCOMPARE(reply.token, token);
        QCOMPARE(reply.userId, userId);
    }

    void sendCodeReplies_data()
    {
        using O = SendCodeReply::Outcome;
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<O>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("sent") << QByteArray(R"({"status":true})") << O::Sent << "";
        QTest::newRow("refused") << QByteArray(R"({"status":false,"message":"太频繁"})")
                                 << O::Refused << "太频繁";
        QTest::newRow("refused default")
            << QByteArray(R"({"status":false})") << O::Refused << "验证码发送失败，请稍后重试！";
        // A text status is treated like a body that is not JSON at all.
        QTest::newRow("status as text") << QByteArray(R"({"status":"false"})") << O::Unusable << "";
        QTest::newRow("not json") << QByteArray("oops") << O::Unusable << "";
    }
    void sendCodeReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(SendCodeReply::Outcome, outcome);
        QFETCH(QString, message);
        const SendCodeReply reply = parseSendCodeReply(body);
        QCOMPARE(reply.outcome, outcome);
        QCOMPARE(reply.message, message);
    }

    void logExcerptIsShortAndMasksTokens_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("token masked")
            << QByteArray(R"({"status":"x","token":"SECRET123","user_id":1})")
            << R"({"status":"x","token":"***","user_id":1})";
        // Keys that only end in token are masked too, even with blanks around the colon.
        QTest::newRow("other token keys")
            << QByteArray(R"({"auth_token" : "SECRET"})") << R"({"auth_token" : "***"})";
        // A token value cut off before its closing quote is masked to the end of the body.
        QTest::newRow("cut token") << QByteArray("{\"token\":\"SECRET") << "{\"token\":\"***";
        // A 500-byte body is cut to 200 characters.
        QTest::newRow("long body") << QByteArray(500, 'a') << QString(200, QLatin1Char('a'));
        // The 195 blanks plus the 5 characters "\"toke" make exactly 200. The secret lies past the
        // cut, so nothing is left to mask.
        QTest::newRow("token past the cut") << QByteArray(195, ' ') + "\"token\":\"SECRET\""
                                            << QString(195, QLatin1Char(' ')) + "\"toke";
    }
    void logExcerptIsShortAndMasksTokens()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        const QString excerpt = ServiceWire::logExcerpt(body);
        QCOMPARE(excerpt, expected);
        // Whatever the row, the secret never reaches the excerpt.
        QVERIFY(!excerpt.contains(QStringLiteral("SECRET")));
    }

    // Through a real form-reading service: "+" and non-ASCII text arrive as typed, and a
    // service that never answers ends the request with a network error after the time-out.
    void roundTripThroughTheFake()
    {
        HttpFakeFixture fake;
        QVERIFY2(fake.isRunning(), qPrintable(fake.errorText()));
        QNetworkAccessManager manager;
        const ServicePost post = sendCodePost(QStringLiteral("a+b@x.com"), QStringLiteral("主机"),
                                              QStringLiteral("g+1"));
        QNetworkReply* reply = manager.post(post.request, post.body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // 20 s is only an upper bound on waiting; finished normally comes far sooner.
        QVERIFY(finished.wait(20000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        reply->deleteLater();
        // The fake records each request per path as a JSON object; at(0) is the first one to that
        // path.
        const QJsonObject request =
            fake.requests(QStringLiteral("/send_verification.php")).at(0).toObject();
        QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
        // The fake receives the body byte for byte as built.
        QCOMPARE(HttpFakeFixture::requestBody(request), post.body);
        const QJsonObject form = HttpFakeFixture::formFields(request);
        // The '+' was sent as %2B, so form decoding yields '+' and not a blank.
        QCOMPARE(form.value("email").toString(), QStringLiteral("a+b@x.com"));
        QCOMPARE(form.value("pcname").toString(), QStringLiteral("主机"));
        QCOMPARE(form.value("pcguid").toString(), QStringLiteral("g+1"));

        // Set before the hung request is built, so that request ends after 1500 ms, well within
        // the 20 s wait.
        ServiceWire::setTransferTimeoutMs(1500);
        // The fake leaves the next single request to this path unanswered.
        fake.hangNext(1, QStringLiteral("/validate_token.php"));
        const ServicePost hung = tokenValidationPost("t", "g", "h");
        QNetworkReply* waiting = manager.post(hung.request, hung.body);
        QSignalSpy ended(waiting, &QNetworkReply::finished);
        QVERIFY(ended.wait(20000));
        QVERIFY(waiting->error() != QNetworkReply::NoError);
        waiting->deleteLater();
    }

    // Scripted replies of the fake: queued ones first and in order, then the standing one,
    // any bytes and any status.
    void scriptedRepliesOfTheFake()
    {
        HttpFakeFixture fake;
        QVERIFY2(fake.isRunning(), qPrintable(fake.errorText()));
        // The standing reply has raw bytes, including a byte order mark, and status 503. It is
        // served once the queue is empty.
        fake.setRawReply(QStringLiteral("/send_verification.php"),
                         QByteArray("\xEF\xBB\xBFstanding"), 503);
        fake.queueReply(QStringLiteral("/send_verification.php"), "first", 200, 200);
        fake.queueReply(QStringLiteral("/send_verification.php"), "second");
        QNetworkAccessManager manager;
        // The two queued replies come once each and in order. The standing one then answers every
        // later request and is not used up.
        const QList<QPair<QByteArray, int>> expected = {{"first", 200},
                                                        {"second", 200},
                                                        {"\xEF\xBB\xBFstanding", 503},
                                                        {"\xEF\xBB\xBFstanding", 503}};
        for (const auto& answer : expected) {
            const ServicePost post = sendCodePost("a@b.cn", "h", "g");
            QNetworkReply* reply = manager.post(post.request, post.body);
            QSignalSpy finished(reply, &QNetworkReply::finished);
            QVERIFY(finished.wait(20000));
            // The body arrives unaltered; the fake keeps the byte order mark.
            QCOMPARE(reply->readAll(), answer.first);
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                     answer.second);
            reply->deleteLater();
        }
        // All four posts are recorded, whether a queued or the standing reply answered them.
        QCOMPARE(
            fake.requestCount(QStringLiteral("/send_verification.php"), QStringLiteral("POST")), 4);
    }
};

VEXTORA_CORE_TEST_MAIN(ServiceWireTest)
#include "tst_servicewire.moc"
