// The update check in the real window, offscreen, against the loopback web service: the
// about page's status line and button, the title link, the automatic check's question
// about an outdated build, and what accepting an update does.

#include <QApplication>

#include "AccountWindowTesting.h"
#include "MessageBoxCloser.h"
#include "QuitObserver.h"
#include "TestMain.h"
#include "UpdaterStartRecorder.h"
#include "account/UpdaterLauncher.h"
#include "core/ServiceUrl.h"
#include "platform/ProgramNames.h"
#include "ui/MainWindow.h"

#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Title text expected whenever no newer release is known; rows that offer nothing, and every
// automatic row without an offer, compare the title label against it.
const QString kPlainTitle = QStringLiteral("Halvane v1.1.1");
// Style sheets of the about page's status line: red for every failure, green for an up-to-date
// answer, bold green when a newer release is found.
const QString kRed = QStringLiteral("font-size: 12px; color: #ef4444;");
const QString kGreen = QStringLiteral("font-size: 12px; color: #22c55e;");
const QString kGreenBold = QStringLiteral("font-size: 12px; color: #22c55e; font-weight: bold;");
// Default download_url of the replies; an accepted update must pass exactly this after "-u" to the
// updater, or hand it to the browser when no updater file exists.
const QString kPackageUrl = QStringLiteral("https://download.vextora.example/Vextora-1.2.0.zip");

// Rich-text title shown while a newer release is known. The caller passes the version code already
// HTML-escaped, so "1.2.0" goes in unchanged while a "<" must be written as "&lt;". The link
// target "update" is the only one that starts a check.
QString titleLink(const QString& escapedVersionCode)
{
    return QStringLiteral(
               "Vextora v1.1.1 <a href='update' style='color: #FFD700; text-decoration: none;'>"
               "🔔 有新版本 v%1</a>")
        .arg(escapedVersionCode);
}

// Builds the get_version.php body as compact JSON {"status", "data"}. status and downloadUrl are
// QJsonValue so rows can put a number or a string where the window wants a boolean or a text, and
// reach the refusal paths.
QByteArray versionReply(const QJsonValue& status, const QString& releaseDate,
                        const QJsonValue& downloadUrl = kPackageUrl,
                        const QString& versionCode = "1.2.0")
{
    const QJsonObject data{{"version_code", versionCode},
                           {"version_name", "正式版"},
                           {"download_url", downloadUrl},
                           {"description", "修复若干问题"},
                           {"release_date", releaseDate}};
    return QJsonDocument(QJsonObject{{"status", status}, {"data", data}})
        .toJson(QJsonDocument::Compact);
}

// One second after "2026-03-02 13:45:00", the release date the rows treat as the build's own time
// (an equal date reports up to date), so this is the smallest gap that counts as newer.
QByteArray newerRelease()
{
    return versionReply(true, "2026-03-02 13:45:01");
}

// Receives the URLs the window hands to the desktop services.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL opened through the handler, in the order the window opened them.
    QList<QUrl> urls;
public slots:
    // Must stay a slot named "open": setUrlHandler is given this name and invokes it by name.
    void open(const QUrl& url) { urls << url; }
};

}  // namespace

class UpdateCheckTest : public QObject
{
    Q_OBJECT

private:
    // Owns the fake service, the window and its access object; init opens a fresh window for each
    // test and cleanup closes it again.
    AccountWindowFixture f;
    // The updater launcher's program folder; whether an updater file lies here decides between
    // starting the updater and opening the browser.
    QTemporaryDir programDir;
    // Records start requests instead of launching anything; startSucceeds set to false makes a
    // start report failure.
    UpdaterStartRecorder updaterStarts;

    // The manual check as the about page's button starts it, up to its status line.
    void checkByButton()
    {
        f.access->checkUpdateButton()->click();
        // The button stays disabled while a check runs, so its re-enabling marks the moment the
        // status line holds the final answer.
        QTRY_VERIFY(f.access->checkUpdateButton()->isEnabled());
    }

    void putUpdaterInProgramFolder()
    {
        // Opening for writing creates an empty file under the updater's name. Only its presence is
        // needed, since the recorded start function never runs it.
        QFile updater(programDir.filePath(platform::updaterFileName()));
        QVERIFY(updater.open(QIODevice::WriteOnly));
    }

private slots:
    void initTestCase()
    {
        // One fake service serves the whole case; a failed start reports the fake's own error
        // text.
        f.startFake();
        QVERIFY2(f.fake->isRunning(), qPrintable(f.fake->errorText()));
        QVERIFY(programDir.isValid());
    }

