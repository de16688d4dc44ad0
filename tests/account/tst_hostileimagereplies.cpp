// The uploaded-images page of the real window, offscreen, against a service that answers
// badly on purpose: image URLs that are not http(s), bodies that stall or never end, and
// SVG bodies that name files of this computer. Whatever a reply holds may fail its own row
// (thumbnail, preview, batch-download row) and nothing more: nothing local is opened or
// drawn, a coded body that does not end whole is never taken for a picture, and the window
// never waits.

#include <QApplication>

#include "AccountWindowTesting.h"
#include "CompressedBytes.h"
#include "HostileSvg.h"
#include "ImageFixtures.h"
#include "ImageListReplies.h"
#include "NamedPipe.h"
#include "ProcessMemory.h"
#include "ScreenCapture.h"
#include "TestMain.h"
#include "UploadedImageHost.h"
#include "account/ServiceWire.h"
#include "account/ThumbnailCache.h"
#include "ui/MainWindow.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

const QString listPath = QStringLiteral("/get_image_list.php");
const QString refusedUrlText = QStringLiteral("图片地址无效：只接受带主机名的 http 或 https 地址");
const QString tooLargeText = QStringLiteral("图片数据超过 200 MB，下载已中止");
// A FIFO that is wrongly opened lets the opener go on after this long: a regression shows as
// a wait of this length instead of a hanging test.
constexpr int kFifoReleaseMs = 3000;
constexpr qint64 MiB = 1024 * 1024;

QJsonObject recordOf(const QString& url)
{
    return QJsonObject{{"id", 1},
                       {"image_url", url},
                       {"file_size", 4096},
                       {"upload_time", "2024-05-01 10:00:00"},
                       {"upload_method", "oss"}};
}

// Pixels of the local picture in an image, scaled or stored as JPEG.
int redPixels(const QImage& image)
{
    return fixtures::redPixels(image, 55);
}

// A photo-like JPEG of about 58 KB: noise, so that its compressed form is about as long and
// a cut stream still holds the top of the picture.
QByteArray noisyJpeg()
{
    QImage image(300, 200, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, 0xff000000 | (random.generate() & 0xffffff));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

QStringList downloadTemporaries()
{
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("img_download_*"), QStringLiteral("img_preview_*")},
                   QDir::Files);
}

}  // namespace

class HostileImageRepliesTest : public QObject
{
    Q_OBJECT

private:
    AccountWindowFixture f;
    QTemporaryDir work;
    std::unique_ptr<QTemporaryDir> downloads;

    QString fifoPath() const { return work.filePath(QStringLiteral("named-pipe")); }
    QString localPicture() const { return work.filePath(QStringLiteral("local-red.png")); }

    QLabel* thumbnail(int row) const
    {
        return qobject_cast<QLabel*>(f.access->imageTable()->cellWidget(row, 1));
    }

    // Sends a refresh answered with one record of url; true once the list is shown.
    bool showRowOf(const QString& url)
    {
        f.fake->setReply(listPath, listJson({recordOf(url)}, 1, 1, 1));
        const int before = f.fake->requestCount(listPath);
        f.access->refreshButton()->click();
        return QTest::qWaitFor(
            [&] {
                return f.fake->requestCount(listPath) == before + 1
                    && f.access->imageTable()->rowCount() == 1;
            },
            10000);
    }

    QDialog* openPreview(const QString& url) { return f.openPreview(url); }
    static QLabel* loadingLabel(QDialog* preview) { return preview->findChildren<QLabel*>().at(1); }
    static QLabel* imageLabel(QDialog* preview) { return preview->findChildren<QLabel*>().at(2); }

