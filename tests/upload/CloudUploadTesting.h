#pragma once
// Test helpers for the object-store uploaders: what an uploader reported, per local path,
// local files with known bytes, and the checks both uploaders share, against the HTTP fake.
#include "HttpFakeFixture.h"
#include "NamedPipe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <memory>

// Listens to the four signals of the uploader contract and keeps them per local path.
class UploadProbe : public QObject
{
public:
    template <class Uploader>
    explicit UploadProbe(Uploader* uploader)
    {
        connect(uploader, &Uploader::uploadSuccess, this,
                [this](const QString& path, const QString& url) { successes[path].append(url); });
        connect(uploader, &Uploader::uploadFailed, this,
                [this](const QString& path, const QString& message) {
                    failures[path].append(message);
                });
        connect(uploader, &Uploader::uploadProgress, this,
                [this](const QString& path, qlonglong sent, qlonglong total) {
                    progress[path].append({sent, total});
                });
        connect(uploader, &Uploader::logMessage, this,
                [this](const QString& line) { logLines.append(line); });
    }

    int resultCount(const QString& path) const
    {
        return successes.value(path).size() + failures.value(path).size();
    }

    int totalResults() const
    {
        int total = 0;
        for (const QStringList& urls : successes)
            total += urls.size();
        for (const QStringList& messages : failures)
            total += messages.size();
        return total;
    }

    int logLinesStartingWith(const QString& prefix) const
    {
        int count = 0;
        for (const QString& line : logLines)
            count += line.startsWith(prefix) ? 1 : 0;
        return count;
    }

    // The running counts only grow, and the last one reports the whole file.
    bool progressEndsAt(const QString& path, qlonglong size) const
    {
        const auto reports = progress.value(path);
        qlonglong previous = 0;
        for (const auto& report : reports) {
            if (report.first < previous)
                return false;
            previous = report.first;
        }
        return !reports.isEmpty() && reports.last() == qMakePair(size, size);
    }

    void clear()
    {
        successes.clear();
        failures.clear();
        progress.clear();
        logLines.clear();
    }

    QMap<QString, QStringList> successes;
    QMap<QString, QStringList> failures;
    QMap<QString, QList<QPair<qlonglong, qlonglong>>> progress;
    QStringList logLines;
};

