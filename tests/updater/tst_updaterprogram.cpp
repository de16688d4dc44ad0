// The Updater program from its command line to the restart, as the main program starts
// it: a real package from a loopback server, a real running stand-in of the main
// program under a name no other program carries, a temporary folder of its own. Also
// what it must never do: install a package it cannot write whole or must refuse, keep a
// package after a failure, wait for ever on a server that stopped sending, or touch what
// it did not make.
#include "PackageServer.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "TestPrograms.h"
#include "ZipMaker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

// Every entry below the folder with its permission bits and its content, one line each,
// so that two snapshots are equal only when the tree is the same byte for byte.
QStringList snapshot(const QString& folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString line = path.mid(folder.size()) + QStringLiteral(" %1 ").arg(unixMode(path), 0, 8);
        if (info.isSymLink())
            line += QStringLiteral("-> ") + info.symLinkTarget();
        else if (info.isFile())
            line += QString::fromLatin1(
                QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
        lines << line;
    }
    lines.sort();
    return lines;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                  | QDir::System);
}

// The size of the package file being written below the folder, or -1 while there is none.
qint64 packageSizeBelow(const QString& folder)
{
    QDirIterator it(folder, {QStringLiteral("Vextora_update.zip")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? QFileInfo(it.next()).size() : -1;
}

QByteArray zeros(int size)
{
    return QByteArray(size, '\0');
}

// The real Updater with a temporary folder of its own and, if asked, a limit on the size
// of every file it writes, as a full disk would set one: SIGXFSZ is ignored, so a write
// past the limit fails instead of ending the program. Its diagnostic output is kept.
class UpdaterRun : public QObject
{
public:
    explicit UpdaterRun(const QString& temporaryFolder, rlim_t fileSizeLimit = 0)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temporaryFolder);
        process.setProcessEnvironment(environment);
        if (fileSizeLimit > 0) {
            process.setChildProcessModifier([fileSizeLimit] {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = fileSizeLimit;
                setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        connect(&process, &QProcess::readyReadStandardError, this,
                [this] { errors += process.readAllStandardError(); });
    }

    ~UpdaterRun() override
    {
        process.kill();
        process.waitForFinished(5000);
    }

    bool start(const QStringList& arguments, const QString& workingFolder = QString())
    {
        if (!workingFolder.isEmpty())
            process.setWorkingDirectory(workingFolder);
        process.start(QStringLiteral(UPDATER_PROGRAM), arguments);
        return process.waitForStarted(10000);
    }

    // The failure the window shows, once it shows one ("" until then).
    QString failure() const
    {
        const QByteArray marker("Update failed: ");
        const qsizetype at = errors.indexOf(marker);
        const qsizetype end = at < 0 ? -1 : errors.indexOf('\n', at);
        return end < 0
            ? QString()
            : QString::fromUtf8(errors.mid(at + marker.size(), end - at - marker.size()));
    }

    // Done: failed, or ended (which it does only after a successful update).
    bool isDone() const { return !failure().isEmpty() || process.state() == QProcess::NotRunning; }

    QProcess process;
    QByteArray errors;
};

}  // namespace

class UpdaterProgramTest : public QObject
{
    Q_OBJECT
private:
    PackageServer server;
    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<QTemporaryDir> temporaryFolder;  // the Updater's
    QString name;

    QString installation() const { return root->filePath(QStringLiteral("inst")); }
    QString mainProgram() const { return installation() + QLatin1Char('/') + name; }
    QString packageUrl() const
    {
        return server.url(QStringLiteral("/") + name + QStringLiteral(".zip"));
    }

    QStringList arguments(const QString& path) const
    {
        return {QStringLiteral("-u"), packageUrl(), QStringLiteral("-p"), path,
                QStringLiteral("-e"), name};
    }

    void makeInstallation()
    {
        QVERIFY(QDir().mkpath(installation()));
        QVERIFY(placeFakeMainProgram(mainProgram(), "old"));
        QVERIFY(writeFile(installation() + QStringLiteral("/lib/old.txt"), "old library"));
        QVERIFY(writeFile(installation() + QStringLiteral("/user.ini"), "settings"));
    }

    QList<ZipEntry> newVersion() const
    {
        return {zipFile(name, fakeMainProgramBytes("new"), 0100755),
                zipFolder(QStringLiteral("lib")),
                zipFile(QStringLiteral("lib/new.txt"), "new library")};
    }

    void serve(const QList<ZipEntry>& entries, const std::function<QByteArray(QByteArray)>& alter)
    {
        const QString zip = temporaryFolder->filePath(QStringLiteral("made.zip"));
        QVERIFY(makeZip(zip, entries));
        const QByteArray package = readFile(zip);
        QVERIFY(QFile::remove(zip));
        server.setRoute(QStringLiteral("/") + name + QStringLiteral(".zip"), {alter(package)});
    }

    // After a failure: the failure shown, the installation and everything beside it as
    // before, no package left, nothing started, and the Updater waiting to be closed.
    void checkNothingChanged(const UpdaterRun& updater, const QStringList& before)
    {
        QCOMPARE(snapshot(root->path()), before);
        QCOMPARE(entriesOf(temporaryFolder->path()), QStringList());
        QCOMPARE(FolderProcessTable(root->path()).runningProcesses().size(), 0);
        QCOMPARE(updater.process.state(), QProcess::Running);
    }

private slots:
    void initTestCase() { QVERIFY(server.listen()); }

    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        temporaryFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid() && temporaryFolder->isValid());
        name = uniqueProgramName();
    }

    void cleanup()
    {
        server.release();
        FolderProcessTable(root->path()).endAll();
        root.reset();
        temporaryFolder.reset();
    }

    void updatesAndRestarts_data()
    {
        QTest::addColumn<QString>("folder");  // of the installation, below the test's own
        QTest::addColumn<QString>("pathForm");
        QTest::addColumn<bool>("relative");  // -p relative to the Updater's working folder
        QTest::addColumn<QString>("package");
        const QString unix = QStringLiteral("unix");
        QTest::newRow("installation folder") << "inst"
                                             << "%1" << false << unix;
        QTest::newRow("updater's own path") << "inst"
                                            << "%1/Updater" << false << unix;
        QTest::newRow("inside a folder named Updater") << "Updater/inst"
                                                       << "%1" << false << unix;
        QTest::newRow("installation folder named Updater") << "Updater"
                                                           << "%1" << false << unix;
        QTest::newRow("relative path") << "inst"
                                       << "%1" << true << unix;
        QTest::newRow("made on Windows") << "inst"
                                         << "%1" << false << "windows";
        QTest::newRow("end record in front") << "inst"
                                             << "%1" << false << "end record in front";
        QTest::newRow("set-id and shared modes") << "inst"
                                                 << "%1" << false << "set-id";
    }

    void updatesAndRestarts()
    {
        QFETCH(QString, folder);
        QFETCH(QString, pathForm);
        QFETCH(bool, relative);
        QFETCH(QString, package);
        const QString installation = root->filePath(folder);
        const QString parent = QFileInfo(installation).path();
        const QString base = QFileInfo(installation).fileName();
        const QString mainProgram = installation + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(installation));
        QVERIFY(placeFakeMainProgram(mainProgram, "old"));
        QVERIFY(writeFile(installation + QStringLiteral("/lib/old.txt"), "old library"));
        QVERIFY(writeFile(installation + QStringLiteral("/user.ini"), "settings"));
        if (pathForm.endsWith(QLatin1String("/Updater")))
            QVERIFY(writeFile(installation + QStringLiteral("/Updater"), "the updater"));
        // Not the Updater's: folders named like its own beside the installation, another
        // file there, and a package of its file name planted in the shared temporary folder.
        QVERIFY(writeFile(installation + QStringLiteral("_old/backup.txt"), "backup"));
        QVERIFY(writeFile(installation + QStringLiteral("_temp/work.txt"), "work"));
        QVERIFY(writeFile(parent + QStringLiteral("/neighbour.txt"), "neighbour"));
        const QString planted = temporaryFolder->filePath(QStringLiteral("Vextora_update.zip"));
        QVERIFY(makeZip(planted, {zipFile(name, "planted", 0100755)}));
        const QStringList plantedBefore = snapshot(temporaryFolder->path());
        const QDateTime plantedTime = QFileInfo(planted).lastModified();
        QList<ZipEntry> entries = newVersion();
        if (package == QLatin1String("windows")) {
            entries = {zipWindowsEntry(name, fakeMainProgramBytes("new")),
                       zipWindowsEntry(QStringLiteral("lib/")),
                       zipWindowsEntry(QStringLiteral("lib/new.txt"), "new library")};
        } else if (package == QLatin1String("set-id")) {
            entries[0].mode = 0104755;
            entries << zipFile(QStringLiteral("group-tool"), "g", 0102755)
                    << zipFile(QStringLiteral("shared.txt"), "s", 0100666)
                    << ZipEntry{QStringLiteral("drop/"), {}, 041777};
        }
        serve(entries, [package](QByteArray bytes) {
            return package == QLatin1String("end record in front") ? withEndRecordInFront(bytes)
                                                                   : bytes;
        });

        QProcess oldMain;
        oldMain.start(mainProgram, {});
        QVERIFY(oldMain.waitForStarted(10000));
        UpdaterRun updater(temporaryFolder->path());
        QVERIFY(updater.start(arguments(pathForm.arg(relative ? folder : installation)),
                              relative ? root->path() : QString()));

        QTRY_VERIFY_WITH_TIMEOUT(updater.isDone(), 60000);
        QVERIFY2(updater.process.state() == QProcess::NotRunning, updater.errors.constData());
        QCOMPARE(updater.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(updater.process.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(oldMain.state(), QProcess::NotRunning, 10000);
        QCOMPARE(oldMain.exitStatus(), QProcess::CrashExit);

        QCOMPARE(readFile(mainProgram), fakeMainProgramBytes("new"));
        // Made on Windows, the program keeps the mode of the one it replaces.
        QCOMPARE(unixMode(mainProgram), package == QLatin1String("windows") ? 0750 : 0755);
        QCOMPARE(QDir(installation + QStringLiteral("/lib")).entryList(QDir::Files),
                 QStringList{QStringLiteral("new.txt")});
        QCOMPARE(unixMode(installation + QStringLiteral("/lib/new.txt")), 0644);
        QCOMPARE(unixMode(installation + QStringLiteral("/lib")), 0755);
        if (package == QLatin1String("set-id")) {
            QCOMPARE(unixMode(installation + QStringLiteral("/group-tool")), 0755);
            QCOMPARE(unixMode(installation + QStringLiteral("/shared.txt")), 0644);
            QCOMPARE(unixMode(installation + QStringLiteral("/drop")), 0755);
        }
        QCOMPARE(readFile(installation + QStringLiteral("/user.ini")), QByteArray("settings"));
        QCOMPARE(readFile(installation + QStringLiteral("_old/backup.txt")), QByteArray("backup"));
        QCOMPARE(readFile(installation + QStringLiteral("_temp/work.txt")), QByteArray("work"));
        QCOMPARE(readFile(parent + QStringLiteral("/neighbour.txt")), QByteArray("neighbour"));
        QStringList besideTheInstallation = entriesOf(parent);
        besideTheInstallation.sort();
        QStringList expectedBeside{base, base + QStringLiteral("_old"),
                                   base + QStringLiteral("_temp"), QStringLiteral("neighbour.txt")};
        expectedBeside.sort();
        QCOMPARE(besideTheInstallation, expectedBeside);
        // The planted file was neither used nor changed, and the Updater's own package is gone.
        QCOMPARE(snapshot(temporaryFolder->path()), plantedBefore);
        QCOMPARE(QFileInfo(planted).lastModified(), plantedTime);
        const auto restarted = FolderProcessTable(root->path()).processesNamed(name);
        QCOMPARE(restarted.size(), 1);
        QCOMPARE(restarted.first().executablePath, mainProgram);
    }

    // Packages that cannot be installed whole: the disk fills up while unpacking, the
    // download was cut short (its central directory gone), or a link is followed by a
    // file of the same name.
    void refusedPackageChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("failure");
        const QString unpackingFailed = QStringLiteral("解压更新包失败");
        QTest::newRow("full volume") << "full volume" << unpackingFailed;
        QTest::newRow("cut package") << "cut package" << unpackingFailed;
        QTest::newRow("end record in front of a cut package")
            << "end record in front of a cut package" << unpackingFailed;
        QTest::newRow("link then file") << "link then file" << unpackingFailed;
        QTest::newRow("main program that cannot run") << "main program that cannot run"
                                                      << "更新包中的主程序不是可执行文件";
    }

    void refusedPackageChangesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, failure);
        makeInstallation();
        QList<ZipEntry> entries = newVersion();
        rlim_t fileSizeLimit = 0;
        if (kind == QLatin1String("full volume")) {
            entries << zipFile(QStringLiteral("data.bin"), zeros(24 * 1024 * 1024));
            fileSizeLimit = 8 * 1024 * 1024;
        } else if (kind == QLatin1String("link then file")) {
            entries << zipLink(QStringLiteral("user.ini"), "lib/new.txt")
                    << zipFile(QStringLiteral("user.ini"), "replaced");
        } else if (kind == QLatin1String("main program that cannot run")) {
            entries[0].mode = 0100644;
        }
        serve(entries, [kind](QByteArray package) {
            if (kind == QLatin1String("cut package"))
                return cutShort(package);
            if (kind == QLatin1String("end record in front of a cut package"))
                return withEndRecordInFront(cutShort(package));
            return package;
        });
        const QStringList before = snapshot(root->path());

        UpdaterRun updater(temporaryFolder->path(), fileSizeLimit);
        QVERIFY(updater.start(arguments(installation())));
        QTRY_VERIFY_WITH_TIMEOUT(updater.isDone(), 60000);

        QVERIFY2(updater.failure() == failure, updater.errors.constData());
        checkNothingChanged(updater, before);
    }

    // The package is sound, but it cannot be moved into place: an entry of the
    // installation that cannot be moved aside (immutable, which holds for root as well),
    // or a file where the installation folder is expected. The installation stays as it
    // was, and nothing the Updater made is left beside it.
    void failedMoveLeavesNothingBehind_data()
    {
        QTest::addColumn<bool>("immutableEntry");
        QTest::newRow("entry that cannot be moved aside") << true;
        QTest::newRow("file where the installation folder is expected") << false;
    }

    void failedMoveLeavesNothingBehind()
    {
        QFETCH(bool, immutableEntry);
        const QString immutable = installation() + QStringLiteral("/lib");
        if (immutableEntry) {
            makeInstallation();
            if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), immutable}) != 0)
                QSKIP("this file system or user cannot make an entry immutable");
        } else {
            QVERIFY(writeFile(installation(), "not a folder"));
        }
        const auto unlock = qScopeGuard([&] {
            if (immutableEntry)
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), immutable});
        });
        serve(newVersion(), [](QByteArray package) { return package; });
        const QStringList before = snapshot(root->path());

        UpdaterRun updater(temporaryFolder->path());
        QVERIFY(updater.start(arguments(installation())));
        QTRY_VERIFY_WITH_TIMEOUT(updater.isDone(), 60000);

        QVERIFY2(updater.failure() == QStringLiteral("解压更新包失败"), updater.errors.constData());
        QCOMPARE(entriesOf(root->path()), QStringList{QStringLiteral("inst")});
        checkNothingChanged(updater, before);
    }

    void failedDownloadLeavesNoPackage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not found") << QStringLiteral("not found") << QStringLiteral("Not Found");
        QTest::newRow("dropped connection")
            << QStringLiteral("dropped connection") << QStringLiteral("closed");
        // The write's own reason, not the "Unknown error" of the short write before it.
        QTest::newRow("failed write")
            << QStringLiteral("failed write") << QString::fromLocal8Bit(std::strerror(EFBIG));
    }

    void failedDownloadLeavesNoPackage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        makeInstallation();
        const QByteArray body(2 * 1024 * 1024, 'p');
        const qint64 part = 512 * 1024;
        if (kind != QLatin1String("not found")) {
            server.setRoute(QStringLiteral("/") + name + QStringLiteral(".zip"),
                            {body, true, kind == QLatin1String("dropped connection") ? part : -1});
        }
        const QStringList before = snapshot(root->path());

        UpdaterRun updater(temporaryFolder->path(),
                           kind == QLatin1String("failed write") ? 256 * 1024 : 0);
        QVERIFY(updater.start(arguments(installation())));
        if (kind == QLatin1String("dropped connection")) {
            QTRY_COMPARE_WITH_TIMEOUT(packageSizeBelow(temporaryFolder->path()), part, 30000);
            server.dropAll();
        }
        QTRY_VERIFY_WITH_TIMEOUT(updater.isDone(), 30000);

        const QString failure = updater.failure();
        QVERIFY2(failure.startsWith(QStringLiteral("下载失败: ")) && failure.contains(reason),
                 updater.errors.constData());
        checkNothingChanged(updater, before);
    }

    // The one test that waits for the real bound: a server that stops sending part-way.
    void stalledDownloadFailsWithinTheMinute()
    {
        makeInstallation();
        QByteArray body(1024 * 1024, 'x');
        server.setRoute(QStringLiteral("/") + name + QStringLiteral(".zip"),
                        {body, true, 256 * 1024});
        const QStringList before = snapshot(root->path());
        QElapsedTimer clock;
        clock.start();

        UpdaterRun updater(temporaryFolder->path());
        QVERIFY(updater.start(arguments(installation())));
        QTRY_VERIFY_WITH_TIMEOUT(updater.isDone(), 90000);
        const qint64 elapsed = clock.elapsed();

        QVERIFY2(updater.failure() == QStringLiteral("下载失败: 传输超时：60 秒内没有收发任何数据"),
                 updater.errors.constData());
        QVERIFY2(elapsed >= 60000 && elapsed < 75000, qPrintable(QString::number(elapsed)));
        checkNothingChanged(updater, before);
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
