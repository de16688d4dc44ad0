// JPEGs decoded smaller for a scaled output: the same written size and orientation as a
// full decode, and a final resize that still has room to filter.
#include "image/CompressionTask.h"
#include "image/ImageCompressWorker.h"
#include "image/ImageConverter.h"
#include "image/JpegShrinkOnLoad.h"

#include "ImageFixtures.h"
#include "TestMain.h"

#include <QImageReader>
#include <QTemporaryDir>

namespace {

// Peak signal-to-noise ratio of two pictures as ImageMagick's compare measures it.
double psnr(const QString& a, const QString& b)
{
    QProcess compare;
    compare.start(QStringLiteral("compare"), {"-metric", "PSNR", a, b, "null:"});
    if (!compare.waitForFinished(60000))
        return 0.0;
    bool ok = false;
    const double value =
        QString::fromLatin1(compare.readAllStandardError()).trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

// Concentric rings whose frequency rises to the finest the picture can hold at its edge:
// any aliasing in a reduced copy shows as rings that are not there.
bool makeZonePlate(const QString& jpegPath, int width, int height)
{
    const QString pgm = jpegPath + ".pgm";
    QProcess python;
    python.start(qEnvironmentVariable("VEXTORA_PYTHON", "/usr/bin/python3"),
                 {"-c",
                  "import math,sys\n"
                  "w,h=int(sys.argv[1]),int(sys.argv[2]);k=math.pi/w\n"
                  "px=bytearray()\n"
                  "for j in range(h):\n"
                  "  dy=(j-h/2)**2\n"
                  "  px+=bytes(int(127.5+127.5*math.cos(k*((i-w/2)**2+dy))) for i in range(w))\n"
                  "open(sys.argv[3],'wb').write(b'P5 %d %d 255\\n'%(w,h)+px)\n",
                  QString::number(width), QString::number(height), pgm});
    return python.waitForFinished(60000) && python.exitCode() == 0
        && fixtures::magick({pgm, "-quality", "95", jpegPath});
}

}  // namespace

class ShrinkOnLoadTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The worker's chain for a conversion without a watermark.
    bool convert(const QString& input, const QString& output, double scale, bool shrink,
                 QSize* decoded = nullptr)
    {
        ImageConverter converter;
        converter.setShrinkOnLoad(shrink);
        converter.setScale(scale);
        converter.setQuality(95);
        if (!converter.initialize() || !converter.loadImage(input))
            return false;
        if (decoded)
            *decoded = converter.toQImage().size();
        return converter.dropToPixels() && converter.saveImage(output);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ImageConverter::initializeLibrary();
        QVERIFY(fixtures::makePhoto(path("photo.jpg"), 1600, 1067));
        QVERIFY(fixtures::magick({"-seed", "5", "-size", "1203x803", "plasma:fractal", "-blur",
                                  "0x1", "-quality", "92", path("odd.jpg")}));
        QVERIFY(fixtures::magick({path("odd.jpg"), "-colorspace", "CMYK", path("odd-cmyk.jpg")}));
        // Stored on its side (and mirrored for 5 and 7): written upright, sides swapped.
        for (const int orientation : {5, 6, 7, 8}) {
            const QString sideways = path(QStringLiteral("sideways-%1.jpg").arg(orientation));
            QVERIFY(fixtures::magick({path("odd.jpg"), "-rotate", "90", sideways}));
            QVERIFY(fixtures::tagExifOrientation(sideways, quint16(orientation)));
        }
        QVERIFY(makeZonePlate(path("zone.jpg"), 800, 600));
    }

    void cleanupTestCase() { ImageConverter::terminateLibrary(); }

