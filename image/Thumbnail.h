#pragma once
#include <QImage>
#include <QPixmap>
#include <QString>

// A thumbnail of an image file, centred on a transparent width x height box, or a grey
// "无预览" placeholder when the file cannot be decoded. Safe on any thread.
QImage generateThumbnail(const QString& filePath, int width, int height);

// The same as a pixmap, for the GUI thread only.
QPixmap generateThumbnailPixmap(const QString& filePath, int width, int height);
