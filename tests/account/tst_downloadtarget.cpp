// Where a downloaded image is written and how: the path rule with the URL paths a service
// could send (traversal among them), and the write through a temporary name that leaves no
// truncated file when the disk or a file-size limit stops it.

#include "ImageFixtures.h"
#include "TestMain.h"
#include "account/DownloadFileWriter.h"
#include "account/DownloadTarget.h"
#include "tests/core/FileSizeLimit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace {

using fixtures::readBytes;
using fixtures::writeBytes;

// Every entry under folder, recursively, relative to it.
QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    const QDir root(folder);
    // Hidden is included so a leftover temporary file with a leading dot would still show up. The
    // sort makes the list comparable regardless of directory order.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << root.relativeFilePath(it.next());
    entries.sort();
    return entries;
}

}  // namespace

class DownloadTargetTest : public QObject
{
    Q_OBJECT

private slots:
    void targetLiesBelowTheChosenFolder_data();
    void targetLiesBelowTheChosenFolder();
    void insideFolderTest_data();
    void insideFolderTest();
    void writeCreatesFoldersAndReplacesWholeFiles();
    void writeFailsWhereAFolderCannotBe();
    void fileSizeLimitLeavesNoPartialFile();
};

// rowNumber feeds the fallback name image_<rowNumber>.jpg, used when the last segment leaves no
// name. relativeFile is the path expected under the chosen folder.
void DownloadTargetTest::targetLiesBelowTheChosenFolder_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("rowNumber");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("relativeFile");

    const QString host = QStringLiteral("https://img.example.com");
    QTest::newRow("nested path") << host + "/uploads/2024/05/a.jpg" << 1 << "a.jpg"
                                 << "uploads/2024/05/a.jpg";
    QTest::newRow("top level") << host + "/a.jpg" << 1 << "a.jpg"
                               << "a.jpg";
    QTest::newRow("query and fragment") << host + "/a/b.png?x=1#top" << 1 << "b.png"
                                        << "a/b.png";
    // Percent-encoded UTF-8 is decoded in folders and names alike, and %20 becomes a space inside
    // the name.
    QTest::newRow("encoded name") << host + "/%E5%9B%BE%E7%89%87/%E7%85%A7%20%E7%89%87.png" << 1
                                  << "照 片.png"
                                  << "图片/照 片.png";
    QTest::newRow("no path") << host << 1 << "image_1.jpg"
                             << "image_1.jpg";
    QTest::newRow("root only") << host + "/" << 2 << "image_2.jpg"
                               << "image_2.jpg";
    QTest::newRow("ends in a slash") << host + "/uploads/2024/" << 1 << "image_1.jpg"
                                     << "uploads/2024/image_1.jpg";
    // Dot-dot segments are dropped, not resolved upward. Encoded ones vanish entirely here, and in
    // the next row the plain ones leave a in place rather than popping it.
    QTest::newRow("encoded dot segments") << host + "/%2E%2E/%2E%2E/evil.jpg" << 1 << "evil.jpg"
                                          << "evil.jpg";
    QTest::newRow("plain dot segments") << host + "/a/../../../evil.jpg" << 1 << "evil.jpg"
                                        << "a/evil.jpg";
    // Separators decoded from %2F or %5C, and raw backslashes, still give no way out of a.
    QTest::newRow("encoded slashes") << host + "/a/..%2F..%2F..%2Fevil.jpg" << 1 << "evil.jpg"
                                     << "a/evil.jpg";
    QTest::newRow("encoded backslashes") << host + "/a/..%5C..%5Cevil.jpg" << 1 << "evil.jpg"
                                         << "a/evil.jpg";
    QTest::newRow("raw backslashes") << host + "/a\\..\\..\\evil.jpg" << 1 << "evil.jpg"
                                     << "a/evil.jpg";
    // Empty and single-dot segments are dropped, so //a/.//./b.jpg lands at a/b.jpg.
    QTest::newRow("empty and dot segments") << host + "//a/.//./b.jpg" << 1 << "b.jpg"
                                            << "a/b.jpg";
    // A last segment of .. or . gives no name, so the fallback is used inside the folders that
    // remain.
    QTest::newRow("last segment dot dot") << host + "/a/%2E%2E" << 3 << "image_3.jpg"
                                          << "a/image_3.jpg";
    QTest::newRow("last segment dot") << host + "/a/." << 1 << "image_1.jpg"
                                      << "a/image_1.jpg";
    // Control characters leave every segment, so the name shown is the name written.
    QTest::newRow("NUL in the name") << host + "/x18.jpg%00.png" << 1 << "x18.jpg.png"
                                     << "x18.jpg.png";
    QTest::newRow("controls in a folder") << host + "/d%01%0D%0A%7F%C2%9F/e.jpg" << 1 << "e.jpg"
                                          << "d/e.jpg";
    QTest::newRow("name of controls only") << host + "/a/%00%1B" << 4 << "image_4.jpg"
                                           << "a/image_4.jpg";
    // Dropping the NUL turns each segment into "..", which is then dropped too, so the control
    // bytes must be stripped before the dot check. Both the folder and the name vanish.
    QTest::newRow("dot dot around a NUL") << host + "/%2E%00%2E/%2E%00%2E" << 1 << "image_1.jpg"
                                          << "image_1.jpg";
}

