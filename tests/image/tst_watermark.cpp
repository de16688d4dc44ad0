// The watermark painter is checked by what it paints: the mark's pixels are found on a
// plain canvas and compared with where its anchor puts it. Fonts differ between machines,
// so text marks are measured, never computed the way the painter computes them.
#include "core/SettingsManager.h"
#include "image/ImageCompressWorker.h"
#include "image/WatermarkManager.h"
#include "image/WatermarkSettings.h"

#include "ImageFixtures.h"
#include "TestMain.h"

#include <QTemporaryDir>

namespace {

constexpr int CanvasWidth = 400;
constexpr int CanvasHeight = 300;
constexpr int Margin = 10;

// Builds both the surface the painter draws on and the reference that unpainted results are
// compared with, so both have the same format, size and fill.
QImage whiteCanvas(int width = CanvasWidth, int height = CanvasHeight)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    return image;
}

// Black, fully opaque capitals with no descenders, so the edges of the changed area are the glyph
// edges; anchor and offsets go to the text fields, which are separate from the image ones.
WatermarkSettings textMark(int anchor, int offsetX = 0, int offsetY = 0)
{
    WatermarkSettings s;
    s.enabled = true;
    s.isTextWatermark = true;
    s.text = QStringLiteral("HHHH");
    s.fontSize = 20;
    s.textColor = Qt::black;
    s.textOpacity = 100;
    s.position = anchor;
    s.offsetX = offsetX;
    s.offsetY = offsetY;
    return s;
}

// Image marks keep their own anchor, offsets, size and opacity in the image* fields; size is a
// percentage of the mark file's pixels, so 50 turns the 40 x 20 mark into 20 x 10.
WatermarkSettings imageMark(const QString& path, int anchor, int size = 100, int opacity = 100,
                            int offsetX = 0, int offsetY = 0)
{
    WatermarkSettings s;
    s.enabled = true;
    s.isTextWatermark = false;
    s.imagePath = path;
    s.imageSize = size;
    s.imageOpacity = opacity;
    s.imagePosition = anchor;
    s.imageOffsetX = offsetX;
    s.imageOffsetY = offsetY;
    return s;
}

// Runs the worker's static watermark step on a fresh white canvas, so any pixel that is no longer
// white was put there by the mark.
QImage painted(const WatermarkSettings& s, int width = CanvasWidth, int height = CanvasHeight)
{
    QImage image = whiteCanvas(width, height);
    ImageCompressWorker::applyWatermark(image, s);
    return image;
}

}  // namespace

class WatermarkTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString redMarkPath;  // 40 x 20, opaque red

