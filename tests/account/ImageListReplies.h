#pragma once
// Replies of the image-list endpoint and the pictures they name, for the window tests of the
// uploaded-images page.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// A successful list reply: the records and the pagination.
inline QByteArray listJson(const QJsonArray& records, int total, int totalPages, int currentPage)
{
    return QJsonDocument(QJsonObject{{"status", true},
                                     {"message", "ok"},
                                     {"pagination",
                                      QJsonObject{{"total", total},
                                                  {"total_pages", totalPages},
                                                  {"current_page", currentPage}}},
                                     {"data", records}})
        .toJson(QJsonDocument::Compact);
}

// A PNG of one colour.
inline QByteArray pngBytes(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
