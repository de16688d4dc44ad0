// Unpacking an update package: both unpackers refuse entries that could reach outside
// their folder and damaged packages before writing anything, a failed write fails the
// unpacking, the extractor falls back from one unpacker to the other only when the first
// cannot read the package, and the move into the installation is undone as a whole when
// one entry cannot be put in place.
#include "MoveBlocker.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "ZipMaker.h"
#include "tests/core/FileSizeLimit.h"
#include "platform/LibarchiveUnpacker.h"
#include "platform/UnzipProgramUnpacker.h"
#include "updater/PackageExtractor.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <sys/stat.h>

namespace {

// Picks the unpacker a data row names. "libarchive" gives the libarchive one; any other text,
// "unzip" included, gives the unzip-program one built with no program path.
std::shared_ptr<platform::PackageUnpacker> makeUnpacker(const QString& kind)
{
    if (kind == QLatin1String("libarchive"))
        return std::make_shared<platform::LibarchiveUnpacker>();
    return std::make_shared<platform::UnzipProgramUnpacker>();
}

// Every path below root, folders marked with a trailing "/", leaving out one subtree.
QStringList treeBelow(const QString& root, const QString& leaveOut = QString())
{
    QStringList paths;
    // Hidden and System are included so that dot-files, broken links and other special entries
    // also appear, and a stray entry of any kind changes the list.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The subtree test appends "/", so a sibling such as ".../unpack2" is not left out along
        // with ".../unpack".
        if (!leaveOut.isEmpty()
            && (path == leaveOut || path.startsWith(leaveOut + QLatin1Char('/'))))
            continue;
        const QFileInfo info(path);
        // Paths are kept relative to root and start with "/", e.g. "/inst/lib/". A link to a
        // folder gets no trailing "/", so it never compares equal to a real folder.
        paths.append(path.mid(root.size()) + (info.isDir() && !info.isSymLink() ? "/" : ""));
    }
    // Sorting makes two snapshots compare equal whatever order the iterator walked the disk in.
    paths.sort();
    return paths;
}

// Writes something into its folder, then fails as one that cannot read the package:
// the next unpacker must start clean.
class FailingUnpacker : public platform::PackageUnpacker
{
public:
    bool unpack(const QString&, const QString& folder) override
    {
        // Kept so that tests can check where the extractor put the unpacking folder, and that the
        // folder is gone afterwards.
        folderGiven = folder;
        // A stray file that must not reach the installation through whichever unpacker runs next.
        writeFile(folder + QStringLiteral("/half-written.bin"), "junk");
        // failUnreadable is the failure after which the extractor may hand the package to the next
        // unpacker; the take-over tests depend on that.
        return failUnreadable(QStringLiteral("made to fail"));
    }
    QString folderGiven;
};

// The unzip fallback, recording whether it was asked at all.
class RecordingUnzipUnpacker : public platform::UnzipProgramUnpacker
{
public:
    bool unpack(const QString& zipPath, const QString& folder) override
    {
        // Set before delegating, so it reads true even when the real unpacking fails.
        asked = true;
        return platform::UnzipProgramUnpacker::unpack(zipPath, folder);
    }
    std::atomic<bool> asked{false};
};

QByteArray zeros(int size)
{
    // Content for an entry where only the size matters, as in the full-volume row below.
    return QByteArray(size, '\0');
}

}  // namespace

class PackageUnpackingTest : public QObject
{
    Q_OBJECT
private:
    // One temporary folder for the whole run. init empties it before every test function and data
    // row, so names such as "inst" and "package.zip" can be reused without clashes.
    QTemporaryDir root;

    QString path(const QString& relative) const
    {
        // For example, "inst" gives "<root>/inst".
        return root.path() + QLatin1Char('/') + relative;
    }

    // An installation with a main program, a folder and a file the package does not hold.
    void makeInstallation(const QString& destination)
    {
        QVERIFY(writeFile(destination + QStringLiteral("/Vextora"), "old program"));
        QVERIFY(writeFile(destination + QStringLiteral("/lib/old.txt"), "old library"));
        QVERIFY(writeFile(destination + QStringLiteral("/readme.txt"), "old readme"));
        // No package built in this file holds a user.ini, so this file shows whether entries the
        // package does not name survive the update.
        QVERIFY(writeFile(destination + QStringLiteral("/user.ini"), "settings"));
    }

