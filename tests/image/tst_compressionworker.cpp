#include "ImageFixtures.h"
#include "NamedPipe.h"
#include "TestMain.h"

#include "image/CompressionTask.h"
#include "image/ImageCompressWorker.h"
#include "image/ImageConverter.h"
#include "image/MagickCompat.h"
#include "image/MagickThreadShare.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Collects the critical lines of the image log, from whichever thread writes them.
QMutex capturedMutex;
QStringList capturedCriticals;
QtMessageHandler previousHandler = nullptr;
// A file that blocks an output folder, removed as soon as the first attempt has failed on it.
QString blockerRemovedOnFailure;

void captureCriticals(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg && qstrcmp(context.category, "vextora.image") == 0) {
        QMutexLocker locker(&capturedMutex);
        capturedCriticals << message;
        if (!blockerRemovedOnFailure.isEmpty() && message.startsWith("创建输出目录失败:"))
            QFile::remove(blockerRemovedOnFailure);
    }
    if (type != QtDebugMsg && previousHandler)
        previousHandler(type, context, message);
}

int criticalsMentioning(const QString& text)
{
    QMutexLocker locker(&capturedMutex);
    return int(std::count_if(capturedCriticals.cbegin(), capturedCriticals.cend(),
                             [&](const QString& line) { return line.contains(text); }));
}

CompressionTask taskFor(int row, const QString& input, const QString& output, double scale = 0.5)
{
    CompressionTask task;
    task.row = row;
    task.inputPath = input;
    task.outputPath = output;
    task.quality = 85;
    task.scale = scale;
    return task;
}

// One batch run: the results and end announcements the GUI thread received.
struct RunRecord
{
    QList<QPair<int, bool>> results;
    QMap<int, QString> failureTexts;
    int completions = 0;
    QList<ImageCompressWorker*> workers;

    QMap<int, int> reportsPerRow() const
    {
        QMap<int, int> counts;
        for (const auto& result : results)
            ++counts[result.first];
        return counts;
    }
    bool allFinished() const
    {
        return std::all_of(workers.cbegin(), workers.cend(),
                           [](ImageCompressWorker* w) { return w->isFinished(); });
    }
};

}  // namespace

class CompressionWorkerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    RunRecord* m_run = nullptr;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Starts the workers while holding the queue lock, so all of them are inside their
    // loops before any can leave: the run's end is then decided among all of them.
    void startTogether(RunRecord& run, int workerCount, bool releaseLock = true)
    {
        for (int i = 0; i < workerCount; ++i) {
            auto* worker = new ImageCompressWorker(i);
            connect(worker, &ImageCompressWorker::compressionFinished, this,
                    [&run](int row, bool ok) { run.results << qMakePair(row, ok); });
            connect(worker, &ImageCompressWorker::compressionFailed, this,
                    [&run](int row, const QString& text) { run.failureTexts[row] = text; });
            connect(worker, &ImageCompressWorker::allTasksCompleted, this,
                    [&run] { ++run.completions; });
            run.workers << worker;
        }
        compressTaskMutex.lock();
        for (ImageCompressWorker* worker : std::as_const(run.workers))
            worker->start();
        QTRY_COMPARE_WITH_TIMEOUT(activeCompressWorkers.loadAcquire(), workerCount, 10000);
        if (releaseLock)
            compressTaskMutex.unlock();
    }

    void finishRun(RunRecord& run)
    {
        for (ImageCompressWorker* worker : std::as_const(run.workers))
            QVERIFY(worker->wait(120000));
        // Let the queued results and end announcements arrive.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

    void stopAll(RunRecord& run)
    {
        for (ImageCompressWorker* worker : std::as_const(run.workers))
            worker->stop();
        compressTaskCondition.wakeAll();
    }

    void cleanupRun(RunRecord& run)
    {
        qDeleteAll(run.workers);
        run.workers.clear();
        clearCompressTaskQueue();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ImageConverter::initializeLibrary();
        previousHandler = qInstallMessageHandler(captureCriticals);
        QVERIFY(fixtures::makePhoto(path("photo.jpg"), 320, 200));
        QVERIFY(fixtures::makeSidewaysJpeg(path("sideways.jpg"), 240, 160));
        QVERIFY(fixtures::magick(
            {"-size", "300x200", "xc:#20c040", "-colorspace", "CMYK", path("cmyk.jpg")}));
        QVERIFY(
            fixtures::magick({"-size", "200x100", "xc:#ff000080", "PNG32:" + path("alpha.png")}));
        QVERIFY(
            fixtures::writeBytes(path("corrupt.jpg"), QByteArray("\xff\xd8 not really a jpeg")));
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        ImageConverter::terminateLibrary();
    }

    void init()
    {
        clearCompressTaskQueue();
        QMutexLocker locker(&capturedMutex);
        capturedCriticals.clear();
    }

    void mixedRunGivesEachRowOneResultAndTheRightFile_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("one worker") << 1;
        QTest::newRow("four workers") << 4;
    }

    void mixedRunGivesEachRowOneResultAndTheRightFile()
    {
        QFETCH(int, workers);
        const QString out = path(QStringLiteral("mixed-%1/nested").arg(workers));
        const QList<CompressionTask> tasks = {
            taskFor(0, path("photo.jpg"), out + "/photo_quorvel_cn_.webp"),
            taskFor(1, path("sideways.jpg"), out + "/sideways_quorvel_cn_.png"),
            taskFor(2, path("cmyk.jpg"), out + "/cmyk_quorvel_cn_.png"),
            taskFor(3, path("alpha.png"), out + "/alpha_quorvel_cn_.png"),
            taskFor(4, path("photo.jpg"), out + "/photo_quorvel_cn_.tiff", 1.0),
            taskFor(5, path("sideways.jpg"), out + "/sideways_quorvel_cn_.jpg", 0.25),
        };
        setCompressTaskQueue(tasks);
        RunRecord run;
        startTogether(run, workers);
        finishRun(run);

        QCOMPARE(run.results.size(), tasks.size());
        const QMap<int, int> perRow = run.reportsPerRow();
        for (const CompressionTask& task : tasks)
            QCOMPARE(perRow.value(task.row), 1);
        QVERIFY(std::all_of(run.results.cbegin(), run.results.cend(),
                            [](const auto& r) { return r.second; }));
        QCOMPARE(run.completions, 1);

        struct Expected
        {
            int row;
            QByteArray format;
            QSize size;
        };
        const QList<Expected> expected = {
            {0, "webp", {160, 100}}, {1, "png", {120, 80}},   {2, "png", {150, 100}},
            {3, "png", {100, 50}},   {4, "tiff", {320, 200}}, {5, "jpeg", {60, 40}},
        };
        for (const Expected& e : expected) {
            QImageReader reader(tasks.at(e.row).outputPath);
            QCOMPARE(reader.format(), e.format);
            const QImage image = reader.read();
            QCOMPARE(image.size(), e.size);
        }
        // The sideways photo comes out upright: its red block is top-left again.
        const QImage upright(tasks.at(1).outputPath);
        QVERIFY(qRed(upright.pixel(5, 5)) > 200 && qBlue(upright.pixel(5, 5)) < 60);
        QVERIFY(qBlue(upright.pixel(110, 70)) > 200 && qRed(upright.pixel(110, 70)) < 60);
        // CMYK is turned into the same colour in RGB, not inverted.
        const QColor green = QImage(tasks.at(2).outputPath).pixelColor(75, 50);
        QVERIFY2(qAbs(green.red() - 0x20) < 30 && qAbs(green.green() - 0xc0) < 30
                     && qAbs(green.blue() - 0x40) < 30,
                 qPrintable(green.name()));
        // Transparency survives into a format that has it.
        const QImage translucent(tasks.at(3).outputPath);
        QVERIFY(translucent.hasAlphaChannel());
        QVERIFY(qAbs(qAlpha(translucent.pixel(50, 25)) - 0x80) < 4);

        cleanupRun(run);
    }

    void corruptFileIsTriedFourTimesAndReportedFailedOnce()
    {
        const QString out = path("corrupt-run");
        QList<CompressionTask> tasks;
        tasks << taskFor(0, path("photo.jpg"), out + "/a_quorvel_cn_.jpg")
              << taskFor(1, path("corrupt.jpg"), out + "/corrupt_quorvel_cn_.jpg")
              << taskFor(2, path("cmyk.jpg"), out + "/c_quorvel_cn_.jpg")
              << taskFor(3, path("alpha.png"), out + "/d_quorvel_cn_.webp");
        setCompressTaskQueue(tasks);
        RunRecord run;
        startTogether(run, 3);
        finishRun(run);

        QCOMPARE(run.results.size(), 4);
        QCOMPARE(run.reportsPerRow().value(1), 1);
        for (const auto& result : run.results)
            QCOMPARE(result.second, result.first != 1);
        QCOMPARE(criticalsMentioning("加载图片失败: \"" + path("corrupt.jpg") + "\""), 4);
        QVERIFY(!QFile::exists(out + "/corrupt_quorvel_cn_.jpg"));
        QCOMPARE(run.completions, 1);
        cleanupRun(run);
    }

    void attemptThatFailsOnceIsRepeatedAndReportedOnce()
    {
        // The first attempt finds a file where the output folder should be; it is gone
        // before the task comes round again.
        const QString blocker = path("flaky");
        QVERIFY(fixtures::writeBytes(blocker, "in the way"));
        {
            QMutexLocker locker(&capturedMutex);
            blockerRemovedOnFailure = blocker;
        }
        setCompressTaskQueue({taskFor(0, path("photo.jpg"), blocker + "/out.jpg")});
        RunRecord run;
        startTogether(run, 1);
        finishRun(run);
        {
            QMutexLocker locker(&capturedMutex);
            blockerRemovedOnFailure.clear();
        }

        QCOMPARE(run.results, (QList<QPair<int, bool>>{{0, true}}));
        QCOMPARE(criticalsMentioning("创建输出目录失败:"), 1);
        QVERIFY(QFile::exists(blocker + "/out.jpg"));
        QCOMPARE(run.completions, 1);
        cleanupRun(run);
    }

    void stopMidRunLeavesNoThreadAndNoRowTwice()
    {
        const QString out = path("stopped-run");
        QVERIFY(fixtures::makePhoto(path("big.jpg"), 1600, 1200));
        QList<CompressionTask> tasks;
        for (int row = 0; row < 60; ++row)
            tasks << taskFor(row, path("big.jpg"), out + QStringLiteral("/%1.png").arg(row), 0.9);
        setCompressTaskQueue(tasks);
        RunRecord run;
        startTogether(run, 4);
        QTRY_VERIFY_WITH_TIMEOUT(!run.results.isEmpty(), 120000);

        stopAll(run);
        for (ImageCompressWorker* worker : std::as_const(run.workers))
            QVERIFY(worker->wait(60000));
        QVERIFY(run.allFinished());
        finishRun(run);
        const int reportedAtStop = int(run.results.size());
        QTest::qWait(200);
        QCoreApplication::processEvents();

        QCOMPARE(run.results.size(), reportedAtStop);
        QVERIFY(reportedAtStop < tasks.size());
        for (int count : run.reportsPerRow())
            QCOMPARE(count, 1);
        QVERIFY(std::all_of(run.results.cbegin(), run.results.cend(),
                            [](const auto& r) { return r.second; }));
        cleanupRun(run);
    }

    void exactlyOneWorkerAnnouncesTheEnd()
    {
        // Many workers that are all inside their loops leave at nearly the same moment:
        // only the one whose decrement reached zero may announce the end.
        for (int round = 0; round < 25; ++round) {
            setCompressTaskQueue({});
            RunRecord run;
            startTogether(run, 8);
            finishRun(run);
            QCOMPARE(run.completions, 1);
            cleanupRun(run);
        }

        // With work to do every worker leaves on its own once the list is empty.
        QList<CompressionTask> tasks;
        for (int row = 0; row < 16; ++row)
            tasks << taskFor(row, path("photo.jpg"), path(QStringLiteral("end/%1.jpg").arg(row)));
        setCompressTaskQueue(tasks);
        RunRecord busy;
        startTogether(busy, 8);
        finishRun(busy);
        QCOMPARE(busy.results.size(), 16);
        QCOMPARE(busy.completions, 1);
        cleanupRun(busy);
    }

    void onlyTheLastDecrementAnnouncesTheEnd()
    {
        // Workers leaving while the queue lock is held all get past their decrement before
        // any can look at the count again: a count read then says zero to every one of them.
        constexpr int Leavers = 4;
        for (int i = 0; i < Leavers; ++i)
            enterCompressWorkerLoop();
        QAtomicInt lastOuts(0);
        QList<QThread*> leavers;
        compressTaskMutex.lock();
        for (int i = 0; i < Leavers; ++i) {
            leavers << QThread::create([&lastOuts] {
                if (leaveCompressWorkerLoop())
                    lastOuts.ref();
            });
            leavers.last()->start();
        }
        QTRY_COMPARE_WITH_TIMEOUT(activeCompressWorkers.loadAcquire(), 0, 10000);
        compressTaskMutex.unlock();
        for (QThread* leaver : std::as_const(leavers))
            QVERIFY(leaver->wait(10000));
        qDeleteAll(leavers);
        QCOMPARE(lastOuts.loadAcquire(), 1);
    }

    // The write probe must touch nothing of the user's and probe the output folder itself.
    void writeProbeLeavesTheFolderAsItWas_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("userFile");
        QTest::addColumn<QString>("userFolder");
        QTest::newRow("a file named like a fixed probe") << "probe-file"
                                                         << "probe-file/.testwrite" << QString();
        QTest::newRow("a folder named like a fixed probe")
            << "probe-folder" << QString() << "probe-folder/.testwrite";
        // A probe joined with a backslash would land beside the folder, not in it.
        QTest::newRow("a folder beside it named like a misplaced probe")
            << "probe-beside" << QString() << "probe-beside\\.testwrite";
    }

    void writeProbeLeavesTheFolderAsItWas()
    {
        QFETCH(QString, folder);
        QFETCH(QString, userFile);
        QFETCH(QString, userFolder);
        const QString out = path(folder);
        QVERIFY(QDir().mkpath(out));
        if (!userFile.isEmpty())
            QVERIFY(fixtures::writeBytes(path(userFile), "a user's own file"));
        if (!userFolder.isEmpty())
            QVERIFY(QDir().mkpath(path(userFolder)));
        QList<CompressionTask> tasks;
        for (int row = 0; row < 8; ++row)
            tasks << taskFor(row, path("photo.jpg"), out + QStringLiteral("/p%1.jpg").arg(row));
        setCompressTaskQueue(tasks);
        RunRecord run;
        startTogether(run, 4);
        finishRun(run);

        QCOMPARE(run.results.size(), 8);
        QVERIFY(std::all_of(run.results.cbegin(), run.results.cend(),
                            [](const auto& r) { return r.second; }));
        if (!userFile.isEmpty()) {
            QFile file(path(userFile));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("a user's own file"));
        }
        // The eight outputs and what the user had there, no probe leftovers.
        const QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(left.size(), userFile.isEmpty() ? 8 : 9);
        cleanupRun(run);
    }

    void unwritableOutputFolderFailsTheRow()
    {
        // A file where the output folder should be: it cannot be created.
        QVERIFY(fixtures::writeBytes(path("blocked"), "not a folder"));
        setCompressTaskQueue({taskFor(0, path("photo.jpg"), path("blocked/sub/out.jpg")),
                              taskFor(1, path("photo.jpg"), path("free/out.jpg"))});
        RunRecord run;
        startTogether(run, 2);
        finishRun(run);

        QCOMPARE(run.results.size(), 2);
        const QMap<int, int> perRow = run.reportsPerRow();
        QCOMPARE(perRow.value(0), 1);
        for (const auto& result : run.results)
            QCOMPARE(result.second, result.first == 1);
        QCOMPARE(criticalsMentioning("创建输出目录失败:"), 4);
        cleanupRun(run);
    }

    // A FIFO or a device at a row's output, or a link to one, stays what it is: the row
    // fails with a reason, nothing waits on it, and the other rows are written.
    void specialFileAtTheOutputFailsTheRow()
    {
        QVERIFY(QDir().mkpath(path("special")));
        const QString fifo = path("special/pipe.jpg");
        QVERIFY(fixtures::makeFifo(fifo));
        const QString deviceLink = path("special/null.jpg");
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), deviceLink));
        const QString photo = path("photo.jpg");
        setCompressTaskQueue({taskFor(0, photo, fifo), taskFor(1, photo, deviceLink),
                              taskFor(2, photo, path("special/out.jpg"))});
        RunRecord run;
        startTogether(run, 2);
        finishRun(run);

        QCOMPARE(run.results.size(), 3);
        for (const auto& result : run.results)
            QCOMPARE(result.second, result.first == 2);
        for (int row : {0, 1}) {
            const QString text = run.failureTexts.value(row);
            QVERIFY2(text.endsWith(QStringLiteral("保存图片失败：输出位置不是普通文件")),
                     qPrintable(text));
            QVERIFY(text.contains(row == 0 ? fifo : deviceLink));
        }
        // Four attempts each, as for any failed row.
        QCOMPARE(criticalsMentioning(QStringLiteral("输出位置不是普通文件")), 8);
        QVERIFY(fixtures::isFifo(fifo));
        QCOMPARE(QFileInfo(deviceLink).symLinkTarget(), QStringLiteral("/dev/null"));
        // No passing file is left beside them either.
        const QDir::Filters everything =
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        QCOMPARE(QDir(path("special")).entryList(everything, QDir::Name),
                 QStringList({"null.jpg", "out.jpg", "pipe.jpg"}));
        cleanupRun(run);

        // The single-picture conversion, by the same converter.
        ImageCompressWorker single(0);
        QVERIFY(!single.convertSingleImage(photo, fifo, 80));
        QVERIFY(fixtures::isFifo(fifo));
    }

    void aRowIsReportedOnlyOncePerRun()
    {
        setCompressTaskQueue({taskFor(7, path("photo.jpg"), path("dup/a.jpg")),
                              taskFor(7, path("photo.jpg"), path("dup/b.jpg"))});
        RunRecord run;
        startTogether(run, 2);
        finishRun(run);
        QCOMPARE(run.results.size(), 1);
        cleanupRun(run);

        // A new run reports the same row again.
        setCompressTaskQueue({taskFor(7, path("photo.jpg"), path("dup/c.jpg"))});
        RunRecord next;
        startTogether(next, 1);
        finishRun(next);
        QCOMPARE(next.results.size(), 1);
        cleanupRun(next);
    }

    void queueCountsTasksPutBack()
    {
        setCompressTaskQueue({taskFor(0, "a", "a"), taskFor(1, "b", "b"), taskFor(2, "c", "c")});
        QCOMPARE(remainingCompressTasks(), 3);
        {
            QMutexLocker locker(&compressTaskMutex);
            CompressionTask task;
            while (takeCompressTask(task)) {
            }
            requeueCompressTask(task);
        }
        QCOMPARE(remainingCompressTasks(), 1);
        clearCompressTaskQueue();
        QCOMPARE(remainingCompressTasks(), 0);
        enqueueCompressTask(taskFor(0, "a", "a"));
        QCOMPARE(remainingCompressTasks(), 1);
    }

    void concurrentLargeDecodesDoNotExhaustTheCache()
    {
        // Shrink the process-wide cache so each image alone fits but four at once do not.
        QVERIFY(fixtures::makePhoto(path("large.jpg"), 1400, 1000));
        MagickSetResourceLimit(MemoryResource, 32 * 1024 * 1024);
        QList<CompressionTask> tasks;
        for (int row = 0; row < 12; ++row)
            tasks << taskFor(row, path("large.jpg"), path(QStringLiteral("large/%1.png").arg(row)));
        setCompressTaskQueue(tasks);
        RunRecord run;
        startTogether(run, 4);
        finishRun(run);
        MagickSetResourceLimit(MemoryResource, MagickSizeType(ImageConverter::MemoryLimitBytes));

        QCOMPARE(run.results.size(), 12);
        QVERIFY(std::all_of(run.results.cbegin(), run.results.cend(),
                            [](const auto& r) { return r.second; }));
        // Not even a first attempt failed for want of memory.
        QCOMPARE(criticalsMentioning("失败"), 0);
        cleanupRun(run);
    }

    // The cores go to the conversions admitted to hold pixels, not to the workers: with
    // eight workers and one admitted conversion that one may use every core. A change
    // waits while a resize sized for the share before it is running anywhere: lowered
    // under it, the resize would leak its buffers above the new limit; raised, it would
    // free past the end of them.
    void libraryThreadsAreSharedAmongAdmittedConversions()
    {
        const int defaultLimit = MagickThreadShare::currentLimit();
        const int cores = std::max(1, QThread::idealThreadCount());
        const auto shareOf = [&](int admitted) {
            return std::min(defaultLimit, std::max(1, cores / admitted));
        };
        setCompressTaskQueue({});
        RunRecord run;
        startTogether(run, 8, false);
        QCOMPARE(MagickThreadShare::currentLimit(), shareOf(1));

        MagickThreadShare::beginConversion();
        QCOMPARE(MagickThreadShare::currentLimit(), shareOf(1));
        {
            const MagickThreadShare::SizedOperation resizing;
            MagickThreadShare::beginConversion();
            MagickThreadShare::beginConversion();
            QCOMPARE(MagickThreadShare::currentLimit(), shareOf(1));
        }
        QCOMPARE(MagickThreadShare::currentLimit(), shareOf(3));
        {
            const MagickThreadShare::SizedOperation resizing;
            MagickThreadShare::endConversion();
            MagickThreadShare::endConversion();
            QCOMPARE(MagickThreadShare::currentLimit(), shareOf(3));
        }
        QCOMPARE(MagickThreadShare::currentLimit(), shareOf(1));
        MagickThreadShare::endConversion();

        compressTaskMutex.unlock();
        finishRun(run);
        QCOMPARE(MagickThreadShare::currentLimit(), defaultLimit);
        cleanupRun(run);
    }
};

VEXTORA_GUI_TEST_MAIN(CompressionWorkerTest)
#include "tst_compressionworker.moc"
