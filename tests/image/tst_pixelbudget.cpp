#include "ImageFixtures.h"
#include "TestMain.h"

#include "image/CompressionTask.h"
#include "image/ImageCompressWorker.h"
#include "image/ImageConverter.h"
#include "image/MagickCompat.h"
#include "image/PixelBudget.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

void restoreMemoryLimit()
{
    MagickSetResourceLimit(MemoryResource, MagickSizeType(ImageConverter::MemoryLimitBytes));
}

// Single attempts: a conversion that runs out of pixel cache shows as a failed row.
CompressionTask singleAttempt(int row, const QString& input, const QString& output, double scale)
{
    CompressionTask task;
    task.row = row;
    task.inputPath = input;
    task.outputPath = output;
    task.scale = scale;
    task.maxRetries = 0;
    return task;
}

using Step = PixelBudget::Step;
using StepCosts = PixelBudget::StepCosts;

// A thread that runs one function; done() tells whether it has returned.
class Runner
{
public:
    explicit Runner(std::function<void()> work)
        : m_thread(QThread::create([this, work = std::move(work)] {
              work();
              m_done.store(true);
          }))
    {
        m_thread->start();
    }
    ~Runner() { m_thread->wait(); }
    bool done() const { return m_done.load(); }
    // Whether it returns within the time.
    bool finishes(int milliseconds) { return m_thread->wait(milliseconds); }
    // Whether it is still running after the time: it waits for something.
    bool stillWaitsAfter(int milliseconds) { return !m_thread->wait(milliseconds) && !done(); }

private:
    std::atomic<bool> m_done{false};
    std::unique_ptr<QThread> m_thread;
};

}  // namespace

class PixelBudgetTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // As the workers ask for a conversion without a watermark: JPEGs may be decoded smaller.
    static qint64 estimate(const QString& file, double scale, const QString& format)
    {
        return PixelBudget::estimateStepCosts(file, scale, format, true).peak();
    }

    // Runs the tasks through the real workers; true per row that converted. Workers still
    // busy after the time are stopped (finished tells), so a batch that waits for ever
    // fails its test instead of hanging it.
    QMap<int, bool> convert(const QList<CompressionTask>& tasks, int workerCount,
                            int timeoutMs = 90000, bool* finished = nullptr)
    {
        QMap<int, bool> results;
        QList<ImageCompressWorker*> workers;
        setCompressTaskQueue(tasks);
        for (int i = 0; i < workerCount; ++i) {
            auto* worker = new ImageCompressWorker(i);
            connect(worker, &ImageCompressWorker::compressionFinished, this,
                    [&results](int row, bool ok) { results[row] = ok; });
            workers << worker;
        }
        for (ImageCompressWorker* worker : std::as_const(workers))
            worker->start();
        QDeadlineTimer deadline(timeoutMs);
        bool allLeft = true;
        for (ImageCompressWorker* worker : std::as_const(workers))
            allLeft = worker->wait(deadline) && allLeft;
        if (!allLeft) {
            for (ImageCompressWorker* worker : std::as_const(workers))
                worker->stop();
            compressTaskCondition.wakeAll();
            for (ImageCompressWorker* worker : std::as_const(workers))
                worker->wait();
        }
        if (finished)
            *finished = allLeft;
        QCoreApplication::sendPostedEvents();
        qDeleteAll(workers);
        clearCompressTaskQueue();
        return results;
    }

    // A photo, the same pixels stored sideways, in CMYK, in gray, with alpha and as a palette.
    bool makeVariants(const QString& prefix, int width, int height)
    {
        const QString photo = path(prefix + ".jpg");
        return fixtures::makePhoto(photo, width, height)
            && QFile::copy(photo, path(prefix + "-sideways.jpg"))
            && fixtures::tagExifOrientation(path(prefix + "-sideways.jpg"), 6)
            && fixtures::magick({photo, "-colorspace", "CMYK", path(prefix + "-cmyk.jpg")})
            && fixtures::magick({photo, "-colorspace", "Gray", path(prefix + "-gray.jpg")})
            && fixtures::magick(
                   {photo, "(", "-size", QStringLiteral("%1x%2").arg(width).arg(height),
                    "gradient:gray30-white", ")", "-alpha", "off", "-compose", "CopyOpacity",
                    "-composite", "PNG32:" + path(prefix + "-alpha.png")})
            && fixtures::magick({photo, "-colors", "64", path(prefix + "-palette.gif")});
    }

    // Conversions of the small pictures alone, as the workers run them without a
    // watermark, and the step whose figure is its real peak (none where it is not).
    static void addConversionRows()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("outputSize");
        QTest::addColumn<int>("tightStep");  // -1 for none
        const int none = -1;
        const int prepare = int(Step::Prepare);
        const int resize = int(Step::Resize);
        QTest::newRow("photo to jpg at half")
            << "small.jpg" << 0.5 << "jpg" << QSize(450, 300) << resize;
        QTest::newRow("sideways photo to jpg at half")
            << "small-sideways.jpg" << 0.5 << "jpg" << QSize(300, 450) << prepare;
        QTest::newRow("sideways photo to webp unscaled")
            << "small-sideways.jpg" << 1.0 << "webp" << QSize(600, 900) << prepare;
        QTest::newRow("gray photo to jpg at 0.9")
            << "small-gray.jpg" << 0.9 << "jpg" << QSize(810, 540) << resize;
        QTest::newRow("gray photo to jpg unscaled")
            << "small-gray.jpg" << 1.0 << "jpg" << QSize(900, 600) << prepare;
        QTest::newRow("gray photo to tiff at half")
            << "small-gray.jpg" << 0.5 << "tiff" << QSize(450, 300) << none;
        QTest::newRow("gray photo to webp at half")
            << "small-gray.jpg" << 0.5 << "webp" << QSize(450, 300) << prepare;
        QTest::newRow("gray photo to bmp at half")
            << "small-gray.jpg" << 0.5 << "bmp" << QSize(450, 300) << prepare;
        QTest::newRow("gray photo to png at half")
            << "small-gray.jpg" << 0.5 << "png" << QSize(450, 300) << resize;
        QTest::newRow("gray photo to gif at half")
            << "small-gray.jpg" << 0.5 << "gif" << QSize(450, 300) << resize;
        QTest::newRow("photo to png at 0.1")
            << "small.jpg" << 0.1 << "png" << QSize(90, 60) << resize;
        QTest::newRow("photo to ico at 0.1")
            << "small.jpg" << 0.1 << "ico" << QSize(90, 60) << resize;
        QTest::newRow("photo to jpg at a quarter")
            << "small.jpg" << 0.25 << "jpg" << QSize(225, 150) << resize;
        QTest::newRow("sideways photo to jpg at a quarter")
            << "small-sideways.jpg" << 0.25 << "jpg" << QSize(150, 225) << prepare;
        QTest::newRow("CMYK photo to jpg at half")
            << "small-cmyk.jpg" << 0.5 << "jpg" << QSize(450, 300) << resize;
        QTest::newRow("CMYK photo to webp unscaled")
            << "small-cmyk.jpg" << 1.0 << "webp" << QSize(900, 600) << none;
        QTest::newRow("photo to jpg unscaled")
            << "small.jpg" << 1.0 << "jpg" << QSize(900, 600) << prepare;
        QTest::newRow("alpha png to jpg at half")
            << "small-alpha.png" << 0.5 << "jpg" << QSize(450, 300) << resize;
        QTest::newRow("alpha png to webp at half")
            << "small-alpha.png" << 0.5 << "webp" << QSize(450, 300) << resize;
        QTest::newRow("alpha png to tiff unscaled")
            << "small-alpha.png" << 1.0 << "tiff" << QSize(900, 600) << prepare;
        QTest::newRow("alpha png to bmp unscaled")
            << "small-alpha.png" << 1.0 << "bmp" << QSize(900, 600) << prepare;
        QTest::newRow("alpha png to gif unscaled")
            << "small-alpha.png" << 1.0 << "gif" << QSize(900, 600) << none;
        QTest::newRow("palette gif to png unscaled")
            << "small-palette.gif" << 1.0 << "png" << QSize(900, 600) << none;
        QTest::newRow("palette gif to tiff at half")
            << "small-palette.gif" << 0.5 << "tiff" << QSize(450, 300) << resize;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ImageConverter::initializeLibrary();
        QVERIFY(makeVariants("small", 900, 600));
    }

    void cleanupTestCase() { ImageConverter::terminateLibrary(); }

    void cleanup()
    {
        restoreMemoryLimit();
        clearCompressTaskQueue();
    }

    // Three conversions that each hold 40 while reading and 70 while resizing, in a
    // budget of 100: reserved step by step without the banker's test, two would be let in
    // and each would wait for the other's room at the resize for ever.
    void conversionsReservingByStepNeverDeadlock()
    {
        constexpr qint64 Capacity = 100;
        constexpr int Rounds = 40;
        PixelBudget budget(Capacity);
        const QAtomicInt noStop(0);
        const StepCosts costs{40, 70, 10};
        std::atomic<qint64> mostInUse{0};
        std::atomic<int> finished{0};
        std::atomic<int> refused{0};
        const auto note = [&] {
            const qint64 now = budget.inUse();
            qint64 seen = mostInUse.load();
            while (now > seen && !mostInUse.compare_exchange_weak(seen, now)) {
            }
        };
        const auto conversion = [&] {
            for (int round = 0; round < Rounds; ++round) {
                const PixelBudget::Ticket ticket = budget.admit(costs, noStop);
                if (!ticket) {
                    ++refused;
                    return;
                }
                note();
                QThread::usleep(200);
                if (!budget.advance(ticket, Step::Resize, noStop))
                    ++refused;
                note();
                QThread::usleep(200);
                if (!budget.advance(ticket, Step::Write, noStop))
                    ++refused;
                note();
                budget.release(ticket);
                ++finished;
            }
        };
        std::vector<std::unique_ptr<Runner>> runners;
        for (int i = 0; i < 3; ++i)
            runners.push_back(std::make_unique<Runner>(conversion));
        for (const auto& runner : runners)
            QVERIFY2(runner->finishes(30000), "conversions still waiting: deadlock");
        QCOMPARE(finished.load(), 3 * Rounds);
        QCOMPARE(refused.load(), 0);
        QVERIFY(mostInUse.load() <= Capacity);
        QVERIFY(mostInUse.load() >= 70);
        QCOMPARE(budget.inUse(), qint64(0));
    }

    // Two conversions that could not both hold their largest step at once may still run
    // side by side when one can always finish with what is free; a third that would leave
    // neither able to finish waits until one has.
    void admitsWhileEveryoneCanStillFinish()
    {
        PixelBudget budget(100);
        const QAtomicInt noStop(0);
        const StepCosts costs{30, 60, 10};
        const PixelBudget::Ticket first = budget.admit(costs, noStop);
        QVERIFY(first);
        PixelBudget::Ticket second = 0;
        Runner secondRunner([&] { second = budget.admit(costs, noStop); });
        QVERIFY(secondRunner.finishes(5000));
        QVERIFY(second);
        QCOMPARE(budget.inUse(), qint64(60));

        PixelBudget::Ticket third = 0;
        Runner thirdRunner([&] { third = budget.admit(costs, noStop); });
        QVERIFY(thirdRunner.stillWaitsAfter(300));
        // The first grows to its resize, then gives its room back; the third gets in.
        QVERIFY(budget.advance(first, Step::Resize, noStop));
        QCOMPARE(budget.inUse(), qint64(90));
        QVERIFY(thirdRunner.stillWaitsAfter(100));
        QVERIFY(budget.advance(first, Step::Write, noStop));
        budget.release(first);
        QVERIFY(thirdRunner.finishes(5000));
        QVERIFY(third);
        QCOMPARE(budget.inUse(), qint64(60));
        budget.release(second);
        budget.release(third);
        QCOMPARE(budget.inUse(), qint64(0));
    }

    // A grows to its resize while B still reads: 89 of 100 in use, and then A needs 38
    // more for its write and B 24 for its resize, with 11 free. The growth is let through
    // only once it leaves both able to finish: B resizes and writes first, then A.
    void growthWaitsUntilEveryoneCanStillFinish()
    {
        PixelBudget budget(100);
        QAtomicInt stop(0);
        const PixelBudget::Ticket a = budget.admit({12, 57, 95}, stop);
        const PixelBudget::Ticket b = budget.admit({32, 56, 19}, stop);
        QVERIFY(a);
        QVERIFY(b);
        bool aGrew = false;
        bool bGrew = false;
        Runner conversionA([&] {
            aGrew = budget.advance(a, Step::Resize, stop) && budget.advance(a, Step::Write, stop);
            budget.release(a);
        });
        Runner conversionB([&] {
            // B asks for its resize only once A has asked for its own, as the budget shows:
            // A then holds its resize or waits for room.
            const QDeadlineTimer deadline(10000);
            while (budget.inUse() != 57 + 32 && budget.waitingCount() == 0
                   && !deadline.hasExpired())
                QThread::usleep(100);
            bGrew = budget.advance(b, Step::Resize, stop) && budget.advance(b, Step::Write, stop);
            budget.release(b);
        });
        const bool bothFinished = conversionA.finishes(10000) && conversionB.finishes(10000);
        // Let a stuck pair go, so that the failure is reported rather than waited for.
        stop.storeRelease(1);
        QVERIFY2(bothFinished, "both conversions wait for room the other holds");
        QVERIFY(aGrew);
        QVERIFY(bGrew);
        QCOMPARE(budget.inUse(), qint64(0));
    }

    void stopEndsEveryWait()
    {
        PixelBudget budget(100);
        const QAtomicInt noStop(0);
        const PixelBudget::Ticket holder = budget.admit({60, 60, 60}, noStop);
        const PixelBudget::Ticket grower = budget.admit({30, 90, 10}, noStop);
        QVERIFY(holder);
        QVERIFY(grower);

        QAtomicInt stop(0);
        bool grew = true;
        Runner growing([&] { grew = budget.advance(grower, Step::Resize, stop); });
        PixelBudget::Ticket admitted = 1;
        Runner admitting([&] { admitted = budget.admit({20, 20, 20}, stop); });
        QVERIFY(growing.stillWaitsAfter(300));
        QVERIFY(!admitting.done());
        stop.storeRelease(1);
        QVERIFY(growing.finishes(5000));
        QVERIFY(admitting.finishes(5000));
        QVERIFY(!grew);
        QCOMPARE(admitted, PixelBudget::Ticket(0));
        // A refused step keeps what was held, and releasing gives it back.
        QCOMPARE(budget.inUse(), qint64(90));
        budget.release(grower);
        budget.release(holder);
        QCOMPARE(budget.inUse(), qint64(0));
    }

    void conversionLargerThanTheBudgetRunsAlone()
    {
        PixelBudget budget(100);
        const QAtomicInt noStop(0);
        const StepCosts large{150, 200, 50};
        const PixelBudget::Ticket small = budget.admit({10, 20, 10}, noStop);
        QVERIFY(small);

        PixelBudget::Ticket big = 0;
        Runner bigRunner([&] { big = budget.admit(large, noStop); });
        QVERIFY(bigRunner.stillWaitsAfter(300));
        budget.release(small);
        QVERIFY(bigRunner.finishes(5000));
        QVERIFY(big);

        PixelBudget::Ticket other = 0;
        Runner otherRunner([&] { other = budget.admit({10, 10, 10}, noStop); });
        QVERIFY(otherRunner.stillWaitsAfter(300));
        // Alone, it may grow past the whole budget.
        QVERIFY(budget.advance(big, Step::Resize, noStop));
        QCOMPARE(budget.inUse(), qint64(200));
        // Writing, it may still need only what it holds, which leaves room for another.
        QVERIFY(budget.advance(big, Step::Write, noStop));
        QVERIFY(otherRunner.finishes(5000));
        QVERIFY(other);
        QCOMPARE(budget.inUse(), qint64(60));
        budget.release(big);
        budget.release(other);
        QCOMPARE(budget.inUse(), qint64(0));
    }

    void estimateFollowsWhatTheConversionHolds_data()
    {
        QTest::addColumn<QString>("costlier");
        QTest::addColumn<double>("costlierScale");
        QTest::addColumn<QString>("cheaper");
        QTest::addColumn<double>("cheaperScale");
        QTest::newRow("stored sideways") << "small-sideways.jpg" << 0.5 << "small.jpg" << 0.5;
        QTest::newRow("CMYK") << "small-cmyk.jpg" << 0.5 << "small.jpg" << 0.5;
        QTest::newRow("larger scale") << "small.jpg" << 0.75 << "small.jpg" << 0.25;
        QTest::newRow("readable beside unreadable") << "small.jpg" << 0.5 << "missing.jpg" << 0.5;
    }

    void estimateFollowsWhatTheConversionHolds()
    {
        QFETCH(QString, costlier);
        QFETCH(double, costlierScale);
        QFETCH(QString, cheaper);
        QFETCH(double, cheaperScale);
        const qint64 more = estimate(path(costlier), costlierScale, "jpg");
        const qint64 less = estimate(path(cheaper), cheaperScale, "jpg");
        QVERIFY2(more > less, qPrintable(QStringLiteral("%1 <= %2").arg(more).arg(less)));
        QVERIFY(less >= 0);
    }

    // With the library's whole memory set to the estimate, a conversion alone must come
    // out whole and upright: an estimate below the real peak fails it or leaves the picture
    // sideways (a turn that finds no memory is skipped). Where the estimate is the real
    // peak, a little less memory must spoil it, so the estimate is no blanket worst case.
    void conversionAloneFitsItsEstimate_data() { addConversionRows(); }

    void conversionAloneFitsItsEstimate()
    {
        QFETCH(QString, file);
        QFETCH(double, scale);
        QFETCH(QString, format);
        QFETCH(QSize, outputSize);
        QFETCH(int, tightStep);
        const qint64 cost = estimate(path(file), scale, format);
        const StepCosts costs = PixelBudget::estimateStepCosts(path(file), scale, format, true);
        const bool exact = tightStep >= 0 && costs.of(Step(tightStep)) == cost;
        QVERIFY(cost > 0);
        const QString output =
            path(QStringLiteral("alone/%1.%2").arg(QTest::currentDataTag(), format));
        const auto convertsWithin = [&](qint64 memoryLimit) {
            QFile::remove(output);
            MagickSetResourceLimit(MemoryResource, MagickSizeType(memoryLimit));
            return convert({singleAttempt(0, path(file), output, scale)}, 1).value(0)
                && QImageReader(output).size() == outputSize;
        };
        QVERIFY(convertsWithin(cost));
        if (exact)
            QVERIFY(!convertsWithin(cost * 95 / 100));
    }

    // Each step's figure bounds what the library holds during that step: with its whole
    // memory set to the figure of the step at hand, each step of the worker's chain (no
    // watermark) succeeds and the output comes out whole and upright. Where a step's
    // figure is its real peak, a little less memory must fail that step.
    void eachStepFitsItsFigure_data() { addConversionRows(); }

    void eachStepFitsItsFigure()
    {
        QFETCH(QString, file);
        QFETCH(double, scale);
        QFETCH(QString, format);
        QFETCH(QSize, outputSize);
        QFETCH(int, tightStep);
        const StepCosts costs = PixelBudget::estimateStepCosts(path(file), scale, format, true);
        QVERIFY(costs.prepare > 0 && costs.resize > 0 && costs.write > 0);
        QCOMPARE(costs.peak(), estimate(path(file), scale, format));
        const QString output =
            path(QStringLiteral("steps/%1.%2").arg(QTest::currentDataTag(), format));
        QVERIFY(QDir().mkpath(QFileInfo(output).absolutePath()));

        // The worker's chain, each step under its own limit; the step that failed, or -1.
        const auto failedStep = [&](const StepCosts& limits) {
            QFile::remove(output);
            ImageConverter converter;
            converter.setShrinkOnLoad(true);
            converter.setDirectPngDecode(true);
            converter.setScale(scale);
            if (!converter.initialize())
                return int(Step::Prepare);
            MagickSetResourceLimit(MemoryResource, MagickSizeType(limits.prepare));
            const bool prepared = converter.loadImage(path(file)) && converter.lastError().isEmpty()
                && (ImageConverter::writesSamePixelsWithoutRoundTrip(format)
                        ? converter.dropToPixels()
                        : converter.setImage(converter.toQImage()));
            if (!prepared)
                return int(Step::Prepare);
            MagickSetResourceLimit(MemoryResource, MagickSizeType(limits.resize));
            if (!converter.resizeToScale())
                return int(Step::Resize);
            MagickSetResourceLimit(MemoryResource, MagickSizeType(limits.write));
            if (!converter.saveImage(output) || QImageReader(output).size() != outputSize)
                return int(Step::Write);
            return -1;
        };
        QCOMPARE(failedStep(costs), -1);
        if (tightStep < 0)
            return;
        StepCosts shortOfOne = costs;
        qint64& figure = tightStep == int(Step::Prepare) ? shortOfOne.prepare
            : tightStep == int(Step::Resize)             ? shortOfOne.resize
                                                         : shortOfOne.write;
        figure = figure * 95 / 100;
        QCOMPARE(failedStep(shortOfOne), tightStep);
    }

    // Short of pixel cache half-way, a conversion must fail rather than write a wrong
    // picture: a sideways photo that cannot be turned upright, a CMYK photo whose pixels
    // cannot be turned into sRGB for the watermark.
    void memoryShortfallAfterTheLoadFailsTheRow_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("bytesPerPixel");
        QTest::newRow("cannot turn upright") << "small-sideways.jpg" << qint64(sizeof(PixelPacket));
        QTest::newRow("cannot leave CMYK")
            << "small-cmyk.jpg" << qint64(sizeof(PixelPacket) + sizeof(IndexPacket));
    }

    void memoryShortfallAfterTheLoadFailsTheRow()
    {
        QFETCH(QString, file);
        QFETCH(qint64, bytesPerPixel);
        // Room for the loaded picture and half a copy more: the load fits, the next copy not.
        const qint64 onePicture = qint64(900) * 600 * bytesPerPixel;
        MagickSetResourceLimit(MemoryResource, MagickSizeType(onePicture * 3 / 2));
        const QString output = path(QStringLiteral("short/%1.jpg").arg(QTest::currentDataTag()));
        CompressionTask task = singleAttempt(0, path(file), output, 1.0);
        task.watermark.enabled = true;
        QCOMPARE(convert({task}, 1).value(0, true), false);
        QVERIFY(!QFile::exists(output));
    }

    // Large and small 16-bit PNGs, a batch that once froze (two of 4160x2770 and six of
    // 1730x1160 under the full memory limit) at a quarter of the size with a sixteenth of
    // the memory: two of 1040x692 and six of 432x290 to PNG at 90 %, whose resizes and
    // writes hold more than their reads. Whatever the number of workers, the batch must
    // end with every file converted.
    void mixedLargeAndSmallPngsAllConvert_data()
    {
        QTest::addColumn<int>("workers");
        for (int workers = 2; workers <= 8; ++workers)
            QTest::newRow(qPrintable(QStringLiteral("%1 workers").arg(workers))) << workers;
    }

    void mixedLargeAndSmallPngsAllConvert()
    {
        QFETCH(int, workers);
        QStringList inputs;
        for (int i = 0; i < 8; ++i) {
            const bool large = i < 2;
            const QString input =
                path(QStringLiteral("mixed/%1%2.png").arg(large ? "big" : "small").arg(i));
            if (!QFile::exists(input)) {
                QVERIFY(QDir().mkpath(QFileInfo(input).absolutePath()));
                QVERIFY(fixtures::magick({"-seed", QString::number(i + 1), "-size",
                                          large ? "1040x692" : "432x290", "plasma:fractal",
                                          "-depth", "16", "PNG48:" + input}));
            }
            inputs << input;
        }
        MagickSetResourceLimit(MemoryResource,
                               MagickSizeType(ImageConverter::MemoryLimitBytes / 16));
        QList<CompressionTask> tasks;
        for (int row = 0; row < inputs.size(); ++row) {
            CompressionTask task = singleAttempt(
                row, inputs.at(row),
                path(QStringLiteral("mixed-out/%1-%2.png").arg(workers).arg(row)), 0.9);
            task.quality = 90;
            tasks << task;
        }
        bool finished = false;
        const QMap<int, bool> results = convert(tasks, workers, 30000, &finished);
        QVERIFY2(finished, "the batch still waits for pixel budget");
        QCOMPARE(results.size(), tasks.size());
        QCOMPARE(results.values().count(false), 0);
    }

    // Large photos under the real limit: eight workers together would need several times
    // the library's memory, so only what the estimates admit may run at once, and every
    // conversion must succeed on its first and only attempt.
    void admittedConversionsAllSucceedFirstTime()
    {
        QVERIFY(makeVariants("large", 3000, 2000));
        const QStringList inputs = {"large.jpg", "large-sideways.jpg", "large-cmyk.jpg",
                                    "large-alpha.png", "large-gray.jpg"};
        QList<CompressionTask> tasks;
        for (int row = 0; row < 20; ++row) {
            const QString input = path(inputs.at(row % inputs.size()));
            tasks << singleAttempt(row, input, path(QStringLiteral("large-out/%1.jpg").arg(row)),
                                   0.5);
        }
        const qint64 largest = estimate(path("large-cmyk.jpg"), 0.5, "jpg");
        QVERIFY(8 * largest > qint64(ImageConverter::MemoryLimitBytes));

        const QMap<int, bool> results = convert(tasks, 8);
        QCOMPARE(results.size(), tasks.size());
        QCOMPARE(results.values().count(false), 0);
    }
};

VEXTORA_GUI_TEST_MAIN(PixelBudgetTest)
#include "tst_pixelbudget.moc"