    QList<ZipEntry> newVersionEntries() const
    {
        // Replaces the main program (0100755: a regular file with mode 0755) and the readme, and
        // brings a lib folder holding a different file. It has no user.ini.
        return {zipFile(QStringLiteral("Vextora"), "new program", 0100755),
                zipFolder(QStringLiteral("lib")),
                zipFile(QStringLiteral("lib/new.txt"), "new library"),
                zipFile(QStringLiteral("readme.txt"), "new readme")};
    }

private slots:
    void init()
    {
        QVERIFY(root.isValid());
        // removeRecursively deletes the root folder itself, so mkpath has to recreate it.
        QDir(root.path()).removeRecursively();
        QVERIFY(QDir().mkpath(root.path()));
    }

    void unsafeEntriesAreRefused_data()
    {
        QTest::addColumn<QString>("unpacker");
        QTest::addColumn<QList<ZipEntry>>("entries");
        // "@ROOT@" becomes the test's own folder: an escape would land there, not elsewhere.
        const QList<QPair<const char*, QList<ZipEntry>>> packages = {
            {"absolute path",
             {zipFile(QStringLiteral("safe.txt"), "ok"),
              zipFile(QStringLiteral("@ROOT@/escaped.txt"), "bad")}},
            {"dot-dot segment",
             {zipFile(QStringLiteral("safe.txt"), "ok"),
              zipFile(QStringLiteral("../escaped.txt"), "bad")}},
            {"inner dot-dot", {zipFile(QStringLiteral("a/../../escaped.txt"), "bad")}},
            {"drive letter", {zipFile(QStringLiteral("C:/escaped.txt"), "bad")}},
            {"backslash", {zipFile(QStringLiteral("..\\escaped.txt"), "bad")}},
            {"link", {zipLink(QStringLiteral("link"), "@ROOT@")}},
            {"through a link",
             {zipLink(QStringLiteral("link"), "@ROOT@"),
              zipFile(QStringLiteral("link/escaped.txt"), "bad")}},
        };
        // Every escape case runs against both unpackers, with rows named like "unzip: dot-dot
        // segment".
        for (const QString& kind : {QStringLiteral("libarchive"), QStringLiteral("unzip")}) {
            for (const auto& package : packages)
                QTest::addRow("%s: %s", qPrintable(kind), package.first) << kind << package.second;
        }
    }

    void unsafeEntriesAreRefused()
    {
        QFETCH(QString, unpacker);
        QFETCH(QList<ZipEntry>, entries);
        for (ZipEntry& entry : entries) {
            // Both the entry names and the link targets (kept in data) get the real path. An
            // absolute name or a link therefore points into this test's own folder, where the tree
            // check below can see it.
            entry.name.replace(QStringLiteral("@ROOT@"), root.path());
            entry.data.replace("@ROOT@", root.path().toUtf8());
        }
        const QString zip = path(QStringLiteral("package.zip"));
        QVERIFY(makeZip(zip, entries));
        const QString folder = path(QStringLiteral("work/unpack"));
        QVERIFY(QDir().mkpath(folder));
        // Snapshot of everything outside the unpacking folder, package included. A file written by
        // an escaping entry would show up here as a new path.
        const QStringList before = treeBelow(root.path(), folder);

        auto unpackerUnderTest = makeUnpacker(unpacker);
        // A refusal must come with an error text. Nothing outside the unpacking folder may change;
        // what lies inside it is not checked.
        QVERIFY(!unpackerUnderTest->unpack(zip, folder));
        QVERIFY(!unpackerUnderTest->lastError().isEmpty());
        QCOMPARE(treeBelow(root.path(), folder), before);
    }

    void safePackageIsUnpacked_data()
    {
        QTest::addColumn<QString>("unpacker");
        QTest::newRow("libarchive") << QStringLiteral("libarchive");
        QTest::newRow("unzip") << QStringLiteral("unzip");
    }

