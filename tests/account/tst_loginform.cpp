/*
 * Drives the login form of the real account window against a loopback fake web service. It checks
 * what the user would see: which buttons are enabled, the countdown label, the message boxes, the
 * daily send count in the window and in settings, and the requests the fake recorded. Every test
 * shares the fixture f: init resets its state and saved login, cleanup closes the window, and each
 * test opens its own window through openOnline before typing. holdCountdown pushes the real resend
 * timer an hour away so that the test can tick the countdown by hand with exact tick counts.
 */
#include "AccountWindowTesting.h"

#include <QSysInfo>

// The login form of the real window: the send-code and login rules, the resend countdown,
// the daily limit kept across restarts and dates, and the send-code replies.
namespace {

const QString kSendPath = QStringLiteral("/send_verification.php");
const QString kLoginPath = QStringLiteral("/verify_code.php");
// Upper bound for waits on the fake or the window; the QTRY macros return as soon as their
// condition holds, so this only costs time when a test fails.
constexpr int kWaitMs = 20000;

int storedCount()
{
    // Reads the count kept by SettingsManager, so tests can compare what was persisted with the
    // window's own dailyCodeCount.
    return SettingsManager::instance()->verificationCount();
}

}  // namespace

class LoginFormTest : public QObject
{
    Q_OBJECT

private:
    AccountWindowFixture f;

