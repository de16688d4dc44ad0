// The Updater program from its command line to the restart, as the main program starts
// it: a real package from a loopback server, a real running stand-in of the main
// program under a name no other program carries.
#include "PackageServer.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "TestPrograms.h"
#include "ZipMaker.h"

#include <QDir>
#include <QTemporaryDir>

class UpdaterProgramTest : public QObject
{
    Q_OBJECT
private:
    PackageServer server;

private slots:
    void initTestCase() { QVERIFY(server.listen()); }

    void updatesAndRestarts_data()
    {
        QTest::addColumn<QString>("pathForm");
        QTest::newRow("installation folder") << QStringLiteral("%1");
        QTest::newRow("updater's own path") << QStringLiteral("%1/Updater");
    }

    void updatesAndRestarts()
    {
        QFETCH(QString, pathForm);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        FolderProcessTable processes(root.path());
        const QString name = uniqueProgramName();
        const QString installation = root.filePath(QStringLiteral("inst"));
        const QString mainProgram = installation + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(installation));
        QVERIFY(placeFakeMainProgram(mainProgram, "old"));
        QVERIFY(writeFile(installation + QStringLiteral("/lib/old.txt"), "old library"));
        QVERIFY(writeFile(installation + QStringLiteral("/user.ini"), "settings"));
        const QString zip = root.filePath(QStringLiteral("package.zip"));
        QVERIFY(makeZip(zip,
                        {zipFile(name, fakeMainProgramBytes("new"), 0100755),
                         zipFile(QStringLiteral("lib/new.txt"), "new library")}));
        server.setRoute(QStringLiteral("/") + name + QStringLiteral(".zip"),
                        {readFile(zip), true, -1});

        QProcess oldMain;
        oldMain.start(mainProgram, {});
        QVERIFY(oldMain.waitForStarted(10000));
        QProcess updater;
        updater.setProcessChannelMode(QProcess::ForwardedChannels);
        updater.start(
            QStringLiteral(UPDATER_PROGRAM),
            {QStringLiteral("-u"), server.url(QStringLiteral("/") + name + QStringLiteral(".zip")),
             QStringLiteral("-p"), pathForm.arg(installation), QStringLiteral("-e"), name});
        QVERIFY(updater.waitForStarted(10000));

        QTRY_COMPARE_WITH_TIMEOUT(updater.state(), QProcess::NotRunning, 60000);
        QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
        QCOMPARE(updater.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(oldMain.state(), QProcess::NotRunning, 10000);
        QCOMPARE(oldMain.exitStatus(), QProcess::CrashExit);

        QCOMPARE(readFile(mainProgram), fakeMainProgramBytes("new"));
        QCOMPARE(QDir(installation + QStringLiteral("/lib")).entryList(QDir::Files),
                 QStringList{QStringLiteral("new.txt")});
        QCOMPARE(readFile(installation + QStringLiteral("/user.ini")), QByteArray("settings"));
        QVERIFY(!QFileInfo::exists(installation + QStringLiteral("_temp")));
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/Vextora_update.zip")));
        const auto restarted = processes.processesNamed(name);
        processes.endAll();
        QCOMPARE(restarted.size(), 1);
        QCOMPARE(restarted.first().executablePath, mainProgram);
    }

    void withoutArgumentsWaitsAndRequestsNothing()
    {
        const int requests = server.requestCount();
        QProcess updater;
        updater.start(QStringLiteral(UPDATER_PROGRAM), {});
        QVERIFY(updater.waitForStarted(10000));
        QVERIFY(!updater.waitForFinished(1500));
        QCOMPARE(server.requestCount(), requests);
        updater.kill();
        updater.waitForFinished(5000);
    }
};

VEXTORA_CORE_TEST_MAIN(UpdaterProgramTest)
#include "tst_updaterprogram.moc"