    void safePackageIsUnpacked()
    {
        QFETCH(QString, unpacker);
        const QString zip = path(QStringLiteral("package.zip"));
        // Adds a non-ASCII path and a name starting with "./". The check below expects the "./"
        // entry at "dot/x.txt".
        QVERIFY(makeZip(zip,
                        newVersionEntries() << zipFile(QStringLiteral("数据/说明.txt"), "中文")
                                            << zipFile(QStringLiteral("./dot/x.txt"), "x")));
        const QString folder = path(QStringLiteral("unpack"));
        QVERIFY(QDir().mkpath(folder));
        auto unpackerUnderTest = makeUnpacker(unpacker);
        QVERIFY2(unpackerUnderTest->unpack(zip, folder),
                 qPrintable(unpackerUnderTest->lastError()));
        QCOMPARE(readFile(folder + QStringLiteral("/Vextora")), QByteArray("new program"));
        // Only the permission part, 0755, of the entry's 0100755 is expected on disk.
        QCOMPARE(unixMode(folder + QStringLiteral("/Vextora")), 0755);
        QCOMPARE(readFile(folder + QStringLiteral("/lib/new.txt")), QByteArray("new library"));
        QCOMPARE(readFile(folder + QStringLiteral("/数据/说明.txt")), QByteArray("中文"));
        QCOMPARE(readFile(folder + QStringLiteral("/dot/x.txt")), QByteArray("x"));
    }

    void unsafePackageLeavesTheInstallationAlone()
    {
        const QString destination = path(QStringLiteral("inst"));
        makeInstallation(destination);
        const QString zip = path(QStringLiteral("package.zip"));
        QVERIFY(
            makeZip(zip, newVersionEntries() << zipFile(QStringLiteral("../escaped.txt"), "bad")));
        // Snapshot of the whole root: the installation and the package.
        const QStringList before = treeBelow(root.path());

        PackageExtractor extractor;  // the shipped chain: libarchive, then unzip
        QVERIFY(!extractor.extractZip(zip, destination));
        // Equal trees mean the installation is unchanged and that no unpacking or aside folder
        // remains beside it.
        QCOMPARE(treeBelow(root.path()), before);  // no unpacking folder left either
    }

    void secondUnpackerTakesOverFromAnEmptyFolder()
    {
        const QString destination = path(QStringLiteral("inst"));
        makeInstallation(destination);
        const QString zip = path(QStringLiteral("package.zip"));
        QVERIFY(makeZip(zip, newVersionEntries()));
        auto failing = std::make_shared<FailingUnpacker>();
        PackageExtractor extractor;
        // The first unpacker always fails as unreadable, so the unzip unpacker must do the whole
        // job.
        extractor.setUnpackers({failing, std::make_shared<platform::UnzipProgramUnpacker>()});

        QVERIFY(extractor.extractZip(zip, destination));
        // The unpacking folder is a sibling of the installation whose name starts with
        // "inst_temp-".
        QVERIFY2(failing->folderGiven.startsWith(path(QStringLiteral("inst_temp-"))),
                 qPrintable(failing->folderGiven));
        // After success, the folder handed to the failing unpacker is gone, and its stray file did
        // not reach the installation.
        QVERIFY(!QFileInfo::exists(failing->folderGiven));
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/half-written.bin")));
        QCOMPARE(readFile(destination + QStringLiteral("/Vextora")), QByteArray("new program"));
    }

    void everyUnpackerFailingFails()
    {
        const QString destination = path(QStringLiteral("inst"));
        makeInstallation(destination);
        const QStringList before = treeBelow(destination);
        const QString zip = path(QStringLiteral("package.zip"));
        QVERIFY(makeZip(zip, newVersionEntries()));
        PackageExtractor extractor;
        // The second unpacker is pointed at an unzip program path that does not exist, so it fails
        // as well.
        extractor.setUnpackers({std::make_shared<FailingUnpacker>(),
                                std::make_shared<platform::UnzipProgramUnpacker>(
                                    path(QStringLiteral("no-such-unzip")))});
        QVERIFY(!extractor.extractZip(zip, destination));
        // On failure the installation is unchanged and the package file is not deleted.
        QCOMPARE(treeBelow(destination), before);
        QVERIFY(QFileInfo::exists(zip));
    }

    void packageReplacesTopLevelEntries_data()
    {
        QTest::addColumn<QString>("destinationSuffix");
        QTest::newRow("plain") << QString();
        // Trailing slashes on the destination must name the same installation; every row expects
        // the same tree.
        QTest::newRow("trailing slash") << QStringLiteral("/");
        QTest::newRow("trailing slashes") << QStringLiteral("//");
    }

