// The updater window as state: its texts, its progress and size line during a download,
// its failure look, closing to the tray, the exit question and the painted icons.
#include <QApplication>

#include "MoveBlocker.h"
#include "PackageServer.h"
#include "ScreenCapture.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "TestPrograms.h"
#include "ZipMaker.h"
#include "updater/UpdateInstaller.h"
#include "updater/UpdaterIcons.h"
#include "updater/UpdaterWindow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

// Every test builds its own UpdaterWindow against one local package server and one temporary
// folder. Both live as long as the test object. Each package is routed under a fresh program name,
// so routes, zips and installations from different tests never share a path.
class UpdaterWindowTest : public QObject
{
    Q_OBJECT
private:
    // Routes set here stay for later tests. Tests compare requestCount() before and after to show
    // that a window made no request at all.
    PackageServer server;
    // Holds the installations, the zips and the fake programs that the folder process table sees.
    // cleanup() ends those programs after each test.
    QTemporaryDir root;

    // Finds the label by its object name, so renaming "statusLabel" in the window breaks every
    // status check here.
    static QString status(const UpdaterWindow& window)
    {
        return window.findChild<QLabel*>(QStringLiteral("statusLabel"))->text();
    }
    static QLabel* sizeLabel(const UpdaterWindow& window)
    {
        return window.findChild<QLabel*>(QStringLiteral("sizeLabel"));
    }
    static QProgressBar* progressBar(const UpdaterWindow& window)
    {
        return window.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    }
    // Takes the first tray icon child the window owns; the tests below expect the window to create
    // it up front, even while it is hidden.
    static QSystemTrayIcon* tray(const UpdaterWindow& window)
    {
        return window.findChild<QSystemTrayIcon*>();
    }
    // Matches the context menu entries by their exact visible text. It returns null when none
    // matches, so callers check the result before triggering it.
    static QAction* trayAction(const UpdaterWindow& window, const QString& text)
    {
        const auto actions = tray(window)->contextMenu()->actions();
        for (QAction* action : actions) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    // Answers the next question box and tells what it asked ("" when none came).
    QString answerNextQuestion(QMessageBox::StandardButton answer, const std::function<void()>& ask)
    {
        QString asked;
        // Fires while ask() is still blocked inside the question box's own event loop. It records
        // "title|text" and clicks the chosen button. If no modal message box is up at 300 ms,
        // asked stays empty.
        QTimer::singleShot(300, this, [&asked, answer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = box->windowTitle() + QLatin1Char('|') + box->text();
                box->button(answer)->click();
            }
        });
        // Must be the call that opens the box. The timer above only runs once this returns to an
        // event loop.
        ask();
        // Waits past the 300 ms timer, so it has fired before asked is returned, even when ask()
        // opened no box.
        QTest::qWait(400);
        return asked;
    }

    // The window's installation only sees programs in the test folder, under a name of
    // its own, so no real program is ever ended.
    void confine(UpdaterWindow& window, const QString& programName)
    {
        window.installer()->setProcessTable(std::make_shared<FolderProcessTable>(root.path()));
        window.setMainExeName(programName);
    }

    // Updates the installation from the package served under the program's name.
    void startUpdateOf(UpdaterWindow& window, const QString& name, const QString& installation)
    {
        // Confining comes before show() and startUpdate(), so the process table is already in
        // place when the installation phase looks for running programs.
        confine(window, name);
        window.setInstallPath(installation);
        window.setDownloadUrl(server.url(QStringLiteral("/") + name));
        window.show();
        window.startUpdate();
    }

