#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Byte-level routines that carry metadata between image files held in memory:
// readers collect PNG metadata chunks or JPEG application segments, rebuilders
// put such entries into another file. No image library is involved.
//
// Keys: a PNG chunk type ("tEXt", "gAMA" ...) with whole chunks as values, or for
// JPEG "EXIF", "XMP", "ICCP", "JFIF", "Adobe" or the two marker bytes themselves,
// with whole segments (marker, length, payload) as values, in file order.
using ImageMetadataMap = QMap<QByteArray, QList<QByteArray>>;

// The PNG standard's CRC-32 (reflected, all-ones start, complemented result).
quint32 pngCrc32(const QByteArray& bytes);

// One PNG chunk: length, type, data and the CRC over type and data.
QByteArray makePngChunk(const QByteArray& type, const QByteArray& data);

// Unreadable or foreign files give an empty map; a damaged chunk or segment ends
// the scan with what was collected before it.
ImageMetadataMap readPngMetadataChunks(const QString& path);
ImageMetadataMap readJpegMetadataSegments(const QString& path);

// The file with the map's entries as its metadata; the input unchanged when it is
// not a PNG (a JPEG) or has nowhere to put them.
QByteArray reinsertPngMetadata(const QByteArray& png, const ImageMetadataMap& map);
QByteArray reinsertJpegMetadata(const QByteArray& jpeg, const ImageMetadataMap& map);
