// The run's counters, the statistics text and its 500 ms throttle.
#include "upload/ProgressTracker.h"

#include "TestMain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <memory>
#include <vector>

// All tests share the process-wide tracker singleton, so its state carries over from test to test
// unless it is reset.
class ProgressTrackerTest : public QObject
{
    Q_OBJECT

private:
    // Cached once for the whole test object; instanceIsOneTracker checks that later instance()
    // calls return the same pointer.
    ProgressTracker* tracker = ProgressTracker::instance();

    // Calls the given member through instance() each time, so it always steps the shared tracker.
    static void repeat(int times, void (ProgressTracker::*step)())
    {
        for (int i = 0; i < times; ++i)
            (ProgressTracker::instance()->*step)();
    }

private slots:
    // Runs before every test function and every data row, so each starts from zero counters, no
    // start time and an emission that is due.
    void init() { tracker->resetAll(); }

    void instanceIsOneTracker() { QCOMPARE(ProgressTracker::instance(), tracker); }

    void textReportsCounters_data()
    {
        QTest::addColumn<int>("compressed");
        QTest::addColumn<int>("uploaded");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("secondsAgo");  // -1: no start time
        QTest::addColumn<QString>("expected");

        // With no start time the elapsed part reads 0 seconds.
        QTest::newRow("fresh run")
            << 0 << 0 << 0 << -1 << QStringLiteral("压缩0/0个文件 上传0/0个文件 耗时0秒");
        QTest::newRow("no start time reads 0 s")
            << 3 << 1 << 10 << -1 << QStringLiteral("压缩3/10个文件 上传1/10个文件 耗时0秒");
        QTest::newRow("elapsed whole seconds")
            << 12 << 12 << 12 << 75 << QStringLiteral("压缩12/12个文件 上传12/12个文件 耗时75秒");
    }

    void textReportsCounters()
    {
        QFETCH(int, compressed);
        QFETCH(int, uploaded);
        QFETCH(int, total);
        QFETCH(int, secondsAgo);
        QFETCH(QString, expected);

        tracker->setTotalFiles(total);
        repeat(compressed, &ProgressTracker::incrementCompressed);
        repeat(uploaded, &ProgressTracker::incrementUploadSuccess);
        if (secondsAgo >= 0)
            tracker->setStartTime(QDateTime::currentDateTime().addMSecs(-secondsAgo * 1000 - 200));

        QCOMPARE(tracker->progressText(), expected);
    }

    void resetsKeepWhatTheyShould()
    {
        tracker->setTotalFiles(7);
        repeat(4, &ProgressTracker::incrementProcessed);
        repeat(3, &ProgressTracker::incrementCompressSuccess);
        repeat(3, &ProgressTracker::incrementCompressed);
        repeat(2, &ProgressTracker::incrementUploadSuccess);
        tracker->addUploadedBytes(1000);
        tracker->setTotalUploadBytes(5000);
        tracker->setStartTime(QDateTime::currentDateTime());

        // Expected to clear only the upload success count and uploaded bytes; processed,
        // compressed and total values survive.
        tracker->resetUploadCounters();
        QCOMPARE(tracker->uploadSuccessCount(), 0);
        QCOMPARE(tracker->uploadedBytes(), 0);
        QCOMPARE(tracker->processedCount(), 4);
        QCOMPARE(tracker->compressSuccessCount(), 3);
        QCOMPARE(tracker->compressedCount(), 3);
        QCOMPARE(tracker->totalFiles(), 7);
        QCOMPARE(tracker->totalUploadBytes(), 5000);

        // Clears everything, including the start time, after which elapsedSeconds reads 0.
        tracker->resetAll();
        QCOMPARE(tracker->processedCount(), 0);
        QCOMPARE(tracker->compressSuccessCount(), 0);
        QCOMPARE(tracker->compressedCount(), 0);
        QCOMPARE(tracker->totalFiles(), 0);
        QCOMPARE(tracker->totalUploadBytes(), 0);
        QVERIFY(!tracker->startTime().isValid());
        QCOMPARE(tracker->elapsedSeconds(), 0);
    }

