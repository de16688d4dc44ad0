// The thumbnail disk cache and the decoding of downloaded image bodies, with the real
// ImageMagick for the formats the framework cannot read.

#include "CompressedBytes.h"
#include "HostileSvg.h"
#include "NamedPipe.h"
#include "TestMain.h"
#include "account/RemoteImageDecoder.h"
#include "account/ThumbnailCache.h"
#include "image/ImageConverter.h"
#include "ImageFixtures.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

QStringList previewTemporaries()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("img_preview_*")}, QDir::Files);
}

// The 40 x 30 red picture of bodyOf(), as decoded.
bool isRedPicture(const QImage& image)
{
    return image.size() == QSize(40, 30) && qRed(image.pixel(20, 15)) > 200
        && qGreen(image.pixel(20, 15)) < 60;
}

}  // namespace

class ThumbnailCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cacheFileIsNamedByTheUrlsMd5();
    void storedPicturesComeBackAsJpeg();
    void missingOrBrokenCacheFilesGiveNothing();
    void decodeChoosesItsRoute_data();
    void decodeChoosesItsRoute();
    void fallbackNeverTouchesAnotherDecodesFile();
    void cachedTiffAfterAnImageMagickRead();
    void downloadedTiffAfterAnImageMagickRead_data();
    void downloadedTiffAfterAnImageMagickRead();
    void svgBodiesAreDrawnFromTheDocumentAlone_data();
    void svgBodiesAreDrawnFromTheDocumentAlone();

private:
    QByteArray bodyOf(const QString& format);
    void readTiffThroughImageMagick();
    QTemporaryDir work;
    QHash<QString, QByteArray> bodies;
};

void ThumbnailCacheTest::initTestCase()
{
    ImageConverter::initializeLibrary();
    QVERIFY(work.isValid());
}

void ThumbnailCacheTest::cleanupTestCase()
{
    ImageConverter::terminateLibrary();
}

// A 40 x 30 red picture in the given format, made by the ImageMagick command line.
QByteArray ThumbnailCacheTest::bodyOf(const QString& format)
{
    if (!bodies.contains(format)) {
        const QString path = work.filePath(QStringLiteral("red.") + format);
        if (!fixtures::magick({"-size", "40x30", "xc:red", path}))
            return {};
        bodies.insert(format, fixtures::readBytes(path));
    }
    return bodies.value(format);
}

// Leaves libtiff's process-wide error handler, which ImageMagick's TIFF coder installs,
// pointing at an exception the library has freed again: a libtiff error raised afterwards
// on this thread through Qt's TIFF plug-in (a cut-short file) would abort the process.
void ThumbnailCacheTest::readTiffThroughImageMagick()
{
    QVERIFY(!bodyOf(QStringLiteral("tiff")).isEmpty());
    ImageConverter converter;
    QVERIFY(converter.initialize());
    QVERIFY2(converter.loadImage(work.filePath(QStringLiteral("red.tiff"))),
             qPrintable(converter.lastError()));
}

void ThumbnailCacheTest::cacheFileIsNamedByTheUrlsMd5()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/thumbnails");
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(ThumbnailCache::cacheDir(), folder);
    QVERIFY(QFileInfo(folder).isDir());

    const QString url = QStringLiteral("https://b.example/图/a.png");
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
    QCOMPARE(ThumbnailCache::cachePath(url),
             folder + QLatin1Char('/') + md5 + QStringLiteral(".jpg"));
    QVERIFY(ThumbnailCache::cachePath(QStringLiteral(" ") + url) != ThumbnailCache::cachePath(url));

    // The folder comes back when it is removed while the program runs.
    QVERIFY(QDir(folder).removeRecursively());
    ThumbnailCache::cachePath(url);
    QVERIFY(QFileInfo(folder).isDir());
}

void ThumbnailCacheTest::storedPicturesComeBackAsJpeg()
{
    QImage translucent(64, 48, QImage::Format_ARGB32);
    translucent.fill(QColor(0, 0, 255, 100));
    const QString url = QStringLiteral("https://b.example/t.png");
    QVERIFY(ThumbnailCache::store(url, translucent));

    const QByteArray stored = fixtures::readBytes(ThumbnailCache::cachePath(url));
    QVERIFY(stored.startsWith("\xFF\xD8"));
    const QImage back = ThumbnailCache::cachedImage(url);
    QCOMPARE(back.size(), QSize(64, 48));  // full size, not a thumbnail
    QVERIFY(!back.hasAlphaChannel());
}

