/*
 * Places a text or image mark on a 3 x 3 grid: anchor % 3 picks the column and anchor / 3 the row,
 * each 10 px in from the edges and shifted by the offsets. Text is placed by its baseline and
 * images by their top-left corner. Both take their opacity from a percentage clamped to 0..100.
 */
#include "image/WatermarkPainter.h"

#include "image/ImageFileReader.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int EdgeMargin = 10;

bool isGridAnchor(int anchor)
{
    // For an anchor outside 0..8, the mark is drawn at the canvas origin and its offsets are
    // ignored.
    return anchor >= 0 && anchor <= 8;
}

// Left edge of a mark of the given width; offsets shift right in every column.
int anchoredX(int anchor, int imageWidth, int markWidth, int offset)
{
    switch (anchor % 3) {
    case 0:
        return EdgeMargin + offset;
    case 1:
        return (imageWidth - markWidth) / 2 + offset;
    default:
        // Example: image width 1000, mark width 200, right column, offset 0 gives 1000 - 200 - 10
        // = 790.
        return imageWidth - markWidth - EdgeMargin + offset;
    }
}

// Top edge of an image mark; in the bottom row a larger offset moves the mark up.
int anchoredImageY(int anchor, int imageHeight, int markHeight, int offset)
{
    switch (anchor / 3) {
    case 0:
        return EdgeMargin + offset;
    case 1:
        return (imageHeight - markHeight) / 2 + offset;
    default:
        return imageHeight - markHeight - EdgeMargin - offset;
    }
}

// Baseline of a text mark of the given height.
int anchoredTextBaseline(int anchor, int imageHeight, int textHeight, int offset)
{
    // In the top row the baseline sits one text height plus the margin down, so the top of the
    // text is about 10 px in. In the middle row, image height 600 and text height 20 give a
    // baseline of 310.
    switch (anchor / 3) {
    case 0:
        return textHeight + EdgeMargin + offset;
    case 1:
        return (imageHeight + textHeight) / 2 + offset;
    default:
        return imageHeight - EdgeMargin - offset;
    }
}

void paintText(QPainter& painter, const QSize& canvas, const WatermarkSettings& s)
{
    QFont font(s.font);
    // A size of 0 or less keeps the font's own point size.
    if (s.fontSize > 0)
        font.setPointSize(s.fontSize);
    painter.setFont(font);

    QColor color = s.textColor;
    // The opacity replaces the colour's own alpha: 70 gives 0.7.
    color.setAlphaF(std::clamp(s.textOpacity, 0, 100) / 100.0);
    painter.setPen(color);

    const QRect bounds = painter.fontMetrics().boundingRect(s.text);
    QPoint origin(0, 0);
    if (isGridAnchor(s.position)) {
        origin.setX(anchoredX(s.position, canvas.width(), bounds.width(), s.offsetX));
        origin.setY(anchoredTextBaseline(s.position, canvas.height(), bounds.height(), s.offsetY));
    }
    painter.drawText(QPointF(origin), s.text);
}

bool paintImage(QPainter& painter, const QSize& canvas, const WatermarkSettings& s)
{
    // Painted on conversion threads, which read TIFF through ImageMagick only.
    const QImage source = ImageFileReader::read(s.imagePath);
    if (source.isNull())
        return false;

    // The size is a percentage of the source: 400 x 200 at 50 gives a 200 x 100 mark, and
    // placement below uses these w and h.
    const int w = s.imageSize * source.width() / 100;
    const int h = s.imageSize * source.height() / 100;
    QImage mark = source.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A zero size makes a null mark, so nothing is painted. The file was still read, so this
    // reports true.
    if (mark.isNull())
        return true;

    // Multiply the mark's own alpha by the opacity; transparent pixels stay transparent.
    {
        // The fader is scoped so that it ends before the mark is drawn below. Opacity 70 gives a
        // fill alpha of 70 * 255 / 100 = 178, about 0.7 of each pixel's alpha.
        QPainter fader(&mark);
        fader.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        fader.fillRect(mark.rect(),
                       QColor(0, 0, 0, std::clamp(s.imageOpacity, 0, 100) * 255 / 100));
    }

    QPoint origin(0, 0);
    if (isGridAnchor(s.imagePosition)) {
        origin.setX(anchoredX(s.imagePosition, canvas.width(), w, s.imageOffsetX));
        origin.setY(anchoredImageY(s.imagePosition, canvas.height(), h, s.imageOffsetY));
    }
    painter.drawImage(origin, mark);
    return true;
}

}  // namespace

bool paintWatermark(QImage& image, const WatermarkSettings& settings)
{
    // A disabled watermark or an empty image counts as success and is left as it is.
    if (!settings.enabled || image.isNull())
        return true;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (settings.isTextWatermark) {
        // A text mark needs no file, so it always reports success.
        paintText(painter, image.size(), settings);
        return true;
    }
    return paintImage(painter, image.size(), settings);
}
