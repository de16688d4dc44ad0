// The package download into a file: the body arrives whole, a network error keeps what
// was written, and a write that falls short (a full disk) fails and removes the file.
#include "PackageServer.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "tests/core/FileSizeLimit.h"
#include "updater/PackageDownload.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

class PackageDownloadTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir folder;
    PackageServer server;
    QNetworkAccessManager manager;

    static QByteArray pattern(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 251);
        return bytes;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QVERIFY(server.listen());
    }

    void bodyIsWrittenWhole_data()
    {
        QTest::addColumn<bool>("sendLength");
        QTest::newRow("with length") << true;
        QTest::newRow("without length") << false;
    }

    void bodyIsWrittenWhole()
    {
        QFETCH(bool, sendLength);
        const QByteArray body = pattern(3 * 1024 * 1024 + 17);
        server.setRoute(QStringLiteral("/whole.zip"), {body, sendLength, -1});
        const QString target = folder.filePath(QStringLiteral("whole.zip"));
        QVERIFY(QFile(target).open(QIODevice::WriteOnly));  // an older file is overwritten
        PackageDownload download(&manager);
        QSignalSpy finished(&download, &PackageDownload::finished);
        QVERIFY(download.start(QUrl(server.url(QStringLiteral("/whole.zip"))), target));
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().at(0).toBool(), true);
        QCOMPARE(readFile(target), body);
    }

    void networkErrorKeepsThePartialFile()
    {
        const QString target = folder.filePath(QStringLiteral("missing.zip"));
        PackageDownload download(&manager);
        QSignalSpy finished(&download, &PackageDownload::finished);
        QVERIFY(download.start(QUrl(server.url(QStringLiteral("/missing.zip"))), target));
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().at(0).toBool(), false);
        QVERIFY2(finished.first().at(1).toString().contains(QStringLiteral("Not Found")),
                 qPrintable(finished.first().at(1).toString()));
        QVERIFY(QFileInfo::exists(target));
    }

    void shortWriteFailsAndRemovesTheFile()
    {
        server.setRoute(QStringLiteral("/big.zip"), {pattern(2 * 1024 * 1024), true, -1});
        const QString target = folder.filePath(QStringLiteral("big.zip"));
        PackageDownload download(&manager);
        QSignalSpy finished(&download, &PackageDownload::finished);
        FileSizeLimit limit;
        QVERIFY(limit.lower(256 * 1024));
        QVERIFY(download.start(QUrl(server.url(QStringLiteral("/big.zip"))), target));
        QVERIFY(finished.wait(30000));
        limit.restore();
        QCOMPARE(finished.first().at(0).toBool(), false);
        QVERIFY(!finished.first().at(1).toString().isEmpty());
        QVERIFY(!QFileInfo::exists(target));
    }

    void unopenableFileMakesNoRequest()
    {
        const int before = server.requestCount();
        PackageDownload download(&manager);
        const QString target = folder.filePath(QStringLiteral("not-a-folder"));
        QVERIFY(QFile(target).open(QIODevice::WriteOnly));
        QVERIFY(!download.start(QUrl(server.url(QStringLiteral("/whole.zip"))),
                                target + QStringLiteral("/package.zip")));
        QTest::qWait(200);
        QCOMPARE(server.requestCount(), before);
    }
};

VEXTORA_CORE_TEST_MAIN(PackageDownloadTest)
#include "tst_packagedownload.moc"
