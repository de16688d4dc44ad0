/*
 * Drives the account window through its session against a loopback HTTP fake, then checks the
 * window's state, the saved login, the captured log lines and the message boxes after each server
 * reply. All test functions share one fixture member. Before each case, init calls resetState and
 * clearSavedLogin and empties the captured log; after each case, cleanup closes the window. The
 * helpers validateWith, goOnlineWithoutToken and loginWith first arrange the fake's reply, a
 * blocked reply or a refused connection. Only then do they show the window or click login, and
 * they wait until the request has gone out or the state has settled. A message handler installed
 * once in initTestCase copies every Qt log line into g_logLines, so cases can assert on what was
 * logged.
 */
#include "AccountWindowTesting.h"
#include "ImageFixtures.h"
#include "NamedPipe.h"
#include "ScreenCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

#include <optional>

#include <sys/stat.h>

// The login session of the real window against the loopback web service: validation of a
// saved token after showing, its outcomes, the offline state with its probe, login replies,
// logout and the personal centre's tabs.
namespace {

// Path of the token validation request. Request counts and queued replies on the fake are keyed by
// it, so the count checks here only see validations if it matches what the window posts to.
const QString kValidatePath = QStringLiteral("/validate_token.php");
// Path of the login request, whose form body loginSucceedsAndLogoutAsks reads back and compares
// byte for byte.
const QString kLoginPath = QStringLiteral("/verify_code.php");
// Upper bound for every QTRY wait on network-driven state. It lies far above the 1500 ms transfer
// time-out that the hanging case sets, so that time-out can run out inside the wait.
constexpr int kWaitMs = 20000;

// Every message logged in the running case, one entry per message, as "category message". init
// clears it, so assertions never see lines from an earlier case.
QStringList g_logLines;
// The handler that qInstallMessageHandler returned in initTestCase. recordLog forwards to it, so
// messages still reach wherever they went before.
QtMessageHandler g_previousHandler = nullptr;

// Runs for every qDebug/qInfo/qWarning and similar call in the process once it is installed. It
// records each message, then forwards it.
void recordLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // A message whose context has no category is stored with the prefix "default". With a
    // category, the line is that category name, one space, then the text, which is the form the
    // exact-match checks below compare against.
    g_logLines << QString::fromLatin1(context.category ? context.category : "default")
            + QLatin1Char(' ') + message;
    // g_previousHandler starts out null, so this check keeps a message logged before initTestCase
    // from calling through a null pointer.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Snapshot of what the auth store returns from loadToken. The tests use it to see whether a login
// survived on disk and which token it holds.
struct SavedLogin
{
    // Mirrors loadToken's return value. The tests treat false as no saved login.
    bool found = false;
    QString token;
    int userId = 0;
    QString email;
};

// The folder of auth.db, and the file, without asking the store (which makes both).
QString dataFolder()
{
    // writableLocation only computes the path and creates nothing. savedLoginIsOwnerOnly relies on
    // this when it deletes the folder and rebuilds it with a chosen mode.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}
QString databaseFile()
{
    // failedSaveOfTheLoginIsLoggedAndTheSessionGoesOn puts a folder or a symbolic link at exactly
    // this path.
    return dataFolder() + QStringLiteral("/auth.db");
}

// The permission bits of a path, as ls shows them in octal; -1 when it is missing.
int modeOf(const QString& path)
{
    // stat follows a symbolic link, so a link path reports its target's mode. Callers only pass a
    // real file, a folder, or a link's target.
    struct stat info;
    // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
    // sticky bits. For example, a regular file whose st_mode is 0100600 gives 0600, which callers
    // print with base 8 as "600".
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Reads through the same AuthManager singleton the window writes to, so it sees exactly what the
// window saved or removed.
SavedLogin savedLogin()
{
    SavedLogin saved;
    // loadToken also fills a computer identifier and name; they are read here only to be thrown
    // away.
    QString pcguid, pcname;
    saved.found =
        AuthManager::instance()->loadToken(saved.token, saved.userId, saved.email, pcguid, pcname);
    return saved;
}

}  // namespace

// A Qt Test class: each private slot runs as one test, init and cleanup wrap every test, and a
// slot with a _data twin runs once per row added there.
class AccountSessionTest : public QObject
{
    Q_OBJECT

private:
    AccountWindowFixture f;

    // The window shows with a saved login and its validation gets `reply`.
    void validateWith(const QByteArray& reply, const QString& action)
    {
        // The login is saved before the window shows, because showing is what reads it and starts
        // the validation. A fixed token and id 7 are used, so rows can tell "kept" (stored-token,
        // 7) from "replaced".
        f.saveLogin(QStringLiteral("stored-token"), 7, QStringLiteral("a+b@x.com"));
        // A refused connection, not a dropped one: Qt sends a request again once when a
        // reused connection closes under it.
        if (action == QLatin1String("refuse"))
            HttpFakeFixture::useClosedPortAsProxy();
        else if (action == QLatin1String("hang"))
            f.fake->hangNext(1, kValidatePath);
        else
            f.fake->queueReply(kValidatePath, reply);
        // Everything the validation meets (reply, hang or refused proxy) has to be in place before
        // this call, because the showing sends the request at once.
        f.openWindow();
        // A refused connection never reaches the fake, so there is no request to count. Going
        // offline is the sign that the attempt has ended.
        if (action == QLatin1String("refuse"))
            QTRY_VERIFY_WITH_TIMEOUT(f.access->isOffline(), kWaitMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(f.fake->requestCount(kValidatePath) == 1, kWaitMs);
        // Waiting for validation to end means every caller checks settled state. With "hang", this
        // only happens once the transfer time-out has turned the request into a network error.
        QTRY_VERIFY_WITH_TIMEOUT(!f.access->isValidatingToken(), kWaitMs);
    }

    void goOnlineWithoutToken()
    {
        // With no usable saved login, the showing sends a HEAD probe to the service instead of a
        // validation.
        f.openWindow();
        // Exactly one HEAD request is expected. A second one would mean the showing probed more
        // than once.
        QTRY_VERIFY_WITH_TIMEOUT(f.fake->requestCount(QString(), QStringLiteral("HEAD")) == 1,
                                 kWaitMs);
        // The e-mail edit becomes enabled only after the probe's answer puts the window online.
        // Waiting on it leaves the login form ready for loginWith.
        QTRY_VERIFY_WITH_TIMEOUT(f.access->emailEdit()->isEnabled(), kWaitMs);
    }

    void loginWith(const QByteArray& reply, const QString& action = {})
    {
        // "refuse" routes the login request to a closed port, so it fails as a network error. Any
        // other action queues `reply` for one login request.
        if (action == QLatin1String("refuse"))
            HttpFakeFixture::useClosedPortAsProxy();
        else
            f.fake->queueReply(kLoginPath, reply);
        // The '+' and '@' in this address are what the body checks expect to see percent-encoded,
        // as a%2Bb%40x.com.
        f.access->emailEdit()->setText(QStringLiteral("a+b@x.com"));
        f.access->codeEdit()->setText(QStringLiteral("123456"));
        // The click sends the login. Callers then wait on isLoggedIn or on a message box, because
        // the reply arrives asynchronously.
        QTest::mouseClick(f.access->loginButton(), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        // Installed once for the whole run, so log lines from every case reach g_logLines. The
        // returned handler is kept for forwarding.
        g_previousHandler = qInstallMessageHandler(recordLog);
        // The fake service is started once and serves every case.
        f.startFake();
        // Stops the run here with the fake's error text if it could not start, rather than letting
        // each case time out.
        QVERIFY2(f.fake->isRunning(), qPrintable(f.fake->errorText()));
    }

    void init()
    {
        // The fixture is reset first, then the saved login is removed, then the log is emptied.
        // Each case therefore starts with no token on disk and nothing logged.
        f.resetState();
        f.clearSavedLogin();
        g_logLines.clear();
    }

    // Closes the window after every case, including failed ones, because Qt Test still runs
    // cleanup after a failing check.
    void cleanup() { f.closeWindow(); }

    // reset() destroys the fake after the last case, which stops the loopback service.
    void cleanupTestCase() { f.fake.reset(); }

    // The request: exact body, identifier cut to 80, sent once per showing.
    void savedTokenIsValidatedOnEveryShowing()
    {
        // The '+' and '/' in the token check the form encoding. The body must carry tok%2Ben%2F1.
        f.saveLogin(QStringLiteral("tok+en/1"), 7, QStringLiteral("a@b.cn"));
        f.fake->setReply(kValidatePath, R"({"status":true})");
        f.openWindow();
        // The saved token is in memory as soon as the window shows, yet the account counts as
        // logged in only once the validation reply arrives.
        QCOMPARE(f.access->authToken(), QStringLiteral("tok+en/1"));
        QVERIFY(!f.access->isLoggedIn());
        QTRY_VERIFY_WITH_TIMEOUT(f.access->isLoggedIn(), kWaitMs);
        const QJsonObject request = f.requestsTo(kValidatePath).at(0).toObject();
        // Expected body: the encoded token, then the computer identifier cut to its first 80
        // characters, then the host name, each percent-encoded by the fixture's own encoder.
        QCOMPARE(HttpFakeFixture::requestBody(request),
                 "token=tok%2Ben%2F1&pcguid="
                     + AccountWindowFixture::encoded(AccountWindowFixture::computerId().left(80))
                     + "&pcname=" + AccountWindowFixture::encoded(QSysInfo::machineHostName()));
        QCOMPARE(HttpFakeFixture::header(request, QStringLiteral("Content-Type")),
                 QStringLiteral("application/x-www-form-urlencoded"));
        // A saved token goes straight to validation. No HEAD probe is sent.
        QCOMPARE(f.fake->requestCount(QString(), QStringLiteral("HEAD")), 0);

        // Hiding and showing again counts as a new showing, so a second validation request must
        // follow.
        f.window->hide();
        f.window->show();
        QTRY_COMPARE_WITH_TIMEOUT(f.fake->requestCount(kValidatePath), 2, kWaitMs);
    }

    // While the reply is on its way the account is not logged in and the notice says so.
    void checkingNoticeWhileValidating()
    {
        f.saveLogin(QStringLiteral("stored-token"), 7, QStringLiteral("a@b.cn"));
        f.fake->queueReply(kValidatePath, R"({"status":true})", 200, 1500);
        f.openWindow();
        // Waits until the validation has started. The notice and the account button are then
        // checked while it is still running.
        QTRY_VERIFY_WITH_TIMEOUT(f.access->isValidatingToken(), kWaitMs);
        QVERIFY(!f.access->notice()->isHidden());
        QCOMPARE(f.access->notice()->text(), QStringLiteral("正在验证登录状态..."));
        QCOMPARE(f.access->accountButton()->text(), QStringLiteral("登录"));
        QTRY_VERIFY_WITH_TIMEOUT(f.access->isLoggedIn(), kWaitMs);
        // `!!` leaves the value unchanged; this checks that the notice is hidden once the login
        // has succeeded.
        QVERIFY(!!f.access->notice()->isHidden());
        QCOMPARE(f.access->accountButton()->text(), QStringLiteral("个人中心"));
    }

    void validationOutcomes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("action");  // "", "refuse" or "hang"
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("token");  // in memory afterwards
        QTest::addColumn<int>("userId");
        QTest::addColumn<QString>("savedToken");  // empty: no saved login
        QTest::addColumn<QString>("notice");      // empty: hidden
        QTest::addColumn<QString>("box");         // title of the box shown, if any

        // A usable reply that replaces both token and user id (stored-token and 7 become fresh and
        // 9), so rows can tell replacement from keeping.
        const QByteArray valid =
            R"({"status":true,"token":"fresh","user_id":9,"unread_message_count":2})";
        QTest::newRow("valid, new token") << valid << "" << true << false << "fresh" << 9 << "fresh"
                                          << ""
                                          << "";
        // status true with no token logs in and keeps both the stored token and user id 7. Only a
        // reply carrying a token replaces it.
        QTest::newRow("valid, no token") << QByteArray(R"({"status":true,"user_id":9})") << ""
                                         << true << false << "stored-token" << 7 << "stored-token"
                                         << ""
                                         << "";
        // Three bytes of UTF-8 byte order mark plus bytes 0x01 and 0x02 come before the JSON. The
        // reply must still parse and give the same result as the valid row.
        QTest::newRow("byte order mark and control bytes")
            << QByteArray("\xEF\xBB\xBF\x01\x02", 5) + valid << "" << true << false << "fresh" << 9
            << "fresh"
            << ""
            << "";
        // An explicit refusal logs out and deletes the saved login. It shows the service's message
        // in the notice and opens a box.
        QTest::newRow("refused") << QByteArray(R"({"status":false,"message":"账号已封禁"})") << ""
                                 << false << false << "" << 0 << ""
                                 << "验证失败：账号已封禁"
                                 << "登录已失效";
        // Unusable replies end the validation too: no notice left behind, account display free.
        QTest::newRow("not json") << QByteArray("<html>502 Bad Gateway</html>") << "" << false
                                  << false << "stored-token" << 7 << "stored-token"
                                  << ""
                                  << "";
        // JSON without a status field is treated like unparsable text: not logged in, but the
        // saved login stays for the next attempt.
        QTest::newRow("no status") << QByteArray(R"({"token":"x"})") << "" << false << false
                                   << "stored-token" << 7 << "stored-token"
                                   << ""
                                   << "";
        QTest::newRow("empty body")
            << QByteArray(" \n") << "" << false << false << "stored-token" << 7 << "stored-token"
            << ""
            << "";
        // A refused connection is the only row, with "hang", that leaves the window offline. The
        // saved login is kept, so the probe can validate it later.
        QTest::newRow("network error")
            << QByteArray() << "refuse" << false << true << "stored-token" << 7 << "stored-token"
            << "请连接网络后重试"
            << "";
        // A service that never answers ends as a network error once the time-out passes.
        QTest::newRow("never answers")
            << QByteArray() << "hang" << false << true << "stored-token" << 7 << "stored-token"
            << "请连接网络后重试"
            << "";
    }
    void validationOutcomes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, action);
        QFETCH(bool, loggedIn);
        QFETCH(bool, offline);
        QFETCH(QString, token);
        QFETCH(int, userId);
        QFETCH(QString, savedToken);
        QFETCH(QString, notice);
        QFETCH(QString, box);
        // Only the hanging row lowers the transfer time-out, to 1500 ms, so the never-answered
        // request fails well inside kWaitMs.
        if (action == QLatin1String("hang"))
            ServiceWire::setTransferTimeoutMs(1500);
        // The box closer exists before the showing starts, so a box opened by the validation is
        // caught and counted.
        MessageBoxCloser boxes;
        validateWith(reply, action);

        QCOMPARE(f.access->isLoggedIn(), loggedIn);
        QCOMPARE(f.access->isOffline(), offline);
        QCOMPARE(f.access->authToken(), token);
        QCOMPARE(f.access->userId(), userId);
        const SavedLogin saved = savedLogin();
        // A login must be on disk exactly when the row expects a saved token. The empty string
        // stands for none.
        QCOMPARE(saved.found, !savedToken.isEmpty());
        QCOMPARE(saved.token, savedToken);
        // The notice is visible exactly when the row names a text. Its text is compared only in
        // that case.
        QCOMPARE(!f.access->notice()->isHidden(), !notice.isEmpty());
        if (!notice.isEmpty())
            QCOMPARE(f.access->notice()->text(), notice);
        QCOMPARE(f.access->accountButton()->text(),
                 loggedIn ? QStringLiteral("个人中心") : QStringLiteral("登录"));
        // The three entries are the personal centre's tabs. Logged out only the first shows;
        // logged in only the other two.
        QCOMPARE(f.access->visibleTabs(),
                 loggedIn ? QList<bool>({false, true, true}) : QList<bool>({true, false, false}));
        // The probe timer runs exactly while offline, and the e-mail edit (entry 0 of the form) is
        // enabled exactly while online.
        QCOMPARE(f.access->probeTimer()->isActive(), offline);
        QCOMPARE(f.access->loginFormEnabled().at(0), !offline);
        // Expects exactly one box for the refused row and none for the others.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), box.isEmpty() ? 0 : 1, 5000);
        if (!box.isEmpty()) {
            QCOMPARE(boxes.last().title, box);
            QCOMPARE(boxes.last().text, QStringLiteral("您的登录已失效，请重新登录。"));
            // After a refusal the window switches to page 2 with the account button checked. It
            // also stores the service's message under login_error_message.
            QTRY_COMPARE(f.access->pages()->currentIndex(), 2);
            QVERIFY(f.access->accountButton()->isChecked());
            QCOMPARE(AuthManager::instance()->configValue(QStringLiteral("login_error_message")),
                     QStringLiteral("账号已封禁"));
        }
    }

    // An unparsable reply may carry a token: the log gets a short, masked excerpt.
    void unparsableReplyIsLoggedShortAndMasked()
    {
        // The 400 filler bytes and the trailing END check that the excerpt is cut short. The token
        // value checks that it is masked.
        const QByteArray body =
            "<b>debug</b>{\"token\":\"SECRET-TOKEN-VALUE\"," + QByteArray(400, 'x') + "END";
        validateWith(body, QString());
        QString line;
        // Keeps the last log line that carries the format-error text. If none matches, the failure
        // message below prints the whole log.
        for (const QString& logged : std::as_const(g_logLines)) {
            if (logged.contains(QStringLiteral("令牌验证服务器响应格式错误")))
                line = logged;
        }
        QVERIFY2(!line.isEmpty(), qPrintable(g_logLines.join('\n')));
        // The line must come from the network category. recordLog's prefix is the category
        // followed by one space.
        QVERIFY(line.startsWith(QStringLiteral("vextora.network ")));
        QVERIFY(!line.contains(QStringLiteral("SECRET")));
        QVERIFY(!line.contains(QStringLiteral("END")));
        // Either form of the mask is accepted: the escaped one with the key kept, or any *** in
        // the line.
        QVERIFY(line.contains(QStringLiteral("\"token\\\":\\\"***"))
                || line.contains(QStringLiteral("***")));
    }

    // Offline: a probe every tick until one is answered, then the token is validated again.
    void offlineProbeThenValidationAgain()
    {
        // A refused validation leaves the window offline, which starts the probe.
        validateWith({}, QStringLiteral("refuse"));
        QVERIFY(f.access->isOffline());
        // The probe timer fires every 10000 ms. The test calls probeTick directly, so it never
        // waits for the timer.
        QCOMPARE(f.access->probeTimer()->interval(), 10000);
        QVERIFY(f.access->probeTimer()->isActive());
        // Offline, all four form controls are disabled: e-mail edit, code edit, send-code button
        // and login button.
        QCOMPARE(f.access->loginFormEnabled(), QList<bool>({false, false, false, false}));

        // Two probes against a still-closed port must keep the window offline and the timer
        // running. qWait lets both failures come back first.
        HttpFakeFixture::useClosedPortAsProxy();
        f.access->probeTick();
        f.access->probeTick();
        QTest::qWait(300);
        QVERIFY(f.access->isOffline());
        QVERIFY(f.access->probeTimer()->isActive());

        // The fake serves again. The next probe is answered, and the saved token is validated
        // again with the queued reply.
        f.fake->useAsProxy();
        f.fake->queueReply(kValidatePath, R"({"status":true,"token":"again"})");
        f.access->probeTick();
        QTRY_VERIFY_WITH_TIMEOUT(f.access->isLoggedIn(), kWaitMs);
        // Only the answered probe reached the fake; the refused ones never arrived. Exactly one
        // validation followed it.
        QCOMPARE(f.fake->requestCount(QString(), QStringLiteral("HEAD")), 1);
        QCOMPARE(f.fake->requestCount(kValidatePath), 1);
        QVERIFY(!f.access->probeTimer()->isActive());
        QVERIFY(!f.access->isOffline());
        QCOMPARE(f.access->authToken(), QStringLiteral("again"));
        QVERIFY(!!f.access->notice()->isHidden());
        bool logged = false;
        for (const QString& line : std::as_const(g_logLines))
            logged = logged || line == QStringLiteral("vextora.auth 网络恢复，自动进行令牌验证");
        QVERIFY(logged);
        // The first request the fake recorded is that probe: HEAD on the root path.
        const QJsonObject probe = f.fake->requests().at(0).toObject();
        QCOMPARE(probe.value("method").toString(), QStringLiteral("HEAD"));
        QCOMPARE(probe.value("path").toString(), QStringLiteral("/"));
    }

    void restoredServiceReappliesFormRules_data()
    {
        // 10 is the count of codes already sent today that the "daily limit reached" row treats as
        // the limit, leaving send-code disabled.
        QTest::addColumn<int>("codesSentToday");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("countdown");
        // e-mail edit, code edit, send-code button, login button
        QTest::addColumn<QList<bool>>("enabled");
        // The enabled list gives, in order, the e-mail edit, the code edit, the send-code button
        // and the login button after the service comes back.
        QTest::newRow("daily limit reached")
            << 10 << "a@b.cn"
            << "" << false << QList<bool>{true, true, false, false};
        QTest::newRow("countdown running")
            << 0 << "a+b@x.com"
            << "123456" << true << QList<bool>{true, true, false, true};
        QTest::newRow("invalid e-mail")
            << 0 << "a@b"
            << "123456" << false << QList<bool>{true, true, false, false};
        // An empty code only blocks login. Sending a code is still allowed for a valid address.
        QTest::newRow("empty code") << 0 << "a@b.cn"
                                    << "" << false << QList<bool>{true, true, true, false};
        QTest::newRow("every rule allows")
            << 0 << "a@b.cn"
            << "123456" << false << QList<bool>{true, true, true, true};
    }

    // A dead service disables the whole form; the probe that finds it again gives the
    // buttons back only as the form's own rules allow.
    void restoredServiceReappliesFormRules()
    {
        QFETCH(int, codesSentToday);
        QFETCH(QString, email);
        QFETCH(QString, code);
        QFETCH(bool, countdown);
        QFETCH(QList<bool>, enabled);
        // Stored with today's date before the window shows, so the form reads today's count when
        // it applies its rules.
        SettingsManager::instance()->saveVerificationState(codesSentToday, QDate::currentDate());
        MessageBoxCloser boxes;
        if (countdown) {
            // A code was sent (the countdown runs), then the login found no service.
            goOnlineWithoutToken();
            f.fake->queueReply(QStringLiteral("/send_verification.php"), R"({"status":true})");
            f.access->emailEdit()->setText(email);
            // Sends a code while online. The countdown started by the answered request must
            // survive going offline and coming back.
            f.access->sendCode();
            QTRY_VERIFY_WITH_TIMEOUT(
                f.fake->requestCount(QStringLiteral("/send_verification.php")) == 1, kWaitMs);
            // Gives the reply time to be handled, so the countdown has started before the check.
            QTest::qWait(200);
            QVERIFY(f.access->countdownTimer()->isActive());
            // The refused login shows one failure box and takes the window offline with the
            // countdown still running.
            loginWith({}, QStringLiteral("refuse"));  // types the row's e-mail and code
            QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, kWaitMs);
        } else {
            // Without a token the first showing probes, and finds no service.
            HttpFakeFixture::useClosedPortAsProxy();
            // The texts are typed before show(), so the failed probe of this showing finds the
            // form already filled. The checks below confirm that going offline keeps the texts.
            f.openWindow(false);
            f.access->emailEdit()->setText(email);
            f.access->codeEdit()->setText(code);
            f.window->show();
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.access->isOffline(), kWaitMs);
        QCOMPARE(f.access->notice()->text(), QStringLiteral("请连接网络后重试"));
        // Offline disables every control whatever the form's rules would allow, and the typed
        // texts are kept.
        QCOMPARE(f.access->loginFormEnabled(), QList<bool>({false, false, false, false}));
        QCOMPARE(f.access->emailEdit()->text(), email);
        QCOMPARE(f.access->codeEdit()->text(), code);

        f.fake->useAsProxy();
        // A single answered probe brings the window back. The form's own rules then decide each
        // control, per the row.
        f.access->probeTick();
        QTRY_VERIFY_WITH_TIMEOUT(!f.access->isOffline(), kWaitMs);
        QCOMPARE(f.access->loginFormEnabled(), enabled);
        QCOMPARE(f.access->countdownTimer()->isActive(), countdown);
        QVERIFY(!!f.access->notice()->isHidden());
        // Without a saved token, coming back online sends no validation.
        QCOMPARE(f.fake->requestCount(kValidatePath), 0);
    }

