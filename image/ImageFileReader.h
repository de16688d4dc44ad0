#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Reads pictures for thumbnails, previews, the file table's sizes and image watermarks,
// on any thread, so that no thread ever reads TIFF through two libraries.
//
// ImageMagick's TIFF coder installs libtiff's error handler for the whole process, and that
// handler reports into a per-thread pointer to the exception of the thread's last TIFF read,
// which the library frees when the read is over. A libtiff error raised later on the same
// thread through Qt's TIFF plug-in (a cut-short file) would then land in freed memory and
// abort the process. So TIFF, and what must decode through ImageMagick anyway (HEIC, AVIF),
// is read by ImageMagick alone; everything else by Qt's readers.
//
// Only regular files are opened: a FIFO or a device would block the reading thread for
// ever, or never end. SVG is rendered from a self-contained copy (SvgSanitizer).
class ImageFileReader
{
public:
    // The picture turned upright, or a null image when the file cannot be read. With a
    // valid box, Qt's readers decode it scaled to fit the box (JPEG decodes no larger than
    // needed); ImageMagick's come at their stored size.
    static QImage read(const QString& filePath, const QSize& box = QSize());

    // The picture's stored size read from its headers; invalid when unreadable.
    static QSize size(const QString& filePath);

    // Little- and big-endian classic TIFF and BigTIFF, by the first four bytes. Bytes
    // that start so go to ImageMagick only, wherever they come from.
    static bool startsLikeTiff(const QByteArray& head);

private:
    static bool readsThroughImageMagick(const QString& filePath);
};
