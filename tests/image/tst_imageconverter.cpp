// ImageConverter on real pictures that ImageMagick itself writes for each test.
#include "image/ImageConverter.h"
#include "image/MagickCompat.h"

#include "ImageFixtures.h"
#include "MagickPicture.h"
#include "TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <limits>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kMidBlue = qRgb(0x33, 0x66, 0x99);

}  // namespace

// Each test makes its own pictures with ImageMagick inside a shared temporary folder, runs them
// through ImageConverter, and checks the result by reading files back with QImage or with a fresh
// wand.
class TestImageConverter : public QObject
{
    Q_OBJECT

private:
    // Lives for the whole run, so every file the tests write shares one folder; tests that count
    // folder entries work in subfolders of their own.
    QTemporaryDir m_dir;

    // Builds an absolute path inside the temporary folder; the file is not created here.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The converter's whole chain as a batch run uses it.
    bool convert(const QString& input, const QString& output, int quality, double scale,
                 QString* error)
    {
        // A fresh converter per call, so no wand or error text carries over between conversions.
        ImageConverter converter;
        // The steps are joined with && so the first failing step stops the rest; the comma
        // expressions make the quality and scale setters count as true and keep the chain going.
        // lastError is read either way, so a failure's reason reaches the caller.
        const bool ok = converter.initialize() && converter.loadImage(input)
            && converter.setImage(converter.toQImage()) && (converter.setQuality(quality), true)
            && (converter.setScale(scale), true) && converter.saveImage(output);
        *error = converter.lastError();
        // The caller passes error to QVERIFY2, so the library's reason appears in the test log.
        return ok;
    }

    // The picture as the converter hands it to the painter; the last error beside it.
    QImage loadedPixels(const QString& input, QString* error)
    {
        ImageConverter converter;
        QImage pixels;
        // On a failed initialize or load the picture stays null and only the error tells why.
        if (converter.initialize() && converter.loadImage(input))
            pixels = converter.toQImage();
        *error = converter.lastError();
        return pixels;
    }

    // Two 20 × 20 frames joined side by side make one 40 × 20 picture, red on the left half and
    // blue on the right. The tests check the colours at x 5 and x 35 against that layout.
    QString redBluePicture(const QString& name)
    {
        MagickPicture picture;
        picture.addFrame(20, 20, "red").addFrame(20, 20, "blue").joinSideBySide();
        // An empty string marks a failed write, which each caller checks with isEmpty before
        // converting.
        return picture.write(path(name)) ? path(name) : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The library is set up once for the whole run and torn down in cleanupTestCase, so
        // individual tests only call initialize on their converter.
        ImageConverter::initializeLibrary();
    }

    void cleanupTestCase() { ImageConverter::terminateLibrary(); }

    void resourceLimitsHoldAfterStart()
    {
        // The limits are read back from the library itself, so this fails if anything resets them
        // after initializeLibrary.
        QCOMPARE(qint64(MagickGetResourceLimit(MemoryResource)), ImageConverter::MemoryLimitBytes);
        QCOMPARE(qint64(MagickGetResourceLimit(MapResource)), ImageConverter::MapLimitBytes);
        // A disk limit of zero keeps the pixel cache from spilling to disk, which the
        // over-the-size-limit row of unreadableFilesFail depends on.
        QCOMPARE(qint64(MagickGetResourceLimit(DiskResource)), qint64(0));
        // The program's own coder folder is a Windows arrangement only.
        QVERIFY(qEnvironmentVariableIsEmpty("MAGICK_CODER_MODULE_PATH"));
    }

    void formatLists()
    {
        // QCOMPARE on lists also checks order. heic appears only among the inputs, so HEIC can be
        // read but not written.
        QCOMPARE(ImageConverter::supportedOutputFormats(),
                 QStringList(
                     {"png", "jpg", "jpeg", "bmp", "tiff", "gif", "webp", "avif", "ico", "svg"}));
        QCOMPARE(ImageConverter::supportedInputFormats(),
                 QStringList({"png", "jpg", "jpeg", "bmp", "tiff", "gif", "webp", "heic", "avif",
                              "ico", "svg"}));
    }