    void openOnline()
    {
        f.openWindow();
        // Waits first for the window's HEAD request to reach the fake and then for the e-mail
        // field to become enabled; a test types only after both, so it always starts from a ready
        // form.
        QTRY_VERIFY_WITH_TIMEOUT(f.fake->requestCount(QString(), QStringLiteral("HEAD")) >= 1,
                                 kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(f.access->emailEdit()->isEnabled(), kWaitMs);
    }

    // setText emits textChanged as typing does, so the form's button rules run on each call.
    void typeEmail(const QString& email) { f.access->emailEdit()->setText(email); }

    // A real click does nothing on a disabled button; tests that must reach the checks behind a
    // disabled button call sendCode directly instead.
    void clickSend() { QTest::mouseClick(f.access->sendCodeButton(), Qt::LeftButton); }

    // The test ticks the countdown itself; the real timer stays running but far away.
    void holdCountdown() { f.access->countdownTimer()->start(3600 * 1000); }

private slots:
    void initTestCase()
    {
        // Starts the fake once for the whole class; if it fails, the fake's error text explains
        // the failure.
        f.startFake();
        QVERIFY2(f.fake->isRunning(), qPrintable(f.fake->errorText()));
    }

    void init()
    {
        // Runs before every test, so no test inherits another's daily count or saved login.
        f.resetState();
        f.clearSavedLogin();
    }

    // Closes the window after every test, so the next test's openOnline builds a fresh one.
    void cleanup() { f.closeWindow(); }

    // Destroys the fake only after the last test.
    void cleanupTestCase() { f.fake.reset(); }

    // The request carries the address as typed ("+" included) and the whole identifier;
    // the countdown starts at once and its text changes from the first tick on.
    void sendCodeRequestAndCountdown()
    {
        openOnline();
        f.fake->setReply(kSendPath, R"({"status":true})");
        // The "+" must arrive percent-encoded as %2B, since in a form body a bare "+" is read back
        // as a space.
        typeEmail(QStringLiteral("a+b@x.com"));
        QVERIFY(f.access->sendCodeButton()->isEnabled());
        clickSend();
        // Right after the click the button is disabled but keeps its send label; the seconds
        // appear only at the first tick.
        QVERIFY(!f.access->sendCodeButton()->isEnabled());
        QCOMPARE(f.access->sendCodeButton()->text(), QStringLiteral("发送验证码"));
        QCOMPARE(f.access->countdownTimer()->interval(), 1000);
        QVERIFY(f.access->countdownTimer()->isActive());
        // Comes after the interval check, so no real one-second tick can slip into the
        // hand-counted ticks below.
        holdCountdown();
        // The send is counted at the click, before the fake has even recorded the request.
        QCOMPARE(f.access->dailyCodeCount(), 1);
        QCOMPARE(storedCount(), 1);
        QCOMPARE(SettingsManager::instance()->verificationLastDate(), QDate::currentDate());

        QTRY_COMPARE_WITH_TIMEOUT(f.fake->requestCount(kSendPath), 1, kWaitMs);
        const QJsonObject request = f.fake->requests(kSendPath).at(0).toObject();
        // The whole body in order: email, pcname from the host name, pcguid from the computer id,
        // each encoded by the fixture's encoded.
        QCOMPARE(HttpFakeFixture::requestBody(request),
                 "email=a%2Bb%40x.com&pcname="
                     + AccountWindowFixture::encoded(QSysInfo::machineHostName()) + "&pcguid="
                     + AccountWindowFixture::encoded(AccountWindowFixture::computerId()));
        // Decoding the form fields gives back the address exactly as typed.
        QCOMPARE(HttpFakeFixture::formFields(request).value("email").toString(),
                 QStringLiteral("a+b@x.com"));
        QCOMPARE(HttpFakeFixture::formFields(request).value("pcguid").toString(),
                 AccountWindowFixture::computerId());

        // The countdown starts at 60, so the first tick shows 59.
        f.access->countdownTick();
        QCOMPARE(f.access->sendCodeButton()->text(), QStringLiteral("59秒后重发"));
        typeEmail(QStringLiteral("other@x.com"));  // edits during the countdown change nothing
        QVERIFY(!f.access->sendCodeButton()->isEnabled());
        // 58 more ticks take 59 down to 1, and the button stays disabled through the last second.
        for (int i = 0; i < 58; ++i)
            f.access->countdownTick();
        QCOMPARE(f.access->sendCodeButton()->text(), QStringLiteral("1秒后重发"));
        QVERIFY(!f.access->sendCodeButton()->isEnabled());
        f.access->countdownTick();
        QCOMPARE(f.access->sendCodeButton()->text(), QStringLiteral("发送验证码"));
        QVERIFY(!f.access->countdownTimer()->isActive());
        QVERIFY(f.access->sendCodeButton()->isEnabled());
    }

    // Ten requests a day, counted in settings.ini: the tenth is allowed, the count survives
    // a restart on the same day and starts again on another day.
    void dailyLimitAcrossRestartAndDate()
    {
        // Closes and records every message box, so a modal box never blocks the test and its title
        // and text can be checked.
        MessageBoxCloser boxes;
        // Nine sends stored for today: the next one is the tenth and is still allowed.
        SettingsManager::instance()->saveVerificationState(9, QDate::currentDate());
        openOnline();
        f.fake->setReply(kSendPath, R"({"status":true})");
        typeEmail(QStringLiteral("a@b.cn"));
        QVERIFY(f.access->sendCodeButton()->isEnabled());
        clickSend();
        holdCountdown();
        QCOMPARE(storedCount(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(f.fake->requestCount(kSendPath), 1, kWaitMs);
        // 60 ticks end the countdown, yet the button stays disabled because the count has reached
        // ten.
        for (int i = 0; i < 60; ++i)
            f.access->countdownTick();
        QVERIFY(!f.access->countdownTimer()->isActive());
        QVERIFY(!f.access->sendCodeButton()->isEnabled());

        f.closeWindow();
        openOnline();
        // The new window reads the count of ten back from settings.
        QCOMPARE(f.access->dailyCodeCount(), 10);
        typeEmail(QStringLiteral("a@b.cn"));
        QVERIFY(!f.access->sendCodeButton()->isEnabled());
        // Called directly because the button is disabled; only the limit box appears, and the fake
        // still holds a single request.
        f.access->sendCode();
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("发送失败"));
        QCOMPARE(boxes.last().text, QStringLiteral("今日发送验证码次数已达上限！"));
        QCOMPARE(f.fake->requestCount(kSendPath), 1);

        f.closeWindow();
        // Ten sends dated the day before: on opening, the window starts the count again at 0 and
        // writes today's date back to settings.
        SettingsManager::instance()->saveVerificationState(10, QDate::currentDate().addDays(-1));
        openOnline();
        QCOMPARE(f.access->dailyCodeCount(), 0);
        QCOMPARE(storedCount(), 0);
        QCOMPARE(SettingsManager::instance()->verificationLastDate(), QDate::currentDate());
        typeEmail(QStringLiteral("a@b.cn"));
        QVERIFY(f.access->sendCodeButton()->isEnabled());
    }

    void sendCodeRefusals_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << ""
                               << "请填写邮箱地址！";
        QTest::newRow("invalid") << "a@b"
                                 << "请输入正确的邮箱地址！";
        // The address is not trimmed before the check, so a leading space makes it invalid.
        QTest::newRow("leading space") << " a@b.cn"
                                       << "请输入正确的邮箱地址！";
    }
    void sendCodeRefusals()
    {
        QFETCH(QString, email);
        QFETCH(QString, text);
        MessageBoxCloser boxes;
        openOnline();
        typeEmail(email);
        QVERIFY(!f.access->sendCodeButton()->isEnabled());
        // Called directly to reach the check behind the disabled button.
        f.access->sendCode();
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("发送失败"));
        QCOMPARE(boxes.last().text, text);
        // A refused send is not counted.
        QCOMPARE(f.access->dailyCodeCount(), 0);
        // Gives a wrongly sent request time to reach the fake before asserting that none came.
        QTest::qWait(200);
        QCOMPARE(f.fake->requestCount(kSendPath), 0);
    }

