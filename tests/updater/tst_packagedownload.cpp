// The package download into a file: the body arrives whole, a transfer that stops
// sending fails after the stall limit while a slow one that keeps sending does not, and
// after a network error or a write that falls short (a full disk) the file is gone.
#include "PackageServer.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "tests/core/FileSizeLimit.h"
#include "updater/PackageDownload.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

// Tests PackageDownload against a loopback PackageServer. Each test sets a route, starts a
// download into a file in the temporary folder, waits on the finished signal, then checks its
// success flag (argument 0), its reason text (argument 1) and what is left on disk. The folder,
// server and network manager belong to the test object, so routes set by one test stay set for
// later ones and the request count keeps growing across tests.
class PackageDownloadTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir folder;
    PackageServer server;
    QNetworkAccessManager manager;

    // Bytes that vary with position, so a lost, repeated or misplaced chunk shows in a comparison:
    // i * 7 alone would repeat every 256 bytes, and i / 251 shifts the values by one every 251
    // bytes, so i = 251 gives 1758, stored as 222, not 0.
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
        // The first argument of finished is the success flag; true means the whole body reached
        // the file.
        QCOMPARE(finished.first().at(0).toBool(), true);
        QCOMPARE(readFile(target), body);
    }

    void networkErrorRemovesThePartialFile_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not found") << QStringLiteral("/missing.zip") << QStringLiteral("Not Found");
        QTest::newRow("dropped connection")
            << QStringLiteral("/dropped.zip") << QStringLiteral("closed");
    }

    void networkErrorRemovesThePartialFile()
    {
        QFETCH(QString, route);
        QFETCH(QString, reason);
        const QByteArray body = pattern(256 * 1024);
        const qint64 part = 100 * 1024;
        // Set on every row, but the "not found" row asks for /missing.zip, which has no route, so
        // the server answers 404 there. On the dropped row the server sends 100 KiB of the body
        // and then holds the rest.
        server.setRoute(QStringLiteral("/dropped.zip"), {body, true, part});
        const QString target = folder.filePath(QStringLiteral("partial.zip"));
        PackageDownload download(&manager);
        QSignalSpy finished(&download, &PackageDownload::finished);
        QVERIFY(download.start(QUrl(server.url(route)), target));
        if (route == QLatin1String("/dropped.zip")) {
            // Waiting until the file holds exactly the held amount makes the drop fall mid-body,
            // so the check at the end proves that a file already holding data is removed.
            QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(target).size(), part, 20000);
            server.dropAll();
        }
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().at(0).toBool(), false);
        // The reason only has to contain the expected word; the full text is printed when it does
        // not.
        QVERIFY2(finished.first().at(1).toString().contains(reason),
                 qPrintable(finished.first().at(1).toString()));
        QVERIFY(!QFileInfo::exists(target));
    }

    void stallLimitCountsOnlyTimeWithoutData_data()
    {
        QTest::addColumn<PackageServer::Route>("route");
        QTest::addColumn<bool>("succeeds");
        const QByteArray body = pattern(64 * 1024);
        // Part of the body, then nothing more.
        QTest::newRow("stalled") << PackageServer::Route{body, true, 32 * 1024} << false;
        // Takes about three stall limits in all, but never goes a whole one without data.
        QTest::newRow("slow but steady")
            << PackageServer::Route{body, true, -1, 8 * 1024, 400} << true;
    }

    // In the steady row, 64 KiB in 8 KiB pieces makes 8 writes with 7 gaps of 400 ms, about 2800
    // ms in all. That is more than twice the 1200 ms limit, yet no single gap comes near the
    // limit.
    void stallLimitCountsOnlyTimeWithoutData()
    {
        QFETCH(PackageServer::Route, route);
        QFETCH(bool, succeeds);
        const int limitMs = 1200;
        server.setRoute(QStringLiteral("/slow.zip"), route);
        const QString target = folder.filePath(QStringLiteral("slow.zip"));
        PackageDownload download(&manager);
        download.setStallLimit(limitMs);
        QSignalSpy finished(&download, &PackageDownload::finished);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(download.start(QUrl(server.url(QStringLiteral("/slow.zip"))), target));
        QVERIFY(finished.wait(30000));
        const qint64 elapsed = clock.elapsed();
        // Sends the rest of any held reply and closes its connection, so a stalled reply does not
        // carry over into later tests.
        server.release();
        QCOMPARE(finished.first().at(0).toBool(), succeeds);
        if (succeeds) {
            QVERIFY2(elapsed > 2 * limitMs, qPrintable(QString::number(elapsed)));
            QCOMPARE(readFile(target), route.body);
        } else {
            QCOMPARE(finished.first().at(1).toString(),
                     QStringLiteral("传输超时：1.2 秒内没有收发任何数据"));
            // The stalled download may end no earlier than one limit after the start, and must end
            // within a generous 10 s beyond it.
            QVERIFY2(elapsed >= limitMs && elapsed < limitMs + 10000,
                     qPrintable(QString::number(elapsed)));
            QVERIFY(!QFileInfo::exists(target));
        }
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
        // Restored before the comparisons, because a failing QCOMPARE returns from the test and
        // would leave the lowered limit in force for the tests that follow.
        limit.restore();
        QCOMPARE(finished.first().at(0).toBool(), false);
        // The reason of the failed write, not "Unknown error" from the short write before it.
        QCOMPARE(finished.first().at(1).toString(), QString::fromLocal8Bit(std::strerror(EFBIG)));
        QVERIFY(!QFileInfo::exists(target));
    }

    void unopenableFileMakesNoRequest()
    {
        // Taken as a baseline because the server is shared and has already counted the requests of
        // earlier tests.
        const int before = server.requestCount();
        PackageDownload download(&manager);
        const QString target = folder.filePath(QStringLiteral("not-a-folder"));
        // A plain file here means that the target path below it, which uses the file as a folder,
        // cannot be opened.
        QVERIFY(QFile(target).open(QIODevice::WriteOnly));
        QVERIFY(!download.start(QUrl(server.url(QStringLiteral("/whole.zip"))),
                                target + QStringLiteral("/package.zip")));
        // Gives a request time to reach the server if start had sent one anyway.
        QTest::qWait(200);
        QCOMPARE(server.requestCount(), before);
    }
};

VEXTORA_CORE_TEST_MAIN(PackageDownloadTest)
#include "tst_packagedownload.moc"