    // A page of `count` rows whose pictures, "<folder>/<n>.png", are small green PNGs; true
    // once the page is shown.
    bool showPictureRows(const QString& folder, int count)
    {
        f.fake->putObject(uploadedImageHost, QStringLiteral("*"), pngBytes(40, 30, Qt::green));
        QJsonArray records;
        for (int n = 0; n < count; ++n)
            records.append(
                recordOf(uploadedImageUrl(QStringLiteral("%1/%2.png").arg(folder).arg(n))));
        f.fake->setReply(listPath, listJson(records, count, 1, 1));
        // A page shows no more rows than were asked for: the smallest page size that holds
        // them all is chosen, which asks for the list itself.
        QComboBox* perPage = f.access->perPageCombo();
        int sizeIndex = 0;
        while (sizeIndex + 1 < perPage->count() && perPage->itemData(sizeIndex).toInt() < count)
            ++sizeIndex;
        if (sizeIndex == perPage->currentIndex())
            f.access->refreshButton()->click();
        else
            perPage->setCurrentIndex(sizeIndex);
        return QTest::qWaitFor([&] { return f.access->imageTable()->rowCount() == count; }, 10000);
    }

    QTableWidgetItem* downloadState() const { return f.access->downloadTable()->item(0, 3); }

    // Requests the fake saw that were not the list requests.
    int imageRequests() const { return f.fake->requestCount() - f.fake->requestCount(listPath); }

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        QVERIFY(fixtures::makeFifo(fifoPath()));
        QVERIFY(fixtures::writeBytes(localPicture(), pngBytes(80, 60, Qt::red)));
        f.startFake();
        QVERIFY2(f.fake->isRunning(), qPrintable(f.fake->errorText()));
    }

    void cleanupTestCase()
    {
        f.closeWindow();
        f.fake.reset();
    }

    void init()
    {
        f.fake->reset();
        downloads = std::make_unique<QTemporaryDir>();
        QVERIFY(downloads->isValid());
        f.openWindow(false);
        f.access->logIn(QStringLiteral("token"));
        f.access->refreshAccountDisplay();
    }

    void cleanup()
    {
        f.closeWindow();
        ServiceWire::setTransferTimeoutMs(0);
        QDir(ThumbnailCache::cacheDir()).removeRecursively();
        QVERIFY(fixtures::isFifo(fifoPath()));
    }

    // Every image URL of a row goes through one rule: http or https with a host. Any other
    // fails the thumbnail, the preview and the batch-download row at once, with the reason,
    // and nothing is opened: no local file, no FIFO, no request.
    void urlsOutsideHttpFailAtOnceAndOpenNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file: URL of a local picture") << QStringLiteral("file://") + localPicture();
        QTest::newRow("file: URL of a FIFO") << QStringLiteral("file://") + fifoPath();
        QTest::newRow("ftp: URL") << QStringLiteral("ftp://") + uploadedImageHost + "/a.png";
        QTest::newRow("data: URL") << QStringLiteral("data:image/png;base64,")
                + QString::fromLatin1(pngBytes(80, 60, Qt::red).toBase64());
        QTest::newRow("local path without a scheme") << localPicture();
        QTest::newRow("relative path") << QStringLiteral("uploads/2024/05/a.png");
        QTest::newRow("host without a scheme")
            << QStringLiteral("//") + uploadedImageHost + "/uploads/a.png";
        QTest::newRow("http without a host") << QStringLiteral("http:///uploads/a.png");
    }

    void urlsOutsideHttpFailAtOnceAndOpenNothing()
    {
        QFETCH(QString, url);
        // Whatever the fake would serve, red: a picture shown would be seen. A thumbnail an
        // earlier version cached for the URL is not shown either.
        f.fake->putObject(uploadedImageHost, QStringLiteral("*"), pngBytes(80, 60, Qt::red));
        QVERIFY(ThumbnailCache::store(url, QImage::fromData(pngBytes(80, 60, Qt::red))));
        const QByteArray cachedBefore = fixtures::readBytes(ThumbnailCache::cachePath(url));
        const fixtures::PipeRelease unblocker(fifoPath(), kFifoReleaseMs,
                                              fixtures::PipeRelease::Repeat::Always);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(showRowOf(url));
        QLabel* label = thumbnail(0);
        QCOMPARE(label->text(), QStringLiteral("加载失败"));
        // A FIFO opened would hold the window until its release: the bound lies below that.
        QVERIFY2(clock.elapsed() < kFifoReleaseMs - 500,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(label->toolTip(), refusedUrlText);
        QVERIFY(label->pixmap().isNull());
        QCOMPARE(f.access->pendingThumbnails(), 0);

        QDialog* preview = openPreview(url);
        QVERIFY(preview);
        QCOMPARE(loadingLabel(preview)->text(), QStringLiteral("图片加载失败: ") + refusedUrlText);
        QVERIFY(imageLabel(preview)->isHidden());
        QVERIFY(!imageLabel(preview)->property("originalPixmap").isValid());

        f.access->download({url}, downloads->path());
        QCOMPARE(downloadState()->text(), QStringLiteral("失败"));
        QCOMPARE(downloadState()->toolTip(), refusedUrlText);
        QCOMPARE(f.access->totalLabel()->text(), QStringLiteral("下载完成: 1/1 (失败: 1)"));
        QVERIFY2(clock.elapsed() < kFifoReleaseMs - 500,
                 qPrintable(QString::number(clock.elapsed())));

        QTest::qWait(100);
        QCOMPARE(imageRequests(), 0);
        QCOMPARE(QDir(downloads->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(fixtures::readBytes(ThumbnailCache::cachePath(url)), cachedBefore);
    }

    // A body that stops coming ends its download once no data has come for the service's
    // time-out (cut short here through the test seam); the reason names the wait.
    void stalledBodiesFailThroughTheTimeBound_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("stalled after the headers") << QStringLiteral("endless_reply");
        QTest::newRow("never answered") << QStringLiteral("silence");
    }

    void stalledBodiesFailThroughTheTimeBound()
    {
        QFETCH(QString, step);
        ServiceWire::setTransferTimeoutMs(1000);
        qint64 ended = 0;
        stallAllThree(step, QStringLiteral("1 秒内没有收到数据，下载已中止"), 10000, &ended);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(ended >= 900 && ended < 6000, qPrintable(QString::number(ended)));
    }

    // The same with the real time-out of 30 s: a thumbnail, a preview and a batch download
    // whose bodies stall all end within 30 s and a margin, each with its reason.
    void stalledBodiesEndAfterTheRealThirtySeconds()
    {
        QCOMPARE(ServiceWire::transferTimeoutMs(), 30000);
        qint64 ended = 0;
        stallAllThree(QStringLiteral("endless_reply"),
                      QStringLiteral("30 秒内没有收到数据，下载已中止"), 45000, &ended);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(ended >= 29000 && ended < 40000, qPrintable(QString::number(ended)));
    }

    // A body without end, or a coded body of about 1 MiB that inflates to 1 GiB, is cut as
    // what it gives passes 200 MiB; the process does not grow by anything like it, and
    // nothing of it is left on disk.
    void endlessBodiesStopAtTheSizeBound_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("encoding");  // empty: an endless body as it comes
        QTest::newRow("thumbnail") << QStringLiteral("thumbnail") << QString();
        QTest::newRow("preview") << QStringLiteral("preview") << QString();
        QTest::newRow("batch download") << QStringLiteral("batch") << QString();
        QTest::newRow("gzip bomb, thumbnail") << QStringLiteral("thumbnail") << "gzip";
        QTest::newRow("deflate bomb, preview") << QStringLiteral("preview") << "deflate";
        QTest::newRow("gzip bomb, batch download") << QStringLiteral("batch") << "gzip";
    }

    void endlessBodiesStopAtTheSizeBound()
    {
        QFETCH(QString, surface);
        QFETCH(QString, encoding);
        // Plain http: the loopback carries the 200 MiB without the cost of TLS.
        const QString key = QStringLiteral("endless/") + surface + ".png";
        const QString url = QStringLiteral("http://") + uploadedImageHost + '/' + key;
        if (encoding.isEmpty()) {
            f.fake->holdNext(1, QStringLiteral("endless_body"), QStringLiteral("/endless/"));
        } else {
            const QByteArray bomb = fixtures::deflatedZeros(1024 * MiB,
                                                            encoding == QLatin1String("gzip")
                                                                ? fixtures::Deflated::Gzip
                                                                : fixtures::Deflated::Zlib);
            QVERIFY(!bomb.isEmpty() && bomb.size() < 2 * MiB);
            f.fake->putCodedObject(uploadedImageHost, key, bomb, encoding, true);
        }
        // The heap in use, looked at every turn of the event loop while the body comes: a body
        // kept whole would grow it towards the 200 MiB.
        const qint64 before = processmemory::heapInUseBytes();
        qint64 peak = before;
        QVERIFY(before > 0);
        QElapsedTimer clock;
        clock.start();

        std::function<QString()> failure;
        QDialog* preview = nullptr;
        if (surface == QLatin1String("thumbnail")) {
            QVERIFY(showRowOf(url));
            failure = [this] {
                return thumbnail(0)->text() == QStringLiteral("加载失败") ? thumbnail(0)->toolTip()
                                                                          : QString();
            };
        } else if (surface == QLatin1String("preview")) {
            preview = openPreview(url);
            failure = [preview] { return loadingLabel(preview)->text(); };
        } else {
            f.access->download({url}, downloads->path());
            failure = [this] {
                return downloadState()->text() == QStringLiteral("失败")
                    ? downloadState()->toolTip()
                    : QString();
            };
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                peak = qMax(peak, processmemory::heapInUseBytes());
                return failure().contains(tooLargeText);
            },
            40000));
        const qint64 grown = peak - before;
        QVERIFY2(clock.elapsed() < 40000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(grown < 64 * MiB, qPrintable(QStringLiteral("%1 MiB").arg(grown / MiB)));
        if (preview)
            QCOMPARE(failure(), QStringLiteral("图片加载失败: ") + tooLargeText);
        QCOMPARE(f.fake->requestCount(QStringLiteral("/endless/")), 1);
        QTRY_COMPARE(downloadTemporaries(), QStringList());
        QCOMPARE(QDir(downloads->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A body the server sends gzip- or deflate-coded (deflate both as zlib and bare) counts
    // only when its stream ends whole, its end told by a Content-Length or by the closed
    // connection: the thumbnail, its cache file, the preview and the saved file are the
    // picture itself, or each surface fails with the reason and nothing is kept or shown.
    void codedBodiesEndWholeOrFail_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int>("wrapping");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("withLength");
        QTest::addColumn<QString>("reason");  // empty: shown and saved
        const int gzip = int(fixtures::Deflated::Gzip);
        const int zlib = int(fixtures::Deflated::Zlib);
        const int raw = int(fixtures::Deflated::Raw);
        const QString whole;
        QTest::newRow("gzip, whole, with its length") << "gzip" << gzip << "" << true << whole;
        QTest::newRow("gzip, whole, closed") << "gzip" << gzip << "" << false << whole;
        QTest::newRow("deflate as zlib, whole, with its length")
            << "deflate" << zlib << "" << true << whole;
        QTest::newRow("bare deflate, whole, closed") << "deflate" << raw << "" << false << whole;

        const QString cut = QStringLiteral("图片数据不完整：压缩数据在结束前中断");
        const struct
        {
            const char* name;
            const char* encoding;
            int wrapping;
        } streams[] = {{"gzip", "gzip", gzip},
                       {"deflate as zlib", "deflate", zlib},
                       {"bare deflate", "deflate", raw}};
        for (const auto& stream : streams) {
            for (const bool withLength : {true, false}) {
                QTest::addRow("%s cut at 40 %%, %s", stream.name,
                              withLength ? "with its length" : "closed")
                    << stream.encoding << stream.wrapping << "cut" << withLength << cut;
            }
        }
        const QString damaged = QStringLiteral("图片数据解压失败：压缩数据已损坏");
        QTest::newRow("gzip, CRC does not match") << "gzip" << gzip << "crc" << true << damaged;
        QTest::newRow("gzip, length does not match")
            << "gzip" << gzip << "length" << true << damaged;
        QTest::newRow("gzip, other bytes after its end")
            << "gzip" << gzip << "trailing" << false
            << QStringLiteral("图片数据解压失败：压缩数据之后还有多余的数据");
        QTest::newRow("unknown coding")
            << "br" << gzip << "" << true << QStringLiteral("不支持的内容编码：br");
    }

    void codedBodiesEndWholeOrFail()
    {
        QFETCH(QString, encoding);
        QFETCH(int, wrapping);
        QFETCH(QString, damage);
        QFETCH(bool, withLength);
        QFETCH(QString, reason);
        const QByteArray photo = noisyJpeg();
        QByteArray coded = fixtures::deflated(photo, fixtures::Deflated(wrapping));
        QVERIFY2(coded.size() > 40000, qPrintable(QString::number(photo.size())));
        if (damage == QLatin1String("cut"))
            coded.truncate(coded.size() * 2 / 5);
        else if (damage == QLatin1String("crc"))
            coded[coded.size() - 8] = char(coded.at(coded.size() - 8) ^ 0x5a);
        else if (damage == QLatin1String("length"))
            coded[coded.size() - 4] = char(coded.at(coded.size() - 4) ^ 0x01);
        else if (damage == QLatin1String("trailing"))
            coded += "<html>more</html>";
        const QString key = QStringLiteral("coded/photo.jpg");
        const QString url = uploadedImageUrl(key);
        f.fake->putCodedObject(uploadedImageHost, key, coded, encoding, withLength);

        QVERIFY(showRowOf(url));
        QDialog* preview = openPreview(url);
        f.access->download({url}, downloads->path());
        const auto allEnded = [&] {
            return thumbnail(0)->text() != QStringLiteral("加载中...")
                && (imageLabel(preview)->property("originalPixmap").isValid()
                    || loadingLabel(preview)->text() != QStringLiteral("正在加载图片..."))
                && f.access->totalLabel()->text().startsWith(QStringLiteral("下载完成"));
        };
        QVERIFY2(QTest::qWaitFor(allEnded, 15000),
                 qPrintable(thumbnail(0)->text() + " | " + loadingLabel(preview)->text() + " | "
                            + f.access->totalLabel()->text()));
        const QString cacheFile = ThumbnailCache::cachePath(url);
        if (reason.isEmpty()) {
            QVERIFY(!thumbnail(0)->pixmap().isNull());
            QCOMPARE(QImage(cacheFile).size(), QSize(300, 200));
            QCOMPARE(imageLabel(preview)->property("originalPixmap").value<QPixmap>().size(),
                     QSize(300, 200));
            QCOMPARE(downloadState()->text(), QStringLiteral("完成"));
            QCOMPARE(fixtures::readBytes(downloads->filePath(key)), photo);
            return;
        }
        QCOMPARE(thumbnail(0)->text(), QStringLiteral("加载失败"));
        QCOMPARE(thumbnail(0)->toolTip(), reason);
        QVERIFY(thumbnail(0)->pixmap().isNull());
        QVERIFY(!QFileInfo::exists(cacheFile));
        QCOMPARE(loadingLabel(preview)->text(), QStringLiteral("图片加载失败: ") + reason);
        QVERIFY(imageLabel(preview)->isHidden());
        QVERIFY(!imageLabel(preview)->property("originalPixmap").isValid());
        QCOMPARE(downloadState()->text(), QStringLiteral("失败"));
        QCOMPARE(downloadState()->toolTip(), reason);
        QCOMPARE(filesBelow(downloads->path()), QStringList());
    }

    // A page of 48 thumbnails from one host, each answered 6 s after its request arrives.
    // The network layer serves six requests to a host at a time; the others wait their turn
    // without being timed out, and every thumbnail is shown (about 50 s).
    void thumbnailsWaitingTheirTurnAreNotTimedOut()
    {
        QCOMPARE(ServiceWire::transferTimeoutMs(), 30000);
        constexpr int kRows = 48;
        f.fake->stallNext(kRows, 6000, QStringLiteral("/queued/"));
        QVERIFY(showPictureRows(QStringLiteral("queued"), kRows));

        const auto settled = [&] {
            for (int row = 0; row < kRows; ++row) {
                if (thumbnail(row)->text() == QStringLiteral("加载中..."))
                    return false;
            }
            return true;
        };
        QVERIFY(QTest::qWaitFor(settled, 120000));
        QStringList failures;
        for (int row = 0; row < kRows; ++row) {
            if (thumbnail(row)->pixmap().isNull())
                failures.append(QStringLiteral("%1: %2").arg(row).arg(thumbnail(row)->toolTip()));
        }
        QCOMPARE(failures, QStringList());
        QCOMPARE(f.fake->requestCount(QStringLiteral("/queued/")), kRows);
    }

    // A refilled page lets go of the thumbnail requests of the page it replaces: they hold no
    // place before the new page's, whose thumbnail comes at once though the old ones are
    // never answered.
    void refilledPageLetsGoOfTheOldRequests()
    {
        constexpr int kOldRows = 12;
        f.fake->hangNext(kOldRows, QStringLiteral("/held/"));
        QVERIFY(showPictureRows(QStringLiteral("held"), kOldRows));
        QTRY_VERIFY_WITH_TIMEOUT(f.fake->requestCount(QStringLiteral("/held/")) >= 6, 10000);

        QVERIFY(showRowOf(uploadedImageUrl(QStringLiteral("fresh/a.png"))));
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnail(0)->pixmap().isNull(), 10000);
        QCOMPARE(f.access->pendingThumbnails(), 0);
    }

    // An SVG body that names a FIFO, a local picture (by path, by file: URL, as a paint
    // server) and a remote picture, plain or gzip-compressed (svgz): the thumbnail, its cache
    // file and the preview are drawn at once from the document alone.
    void svgBodiesDrawNothingOfThisComputer_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::newRow("svg") << false;
        QTest::newRow("svgz") << true;
    }

    void svgBodiesDrawNothingOfThisComputer()
    {
        QFETCH(bool, compressed);
        const QString key = QStringLiteral("uploads/drawing.svg") + (compressed ? "z" : "");
        const QByteArray svg = svgNamingLocalFiles(fifoPath(), localPicture());
        f.fake->putObject(uploadedImageHost, key,
                          compressed ? fixtures::deflated(svg, fixtures::Deflated::Gzip) : svg);
        const fixtures::PipeRelease unblocker(fifoPath(), kFifoReleaseMs,
                                              fixtures::PipeRelease::Repeat::Always);
        QElapsedTimer clock;
        clock.start();

        QVERIFY(showRowOf(uploadedImageUrl(key)));
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnail(0)->pixmap().isNull(), 10000);
        const QImage shown = thumbnail(0)->pixmap().toImage();
        const QImage cached(ThumbnailCache::cachePath(uploadedImageUrl(key)));
        QCOMPARE(cached.size(), QSize(80, 60));
        QCOMPARE(redPixels(shown), 0);
        QCOMPARE(redPixels(cached), 0);
        QVERIFY(qBlue(cached.pixel(40, 30)) > 200);

        QDialog* preview = openPreview(uploadedImageUrl(key));
        QTRY_VERIFY_WITH_TIMEOUT(imageLabel(preview)->property("originalPixmap").isValid(), 10000);
        const QImage full =
            imageLabel(preview)->property("originalPixmap").value<QPixmap>().toImage();
        QCOMPARE(full.size(), QSize(80, 60));
        QCOMPARE(redPixels(full), 0);
        QVERIFY2(clock.elapsed() < kFifoReleaseMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(f.fake->requestCount(QStringLiteral("elsewhere.example")), 0);
    }

    // For looking at the failures (ScreenCapture.h): a page of refused, stalled and cut rows,
    // the preview of a cut gzip body and a batch download whose rows failed, reasons shown.
    void screenshotOfFailedRows()
    {
        if (screenshotFolder().isEmpty())
            QSKIP("VEXTORA_SCREENSHOT_DIR is not set");
        ServiceWire::setTransferTimeoutMs(1000);
        f.fake->holdNext(2, QStringLiteral("endless_reply"), QStringLiteral("/stalled/"));
        const QByteArray coded = fixtures::deflated(noisyJpeg(), fixtures::Deflated::Gzip);
        f.fake->putCodedObject(uploadedImageHost, QStringLiteral("coded/cut.jpg"),
                               coded.left(coded.size() * 2 / 5), QStringLiteral("gzip"), true);
        const QStringList urls{QStringLiteral("file://") + localPicture(),
                               QStringLiteral("ftp://") + uploadedImageHost + "/a.png",
                               uploadedImageUrl(QStringLiteral("stalled/b.png")),
                               uploadedImageUrl(QStringLiteral("coded/cut.jpg"))};
        QJsonArray records;
        for (const QString& url : urls)
            records.append(recordOf(url));
        f.fake->setReply(listPath, listJson(records, 4, 1, 1));
        f.window->move(0, 0);
        f.window->resize(1200, 760);
        f.window->show();
        f.access->pages()->setCurrentWidget(f.access->managementPage());
        f.access->refreshButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.access->imageTable()->rowCount(), 4, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(thumbnail(2)->text(), QStringLiteral("加载失败"), 10000);
        f.access->download(urls, downloads->path());
        QTRY_VERIFY_WITH_TIMEOUT(
            f.access->totalLabel()->text().startsWith(QStringLiteral("下载完成")), 10000);
        f.access->downloadDialog()->move(620, 80);
        QDialog* preview = openPreview(urls.at(3));
        QTRY_VERIFY_WITH_TIMEOUT(
            loadingLabel(preview)->text().startsWith(QStringLiteral("图片加载失败")), 10000);
        preview->move(80, 300);
        QVERIFY(captureScreen(QStringLiteral("hostile_image_rows.png"), 800));
    }

