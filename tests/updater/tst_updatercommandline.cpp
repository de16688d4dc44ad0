// The updater's command line as the program prints it (also on a machine without a
// display), and how its values name the installation folder and the program to restart.
#include "TestFiles.h"
#include "TestMain.h"
#include "updater/InstallLocation.h"
#include "updater/UpdaterCommandLine.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

class UpdaterCommandLineTest : public QObject
{
    Q_OBJECT
private:
    // With display false, nothing tells the program where to show a window: the help and
    // the version must not need one.
    static QString runUpdater(const QStringList& arguments, int* exitCode, bool display = true)
    {
        QProcess updater;
        if (!display) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                environment.remove(QString::fromLatin1(name));
            updater.setProcessEnvironment(environment);
        }
        updater.start(QStringLiteral(UPDATER_PROGRAM), arguments);
        if (!updater.waitForFinished(30000)) {
            updater.kill();
            updater.waitForFinished();
            return QStringLiteral("<no end>");
        }
        *exitCode = updater.exitCode();
        return QString::fromUtf8(updater.readAllStandardOutput());
    }

    static void addDisplayRows()
    {
        QTest::addColumn<bool>("display");
        QTest::newRow("offscreen display") << true;
        QTest::newRow("no display") << false;
    }

private slots:
    void versionPrintsNameAndVersion_data() { addDisplayRows(); }

    void versionPrintsNameAndVersion()
    {
        QFETCH(bool, display);
        int exitCode = -1;
        const QString output = runUpdater({QStringLiteral("-v")}, &exitCode, display);
        QCOMPARE(exitCode, 0);
        QCOMPARE(output.trimmed(), QStringLiteral("Vextora Updater 1.0.0"));
    }

    void helpListsTheThreeOptions_data() { addDisplayRows(); }

    void helpListsTheThreeOptions()
    {
        QFETCH(bool, display);
        int exitCode = -1;
        const QString output = runUpdater({QStringLiteral("-h")}, &exitCode, display);
        QCOMPARE(exitCode, 0);
        QVERIFY2(output.contains(QStringLiteral("Vextora Updater")), qPrintable(output));
        const QStringList expected = {QStringLiteral("-u, --url <url>"),
                                      QStringLiteral("Download URL for the update package"),
                                      QStringLiteral("-p, --path <path>"),
                                      QStringLiteral("Target installation path"),
                                      QStringLiteral("-e, --exe <exe>"),
                                      QStringLiteral("Main executable name"),
                                      QStringLiteral("-h, --help"),
                                      QStringLiteral("-v, --version")};
        for (const QString& text : expected)
            QVERIFY2(output.contains(text), qPrintable(text + QStringLiteral(" in\n") + output));
    }

    void unknownOptionEndsWithFailure()
    {
        int exitCode = -1;
        runUpdater({QStringLiteral("--nonsense")}, &exitCode);
        QCOMPARE(exitCode, 1);
    }

    void valuesAreReadAsGiven_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");  // url, path, exe
        QTest::newRow("none") << QStringList() << QStringList({"", "", ""});
        QTest::newRow("short") << QStringList({"-u", "http://h/p.zip", "-p", "/srv/vx", "-e", "Vx"})
                               << QStringList({"http://h/p.zip", "/srv/vx", "Vx"});
        QTest::newRow("long") << QStringList(
            {"--url", "u", "--path", "C:\\vx\\Updater", "--exe", "a/b"})
                              << QStringList({"u", "C:\\vx\\Updater", "a/b"});
        QTest::newRow("empty path")
            << QStringList({"-u", "u", "-p", ""}) << QStringList({"u", "", ""});
    }

    void valuesAreReadAsGiven()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        UpdaterCommandLine commandLine;
        commandLine.process(QStringList{QStringLiteral("Updater")} + arguments);
        QCOMPARE(QStringList({commandLine.url(), commandLine.path(), commandLine.exe()}), expected);
    }

    void installationDirectory_data()
    {
        QTest::addColumn<QString>("installPath");
        QTest::addColumn<QString>("expected");
        const QString app = QStringLiteral("/opt/app");
        QTest::newRow("empty means the updater's folder") << QString() << app;
        QTest::newRow("plain folder") << QStringLiteral("/srv/vx") << QStringLiteral("/srv/vx");
        QTest::newRow("updater's own path")
            << QStringLiteral("/srv/vx/Updater") << QStringLiteral("/srv/vx");
        QTest::newRow("backslash form")
            << QStringLiteral("C:\\vx\\Updater") << QStringLiteral("C:\\vx");
        QTest::newRow("folder of that name inside")
            << QStringLiteral("/srv/Updater/vx") << QStringLiteral("/srv/Updater/vx");
        QTest::newRow("folder of that name at the end")
            << QStringLiteral("/srv/vx/Updater/") << QStringLiteral("/srv/vx/Updater/");
        QTest::newRow("longer names stay")
            << QStringLiteral("/srv/UpdaterTools/vx") << QStringLiteral("/srv/UpdaterTools/vx");
        QTest::newRow("letter case counts")
            << QStringLiteral("/srv/vx/updater") << QStringLiteral("/srv/vx/updater");
    }

    void installationDirectory()
    {
        QFETCH(QString, installPath);
        QFETCH(QString, expected);
        QCOMPARE(InstallLocation::installationDirectory(installPath, QStringLiteral("/opt/app")),
                 expected);
    }

    void siblingFoldersAreNewAndPrivate_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain") << QString();
        QTest::newRow("slash") << QStringLiteral("/");
        QTest::newRow("slashes") << QStringLiteral("//");
        QTest::newRow("backslash") << QStringLiteral("\\");
    }

    // Each call makes a folder that did not exist, beside the installation, whatever
    // folders of similar names are there already.
    void siblingFoldersAreNewAndPrivate()
    {
        QFETCH(QString, suffix);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString installation = root.filePath(QStringLiteral("vx"));
        QVERIFY(QDir().mkpath(installation));
        QVERIFY(QDir().mkpath(installation + QStringLiteral("_temp")));
        QVERIFY(QDir().mkpath(installation + QStringLiteral("_old")));
        QStringList made;
        for (const QString& kind :
             {QStringLiteral("temp"), QStringLiteral("temp"), QStringLiteral("old")}) {
            const QString folder = InstallLocation::makeSiblingFolder(installation + suffix, kind);
            QVERIFY2(folder.startsWith(installation + QLatin1Char('_') + kind + QLatin1Char('-')),
                     qPrintable(folder));
            QCOMPARE(QFileInfo(folder).path(), root.path());
            QVERIFY(QDir(folder).isEmpty());
            QCOMPARE(unixMode(folder), 0700);
            QVERIFY(!made.contains(folder));
            made << folder;
        }
        QCOMPARE(InstallLocation::makeSiblingFolder(root.filePath(QStringLiteral("absent/vx")),
                                                    QStringLiteral("temp")),
                 QString());
    }

    void mainProgramNameDefaultsToTheMainProgram()
    {
        QCOMPARE(InstallLocation::mainProgramName(QString()), QStringLiteral("Vextora"));
        QCOMPARE(InstallLocation::mainProgramName(QStringLiteral("Other")),
                 QStringLiteral("Other"));
    }
};

VEXTORA_CORE_TEST_MAIN(UpdaterCommandLineTest)
#include "tst_updatercommandline.moc"