    void emissionIsThrottledTo500Ms()
    {
        QSignalSpy texts(tracker, &ProgressTracker::progressTextChanged);
        QSignalSpy percents(tracker, &ProgressTracker::overallProgressChanged);
        tracker->setTotalFiles(5);

        // The first call after a reset always emits.
        tracker->emitProgressIfDue();
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        QCOMPARE(texts.count(), 1);
        QCOMPARE(percents.count(), 1);

        // Changes inside the interval are not emitted, not even later by themselves.
        tracker->incrementCompressed();
        tracker->emitProgressIfDue();
        tracker->incrementCompressed();
        tracker->emitProgressIfDue();
        QCOMPARE(texts.count(), 1);

        // Waits until the interval has passed; the count is still 1, so nothing is emitted without
        // a call.
        QTRY_VERIFY_WITH_TIMEOUT(tracker->isEmitDue(), 2000);
        QCOMPARE(texts.count(), 1);
        tracker->emitProgressIfDue();
        // The second emission comes at least emitIntervalMs after the first.
        QVERIFY(sinceFirst.elapsed() >= ProgressTracker::emitIntervalMs);
        QCOMPARE(texts.count(), 2);
        // The text carries both increments made inside the interval.
        QCOMPARE(texts.last().at(0).toString(),
                 QStringLiteral("压缩2/5个文件 上传0/5个文件 耗时0秒"));
        // Emitting starts a new interval, so the next call is not due.
        QVERIFY(!tracker->isEmitDue());
    }

    void percentageOfUploadedBytes_data()
    {
        QTest::addColumn<qint64>("uploaded");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("percent");

        // The expected values are uploaded × 100 / total, truncated: 1 of 3 gives 33, and 300 of
        // 200 gives 150. A zero total gives 0, and 3 GiB of 4 GiB needs 64-bit arithmetic to give
        // 75.
        const qint64 gib = qint64(1) << 30;
        QTest::newRow("no total") << qint64(500) << qint64(0) << 0;
        QTest::newRow("truncated") << qint64(1) << qint64(3) << 33;
        QTest::newRow("over the total is not capped") << qint64(300) << qint64(200) << 150;
        QTest::newRow("files beyond 2 GiB") << 3 * gib << 4 * gib << 75;
    }

    void percentageOfUploadedBytes()
    {
        QFETCH(qint64, uploaded);
        QFETCH(qint64, total);
        QFETCH(int, percent);

        QSignalSpy percents(tracker, &ProgressTracker::overallProgressChanged);
        tracker->setTotalUploadBytes(total);
        tracker->addUploadedBytes(uploaded);
        QCOMPARE(tracker->uploadPercent(), percent);
        tracker->emitProgressIfDue();
        // init made the emission due, so this one call emits once and carries the same percentage.
        QCOMPARE(percents.count(), 1);
        QCOMPARE(percents.first().at(0).toInt(), percent);
    }

    void byteCountPassesTwoGiB()
    {
        // 1.5 × 10^9 fits in an int, but the sum of two is 3 × 10^9, so the byte counter must be
        // 64 bits.
        const qint64 chunk = 1500 * 1000 * 1000;  // 1.5 GB: two of them pass 2^31
        tracker->addUploadedBytes(chunk);
        tracker->addUploadedBytes(chunk);
        QCOMPARE(tracker->uploadedBytes(), 2 * chunk);
        QVERIFY(tracker->uploadedBytes() > (qint64(1) << 31));
    }

    void countersAddUpAcrossThreads()
    {
        // Four threads each add 20000 increments and 60000 bytes; any lost update leaves the
        // totals short of 80000 and 240000.
        constexpr int threadCount = 4;
        constexpr int perThread = 20000;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < threadCount; ++i) {
            threads.emplace_back(QThread::create([] {
                for (int n = 0; n < perThread; ++n) {
                    ProgressTracker::instance()->incrementProcessed();
                    ProgressTracker::instance()->addUploadedBytes(3);
                }
            }));
            threads.back()->start();
        }
        for (auto& thread : threads)
            QVERIFY(thread->wait(30000));
        QCOMPARE(tracker->processedCount(), threadCount * perThread);
        QCOMPARE(tracker->uploadedBytes(), qint64(threadCount) * perThread * 3);
    }
};

VEXTORA_CORE_TEST_MAIN(ProgressTrackerTest)
#include "tst_progresstracker.moc"
