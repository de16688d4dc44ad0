#pragma once
#include <QString>

// Converts one image with the framework's own image codecs, turned upright by the orientation
// stored in its EXIF data (the reader's auto-transform). The format is handed to the
// writer exactly as given; the output's suffix plays no part. With keepMetadata the source's
// text keys are copied. True when the image was read and written; on failure a regular or
// missing output path is left as it was (no new or partial file). Only a regular file is read;
// a device or FIFO given as the output is written as it is, never replaced by a file.
bool transcodeImage(const QString& inputPath, const QString& outputPath, int quality,
                    const QString& format, bool keepMetadata);