void ThumbnailCacheTest::missingOrBrokenCacheFilesGiveNothing()
{
    QVERIFY(ThumbnailCache::cachedImage(QStringLiteral("https://b.example/never.png")).isNull());
    const QString url = QStringLiteral("https://b.example/broken.png");
    QVERIFY(fixtures::writeBytes(ThumbnailCache::cachePath(url), "not a picture"));
    QVERIFY(ThumbnailCache::cachedImage(url).isNull());
    QVERIFY(QFileInfo::exists(ThumbnailCache::cachePath(url)));  // ignored, not deleted

    // Whatever the name says, the content decides.
    const QString png = QStringLiteral("https://b.example/stored-as-png.png");
    QVERIFY(fixtures::writeBytes(ThumbnailCache::cachePath(png), bodyOf(QStringLiteral("png"))));
    QCOMPARE(ThumbnailCache::cachedImage(png).size(), QSize(40, 30));
}

void ThumbnailCacheTest::decodeChoosesItsRoute_data()
{
    QTest::addColumn<QString>("bodyFormat");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("decoded");
    QTest::newRow("png") << "png"
                         << "https://b.example/a.png" << true;
    QTest::newRow("png under another name") << "png"
                                            << "https://b.example/a.jpg" << true;
    QTest::newRow("heic through ImageMagick") << "heic"
                                              << "https://b.example/a.heic" << true;
    QTest::newRow("heic, upper-case suffix") << "heic"
                                             << "https://b.example/A.HEIC" << true;
    QTest::newRow("avif through ImageMagick") << "avif"
                                              << "https://b.example/a.avif" << true;
    QTest::newRow("heic behind a webp name") << "heic"
                                             << "https://b.example/a.webp" << true;
    QTest::newRow("heic, suffix not in the list") << "heic"
                                                  << "https://b.example/a.png" << false;
    QTest::newRow("heic, no suffix") << "heic"
                                     << "https://b.example/a" << false;
    QTest::newRow("tiff, by its signature") << "tiff"
                                            << "https://b.example/a.png" << true;
    QTest::newRow("cut-short tiff") << "tiff-cut"
                                    << "https://b.example/a.tif" << false;
    QTest::newRow("cut-short svgz") << "svgz-cut"
                                    << "https://b.example/a.svgz" << false;
    QTest::newRow("garbage named heic") << ""
                                        << "https://b.example/a.heic" << false;
    QTest::newRow("garbage named png") << ""
                                       << "https://b.example/a.png" << false;
}

void ThumbnailCacheTest::decodeChoosesItsRoute()
{
    QFETCH(QString, bodyFormat);
    QFETCH(QString, url);
    QFETCH(bool, decoded);
    QByteArray body = QByteArray("definitely not an image");
    if (bodyFormat == QLatin1String("tiff-cut"))
        body = bodyOf(QStringLiteral("tiff")).left(12);
    else if (bodyFormat == QLatin1String("svgz-cut"))
        body =
            fixtures::deflated(svgNamingLocalFiles(QString(), QString()), fixtures::Deflated::Gzip)
                .chopped(10);
    else if (!bodyFormat.isEmpty())
        body = bodyOf(bodyFormat);
    QVERIFY(!body.isEmpty());
    const QStringList before = previewTemporaries();

    const QImage image = RemoteImageDecoder::decode(body, url);
    QCOMPARE(!image.isNull(), decoded);
    if (decoded)
        QVERIFY(isRedPicture(image));
    QCOMPARE(previewTemporaries(), before);  // nothing left behind, on success or failure
}

void ThumbnailCacheTest::fallbackNeverTouchesAnotherDecodesFile()
{
    // Files of other decodes running at the same time, one for every millisecond of the
    // next few seconds: a name made of the time alone would land on one of them.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (qint64 ms = now - 100; ms < now + 4000; ++ms)
        QVERIFY(fixtures::writeBytes(
            QDir::tempPath() + QStringLiteral("/img_preview_%1.heic").arg(ms), "other"));
    const QStringList others = previewTemporaries();

    QVERIFY(!RemoteImageDecoder::decode(bodyOf(QStringLiteral("heic")),
                                        QStringLiteral("https://b.example/a.heic"))
                 .isNull());
    QVERIFY(
        RemoteImageDecoder::decode("garbage", QStringLiteral("https://b.example/b.heic")).isNull());

    QCOMPARE(previewTemporaries(), others);
    for (const QString& name : others)
        QCOMPARE(fixtures::readBytes(QDir::tempPath() + QLatin1Char('/') + name),
                 QByteArray("other"));
    for (const QString& name : others)
        QFile::remove(QDir::tempPath() + QLatin1Char('/') + name);
}

