// SVG inputs that name other files, and FIFOs or devices given as input files. A drawing
// may show only what it holds itself (data: URIs of pictures included): a local picture it
// names must not reach the output, and a FIFO it names must not block. A FIFO given as an
// input is refused at once on every path that reads files.
#include "ImageFixtures.h"
#include "NamedPipe.h"
#include "TestMain.h"

#include "core/FileKind.h"
#include "image/CompressionTask.h"
#include "image/FileAddWorker.h"
#include "image/ImageCompressWorker.h"
#include "image/ImageConverter.h"
#include "image/ImageFileReader.h"
#include "core/SvgSanitizer.h"
#include "image/Thumbnail.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

namespace {

// A red drawing with a reference in the middle; the referenced picture is pure green.
QByteArray drawingWith(const QString& reference)
{
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
               "width=\"40\" height=\"40\">"
               "<rect width=\"40\" height=\"40\" fill=\"#ff0000\"/>%1</svg>")
        .arg(reference)
        .toUtf8();
}

int greenPixels(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            count += (qGreen(p) > 150 && qRed(p) < 100) ? 1 : 0;
        }
    }
    return count;
}

QImage convertedPixels(const QString& file)
{
    ImageConverter converter;
    if (!converter.initialize() || !converter.loadImage(file))
        return QImage();
    return converter.toQImage();
}

}  // namespace

class HostileSvgTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_green;  // the local picture a drawing may try to pull in
    QString m_fifo;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString writeDrawing(const QString& name, const QString& reference)
    {
        const QString file = path(name);
        fixtures::writeBytes(file, drawingWith(reference));
        return file;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ImageConverter::initializeLibrary();
        m_green = path("green.png");
        QVERIFY(fixtures::magick({"-size", "40x40", "xc:#00ff00", m_green}));
        m_fifo = path("pipe");
        QVERIFY(fixtures::makeFifo(m_fifo));
    }

    void cleanupTestCase() { ImageConverter::terminateLibrary(); }

    void outsideReferencesAreNotDrawn_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("name");
        const QString image =
            QStringLiteral("<image x=\"0\" y=\"0\" width=\"40\" height=\"40\" %1/>");
        QTest::newRow("xlink:href path") << image.arg("xlink:href=\"" + m_green + "\"") << "a.svg";
        QTest::newRow("href path") << image.arg("href=\"" + m_green + "\"") << "b.svg";
        QTest::newRow("file URL") << image.arg("xlink:href=\"file://" + m_green + "\"") << "c.svg";
        QTest::newRow("relative path") << image.arg("xlink:href=\"green.png\"") << "d.svg";
        QTest::newRow("ImageMagick coder prefix")
            << image.arg("xlink:href=\"png:" + m_green + "\"") << "e.svg";
        QTest::newRow("pattern from a file")
            << QStringLiteral("<rect width=\"40\" height=\"40\" style=\"fill:url(%1#p)\"/>")
                   .arg(m_green)
            << "f.svg";
        QTest::newRow("drawing named like a PNG")
            << image.arg("xlink:href=\"" + m_green + "\"") << "g.png";
        // A nested drawing in a data: URI would bring its own references back in.
        const QByteArray nested = drawingWith(image.arg("xlink:href=\"" + m_green + "\""));
        QTest::newRow("drawing inside a data URI")
            << image.arg("xlink:href=\"data:image/svg+xml;base64,"
                         + QString::fromLatin1(nested.toBase64()) + "\"")
            << "h.svg";
    }

    void outsideReferencesAreNotDrawn()
    {
        QFETCH(QString, reference);
        QFETCH(QString, name);
        const QString file = writeDrawing(name, reference);

        const QImage converted = convertedPixels(file);
        QCOMPARE(converted.size(), QSize(40, 40));
        QCOMPARE(greenPixels(converted), 0);

        const QImage shown = ImageFileReader::read(file);
        QCOMPARE(shown.size(), QSize(40, 40));
        QCOMPARE(greenPixels(shown), 0);
        QCOMPARE(greenPixels(generateThumbnail(file, 50, 50)), 0);
    }

    // A picture carried inside the drawing is still drawn, by both renderers.
    void embeddedPicturesAreDrawn()
    {
        const QString green = QString::fromLatin1(fixtures::readBytes(m_green).toBase64());
        const QString file = writeDrawing("embedded.svg",
                                          "<image x=\"0\" y=\"0\" width=\"40\" height=\"40\" "
                                          "xlink:href=\"data:image/png;base64,"
                                              + green + "\"/>");
        QVERIFY(greenPixels(convertedPixels(file)) > 1000);
        QVERIFY(greenPixels(ImageFileReader::read(file)) > 1000);
    }

    // A drawing that names a FIFO converts without it, on a conversion thread, at once.
    void referencedFifoDoesNotBlock()
    {
        CompressionTask task;
        task.row = 0;
        task.inputPath = writeDrawing("fifo.svg",
                                      "<image x=\"0\" y=\"0\" width=\"40\" height=\"40\" "
                                      "xlink:href=\""
                                          + m_fifo + "\"/>");
        task.outputPath = path("out/fifo.png");
        task.scale = 1.0;
        task.quality = 80;
        QList<bool> results;
        setCompressTaskQueue({task});
        ImageCompressWorker worker(0);
        connect(&worker, &ImageCompressWorker::compressionFinished, this,
                [&results](int, bool ok) { results << ok; });
        worker.start();
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 30000);
        QVERIFY(worker.wait(10000));
        clearCompressTaskQueue();
        QCOMPARE(results.first(), true);
        QCOMPARE(ImageFileReader::size(task.outputPath), QSize(40, 40));

        // Qt's renderer, behind thumbnails and previews, would open the FIFO and wait for a
        // writer; it runs on a thread of its own here so that a block fails the test.
        QImage shown;
        QScopedPointer<QThread> reader(
            QThread::create([&] { shown = ImageFileReader::read(task.inputPath); }));
        reader->start();
        QVERIFY(reader->wait(30000));
        QCOMPARE(shown.size(), QSize(40, 40));
    }

    // A FIFO given as the input file: refused at once by the conversion, the file-add thread
    // and the readers, with a reason that says what it is.
    void fifoAsInputIsRefused()
    {
        QVERIFY(isSpecialFile(m_fifo));
        QVERIFY(!isRegularFile(m_fifo));
        QVERIFY(!ImageFileReader::size(m_fifo).isValid());
        QVERIFY(ImageFileReader::read(m_fifo).isNull());

        ImageConverter converter;
        QVERIFY(converter.initialize());
        QVERIFY(!converter.loadImage(m_fifo));
        QCOMPARE(converter.lastError(), QStringLiteral("读取图片失败：不是普通文件"));

        FileAddWorker adder;
        QSignalSpy files(&adder, &FileAddWorker::fileProcessed);
        QSignalSpy done(&adder, &FileAddWorker::finished);
        adder.setFiles({m_fifo});
        adder.start();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
        QVERIFY(adder.wait(5000));
        QCOMPARE(files.count(), 1);

        CompressionTask task;
        task.row = 0;
        task.inputPath = m_fifo;
        task.outputPath = path("out/pipe.png");
        task.scale = 1.0;
        task.maxRetries = 0;
        QStringList errors;
        setCompressTaskQueue({task});
        ImageCompressWorker worker(0);
        connect(&worker, &ImageCompressWorker::compressionFailed, this,
                [&errors](int, const QString& error) { errors << error; });
        worker.start();
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 30000);
        QVERIFY(worker.wait(10000));
        clearCompressTaskQueue();
        QVERIFY2(errors.first().endsWith(QStringLiteral("不是普通文件")),
                 qPrintable(errors.first()));
    }

    // What stays of a drawing: its own content, links inside it and pictures it carries.
    void sanitizedDocumentKeepsWhatIsInside()
    {
        QString error;
        const QByteArray kept = SvgSanitizer::selfContained(
            "<!DOCTYPE svg [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
            "<?xml-stylesheet href=\"/x.css\"?><style>@import url(/x.css);</style>"
            "<defs><linearGradient id=\"g\"/></defs><use xlink:href=\"#g\"/>"
            "<rect style=\"fill:url(#g)\" width=\"1\" height=\"1\"/><text>&secret;hi</text></svg>",
            &error);
        QVERIFY2(!kept.isEmpty(), qPrintable(error));
        QVERIFY(kept.contains("xlink:href=\"#g\""));
        QVERIFY(kept.contains("fill:url(#g)"));
        QVERIFY(kept.contains("xmlns:xlink=\"http://www.w3.org/1999/xlink\""));
        QVERIFY(kept.contains(">hi</text>"));
        QVERIFY(!kept.contains("ENTITY"));
        QVERIFY(!kept.contains("x.css"));
        QVERIFY(SvgSanitizer::selfContained("<svg><rect></svg>", &error).isEmpty());
        QVERIFY(error.startsWith(QStringLiteral("SVG 文件无法解析")));
    }
};

VEXTORA_GUI_TEST_MAIN(HostileSvgTest)
#include "tst_hostilesvg.moc"