    void packageReplacesTopLevelEntries()
    {
        QFETCH(QString, destinationSuffix);
        const QString destination = path(QStringLiteral("inst"));
        makeInstallation(destination);
        // Folders of these names were not made by this update: they are neither used nor
        // removed (a user's backup may be called that).
        QVERIFY(writeFile(path(QStringLiteral("inst_temp/stale.txt")), "stale"));
        QVERIFY(writeFile(path(QStringLiteral("inst_old/backup.txt")), "backup"));
        const QString zip = path(QStringLiteral("package.zip"));
        QVERIFY(makeZip(zip, newVersionEntries() << zipFile(QStringLiteral(".hidden"), "hidden")));
        auto failing = std::make_shared<FailingUnpacker>();
        PackageExtractor extractor;
        extractor.setUnpackers({failing, std::make_shared<platform::LibarchiveUnpacker>()});
        // Records every progress value in the order it was emitted.
        QList<int> progress;
        connect(&extractor, &PackageExtractor::progressChanged, this,
                [&progress](int value) { progress.append(value); });

        QVERIFY(extractor.extractZip(zip, destination + destinationSuffix));
        // The unpacking folder is a new sibling, never inside the installation.
        QVERIFY2(failing->folderGiven.startsWith(path(QStringLiteral("inst_temp-"))),
                 qPrintable(failing->folderGiven));
        // The unpacking folder's parent is the test root, so it sits beside "inst".
        QCOMPARE(QFileInfo(failing->folderGiven).path(), root.path());
        // Expected tree. lib/old.txt is gone because the package's lib folder replaces the old one
        // as a whole, while user.ini stays. No "/inst/.hidden" appears, although the package holds
        // it and treeBelow lists dot-files. No unpacking or aside folder is left, and the earlier
        // inst_temp and inst_old are untouched.
        QCOMPARE(treeBelow(root.path()),
                 QStringList({QStringLiteral("/inst/"), QStringLiteral("/inst/Vextora"),
                              QStringLiteral("/inst/lib/"), QStringLiteral("/inst/lib/new.txt"),
                              QStringLiteral("/inst/readme.txt"), QStringLiteral("/inst/user.ini"),
                              QStringLiteral("/inst_old/"), QStringLiteral("/inst_old/backup.txt"),
                              QStringLiteral("/inst_temp/"), QStringLiteral("/inst_temp/stale.txt"),
                              QStringLiteral("/package.zip")}));
        QCOMPARE(readFile(destination + QStringLiteral("/readme.txt")), QByteArray("new readme"));
        QCOMPARE(readFile(destination + QStringLiteral("/user.ini")), QByteArray("settings"));
        // The three values above 50 match the three installed top-level entries: 50 + 50·1/3
        // truncates to 66 and 50 + 50·2/3 to 83, then 100. One more 100 closes the run.
        QCOMPARE(progress, QList<int>({50, 66, 83, 100, 100}));
    }

    void emptyPackageChangesNothing()
    {
        const QString destination = path(QStringLiteral("inst"));
        makeInstallation(destination);
        const QStringList before = treeBelow(destination);
        const QString zip = path(QStringLiteral("package.zip"));
        // A package with no entries at all.
        QVERIFY(makeZip(zip, {}));
        PackageExtractor extractor;
        QList<int> progress;
        connect(&extractor, &PackageExtractor::progressChanged, this,
                [&progress](int value) { progress.append(value); });
        QVERIFY(extractor.extractZip(zip, destination));
        QCOMPARE(treeBelow(destination), before);
        // Compared with the run above, an empty package emits no steps between 50 and 100.
        QCOMPARE(progress, QList<int>({50, 100}));
    }

    void missingPackageFails()
    {
        const QString destination = path(QStringLiteral("inst"));
        makeInstallation(destination);
        PackageExtractor extractor;
        // No file exists at this path, and the extraction must report failure.
        QVERIFY(!extractor.extractZip(path(QStringLiteral("absent.zip")), destination));
    }