    void decodeFactor_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<bool>("sideways");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("factor");
        QTest::newRow("unscaled") << QSize(3000, 2000) << false << 1.0 << 1;
        QTest::newRow("6 MP at half: a half would be the target itself")
            << QSize(3000, 2000) << false << 0.5 << 1;
        QTest::newRow("6 MP at a quarter") << QSize(3000, 2000) << false << 0.25 << 2;
        QTest::newRow("6 MP just over a quarter") << QSize(3000, 2000) << false << 0.26 << 1;
        QTest::newRow("6 MP at a tenth") << QSize(3000, 2000) << false << 0.1 << 4;
        QTest::newRow("12 MP at a quarter") << QSize(4000, 3000) << false << 0.25 << 2;
        QTest::newRow("sideways 12 MP at a quarter") << QSize(3000, 4000) << true << 0.25 << 2;
        QTest::newRow("large at a tenth") << QSize(8000, 6000) << false << 0.1 << 4;
        QTest::newRow("odd sides at a quarter") << QSize(1203, 803) << false << 0.25 << 2;
        QTest::newRow("too small to scale") << QSize(5, 5) << false << 0.1 << 1;
    }

    void decodeFactor()
    {
        QFETCH(QSize, stored);
        QFETCH(bool, sideways);
        QFETCH(double, scale);
        QFETCH(int, factor);
        QCOMPARE(JpegShrinkOnLoad::factorFor(stored, sideways, scale), factor);
        const QSize target = JpegShrinkOnLoad::scaledTarget(stored, scale);
        const QSize decoded = JpegShrinkOnLoad::decodedSize(stored, factor);
        QVERIFY(
            factor == 1
            || (decoded.width() >= 2 * target.width() && decoded.height() >= 2 * target.height()));
    }

    // Written exactly as large and as upright as from a full decode, and close to it.
    void writtenAsAFullDecodeWould_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("photo at a quarter") << "photo.jpg" << 0.25 << QSize(800, 534);
        QTest::newRow("photo at a tenth") << "photo.jpg" << 0.1 << QSize(400, 267);
        QTest::newRow("photo at half") << "photo.jpg" << 0.5 << QSize(1600, 1067);
        QTest::newRow("odd sides at a third") << "odd.jpg" << 0.33 << QSize(1203, 803);
        QTest::newRow("odd sides at a fifth") << "odd.jpg" << 0.2 << QSize(602, 402);
        QTest::newRow("CMYK at a quarter") << "odd-cmyk.jpg" << 0.25 << QSize(602, 402);
        for (const int orientation : {5, 6, 7, 8})
            QTest::newRow(qPrintable(QStringLiteral("orientation %1 at a fifth").arg(orientation)))
                << QStringLiteral("sideways-%1.jpg").arg(orientation) << 0.2 << QSize(402, 602);
    }

    void writtenAsAFullDecodeWould()
    {
        QFETCH(QString, input);
        QFETCH(double, scale);
        QFETCH(QSize, decoded);
        const QString stem = path(QString(QTest::currentDataTag()).replace(' ', '-'));
        QSize decodedSize;
        QVERIFY(convert(path(input), stem + "-shrunk.png", scale, true, &decodedSize));
        QVERIFY(convert(path(input), stem + "-full.png", scale, false));
        // The loaded picture is what the decoder delivered, not yet turned upright.
        QCOMPARE(decodedSize.transposed() == decoded ? decodedSize.transposed() : decodedSize,
                 decoded);
        const QSize written = QImageReader(stem + "-shrunk.png").size();
        QCOMPARE(written, QImageReader(stem + "-full.png").size());
        QVERIFY(!written.isEmpty());
        const double closeness = psnr(stem + "-shrunk.png", stem + "-full.png");
        QVERIFY2(closeness >= 40.0, qPrintable(QString::number(closeness)));
    }

    // Against ImageMagick's own Lanczos resize of the whole picture at a quarter: a photo
    // within 45 dB, and rings at the finest detail still clear of aliasing (decoding at
    // the written size itself gives about 26 dB there).
    void resizeKeepsItsQuality_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<double>("least");
        QTest::newRow("photo") << "photo.jpg" << 45.0;
        QTest::newRow("zone plate") << "zone.jpg" << 30.0;
    }

    void resizeKeepsItsQuality()
    {
        QFETCH(QString, input);
        QFETCH(double, least);
        const QString ours = path(input + "-ours.png");
        const QString theirs = path(input + "-lanczos.png");
        QVERIFY(convert(path(input), ours, 0.25, true));
        // The same size: ImageMagick's own percentage rounds where the converter truncates.
        const QSize written = QImageReader(ours).size();
        QVERIFY(fixtures::magick(
            {path(input), "-filter", "Lanczos", "-resize",
             QStringLiteral("%1x%2!").arg(written.width()).arg(written.height()), theirs}));
        const double quality = psnr(ours, theirs);
        QVERIFY2(quality >= least, qPrintable(QString::number(quality)));
    }

    // A watermark is painted on the whole picture, as ever: a mark of 80 x 40 at the top
    // left of a 1600 x 1200 JPEG written at a quarter covers about 20 x 10 of the output,
    // where a picture decoded at half its size would give it 40 x 20.
    void watermarkSeesTheWholePicture()
    {
        QVERIFY(fixtures::magick(
            {"-size", "1600x1200", "xc:white", "-quality", "95", path("white.jpg")}));
        QImage mark(80, 40, QImage::Format_ARGB32);
        mark.fill(Qt::red);
        QVERIFY(mark.save(path("mark.png")));
        CompressionTask task;
        task.inputPath = path("white.jpg");
        task.outputPath = path("marked.png");
        task.quality = 95;
        task.scale = 0.25;
        task.watermark.enabled = true;
        task.watermark.isTextWatermark = false;
        task.watermark.imagePath = path("mark.png");
        task.watermark.imageSize = 100;
        task.watermark.imageOpacity = 100;
        task.watermark.imagePosition = 0;
        setCompressTaskQueue({task});
        ImageCompressWorker worker(0);
        worker.start();
        QVERIFY(worker.wait(60000));
        clearCompressTaskQueue();
        const QImage written(path("marked.png"));
        QCOMPARE(written.size(), QSize(400, 300));
        const QRect area = fixtures::changedArea(written, qRgb(255, 255, 255));
        QVERIFY2(qAbs(area.width() - 20) <= 3 && qAbs(area.height() - 10) <= 3,
                 qPrintable(QStringLiteral("%1 x %2").arg(area.width()).arg(area.height())));
    }
};

VEXTORA_GUI_TEST_MAIN(ShrinkOnLoadTest)
#include "tst_shrinkonload.moc"