    // An update that fails in the installation: the package's main program cannot run,
    // or (blocked) the move is stopped part-way and nothing can be put back.
    void installationScene(bool blocked, const QString& picture)
    {
        // A fresh name on each call keeps the two scenes that screenshotScenes() runs from sharing
        // a route or an installation.
        const QString name = uniqueProgramName();
        const QString installation = root.filePath(name + QStringLiteral("-inst"));
        QVERIFY(QDir().mkpath(installation));
        QVERIFY(writeFile(installation + QStringLiteral("/a.txt"), "old"));
        QVERIFY(writeFile(installation + QStringLiteral("/b.txt"), "old"));
        const QString zip = root.filePath(name + QStringLiteral(".zip"));
        // Mode 0100755 marks the fake main program as a regular executable file, while 0100644
        // leaves it without execute bits. So only the unblocked scene fails because its program
        // cannot run.
        QVERIFY(makeZip(zip,
                        {zipFile(name, fakeMainProgramBytes(), blocked ? 0100755 : 0100644),
                         zipFile(QStringLiteral("a.txt"), "new"),
                         zipFile(QStringLiteral("b.txt"), "new")}));
        server.setRoute(QStringLiteral("/") + name, {readFile(zip)});
        UpdaterWindow window;
        window.move(200, 150);
        MoveBlock block;
        // Places the block once, at the first progress report above 50, and only in the blocked
        // scene. For example, reports of 40, 55 and 60 place it at 55, and the placed flag skips
        // 60.
        connect(window.installer(), &UpdateInstaller::progressChanged, this, [&](int value) {
            if (blocked && value > 50 && !block.placed)
                block = blockTheRestOfTheMove(installation, true);
        });
        startUpdateOf(window, name, installation);
        // The scene ends once the window shows its failure; the picture is taken of that state.
        QTRY_COMPARE_WITH_TIMEOUT(window.currentState(), UpdateState::Failed, 30000);
        QVERIFY(captureScreen(picture));
    }

    // Points at a route that was never set, so the server answers Not Found. Callers confine the
    // window first.
    void failByNotFound(UpdaterWindow& window)
    {
        window.setDownloadUrl(server.url(QStringLiteral("/absent.zip")));
        window.startUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(window.currentState(), UpdateState::Failed, 20000);
    }

private slots:
    // The server must be listening before any test asks it for a URL.
    void initTestCase()
    {
        QVERIFY(server.listen());
        QVERIFY(root.isValid());
    }

    // Runs after every test, so programs restarted by a finished update, or left running by a
    // failed one, never carry into the next test.
    void cleanup() { FolderProcessTable(root.path()).endAll(); }