private:
    // Starts a thumbnail, a preview and a batch download of bodies that hold at `step`; each
    // must fail with `reason` within timeoutMs. *took: how long until the last one failed.
    void stallAllThree(const QString& step, const QString& reason, int timeoutMs, qint64* took)
    {
        f.fake->holdNext(3, step, QStringLiteral("/stalled/"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(showRowOf(uploadedImageUrl(QStringLiteral("stalled/thumbnail.png"))));
        QDialog* preview = openPreview(uploadedImageUrl(QStringLiteral("stalled/preview.png")));
        f.access->download({uploadedImageUrl(QStringLiteral("stalled/batch.png"))},
                           downloads->path());
        const auto allFailed = [&] {
            return thumbnail(0)->toolTip() == reason
                && loadingLabel(preview)->text() == QStringLiteral("图片加载失败: ") + reason
                && downloadState()->toolTip() == reason;
        };
        const bool failed = QTest::qWaitFor(allFailed, timeoutMs);
        *took = clock.elapsed();
        QVERIFY2(failed,
                 qPrintable(thumbnail(0)->toolTip() + " | " + loadingLabel(preview)->text() + " | "
                            + downloadState()->toolTip()));
        QCOMPARE(thumbnail(0)->text(), QStringLiteral("加载失败"));
        QCOMPARE(downloadState()->text(), QStringLiteral("失败"));
        QCOMPARE(f.fake->requestCount(QStringLiteral("/stalled/")), 3);
    }
};

VEXTORA_WIDGETS_TEST_MAIN(HostileImageRepliesTest)
#include "tst_hostileimagereplies.moc"