    void inputSuffixCheck_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("supported");
        // Rows show that the check ignores case, takes the suffix without its dot, and does not
        // treat heif as another name for heic.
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
        // Quality is held to 0 through 100 and scale to 0.1 through 1.0; a NaN scale ends up at
        // the lower bound 0.1, not at 1.0 and not as NaN.
        QTest::newRow("above range") << 150 << 100 << 2.0 << 1.0;
        QTest::newRow("below range") << -5 << 0 << 0.05 << 0.1;
        QTest::newRow("within range") << 42 << 42 << 0.5 << 0.5;
        QTest::newRow("not a number") << 0 << 0 << std::numeric_limits<double>::quiet_NaN() << 0.1;
    }

    void clamping()
    {
        QFETCH(int, quality);
        QFETCH(int, storedQuality);
        QFETCH(double, scale);
        QFETCH(double, storedScale);
        ImageConverter converter;
        // Defaults before any setter runs: quality 85 and scale 1.0.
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
        // The tag only marks how the picture should be shown; the stored pixels stay 40 × 20.
        picture.withExifOrientation(RightTopOrientation);
        const QString input = path("rotated.jpg");
        QVERIFY(picture.write(input));
        // Reading the file back first proves the fixture really carries the tag, so a later
        // failure points at the converter and not at the writer.
        MagickPicture check;
        QVERIFY(check.read(input));
        QCOMPARE(MagickGetImageOrientation(check.wand()), RightTopOrientation);

        QString error;
        const QImage image = loadedPixels(input, &error);
        QCOMPARE(error, QString());
        // Stored 40 × 20 with red on the left; shown turned a quarter clockwise.
        QCOMPARE(image.size(), QSize(20, 40));
        // After a quarter turn clockwise the left (red) half sits on top, so y 5 must be red and y
        // 35 blue.
        QVERIFY(isNear(image.pixel(10, 5), kRed));
        QVERIFY(isNear(image.pixel(10, 35), kBlue));
    }

    // Pictures the library decodes in another colour model than sRGB (CMYK; YCbCr for
    // HEIC and AVIF; linear RGB for a PNG of gamma 1) must reach the painter and the
    // output in their own colours. A mid-tone, since linear and sRGB share the extremes.
    void otherColourModelsKeepTheirColours_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("writtenModel");
        QTest::addColumn<int>("decodedModel");
        // writtenModel is what the fixture is converted to before writing; decodedModel is what
        // ImageMagick reports after reading the file back. HEIC and AVIF are written from sRGB yet
        // decode as YCbCr.
        QTest::newRow("cmyk jpeg") << "jpg" << int(CMYKColorspace) << int(CMYKColorspace);
        QTest::newRow("cmyk tiff") << "tiff" << int(CMYKColorspace) << int(CMYKColorspace);
        QTest::newRow("heic") << "heic" << int(sRGBColorspace) << int(YCbCrColorspace);
        QTest::newRow("avif") << "avif" << int(sRGBColorspace) << int(YCbCrColorspace);
        QTest::newRow("linear png") << "png" << int(RGBColorspace) << int(RGBColorspace);
    }

    void otherColourModelsKeepTheirColours()
    {
        QFETCH(QString, suffix);
        QFETCH(int, writtenModel);
        QFETCH(int, decodedModel);
        const QString input = path("colour-model." + suffix);
        MagickPicture picture;
        // The mid-tone #336699 is the same colour as kMidBlue, so the later checks compare against
        // what was written.
        QVERIFY(picture.addFrame(16, 16, "#336699")
                    .toColourspace(ColorspaceType(writtenModel))
                    .write(input));
        MagickPicture check;
        QVERIFY(check.read(input));
        // Confirms the library really decodes into the model under test, so the row exercises the
        // conversion path it names.
        QCOMPARE(int(MagickGetImageColorspace(check.wand())), decodedModel);

        QString error;
        const QImage loaded = loadedPixels(input, &error);
        // The failure message prints the actual pixel as hex ARGB, which shows which channel
        // drifted.
        QVERIFY2(isNear(loaded.pixel(8, 8), kMidBlue),
                 qPrintable(loaded.pixelColor(8, 8).name(QColor::HexArgb)));
        // A picture without alpha is opaque everywhere, not what memory happened to hold.
        QCOMPARE(loaded.convertToFormat(QImage::Format_RGB32).convertToFormat(loaded.format()),
                 loaded);

        const QString output = path("colour-model-" + suffix + ".png");
        // The same colour must survive the whole load, hand-over and save chain, not only the
        // load.
        QVERIFY2(convert(input, output, 90, 1.0, &error), qPrintable(error));
        QVERIFY(isNear(QImage(output).pixel(8, 8), kMidBlue));
    }

    void alphaSurvives()
    {
        const QString input = path("translucent.png");
        MagickPicture picture;
        // The left 10 × 10 half is fully transparent and the right half is red at alpha 0x80, so
        // the joined picture is 20 × 10 and x 5 and x 15 sample one half each.
        QVERIFY(picture.addFrame(10, 10, "none")
                    .addFrame(10, 10, "#FF000080")
                    .joinSideBySide()
                    .write(input));

        QString error;
        const QImage pixels = loadedPixels(input, &error);
        QCOMPARE(qAlpha(pixels.pixel(5, 5)), 0);
        QVERIFY(isNear(pixels.pixel(15, 5), qRgba(255, 0, 0, 128), 2));

        const QString output = path("translucent-out.png");
        QVERIFY2(convert(input, output, 90, 1.0, &error), qPrintable(error));
        const QImage written(output);
        // The output must keep an alpha channel, not just matching colours over an opaque
        // background.
        QVERIFY(written.hasAlphaChannel());
        QCOMPARE(qAlpha(written.pixel(5, 5)), 0);
        QVERIFY(isNear(written.pixel(15, 5), qRgba(255, 0, 0, 128), 2));
    }

    void unreadableFilesFail_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("errorStart");

        // A null content means no file is written at all, so the path really is missing; %1 is
        // later replaced by the full input path.
        QTest::newRow("missing") << "missing.png" << QByteArray()
                                 << "读取图片失败：unable to open image `%1': No such file";
        // Deterministic filler, so every run feeds the reader the same bytes. They do not start
        // like a JPEG, which the expected error text relies on.
        QByteArray noise(3000, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        QTest::newRow("not a jpeg")
            << "noise.jpg" << noise << "读取图片失败：Not a JPEG file: starts with";
        // QByteArray("") is empty but not null, so unlike the missing row this writes a file of
        // zero bytes.
        QTest::newRow("empty file") << "empty.png" << QByteArray("") << "读取图片失败：";
        // "truncated" and "huge" are markers, not file content; unreadableFilesFail builds real
        // files for them.
        QTest::newRow("truncated png")
            << "truncated.png" << QByteArray("truncated") << "读取图片失败：";
        QTest::newRow("over the size limit")
            << "huge.jpg" << QByteArray("huge") << "读取图片失败：cache resources exhausted `%1'";
    }

    void unreadableFilesFail()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, errorStart);
        const QString input = path(fileName);
        // A real 200 × 200 plasma PNG is written and then cut to its first 2000 bytes, so the
        // header is valid and the image data ends early.
        if (content == "truncated") {
            MagickPicture picture;
            QVERIFY(picture.addFrame(200, 200, "plasma:").write(input));
            QVERIFY(fixtures::writeBytes(input, fixtures::readBytes(input).left(2000)));
        } else if (content == "huge") {
            // A real small JPEG whose frame header claims 10000 × 10000: the pixel
            // cache for that needs more than the process may use.
            MagickPicture picture;
            QVERIFY(picture.addFrame(16, 16, "gray").write(input));
            QByteArray jpeg = fixtures::readBytes(input);
            // Finds the baseline start-of-frame marker; frame > 0 also rejects the case where it
            // is absent.
            const int frame = jpeg.indexOf("\xff\xc0");
            QVERIFY(frame > 0);
            // After the two marker bytes come a two-byte length and a one-byte precision, so frame
            // + 5 is where the two-byte height and then the two-byte width start; these four bytes
            // are replaced.
            jpeg.replace(frame + 5, 4, QByteArray("\x27\x10\x27\x10", 4));
            QVERIFY(fixtures::writeBytes(input, jpeg));
        } else if (!content.isNull()) {
            QVERIFY(fixtures::writeBytes(input, content));
        }

        ImageConverter converter;
        QVERIFY(converter.initialize());
        QVERIFY(!converter.loadImage(input));
        const QString error = converter.lastError();
        // The expected start is copied before replace, because replace changes the QString it is
        // called on.
        QVERIFY2(error.startsWith(QString(errorStart).replace("%1", input)), qPrintable(error));
        // Even a reader that fails without a word leaves a reason behind.
        QVERIFY2(error.size() > QString("读取图片失败：").size(), qPrintable(error));
    }

    void writesTheFormatOfTheSuffix_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("signature");
        // The standard leading bytes of each format, so the file's real format is checked and not
        // only its name. TIFF is expected in little-endian byte order.
        QTest::newRow("png") << "out.png" << QByteArray("\x89PNG\r\n\x1a\n");
        QTest::newRow("jpg") << "out.jpg" << QByteArray("\xff\xd8\xff");
        // An upper-case suffix must still choose the JPEG writer.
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
        // Only as many leading bytes as the signature has are compared.
        QCOMPARE(fixtures::readBytes(output).left(signature.size()), signature);
        MagickPicture written;
        QVERIFY(written.read(output));
        // Reading the output back with a wand shows the full 40 × 20 picture was written in each
        // format.
        QCOMPARE(MagickGetImageWidth(written.wand()), size_t(40));
        QCOMPARE(MagickGetImageHeight(written.wand()), size_t(20));
    }

    // Whatever the name holds, the file lands exactly where it was asked for.
    void writtenNameIsTheOneAskedFor_data()
    {
        QTest::addColumn<QString>("fileName");
        // Percent signs and square brackets have special meanings in ImageMagick file names, such
        // as frame-number patterns and sub-picture selection; each row checks the name is written
        // literally.
        QTest::newRow("percent and letter") << "50%off.png";
        QTest::newRow("frame number pattern") << "frame%d.jpg";
        QTest::newRow("padded pattern") << "p%03d.webp";
        QTest::newRow("doubled percent") << "100%%.png";
        QTest::newRow("brackets") << "shot[1].png";
    }

    void writtenNameIsTheOneAskedFor()
    {
        QFETCH(QString, fileName);
        const QString input = redBluePicture("name-source.png");
        QVERIFY(!input.isEmpty());
        // Each row gets its own folder named after its data tag, so entryList sees only this row's
        // file.
        QDir folder(path(QStringLiteral("names/") + QTest::currentDataTag()));
        QVERIFY(folder.mkpath("."));
        QString error;
        QVERIFY2(convert(input, folder.filePath(fileName), 90, 1.0, &error), qPrintable(error));
        // Exactly one file under exactly the given name: no expanded pattern and no second file.
        QCOMPARE(folder.entryList(QDir::Files), QStringList({fileName}));
        QCOMPARE(QImage(folder.filePath(fileName)).size(), QSize(40, 20));
    }

    // An earlier output is replaced in one step: its name never goes missing while the new
    // file is written, as the folder's own change notices show.
    void earlierOutputNameStaysDuringTheWrite()
    {
        const QString input = redBluePicture("source.png");
        QVERIFY(!input.isEmpty());
        const QString folder = path("replacing");
        QVERIFY(QDir().mkpath(folder));
        const QString output = folder + "/earlier-output.png";
        // A placeholder under the output name, which the conversion must replace.
        QVERIFY(fixtures::writeBytes(output, "the earlier output"));

        // Non-blocking, so the read loop below ends once the queued events run out instead of
        // waiting for more.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // The scope guard closes the descriptor on every exit, including a failed QVERIFY that
        // returns early.
        const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
        // The watch is added before the conversion, so every rename and deletion made while saving
        // is queued.
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(folder).constData(),
                                    IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)
                >= 0);
        QString error;
        QVERIFY2(convert(input, output, 90, 1.0, &error), qPrintable(error));

        const QByteArray outputName = QFile::encodeName(QFileInfo(output).fileName());
        QStringList outputGone;
        bool movedIntoPlace = false;
        // Aligned for inotify_event, because the loop reads events in place from this buffer.
        alignas(inotify_event) char buffer[64 * 1024];
        // read returns -1 when the queue is empty, which ends the loop.
        for (ssize_t length; (length = ::read(watch, buffer, sizeof(buffer))) > 0;) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // Each record is the fixed header followed by len bytes of padded name; the
                // pointer is advanced before any continue, so no record is read twice.
                at += sizeof(inotify_event) + event->len;
                // Events with no name concern the folder itself, and events for other names, such
                // as a helper file, are ignored.
                if (event->len == 0 || QByteArray(event->name) != outputName)
                    continue;
                // A deletion or a move away of the output name would mean it was briefly missing.
                if (event->mask & IN_DELETE)
                    outputGone << QStringLiteral("removed");
                if (event->mask & IN_MOVED_FROM)
                    outputGone << QStringLiteral("moved away");
                // A move onto the name shows the new file arrived by rename, which replaces it in
                // one step.
                if (event->mask & IN_MOVED_TO)
                    movedIntoPlace = true;
            }
        }
        QVERIFY2(outputGone.isEmpty(), qPrintable(outputGone.join(QStringLiteral(", "))));
        QVERIFY(movedIntoPlace);
        const QImage written(output);
        QCOMPARE(written.size(), QSize(40, 20));
        // Exact colour comparisons are possible because PNG is lossless.
        QCOMPARE(written.pixel(5, 10), kRed);
        QCOMPARE(written.pixel(35, 10), kBlue);
        // Hidden entries are listed too, so no leftover temporary file can go unseen.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"earlier-output.png"});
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
        // A plasma fill gives varied content rather than a flat colour.
        QVERIFY(picture.addFrame(64, 64, "plasma:").write(input));
        const QString output = path(QString("quality-%1.jpg").arg(quality));
        QString error;
        QVERIFY2(convert(input, output, quality, 1.0, &error), qPrintable(error));
        MagickPicture written;
        QVERIFY(written.read(output));
        // The quality is read back from the written JPEG, so it must match the requested value
        // exactly.
        QCOMPARE(int(MagickGetImageCompressionQuality(written.wand())), quality);
    }

    void scaleResizes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("written");
        // Written sizes follow source size times the clamped scale.
        QTest::newRow("half") << QSize(40, 20) << 0.5 << QSize(20, 10);
        QTest::newRow("whole") << QSize(40, 20) << 1.0 << QSize(40, 20);
        QTest::newRow("clamped to whole") << QSize(40, 20) << 3.0 << QSize(40, 20);
        // 3 × 0.5 is 1.5, which is cut down to 1.
        QTest::newRow("truncated towards zero") << QSize(3, 3) << 0.5 << QSize(1, 1);
        // 5 × 0.1 would give 0.5 and so a side of 0; in that case the picture keeps its full 5 × 5
        // size.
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

    // A file of several pictures becomes one: an animation's first frame, an icon's
    // largest size wherever it stands.
    void severalPicturesBecomeTheMainOne_data()
    {
        QTest::addColumn<QString>("fileName");
        // Each entry is split at the space and then at the x, so "48x48 blue" gives width 48,
        // height 48 and the colour name blue.
        QTest::addColumn<QStringList>("frames");  // "WxH colour" each, in file order
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("animation")
            << "animated.gif" << QStringList({"12x12 red", "12x12 blue", "12x12 lime"})
            << QSize(12, 12) << kRed;
        // The two icon rows hold the same frames in opposite order, so the largest frame must be
        // chosen by size and not by its position.
        QTest::newRow("icon, small size first")
            << "small-first.ico" << QStringList({"16x16 red", "48x48 blue"}) << QSize(48, 48)
            << kBlue;
        QTest::newRow("icon, large size first")
            << "large-first.ico" << QStringList({"48x48 blue", "16x16 red"}) << QSize(48, 48)
            << kBlue;
    }

    void severalPicturesBecomeTheMainOne()
    {
        QFETCH(QString, fileName);
        QFETCH(QStringList, frames);
        QFETCH(QSize, size);
        QFETCH(QRgb, colour);
        const QString input = path(fileName);
        MagickPicture picture;
        for (const QString& frame : frames) {
            const QStringList parts = frame.split(' ');
            const QStringList sides = parts.at(0).split('x');
            picture.addFrame(sides.at(0).toInt(), sides.at(1).toInt(), qPrintable(parts.at(1)));
        }
        // write's result is checked, so a fixture that fails to write stops the row here.
        QVERIFY(picture.write(input, true));

        ImageConverter converter;
        QVERIFY(converter.initialize());
        QVERIFY(converter.loadImage(input));
        const QImage main = converter.toQImage();
        QCOMPARE(main.size(), size);
        // Sampling the centre tells the frames apart, since each row's frames differ in colour.
        QVERIFY(isNear(main.pixel(size.width() / 2, size.height() / 2), colour));
        QVERIFY(converter.setImage(main));
        const QString output = path("main-" + fileName);
        QVERIFY(converter.saveImage(output));
        MagickPicture written;
        QVERIFY(written.read(output));
        // The saved file must hold a single picture, not every frame of the source.
        QCOMPARE(MagickGetNumberImages(written.wand()), size_t(1));
    }

    void operationsNeedAWand()
    {
        ImageConverter converter;
        // Before initialize, the load, hand-over and save operations each fail with the same
        // uninitialized message.
        QVERIFY(!converter.loadImage(path("any.png")));
        QCOMPARE(converter.lastError(), QString("MagickWand未初始化"));
        // toQImage reports an empty wand with a message of its own, unlike the other three.
        QVERIFY(converter.toQImage().isNull());
        QCOMPARE(converter.lastError(), QString("MagickWand为空"));
        QVERIFY(!converter.setImage(QImage(4, 4, QImage::Format_RGB32)));
        QCOMPARE(converter.lastError(), QString("MagickWand未初始化"));
        QVERIFY(!converter.saveImage(path("any.png")));
        QCOMPARE(converter.lastError(), QString("MagickWand未初始化"));
        // Converting a null QImage fails on the picture itself, without needing a wand.
        QVERIFY(converter.qImageToWand(QImage()) == nullptr);
        QCOMPARE(converter.lastError(), QString("QImage为空"));

        QVERIFY(converter.initialize());
        // A second initialize on the same converter also succeeds.
        QVERIFY(converter.initialize());
        // With a wand present, a null picture is now the reason given.
        QVERIFY(!converter.setImage(QImage()));
        QCOMPARE(converter.lastError(), QString("QImage为空"));
        // An empty wand has no pixels to export: a null picture and the library's reason.
        QVERIFY(converter.toQImage().isNull());
        QVERIFY2(converter.lastError().startsWith("导出像素数据失败：wand contains no images"),
                 qPrintable(converter.lastError()));
        // releaseWand brings the converter back to the uninitialized state, so the next save fails
        // as it did before initialize.
        converter.releaseWand();
        QVERIFY(!converter.saveImage(path("any.png")));
        QCOMPARE(converter.lastError(), QString("MagickWand未初始化"));
    }

    // A failed write names the step and the library's reason, leaves no file of its own
    // behind and keeps what was there before.
    void writeFailuresCarryTheLibraryText_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errorStart");
        QTest::addColumn<QByteArray>("earlier");
        // "blocker" is an ordinary file, so no folder can be created under it and the save step
        // fails.
        QTest::newRow("folder is a file") << "blocker/out.png"
                                          << "保存图片失败：" << QByteArray();
        // An unknown suffix already fails at the format step, before any write is attempted.
        QTest::newRow("unknown format") << "out.unknownformat"
                                        << "设置输出格式失败：" << QByteArray();
        // The 300 × 120 picture is wider than the ICO format allows.
        QTest::newRow("icon larger than the format allows")
            << "big.ico"
            << "保存图片失败：width or height exceeds limit `%1'" << QByteArray();
        // Same failure, but with an earlier file under the output name whose bytes must survive.
        QTest::newRow("icon over an earlier output")
            << "big.ico"
            << "保存图片失败：width or height exceeds limit `%1'"
            << QByteArray("an earlier output");
    }

    void writeFailuresCarryTheLibraryText()
    {
        QFETCH(QString, output);
        QFETCH(QString, errorStart);
        QFETCH(QByteArray, earlier);
        QDir folder(path(QStringLiteral("write-failures/") + QTest::currentDataTag()));
        QVERIFY(folder.mkpath("."));
        // The blocker is made in every row, so every row expects it in the folder listing.
        QVERIFY(
            fixtures::writeBytes(folder.filePath("blocker"), "a file where a folder is expected"));
        QStringList expectedFiles{"blocker"};
        if (!earlier.isEmpty()) {
            QVERIFY(fixtures::writeBytes(folder.filePath(output), earlier));
            expectedFiles << output;
        }
        const QString input = path("write-source.png");
        MagickPicture picture;
        QVERIFY(picture.addFrame(300, 120, "red").write(input));

        QString error;
        QVERIFY(!convert(input, folder.filePath(output), 90, 1.0, &error));
        QVERIFY2(error.startsWith(QString(errorStart).replace("%1", folder.filePath(output))),
                 qPrintable(error));
        // Text must follow the prefix, so a bare prefix with no library reason fails.
        QVERIFY2(error.size() > errorStart.size(), qPrintable(error));
        // Sorted to match entryList's QDir::Name ordering.
        expectedFiles.sort();
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedFiles);
        // Only when an earlier output existed are its bytes compared unchanged.
        if (!earlier.isEmpty())
            QCOMPARE(fixtures::readBytes(folder.filePath(output)), earlier);
    }

    void picturesBecomeNewWands()
    {
        // A 3 × 2 opaque blue picture with one translucent red corner, alpha 64.
        QImage source(3, 2, QImage::Format_ARGB32);
        source.fill(qRgba(0, 0, 255, 255));
        source.setPixel(0, 0, qRgba(255, 0, 0, 64));
        ImageConverter converter;
        // No initialize is called: qImageToWand builds a new wand from the picture alone. The
        // caller owns the returned wand and must destroy it.
        MagickWand* wand = converter.qImageToWand(source);
        QVERIFY(wand);
        const QImage back = converter.wandToQImage(wand);
        // Destroyed before the checks, so a failing QCOMPARE cannot leak it.
        DestroyMagickWand(wand);
        QCOMPARE(back.size(), QSize(3, 2));
        // The picture comes back as RGBA8888 whatever the input format was.
        QCOMPARE(back.format(), QImage::Format_RGBA8888);
        // The exact alpha of 64 returns with unchanged red, so the colour is not scaled by alpha
        // along the way.
        QCOMPARE(back.pixel(0, 0), qRgba(255, 0, 0, 64));
        QCOMPARE(back.pixel(2, 1), qRgba(0, 0, 255, 255));
    }

    // The raster formats are all written; SVG exactly when ImageMagick's own command line
    // writes an SVG file of a raster picture (it needs a tracing helper that may be missing,
    // and without it the writer reports success and writes nothing).
    void writableFormatsAreThoseReallyWritten()
    {
        for (const QString& format : ImageConverter::supportedOutputFormats()) {
            // svg is skipped here because whether it can be written depends on the installed
            // tools, tested below.
            if (format != QLatin1String("svg"))
                QVERIFY2(ImageConverter::canWriteFormat(format), qPrintable(format));
        }
        const QString png = m_dir.filePath(QStringLiteral("for-svg.png"));
        const QString svg = m_dir.filePath(QStringLiteral("from-png.svg"));
        QVERIFY(QImage(4, 4, QImage::Format_RGB32).save(png));
        QProcess convert;
        // Runs ImageMagick's convert program on the same kind of raster picture, as a reference
        // for what the installed library can do.
        convert.start(QStringLiteral("convert"), {png, svg});
        // Waits up to 60 seconds. If the program is missing or writes nothing, the size check
        // below yields false.
        QVERIFY(convert.waitForFinished(60000));
        const bool commandLineWritesSvg = QFileInfo(svg).size() > 0;
        // The answer must match the command line's result and must not depend on the suffix's
        // case.
        QCOMPARE(ImageConverter::canWriteFormat(QStringLiteral("svg")), commandLineWritesSvg);
        QCOMPARE(ImageConverter::canWriteFormat(QStringLiteral("SVG")), commandLineWritesSvg);

        // A save in a format the library does not write says so, instead of failing later.
        if (!commandLineWritesSvg) {
            ImageConverter converter;
            QVERIFY(converter.initialize());
            QVERIFY(converter.loadImage(png));
            // The save is refused at once with its own message, and the following check shows no
            // empty SVG file is left behind.
            QVERIFY(!converter.saveImage(m_dir.filePath(QStringLiteral("out.svg"))));
            QCOMPARE(converter.lastError(),
                     QStringLiteral("保存图片失败：图像库没有写出 SVG 文件"));
            QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("out.svg"))));
        }
    }
};

VEXTORA_GUI_TEST_MAIN(TestImageConverter)
#include "tst_imageconverter.moc"