    // Showing a fresh window must change nothing: it keeps the fixed 450×220 size, shows no busy
    // icon, keeps the tray hidden and sends no request, as the unchanged requestCount shows.
    void startsIdleWithoutRequest()
    {
        const int requests = server.requestCount();
        UpdaterWindow window;
        window.show();
        QTest::qWait(200);
        QCOMPARE(window.windowTitle(), QStringLiteral("Vextora - 更新程序"));
        QCOMPARE(window.size(), QSize(450, 220));
        QCOMPARE(window.currentState(), UpdateState::Idle);
        QCOMPARE(status(window), QStringLiteral("准备下载..."));
        QCOMPARE(sizeLabel(window)->text(), QStringLiteral("0 / 0 MB"));
        QCOMPARE(progressBar(window)->value(), 0);
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("iconLabel"))->pixmap().isNull());
        QVERIFY(!tray(window)->isVisible());
        QCOMPARE(tray(window)->toolTip(), QStringLiteral("Vextora - 正在更新"));
        QCOMPARE(server.requestCount(), requests);
    }

    // While the update is unfinished, close() is refused (returns false). The window hides itself,
    // and the tray icon takes its place.
    void closingUnfinishedHidesToTray()
    {
        UpdaterWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.close());
        QVERIFY(window.isHidden());
        QVERIFY(window.isInTray());
        QVERIFY(tray(window)->isVisible());
        QCOMPARE(window.currentState(), UpdateState::Idle);
    }

    // Only a single or double click brings the window back. The context menu and the middle click
    // leave it in the tray.
    void trayActivationShowsWindow_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("shown");
        QTest::newRow("single click") << QSystemTrayIcon::Trigger << true;
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << true;
        QTest::newRow("context menu") << QSystemTrayIcon::Context << false;
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << false;
    }

    // close() puts the window into the tray first. The activated signal is emitted directly, since
    // a real click on the tray cannot be sent, and the tray icon stays visible in every row.
    void trayActivationShowsWindow()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, shown);
        UpdaterWindow window;
        window.show();
        window.close();
        emit tray(window)->activated(reason);
        QCOMPARE(window.isVisible(), shown);
        QCOMPARE(window.isInTray(), !shown);
        QVERIFY(tray(window)->isVisible());
    }

    // Exit from the tray asks first while the update is unfinished. Answering No keeps the tray
    // and the state as they were.
    void exitWhileUnfinishedAsks()
    {
        UpdaterWindow window;
        window.show();
        window.close();
        QAction* exit = trayAction(window, QStringLiteral("退出"));
        QVERIFY(exit);
        QCOMPARE(answerNextQuestion(QMessageBox::No, [exit] { exit->trigger(); }),
                 QStringLiteral("确认退出|更新尚未完成，确定要退出吗？"));
        QVERIFY(tray(window)->isVisible());
        QCOMPARE(window.currentState(), UpdateState::Idle);
        // Answering Yes only needs to show that a question came; the tray icon goes away
        // afterwards.
        QVERIFY(!answerNextQuestion(QMessageBox::Yes, [exit] { exit->trigger(); }).isEmpty());
        QVERIFY(!tray(window)->isVisible());
    }

    // Once the update has failed, close() succeeds and exit asks nothing. This holds even though
    // the failure arrived while the window sat in the tray.
    void failedWindowClosesAndExitsAtOnce()
    {
        UpdaterWindow window;
        confine(window, uniqueProgramName());
        window.show();
        window.close();  // in the tray when the failure comes
        failByNotFound(window);
        // The long text with its URL is shortened in the middle to fit; the tooltip holds it whole.
        const auto* statusLabel = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
        const QString fullText = statusLabel->toolTip();
        QVERIFY2(fullText.startsWith(QStringLiteral("更新失败: 下载失败: ")), qPrintable(fullText));
        QVERIFY2(fullText.contains(server.url(QStringLiteral("/absent.zip"))),
                 qPrintable(fullText));
        QVERIFY2(status(window).startsWith(QStringLiteral("更新失败: 下载失败: ")),
                 qPrintable(status(window)));
        QVERIFY2(status(window).endsWith(QStringLiteral("Not Found")), qPrintable(status(window)));
        // The shortened text must fit the label's width in pixels, not just be shorter than the
        // tooltip.
        QVERIFY(statusLabel->fontMetrics().horizontalAdvance(status(window))
                <= statusLabel->width());
        QCOMPARE(statusLabel->styleSheet(), QStringLiteral("font-size: 13px; color: #ef4444;"));
        QVERIFY(progressBar(window)->styleSheet().contains(
            QStringLiteral("QProgressBar::chunk {   background-color: #ef4444;")));
        // The tooltip keeps the last status set before the failure.
        QCOMPARE(tray(window)->toolTip(), QStringLiteral("Vextora - 正在下载更新包..."));

        // The busy icon stands still from now on.
        const auto* icon = window.findChild<QLabel*>(QStringLiteral("iconLabel"));
        // The cache key changes whenever a new pixmap is set. An equal key after 200 ms means
        // nothing is turning the icon any more.
        const qint64 frozen = icon->pixmap().cacheKey();
        QTest::qWait(200);
        QCOMPARE(icon->pixmap().cacheKey(), frozen);

        // Clicking the tray still brings the failed window back, so close() below is tested on a
        // visible window.
        emit tray(window)->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window.isVisible());
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        QAction* exit = trayAction(window, QStringLiteral("退出"));
        // An empty answer means no question box appeared within 300 ms.
        QCOMPARE(answerNextQuestion(QMessageBox::No, [exit] { exit->trigger(); }), QString());
        QVERIFY(!tray(window)->isVisible());
    }

    // TMPDIR is pointed at a plain file only while the window is built and is restored right
    // after. So the failure below depends on the window taking its temporary folder at
    // construction.
    void unwritableTemporaryFolderFails()
    {
        const QByteArray savedTmp = qgetenv("TMPDIR");
        const QString notAFolder = root.filePath(QStringLiteral("tmp-is-a-file"));
        QVERIFY(QFile(notAFolder).open(QIODevice::WriteOnly));
        qputenv("TMPDIR", notAFolder.toLocal8Bit());
        UpdaterWindow window;
        qputenv("TMPDIR", savedTmp);
        confine(window, uniqueProgramName());
        const int requests = server.requestCount();
        window.setDownloadUrl(server.url(QStringLiteral("/absent.zip")));
        window.startUpdate();
        // The failure is already set when startUpdate() returns, with no wait.
        QCOMPARE(window.currentState(), UpdateState::Failed);
        QCOMPARE(status(window), QStringLiteral("更新失败: 无法创建临时文件"));
        // Gives any stray request time to arrive before showing that none reached the server.
        QTest::qWait(200);
        QCOMPARE(server.requestCount(), requests);
    }

    void downloadShowsProgressThenInstalls_data()
    {
        QTest::addColumn<bool>("sendLength");
        QTest::newRow("with length") << true;
        QTest::newRow("without length") << false;
    }

    void downloadShowsProgressThenInstalls()
    {
        QFETCH(bool, sendLength);
        const QString name = uniqueProgramName();
        const QString installation = root.filePath(name + QStringLiteral("-inst"));
        QVERIFY(QDir().mkpath(installation));
        // 3 MiB of random bytes, seeded so each run is the same. Random data hardly compresses, so
        // the zip stays near 3 MiB. fillRange gets size/4 words, which covers the whole buffer
        // because 3 MiB divides by 4.
        QByteArray filler(3 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(filler.data()), filler.size() / 4);
        const QString zip = root.filePath(name + QStringLiteral(".zip"));
        QVERIFY(makeZip(zip,
                        {zipFile(name, fakeMainProgramBytes(), 0100755),
                         zipFile(QStringLiteral("data.bin"), filler)}));
        QFile zipFile(zip);
        QVERIFY(zipFile.open(QIODevice::ReadOnly));
        const QByteArray package = zipFile.readAll();
        const qint64 half = package.size() / 2;
        // The server sends the first half and holds the rest until release() further down.
        server.setRoute(QStringLiteral("/") + name, {package, sendLength, half});

        UpdaterWindow window;
        startUpdateOf(window, name, installation);
        QCOMPARE(window.currentState(), UpdateState::Downloading);
        QCOMPARE(status(window), QStringLiteral("正在下载更新包..."));
        // The file on disk reaches exactly half the package, so received bytes are written to
        // packagePath() as they arrive.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(window.packagePath()).size() == half, 20000);
        // The package goes into a new folder of this user's alone in the temporary folder.
        const QFileInfo packageFolder(QFileInfo(window.packagePath()).path());
        QCOMPARE(QFileInfo(window.packagePath()).fileName(), QStringLiteral("Vextora_update.zip"));
        QCOMPARE(packageFolder.path(), QDir::tempPath());
        // Removing the User bits leaves the owner, group and other bits. Only owner read, write
        // and execute may remain, so no other user can open the folder.
        QCOMPARE(packageFolder.permissions()
                     & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (sendLength) {
            // Sizes are bytes/1048576 with two decimals. For example, a 3,146,000-byte package
            // gives half = 1,573,000 and "1.50 / 3.00 MB".
            QTRY_COMPARE(sizeLabel(window)->text(),
                         QStringLiteral("%1 / %2 MB")
                             .arg(QString::number(half / 1048576.0, 'f', 2),
                                  QString::number(package.size() / 1048576.0, 'f', 2)));
            // Integer percentage, truncated. An odd size such as 3,146,001 gives half 1,573,000
            // and 157,300,000 / 3,146,001 = 49, not 50.
            QCOMPARE(progressBar(window)->value(), static_cast<int>(half * 100 / package.size()));
        } else {
            // Without a length, the bar and the size line must stay at their idle values even
            // after bytes arrive.
            QTest::qWait(300);
            QCOMPARE(progressBar(window)->value(), 0);
            QCOMPARE(sizeLabel(window)->text(), QStringLiteral("0 / 0 MB"));
        }
        // The busy icon is set during the download, where the idle window had none.
        QVERIFY(!window.findChild<QLabel*>(QStringLiteral("iconLabel"))->pixmap().isNull());

        server.release();
        // The window hides itself after the install and restart, so hiding is the sign that the
        // update completed.
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 30000);
        QCOMPARE(window.currentState(), UpdateState::Completed);
        QCOMPARE(status(window), QStringLiteral("更新完成！"));
        QCOMPARE(sizeLabel(window)->text(), QStringLiteral("主程序已重新启动"));
        QCOMPARE(progressBar(window)->value(), 100);
        QVERIFY(!tray(window)->isVisible());
        QVERIFY(QFileInfo::exists(installation + QStringLiteral("/data.bin")));
        // The package's temporary folder is removed after a successful install.
        QVERIFY(!QFileInfo::exists(packageFolder.filePath()));
    }

    // For looking at the window (ScreenCapture.h): a download held part-way by the server,
    // the same download after the server broke it off, a download that failed at once
    // (no busy icon yet, the long text shortened in the middle), a package whose main
    // program cannot run, and an installation that could not be put back (the folders
    // named in a text shortened in the middle).
    void screenshotScenes()
    {
        // Screenshots are opt-in; without a folder to write to, the test is skipped.
        if (screenshotFolder().isEmpty())
            QSKIP("VEXTORA_SCREENSHOT_DIR is not set");
        const QString name = uniqueProgramName();
        // Raw random bytes rather than a zip are enough, because this transfer is cut off before
        // any unpacking.
        QByteArray package(5 * 1024 * 1024 + 300 * 1024, Qt::Uninitialized);
        QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(package.data()),
                                       package.size() / 4);
        // Integer arithmetic: 5,550,080 × 37 / 100 = 2,053,529 bytes are sent before the server
        // holds.
        const qint64 part = package.size() * 37 / 100;
        server.setRoute(QStringLiteral("/") + name, {package, true, part});
        {
            UpdaterWindow window;
            confine(window, name);
            window.setDownloadUrl(server.url(QStringLiteral("/") + name));
            window.move(200, 150);
            window.show();
            window.startUpdate();
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(window.packagePath()).size() == part, 20000);
            QTRY_VERIFY(sizeLabel(window)->text() != QStringLiteral("0 / 0 MB"));
            QCOMPARE(window.currentState(), UpdateState::Downloading);
            QVERIFY(captureScreen(QStringLiteral("updater_downloading.png")));
            // Checked again after the capture, so the picture is known to show a download still in
            // progress.
            QCOMPARE(window.currentState(), UpdateState::Downloading);
            // Aborting every socket the server owns cuts the held transfer. The window must report
            // this as a failure, not a completion.
            const auto connections = server.findChildren<QTcpSocket*>();
            for (QTcpSocket* socket : connections)
                socket->abort();
            QTRY_COMPARE_WITH_TIMEOUT(window.currentState(), UpdateState::Failed, 20000);
            QVERIFY(captureScreen(QStringLiteral("updater_failed_midway.png")));
        }
        UpdaterWindow failed;
        confine(failed, uniqueProgramName());
        failed.move(200, 150);
        failed.show();
        failByNotFound(failed);
        QVERIFY(captureScreen(QStringLiteral("updater_failed.png")));
        // Closing succeeds here because the window has failed; the next scenes start with it out
        // of sight.
        failed.close();
        installationScene(false, QStringLiteral("updater_program_refused.png"));
        installationScene(true, QStringLiteral("updater_not_restored.png"));
    }

    // A package with an entry that reaches outside its folder: the failure of the
    // unpacking is what the window shows, in red, and the installation stays as it was.
    void unsafePackageShowsTheUnpackingFailure()
    {
        const QString name = uniqueProgramName();
        const QString installation = root.filePath(name + QStringLiteral("-inst"));
        QVERIFY(QDir().mkpath(installation));
        // The old main program is kept, so its bytes can be compared after the failed update.
        QVERIFY(placeFakeMainProgram(installation + QLatin1Char('/') + name, "old"));
        const QString escaped = name + QStringLiteral("-escaped.txt");
        const QString zip = root.filePath(name + QStringLiteral(".zip"));
        QVERIFY(makeZip(zip,
                        {zipFile(name, fakeMainProgramBytes("new"), 0100755),
                         zipFile(QStringLiteral("../") + escaped, "bad")}));
        server.setRoute(QStringLiteral("/") + name, {readFile(zip)});

        UpdaterWindow window;
        startUpdateOf(window, name, installation);
        QTRY_COMPARE_WITH_TIMEOUT(window.currentState(), UpdateState::Failed, 30000);

        QCOMPARE(status(window), QStringLiteral("更新失败: 解压更新包失败"));
        const auto* statusLabel = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
        QCOMPARE(statusLabel->styleSheet(), QStringLiteral("font-size: 13px; color: #ef4444;"));
        QVERIFY(progressBar(window)->styleSheet().contains(
            QStringLiteral("QProgressBar::chunk {   background-color: #ef4444;")));
        // The tray tooltip keeps the last status, so it names the unpacking step that failed.
        QCOMPARE(tray(window)->toolTip(), QStringLiteral("Vextora - 正在解压更新包..."));
        // The package's temporary folder is removed even on this failure.
        QVERIFY(!QFileInfo::exists(QFileInfo(window.packagePath()).path()));  // package gone
        QCOMPARE(readFile(installation + QLatin1Char('/') + name), fakeMainProgramBytes("old"));
        // Nothing by the escaped name appears in the test root either.
        QVERIFY(!QFileInfo::exists(root.filePath(escaped)));
        QVERIFY(window.close());
    }

    void trayIconIsPainted()
    {
        const QImage icon = UpdaterIcons::trayIcon().toImage();
        QCOMPARE(icon.size(), QSize(64, 64));
        QCOMPARE(icon.pixelColor(1, 1).alpha(), 0);   // outside the disc
        const QColor disc = icon.pixelColor(20, 44);  // inside, away from the arrow
        // Checks only that the disc is mostly blue; no exact colour is required.
        QVERIFY(disc.blue() > 150 && disc.red() < 120);
        QCOMPARE(icon.pixelColor(32, 30), QColor(Qt::white));  // the arrow's shaft
    }

    // Turning by 180 degrees about the centre (24,24) maps (x,y) to (48−x, 48−y). So the shaft at
    // (24,20) moves to (24,28), and the dot at (16,36) moves away to (32,12).
    void busyIconTurns()
    {
        const QImage upright = UpdaterIcons::busyIcon(0).toImage();
        const QImage turned = UpdaterIcons::busyIcon(180).toImage();
        QCOMPARE(upright.size(), QSize(48, 48));
        QCOMPARE(upright.pixelColor(1, 1).alpha(), 0);
        QCOMPARE(upright.pixelColor(24, 20), QColor(Qt::white));   // shaft above the centre
        QCOMPARE(turned.pixelColor(24, 28), QColor(Qt::white));    // below it, turned over
        QVERIFY(upright.pixelColor(16, 36) == QColor(Qt::white));  // a dot, bottom left
        QVERIFY(turned.pixelColor(16, 36) != QColor(Qt::white));
    }
};

// Makes the entry point for this class. The .moc include after it is needed because Q_OBJECT is
// declared in this .cpp file.
VEXTORA_WIDGETS_TEST_MAIN(UpdaterWindowTest)
#include "tst_updaterwindow.moc"