    // After the first entry is in place, a folder appears where the next old entry must
    // be put aside: that move cannot be done, and everything already moved goes back. With
    // the installation whole again, the folders made for the update go as well. When the
    // new entries cannot be taken back either (something stands in their place in the
    // unpacking folder), the installation cannot be restored: both folders stay, and the
    // reason names them.
    void failedMoveRestoresTheInstallation_data()
    {
        QTest::addColumn<bool>("restorable");
        QTest::newRow("installation restored") << true;
        QTest::newRow("installation not restored") << false;
    }

    void failedMoveRestoresTheInstallation()
    {
        QFETCH(bool, restorable);
        const QString destination = path(QStringLiteral("inst"));
        makeInstallation(destination);
        const QString zip = path(QStringLiteral("package.zip"));
        QVERIFY(makeZip(zip, newVersionEntries()));
        QHash<QString, QByteArray> oldContents;
        // Only files are recorded. "/lib/" is the one folder, and it is added back below when the
        // expected tree is built.
        for (const QString& relative : treeBelow(destination)) {
            if (!relative.endsWith(QLatin1Char('/')))
                oldContents.insert(relative, readFile(destination + relative));
        }
        PackageExtractor extractor;
        MoveBlock block;
        // Runs on each progress signal. The first value above 50 arrives once the first entry is
        // in place, and block.placed ensures the block is set up only once.
        connect(&extractor, &PackageExtractor::progressChanged, this, [&](int value) {
            if (value > 50 && !block.placed)
                block = blockTheRestOfTheMove(destination, !restorable);
        });

        QVERIFY(!extractor.extractZip(zip, destination));
        QVERIFY(block.placed);
        // The two folders the extractor made, as recorded by the block.
        const QString temp = block.unpackingFolder;
        const QString aside = block.asideFolder;
        if (restorable) {
            // The old file paths plus the one folder "/lib/" form the expected tree.
            QStringList oldTree = oldContents.keys();
            oldTree << QStringLiteral("/lib/");
            oldTree.sort();
            QCOMPARE(treeBelow(destination), oldTree);
            for (auto it = oldContents.cbegin(); it != oldContents.cend(); ++it)
                QCOMPARE(readFile(destination + it.key()), it.value());
            // Once restored, no "temp" or "old" sibling remains, and the failure carries no reason
            // text.
            QCOMPARE(siblingsOf(destination, QStringLiteral("temp")), QStringList());
            QCOMPARE(siblingsOf(destination, QStringLiteral("old")), QStringList());
            QCOMPARE(extractor.failureReason(), QString());
        } else {
            // Only the two folders made for this update remain beside the installation. The reason
            // names both paths, so they can be found.
            QCOMPARE(siblingsOf(destination, QStringLiteral("temp")), QStringList{temp});
            QCOMPARE(siblingsOf(destination, QStringLiteral("old")), QStringList{aside});
            QVERIFY2(extractor.failureReason().contains(temp)
                         && extractor.failureReason().contains(aside),
                     qPrintable(extractor.failureReason()));
        }
    }

    // Packages that are damaged: each unpacker refuses them before it writes anything.
    void damagedPackageIsRefusedBeforeWriting_data()
    {
        QTest::addColumn<QString>("unpacker");
        QTest::addColumn<QString>("damage");
        for (const QString& kind : {QStringLiteral("libarchive"), QStringLiteral("unzip")}) {
            // Every kind of damage runs against both unpackers.
            for (const char* damage : {"cut short", "bad checksum"})
                QTest::addRow("%s: %s", qPrintable(kind), damage)
                    << kind << QString::fromLatin1(damage);
        }
    }

    void damagedPackageIsRefusedBeforeWriting()
    {
        QFETCH(QString, unpacker);
        QFETCH(QString, damage);
        const QString zip = path(QStringLiteral("package.zip"));
        QVERIFY(makeZip(zip, newVersionEntries()));
        const QByteArray whole = readFile(zip);
        // Rewrites the package in place, either cut short or with a wrong checksum on its last
        // entry.
        QVERIFY(writeFile(zip,
                          damage == QLatin1String("cut short") ? cutShort(whole)
                                                               : withBadLastChecksum(whole)));
        const QString folder = path(QStringLiteral("unpack"));
        QVERIFY(QDir().mkpath(folder));

        auto unpackerUnderTest = makeUnpacker(unpacker);
        QVERIFY(!unpackerUnderTest->unpack(zip, folder));
        QVERIFY(!unpackerUnderTest->lastError().isEmpty());
        // The unpacking folder must still be empty. Even a bad checksum on the last entry is
        // caught before any entry is written.
        QCOMPARE(treeBelow(folder), QStringList());
    }

