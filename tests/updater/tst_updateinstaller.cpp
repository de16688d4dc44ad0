// The installation sequence over a real temporary installation with real running
// stand-ins of the main program. The process list only sees programs inside the test's
// folder, so nothing else on the machine can be ended.
#include "MoveBlocker.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "TestPrograms.h"
#include "ZipMaker.h"
#include "platform/LibarchiveUnpacker.h"
#include "updater/UpdateInstaller.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>

namespace {

// Unpacks, then holds the worker until told to go on, so that the watch gets its turns.
class HoldingUnpacker : public platform::PackageUnpacker
{
public:
    bool unpack(const QString& zipPath, const QString& folder) override
    {
        const bool unpacked = inner.unpack(zipPath, folder);
        // Waits up to 400 × 50 ms = 20 s for goOn and returns the inner result either way, so a
        // test that never releases it still finishes.
        for (int i = 0; i < 400 && !goOn; ++i)
            QThread::msleep(50);
        return unpacked;
    }
    // Atomic because the test thread sets it while unpack polls it on the worker.
    std::atomic<bool> goOn{false};

private:
    // Does the real unpacking before the hold.
    platform::LibarchiveUnpacker inner;
};

// The folder's programs and this test process too, under the name given; it records what
// it is asked to end and never passes this process on.
class SelfListingProcessTable : public FolderProcessTable
{
public:
    // folder limits which programs are listed. selfName is the extra name under which this test
    // process is also listed.
    SelfListingProcessTable(const QString& folder, const QString& selfName)
        : FolderProcessTable(folder), selfName(selfName)
    {}

    QList<platform::RunningProcess> runningProcesses() const override
    {
        auto processes = FolderProcessTable::runningProcesses();
        // This test process is added with the given name but its own executable path.
        processes.append({QCoreApplication::applicationPid(), selfName,
                          QCoreApplication::applicationFilePath()});
        return processes;
    }

    bool terminate(qint64 pid) override
    {
        // Every request is recorded, including one for this process, before deciding whether to
        // pass it on.
        ended.append(pid);
        // This process is never passed to the base table, and a request to end it reports failure.
        return pid != QCoreApplication::applicationPid() && FolderProcessTable::terminate(pid);
    }

    QList<qint64> ended;

private:
    QString selfName;
};

}  // namespace

class UpdateInstallerTest : public QObject
{
    Q_OBJECT
private:
    // Created fresh in init and reset in cleanup, which removes the folder, so every test starts
    // from an empty tree.
    std::unique_ptr<QTemporaryDir> root;
    // Lists and ends only programs inside root.
    std::shared_ptr<FolderProcessTable> processes;
    // A fresh main program name for each test, from uniqueProgramName.
    QString name;
    // Every process this test started. cleanup kills and deletes them.
    QList<QProcess*> started;

    QString path(const QString& relative) const
    {
        return root->path() + QLatin1Char('/') + relative;
    }
    QString installation() const { return path(QStringLiteral("inst")); }
    QString mainProgram() const { return installation() + QLatin1Char('/') + name; }

    QProcess* startProgram(const QString& program)
    {
        auto* process = new QProcess(this);
        started.append(process);
        process->start(program, {});
        // Waits up to 10 s. If the program does not start, nullptr is returned, but the QProcess
        // stays in started, so cleanup still handles it.
        return process->waitForStarted(10000) ? process : nullptr;
    }

    void makeInstallation()
    {
        // Its bytes are checked later against fakeMainProgramBytes("old").
        QVERIFY(placeFakeMainProgram(mainProgram(), "old"));
        QVERIFY(writeFile(installation() + QStringLiteral("/lib/old.txt"), "old library"));
        QVERIFY(writeFile(installation() + QStringLiteral("/readme.txt"), "old readme"));
        QVERIFY(writeFile(installation() + QStringLiteral("/user.ini"), "settings"));
    }