// Bytes that differ from file to file and from position to position.
inline QByteArray patternBytes(qint64 size, uint seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// Writes root/relativePath (creating its folders) and returns its absolute path.
inline QString writeTestFile(const QString& root, const QString& relativePath,
                             const QByteArray& bytes)
{
    const QString path = QDir(root).absoluteFilePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// A regular expression for a generated object key: `expected` is literal text in which NAME
// stands for the unique part of the name.
inline QString keyPattern(const QString& expected)
{
    return QRegularExpression::anchoredPattern(
        QRegularExpression::escape(expected).replace("NAME", "\\d{17}-[A-Za-z0-9]{5}"));
}

// One upload of `bytes` from `path` ended in exactly one success whose URL is urlBase plus a
// key that matches expectedKey; the fake stored the same bytes under that key of storeHost
// after one correctly signed PUT; progress ended at the file size. Gives the PUT as recorded.
inline void checkStoredOnce(const UploadProbe& probe, const HttpFakeFixture& fake,
                            const QString& path, const QByteArray& bytes, const QString& storeHost,
                            const QString& urlBase, const QString& expectedKey, QJsonObject* put)
{
    QVERIFY2(probe.failures.isEmpty(), qPrintable(probe.failures.value(path).join(' ')));
    QCOMPARE(probe.successes.value(path).size(), 1);
    const QString url = probe.successes.value(path).value(0);
    QVERIFY2(url.startsWith(urlBase), qPrintable(url));
    const QString key = url.mid(urlBase.size());
    QVERIFY2(QRegularExpression(keyPattern(expectedKey)).match(key).hasMatch(), qPrintable(key));
    QCOMPARE(fake.objectBytes(storeHost, key), bytes);
    const QJsonArray puts = fake.requests(storeHost);
    QCOMPARE(puts.size(), 1);
    QCOMPARE(puts[0]["signature"].toString(), QString("ok"));
    QVERIFY(probe.progressEndsAt(path, bytes.size()));
    *put = puts[0].toObject();
}

// Starts three uploads and waits until the fake has received all three requests.
template <class Uploader>
void startThreeUploads(Uploader& uploader, const HttpFakeFixture& fake, const QString& folder,
                       const QString& storeHost)
{
    for (int i = 0; i < 3; ++i)
        uploader.uploadFile(writeTestFile(folder, QString("c%1.jpg").arg(i), patternBytes(2048, i)),
                            "");
    QTRY_COMPARE_WITH_TIMEOUT(fake.requestCount(storeHost, "PUT"), 3, 20000);
}

// After cancelAll nothing is reported and nothing is sent again; the uploader stays usable.
template <class Uploader>
void checkCancelAllIsSilent(Uploader& uploader, UploadProbe& probe, const HttpFakeFixture& fake,
                            const QString& folder, const QString& storeHost)
{
    uploader.cancelAll();
    probe.clear();
    QSignalSpy failed(&uploader, &Uploader::uploadFailed);
    QVERIFY(!failed.wait(3000));
    QCOMPARE(probe.totalResults(), 0);
    QCOMPARE(fake.requestCount(storeHost, "PUT"), 3);

    const QString after = writeTestFile(folder, "after.jpg", patternBytes(100, 9));
    uploader.uploadFile(after, "");
    QTRY_COMPARE_WITH_TIMEOUT(probe.successes.value(after).size(), 1, 20000);
}

// Twenty uploads at once while the fake fails the first `failCount` requests with 500 and
// three files are missing: every path gets exactly one result, every stored object its bytes.
template <class Uploader>
void checkTwentyAtOnce(Uploader& uploader, UploadProbe& probe, HttpFakeFixture& fake,
                       const QString& folder, const QString& storeHost, const QString& urlBase,
                       int failCount)
{
    fake.failNext(failCount, 500);
    QMap<QString, QByteArray> sent;
    QStringList missing;
    for (int i = 0; i < 20; ++i) {
        if (i % 7 == 3) {
            missing.append(QDir(folder).filePath(QString("missing %1.jpg").arg(i)));
            uploader.uploadFile(missing.last(), "");
            continue;
        }
        const QByteArray bytes = patternBytes(20000 + i * 997, i);
        const QString path = writeTestFile(folder, QString("批量/第%1张.jpg").arg(i), bytes);
        sent.insert(path, bytes);
        uploader.uploadFile(path, "");
    }
    QTRY_COMPARE_WITH_TIMEOUT(probe.totalResults(), 20, 60000);
    for (const QString& path : missing)
        QCOMPARE(probe.failures.value(path).size(), 1);
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        QCOMPARE(probe.resultCount(it.key()), 1);
        const QString url = probe.successes.value(it.key()).value(0);
        QVERIFY2(url.startsWith(urlBase), qPrintable(probe.failures.value(it.key()).join(' ')));
        QCOMPARE(fake.objectBytes(storeHost, url.mid(urlBase.size())), it.value());
    }
    QCOMPARE(fake.requestCount(storeHost, "PUT"), sent.size() + failCount);
}

// A FIFO or a device as the file: uploadFile reports the failure before it returns, without
// waiting on the file, and neither logs nor sends anything. Should the uploader open a FIFO
// after all, the pipe is released after a few seconds, so the test fails instead of hanging.
template <class Uploader>
void checkRefusedAtOnce(Uploader& uploader, UploadProbe& probe, const HttpFakeFixture& fake,
                        const QString& storeHost, const QString& path,
                        const QString& expectedFailure)
{
    QVERIFY(!path.isEmpty());
    const fixtures::PipeRelease release(path, 3000);
    probe.clear();
    QElapsedTimer clock;
    clock.start();
    uploader.uploadFile(path, "");
    QVERIFY2(clock.elapsed() < 1000, "waited on the file");
    QCOMPARE(probe.failures.value(path), QStringList{expectedFailure});
    QCOMPARE(probe.totalResults(), 1);
    QCOMPARE(probe.logLines, QStringList());
    QTest::qWait(300);  // room for a request that should not be there
    QCOMPARE(fake.requestCount(storeHost, "PUT"), 0);
    QCOMPARE(probe.totalResults(), 1);
}

// The rows of a check with checkRefusedAtOnce: setups of prepareScenario that give no
// regular file.
inline void addSpecialFileRows()
{
    QTest::addColumn<QString>("setup");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("device") << "device";
}

// Test objects of the object-store uploaders derive from this: one fake for the whole run,
// reset before every test, and a fresh folder for each test's files.
class CloudUploadTestCase : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<HttpFakeFixture> fake;
    std::unique_ptr<QTemporaryDir> files;

    // Prepares one failure scenario and gives the local path to upload. setup is "fake" (the
    // next failCount requests get failStatus), "drop" (their connections are dropped),
    // "missing file", "empty file", "refused" (the proxy port refuses connections), "fifo"
    // (a named pipe named like a picture) or "device" (/dev/null); any other text just
    // uploads a 4 KiB file.
    QString prepareScenario(const QString& setup, int failCount, int failStatus)
    {
        if (setup == "fifo") {
            const QString fifo = files->filePath("pipe.jpg");
            return fixtures::makeFifo(fifo) ? fifo : QString();
        }
        if (setup == "device")
            return QStringLiteral("/dev/null");
        if (setup == "refused")
            HttpFakeFixture::useClosedPortAsProxy();
        if (setup == "drop")
            fake->dropNext(failCount);
        else if (failCount > 0)
            fake->failNext(failCount, failStatus);
        if (setup == "missing file")
            return files->filePath("gone.jpg");
        return writeTestFile(files->path(), "photo.jpg",
                             patternBytes(setup == "empty file" ? 0 : 4096, 7));
    }

private slots:
    void initTestCase()
    {
        fake = std::make_unique<HttpFakeFixture>();
        QVERIFY2(fake->isRunning(), qPrintable(fake->errorText()));
    }

    void init()
    {
        fake->useAsProxy();
        fake->reset();
        files = std::make_unique<QTemporaryDir>();
        QVERIFY(files->isValid());
    }

    void cleanupTestCase() { fake.reset(); }
};
