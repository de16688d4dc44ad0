// Cut-short and disguised files on every path that reads a picture file: thumbnails, the
// file table's sizes, previews and image watermarks (ImageFileReader), the engine's size
// probe (PixelBudget), the converter and the conversion workers. Nothing may abort the
// process, and each path gives its plain "cannot read" answer.
//
// The paths run on a thread that has just read a TIFF through ImageMagick: that read leaves
// libtiff's process-wide error handler pointing at an exception the library has freed, so a
// TIFF read by a second library on the same thread would abort here.
#include "ImageFixtures.h"
#include "TestMain.h"

#include "image/CompressionTask.h"
#include "image/FileAddWorker.h"
#include "image/ImageCompressWorker.h"
#include "image/ImageConverter.h"
#include "image/ImageFileReader.h"
#include "image/PixelBudget.h"
#include "image/Thumbnail.h"
#include "image/WatermarkPainter.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The placeholder is a flat grey box; any decoded picture differs from it.
bool isPlaceholder(const QImage& thumbnail)
{
    const QImage grey = generateThumbnail(QString(), thumbnail.width(), thumbnail.height());
    return thumbnail.convertToFormat(QImage::Format_ARGB32)
        == grey.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class TruncatedInputTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_goodTiff;
    // Every readable format, written whole by ImageMagick.
    QStringList m_wholeFiles;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Reads a sound TIFF through ImageMagick on the calling thread, the state in which
    // libtiff's handler points at freed memory.
    void readTiffThroughImageMagick()
    {
        ImageConverter converter;
        QVERIFY(converter.initialize());
        QVERIFY2(converter.loadImage(m_goodTiff), qPrintable(converter.lastError()));
    }

    QString cutCopy(const QString& whole, int keep, const QString& name)
    {
        const QString cut = path(name);
        fixtures::writeBytes(cut, fixtures::readBytes(whole).left(keep));
        return cut;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ImageConverter::initializeLibrary();
        m_goodTiff = path("good.tiff");
        QVERIFY(fixtures::makePhoto(m_goodTiff, 64, 48));
        for (const char* suffix :
             {"png", "jpg", "bmp", "tiff", "gif", "webp", "heic", "avif", "ico"}) {
            const QString whole = path(QStringLiteral("whole.") + QLatin1String(suffix));
            QVERIFY2(fixtures::makePhoto(whole, 64, 48), qPrintable(whole));
            m_wholeFiles << whole;
        }
        const QString svg = path("whole.svg");
        QVERIFY(fixtures::writeBytes(svg,
                                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" "
                                     "height=\"48\"><rect width=\"64\" height=\"48\" "
                                     "fill=\"red\"/></svg>"));
        m_wholeFiles << svg;
    }

    void cleanupTestCase() { ImageConverter::terminateLibrary(); }

    void everyReaderSurvives_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("headerGone");  // too short to name even the picture's size
        for (const QString& whole : std::as_const(m_wholeFiles)) {
            const QString suffix = QFileInfo(whole).suffix();
            const int size = int(QFileInfo(whole).size());
            for (int keep : {0, 8, 64, size / 2}) {
                const QString name = QStringLiteral("cut%1.%2").arg(keep).arg(suffix);
                QTest::newRow(qPrintable(name)) << cutCopy(whole, keep, name) << (keep <= 8);
            }
        }
        // A cut TIFF under other names: ImageMagick finds it by its signature, and Qt would
        // pick its TIFF plug-in by the ".tif" name whatever the file holds.
        const QString tiff = path("whole.tiff");
        QTest::newRow("cut tiff named png") << cutCopy(tiff, 64, "tiff-inside.png") << true;
        QTest::newRow("cut tiff named heic") << cutCopy(tiff, 64, "tiff-inside.heic") << true;
        QTest::newRow("cut png named tif")
            << cutCopy(path("whole.png"), 64, "png-inside.tif") << true;
    }

    // Half a file may still give its size or part of its picture; what matters is that
    // every path returns, and that a file without its header reads as unreadable.
    void everyReaderSurvives()
    {
        QFETCH(QString, file);
        QFETCH(bool, headerGone);
        readTiffThroughImageMagick();

        const QImage thumbnail = generateThumbnail(file, 50, 50);
        QCOMPARE(thumbnail.size(), QSize(50, 50));
        const QSize size = ImageFileReader::size(file);
        const QImage picture = ImageFileReader::read(file);
        const qint64 cost = PixelBudget::estimateStepCosts(file, 1.0, QStringLiteral("png")).peak();
        ImageConverter converter;
        QVERIFY(converter.initialize());
        const bool loaded = converter.loadImage(file);

        // An image watermark that cannot be read paints nothing.
        QImage canvas(40, 40, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        WatermarkSettings watermark;
        watermark.enabled = true;
        watermark.isTextWatermark = false;
        watermark.imagePath = file;
        watermark.imageOpacity = 100;
        watermark.imageSize = 100;
        watermark.imagePosition = 4;
        paintWatermark(canvas, watermark);

        if (headerGone) {
            QVERIFY(isPlaceholder(thumbnail));
            QVERIFY(!size.isValid());
            QVERIFY(picture.isNull());
            QCOMPARE(cost, qint64(0));
            QVERIFY(!loaded);
            QVERIFY(converter.lastError().startsWith(QStringLiteral("读取图片失败：")));
        }
    }

    // The sound files still read on the same paths: the routing changes no picture.
    void soundFilesStillRead()
    {
        readTiffThroughImageMagick();
        for (const QString& whole : std::as_const(m_wholeFiles)) {
            QCOMPARE(ImageFileReader::size(whole), QSize(64, 48));
            QCOMPARE(ImageFileReader::read(whole).size(), QSize(64, 48));
            QVERIFY2(!isPlaceholder(generateThumbnail(whole, 50, 50)), qPrintable(whole));
            QVERIFY(PixelBudget::estimateStepCosts(whole, 1.0, QStringLiteral("png")).peak() > 0);
        }
    }

    // The file-add thread reads HEIC through ImageMagick, which reads a TIFF disguised as
    // HEIC by its signature; the cut TIFF that follows must not abort the thread.
    void fileAddWorkerSurvivesCutTiff()
    {
        const QString disguised = path("tiff-inside2.heic");
        QVERIFY(QFile::copy(m_goodTiff, disguised));
        const QString cut = cutCopy(path("whole.tiff"), 64, "cut-after.tiff");
        FileAddWorker worker;
        QSignalSpy files(&worker, &FileAddWorker::fileProcessed);
        QSignalSpy done(&worker, &FileAddWorker::finished);
        worker.setFiles({disguised, cut});
        worker.start();
        QVERIFY(done.wait(30000) || done.count() == 1);
        QVERIFY(worker.wait(5000));
        QCOMPARE(files.count(), 2);
        QVERIFY(!isPlaceholder(files.at(0).at(1).value<QImage>()));
        QVERIFY(isPlaceholder(files.at(1).at(1).value<QImage>()));
    }

    // Conversion threads: a run of cut files of every format ends with one failed result
    // per file and a last-worker signal.
    void conversionRunEndsWithFailures()
    {
        QList<CompressionTask> tasks;
        for (const QString& whole : std::as_const(m_wholeFiles)) {
            CompressionTask task;
            task.row = int(tasks.size());
            task.inputPath = cutCopy(
                whole, 64, QStringLiteral("run%1.").arg(task.row) + QFileInfo(whole).suffix());
            task.outputPath = path(QStringLiteral("out/run%1.png").arg(task.row));
            task.scale = 1.0;
            task.quality = 80;
            task.maxRetries = 1;
            tasks << task;
        }
        // A sound TIFF first, so the worker thread's libtiff handler is left pointing at
        // freed memory before the cut files arrive.
        CompressionTask sound = tasks.first();
        sound.row = int(tasks.size());
        sound.inputPath = m_goodTiff;
        sound.outputPath = path("out/sound.png");
        tasks.prepend(sound);

        QMap<int, bool> results;
        setCompressTaskQueue(tasks);
        ImageCompressWorker worker(0);
        connect(&worker, &ImageCompressWorker::compressionFinished, this,
                [&results](int row, bool ok) { results[row] = ok; });
        QSignalSpy completed(&worker, &ImageCompressWorker::allTasksCompleted);
        worker.start();
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 120000);
        QVERIFY(worker.wait(5000));
        // The spy counts at once on the worker's thread; the last row's result may still be
        // waiting in this thread's queue.
        QCoreApplication::sendPostedEvents();
        clearCompressTaskQueue();

        QCOMPARE(results.size(), int(tasks.size()));
        QCOMPARE(results.value(sound.row), true);
        for (int row = 0; row < sound.row; ++row)
            QVERIFY2(!results.value(row, true), qPrintable(tasks.at(row + 1).inputPath));
    }
};

VEXTORA_GUI_TEST_MAIN(TruncatedInputTest)
#include "tst_truncatedinput.moc"
