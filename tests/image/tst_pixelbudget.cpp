#include "ImageFixtures.h"
#include "TestMain.h"

#include "image/CompressionTask.h"
#include "image/ImageCompressWorker.h"
#include "image/ImageConverter.h"
#include "image/MagickCompat.h"
#include "image/PixelBudget.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>

#include <algorithm>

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

}  // namespace

class PixelBudgetTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // As the workers ask for a conversion without a watermark: JPEGs may be decoded smaller.
    static qint64 estimate(const QString& file, double scale, const QString& format)
    {
        return PixelBudget::estimateConversionCost(file, scale, format, true);
    }

    // Runs the tasks through the real workers; true per row that converted.
    QMap<int, bool> convert(const QList<CompressionTask>& tasks, int workerCount)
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
        for (ImageCompressWorker* worker : std::as_const(workers))
            worker->wait(90000);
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
    void conversionAloneFitsItsEstimate_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("outputSize");
        QTest::addColumn<bool>("exact");
        QTest::newRow("photo to jpg at half")
            << "small.jpg" << 0.5 << "jpg" << QSize(450, 300) << true;
        QTest::newRow("sideways photo to jpg at half")
            << "small-sideways.jpg" << 0.5 << "jpg" << QSize(300, 450) << true;
        QTest::newRow("sideways photo to webp unscaled")
            << "small-sideways.jpg" << 1.0 << "webp" << QSize(600, 900) << true;
        QTest::newRow("gray photo to jpg at 0.9")
            << "small-gray.jpg" << 0.9 << "jpg" << QSize(810, 540) << true;
        QTest::newRow("photo to png at 0.1")
            << "small.jpg" << 0.1 << "png" << QSize(90, 60) << true;
        // Decoded at half its size: the full size would leave room to spare.
        QTest::newRow("photo to jpg at a quarter")
            << "small.jpg" << 0.25 << "jpg" << QSize(225, 150) << true;
        QTest::newRow("sideways photo to jpg at a quarter")
            << "small-sideways.jpg" << 0.25 << "jpg" << QSize(150, 225) << true;
        QTest::newRow("CMYK photo to webp unscaled")
            << "small-cmyk.jpg" << 1.0 << "webp" << QSize(900, 600) << false;
        QTest::newRow("photo to jpg unscaled")
            << "small.jpg" << 1.0 << "jpg" << QSize(900, 600) << false;
        QTest::newRow("alpha png to gif unscaled")
            << "small-alpha.png" << 1.0 << "gif" << QSize(900, 600) << false;
        QTest::newRow("palette gif to png unscaled")
            << "small-palette.gif" << 1.0 << "png" << QSize(900, 600) << false;
        QTest::newRow("palette gif to tiff at half")
            << "small-palette.gif" << 0.5 << "tiff" << QSize(450, 300) << false;
    }

    void conversionAloneFitsItsEstimate()
    {
        QFETCH(QString, file);
        QFETCH(double, scale);
        QFETCH(QString, format);
        QFETCH(QSize, outputSize);
        QFETCH(bool, exact);
        const qint64 cost = estimate(path(file), scale, format);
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
