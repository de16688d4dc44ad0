// An update end to end: the window, offered a newer release by the loopback web service,
// starts the real Updater from a temporary installation folder; the Updater downloads the
// package from a loopback server, ends the running main program, installs the package and
// starts the new main program.
//
// The Updater ends every process of the main program's name. The test therefore runs only
// in a PID namespace of its own (tests/run_in_own_pid_space.sh), where the stand-in it
// starts is the only process of that name, and whatever is left ends with the namespace.

#include <QApplication>

#include "HttpFakeFixture.h"
#include "MainWindowTestAccess.h"
#include "MessageBoxCloser.h"
#include "QuitObserver.h"
#include "TestMain.h"
#include "account/UpdaterLauncher.h"
#include "platform/ProcessTable.h"
#include "platform/ProgramNames.h"
#include "tests/updater/PackageServer.h"
#include "tests/updater/TestFiles.h"
#include "tests/updater/ZipMaker.h"
#include "ui/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// The namespace's own name, "pid:[<inode>]", as readlink gives it.
QByteArray pidNamespace()
{
    char name[64] = {};
    const ssize_t length = readlink("/proc/self/ns/pid", name, sizeof(name) - 1);
    return length > 0 ? QByteArray(name, int(length)) : QByteArray();
}

bool inOwnPidNamespace()
{
    const QByteArray outer = qgetenv("VEXTORA_OUTER_PID_NAMESPACE");
    const QByteArray own = pidNamespace();
    return !outer.isEmpty() && !own.isEmpty() && own != outer;
}

bool placeProgram(const QString& path, const QByteArray& bytes)
{
    return writeFile(path, bytes)
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The programs whose file lies in the folder, as the system's process list shows them.
QList<platform::RunningProcess> processesInside(const QString& folder)
{
    QList<platform::RunningProcess> inside;
    for (const platform::RunningProcess& process : platform::ProcessTable().runningProcesses()) {
        if (process.executablePath.startsWith(folder + QLatin1Char('/')))
            inside << process;
    }
    return inside;
}

// The lines of starts.log: "<pid>" for a start without arguments.
QStringList recordedStarts(const QString& folder)
{
    const QByteArray log = readFile(folder + QStringLiteral("/starts.log"));
    return log == "<missing>" ? QStringList()
                              : QString::fromUtf8(log).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

class UpdateEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void updatesTheRunningProgram()
    {
        if (!inOwnPidNamespace())
            QSKIP(
                "the Updater ends every process named like the main program; this test runs only in a "
                "PID namespace of its own (tests/run_in_own_pid_space.sh)");
        const QString mainName = platform::mainProgramFileName();
        QVERIFY2(platform::ProcessTable().processesNamed(mainName).isEmpty(),
                 "a main program runs in the test's own process space already");

        QTemporaryDir root;
        QVERIFY(root.isValid());
        // A space in the folder: the arguments reach the Updater as a list.
        const QString installation = root.filePath("installed program");
        const QString mainProgram = installation + '/' + mainName;
        const QByteArray standIn = readFile(RECORDING_MAIN_PROGRAM);
        QVERIFY(standIn != "<missing>");
        QVERIFY(placeProgram(installation + '/' + platform::updaterFileName(),
                             readFile(UPDATER_PROGRAM)));
        QVERIFY(placeProgram(mainProgram, standIn + "old"));
        QVERIFY(writeFile(installation + "/settings.ini", "kept"));

        // The package: a new main program (bytes after the program change nothing it runs)
        // and a marker file.
        const QString zip = root.filePath("package.zip");
        QVERIFY(makeZip(zip,
                        {zipFile(mainName, standIn + "new", 0100755),
                         zipFile("marker.txt", "installed by the update")}));
        PackageServer packages;
        QVERIFY(packages.listen());
        packages.setRoute("/Vextora-1.2.0.zip", {readFile(zip), true, -1});
        const QString packageUrl = packages.url("/Vextora-1.2.0.zip");

        HttpFakeFixture service;
        QVERIFY2(service.isRunning(), qPrintable(service.errorText()));
        const QJsonObject release{{"version_code", "1.2.0"},
                                  {"version_name", "正式版"},
                                  {"download_url", packageUrl},
                                  {"description", "端到端"},
                                  {"release_date", "2026-03-02 13:45:01"}};
        service.setReply("/get_version.php",
                         QJsonDocument(QJsonObject{{"status", true}, {"data", release}}).toJson());

        // Whatever happens, the stand-ins get their signal to end.
        const auto stopStandIns = qScopeGuard([&] { writeFile(installation + "/stop", ""); });

        QProcess oldMain;
        oldMain.setWorkingDirectory(installation);
        oldMain.start(mainProgram, {"old"});
        QVERIFY(oldMain.waitForStarted(10000));
        QTRY_COMPARE(recordedStarts(installation).size(), 1);

        MainWindow window;
        MainWindowTestAccess access(&window);
        access.updaterLauncher().setProgramDirectory(installation);
        MessageBoxCloser boxes(QMessageBox::Yes);
        const bool quit = QuitObserver::quitsWhile([&] { access.checkUpdateButton()->click(); },
                                                   [] { return false; }, 60000);
        QVERIFY2(quit, qPrintable(boxes.summary()));
        QCOMPARE(boxes.countTitled("发现新版本"), 1);
        QCOMPARE(boxes.count(), 1);

        // The Updater ends the old program, installs the package and starts the new one.
        QTRY_COMPARE_WITH_TIMEOUT(oldMain.state(), QProcess::NotRunning, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(recordedStarts(installation).size(), 2, 60000);
        QCOMPARE(packages.requestCount(), 1);
        const QStringList started = recordedStarts(installation);
        QVERIFY2(started[0].endsWith(" old"), qPrintable(started.join('|')));
        QVERIFY2(!started[1].contains(' '), qPrintable(started.join('|')));  // no arguments
        QCOMPARE(readFile(installation + "/marker.txt"), QByteArray("installed by the update"));
        QCOMPARE(readFile(mainProgram), standIn + "new");
        QCOMPARE(readFile(installation + "/settings.ini"), QByteArray("kept"));

        // The Updater ends by itself once it has seen the new program run.
        const QString updaterPath = installation + '/' + platform::updaterFileName();
        const auto updaterRuns = [&] {
            for (const platform::RunningProcess& process : processesInside(installation)) {
                if (process.executablePath == updaterPath)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!updaterRuns(), 60000);

        const QList<platform::RunningProcess> left = processesInside(installation);
        QCOMPARE(left.size(), 1);
        QCOMPARE(QString::number(left.first().pid), started[1]);
        QCOMPARE(left.first().executablePath, mainProgram);

        writeFile(installation + "/stop", "");
        QTRY_VERIFY_WITH_TIMEOUT(processesInside(installation).isEmpty(), 10000);
    }
};

VEXTORA_WIDGETS_TEST_MAIN(UpdateEndToEndTest)
#include "tst_updateendtoend.moc"
