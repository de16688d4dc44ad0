#include "image/Thumbnail.h"

#include "image/ImageConverter.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace {

bool decodesThroughConverter(const QString& filePath)
{
    const QString suffix = QFileInfo(filePath).suffix().toLower();
    return suffix == QLatin1String("heic") || suffix == QLatin1String("heif")
        || suffix == QLatin1String("avif");
}

QImage decodeWithConverter(const QString& filePath)
{
    ImageConverter converter;
    if (!converter.initialize() || !converter.loadImage(filePath))
        return QImage();
    return converter.toQImage();
}

// Readers that can scale while decoding (JPEG) never decode a large file at full size.
QImage decodeScaled(const QString& filePath, int width, int height)
{
    QImageReader reader(filePath);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(size.scaled(width, height, Qt::KeepAspectRatio));
    return reader.read();
}

QImage placeholder(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter painter(&image);
    painter.setPen(QColor(0xb4, 0xb4, 0xb4));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("无预览"));
    return image;
}

} // namespace

QImage generateThumbnail(const QString& filePath, int width, int height)
{
    QImage picture = decodesThroughConverter(filePath) ? decodeWithConverter(filePath)
                                                       : decodeScaled(filePath, width, height);
    if (picture.isNull())
        return placeholder(width, height);

    if (picture.width() > width || picture.height() > height)
        picture = picture.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    QImage box(width, height, QImage::Format_ARGB32_Premultiplied);
    box.fill(Qt::transparent);
    QPainter painter(&box);
    painter.drawImage((width - picture.width()) / 2, (height - picture.height()) / 2, picture);
    return box;
}

QPixmap generateThumbnailPixmap(const QString& filePath, int width, int height)
{
    return QPixmap::fromImage(generateThumbnail(filePath, width, height));
}