// The chosen folder is never created; only the strings are compared. folderPath plus '/' plus
// fileName must rebuild filePath exactly, and every row must land inside the folder.
void DownloadTargetTest::targetLiesBelowTheChosenFolder()
{
    QFETCH(QString, url);
    QFETCH(int, rowNumber);
    QFETCH(QString, fileName);
    QFETCH(QString, relativeFile);

    const QString chosen = QStringLiteral("/tmp/vextora-downloads/chosen");
    QCOMPARE(downloadFileName(url, rowNumber), fileName);
    const DownloadTarget target = downloadTargetFor(url, rowNumber, chosen);
    QCOMPARE(target.fileName, fileName);
    QCOMPARE(target.filePath, chosen + QLatin1Char('/') + relativeFile);
    QCOMPARE(target.folderPath + QLatin1Char('/') + target.fileName, target.filePath);
    QVERIFY(target.insideFolder);
}

// The rows show whole path parts are compared rather than string prefixes: /tmp/xy is not inside
// /tmp/x. Dots are resolved before comparing, relative paths count as below the folder, and the
// folder itself is not inside.
void DownloadTargetTest::insideFolderTest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inside");

    QTest::newRow("child") << "/tmp/x/a.jpg"
                           << "/tmp/x" << true;
    QTest::newRow("grandchild, folder with slash") << "/tmp/x/a/b.jpg"
                                                   << "/tmp/x/" << true;
    QTest::newRow("relative below") << "a/b.jpg"
                                    << "/tmp/x" << true;
    QTest::newRow("dots staying inside") << "/tmp/x/./a/../b.jpg"
                                         << "/tmp/x" << true;
    QTest::newRow("below the root folder") << "/a.jpg"
                                           << "/" << true;
    QTest::newRow("the folder itself") << "/tmp/x"
                                       << "/tmp/x" << false;
    QTest::newRow("sibling sharing a prefix") << "/tmp/xy/a.jpg"
                                              << "/tmp/x" << false;
    QTest::newRow("dots leaving") << "/tmp/x/../y/a.jpg"
                                  << "/tmp/x" << false;
    QTest::newRow("relative leaving") << "../a.jpg"
                                      << "/tmp/x" << false;
    QTest::newRow("elsewhere") << "/etc/passwd"
                               << "/tmp/x" << false;
}

void DownloadTargetTest::insideFolderTest()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(bool, inside);
    QCOMPARE(isInsideFolder(path, folder), inside);
}