    void sendCodeReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("box");    // the box's text start; empty: no box
        QTest::addColumn<int>("count");      // the day's count afterwards
        QTest::addColumn<bool>("counting");  // countdown still running
        QTest::addColumn<bool>("buttonEnabled");
        QTest::addColumn<bool>("offline");
        QTest::newRow("sent") << QByteArray(R"({"status":true})") << false << "" << 1 << true
                              << false << false;
        // A refusal without a message: the generic text appears, the send is uncounted again
        // (count 0), the countdown stops and the button is enabled.
        QTest::newRow("refused") << QByteArray(R"({"status":false})") << false
                                 << "验证码发送失败，请稍后重试！" << 0 << false << true << false;
        QTest::newRow("refused with message")
            << QByteArray(R"({"status":false,"message":"发送太频繁"})") << false << "发送太频繁"
            << 0 << false << true << false;
        // The service's text as written, its markup never read.
        QTest::newRow("refused with markup")
            << QByteArray(R"({"status":false,"message":"<img src='/dev/null'/><b>稍后再试</b>"})")
            << false << "<img src='/dev/null'/><b>稍后再试</b>" << 0 << false << true << false;
        // A status given as the string "false" is not taken as a refusal: no box appears, the send
        // stays counted and the countdown runs on.
        QTest::newRow("status as text")
            << QByteArray(R"({"status":"false"})") << false << "" << 1 << true << false << false;
        // No reply at all: the send stays counted, the countdown stops, the button stays disabled
        // and the window goes offline.
        QTest::newRow("network error")
            << QByteArray() << true << "验证码发送失败：" << 1 << false << false << true;
    }
    void sendCodeReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, refuse);
        QFETCH(QString, box);
        QFETCH(int, count);
        QFETCH(bool, counting);
        QFETCH(bool, buttonEnabled);
        QFETCH(bool, offline);
        MessageBoxCloser boxes;
        openOnline();
        typeEmail(QStringLiteral("a@b.cn"));
        if (refuse)
            HttpFakeFixture::useClosedPortAsProxy();
        else
            f.fake->queueReply(kSendPath, reply);
        clickSend();
        if (box.isEmpty()) {
            // With no box expected, the test waits for the request and then 300 ms more for a box
            // that should not come.
            QTRY_COMPARE_WITH_TIMEOUT(f.fake->requestCount(kSendPath), 1, kWaitMs);
            QTest::qWait(300);
            QCOMPARE(boxes.count(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, kWaitMs);
            QCOMPARE(boxes.last().title, QStringLiteral("发送失败"));
            // Only the start is fixed: the network-error text goes on with the error and ends with
            // the reconnect line checked below.
            QVERIFY2(boxes.last().text.startsWith(box), qPrintable(boxes.last().text));
            // The markup row's text must be shown as plain text, not rendered.
            if (box.startsWith(QLatin1Char('<')))
                QCOMPARE(boxes.last().textFormat, Qt::PlainText);
        }
        // Retried until the count settles after the reply.
        QTRY_COMPARE(f.access->dailyCodeCount(), count);
        QCOMPARE(storedCount(), count);
        QCOMPARE(f.access->countdownTimer()->isActive(), counting);
        QCOMPARE(f.access->sendCodeButton()->isEnabled(), buttonEnabled);
        QCOMPARE(f.access->isOffline(), offline);
        // The probe timer runs exactly when the window is offline.
        QCOMPARE(f.access->probeTimer()->isActive(), offline);
        if (offline) {
            QVERIFY(boxes.last().text.endsWith(QStringLiteral("\n请连接网络后重试！")));
            QCOMPARE(f.access->sendCodeButton()->text(), QStringLiteral("发送验证码"));
            QCOMPARE(f.access->notice()->text(), QStringLiteral("请连接网络后重试"));
            QVERIFY(!f.access->notice()->isHidden());
        }
    }

    // Only the code field applies the login rule; the code must be six digits.
    void loginButtonRule()
    {
        openOnline();
        typeEmail(QStringLiteral("a@b.cn"));
        // A valid address alone leaves the button disabled.
        QVERIFY(!f.access->loginButton()->isEnabled());
        f.access->codeEdit()->setText(QStringLiteral("1"));
        QVERIFY(f.access->loginButton()->isEnabled());
        // Edits to the e-mail field leave the button as the last code edit set it.
        typeEmail(QStringLiteral("not an address"));
        QVERIFY(f.access->loginButton()->isEnabled());
        f.access->codeEdit()->setText(QStringLiteral("12"));
        QVERIFY(!f.access->loginButton()->isEnabled());
        typeEmail(QStringLiteral("a@b.cn"));
        // Clearing the code disables the button again.
        f.access->codeEdit()->clear();
        QVERIFY(!f.access->loginButton()->isEnabled());
    }

    void loginRefusals_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");  // empty: the request goes out
        QTest::newRow("no e-mail") << ""
                                   << "123456"
                                   << "请填写邮箱地址！";
        QTest::newRow("invalid e-mail") << "a@b"
                                        << "123456"
                                        << "请输入正确的邮箱地址！";
        QTest::newRow("no code") << "a@b.cn"
                                 << ""
                                 << "请填写验证码！";
        QTest::newRow("five digits") << "a@b.cn"
                                     << "12345"
                                     << "请输入6位数字验证码！";
        QTest::newRow("seven digits") << "a@b.cn"
                                      << "1234567"
                                      << "请输入6位数字验证码！";
        QTest::newRow("a letter") << "a@b.cn"
                                  << "12a456"
                                  << "请输入6位数字验证码！";
        // Passes every local check, so the request goes out, and the fake's refusal produces the
        // login-failure box with the service's message.
        QTest::newRow("six digits") << "a@b.cn"
                                    << "654321"
                                    << "";
    }
    void loginRefusals()
    {
        QFETCH(QString, email);
        QFETCH(QString, code);
        QFETCH(QString, text);
        MessageBoxCloser boxes;
        openOnline();
        f.fake->setReply(kLoginPath, R"({"status":false,"message":"验证码错误"})");
        typeEmail(email);
        f.access->codeEdit()->setText(code);
        // Called directly, so the checks run whatever the button's state.
        f.access->verifyCodeAndLogin();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, kWaitMs);
        QCOMPARE(boxes.last().title,
                 text.isEmpty() ? QStringLiteral("登录失败") : QStringLiteral("输入错误"));
        QCOMPARE(boxes.last().text, text.isEmpty() ? QStringLiteral("验证码错误") : text);
        // A local refusal sends nothing.
        QCOMPARE(f.fake->requestCount(kLoginPath), text.isEmpty() ? 1 : 0);
        // The field keeps the address as typed, neither cleared nor trimmed.
        QCOMPARE(f.access->emailEdit()->text(), email);
    }
};

// Builds the test program's main for this class; the moc include after it supplies the Q_OBJECT
// code for a class defined in a .cpp file.
VEXTORA_WIDGETS_TEST_MAIN(LoginFormTest)
#include "tst_loginform.moc"
