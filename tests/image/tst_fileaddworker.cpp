// The file-add worker on real files: every path reported once and in order, its size and
// thumbnail, the progress counts, and stopping that ends the run after the file in hand.
#include "image/FileAddWorker.h"

#include "ImageFixtures.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

struct Report
{
    QString path;
    QImage thumbnail;
    QString size;
};

// Records what the worker reports, in arrival order, on the receiving thread.
class Recorder : public QObject
{
    Q_OBJECT
public:
    explicit Recorder(FileAddWorker* worker)
    {
        connect(worker, &FileAddWorker::fileProcessed, this,
                [this](QString path, QImage thumbnail, QString size) {
                    reports.append({path, thumbnail, size});
                    events.append(QStringLiteral("file"));
                });
        connect(worker, &FileAddWorker::progressUpdated, this, [this](int current, int total) {
            events.append(QStringLiteral("%1/%2").arg(current).arg(total));
        });
        connect(worker, &FileAddWorker::finished, this, [this] {
            events.append(QStringLiteral("end"));
            ++finishedCount;
        });
    }
    QList<Report> reports;
    QStringList events;
    int finishedCount = 0;
};

}  // namespace

class FileAddWorkerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString photo, smallPng, notAnImage, avif;

    void runToEnd(FileAddWorker& worker, const Recorder& recorder, int finishedBefore = 0)
    {
        worker.start(QThread::InheritPriority);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finishedCount, finishedBefore + 1, 30000);
        QVERIFY(worker.wait(5000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        photo = dir.filePath("照片 1.jpg");
        smallPng = dir.filePath("small.png");
        notAnImage = dir.filePath("notes.txt");
        QVERIFY(fixtures::makePhoto(photo, 300, 150));
        QImage tiny(20, 10, QImage::Format_ARGB32);
        tiny.fill(Qt::green);
        QVERIFY(tiny.save(smallPng));
        QVERIFY(fixtures::writeBytes(notAnImage, "plain text"));
        // Qt has no reader for this format here: only the ImageMagick path decodes it.
        avif = dir.filePath("wide.avif");
        QVERIFY(fixtures::magick({"-size", "60x30", "xc:#00ff00", avif}));
    }

    void reportsEveryPathInOrderWithSizeAndProgress()
    {
        FileAddWorker worker;
        Recorder recorder(&worker);
        const QString missing = dir.filePath("gone.jpg");
        worker.setFiles({photo, notAnImage, missing});
        runToEnd(worker, recorder);

        QCOMPARE(recorder.events,
                 QStringList({"file", "1/3", "file", "2/3", "file", "3/3", "end"}));
        QCOMPARE(recorder.reports.size(), 3);
        QCOMPARE(recorder.reports[0].path, photo);
        QCOMPARE(recorder.reports[0].size, QString::number(QFileInfo(photo).size()));
        QCOMPARE(recorder.reports[1].size, QStringLiteral("10"));
        QCOMPARE(recorder.reports[2].size, QStringLiteral("0"));
        for (const Report& report : recorder.reports)
            QCOMPARE(report.thumbnail.size(), QSize(50, 50));
    }

    void thumbnailShowsThePictureOrAPlaceholder()
    {
        FileAddWorker worker;
        Recorder recorder(&worker);
        worker.setFiles({photo, smallPng, notAnImage, avif});
        runToEnd(worker, recorder);

        // The 2:1 photo fills the box's width and sits centred, transparent above and below.
        const QImage wide = recorder.reports[0].thumbnail;
        QCOMPARE(qAlpha(wide.pixel(25, 2)), 0);
        QCOMPARE(qAlpha(wide.pixel(25, 25)), 255);
        // A small picture is read enlarged to fit the box: 20 x 10 becomes 50 x 25.
        const QImage small = recorder.reports[1].thumbnail;
        QCOMPARE(small.pixel(2, 25), qRgb(0, 255, 0));
        QCOMPARE(qAlpha(small.pixel(25, 5)), 0);
        // Something undecodable gets an opaque grey placeholder.
        const QImage placeholder = recorder.reports[2].thumbnail;
        QCOMPARE(qAlpha(placeholder.pixel(1, 1)), 255);
        QCOMPARE(qGray(placeholder.pixel(1, 1)), qGray(qRgb(0xf0, 0xf0, 0xf0)));
        // An AVIF picture in its own colours, shrunk to 50 x 25 and centred.
        const QImage decoded = recorder.reports[3].thumbnail;
        QCOMPARE(qAlpha(decoded.pixel(25, 5)), 0);
        const QColor middle = decoded.pixelColor(25, 25);
        QVERIFY2(middle.green() > 220 && middle.red() < 40 && middle.blue() < 40,
                 qPrintable(middle.name()));
    }

    void emptyListOnlyFinishes()
    {
        FileAddWorker worker;
        Recorder recorder(&worker);
        worker.setFiles({});
        runToEnd(worker, recorder);
        QCOMPARE(recorder.events, QStringList({"end"}));
    }

    void stopEndsTheRunAfterTheFileInHandAndTheNextAddIsWhole()
    {
        FileAddWorker worker;
        Recorder recorder(&worker);
        // Stop from the worker's own thread as soon as the first file is reported, so the
        // request is certainly in place before the second file is taken.
        connect(
            &worker, &FileAddWorker::fileProcessed, &worker, [&worker] { worker.stop(); },
            Qt::DirectConnection);
        worker.setFiles({photo, smallPng, notAnImage});
        runToEnd(worker, recorder);
        QCOMPARE(recorder.events, QStringList({"file", "1/3", "end"}));

        disconnect(&worker, &FileAddWorker::fileProcessed, &worker, nullptr);
        worker.setFiles({smallPng, photo});
        runToEnd(worker, recorder, 1);
        QCOMPARE(recorder.reports.size(), 3);
        QCOMPARE(recorder.reports[1].path, smallPng);
        QCOMPARE(recorder.reports[2].path, photo);
    }

    void destroyingARunningWorkerWaitsForIt()
    {
        QStringList many;
        for (int i = 0; i < 400; ++i)
            many.append(photo);
        auto* worker = new FileAddWorker;
        QSignalSpy files(worker, &FileAddWorker::fileProcessed);
        worker->setFiles(many);
        worker->start();
        QTRY_VERIFY(files.count() > 0);
        QElapsedTimer timer;
        timer.start();
        delete worker;  // must stop after the file in hand, not run through all 400
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(files.count() < many.size());
    }
};

VEXTORA_GUI_TEST_MAIN(FileAddWorkerTest)
#include "tst_fileaddworker.moc"