void DownloadTargetTest::writeCreatesFoldersAndReplacesWholeFiles()
{
    // Each write test works in its own temporary folder, so entriesBelow sees only what these
    // writes left behind.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("uploads/2024/05/a.jpg"));

    QString error;
    // Writing to uploads/2024/05/a.jpg must create all three missing folders first.
    QVERIFY2(writeDownloadFile(file, QByteArray(5000, 'a'), &error), qPrintable(error));
    QCOMPARE(readBytes(file), QByteArray(5000, 'a'));

    // A shorter body replaces the whole file, not just its start.
    QVERIFY2(writeDownloadFile(file, QByteArrayLiteral("short"), &error), qPrintable(error));
    QCOMPARE(readBytes(file), QByteArrayLiteral("short"));

    // An empty body still has to produce a file, of size 0.
    QVERIFY2(writeDownloadFile(dir.filePath(QStringLiteral("empty.jpg")), QByteArray(), &error),
             qPrintable(error));
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("empty.jpg"))).size(), 0);

    // The exact list shows the folders were created and that no temporary name survived either
    // write.
    QCOMPARE(entriesBelow(dir.path()),
             QStringList({"empty.jpg", "uploads", "uploads/2024", "uploads/2024/05",
                          "uploads/2024/05/a.jpg"}));
}

void DownloadTargetTest::writeFailsWhereAFolderCannotBe()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A plain file named uploads blocks creating uploads/2024, and a folder named taken.jpg blocks
    // writing a file of that name.
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("uploads")), "a file, not a folder"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("taken.jpg"))));

    QString error;
    QVERIFY(
        !writeDownloadFile(dir.filePath(QStringLiteral("uploads/2024/a.jpg")), "bytes", &error));
    // Only the folder case has a fixed message start; the taken.jpg case just needs some error
    // text.
    QVERIFY(error.startsWith(QStringLiteral("创建目录失败")));
    error.clear();
    QVERIFY(!writeDownloadFile(dir.filePath(QStringLiteral("taken.jpg")), "bytes", &error));
    QVERIFY(!error.isEmpty());

    QCOMPARE(readBytes(dir.filePath(QStringLiteral("uploads"))),
             QByteArrayLiteral("a file, not a folder"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken.jpg"))).isDir());
    // Failed writes must leave both obstacles untouched and add no entry of their own.
    QCOMPARE(entriesBelow(dir.path()), QStringList({"taken.jpg", "uploads"}));
}

void DownloadTargetTest::fileSizeLimitLeavesNoPartialFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString kept = dir.filePath(QStringLiteral("kept.jpg"));
    const QString fresh = dir.filePath(QStringLiteral("fresh.jpg"));
    QVERIFY(writeBytes(kept, "an earlier good download"));

    const QByteArray body(256 * 1024, 'x');
    bool keptWritten = true;
    bool freshWritten = true;
    QString error;
    {
        // The limit holds only inside these braces, so the 256 KiB body fails against 64 KiB here
        // but is written once the block ends.
        FileSizeLimit limit;
        QVERIFY(limit.lower(64 * 1024));
        keptWritten = writeDownloadFile(kept, body, &error);
        // Called without an error pointer, which must still fail the same way.
        freshWritten = writeDownloadFile(fresh, body);
    }
    QVERIFY(!keptWritten);
    QVERIFY(!freshWritten);
    QVERIFY(error.startsWith(QStringLiteral("写入文件失败")));
    // The earlier download is untouched and no fresh.jpg or temporary file remains: a failed write
    // replaces nothing.
    QCOMPARE(readBytes(kept), QByteArrayLiteral("an earlier good download"));
    QCOMPARE(entriesBelow(dir.path()), QStringList({"kept.jpg"}));

    // The same writes go through once the limit is gone.
    QVERIFY(writeDownloadFile(fresh, body));
    QCOMPARE(readBytes(fresh), body);
}

VEXTORA_CORE_TEST_MAIN(DownloadTargetTest)
#include "tst_downloadtarget.moc"