    void init()
    {
        // Clears replies and the request log, and routes traffic through the fake again, because
        // some tests switch the proxy to a closed port.
        f.fake->reset();
        f.fake->useAsProxy();
        // An updater file left by an earlier test would turn a browser fallback into an updater
        // start.
        QFile::remove(programDir.filePath(platform::updaterFileName()));
        updaterStarts = {};
        f.openWindow(false);
        // The same year as the build, so an automatic check asks nothing unless a test moves the
        // date.
        f.access->setToday(QDate(2026, 6, 1));
        // The launcher belongs to the window just opened, so it must be configured after
        // openWindow.
        f.access->updaterLauncher().setProgramDirectory(programDir.path());
        f.access->updaterLauncher().setStartFunction(updaterStarts.startFunction());
    }

    void cleanup() { f.closeWindow(); }

    // Destroys the fake service after the last test.
    void cleanupTestCase() { f.fake.reset(); }

    void manualCheckReportsTheReply_data()
    {
        // offers counts the boxes offering a newer release; each is answered No, so nothing
        // starts.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("offers");
        // An equal release date is not newer.
        QTest::newRow("same time as the build")
            << versionReply(true, "2026-03-02 13:45:00") << "当前已是最新版本 1.1.1 (公测版)"
            << kGreen << kPlainTitle << 0;
        QTest::newRow("one second newer") << newerRelease() << "发现新版本 1.2.0 (正式版)"
                                          << kGreenBold << titleLink("1.2.0") << 1;
        // Only the form "yyyy-MM-dd HH:mm:ss" is read: a "T" or missing seconds gives the date
        // error.
        QTest::newRow("date with a T") << versionReply(true, "2026-03-03T10:00:00")
                                       << "无法解析远程版本日期" << kRed << kPlainTitle << 0;
        QTest::newRow("date without seconds") << versionReply(true, "2026-03-03 10:00")
                                              << "无法解析远程版本日期" << kRed << kPlainTitle << 0;
        // status must be the JSON boolean true: the number 1 and the string "true" both count as
        // refusals.
        QTest::newRow("status 1") << versionReply(1, "2026-03-03 10:00:00") << "获取版本信息失败"
                                  << kRed << kPlainTitle << 0;
        QTest::newRow("status \"true\"") << versionReply("true", "2026-03-03 10:00:00")
                                         << "获取版本信息失败" << kRed << kPlainTitle << 0;
        // Text that is not JSON gives its own message, distinct from a refusal.
        QTest::newRow("not JSON") << QByteArray("<html>Bad Gateway</html>") << "解析更新信息失败"
                                  << kRed << kPlainTitle << 0;
        // A UTF-8 byte order mark before the JSON is skipped, so the offer still appears.
        QTest::newRow("byte order mark before the JSON")
            << "\xEF\xBB\xBF" + newerRelease() << "发现新版本 1.2.0 (正式版)" << kGreenBold
            << titleLink("1.2.0") << 1;
        // The package URL becomes the command line of a program started with administrator
        // rights: nothing but a plain http(s) URL is offered.
        QTest::newRow("empty package URL") << versionReply(true, "2026-03-03 10:00:00", "")
                                           << "获取版本信息失败" << kRed << kPlainTitle << 0;
        // The URL is closed by a quote and followed by an option; such a reply is refused like an
        // empty URL.
        QTest::newRow("package URL adding an option")
            << versionReply(true, "2026-03-03 10:00:00", kPackageUrl + "\" -e \"sh")
            << "获取版本信息失败" << kRed << kPlainTitle << 0;
        QTest::newRow("package URL not a string") << versionReply(true, "2026-03-03 10:00:00", 7)
                                                  << "获取版本信息失败" << kRed << kPlainTitle << 0;
        // Nothing is offered when the build is current, so the URL does not matter then.
        QTest::newRow("up to date without a package URL")
            << versionReply(true, "2026-03-02 13:45:00", "") << "当前已是最新版本 1.1.1 (公测版)"
            << kGreen << kPlainTitle << 0;
        // Older than the build, so nothing is offered and the file URL is never checked.
        QTest::newRow("older release with an unusable package URL")
            << versionReply(true, "2025-01-01 00:00:00", "file:///tmp/p.zip")
            << "当前已是最新版本 1.1.1 (公测版)" << kGreen << kPlainTitle << 0;
    }
    void manualCheckReportsTheReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, status);
        QFETCH(QString, style);
        QFETCH(QString, title);
        QFETCH(int, offers);
        f.fake->setRawReply("/get_version.php", reply);
        // Answers No to any box, so an offer never leads to an updater start.
        MessageBoxCloser boxes(QMessageBox::No);
        checkByButton();
        QCOMPARE(f.access->updateStatusLabel()->text(), status);
        QCOMPARE(f.access->updateStatusLabel()->styleSheet(), style);
        // The manual check always leaves its status line visible, whatever the answer.
        QVERIFY(!f.access->updateStatusLabel()->isHidden());
        QCOMPARE(f.access->checkUpdateButton()->text(), QStringLiteral("检查更新"));
        QCOMPARE(f.access->titleLabel()->text(), title);
        // Retried because the offer box may open after the status line is set.
        QTRY_COMPARE(boxes.count(), offers);
        if (offers) {
            QCOMPARE(boxes.last().title, QStringLiteral("发现新版本"));
            QCOMPARE(boxes.last().text,
                     QStringLiteral("当前版本：1.1.1 (公测版)\n新版本：1.2.0 (正式版)\n\n"
                                    "更新说明：修复若干问题\n\n是否立即更新？"));
            QCOMPARE(boxes.last().icon, QMessageBox::Information);
            QCOMPARE(boxes.last().defaultButton, QMessageBox::Yes);
            // The box is parented to the window.
            QVERIFY(boxes.last().hasParent);
            // The title switches to rich text so the link is rendered.
            QCOMPARE(f.access->titleLabel()->textFormat(), Qt::RichText);
        }
        QVERIFY(updaterStarts.starts.isEmpty());
    }

    void manualCheckWhileWaitingAndAfterANetworkError()
    {
        // Holds back the next version reply so the in-progress state can be observed.
        f.fake->stallNext(1, 1500, "/get_version.php");
        f.access->checkUpdateButton()->click();
        // While waiting, the button is disabled, reads "checking", and the status line turns grey.
        QVERIFY(!f.access->checkUpdateButton()->isEnabled());
        QCOMPARE(f.access->checkUpdateButton()->text(), QStringLiteral("检查中..."));
        QCOMPARE(f.access->updateStatusLabel()->text(), QStringLiteral("正在检查更新..."));
        QCOMPARE(f.access->updateStatusLabel()->styleSheet(),
                 QStringLiteral("font-size: 12px; color: #6b7280;"));
        QVERIFY(!f.access->updateStatusLabel()->isHidden());
        QTRY_VERIFY(f.access->checkUpdateButton()->isEnabled());

        // A connection failure gives the network message, not any reply-reading message.
        HttpFakeFixture::useClosedPortAsProxy();
        checkByButton();
        QCOMPARE(f.access->updateStatusLabel()->text(),
                 QStringLiteral("检查更新失败，请检查网络连接"));
        QCOMPARE(f.access->updateStatusLabel()->styleSheet(), kRed);
        QCOMPARE(f.access->checkUpdateButton()->text(), QStringLiteral("检查更新"));
    }

    // Manual and automatic checks must send identical requests: a GET with no query and no body,
    // yet a form Content-Type, and no Authorization header.
    void asksWithAGetCarryingOnlyTheFormType()
    {
        checkByButton();
        f.access->checkForUpdatesOnStartup();
        // Retried because the automatic check answers asynchronously.
        QTRY_COMPARE(f.fake->requestCount("/get_version.php"), 2);
        for (const QJsonValue& value : f.fake->requests("/get_version.php")) {
            const QJsonObject request = value.toObject();
            QCOMPARE(request.value("method").toString(), QStringLiteral("GET"));
            QCOMPARE(request.value("host").toString(), QUrl(serviceUrl(nullptr)).host());
            QCOMPARE(request.value("path").toString(), QStringLiteral("/get_version.php"));
            QCOMPARE(request.value("query").toString(), QString());
            QCOMPARE(request.value("body_size").toInt(), 0);
            QCOMPARE(HttpFakeFixture::header(request, "Content-Type"),
                     QStringLiteral("application/x-www-form-urlencoded"));
            QCOMPARE(HttpFakeFixture::header(request, "Authorization"), QString());
        }
    }

    void titleLinkShowsTheVersionCodeAsText()
    {
        f.fake->setRawReply(
            "/get_version.php",
            versionReply(true, "2027-01-01 00:00:00", kPackageUrl, "2.0<img src='x'>&amp;"));
        f.access->checkForUpdatesOnStartup();
        // The code is escaped once, not read as markup: "<" and ">" become entities and the
        // literal "&amp;" becomes "&amp;amp;".
        QTRY_COMPARE(f.access->titleLabel()->text(), titleLink("2.0&lt;img src='x'&gt;&amp;amp;"));
        QCOMPARE(f.access->titleLabel()->cursor().shape(), Qt::PointingHandCursor);
        // Links are not opened externally, so activation reaches the window's own handler.
        QVERIFY(!f.access->titleLabel()->openExternalLinks());

        // Only the link "update" starts a check.
        emit f.access->titleLabel()->linkActivated(QStringLiteral("https://elsewhere.example"));
        // The comparison is case-sensitive: "Update" starts nothing either.
        emit f.access->titleLabel()->linkActivated(QStringLiteral("Update"));
        QCOMPARE(f.access->checkUpdateButton()->text(), QStringLiteral("检查更新"));
        MessageBoxCloser boxes(QMessageBox::No);
        emit f.access->titleLabel()->linkActivated(QStringLiteral("update"));
        QCOMPARE(f.access->checkUpdateButton()->text(), QStringLiteral("检查中..."));
        QTRY_VERIFY(f.access->checkUpdateButton()->isEnabled());
        // Two requests: the startup check and the link's check; the two non-matching links added
        // none.
        QCOMPARE(f.fake->requestCount("/get_version.php"), 2);
        QTRY_COMPARE(boxes.countTitled("发现新版本"), 1);

        // A later answer without a newer release gives the plain title back.
        f.fake->setRawReply("/get_version.php", versionReply(true, "2026-01-01 00:00:00"));
        f.access->checkForUpdatesOnStartup();
        QTRY_COMPARE(f.access->titleLabel()->text(), kPlainTitle);
        // Dropping the link also returns the title to plain text.
        QCOMPARE(f.access->titleLabel()->textFormat(), Qt::PlainText);
    }

    void automaticCheckAsksOnlyWhenTheBuildYearIsOver_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("questions");
        // A newer release still gets the title link, but the question waits until the build's
        // year, 2026, is over: 2026-12-31 asks nothing, 2027-01-01 asks.
        QTest::newRow("newer, still the build year")
            << newerRelease() << QDate(2026, 12, 31) << titleLink("1.2.0") << 0;
        QTest::newRow("newer, the year after")
            << newerRelease() << QDate(2027, 1, 1) << titleLink("1.2.0") << 1;
        // Without a newer release, no date makes the automatic check ask.
        QTest::newRow("up to date, years later")
            << versionReply(true, "2026-03-02 13:45:00") << QDate(2030, 1, 1) << kPlainTitle << 0;
        QTest::newRow("refused, years later")
            << versionReply(1, "2027-01-01 00:00:00") << QDate(2030, 1, 1) << kPlainTitle << 0;
        QTest::newRow("bad date, years later")
            << versionReply(true, "2027-01-01") << QDate(2030, 1, 1) << kPlainTitle << 0;
        QTest::newRow("not JSON, years later")
            << QByteArray("nope") << QDate(2030, 1, 1) << kPlainTitle << 0;
    }
    void automaticCheckAsksOnlyWhenTheBuildYearIsOver()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QDate, today);
        QFETCH(QString, title);
        QFETCH(int, questions);
        f.fake->setRawReply("/get_version.php", reply);
        f.access->setToday(today);
        MessageBoxCloser boxes(QMessageBox::No);
        f.access->checkForUpdatesOnStartup();
        // Exactly one request per automatic check.
        QTRY_COMPARE(f.fake->requestCount("/get_version.php"), 1);
        QTRY_COMPARE(f.access->titleLabel()->text(), title);
        QTRY_COMPARE(boxes.count(), questions);
        // A late box would still show up here.
        QTest::qWait(200);
        QCOMPARE(boxes.count(), questions);
        // The automatic check never shows the status line.
        QVERIFY(f.access->updateStatusLabel()->isHidden());
        if (questions) {
            QCOMPARE(boxes.last().title, QStringLiteral("版本过旧提示"));
            QCOMPARE(boxes.last().text,
                     QStringLiteral(
                         "您的软件版本已过旧（发布于2026年），建议立即升级到最新版本后再使用。\n\n"
                         "当前版本：1.1.1 (公测版)\n最新版本：1.2.0 (正式版)\n\n是否立即更新？"));
            QCOMPARE(boxes.last().icon, QMessageBox::Warning);
            // Unlike the manual offer, whose default is Yes, this box sets no default button.
            QCOMPARE(boxes.last().defaultButton, QMessageBox::NoButton);
            QVERIFY(boxes.last().hasParent);
        }
        QVERIFY(updaterStarts.starts.isEmpty());
    }

    void automaticCheckIsSilentOnANetworkError()
    {
        // Connections fail; the automatic check must stay silent, leaving title and status line
        // untouched.
        HttpFakeFixture::useClosedPortAsProxy();
        MessageBoxCloser boxes;
        f.access->checkForUpdatesOnStartup();
        // Nothing observable changes on success, so a fixed wait gives any late box time to
        // appear.
        QTest::qWait(500);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(f.access->titleLabel()->text(), kPlainTitle);
        QVERIFY(f.access->updateStatusLabel()->isHidden());
    }

    void showingTheWindowChecksOneSecondLater()
    {
        // Each show schedules a check; hiding and showing again must cause a second request. The
        // long timeout covers the delay before the check.
        f.window->show();
        QTRY_COMPARE_WITH_TIMEOUT(f.fake->requestCount("/get_version.php"), 1, 10000);
        f.window->hide();
        f.window->show();
        QTRY_COMPARE_WITH_TIMEOUT(f.fake->requestCount("/get_version.php"), 2, 10000);
    }

    void missingUpdaterHandsTheDownloadToTheBrowser()
    {
        UrlRecorder browser;
        // Routes every https URL the window opens to browser.open instead of a real browser.
        QDesktopServices::setUrlHandler("https", &browser, "open");
        // init removed the updater file, so accepting must fall back to the browser.
        f.fake->setRawReply("/get_version.php", newerRelease());
        MessageBoxCloser boxes(QMessageBox::Yes);
        const bool quit =
            QuitObserver::quitsWhile([this] { f.access->checkUpdateButton()->click(); },
                                     [&] { return boxes.countTitled("更新失败") == 1; });
        // Unset before the checks, because a failing QVERIFY returns early and would leave the
        // handler installed.
        QDesktopServices::unsetUrlHandler("https");
        // The program must keep running after the fallback.
        QVERIFY(!quit);
        QCOMPARE(boxes.last().text, QStringLiteral("找不到更新程序，请手动下载更新。"));
        QCOMPARE(boxes.last().icon, QMessageBox::Warning);
        QCOMPARE(browser.urls, QList<QUrl>{QUrl(kPackageUrl)});
        QVERIFY(updaterStarts.starts.isEmpty());
    }

    void aFailedStartKeepsTheProgramRunning()
    {
        putUpdaterInProgramFolder();
        // The updater file exists but its start fails; the program shows the administrator hint
        // and keeps running after one attempt.
        updaterStarts.startSucceeds = false;
        f.fake->setRawReply("/get_version.php", newerRelease());
        MessageBoxCloser boxes(QMessageBox::Yes);
        const bool quit =
            QuitObserver::quitsWhile([this] { f.access->checkUpdateButton()->click(); },
                                     [&] { return boxes.countTitled("更新失败") == 1; });
        QVERIFY(!quit);
        QCOMPARE(boxes.last().text,
                 QStringLiteral("无法启动更新程序，请尝试以管理员身份运行软件后再更新。"));
        QCOMPARE(updaterStarts.starts.size(), 1);
    }

    void anAcceptedUpdateStartsTheUpdaterAndQuits_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("from the about page") << false;
        QTest::newRow("from the outdated-build question") << true;
    }
    void anAcceptedUpdateStartsTheUpdaterAndQuits()
    {
        QFETCH(bool, automatic);
        putUpdaterInProgramFolder();
        // A year after the build, so the automatic path asks; the manual path ignores the date.
        f.access->setToday(QDate(2027, 3, 1));
        f.fake->setRawReply("/get_version.php", newerRelease());
        MessageBoxCloser boxes(QMessageBox::Yes);
        const bool quit = QuitObserver::quitsWhile(
            [this, automatic] {
                if (automatic)
                    f.access->checkForUpdatesOnStartup();
                else
                    f.access->checkUpdateButton()->click();
            },
            [] { return false; });
        // On failure, the boxes seen are printed.
        QVERIFY2(quit, qPrintable(boxes.summary()));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title,
                 automatic ? QStringLiteral("版本过旧提示") : QStringLiteral("发现新版本"));
        QCOMPARE(updaterStarts.starts.size(), 1);
        QCOMPARE(updaterStarts.starts[0].file,
                 programDir.path() + "/" + platform::updaterFileName());
        // The updater gets the package URL after "-u", the program folder after "-p", and the
        // program name after "-e", as separate list entries.
        QCOMPARE(updaterStarts.starts[0].arguments,
                 (QStringList{"-u", kPackageUrl, "-p", programDir.path(), "-e", "Vextora"}));
        QCOMPARE(updaterStarts.starts[0].workingDirectory, programDir.path());
    }
};

VEXTORA_WIDGETS_TEST_MAIN(UpdateCheckTest)
#include "tst_updatecheck.moc"