    QString makePackage(const QList<ZipEntry>& entries)
    {
        // Every package goes to the same path in root. Tests check that it is deleted on success
        // and kept on failure.
        const QString zip = path(QStringLiteral("Vextora_update.zip"));
        // Returns an empty string when the package could not be made; callers check for that.
        return makeZip(zip, entries) ? zip : QString();
    }

    QList<ZipEntry> newVersion() const
    {
        // The new main program is a regular file with mode 0755.
        return {zipFile(name, fakeMainProgramBytes("new"), 0100755),
                zipFolder(QStringLiteral("lib")),
                zipFile(QStringLiteral("lib/new.txt"), "new library"),
                zipFile(QStringLiteral("readme.txt"), "new readme")};
    }

    std::unique_ptr<UpdateInstaller> makeInstaller(const QString& installPath, const QString& zip)
    {
        auto installer = std::make_unique<UpdateInstaller>();
        // Set up in init, so the installer sees only programs in the test folder.
        installer->setProcessTable(processes);
        installer->setInstallPath(installPath);
        installer->setMainExeName(name);
        installer->setPackagePath(zip);
        return installer;
    }

private slots:
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        QVERIFY(QDir().mkpath(installation()));
        processes = std::make_shared<FolderProcessTable>(root->path());
        name = uniqueProgramName();
    }

    void cleanup()
    {
        // Ends programs the installer started from the folder, such as the restarted main program.
        processes->endAll();  // programs the installer started from the folder
        for (QProcess* process : std::as_const(started)) {
            process->kill();
            process->waitForFinished(5000);
        }
        qDeleteAll(started);
        started.clear();
        root.reset();
    }

    void fullSequence_data()
    {
        QTest::addColumn<QString>("installPathForm");
        // The three forms: the folder itself, the updater's file inside it, and the folder with a
        // trailing slash. Each must reach the same installation.
        QTest::newRow("folder") << QStringLiteral("%1");
        QTest::newRow("updater's own path") << QStringLiteral("%1/Updater");
        QTest::newRow("trailing slash") << QStringLiteral("%1/");
    }

    void fullSequence()
    {
        QFETCH(QString, installPathForm);
        makeInstallation();
        // The updater's own program file, when the path names it.
        if (installPathForm.endsWith(QLatin1String("/Updater")))
            QVERIFY(writeFile(installation() + QStringLiteral("/Updater"), "updater"));
        // A second instance elsewhere whose name differs only in letter case.
        const QString otherCopy = path(QStringLiteral("elsewhere/")) + name.toUpper();
        QVERIFY(QDir().mkpath(path(QStringLiteral("elsewhere"))));
        QVERIFY(placeFakeMainProgram(otherCopy));
        // Both programs run before installing, and the test stops if either failed to start.
        QProcess* oldMain = startProgram(mainProgram());
        QProcess* otherMain = startProgram(otherCopy);
        QVERIFY(oldMain && otherMain);
        const QString zip = makePackage(newVersion());
        QVERIFY(!zip.isEmpty());
        auto installer = makeInstaller(installPathForm.arg(installation()), zip);
        // The installer finds the running main program before anything is done.
        QVERIFY(installer->isMainProgramRunning());
        QSignalSpy states(installer.get(), &UpdateInstaller::stateEntered);
        QSignalSpy failed(installer.get(), &UpdateInstaller::failed);
        QSignalSpy completed(installer.get(), &UpdateInstaller::completed);
        QSignalSpy seen(installer.get(), &UpdateInstaller::mainProgramSeen);

        installer->installUpdate();

        QCOMPARE(failed.count(), 0);
        QCOMPARE(completed.count(), 1);
        // Two states are entered, and the second argument of each stateEntered emission is that
        // state's text.
        QCOMPARE(states.count(), 2);
        QCOMPARE(states.at(0).at(1).toString(), QStringLiteral("正在解压更新包..."));
        QCOMPARE(states.at(1).at(1).toString(), QStringLiteral("正在重启主程序..."));
        // Both instances end, including the copy in "elsewhere" whose name differs only in letter
        // case. CrashExit shows the old one was ended by a signal rather than exiting by itself.
        QTRY_COMPARE_WITH_TIMEOUT(oldMain->state(), QProcess::NotRunning, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(otherMain->state(), QProcess::NotRunning, 10000);
        QCOMPARE(oldMain->exitStatus(), QProcess::CrashExit);

        QCOMPARE(readFile(mainProgram()), fakeMainProgramBytes("new"));
        QCOMPARE(QDir(installation() + QStringLiteral("/lib")).entryList(QDir::Files),
                 QStringList{QStringLiteral("new.txt")});
        QCOMPARE(readFile(installation() + QStringLiteral("/readme.txt")),
                 QByteArray("new readme"));
        QCOMPARE(readFile(installation() + QStringLiteral("/user.ini")), QByteArray("settings"));
        QVERIFY(!QFileInfo::exists(zip));
        // Only "elsewhere" and "inst" remain: the package is deleted and no unpacking or aside
        // folder is left.
        QCOMPARE(QDir(root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("elsewhere"), QStringLiteral("inst")}));

        // mainProgramSeen comes after the restart; the wait here allows up to 20 s.
        QVERIFY(seen.wait(20000));
        // Exactly one restarted program, from the installation. Its working folder, read through
        // /proc, is the installation.
        const auto restarted = processes->processesNamed(name);
        QCOMPARE(restarted.size(), 1);
        QCOMPARE(restarted.first().executablePath, mainProgram());
        QCOMPARE(
            QFileInfo(QStringLiteral("/proc/%1/cwd").arg(restarted.first().pid)).symLinkTarget(),
            installation());
    }

    // A main program missing after the update cannot be started; one in the package that
    // cannot run is refused before anything is moved.
    void mainProgramThatCannotStartFails_data()
    {
        // mode 0 leaves the main program out of the package; otherwise it goes in with that mode.
        QTest::addColumn<int>("mode");  // 0: not in the package
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QByteArray>("readme");
        // The package itself is fine, so the readme is replaced and only the start fails.
        QTest::newRow("missing") << 0 << QStringLiteral("无法启动主程序")
                                 << QByteArray("new readme");
        // Refused before any move, so the old readme stays.
        QTest::newRow("not executable")
            << 0100644 << QStringLiteral("更新包中的主程序不是可执行文件")
            << QByteArray("old readme");
    }

    void mainProgramThatCannotStartFails()
    {
        QFETCH(int, mode);
        QFETCH(QString, failure);
        QFETCH(QByteArray, readme);
        // No main program is installed or running beforehand; only the readme exists.
        QVERIFY(writeFile(installation() + QStringLiteral("/readme.txt"), "old readme"));
        QList<ZipEntry> entries{zipFile(QStringLiteral("readme.txt"), "new readme")};
        if (mode != 0)
            entries << zipFile(name, fakeMainProgramBytes(), mode);
        auto installer = makeInstaller(installation(), makePackage(entries));
        QSignalSpy failed(installer.get(), &UpdateInstaller::failed);
        QSignalSpy completed(installer.get(), &UpdateInstaller::completed);

        installer->installUpdate();

        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), failure);
        QCOMPARE(completed.count(), 0);
        QCOMPARE(readFile(installation() + QStringLiteral("/readme.txt")), readme);
        // Only the "inst" folder remains, with no unpacking or aside folder. The package is a
        // file, so the Dirs filter does not list it.
        QCOMPARE(QDir(root->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("inst")});
    }

    void unpackingFailureIsReported_data()
    {
        QTest::addColumn<bool>("unsafeEntry");
        QTest::newRow("entry reaching outside") << true;
        QTest::newRow("entry that cannot be moved") << false;
    }

    // Both ways the unpacking can fail end in the one failure text the window shows, with
    // the old installation in place and the package kept.
    void unpackingFailureIsReported()
    {
        QFETCH(bool, unsafeEntry);
        makeInstallation();
        QProcess* oldMain = startProgram(mainProgram());
        QVERIFY(oldMain);
        QList<ZipEntry> entries = newVersion();
        if (unsafeEntry)
            entries << zipFile(QStringLiteral("../escaped.txt"), "bad");
        const QString zip = makePackage(entries);
        QVERIFY(!zip.isEmpty());
        auto installer = makeInstaller(installation(), zip);
        // Once the first entry is in place, a folder stands where each next old entry must
        // be put aside: that move cannot be done.
        MoveBlock block;
        if (!unsafeEntry) {
            // The installer passes on the extractor's progress, so the same hook as in the
            // unpacking tests applies.
            connect(installer.get(), &UpdateInstaller::progressChanged, this, [&](int value) {
                if (value > 50 && !block.placed)
                    block = blockTheRestOfTheMove(installation(), false);
            });
        }
        QSignalSpy states(installer.get(), &UpdateInstaller::stateEntered);
        QSignalSpy failed(installer.get(), &UpdateInstaller::failed);
        QSignalSpy completed(installer.get(), &UpdateInstaller::completed);

        installer->installUpdate();

        // The block is placed only in the move-failure row. The unsafe entry fails during
        // unpacking, before any progress above 50.
        QCOMPARE(block.placed, !unsafeEntry);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("解压更新包失败"));
        QCOMPARE(completed.count(), 0);
        // The failure happens while extracting, so only that state was entered. Its first argument
        // is the state itself.
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.first().first().value<UpdateState>(), UpdateState::Extracting);
        // The old main program is ended before unpacking, even though the update then fails.
        QTRY_COMPARE_WITH_TIMEOUT(oldMain->state(), QProcess::NotRunning, 10000);
        QVERIFY(QFileInfo::exists(zip));
        QCOMPARE(readFile(mainProgram()), fakeMainProgramBytes("old"));
        QCOMPARE(readFile(installation() + QStringLiteral("/lib/old.txt")),
                 QByteArray("old library"));
        QVERIFY(!QFileInfo::exists(installation() + QStringLiteral("/lib/new.txt")));
        QCOMPARE(readFile(installation() + QStringLiteral("/readme.txt")),
                 QByteArray("old readme"));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("escaped.txt"))));
        // After a failure, nothing is started again.
        QVERIFY(processes->processesNamed(name).isEmpty());  // nothing started again
        // The installation is whole again: nothing made for the update is left beside it.
        QCOMPARE(QDir(root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("inst"), QStringLiteral("Vextora_update.zip")}));
    }

    // Listed under the main program's name (its own name given as -e, or a table that
    // says so), the updater neither ends itself nor takes itself for the main program.
    void ownProcessIsNeitherEndedNorTakenForTheMainProgram()
    {
        makeInstallation();
        QProcess* oldMain = startProgram(mainProgram());
        QVERIFY(oldMain);
        const qint64 oldPid = oldMain->processId();
        // Lists this process under the upper-case form of the main program's name. The same
        // case-only difference makes the copy in "elsewhere" end in fullSequence.
        auto selfListing = std::make_shared<SelfListingProcessTable>(root->path(), name.toUpper());
        // A script runs as its interpreter: the restarted program never shows by name, so
        // only the wait limit ends the wait, unless this process is taken for it.
        auto installer = makeInstaller(
            installation(), makePackage({zipFile(name, "#!/bin/sh\nexit 0\n", 0100755)}));
        installer->setProcessTable(selfListing);
        // The installer waits at most 2.5 s for the restarted program.
        installer->setRestartWaitLimit(2500);
        // The unpacking lasts over several ticks of the watch.
        auto holding = std::make_shared<HoldingUnpacker>();
        installer->setUnpackers({holding});
        // Releases the unpacker after 2.5 s. The check of goOn right after installUpdate shows
        // that this timer fires while installUpdate runs.
        QTimer::singleShot(2500, this, [holding] { holding->goOn = true; });
        QSignalSpy statuses(installer.get(), &UpdateInstaller::statusChanged);
        QSignalSpy completed(installer.get(), &UpdateInstaller::completed);
        QSignalSpy seen(installer.get(), &UpdateInstaller::mainProgramSeen);

        installer->installUpdate();
        // Timed from the return of installUpdate, against the moment mainProgramSeen arrives.
        QElapsedTimer sinceRestart;
        sinceRestart.start();

        QVERIFY(holding->goOn);
        QCOMPARE(completed.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(oldMain->state(), QProcess::NotRunning, 10000);
        QCOMPARE(oldMain->exitStatus(), QProcess::CrashExit);
        // Ending this process was never asked for, and the old main program was asked to end
        // exactly once.
        QVERIFY2(!selfListing->ended.contains(QCoreApplication::applicationPid()),
                 "the updater was asked to end itself");
        QCOMPARE(selfListing->ended.count(oldPid), 1);
        // No status text means the watch never reported a running main program during unpacking,
        // although this process is listed under that name.
        QVERIFY2(statuses.isEmpty(), "the watch took this process for the main program");
        QVERIFY(!installer->isMainProgramRunning());
        QVERIFY(seen.wait(20000));
        // mainProgramSeen arrives no sooner than 2 s after the return, in line with the 2.5 s
        // limit ending the wait.
        QVERIFY2(sinceRestart.elapsed() >= 2000,
                 "this process was taken for the restarted main program");
    }

    void watchEndsMainProgramStartedDuringUnpacking()
    {
        makeInstallation();
        auto installer = makeInstaller(installation(), makePackage(newVersion()));
        auto holding = std::make_shared<HoldingUnpacker>();
        installer->setUnpackers({holding});
        QSignalSpy statuses(installer.get(), &UpdateInstaller::statusChanged);
        QProcess* lateMain = nullptr;
        // Starts the main program as soon as extracting begins. The unpacker is released only when
        // that program finishes. If the watch does not end it, the unpacker holds for 20 s and
        // goOn stays false.
        connect(installer.get(), &UpdateInstaller::stateEntered, this, [&](UpdateState state) {
            if (state != UpdateState::Extracting)
                return;
            lateMain = startProgram(mainProgram());
            connect(lateMain, &QProcess::finished, this, [&] { holding->goOn = true; });
        });

        installer->installUpdate();

        QVERIFY(lateMain);
        QVERIFY2(holding->goOn, "the program started during unpacking was not ended");
        QCOMPARE(lateMain->exitStatus(), QProcess::CrashExit);
        QVERIFY(statuses.count() >= 1);
        // The first status text is the one shown when the main program is found running and is
        // being closed.
        QCOMPARE(statuses.first().first().toString(),
                 QStringLiteral("检测到主程序运行，正在关闭..."));
    }

    // No installation is made beforehand; the package holds only the script under the main
    // program's name.
    void restartedProgramNotSeenEndsTheWait()
    {
        // A script runs as its interpreter: a program of this name never shows up.
        auto installer = makeInstaller(
            installation(), makePackage({zipFile(name, "#!/bin/sh\nexit 0\n", 0100755)}));
        // A 1.5 s limit on waiting for the restarted program.
        installer->setRestartWaitLimit(1500);
        QSignalSpy completed(installer.get(), &UpdateInstaller::completed);
        QSignalSpy seen(installer.get(), &UpdateInstaller::mainProgramSeen);
        QElapsedTimer clock;
        clock.start();

        installer->installUpdate();

        QCOMPARE(completed.count(), 1);
        QVERIFY(seen.wait(20000));
        // The script never shows up by name, so mainProgramSeen comes only once the limit has run
        // out.
        QVERIFY(clock.elapsed() >= 1500);
    }
};

VEXTORA_CORE_TEST_MAIN(UpdateInstallerTest)
#include "tst_updateinstaller.moc"