    // A package that libarchive reads and refuses, or cannot write, is never handed to the
    // fallback, which would install it: the installation stays as it was, and nothing of
    // the unpacking is left beside it.
    void refusedPackageIsNotHandedOn_data()
    {
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::addColumn<int>("fileSizeLimit");  // bytes; 0 for none
        QTest::newRow("link then file of the same name")
            << QList<ZipEntry>{zipFile(QStringLiteral("Vextora"), "new program", 0100755),
                               zipLink(QStringLiteral("readme.txt"), "Vextora"),
                               zipFile(QStringLiteral("readme.txt"), "new readme")}
            << 0;
        QTest::newRow("unsafe name")
            << QList<ZipEntry>{zipFile(QStringLiteral("Vextora"), "new program", 0100755),
                               zipFile(QStringLiteral("../escaped.txt"), "bad")}
            << 0;
        // A full disk: the large entry cannot be written whole.
        QTest::newRow("full volume")
            << QList<ZipEntry>{zipFile(QStringLiteral("Vextora"), "new program", 0100755),
                               zipFile(QStringLiteral("data.bin"), zeros(6 * 1024 * 1024))}
            << 2 * 1024 * 1024;
    }

    void refusedPackageIsNotHandedOn()
    {
        QFETCH(QList<ZipEntry>, entries);
        QFETCH(int, fileSizeLimit);
        const QString destination = path(QStringLiteral("inst"));
        makeInstallation(destination);
        const QString zip = path(QStringLiteral("package.zip"));
        QVERIFY(makeZip(zip, entries));
        // Snapshot of the whole root, package included, to show that nothing of the unpacking is
        // left beside the installation.
        const QStringList before = treeBelow(root.path());
        QHash<QString, QByteArray> oldContents;
        // Folders are recorded here too, unlike in failedMoveRestoresTheInstallation.
        for (const QString& relative : treeBelow(destination))
            oldContents.insert(relative, readFile(destination + relative));
        auto fallback = std::make_shared<RecordingUnzipUnpacker>();
        PackageExtractor extractor;
        extractor.setUnpackers({std::make_shared<platform::LibarchiveUnpacker>(), fallback});

        // The limit is lowered only around the extraction. It is restored before any check that
        // could return early, so it never stays lowered for later tests.
        FileSizeLimit limit;
        if (fileSizeLimit > 0)
            QVERIFY(limit.lower(fileSizeLimit));
        const bool extracted = extractor.extractZip(zip, destination);
        limit.restore();

        QVERIFY(!extracted);
        // libarchive could read each of these packages, so the fallback was never asked.
        QVERIFY(!fallback->asked);
        QCOMPARE(treeBelow(root.path()), before);
        for (auto it = oldContents.cbegin(); it != oldContents.cend(); ++it)
            QCOMPARE(readFile(destination + it.key()), it.value());
    }

    // What the fallback is for: a package libarchive cannot read (here its compression
    // method) is unpacked by unzip, modes included.
    void packageLibarchiveCannotReadIsUnpackedByTheFallback()
    {
        const QString destination = path(QStringLiteral("inst"));
        makeInstallation(destination);
        const QString zip = path(QStringLiteral("package.zip"));
        QByteArray program;
        for (int line = 0; line < 2000; ++line)
            program += "line " + QByteArray::number(line) + " of the new program\n";
        QVERIFY(makeZip(zip,
                        {zipFile(QStringLiteral("Vextora"), program, 0100755),
                         zipFile(QStringLiteral("readme.txt"), "new readme")}));
        // Rewrites the package with the Deflate64 method.
        QVERIFY(writeFile(zip, asDeflate64(readFile(zip))));
        platform::LibarchiveUnpacker libarchive;
        // Probe of the precondition. libarchive must fail on this package, and in a way that lets
        // another unpacker try, so that the shipped chain below really reaches unzip.
        QVERIFY(QDir().mkpath(path(QStringLiteral("probe"))));
        QVERIFY(!libarchive.unpack(zip, path(QStringLiteral("probe"))));
        QVERIFY2(libarchive.anotherMayTry(), qPrintable(libarchive.lastError()));

        PackageExtractor extractor;  // the shipped chain: libarchive, then unzip
        QVERIFY(extractor.extractZip(zip, destination));
        QCOMPARE(readFile(destination + QStringLiteral("/Vextora")), program);
        // The fallback keeps the entry's executable mode.
        QCOMPARE(unixMode(destination + QStringLiteral("/Vextora")), 0755);
        QCOMPARE(readFile(destination + QStringLiteral("/readme.txt")), QByteArray("new readme"));
    }