    void loginSucceedsAndLogoutAsks()
    {
        // The closer answers No, so the first logout question is declined and the login must stay.
        MessageBoxCloser boxes(QMessageBox::No);
        goOnlineWithoutToken();
        loginWith(R"({"status":true,"message":"欢迎回来","token":"new-token","user_id":5})");
        QTRY_VERIFY_WITH_TIMEOUT(f.access->isLoggedIn(), kWaitMs);
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("登录成功"));
        QCOMPARE(boxes.last().text, QStringLiteral("欢迎回来"));
        const QJsonObject request = f.requestsTo(kLoginPath).at(0).toObject();
        // Form body of the login: e-mail and code, then the same identifier (cut to 80) and host
        // name as the validation.
        QCOMPARE(HttpFakeFixture::requestBody(request),
                 "email=a%2Bb%40x.com&code=123456&pcguid="
                     + AccountWindowFixture::encoded(AccountWindowFixture::computerId().left(80))
                     + "&pcname=" + AccountWindowFixture::encoded(QSysInfo::machineHostName()));
        QCOMPARE(HttpFakeFixture::formFields(request).value("email").toString(),
                 QStringLiteral("a+b@x.com"));
        QCOMPARE(f.access->authToken(), QStringLiteral("new-token"));
        QCOMPARE(f.access->userId(), 5);
        QCOMPARE(f.access->userEmail(), QStringLiteral("a+b@x.com"));
        const SavedLogin saved = savedLogin();
        QCOMPARE(saved.token, QStringLiteral("new-token"));
        QCOMPARE(saved.email, QStringLiteral("a+b@x.com"));
        // After success the e-mail edit is empty. Both buttons are then off, as the form's rules
        // give for an unusable address.
        QCOMPARE(f.access->emailEdit()->text(), QString());
        QCOMPARE(f.access->loginFormEnabled(), QList<bool>({true, true, false, false}));
        QCOMPARE(f.access->accountButton()->text(), QStringLiteral("个人中心"));
        QCOMPARE(f.access->visibleTabs(), QList<bool>({false, true, true}));
        QCOMPARE(f.access->centreStack()->currentIndex(), 1);
        QCOMPARE(f.access->userInfo()->text(), QStringLiteral("a+b@x.com"));
        // No busy cursor is left once the login request has finished.
        QVERIFY(QApplication::overrideCursor() == nullptr);

