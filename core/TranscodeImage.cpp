#include "core/TranscodeImage.h"

#include "core/FileKind.h"
#include "core/SvgSanitizer.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The same pixels without the decoded text keys, which the writers would otherwise store
// whatever the writer's own texts are. Shares the source's pixel buffer.
QImage withoutText(const QImage& image)
{
    QImage plain(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                 image.format());
    plain.setColorTable(image.colorTable());
    plain.setColorSpace(image.colorSpace());
    plain.setDotsPerMeterX(image.dotsPerMeterX());
    plain.setDotsPerMeterY(image.dotsPerMeterY());
    plain.setOffset(image.offset());
    return plain;
}

bool writeImage(QIODevice* device, const QImage& image, int quality, const QString& format,
                bool keepMetadata)
{
    QImageWriter writer(device, format.toLatin1());
    writer.setQuality(quality);
    if (keepMetadata) {
        // The decoded image carries every text the reader found. Asking the reader again
        // after read() makes the PNG decoder re-read an exhausted file and print an error.
        const QStringList keys = image.textKeys();
        for (const QString& key : keys)
            writer.setText(key, image.text(key));
    }
    return writer.write(keepMetadata ? image : withoutText(image));
}

// Written through a temporary file and renamed into place only when complete, so a failed
// write neither leaves a broken file nor damages an existing one.
bool writeReplacingFile(const QString& outputPath, const QImage& image, int quality,
                        const QString& format, bool keepMetadata)
{
    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    // Flushed here because commit() renames the file even when its own final flush falls short.
    if (!writeImage(&output, image, quality, format, keepMetadata) || !output.flush()) {
        output.cancelWriting();
        return false;
    }
    return output.commit();
}

// A device or FIFO is written as it is: replacing it with a regular file would destroy a
// device node, and a FIFO's reader would never see the picture. Nothing is buffered, so a
// device that refuses the bytes (a full one) fails the write.
bool writeInPlace(const QString& outputPath, const QImage& image, int quality,
                  const QString& format, bool keepMetadata)
{
    QFile output(outputPath);
#ifdef Q_OS_UNIX
    // Not blocking while opening: a FIFO that nobody reads fails at once instead of waiting
    // for a reader for ever. Writing then blocks again, as a reader expects.
    const int descriptor =
        ::open(QFile::encodeName(outputPath).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    if (!output.open(descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
#else
    if (!output.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
#endif
    // Read before closing: a close that goes well clears the error of an earlier write.
    const bool written = writeImage(&output, image, quality, format, keepMetadata)
        && output.error() == QFileDevice::NoError;
    output.close();
    return written;
}

}  // namespace

bool transcodeImage(const QString& inputPath, const QString& outputPath, int quality,
                    const QString& format, bool keepMetadata)
{
    // Only a regular file is read: a FIFO nobody writes to would block for ever and a
    // device may never end.
    if (!QFileInfo(inputPath).isFile())
        return false;
    // An SVG is read from its self-contained copy, so nothing it names is loaded.
    QBuffer svg;
    QImageReader reader;
    if (!SvgSanitizer::prepareReader(inputPath, svg, reader))
        return false;
    // A photo stored turned, with its orientation in its EXIF data, is written upright as
    // every viewer shows it; the written file carries no orientation.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return false;

    // A writer on a file name would take the format from the suffix when none is given;
    // a writer on a device cannot, so do the same here.
    const QString writerFormat = format.isEmpty() ? QFileInfo(outputPath).suffix() : format;
    if (!isSpecialFile(outputPath))
        return writeReplacingFile(outputPath, image, quality, writerFormat, keepMetadata);
    return writeInPlace(outputPath, image, quality, writerFormat, keepMetadata);
}