    // Whichever unpacker wrote them, entries are installed without set-id or sticky bits
    // and without write bits for others; an entry made on Windows gets the plain modes, or
    // the mode of the file it replaces.
    void installedModes_data()
    {
        QTest::addColumn<QString>("unpacker");
        QTest::addColumn<ZipEntry>("entry");
        QTest::addColumn<int>("replacedMode");  // of a file of that name; -1 for none
        QTest::addColumn<int>("expectedMode");
        // Examples: 0104755 and 0102755 come out as 0755, 0100666 as 0644, and the folder 041777
        // as 0755. A given 0644 wins over the replaced file's 0755. A Windows entry takes the
        // replaced file's 0750, but a replaced 0666 still comes out as 0644.
        const struct
        {
            const char* row;
            ZipEntry entry;
            int replacedMode;
            int expectedMode;
        } rows[] = {
            {"set-user-id", zipFile(QStringLiteral("tool"), "t", 0104755), -1, 0755},
            {"set-group-id", zipFile(QStringLiteral("tool"), "t", 0102755), -1, 0755},
            {"writable by all", zipFile(QStringLiteral("tool"), "t", 0100666), -1, 0644},
            {"sticky folder open to all", {QStringLiteral("shared/"), {}, 041777}, -1, 0755},
            {"given mode replacing a program", zipFile(QStringLiteral("tool"), "t", 0100644), 0755,
             0644},
            {"made on Windows", zipWindowsEntry(QStringLiteral("tool"), "t"), -1, 0644},
            {"folder made on Windows", zipWindowsEntry(QStringLiteral("shared/")), -1, 0755},
            {"made on Windows replacing a program", zipWindowsEntry(QStringLiteral("tool"), "t"),
             0750, 0750},
            {"made on Windows replacing a file open to all",
             zipWindowsEntry(QStringLiteral("tool"), "t"), 0666, 0644},
        };
        // Every mode case runs against both unpackers.
        for (const QString& kind : {QStringLiteral("libarchive"), QStringLiteral("unzip")}) {
            for (const auto& row : rows)
                QTest::addRow("%s: %s", qPrintable(kind), row.row)
                    << kind << row.entry << row.replacedMode << row.expectedMode;
        }
    }

    void installedModes()
    {
        QFETCH(QString, unpacker);
        QFETCH(ZipEntry, entry);
        QFETCH(int, replacedMode);
        QFETCH(int, expectedMode);
        const QString destination = path(QStringLiteral("inst"));
        makeInstallation(destination);
        // Folder entry names end in "/". Dropping that slash gives the path the entry takes on
        // disk.
        const QString name = entry.name.chopped(entry.name.endsWith(QLatin1Char('/')) ? 1 : 0);
        if (replacedMode >= 0) {
            QVERIFY(writeFile(destination + QLatin1Char('/') + name, "old"));
            // The mode is set by chmod after writing, so the process umask cannot alter it.
            QVERIFY(::chmod(QFile::encodeName(destination + QLatin1Char('/') + name).constData(),
                            static_cast<mode_t>(replacedMode))
                    == 0);
        }
        const QString zip = path(QStringLiteral("package.zip"));
        QVERIFY(makeZip(zip, {entry, zipFile(QStringLiteral("readme.txt"), "new readme")}));
        PackageExtractor extractor;
        // Only the unpacker under test is in the chain, so the result reflects that unpacker.
        extractor.setUnpackers({makeUnpacker(unpacker)});

        QVERIFY(extractor.extractZip(zip, destination));
        // Compared as octal text, so a mismatch prints as, say, "4755" instead of a decimal
        // number.
        QCOMPARE(QString::number(unixMode(destination + QLatin1Char('/') + name), 8),
                 QString::number(expectedMode, 8));
        QCOMPARE(readFile(destination + QStringLiteral("/readme.txt")), QByteArray("new readme"));
    }