// A cache file holding a cut TIFF, whatever its name, gives no picture and the process
// lives on; a whole one still comes back.
void ThumbnailCacheTest::cachedTiffAfterAnImageMagickRead()
{
    readTiffThroughImageMagick();
    const QByteArray tiff = bodyOf(QStringLiteral("tiff"));
    const QString cut = QStringLiteral("https://b.example/cut-tiff.png");
    QVERIFY(fixtures::writeBytes(ThumbnailCache::cachePath(cut), tiff.left(64)));
    QVERIFY(ThumbnailCache::cachedImage(cut).isNull());

    const QString whole = QStringLiteral("https://b.example/whole-tiff.png");
    QVERIFY(fixtures::writeBytes(ThumbnailCache::cachePath(whole), tiff));
    QVERIFY(isRedPicture(ThumbnailCache::cachedImage(whole)));
}

void ThumbnailCacheTest::downloadedTiffAfterAnImageMagickRead_data()
{
    QTest::addColumn<int>("keep");  // bytes of the TIFF body kept; 0: all of them
    QTest::addColumn<QString>("url");
    QTest::newRow("cut, tif name") << 64 << "https://b.example/a.tif";
    QTest::newRow("cut, png name") << 64 << "https://b.example/a.png";
    QTest::newRow("cut, no suffix") << 64 << "https://b.example/a";
    QTest::newRow("whole, tif name") << 0 << "https://b.example/a.tif";
    QTest::newRow("whole, png name") << 0 << "https://b.example/a.png";
}

// A downloaded TIFF body on the same thread: a cut one gives a null image and the process
// lives on, a whole one gives its picture.
void ThumbnailCacheTest::downloadedTiffAfterAnImageMagickRead()
{
    QFETCH(int, keep);
    QFETCH(QString, url);
    readTiffThroughImageMagick();
    const QByteArray tiff = bodyOf(QStringLiteral("tiff"));
    const QByteArray body = keep == 0 ? tiff : tiff.left(keep);

    const QImage image = RemoteImageDecoder::decode(body, url);
    if (keep == 0)
        QVERIFY(isRedPicture(image));
    else
        QVERIFY(image.isNull());
}

void ThumbnailCacheTest::svgBodiesAreDrawnFromTheDocumentAlone_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("url");
    QTest::newRow("UTF-8") << "utf-8"
                           << "https://b.example/a.svg";
    QTest::newRow("blank lines, no declaration") << "blanks"
                                                 << "https://b.example/a.png";
    QTest::newRow("UTF-16 with a byte order mark") << "utf-16"
                                                   << "https://b.example/a";
    QTest::newRow("gzip-compressed (svgz)") << "gzip"
                                            << "https://b.example/a.svgz";
    // ImageMagick takes it for SVG by its content, whatever the name says.
    QTest::newRow("behind a webp name") << "utf-8"
                                        << "https://b.example/a.webp";
}

// An SVG body names a FIFO and a local picture: decoding ends at once and draws only what the
// document itself holds, whichever way the body is written.
void ThumbnailCacheTest::svgBodiesAreDrawnFromTheDocumentAlone()
{
    QFETCH(QString, encoding);
    QFETCH(QString, url);
    const QString fifo = work.filePath(QStringLiteral("named-pipe"));
    if (!fixtures::isFifo(fifo))
        QVERIFY(fixtures::makeFifo(fifo));
    QVERIFY(!bodyOf(QStringLiteral("png")).isEmpty());
    QByteArray body = svgNamingLocalFiles(fifo, work.filePath(QStringLiteral("red.png")));
    if (encoding == QLatin1String("blanks")) {
        body = "\n\n   " + body.mid(body.indexOf("<svg"));
    } else if (encoding == QLatin1String("utf-16")) {
        const QString text = QString::fromUtf8(body);
        body = QByteArray("\xff\xfe")
            + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    } else if (encoding == QLatin1String("gzip")) {
        body = fixtures::deflated(body, fixtures::Deflated::Gzip);
    }
    const fixtures::PipeRelease unblocker(fifo, 3000, fixtures::PipeRelease::Repeat::Always);
    QElapsedTimer clock;
    clock.start();
    const QImage image = RemoteImageDecoder::decode(body, url);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(image.size(), QSize(80, 60));
    QVERIFY(qBlue(image.pixel(40, 30)) > 200 && qRed(image.pixel(40, 30)) < 60);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x)
            QVERIFY(qRed(rgb.pixel(x, y)) < 128);
    }
    QVERIFY(fixtures::isFifo(fifo));
}

VEXTORA_GUI_TEST_MAIN(ThumbnailCacheTest)
#include "tst_thumbnailcache.moc"