        // Declined logout: still logged in and the login still on disk.
        QTest::mouseClick(f.access->logoutButton(), Qt::LeftButton);
        QTRY_COMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().title, QStringLiteral("退出登录"));
        QCOMPARE(boxes.last().text, QStringLiteral("确定要退出登录吗？"));
        QVERIFY(f.access->isLoggedIn());
        QVERIFY(savedLogin().found);

        // With Yes, the second click logs out. The third box counted may be a notice of the
        // logout, and every trace of the token is gone.
        boxes.setAnswer(QMessageBox::Yes);
        QTest::mouseClick(f.access->logoutButton(), Qt::LeftButton);
        QTRY_COMPARE(boxes.count(), 3);
        QVERIFY(!f.access->isLoggedIn());
        QCOMPARE(f.access->authToken(), QString());
        QVERIFY(!savedLogin().found);
        QCOMPARE(f.access->accountButton()->text(), QStringLiteral("登录"));
        QCOMPARE(f.access->visibleTabs(), QList<bool>({true, false, false}));
        QCOMPARE(f.access->centreStack()->currentIndex(), 0);
    }

    // The saved login is for the user alone: after a login auth.db is 0600 in a 0700 folder,
    // whether the window makes the folder or finds it as the start-up migration leaves it
    // (0755), and an older auth.db readable by all is narrowed when it is opened.
    void savedLoginIsOwnerOnly_data()
    {
        // Permission mode to give the data folder before the window runs. folderBefore and
        // fileBefore are octal values such as 0755.
        QTest::addColumn<int>("folderBefore");  // -1: no folder yet
        QTest::addColumn<int>("fileBefore");    // -1: no database yet
        QTest::newRow("folder made by the window") << -1 << -1;
        QTest::newRow("folder left by the start-up") << 0755 << -1;
        QTest::newRow("older database readable by all") << 0755 << 0644;
    }

    void savedLoginIsOwnerOnly()
    {
        QFETCH(int, folderBefore);
        QFETCH(int, fileBefore);
        // Starts each row from nothing. removeRecursively also returns true when the folder does
        // not exist yet.
        QVERIFY(QDir(dataFolder()).removeRecursively());
        if (folderBefore >= 0) {
            QVERIFY(QDir().mkpath(dataFolder()));
            QCOMPARE(::chmod(QFile::encodeName(dataFolder()).constData(), mode_t(folderBefore)), 0);
        }
        if (fileBefore >= 0) {
            // An empty file opened write-only stands for an older auth.db, then gets mode 0644 so
            // the window finds it readable by all.
            QFile older(databaseFile());
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.close();
            QCOMPARE(::chmod(QFile::encodeName(databaseFile()).constData(), mode_t(fileBefore)), 0);
        }
        MessageBoxCloser boxes;
        goOnlineWithoutToken();
        loginWith(R"({"status":true,"message":"欢迎","token":"private-token","user_id":5})");
        QTRY_VERIFY_WITH_TIMEOUT(f.access->isLoggedIn(), kWaitMs);
        QCOMPARE(savedLogin().token, QStringLiteral("private-token"));
        // The mode is printed in base 8 and compared as text. 0600 prints as "600".
        QCOMPARE(QString::number(modeOf(databaseFile()), 8), QStringLiteral("600"));
        QCOMPARE(QString::number(modeOf(dataFolder()), 8), QStringLiteral("700"));
    }

    // The login goes on when it cannot be kept for the next start, and the log says so. A
    // symbolic link at the database's path is never followed: a file it names elsewhere keeps
    // its bytes and mode, and a dangling one gets nothing made at its target.
    void failedSaveOfTheLoginIsLoggedAndTheSessionGoesOn_data()
    {
        QTest::addColumn<QString>("inThePlace");
        QTest::newRow("folder") << "folder";
        QTest::newRow("link to a file elsewhere") << "link";
        QTest::newRow("dangling link") << "dangling link";
    }

    void failedSaveOfTheLoginIsLoggedAndTheSessionGoesOn()
    {
        QFETCH(QString, inThePlace);
        // The link target lives in a separate temporary folder, deleted with it when the test
        // ends.
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = elsewhere.filePath(QStringLiteral("someone-elses.db"));
        const QByteArray targetBytes("not the program's");
        MessageBoxCloser boxes;
        goOnlineWithoutToken();
        // The first showing left an auth.db. It must exist for the remove to succeed, and it must
        // be gone before the path is replaced.
        QVERIFY(QFile::remove(databaseFile()));
        // The guard still runs if a check fails and returns early. It removes a link as a link, so
        // its target stays, and removes a folder with its contents.
        const auto restore = qScopeGuard([] {
            if (QFileInfo(databaseFile()).isSymLink())
                QFile::remove(databaseFile());
            else
                QDir(databaseFile()).removeRecursively();
        });
        if (inThePlace == QLatin1String("folder")) {
            // Nothing can be stored there.
            QVERIFY(QDir().mkdir(databaseFile()));
        } else {
            if (inThePlace == QLatin1String("link")) {
                // The target gets known bytes and mode 0644, so it can be shown below that the
                // window neither wrote to it nor changed its mode.
                QVERIFY(fixtures::writeBytes(target, targetBytes));
                QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0644), 0);
            }
            // For "dangling link" the target was never written, so the link points at nothing.
            QVERIFY(QFile::link(target, databaseFile()));
        }
        // The login is accepted and kept in memory even though nothing can be saved at the path.
        loginWith(R"({"status":true,"message":"欢迎","token":"kept-in-memory","user_id":5})");
        QTRY_VERIFY_WITH_TIMEOUT(f.access->isLoggedIn(), kWaitMs);
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("登录成功"));
        QCOMPARE(f.access->authToken(), QStringLiteral("kept-in-memory"));
        QCOMPARE(f.access->accountButton()->text(), QStringLiteral("个人中心"));
        QVERIFY2(g_logLines.contains(
                     QStringLiteral("vextora.auth 登录信息保存失败，下次启动需要重新登录")),
                 qPrintable(g_logLines.join(QLatin1Char('\n'))));
        // A folder at the path has no link or target to check.
        if (inThePlace == QLatin1String("folder"))
            return;
        // The link itself must still be there, not replaced by a file the window made.
        QVERIFY(QFileInfo(databaseFile()).isSymLink());
        if (inThePlace == QLatin1String("link")) {
            QCOMPARE(fixtures::readBytes(target), targetBytes);
            QCOMPARE(QString::number(modeOf(target), 8), QStringLiteral("644"));
        } else {
            QVERIFY(!QFileInfo::exists(target));
        }
        // For both link rows the log must say that the database path is a symbolic link.
        QVERIFY2(!g_logLines.filter(QStringLiteral("数据库文件是符号链接")).isEmpty(),
                 qPrintable(g_logLines.join(QLatin1Char('\n'))));
    }

    // The service's own texts (a refused login, a welcome, the refusal of a saved login in the
    // notice) are shown as written: their markup is never read, so an <img> of a FIFO cannot
    // freeze the window.
    void serviceTextsAreShownAsWritten_data()
    {
        QTest::addColumn<QString>("reply");  // %1: the message
        QTest::addColumn<QString>("step");   // "login" or "validation"
        QTest::addColumn<QString>("box");    // the title of the box showing the message
        QTest::newRow("login refused") << R"({"status":false,"message":"%1"})"
                                       << "login"
                                       << "登录失败";
        QTest::newRow("login accepted")
            << R"({"status":true,"message":"%1","token":"t","user_id":5})"
            << "login"
            << "登录成功";
        // The saved-login refusal shows its text in the notice, not in a box, so no box title
        // applies.
        QTest::newRow("saved login refused") << R"({"status":false,"message":"%1"})"
                                             << "validation"
                                             << "";
    }

    void serviceTextsAreShownAsWritten()
    {
        QFETCH(QString, reply);
        QFETCH(QString, step);
        QFETCH(QString, box);
        QTemporaryDir work;
        // The FIFO sits in a temporary folder that disappears with the case.
        const QString fifo = work.filePath(QStringLiteral("named-pipe"));
        QVERIFY(fixtures::makeFifo(fifo));
        // The message holds markup: an image whose source is the FIFO, plus bold text. It must
        // appear character for character, tags included.
        const QString message = QStringLiteral("<img src='%1'/><b>服务器消息</b>").arg(fifo);
        const QByteArray body = reply.arg(message).toUtf8();
        // A FIFO opened would hold the window until its release, which starts with the step
        // under test; the bound lies below that.
        std::optional<fixtures::PipeRelease> unblocker;
        QElapsedTimer clock;
        const auto startStep = [&] {
            // emplace constructs the release inside the optional. It exists only from this step on
            // and is destroyed at the end of the case.
            unblocker.emplace(fifo, 3000, fixtures::PipeRelease::Repeat::Always);
            clock.start();
        };
        MessageBoxCloser boxes;
        if (step == QLatin1String("login")) {
            goOnlineWithoutToken();
            startStep();
            loginWith(body);
            // Waits for exactly one box with the row's title. Its text and format are then read
            // from the first box recorded.
            QTRY_VERIFY_WITH_TIMEOUT(boxes.countTitled(box) == 1, kWaitMs);
            const MessageBoxCloser::Box shown = boxes.boxes().first();
            QCOMPARE(shown.text, message);
            // Plain text format means the markup is shown as characters and the image source is
            // never opened.
            QCOMPARE(shown.textFormat, Qt::PlainText);
        } else {
            startStep();  // the window's showing starts the validation
            validateWith(body, QString());
            // The notice shows the refusal prefix followed by the message unchanged.
            QCOMPARE(f.access->notice()->text(), QStringLiteral("验证失败：") + message);
            QCOMPARE(f.access->notice()->textFormat(), Qt::PlainText);
            // Rendering the label to a pixmap draws it without reading the image source.
            QVERIFY(!f.access->notice()->grab().isNull());  // drawn as it is, nothing read
        }
        // The step must finish before the release would have freed the pipe.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    }

    void loginFailures_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("offline");
        QTest::newRow("refused") << QByteArray(R"({"status":false,"message":"验证码错误"})") << ""
                                 << "验证码错误" << false;
        // Without a message the box falls back to the window's own failure text.
        QTest::newRow("refused, no message") << QByteArray(R"({"status":false})") << ""
                                             << "验证码验证失败" << false;
        QTest::newRow("not json") << QByteArray("oops") << ""
                                  << "服务器响应格式错误，请稍后重试！" << false;
        // Logging in with an empty token would save it and send empty tokens from then on.
        QTest::newRow("success without token") << QByteArray(R"({"status":true,"user_id":3})") << ""
                                               << "服务器响应格式错误，请稍后重试！" << false;
        QTest::newRow("success with empty token")
            << QByteArray(R"({"status":true,"token":""})") << ""
            << "服务器响应格式错误，请稍后重试！" << false;
        // A network error's text starts with this prefix followed by the error detail. The offline
        // case also ends with a line asking to reconnect.
        QTest::newRow("network error") << QByteArray() << "refuse"
                                       << "网络请求失败：" << true;
    }
    void loginFailures()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(bool, offline);
        MessageBoxCloser boxes;
        goOnlineWithoutToken();
        // Each row fails the login in its own way. The checks below are shared by all rows.
        loginWith(reply, action);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, kWaitMs);
        QCOMPARE(boxes.last().title, QStringLiteral("登录失败"));
        QVERIFY2(boxes.last().text.startsWith(text), qPrintable(boxes.last().text));
        if (offline)
            QVERIFY(boxes.last().text.endsWith(QStringLiteral("\n请连接网络后重试！")));
        QVERIFY(!f.access->isLoggedIn());
        QCOMPARE(f.access->authToken(), QString());
        // A failed login never writes a login to disk.
        QVERIFY(!savedLogin().found);
        QCOMPARE(f.access->isOffline(), offline);
        QCOMPARE(f.access->probeTimer()->isActive(), offline);
        QCOMPARE(f.access->loginFormEnabled().at(0), !offline);
        QCOMPARE(f.access->accountButton()->text(), QStringLiteral("登录"));
        // The busy cursor is gone after a failure too.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // A token rides in the "Authorization" header of the message requests. One that holds a
    // control character is refused wherever it comes from: a login reply fails the login, a
    // saved one counts as no saved login, a replacement in a validation reply is ignored. No
    // request ever carries a header that the token's line break would have added.
    void tokensThatCannotRideInAHeader_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("from");  // "login", "saved login" or "validation"
        // Each token holds one control character (CR LF, LF or NUL) followed by text shaped like a
        // header line.
        const QList<QPair<const char*, QString>> tokens{
            {"CR LF", QStringLiteral("ab\r\nX-Injected: yes")},
            {"LF", QStringLiteral("ab\nX-Injected: yes")},
            {"NUL", QStringLiteral("ab") + QChar(0) + QStringLiteral("X-Injected: yes")},
        };
        // Three sources times three tokens gives nine rows, named like "login, CR LF".
        for (const char* from : {"login", "saved login", "validation"}) {
            for (const auto& token : tokens)
                QTest::addRow("%s, %s", from, token.first) << token.second << from;
        }
    }

    void tokensThatCannotRideInAHeader()
    {
        QFETCH(QString, token);
        QFETCH(QString, from);
        // Message-centre endpoint. Its empty list reply is set once and serves any number of
        // requests.
        const QString messagesPath = QStringLiteral("/api_messages.php");
        f.fake->setReply(messagesPath, R"({"code":200,"data":{"list":[]}})");
        MessageBoxCloser boxes;
        if (from == QLatin1String("login")) {
            goOnlineWithoutToken();
            // Serializing with QJsonDocument escapes the control characters, so the parsed token
            // in the window contains them intact.
            loginWith(QJsonDocument(QJsonObject{{"status", true}, {"token", token}, {"user_id", 5}})
                          .toJson());
            QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, kWaitMs);
            QCOMPARE(boxes.last().title, QStringLiteral("登录失败"));
            QVERIFY2(boxes.last().text.contains(QStringLiteral("控制字符")),
                     qPrintable(boxes.last().text));
            QVERIFY(!f.access->isLoggedIn());
            QCOMPARE(f.access->authToken(), QString());
            QVERIFY(!savedLogin().found);
        } else if (from == QLatin1String("saved login")) {
            // The saved token is rejected when read. The showing then behaves as if nothing was
            // saved and only probes.
            f.saveLogin(token, 7, QStringLiteral("a@b.cn"));
            goOnlineWithoutToken();  // the probe of a window without a saved login
            QCOMPARE(f.fake->requestCount(kValidatePath), 0);
            QCOMPARE(f.access->authToken(), QString());
            QVERIFY(!f.access->isLoggedIn());
        } else {
            // The reply's token and its user id 9 are both ignored. The session goes on with
            // stored-token and id 7.
            validateWith(
                QJsonDocument(QJsonObject{{"status", true}, {"token", token}, {"user_id", 9}})
                    .toJson(),
                QString());
            QVERIFY(f.access->isLoggedIn());
            QCOMPARE(f.access->authToken(), QStringLiteral("stored-token"));
            QCOMPARE(f.access->userId(), 7);
            QCOMPARE(savedLogin().token, QStringLiteral("stored-token"));
        }

        // What the message centre sends with the token the window now holds.
        f.access->reloadMessages();
        QTRY_VERIFY_WITH_TIMEOUT(!f.access->isLoadingMessages(), kWaitMs);
        // Only the validation row ends with a usable token, so only it sends a messages request.
        // The other rows send none.
        QCOMPARE(f.fake->requestCount(messagesPath), from == QLatin1String("validation") ? 1 : 0);
        // Checks every request the case sent: none carries the header the line break would have
        // added. Any Authorization header is exactly the stored token.
        for (const QJsonValue& request : f.fake->requests()) {
            const QJsonObject sent = request.toObject();
            QCOMPARE(HttpFakeFixture::header(sent, QStringLiteral("X-Injected")), QString());
            const QString bearer = HttpFakeFixture::header(sent, QStringLiteral("Authorization"));
            QVERIFY2(bearer.isEmpty() || bearer == QStringLiteral("Bearer stored-token"),
                     qPrintable(bearer));
        }
    }

    // After an unusable validation reply a later login still switches the account display.
    void loginAfterUnusableValidationSwitchesDisplay()
    {
        MessageBoxCloser boxes;
        // An unusable reply ends the validation with the notice hidden. The stored token stays in
        // memory but is not logged in.
        validateWith("not json at all", QString());
        QVERIFY(!!f.access->notice()->isHidden());
        // A later login must still switch the account button and the tabs.
        loginWith(R"({"status":true,"token":"new-token","user_id":5})");
        QTRY_VERIFY_WITH_TIMEOUT(f.access->isLoggedIn(), kWaitMs);
        QTRY_COMPARE(f.access->accountButton()->text(), QStringLiteral("个人中心"));
        QCOMPARE(f.access->visibleTabs(), QList<bool>({false, true, true}));
    }

    // Tabs: one checked at a time; the title bar's message button lands on 我的消息 only when
    // logged in.
    void personalCentreTabs()
    {
        goOnlineWithoutToken();
        // A click on tab 2 shows stack page 2.
        QTest::mouseClick(f.access->centreTabs().at(2), Qt::LeftButton);
        QCOMPARE(f.access->centreStack()->currentIndex(), 2);
        // A second click on the checked tab leaves it checked and leaves the other tabs unchecked.
        QTest::mouseClick(f.access->centreTabs().at(2), Qt::LeftButton);
        QVERIFY(f.access->centreTabs().at(2)->isChecked());
        QVERIFY(!f.access->centreTabs().at(0)->isChecked());
        QTest::mouseClick(f.access->centreTabs().at(0), Qt::LeftButton);

        // Starts from page 0 so that the message button's page switch can be seen.
        f.access->pages()->setCurrentIndex(0);
        // Logged out, the message button opens the personal centre on stack page 0 with the
        // account button checked.
        QTest::mouseClick(f.access->messageButton(), Qt::LeftButton);
        QCOMPARE(f.access->pages()->currentWidget(), f.access->personalCentre());
        QVERIFY(f.access->accountButton()->isChecked());
        QCOMPARE(f.access->centreStack()->currentIndex(), 0);

        MessageBoxCloser boxes;
        loginWith(R"({"status":true,"token":"t","user_id":1})");
        QTRY_VERIFY_WITH_TIMEOUT(f.access->isLoggedIn(), kWaitMs);
        f.access->pages()->setCurrentIndex(0);
        // Logged in, the same button opens stack page 2 with its tab checked.
        QTest::mouseClick(f.access->messageButton(), Qt::LeftButton);
        QCOMPARE(f.access->pages()->currentWidget(), f.access->personalCentre());
        QCOMPARE(f.access->centreStack()->currentIndex(), 2);
        QVERIFY(f.access->centreTabs().at(2)->isChecked());
        QVERIFY(!f.access->centreTabs().at(1)->isChecked());
    }

    // For looking at the page (ScreenCapture.h): every tab, logged out and logged in.
    void personalCentreScreenshots()
    {
        // Screenshots are taken only when a screenshot folder is configured. Otherwise the test is
        // skipped.
        if (screenshotFolder().isEmpty())
            QSKIP("VEXTORA_SCREENSHOT_DIR is not set");
        MessageBoxCloser boxes;
        goOnlineWithoutToken();
        // Puts the window at a fixed spot on the screen for the captures.
        f.window->move(0, 0);
        QTest::mouseClick(f.access->accountButton(), Qt::LeftButton);
        // Clicks each of the three tabs in turn and saves one image per tab. For example,
        // "logged-out" and tab 0 gives centre-logged-out-tab0.png.
        const auto capture = [&](const QString& state) {
            for (int tab = 0; tab < 3; ++tab) {
                f.access->clickTab(tab);
                QVERIFY(captureScreen(QStringLiteral("centre-%1-tab%2.png").arg(state).arg(tab)));
            }
        };
        // An address is typed in, so the logged-out shots show a filled field.
        f.access->emailEdit()->setText(QStringLiteral("someone@example.com"));
        capture(QStringLiteral("logged-out"));
        loginWith(R"({"status":true,"token":"t","user_id":1024})");
        QTRY_VERIFY_WITH_TIMEOUT(f.access->isLoggedIn(), kWaitMs);
        capture(QStringLiteral("logged-in"));
    }
};

// Generates main() for this test class. The .moc include after it is needed because the Q_OBJECT
// class is declared in this .cpp file.
VEXTORA_WIDGETS_TEST_MAIN(AccountSessionTest)
#include "tst_accountsession.moc"