    // A main program that would not run after the update is refused before anything is
    // moved, whichever unpacker wrote it.
    void mainProgramThatCannotRunIsRefused_data()
    {
        QTest::addColumn<QString>("unpacker");
        QTest::addColumn<ZipEntry>("program");
        for (const QString& kind : {QStringLiteral("libarchive"), QStringLiteral("unzip")}) {
            QTest::addRow("%s: not executable", qPrintable(kind))
                << kind << zipFile(QStringLiteral("Vextora"), "new program", 0100644);
            QTest::addRow("%s: new and made on Windows", qPrintable(kind))
                << kind << zipWindowsEntry(QStringLiteral("Vextora"), "new program");
            QTest::addRow("%s: a folder", qPrintable(kind))
                << kind << zipFolder(QStringLiteral("Vextora"));
        }
    }

    void mainProgramThatCannotRunIsRefused()
    {
        QFETCH(QString, unpacker);
        QFETCH(ZipEntry, program);
        const QString destination = path(QStringLiteral("inst"));
        makeInstallation(destination);
        // With the old main program removed, a Windows entry has no mode to inherit and gets the
        // plain 0644 (see installedModes), which is not executable.
        QVERIFY(QFile::remove(destination + QStringLiteral("/Vextora")));
        const QString zip = path(QStringLiteral("package.zip"));
        QVERIFY(makeZip(zip, {program, zipFile(QStringLiteral("readme.txt"), "new readme")}));
        const QStringList before = treeBelow(root.path());
        PackageExtractor extractor;
        extractor.setUnpackers({makeUnpacker(unpacker)});
        // Names the entry the extractor checks as the main program.
        extractor.setMainProgramName(QStringLiteral("Vextora"));

        QVERIFY(!extractor.extractZip(zip, destination));
        QCOMPARE(extractor.failureReason(), QStringLiteral("更新包中的主程序不是可执行文件"));
        // Nothing was moved: the whole tree matches and the old readme is still in place.
        QCOMPARE(treeBelow(root.path()), before);
        QCOMPARE(readFile(destination + QStringLiteral("/readme.txt")), QByteArray("old readme"));
    }

    // Only what the central directory lists counts: an empty package's end record in
    // front of a sound package does not make it an empty one, nor does it in front of a
    // package whose central directory is gone.
    void endRecordInFrontMakesNoEmptyPackage_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("sound package behind it") << false;
        QTest::newRow("cut package behind it") << true;
    }

    void endRecordInFrontMakesNoEmptyPackage()
    {
        QFETCH(bool, cut);
        const QString destination = path(QStringLiteral("inst"));
        makeInstallation(destination);
        const QString zip = path(QStringLiteral("package.zip"));
        QVERIFY(makeZip(zip, newVersionEntries()));
        const QByteArray whole = readFile(zip);
        // Puts an empty package's end record in front of the package, which is cut short first in
        // the second row.
        QVERIFY(writeFile(zip, withEndRecordInFront(cut ? cutShort(whole) : whole)));
        const QStringList before = treeBelow(root.path());
        PackageExtractor extractor;  // the shipped chain: libarchive, then unzip

        // A sound package behind the record installs; a cut one is refused.
        QCOMPARE(extractor.extractZip(zip, destination), !cut);
        if (cut) {
            // The refused package leaves the whole root as it was.
            QCOMPARE(treeBelow(root.path()), before);
            return;
        }
        QCOMPARE(readFile(destination + QStringLiteral("/Vextora")), QByteArray("new program"));
        QCOMPARE(unixMode(destination + QStringLiteral("/Vextora")), 0755);
        QCOMPARE(readFile(destination + QStringLiteral("/lib/new.txt")), QByteArray("new library"));
        QCOMPARE(readFile(destination + QStringLiteral("/readme.txt")), QByteArray("new readme"));
    }
};

VEXTORA_CORE_TEST_MAIN(PackageUnpackingTest)
#include "tst_packageunpacking.moc"
