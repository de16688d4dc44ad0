#include "core/TranscodeImage.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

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

} // namespace

bool transcodeImage(const QString& inputPath, const QString& outputPath, int quality,
                    const QString& format, bool keepMetadata)
{
    QImageReader reader(inputPath);
    const QImage image = reader.read();
    if (image.isNull())
        return false;

    // Written through a temporary file and renamed into place only when complete, so a
    // failed write neither leaves a broken file nor damages an existing one.
    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    // A writer on a file name would take the format from the suffix when none is given;
    // a writer on a device cannot, so do the same here.
    const QString writerFormat = format.isEmpty() ? QFileInfo(outputPath).suffix() : format;
    QImageWriter writer(&output, writerFormat.toLatin1());
    writer.setQuality(quality);
    if (keepMetadata) {
        // The decoded image carries every text the reader found. Asking the reader again
        // after read() makes the PNG decoder re-read an exhausted file and print an error.
        const QStringList keys = image.textKeys();
        for (const QString& key : keys)
            writer.setText(key, image.text(key));
    }
    // Flushed here because commit() renames the file even when its own final flush falls short.
    if (!writer.write(keepMetadata ? image : withoutText(image)) || !output.flush()) {
        output.cancelWriting();
        return false;
    }
    return output.commit();
}