private slots:
    // Writes the red mark to disk once, because the painter takes a file path rather than a
    // picture.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        redMarkPath = dir.filePath("mark.png");
        QImage mark(40, 20, QImage::Format_ARGB32);
        mark.fill(Qt::red);
        QVERIFY(mark.save(redMarkPath));
    }

    // Three ways for an image mark to paint nothing: it is switched off, its path has no file, or
    // it is a sound file at zero opacity.
    void disabledOrUnreadableMarkLeavesPixelsAlone_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("imagePath");
        QTest::addColumn<int>("opacity");
        QTest::newRow("disabled") << false << redMarkPath << 100;
        QTest::newRow("missing file") << true << dir.filePath("nothing.png") << 100;
        QTest::newRow("opacity zero") << true << redMarkPath << 0;
    }

    // Anchor 4 centres the mark where it would surely show, yet the whole canvas must still equal
    // a fresh white one.
    void disabledOrUnreadableMarkLeavesPixelsAlone()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, imagePath);
        QFETCH(int, opacity);
        WatermarkSettings s = imageMark(imagePath, 4, 100, opacity);
        s.enabled = enabled;
        QCOMPARE(painted(s), whiteCanvas());
    }

    // Image marks are placed by the computed size: exact pixel rectangles.
    void imageMarkLandsWhereItsAnchorSays_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("offsetX");
        QTest::addColumn<int>("offsetY");
        QTest::addColumn<QRect>("expected");
        // The mark's size at 100 percent; each expected rectangle is derived from it, for example
        // centre x = (400 - 40) / 2 = 180 and y = (300 - 20) / 2 = 140.
        const int w = 40, h = 20;
        QTest::newRow("top-left") << 0 << 100 << 0 << 0 << QRect(Margin, Margin, w, h);
        // Offsets add to the top-left corner: 10 + 20 = 30 and 10 + 30 = 40.
        QTest::newRow("top-left, offsets") << 0 << 100 << 20 << 30 << QRect(30, 40, w, h);
        QTest::newRow("top-right")
            << 2 << 100 << 0 << 0 << QRect(CanvasWidth - w - Margin, Margin, w, h);
        QTest::newRow("centre") << 4 << 100 << 0 << 0
                                << QRect((CanvasWidth - w) / 2, (CanvasHeight - h) / 2, w, h);
        // At 50 percent the mark is 20 x 10 and its top-left corner lands at ((400 - 20) / 2, (300
        // - 10) / 2) = (190, 145).
        QTest::newRow("centre, half size")
            << 4 << 50 << 0 << 0 << QRect((CanvasWidth - 20) / 2, (CanvasHeight - 10) / 2, 20, 10);
        // In the bottom row a larger vertical offset moves the mark up.
        QTest::newRow("bottom-left, offset up")
            << 6 << 100 << 0 << 25 << QRect(Margin, CanvasHeight - h - 35, w, h);
        // Both margins are measured from the far edges: x = 400 - 40 - 10 = 350 and y = 300 - 20 -
        // 10 = 270.
        QTest::newRow("bottom-right")
            << 8 << 100 << 0 << 0
            << QRect(CanvasWidth - w - Margin, CanvasHeight - h - Margin, w, h);
        // Anchors above 8 or below 0 put the mark at the canvas origin, and the 15-pixel offsets
        // are not applied.
        QTest::newRow("outside the grid") << 9 << 100 << 15 << 15 << QRect(0, 0, w, h);
        QTest::newRow("negative anchor") << -1 << 100 << 15 << 15 << QRect(0, 0, w, h);
    }

    void imageMarkLandsWhereItsAnchorSays()
    {
        QFETCH(int, anchor);
        QFETCH(int, size);
        QFETCH(int, offsetX);
        QFETCH(int, offsetY);
        QFETCH(QRect, expected);
        const QImage image = painted(imageMark(redMarkPath, anchor, size, 100, offsetX, offsetY));
        // The whole area reported as changed against white is compared, so position and scaled
        // size are checked in one step.
        QCOMPARE(fixtures::changedArea(image, qRgb(255, 255, 255)), expected);
    }

    void imageOpacityBlendsWithTheCanvas()
    {
        // At opacity 50, red over white blends each channel halfway: red stays 255, while green
        // and blue go from 255 toward 0 and land near 128, with 3 levels of slack for rounding.
        const QImage image = painted(imageMark(redMarkPath, 4, 100, 50));
        const QRgb centre = image.pixel(CanvasWidth / 2, CanvasHeight / 2);
        // Half-opaque red over white: red stays full, green and blue fall to about half.
        QCOMPARE(qRed(centre), 255);
        QVERIFY2(qAbs(qGreen(centre) - 128) <= 3, qPrintable(QString::number(qGreen(centre))));
        QVERIFY2(qAbs(qBlue(centre) - 128) <= 3, qPrintable(QString::number(qBlue(centre))));
        // (5, 5) lies outside the centred mark, which spans x 180 to 219 and y 140 to 159, so it
        // stays white.
        QCOMPARE(image.pixel(5, 5), qRgb(255, 255, 255));
    }

    void transparentPixelsOfTheMarkStayTransparent()
    {
        // The left half of the mark is opaque blue and the right half fully transparent; only the
        // 20 x 20 blue square may change the canvas.
        QImage mark(40, 20, QImage::Format_ARGB32);
        mark.fill(Qt::transparent);
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < 20; ++y)
                mark.setPixel(x, y, qRgba(0, 0, 255, 255));
        const QString path = dir.filePath("half.png");
        QVERIFY(mark.save(path));
        const QImage image = painted(imageMark(path, 0));
        QCOMPARE(fixtures::changedArea(image, qRgb(255, 255, 255)), QRect(Margin, Margin, 20, 20));
    }

    // Text: the painted glyphs must sit in the anchor's corner, 10 px in from the edges.
    void textMarkSitsAtItsAnchor_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::newRow("top-left") << 0;
        QTest::newRow("top-right") << 2;
        QTest::newRow("centre") << 4;
        QTest::newRow("bottom-left") << 6;
        QTest::newRow("bottom-right") << 8;
    }

    void textMarkSitsAtItsAnchor()
    {
        QFETCH(int, anchor);
        const QRect area = fixtures::changedArea(painted(textMark(anchor)), qRgb(255, 255, 255));
        QVERIFY(area.isValid());
        // "H" has no descender and a side bearing of a few pixels at most.
        const int slack = 5;
        // anchor % 3 picks the column (0 left, 1 centre, 2 right) and anchor / 3 picks the row,
        // the same nine-cell grid the image rows use.
        switch (anchor % 3) {
        case 0:
            QVERIFY2(area.left() >= Margin && area.left() <= Margin + slack,
                     qPrintable(QString::number(area.left())));
            break;
        case 1:
            QVERIFY(qAbs(area.center().x() - CanvasWidth / 2) <= slack);
            break;
        default:
            // Antialiasing may spill one pixel past the measured box.
            QVERIFY2(area.right() <= CanvasWidth - Margin + 1
                         && area.right() >= CanvasWidth - Margin - slack,
                     qPrintable(QString::number(area.right())));
        }
        switch (anchor / 3) {
        case 0:
            // The top row is checked loosely: the top of the glyphs may lie anywhere from the
            // margin to one glyph height below it.
            QVERIFY2(area.top() >= Margin && area.top() <= Margin + area.height(),
                     qPrintable(QString::number(area.top())));
            break;
        case 1:
            QVERIFY(qAbs(area.center().y() - CanvasHeight / 2) <= area.height());
            break;
        default:
            // The baseline lies 10 px above the bottom edge.
            QVERIFY2(area.bottom() < CanvasHeight - Margin
                         && area.bottom() >= CanvasHeight - Margin - slack,
                     qPrintable(QString::number(area.bottom())));
        }
    }

    // In the top-left cell the offsets move the text right and down by exactly their values; in
    // the bottom row a positive offsetY of 25 lifts the mark by 25 pixels.
    void textOffsetsMoveTheMark()
    {
        const QRect plain = fixtures::changedArea(painted(textMark(0)), qRgb(255, 255, 255));
        const QRect shifted =
            fixtures::changedArea(painted(textMark(0, 20, 30)), qRgb(255, 255, 255));
        QCOMPARE(shifted.topLeft() - plain.topLeft(), QPoint(20, 30));

        const QRect bottom = fixtures::changedArea(painted(textMark(6)), qRgb(255, 255, 255));
        const QRect raised =
            fixtures::changedArea(painted(textMark(6, 0, 25)), qRgb(255, 255, 255));
        QCOMPARE(bottom.top() - raised.top(), 25);
    }

    void textOpacityIsTheDepthOfTheStrokes_data()
    {
        QTest::addColumn<int>("opacity");
        QTest::newRow("opaque") << 100;
        QTest::newRow("half") << 50;
        QTest::newRow("faint") << 20;
    }

    void textOpacityIsTheDepthOfTheStrokes()
    {
        QFETCH(int, opacity);
        WatermarkSettings s = textMark(4);
        s.fontSize = 48;  // strokes wide enough to hold fully covered pixels
        s.textOpacity = opacity;
        const QImage image = painted(s);
        // The darkest pixel is taken rather than an average, because antialiased stroke edges are
        // lighter than fully covered pixels.
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                darkest = qMin(darkest, qGray(image.pixel(x, y)));
        // The expected darkest grey is black at this opacity over white: 100 gives 0, 50 gives 255
        // - 127 = 128, and 20 gives 255 - 51 = 204.
        const int expected = 255 - 255 * opacity / 100;
        QVERIFY2(qAbs(darkest - expected) <= 4,
                 qPrintable(QStringLiteral("darkest %1, expected %2").arg(darkest).arg(expected)));
    }

    void wideTextIsClippedOnBothSides()
    {
        WatermarkSettings s = textMark(4);
        // Sixty 20-point letters are far wider than the 200 x 100 canvas, so the centred text must
        // still cover both edges, with the overflow cut off on each side.
        s.text = QString(60, QLatin1Char('H'));
        const QRect area = fixtures::changedArea(painted(s, 200, 100), qRgb(255, 255, 255));
        // Letters reach both edges (a gap between two letters may fall on an edge pixel).
        QVERIFY2(area.left() <= 4, qPrintable(QString::number(area.left())));
        QVERIFY2(area.right() >= 195, qPrintable(QString::number(area.right())));
    }

    void managerStoresAndLoadsEveryField()
    {
        // Every field gets a value, including non-ASCII text and a non-ASCII path, so a field that
        // is not stored, or a string that loses characters, shows up as a mismatch.
        WatermarkSettings s;
        s.enabled = true;
        s.isTextWatermark = false;
        s.text = QStringLiteral("版权所有 ©");
        s.font = QStringLiteral("WenQuanYi Micro Hei");
        s.fontSize = 31;
        s.textColor = QColor(QStringLiteral("#12ab34"));
        s.textOpacity = 42;
        s.position = 8;
        s.offsetX = 7;
        s.offsetY = 9;
        s.imagePath = dir.filePath("标志.png");
        s.imageOpacity = 33;
        s.imageSize = 150;
        s.imagePosition = 2;
        s.imageOffsetX = 11;
        s.imageOffsetY = 13;

        WatermarkManager::instance()->setSettings(s);
        WatermarkManager::instance()->saveSettings();
        // Destroying the singleton drops the in-memory copy, so the values read back must come
        // from what saveSettings stored.
        WatermarkManager::destroyInstance();

        WatermarkManager* fresh = WatermarkManager::instance();
        QCOMPARE(fresh->settings().position, 4);  // the constructor's anchor until loaded
        fresh->loadSettings();
        const WatermarkSettings back = fresh->settings();
        QCOMPARE(back.enabled, s.enabled);
        QCOMPARE(back.isTextWatermark, s.isTextWatermark);
        QCOMPARE(back.text, s.text);
        QCOMPARE(back.font, s.font);
        QCOMPARE(back.fontSize, s.fontSize);
        QCOMPARE(back.textColor, s.textColor);
        QCOMPARE(back.textOpacity, s.textOpacity);
        QCOMPARE(back.position, s.position);
        QCOMPARE(back.offsetX, s.offsetX);
        QCOMPARE(back.offsetY, s.offsetY);
        QCOMPARE(back.imagePath, s.imagePath);
        QCOMPARE(back.imageOpacity, s.imageOpacity);
        QCOMPARE(back.imageSize, s.imageSize);
        QCOMPARE(back.imagePosition, s.imagePosition);
        QCOMPARE(back.imageOffsetX, s.imageOffsetX);
        QCOMPARE(back.imageOffsetY, s.imageOffsetY);
    }
};

VEXTORA_GUI_TEST_MAIN(WatermarkTest)
#include "tst_watermark.moc"
