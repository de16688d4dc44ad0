/*
 * Builds a fixed-size thumbnail: it reads the file, shrinks the picture when it exceeds the box,
 * and centres it on a transparent box. A file that cannot be decoded gets a drawn placeholder
 * instead.
 */
#include "image/Thumbnail.h"

#include "image/ImageFileReader.h"

#include <QPainter>

namespace {

QImage placeholder(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter painter(&image);
    painter.setPen(QColor(0xb4, 0xb4, 0xb4));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("无预览"));
    return image;
}

}  // namespace

QImage generateThumbnail(const QString& filePath, int width, int height)
{
    QImage picture = ImageFileReader::read(filePath, QSize(width, height));
    if (picture.isNull())
        return placeholder(width, height);

    // This only shrinks, keeping the aspect ratio: a picture smaller than the box keeps its own
    // size and is centred, not enlarged.
    if (picture.width() > width || picture.height() > height)
        picture = picture.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    QImage box(width, height, QImage::Format_ARGB32_Premultiplied);
    box.fill(Qt::transparent);
    QPainter painter(&box);
    // Centring uses integer halves: a 200 x 75 picture in a 200 x 100 box lands at (0, 12).
    painter.drawImage((width - picture.width()) / 2, (height - picture.height()) / 2, picture);
    return box;
}

QPixmap generateThumbnailPixmap(const QString& filePath, int width, int height)
{
    return QPixmap::fromImage(generateThumbnail(filePath, width, height));
}
