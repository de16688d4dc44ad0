// PNGs the batch decodes with libpng itself, outside the library's PNG lock, must be
// written exactly as when the library reads them; every other PNG is left to the library.
#include "image/ImageConverter.h"
#include "image/MagickCompat.h"
#include "image/PngDirectReader.h"

#include "ImageFixtures.h"
#include "MagickPicture.h"
#include "TestMain.h"

#include <QTemporaryDir>

namespace {

// One fixture file name, and whether PngDirectReader::read is expected to accept it.
struct PngKind
{
    const char* name;
    bool decodedDirectly;
};

// The 16-bit truecolour kinds are decoded directly; the others keep the library's reader.
const PngKind kKinds[] = {
    {"deep.png", true},        {"deep-alpha.png", true},    {"rgb8.png", false},
    {"alpha8.png", false},     {"palette.png", false},      {"gray16.png", false},
    {"interlaced.png", false}, {"linear-gamma.png", false}, {"exif.png", false},
};

// Returns an empty array when the file cannot be opened, so two outputs that were never written
// compare equal.
QByteArray contentOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class PngDirectDecodeTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    bool makeKinds()
    {
        const QString photo = path("photo.png");
        const QString size = QStringLiteral("90x60");
        // A gradient used as opacity, placed between the source and the output name, gives
        // deep-alpha.png and alpha8.png their alpha channels.
        const QStringList alphaMask = {"(",           "-size",     size,  "gradient:gray20-white",
                                       ")",           "-alpha",    "off", "-compose",
                                       "CopyOpacity", "-composite"};
        // Every kind starts from one 16-bit plasma photo. The && chain stops at the first step
        // that fails, so a false result leaves the later files unmade.
        return fixtures::magick(
                   {"-seed", "5", "-size", size, "plasma:fractal", "-depth", "16", photo})
            && fixtures::magick({photo, "PNG48:" + path("deep.png")})
            && fixtures::magick(QStringList{photo} + alphaMask
                                + QStringList{"PNG64:" + path("deep-alpha.png")})
            && fixtures::magick({photo, "PNG24:" + path("rgb8.png")})
            && fixtures::magick(QStringList{photo} + alphaMask
                                + QStringList{"PNG32:" + path("alpha8.png")})
            && fixtures::magick({photo, "-colors", "50", "PNG8:" + path("palette.png")})
            && fixtures::magick({photo, "-colorspace", "Gray", "-depth", "16", path("gray16.png")})
            && fixtures::magick({photo, "-interlace", "PNG", "PNG48:" + path("interlaced.png")})
            && fixtures::magick(
                   {photo, "-set", "gamma", "1.0", "PNG48:" + path("linear-gamma.png")})
            && withProfile(path("deep.png"), "exif", fixtures::exifWithOrientation(6),
                           path("exif.png"));
    }

    // Reads input, attaches the named profile and writes it to output. It returns false if the
    // read or the write fails.
    static bool withProfile(const QString& input, const char* name, const QByteArray& profile,
                            const QString& output)
    {
        MagickPicture picture;
        if (!picture.read(input))
            return false;
        picture.withProfile(name, profile);
        return picture.write(output);
    }

    // The batch's steps: load, reduce to pixels as the worker does, scale and write.
    static bool convert(const QString& input, const QString& output, double scale, bool direct)
    {
        ImageConverter converter;
        converter.setDirectPngDecode(direct);
        converter.setQuality(85);
        converter.setScale(scale);
        if (!converter.initialize() || !converter.loadImage(input))
            return false;
        // As the worker does, a format that writes the same pixels drops to pixels in place; any
        // other format goes through a QImage round trip.
        const bool reduced =
            ImageConverter::writesSamePixelsWithoutRoundTrip(QFileInfo(output).suffix())
            ? converter.dropToPixels()
            : converter.setImage(converter.toQImage());
        return reduced && converter.saveImage(output);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ImageConverter::initializeLibrary();
        QVERIFY(makeKinds());
    }

    void cleanupTestCase() { ImageConverter::terminateLibrary(); }

    void decodesOnlyTheKindsWhoseDetailsTheBatchDrops_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("decodedDirectly");
        for (const PngKind& kind : kKinds)
            QTest::newRow(kind.name) << QString::fromLatin1(kind.name) << kind.decodedDirectly;
        // Two inputs the direct reader must turn down. Their files are made inside the test
        // function, which is the only place they are needed.
        QTest::newRow("a JPEG") << "photo.jpg" << false;
        QTest::newRow("a truncated deep PNG") << "truncated.png" << false;
    }

    void decodesOnlyTheKindsWhoseDetailsTheBatchDrops()
    {
        QFETCH(QString, kind);
        QFETCH(bool, decodedDirectly);
        if (kind == "photo.jpg")
            QVERIFY(fixtures::magick({path("photo.png"), path("photo.jpg")}));
        if (kind == "truncated.png") {
            QFile file(path(kind));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Keeps the first 4000 bytes of deep.png. The QFile closes at the end of this block,
            // so the bytes are on disk before the reader opens the file.
            file.write(contentOf(path("deep.png")).left(4000));
        }
        // A fresh wand lets the test count what the reader left behind. A rejected file must leave
        // no picture, not even a partial one.
        MagickWand* wand = NewMagickWand();
        const bool read = PngDirectReader::read(wand, path(kind));
        const size_t pictures = MagickGetNumberImages(wand);
        // The wand is destroyed before the comparisons, since a failing QCOMPARE returns from the
        // function at once.
        DestroyMagickWand(wand);
        QCOMPARE(read, decodedDirectly);
        QCOMPARE(pictures, size_t(decodedDirectly ? 1 : 0));
    }

    void writesTheSameFilesAsTheLibrarysReader_data()
    {
        QTest::addColumn<QString>("format");
        // The rows are built from the same list of formats the converter offers for output.
        for (const QString& format : ImageConverter::supportedOutputFormats()) {
            // The AVIF encoder does not write the same file twice from the same pixels.
            if (format != "avif")
                QTest::newRow(qPrintable(format)) << format;
        }
    }

    void writesTheSameFilesAsTheLibrarysReader()
    {
        QFETCH(QString, format);
        QStringList differing;
        for (const PngKind& kind : kKinds) {
            // Each kind is written at full, half and quarter size, so the scaled writes are
            // compared too.
            for (const double scale : {1.0, 0.5, 0.25}) {
                // For example, format jpg, kind deep.png and scale 0.5 give the stem
                // jpg-deep.png-50 and the files jpg-deep.png-50-library.jpg and
                // jpg-deep.png-50-direct.jpg.
                const QString stem =
                    path(QStringLiteral("%1-%2-%3").arg(format, kind.name).arg(scale * 100));
                const QString byLibrary = stem + "-library." + format;
                const QString direct = stem + "-direct." + format;
                // A format the library cannot write here fails either way.
                const bool written = convert(path(kind.name), byLibrary, scale, false);
                // Both readers must succeed or fail together for each kind and scale.
                QCOMPARE(convert(path(kind.name), direct, scale, true), written);
                // The files are compared byte for byte. When neither was written, both contents
                // are empty and count as equal.
                if (contentOf(byLibrary) != contentOf(direct))
                    differing << QStringLiteral("%1 at %2").arg(kind.name).arg(scale);
            }
        }
        // The failure message names every mismatch, for example "deep.png at 0.5".
        QVERIFY2(differing.isEmpty(), qPrintable(differing.join(", ")));
    }
};

VEXTORA_GUI_TEST_MAIN(PngDirectDecodeTest)
#include "tst_pngdirectdecode.moc"
