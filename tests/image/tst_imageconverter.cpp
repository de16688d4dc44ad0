// ImageConverter on real pictures that ImageMagick itself writes for each test.
#include "image/ImageConverter.h"
#include "image/MagickCompat.h"

#include "MagickPicture.h"
#include "TestMain.h"

#include <QTemporaryDir>

#include <limits>

namespace {

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);

} // namespace

class TestImageConverter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The converter's whole chain as a batch run uses it.
    bool convert(const QString& input, const QString& output, int quality, double scale,
                 QString* error)
    {
        ImageConverter converter;
        const bool ok = converter.initialize() && converter.loadImage(input)
            && converter.setImage(converter.toQImage()) && (converter.setQuality(quality), true)
            && (converter.setScale(scale), true) && converter.saveImage(output);
        *error = converter.lastError();
        return ok;
    }

    // The picture as the converter hands it to the painter; the last error beside it.
    QImage loadedPixels(const QString& input, QString* error)
    {
        ImageConverter converter;
        QImage pixels;
        if (converter.initialize() && converter.loadImage(input))
            pixels = converter.toQImage();
        *error = converter.lastError();
        return pixels;
    }

    QString redBluePicture(const QString& name)
    {
        MagickPicture picture;
        picture.addFrame(20, 20, "red").addFrame(20, 20, "blue").joinSideBySide();
        return picture.write(path(name)) ? path(name) : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ImageConverter::initializeLibrary();
    }

    void cleanupTestCase() { ImageConverter::terminateLibrary(); }

    void resourceLimitsHoldAfterStart()
    {
        QCOMPARE(qint64(MagickGetResourceLimit(MemoryResource)), ImageConverter::MemoryLimitBytes);
        QCOMPARE(qint64(MagickGetResourceLimit(MapResource)), ImageConverter::MapLimitBytes);
        QCOMPARE(qint64(MagickGetResourceLimit(DiskResource)), qint64(0));
        // The program's own coder folder is a Windows arrangement only.
        QVERIFY(qEnvironmentVariableIsEmpty("MAGICK_CODER_MODULE_PATH"));
    }

    void formatLists()
    {
        QCOMPARE(ImageConverter::supportedOutputFormats(),
                 QStringList({"png", "jpg", "jpeg", "bmp", "tiff", "gif", "webp", "avif", "ico",
                              "svg"}));
        QCOMPARE(ImageConverter::supportedInputFormats(),
                 QStringList({"png", "jpg", "jpeg", "bmp", "tiff", "gif", "webp", "heic", "avif",
                              "ico", "svg"}));
    }

    void inputSuffixCheck_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("supported");
        QTest::newRow("png") << "png" << true;
        QTest::newRow("upper-case HEIC") << "HEIC" << true;
        QTest::newRow("JPG") << "JPG" << true;
        QTest::newRow("heif is not listed") << "heif" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("with dot") << ".png" << false;
        QTest::newRow("text") << "txt" << false;
    }

    void inputSuffixCheck()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, supported);
        QCOMPARE(ImageConverter::isSupportedInputFormat(suffix), supported);
    }

    void clamping_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("storedQuality");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("storedScale");
        QTest::newRow("above range") << 150 << 100 << 2.0 << 1.0;
        QTest::newRow("below range") << -5 << 0 << 0.05 << 0.1;
        QTest::newRow("within range") << 42 << 42 << 0.5 << 0.5;
        QTest::newRow("not a number")
            << 0 << 0 << std::numeric_limits<double>::quiet_NaN() << 0.1;
    }

    void clamping()
    {
        QFETCH(int, quality);
        QFETCH(int, storedQuality);
        QFETCH(double, scale);
        QFETCH(double, storedScale);
        ImageConverter converter;
        QCOMPARE(converter.quality(), 85);
        QCOMPARE(converter.scale(), 1.0);
        converter.setQuality(quality);
        converter.setScale(scale);
        QCOMPARE(converter.quality(), storedQuality);
        QCOMPARE(converter.scale(), storedScale);
    }

    void exifOrientationIsApplied()
    {
        MagickPicture picture;
        picture.addFrame(20, 20, "red").addFrame(20, 20, "blue").joinSideBySide();
        picture.withExifOrientation(RightTopOrientation);
        const QString input = path("rotated.jpg");
        QVERIFY(picture.write(input));
        MagickPicture check;
        QVERIFY(check.read(input));
        QCOMPARE(MagickGetImageOrientation(check.wand()), RightTopOrientation);

        QString error;
        const QImage image = loadedPixels(input, &error);
        QCOMPARE(error, QString());
        // Stored 40 × 20 with red on the left; shown turned a quarter clockwise.
        QCOMPARE(image.size(), QSize(20, 40));
        QVERIFY(isNear(image.pixel(10, 5), kRed));
        QVERIFY(isNear(image.pixel(10, 35), kBlue));
    }

    void cmykKeepsItsColours_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("jpeg") << "jpg";
        QTest::newRow("tiff") << "tiff";
    }

    void cmykKeepsItsColours()
    {
        QFETCH(QString, suffix);
        const QString input = path("cmyk." + suffix);
        MagickPicture picture;
        QVERIFY(picture.addFrame(16, 16, "red").toColourspace(CMYKColorspace).write(input));
        MagickPicture check;
        QVERIFY(check.read(input));
        QCOMPARE(MagickGetImageColorspace(check.wand()), CMYKColorspace);

        QString error;
        QVERIFY(isNear(loadedPixels(input, &error).pixel(8, 8), kRed));

        const QString output = path("cmyk-" + suffix + ".png");
        QVERIFY2(convert(input, output, 90, 1.0, &error), qPrintable(error));
        QVERIFY(isNear(QImage(output).pixel(8, 8), kRed));
    }

    void alphaSurvives()
    {
        const QString input = path("translucent.png");
        MagickPicture picture;
        QVERIFY(picture.addFrame(10, 10, "none").addFrame(10, 10, "#FF000080").joinSideBySide()
                    .write(input));

        QString error;
        const QImage pixels = loadedPixels(input, &error);
        QCOMPARE(qAlpha(pixels.pixel(5, 5)), 0);
        QVERIFY(isNear(pixels.pixel(15, 5), qRgba(255, 0, 0, 128), 2));

        const QString output = path("translucent-out.png");
        QVERIFY2(convert(input, output, 90, 1.0, &error), qPrintable(error));
        const QImage written(output);
        QVERIFY(written.hasAlphaChannel());
        QCOMPARE(qAlpha(written.pixel(5, 5)), 0);
        QVERIFY(isNear(written.pixel(15, 5), qRgba(255, 0, 0, 128), 2));
    }

    void unreadableFilesFail_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("errorStart");

        QTest::newRow("missing") << "missing.png" << QByteArray()
                                 << "读取图片失败：unable to open image `%1': No such file";
        QByteArray noise(3000, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        QTest::newRow("not a jpeg") << "noise.jpg" << noise
                                    << "读取图片失败：Not a JPEG file: starts with";
        QTest::newRow("empty file") << "empty.png" << QByteArray("") << "读取图片失败：";
        QTest::newRow("truncated png") << "truncated.png" << QByteArray("truncated")
                                       << "读取图片失败：";
        QTest::newRow("over the size limit") << "huge.jpg" << QByteArray("huge")
                                             << "读取图片失败：cache resources exhausted `%1'";
    }

    void unreadableFilesFail()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, errorStart);
        const QString input = path(fileName);
        if (content == "truncated") {
            MagickPicture picture;
            QVERIFY(picture.addFrame(200, 200, "plasma:").write(input));
            QVERIFY(writeAll(input, readAll(input).left(2000)));
        } else if (content == "huge") {
            // A real small JPEG whose frame header claims 10000 × 10000: the pixel
            // cache for that needs more than the process may use.
            MagickPicture picture;
            QVERIFY(picture.addFrame(16, 16, "gray").write(input));
            QByteArray jpeg = readAll(input);
            const int frame = jpeg.indexOf("\xff\xc0");
            QVERIFY(frame > 0);
            jpeg.replace(frame + 5, 4, QByteArray("\x27\x10\x27\x10", 4));
            QVERIFY(writeAll(input, jpeg));
        } else if (!content.isNull()) {
            QVERIFY(writeAll(input, content));
        }

        ImageConverter converter;
        QVERIFY(converter.initialize());
        QVERIFY(!converter.loadImage(input));
        const QString error = converter.lastError();
        QVERIFY2(error.startsWith(QString(errorStart).replace("%1", input)), qPrintable(error));
        // Even a reader that fails without a word leaves a reason behind.
        QVERIFY2(error.size() > QString("读取图片失败：").size(), qPrintable(error));
    }

    void writesTheFormatOfTheSuffix_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("png") << "out.png" << QByteArray("\x89PNG\r\n\x1a\n");
        QTest::newRow("jpg") << "out.jpg" << QByteArray("\xff\xd8\xff");
        QTest::newRow("upper-case JPG") << "OUT.JPG" << QByteArray("\xff\xd8\xff");
        QTest::newRow("jpeg") << "out.jpeg" << QByteArray("\xff\xd8\xff");
        QTest::newRow("bmp") << "out.bmp" << QByteArray("BM");
        QTest::newRow("tiff") << "out.tiff" << QByteArray("II*\0", 4);
        QTest::newRow("gif") << "out.gif" << QByteArray("GIF8");
        QTest::newRow("webp") << "out.webp" << QByteArray("RIFF");
        QTest::newRow("ico") << "out.ico" << QByteArray("\0\0\1\0", 4);
    }

    void writesTheFormatOfTheSuffix()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, signature);
        const QString input = redBluePicture("source.png");
        QVERIFY(!input.isEmpty());
        const QString output = path(fileName);
        QString error;
        QVERIFY2(convert(input, output, 90, 1.0, &error), qPrintable(error));
        QCOMPARE(readAll(output).left(signature.size()), signature);
        MagickPicture written;
        QVERIFY(written.read(output));
        QCOMPARE(MagickGetImageWidth(written.wand()), size_t(40));
        QCOMPARE(MagickGetImageHeight(written.wand()), size_t(20));
    }

    void qualityReachesTheJpeg_data()
    {
        QTest::addColumn<int>("quality");
        QTest::newRow("low") << 20;
        QTest::newRow("high") << 95;
    }

    void qualityReachesTheJpeg()
    {
        QFETCH(int, quality);
        const QString input = path("quality-source.png");
        MagickPicture picture;
        QVERIFY(picture.addFrame(64, 64, "plasma:").write(input));
        const QString output = path(QString("quality-%1.jpg").arg(quality));
        QString error;
        QVERIFY2(convert(input, output, quality, 1.0, &error), qPrintable(error));
        MagickPicture written;
        QVERIFY(written.read(output));
        QCOMPARE(int(MagickGetImageCompressionQuality(written.wand())), quality);
    }

    void scaleResizes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("written");
        QTest::newRow("half") << QSize(40, 20) << 0.5 << QSize(20, 10);
        QTest::newRow("whole") << QSize(40, 20) << 1.0 << QSize(40, 20);
        QTest::newRow("clamped to whole") << QSize(40, 20) << 3.0 << QSize(40, 20);
        QTest::newRow("truncated towards zero") << QSize(3, 3) << 0.5 << QSize(1, 1);
        QTest::newRow("too small to scale") << QSize(5, 5) << 0.1 << QSize(5, 5);
    }

    void scaleResizes()
    {
        QFETCH(QSize, source);
        QFETCH(double, scale);
        QFETCH(QSize, written);
        const QString input = path("scale-source.png");
        MagickPicture picture;
        QVERIFY(picture.addFrame(source.width(), source.height(), "red").write(input));
        const QString output = path("scaled.png");
        QString error;
        QVERIFY2(convert(input, output, 90, scale, &error), qPrintable(error));
        QCOMPARE(QImage(output).size(), written);
    }

    void animationBecomesItsFirstFrame()
    {
        const QString input = path("animated.gif");
        MagickPicture picture;
        picture.addFrame(12, 12, "red").addFrame(12, 12, "blue").addFrame(12, 12, "lime");
        QVERIFY(picture.write(input, true));

        ImageConverter converter;
        QVERIFY(converter.initialize());
        QVERIFY(converter.loadImage(input));
        const QImage first = converter.toQImage();
        QVERIFY(isNear(first.pixel(6, 6), kRed));
        QVERIFY(converter.setImage(first));
        const QString output = path("animated-out.gif");
        QVERIFY(converter.saveImage(output));
        MagickPicture written;
        QVERIFY(written.read(output));
        QCOMPARE(MagickGetNumberImages(written.wand()), size_t(1));
    }

    void operationsNeedAWand()
    {
        ImageConverter converter;
        QVERIFY(!converter.loadImage(path("any.png")));
        QCOMPARE(converter.lastError(), QString("MagickWand未初始化"));
        QVERIFY(converter.toQImage().isNull());
        QCOMPARE(converter.lastError(), QString("MagickWand为空"));
        QVERIFY(!converter.setImage(QImage(4, 4, QImage::Format_RGB32)));
        QCOMPARE(converter.lastError(), QString("MagickWand未初始化"));
        QVERIFY(!converter.saveImage(path("any.png")));
        QCOMPARE(converter.lastError(), QString("MagickWand未初始化"));
        QVERIFY(converter.qImageToWand(QImage()) == nullptr);
        QCOMPARE(converter.lastError(), QString("QImage为空"));

        QVERIFY(converter.initialize());
        QVERIFY(converter.initialize());
        QVERIFY(!converter.setImage(QImage()));
        QCOMPARE(converter.lastError(), QString("QImage为空"));
        // An empty wand has no pixels to export: a null picture and the library's reason.
        QVERIFY(converter.toQImage().isNull());
        QVERIFY2(converter.lastError().startsWith("导出像素数据失败：wand contains no images"),
                 qPrintable(converter.lastError()));
        converter.releaseWand();
        QVERIFY(!converter.saveImage(path("any.png")));
        QCOMPARE(converter.lastError(), QString("MagickWand未初始化"));
    }

    void writeFailuresCarryTheLibraryText_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errorStart");
        QTest::newRow("folder is a file") << "blocker/out.png"
                                          << "保存图片失败：";
        QTest::newRow("unknown format") << "out.unknownformat" << "设置输出格式失败：";
    }

    void writeFailuresCarryTheLibraryText()
    {
        QFETCH(QString, output);
        QFETCH(QString, errorStart);
        QVERIFY(writeAll(path("blocker"), "a file where a folder is expected"));
        const QString input = redBluePicture("write-source.png");
        QString error;
        QVERIFY(!convert(input, path(output), 90, 1.0, &error));
        QVERIFY2(error.startsWith(QString(errorStart).replace("%1", path(output))), qPrintable(error));
        QVERIFY2(error.size() > errorStart.size(), qPrintable(error));
    }

    void picturesBecomeNewWands()
    {
        QImage source(3, 2, QImage::Format_ARGB32);
        source.fill(qRgba(0, 0, 255, 255));
        source.setPixel(0, 0, qRgba(255, 0, 0, 64));
        ImageConverter converter;
        MagickWand* wand = converter.qImageToWand(source);
        QVERIFY(wand);
        const QImage back = converter.wandToQImage(wand);
        DestroyMagickWand(wand);
        QCOMPARE(back.size(), QSize(3, 2));
        QCOMPARE(back.format(), QImage::Format_RGBA8888);
        QCOMPARE(back.pixel(0, 0), qRgba(255, 0, 0, 64));
        QCOMPARE(back.pixel(2, 1), qRgba(0, 0, 255, 255));
    }
};

VEXTORA_GUI_TEST_MAIN(TestImageConverter)
#include "tst_imageconverter.moc"
