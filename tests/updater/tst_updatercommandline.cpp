// The updater's command line as the program prints it (also on a machine without a
// display), and how its values name the installation folder and the program to restart.
#include "TestFiles.h"
#include "TestMain.h"
#include "updater/InstallLocation.h"
#include "updater/UpdaterCommandLine.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

// Tests the updater's command line in two ways: by running the built program as a child process
// and reading what it prints, and by calling UpdaterCommandLine and InstallLocation directly with
// values from data rows.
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
            // The child inherits the test's environment minus these three variables, so a display
            // on the test machine cannot hide a help or version path that still needs one.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                environment.remove(QString::fromLatin1(name));
            updater.setProcessEnvironment(environment);
        }
        updater.start(QStringLiteral(UPDATER_PROGRAM), arguments);
        // On timeout the child is killed and reaped, and a text no test expects is returned;
        // exitCode is left at the caller's -1, so the check against 0 or 1 fails as well.
        if (!updater.waitForFinished(30000)) {
            updater.kill();
            updater.waitForFinished();
            return QStringLiteral("<no end>");
        }
        *exitCode = updater.exitCode();
        // Only standard output is read, so help and version must be printed there; anything on
        // standard error is ignored.
        return QString::fromUtf8(updater.readAllStandardOutput());
    }

    // Each test that calls this in its _data slot runs twice: with true the inherited environment
    // is kept, with false runUpdater strips the display variables.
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
        // Trimming ignores the final newline, but the exact comparison means nothing else may be
        // printed on standard output.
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
        // Each fragment is looked up on its own, so column widths and line order are free; a
        // failure shows the missing text followed by the whole output.
        for (const QString& text : expected)
            QVERIFY2(output.contains(text), qPrintable(text + QStringLiteral(" in\n") + output));
    }

    void unknownOptionEndsWithFailure()
    {
        int exitCode = -1;
        runUpdater({QStringLiteral("--nonsense")}, &exitCode);
        // Only the exit status is checked; an unknown option must give 1, where help and version
        // give 0.
        QCOMPARE(exitCode, 1);
    }

    void valuesAreReadAsGiven_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");  // url, path, exe
        // An option that is not given reads as an empty string.
        QTest::newRow("none") << QStringList() << QStringList({"", "", ""});
        QTest::newRow("short") << QStringList({"-u", "http://h/p.zip", "-p", "/srv/vx", "-e", "Vx"})
                               << QStringList({"http://h/p.zip", "/srv/vx", "Vx"});
        // Values are kept verbatim: the backslashes in the path and the slash in the exe name are
        // not turned into anything else.
        QTest::newRow("long") << QStringList(
            {"--url", "u", "--path", "C:\\vx\\Updater", "--exe", "a/b"})
                              << QStringList({"u", "C:\\vx\\Updater", "a/b"});
        // "-p" followed by an empty argument leaves the path empty, and the missing -e leaves exe
        // empty.
        QTest::newRow("empty path")
            << QStringList({"-u", "u", "-p", ""}) << QStringList({"u", "", ""});
    }

    void valuesAreReadAsGiven()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        UpdaterCommandLine commandLine;
        // process() takes a list shaped like argv whose first element is the program name, so one
        // is put in front; without it the first option would be read as that name.
        commandLine.process(QStringList{QStringLiteral("Updater")} + arguments);
        QCOMPARE(QStringList({commandLine.url(), commandLine.path(), commandLine.exe()}), expected);
    }

    void installationDirectory_data()
    {
        QTest::addColumn<QString>("installPath");  // "@" is a folder of the test's own
        QTest::addColumn<QString>("made");         // what is at installPath: file, folder
        QTest::addColumn<QString>("expected");
        // An empty path returns the second argument of installationDirectory, here "/opt/app".
        QTest::newRow("empty means the updater's folder") << QString() << QString() << "/opt/app";
        QTest::newRow("plain folder") << "@/vx"
                                      << "folder"
                                      << "@/vx";
        // Only an existing file named exactly Updater is stripped to its folder, in slash or
        // backslash form; a folder of that name, a name that does not exist, a longer name or a
        // different letter case is returned unchanged.
        QTest::newRow("updater's own path") << "@/vx/Updater"
                                            << "file"
                                            << "@/vx";
        QTest::newRow("backslash form") << "@/vx\\Updater"
                                        << "file"
                                        << "@/vx";
        QTest::newRow("folder of that name") << "@/vx/Updater"
                                             << "folder"
                                             << "@/vx/Updater";
        QTest::newRow("nothing of that name") << "@/vx/Updater" << QString() << "@/vx/Updater";
        QTest::newRow("folder of that name inside") << "@/Updater/vx"
                                                    << "folder"
                                                    << "@/Updater/vx";
        QTest::newRow("folder of that name, trailing slash") << "@/vx/Updater/"
                                                             << "folder"
                                                             << "@/vx/Updater/";
        QTest::newRow("longer names stay") << "@/vx/UpdaterTools"
                                           << "file"
                                           << "@/vx/UpdaterTools";
        QTest::newRow("letter case counts") << "@/vx/updater"
                                            << "file"
                                            << "@/vx/updater";
    }

    void installationDirectory()
    {
        QFETCH(QString, installPath);
        QFETCH(QString, made);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Both the input and the expected value get the same temporary root, which QTemporaryDir
        // removes when the test ends.
        installPath.replace(QLatin1Char('@'), root.path());
        expected.replace(QLatin1Char('@'), root.path());
        // With "made" empty nothing is created, so the path names nothing on disk.
        if (made == QLatin1String("file"))
            QVERIFY(writeFile(installPath, "program"));
        else if (made == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(installPath));
        QCOMPARE(InstallLocation::installationDirectory(installPath, QStringLiteral("/opt/app")),
                 expected);
    }

    void relativePathIsTakenFromTheWorkingFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");  // "@" is the working folder
        // A relative path is joined to QDir::currentPath() with any trailing slash kept; an
        // absolute path and an empty one come back as given.
        QTest::newRow("relative") << "inst"
                                  << "@/inst";
        QTest::newRow("relative, deeper") << "a/inst/"
                                          << "@/a/inst/";
        QTest::newRow("absolute") << "/srv/vx"
                                  << "/srv/vx";
        QTest::newRow("empty") << QString() << QString();
    }

    void relativePathIsTakenFromTheWorkingFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        expected.replace(QLatin1Char('@'), QDir::currentPath());
        QCOMPARE(InstallLocation::absolutePath(path), expected);
    }

    // Qt's own window-system options may come with the help or version request; they
    // are the GUI's, and change nothing of what is printed.
    void guiOptionsLeaveHelpAndVersion_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");  // a line of the output
        // The window-system options come both as a separate value and in the "=" form; every row
        // runs with the display variables removed.
        QTest::newRow("-style NAME -h")
            << QStringList{"-style", "fusion", "-h"} << "-p, --path <path>";
        QTest::newRow("-style=NAME -v")
            << QStringList{"-style=fusion", "-v"} << "Vextora Updater 1.0.0";
        QTest::newRow("--style NAME --help")
            << QStringList{"--style", "fusion", "--help"} << "-p, --path <path>";
        QTest::newRow("-platform NAME -v")
            << QStringList{"-platform", "offscreen", "-v"} << "Vextora Updater 1.0.0";
        QTest::newRow("-stylesheet FILE -reverse -h")
            << QStringList{"-stylesheet", "none.qss", "-reverse", "-h"} << "-p, --path <path>";
    }

    void guiOptionsLeaveHelpAndVersion()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        int exitCode = -1;
        const QString output = runUpdater(arguments, &exitCode, false);
        QCOMPARE(exitCode, 0);
        QVERIFY2(output.contains(expected), qPrintable(output));
    }

    void siblingFoldersAreNewAndPrivate_data()
    {
        QTest::addColumn<QString>("suffix");
        // The suffix adds trailing separators to the installation path; the new folder must still
        // be created beside the installation, not inside it.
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
        // Folders named vx_temp and vx_old already exist, so the function must choose a fresh name
        // instead of reusing them.
        QVERIFY(QDir().mkpath(installation + QStringLiteral("_temp")));
        QVERIFY(QDir().mkpath(installation + QStringLiteral("_old")));
        QStringList made;
        // "temp" is asked for twice so that a second call with the same kind has to give a
        // different folder from the first.
        for (const QString& kind :
             {QStringLiteral("temp"), QStringLiteral("temp"), QStringLiteral("old")}) {
            const QString folder = InstallLocation::makeSiblingFolder(installation + suffix, kind);
            // Each result starts with the installation path, "_", the kind and "-", lies directly
            // in the root, is empty, has mode 0700, and was not returned before.
            QVERIFY2(folder.startsWith(installation + QLatin1Char('_') + kind + QLatin1Char('-')),
                     qPrintable(folder));
            QCOMPARE(QFileInfo(folder).path(), root.path());
            QVERIFY(QDir(folder).isEmpty());
            QCOMPARE(unixMode(folder), 0700);
            QVERIFY(!made.contains(folder));
            made << folder;
        }
        // When the folder that should hold the sibling does not exist, the result is an empty
        // string.
        QCOMPARE(InstallLocation::makeSiblingFolder(root.filePath(QStringLiteral("absent/vx")),
                                                    QStringLiteral("temp")),
                 QString());
    }

    void mainProgramNameDefaultsToTheMainProgram()
    {
        // An empty name gives "Vextora"; any other name is returned as given.
        QCOMPARE(InstallLocation::mainProgramName(QString()), QStringLiteral("Vextora"));
        QCOMPARE(InstallLocation::mainProgramName(QStringLiteral("Other")),
                 QStringLiteral("Other"));
    }
};

VEXTORA_CORE_TEST_MAIN(UpdaterCommandLineTest)
#include "tst_updatercommandline.moc"
