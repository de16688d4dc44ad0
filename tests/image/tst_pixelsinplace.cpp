// A picture reduced to its pixels in place must be written as the round trip through a
// QImage writes it, format by format; where it would not be, the round trip stays.
#include "image/ImageConverter.h"
#include "image/MagickCompat.h"

#include "MagickPicture.h"
#include "TestMain.h"

#include <QTemporaryDir>

namespace {

const QStringList kPictureKinds = {"photo.jpg",    "sideways.jpg", "cmyk.jpg", "gray.jpg",
                                   "alpha.png",    "palette.gif",  "deep.png", "animated.gif",
                                   "jpeg-in.tiff", "profiled.jpg"};

// What a reader sees of a written file: size, depth, channels and every sample at 16 bits.
struct WrittenPicture
{
    QSize size;
    size_t depth = 0;
    bool alpha = false;
    QByteArray samples;

    bool operator==(const WrittenPicture& other) const
    {
        return size == other.size && depth == other.depth && alpha == other.alpha
            && samples == other.samples;
    }
};

WrittenPicture readWritten(const QString& file)
{
    MagickPicture picture;
    WrittenPicture written;
    if (!picture.read(file))
        return written;
    MagickWand* wand = picture.wand();
    MagickSetIteratorIndex(wand, 0);
    written.size = QSize(int(MagickGetImageWidth(wand)), int(MagickGetImageHeight(wand)));
    written.depth = MagickGetImageDepth(wand);
    written.alpha = MagickGetImageAlphaChannel(wand) != MagickFalse;
    MagickTransformImageColorspace(wand, sRGBColorspace);
    written.samples.resize(qsizetype(written.size.width()) * written.size.height() * 4 * 2);
    MagickExportImagePixels(wand, 0, 0, size_t(written.size.width()), size_t(written.size.height()),
                            "RGBA", ShortPixel, written.samples.data());
    return written;
}

}  // namespace

class PixelsInPlaceTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    bool makePictureKinds()
    {
        const QString photo = path("photo.jpg");
        const QString size = QStringLiteral("96x64");
        return fixtures::magick(
                   {"-seed", "3", "-size", size, "plasma:fractal", "-quality", "90", photo})
            && QFile::copy(photo, path("sideways.jpg"))
            && fixtures::tagExifOrientation(path("sideways.jpg"), 6)
            && fixtures::magick({photo, "-colorspace", "CMYK", path("cmyk.jpg")})
            && fixtures::magick({photo, "-colorspace", "Gray", path("gray.jpg")})
            && fixtures::magick({photo, "(", "-size", size, "gradient:gray20-white", ")", "-alpha",
                                 "off", "-compose", "CopyOpacity", "-composite",
                                 "PNG32:" + path("alpha.png")})
            && fixtures::magick({photo, "-colors", "40", path("palette.gif")})
            && fixtures::magick({"-size", size, "gradient:#102030-#f0e0d0", "-depth", "16",
                                 "PNG48:" + path("deep.png")})
            && fixtures::magick({"-size", "48x64", "xc:red", "-size", size, "plasma:", "-loop", "0",
                                 path("animated.gif")})
            && fixtures::magick(
                   {photo, "-compress", "JPEG", "-quality", "40", path("jpeg-in.tiff")})
            && makeProfiled(photo, path("profiled.jpg"));
    }

    // A photo as a camera or an editor leaves it: an Exif block, a colour profile, a comment.
    static bool makeProfiled(const QString& photo, const QString& output)
    {
        MagickPicture picture;
        if (!picture.read(photo))
            return false;
        picture.withProfile("icc", QByteArray(256, '\x11'));
        MagickCommentImage(picture.wand(), "from the camera");
        return picture.write(output) && fixtures::tagExifOrientation(output, 1);
    }

    bool convert(const QString& input, const QString& output, bool inPlace, QString* error)
    {
        ImageConverter converter;
        bool ok = converter.initialize() && converter.loadImage(input);
        if (ok)
            ok = inPlace ? converter.dropToPixels() : converter.setImage(converter.toQImage());
        converter.setQuality(90);
        converter.setScale(0.5);
        ok = ok && converter.saveImage(output);
        *error = converter.lastError();
        return ok;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ImageConverter::initializeLibrary();
        QVERIFY(makePictureKinds());
    }

    void cleanupTestCase() { ImageConverter::terminateLibrary(); }

    void sameWrittenPixelsOrTheRoundTripStays_data()
    {
        QTest::addColumn<QString>("format");
        for (const QString& format : ImageConverter::supportedOutputFormats())
            QTest::newRow(qPrintable(format)) << format;
    }

    // A listed format must write the same pixels both ways for every picture kind, each file
    // decoding to the same pixels twice. An unlisted one (AVIF) is always converted through
    // the round trip, so only its write outcome must agree: its two files may or may not
    // differ from build to build and run to run, and neither proves anything.
    void sameWrittenPixelsOrTheRoundTripStays()
    {
        QFETCH(QString, format);
        QStringList differing;
        QStringList unsteady;
        for (const QString& kind : kPictureKinds) {
            const QString stem = path(QStringLiteral("%1-%2").arg(format, kind.section('.', 0, 0)));
            const QString roundTrip = stem + "-round-trip." + format;
            const QString inPlace = stem + "-in-place." + format;
            // A format the library cannot write fails either way, with the same reason.
            QString roundTripError;
            QString inPlaceError;
            const bool roundTripWritten = convert(path(kind), roundTrip, false, &roundTripError);
            const bool inPlaceWritten = convert(path(kind), inPlace, true, &inPlaceError);
            QCOMPARE(inPlaceWritten, roundTripWritten);
            QCOMPARE(inPlaceError, roundTripError);
            if (!roundTripWritten)
                continue;
            // A file that does not decode to the same pixels twice shows nothing either way.
            const WrittenPicture expected = readWritten(roundTrip);
            const WrittenPicture written = readWritten(inPlace);
            if (!(readWritten(roundTrip) == expected) || !(readWritten(inPlace) == written))
                unsteady << kind;
            else if (!(written == expected))
                differing << kind;
        }
        if (!ImageConverter::writesSamePixelsWithoutRoundTrip(format))
            return;
        QVERIFY2(differing.isEmpty(),
                 qPrintable(QStringLiteral("differing: ") + differing.join(", ")));
        QVERIFY2(unsteady.isEmpty(),
                 qPrintable(QStringLiteral("not decoding the same twice: ") + unsteady.join(", ")));
    }

    // Nothing the source said about itself reaches the output: no Exif, colour profile
    // or comment, and a sideways photo is written upright without an orientation.
    void sourceDescriptionsAreDropped_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("outputSize");
        QTest::newRow("profiled jpg") << "profiled.jpg"
                                      << "jpg" << QSize(48, 32);
        QTest::newRow("profiled png") << "profiled.jpg"
                                      << "png" << QSize(48, 32);
        QTest::newRow("sideways jpg") << "sideways.jpg"
                                      << "jpg" << QSize(32, 48);
        QTest::newRow("sideways tiff") << "sideways.jpg"
                                       << "tiff" << QSize(32, 48);
    }

    void sourceDescriptionsAreDropped()
    {
        QFETCH(QString, input);
        QFETCH(QString, format);
        QFETCH(QSize, outputSize);
        const QString output = path(
            QStringLiteral("dropped-%1.%2").arg(QTest::currentDataTag(), format).replace(' ', '-'));
        QString error;
        QVERIFY2(convert(path(input), output, true, &error), qPrintable(error));
        MagickPicture written;
        QVERIFY(written.read(output));
        QVERIFY(written.profile("exif").isEmpty());
        QVERIFY(written.profile("icc").isEmpty());
        char* comment = MagickGetImageProperty(written.wand(), "comment");
        const QByteArray commentText(comment ? comment : "");
        if (comment)
            MagickRelinquishMemory(comment);
        QCOMPARE(commentText, QByteArray());
        const OrientationType orientation = MagickGetImageOrientation(written.wand());
        QVERIFY(orientation == UndefinedOrientation || orientation == TopLeftOrientation);
        QCOMPARE(MagickGetImageWidth(written.wand()), size_t(outputSize.width()));
        QCOMPARE(MagickGetImageHeight(written.wand()), size_t(outputSize.height()));
    }
};

VEXTORA_GUI_TEST_MAIN(PixelsInPlaceTest)
#include "tst_pixelsinplace.moc"
