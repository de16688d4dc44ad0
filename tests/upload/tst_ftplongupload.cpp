// Slow FTP uploads: a transfer that keeps moving may take longer than a minute,
// one that has stalled for a minute is given up. Both run side by side (about 70 s).
#include "upload/FtpUploaderCurl.h"

#include "FtpServerFixture.h"
#include "TestMain.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <memory>

class FtpLongUploadTest : public QObject
{
    Q_OBJECT

private:
    // A server that cannot start ends the whole run with qFatal, since no check could be
    // meaningful without it.
    static std::unique_ptr<FtpServerFixture> startThrottled(qint64 bytesPerSecond)
    {
        FtpServerFixture::Options options;
        options.throttleBytesPerSecond = bytesPerSecond;
        auto server = std::make_unique<FtpServerFixture>(options);
        if (!server->start())
            qFatal("FTP test server: %s", qPrintable(server->errorText()));
        return server;
    }

    static void configure(FtpUploaderCurl& uploader, const FtpServerFixture& server)
    {
        // Passive mode is on, names are UTF-8 and no TLS version is set. The remote folder is the
        // server root, which is where the final size check looks.
        uploader.setConfig(server.host(), QString::number(server.port()), server.user(),
                           server.password(), QStringLiteral("/"), QString(), true,
                           server.protocol(), QStringLiteral("UTF-8"), false,
                           QStringLiteral("none"), QString(), QString());
    }

    static QString writeRandomFile(const QString& path, qint64 size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // fillRange fills size / 4 words. The size used below, 16.5 MiB, is a multiple of 4, so
        // every byte is written.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void movingTransferOutlastsAMinuteStalledOneEnds()
    {
        QTemporaryDir local;
        QVERIFY(local.isValid());
        auto slowServer = startThrottled(256 * 1024);  // about 66 s for the file below
        auto stalledServer = startThrottled(1);        // takes next to nothing

        // 16.5 MiB at 256 KiB/s is 66 s, so the upload that keeps moving must outlast one minute.
        const qint64 size = 16 * 1024 * 1024 + 512 * 1024;
        const QString slowFile = writeRandomFile(local.filePath(QStringLiteral("slow.bin")), size);
        const QString stalledFile =
            writeRandomFile(local.filePath(QStringLiteral("stalled.bin")), size);

        FtpUploaderCurl slowUploader;
        FtpUploaderCurl stalledUploader;
        configure(slowUploader, *slowServer);
        configure(stalledUploader, *stalledServer);
        QSignalSpy slowDone(&slowUploader, &FtpUploaderCurl::uploadSuccess);
        QSignalSpy slowFailed(&slowUploader, &FtpUploaderCurl::uploadFailed);
        QSignalSpy stalledDone(&stalledUploader, &FtpUploaderCurl::uploadSuccess);
        QSignalSpy stalledFailed(&stalledUploader, &FtpUploaderCurl::uploadFailed);

        slowUploader.uploadFile(slowFile, QString());
        stalledUploader.uploadFile(stalledFile, QString());

        // Only the stalled upload is awaited first. It must end within 100 s, and it must end in
        // failure.
        QTRY_COMPARE_WITH_TIMEOUT(stalledFailed.count() + stalledDone.count(), 1, 100000);
        QCOMPARE(stalledDone.count(), 0);
        // Argument 1 of uploadFailed is the error text.
        const QString stallText = stalledFailed.first().at(1).toString();
        // A text that starts with libcurl's timeout message shows the stalled upload was ended by
        // libcurl's timeout, not by another error.
        QVERIFY2(
            stallText.startsWith(QString::fromUtf8(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT))),
            qPrintable(stallText));

        // The slow upload must then succeed even though it ran longer than the minute that ended
        // the stalled one.
        QTRY_COMPARE_WITH_TIMEOUT(slowDone.count() + slowFailed.count(), 1, 100000);
        QVERIFY2(slowFailed.isEmpty(), qPrintable(slowFailed.value(0).value(1).toString()));
        // The stored name is the last segment of the reported URL. With no base URL set, that
        // segment matches the file's name in the server root.
        const QString remote = slowServer->rootPath() + QLatin1Char('/')
            + slowDone.first().at(1).toString().section(QLatin1Char('/'), -1);
        // The full size on the server confirms that the long transfer finished and was not cut
        // short.
        QCOMPARE(QFileInfo(remote).size(), size);
    }
};

VEXTORA_CORE_TEST_MAIN(FtpLongUploadTest)
#include "tst_ftplongupload.moc"
