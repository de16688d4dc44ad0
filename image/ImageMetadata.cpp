#include "image/ImageMetadata.h"

#include <QFile>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <functional>

namespace {

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
const qint64 kPngChunkOverhead = 12;  // length, type and CRC around the data

// The namespace name that opens an XMP packet stored in a JPEG APP1 segment.
const QByteArray kXmpNamespace("http://ns.adobe.com/xap/1.0/");
const QByteArray kXmpKeyword("XML:com.adobe.xmp");
const QByteArray kIccIdentifier("ICC_PROFILE", 11);
const qint64 kIccHeaderSize = 14;  // identifier, its zero byte, sequence number, count
const QByteArray kIccProfileName("ICC profile");

const uchar kMarkerPrefix = 0xFF;
const uchar kFirstAppMarker = 0xE0;
const uchar kLastAppMarker = 0xEF;
const uchar kAdobeMarker = 0xEE;

const QSet<QByteArray> kPngMetadataTypes = {"eXIf", "iTXt", "tEXt", "zTXt", "iCCP", "gAMA", "pHYs",
                                            "sRGB", "sBIT", "tRNS", "bKGD", "prVW", "hIST", "cHRM"};

// Chunks that may travel from one PNG to another: text, Exif and how the samples'
// colours and size are to be read. The rest (tRNS, sBIT, bKGD, hIST) is bound to
// a file's own palette and sample depth, and unknown private chunks may not be
// copied into a file whose pixels changed.
const QSet<QByteArray> kPortablePngTypes = {"eXIf", "iTXt", "tEXt", "zTXt", "iCCP",
                                            "gAMA", "cHRM", "sRGB", "pHYs"};
const QSet<QByteArray> kSingleInstancePngTypes = {"eXIf", "iCCP", "gAMA", "cHRM", "sRGB", "pHYs"};
// A file's own ancillary chunks that its pixels depend on; kept like its critical ones.
const QSet<QByteArray> kPixelBoundPngTypes = {"tRNS", "sBIT", "bKGD", "hIST"};

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

quint32 bigEndian32(const QByteArray& bytes, qint64 offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

quint16 bigEndian16(const QByteArray& bytes, qint64 offset)
{
    return qFromBigEndian<quint16>(bytes.constData() + offset);
}

QByteArray bigEndianBytes32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

const std::array<quint32, 256>& crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    return table;
}

// ---- PNG ----

bool hasPngSignature(const QByteArray& png)
{
    return png.size() > kPngSignature.size() && png.startsWith(kPngSignature);
}

struct PngChunk
{
    qint64 offset;
    qint64 size;  // the whole chunk
    QByteArray type;
};

// Visits chunk after chunk from behind the signature until the visitor says stop
// or a chunk would run past the end of the data.
void walkPngChunks(const QByteArray& png, const std::function<bool(const PngChunk&)>& visit)
{
    qint64 offset = kPngSignature.size();
    while (png.size() - offset >= kPngChunkOverhead) {
        const qint64 size = qint64(bigEndian32(png, offset)) + kPngChunkOverhead;
        if (offset + size > png.size())
            return;
        if (!visit(PngChunk{offset, size, png.mid(offset + 4, 4)}))
            return;
        offset += size;
    }
}

bool isCriticalPngType(const QByteArray& type)
{
    return type.size() == 4 && type.at(0) >= 'A' && type.at(0) <= 'Z';
}

// The data of a stored whole chunk of the given type; false when it is not one.
bool wholePngChunkData(const QByteArray& chunk, const QByteArray& type, QByteArray* data)
{
    if (chunk.size() < kPngChunkOverhead
        || qint64(bigEndian32(chunk, 0)) != chunk.size() - kPngChunkOverhead
        || chunk.mid(4, 4) != type)
        return false;
    *data = chunk.mid(8, chunk.size() - kPngChunkOverhead);
    return true;
}

bool isTiffHeader(const QByteArray& data)
{
    return data.startsWith(QByteArray("II*\0", 4)) || data.startsWith(QByteArray("MM\0*", 4));
}

// The payload of a stored JPEG segment: everything behind marker and length.
QByteArray segmentPayload(const QByteArray& segment)
{
    return segment.mid(4);
}

QByteArray exifChunkData(const QByteArray& segment)
{
    QByteArray payload = segmentPayload(segment);
    if (payload.startsWith("Exif"))
        payload.remove(0, 6);
    return payload;
}

QByteArray xmpChunkData(const QByteArray& segment)
{
    QByteArray packet = segmentPayload(segment);
    if (packet.startsWith(kXmpNamespace))
        packet.remove(0, kXmpNamespace.size() + 1);
    // Keyword, its terminator, no compression (flag and method), no language
    // tag and no translated keyword.
    return kXmpKeyword + QByteArray(5, '\0') + packet;
}

// A profile too large for one segment is split over several, each numbered;
// an incomplete or foreign set gives nothing.
QByteArray iccProfileFromSegments(const QList<QByteArray>& segments)
{
    QList<QPair<int, QByteArray>> parts;
    int count = 0;
    for (const QByteArray& segment : segments) {
        const QByteArray payload = segmentPayload(segment);
        if (payload.size() < kIccHeaderSize || !payload.startsWith(kIccIdentifier)
            || payload.at(11) != '\0')
            return QByteArray();
        count = uchar(payload.at(13));
        parts.append({uchar(payload.at(12)), payload.mid(kIccHeaderSize)});
    }
    std::stable_sort(parts.begin(), parts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray profile;
    for (int i = 0; i < parts.size(); ++i) {
        if (parts.at(i).first != i + 1)
            return QByteArray();
        profile += parts.at(i).second;
    }
    return parts.size() == count ? profile : QByteArray();
}

QByteArray iccpChunkData(const QByteArray& profile)
{
    // qCompress puts the uncompressed size before the zlib stream PNG wants.
    return kIccProfileName + QByteArray(2, '\0') + qCompress(profile).mid(4);
}

// The map's entries as PNG chunks, at most one of each kind that PNG allows once.
QByteArray pngMetadataChunks(const ImageMetadataMap& map)
{
    QByteArray chunks;
    QSet<QByteArray> written;
    const auto add = [&](const QByteArray& type, const QByteArray& data) {
        if (kSingleInstancePngTypes.contains(type) && written.contains(type))
            return;
        // A colour profile and the sRGB statement must not contradict each other.
        if (type == "sRGB" && written.contains("iCCP"))
            return;
        written.insert(type);
        chunks += makePngChunk(type, data);
    };
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        const QByteArray& key = entry.key();
        if (key == "EXIF") {
            for (const QByteArray& segment : entry.value()) {
                const QByteArray tiff = exifChunkData(segment);
                if (isTiffHeader(tiff))
                    add("eXIf", tiff);
            }
        } else if (key == "XMP") {
            for (const QByteArray& segment : entry.value())
                add("iTXt", xmpChunkData(segment));
        } else if (key == "ICCP") {
            const QByteArray profile = iccProfileFromSegments(entry.value());
            if (!profile.isEmpty())
                add("iCCP", iccpChunkData(profile));
        } else if (kPortablePngTypes.contains(key)) {
            for (const QByteArray& chunk : entry.value()) {
                QByteArray data;
                if (wholePngChunkData(chunk, key, &data))
                    add(key, data);
            }
        }
        // JFIF, Adobe and other application segments have no PNG counterpart.
    }
    return chunks;
}

// ---- JPEG ----

bool hasJpegStart(const QByteArray& jpeg)
{
    return jpeg.size() >= 2 && uchar(jpeg.at(0)) == 0xFF && uchar(jpeg.at(1)) == 0xD8;
}

bool isAppMarker(uchar marker)
{
    return marker >= kFirstAppMarker && marker <= kLastAppMarker;
}

bool isAppMarkerKey(const QByteArray& key)
{
    return key.size() == 2 && uchar(key.at(0)) == kMarkerPrefix && isAppMarker(uchar(key.at(1)));
}

// A stored segment that can go into a JPEG as it is: an application marker and
// a length that matches what follows it.
bool isWholeAppSegment(const QByteArray& segment)
{
    return segment.size() >= 4 && uchar(segment.at(0)) == kMarkerPrefix
        && isAppMarker(uchar(segment.at(1)))
        && qint64(bigEndian16(segment, 2)) == segment.size() - 2;
}

// The length of the segment at pos (marker and length included), or 0 when
// there is none or it runs past the end.
qint64 jpegSegmentSize(const QByteArray& jpeg, qint64 pos)
{
    if (jpeg.size() - pos < 4 || uchar(jpeg.at(pos)) != kMarkerPrefix)
        return 0;
    const qint64 length = bigEndian16(jpeg, pos + 2);
    if (length < 2 || pos + length + 2 > jpeg.size())
        return 0;
    return length + 2;
}

// The key a segment is collected under; empty for segments that are not collected.
QByteArray jpegSegmentKey(const QByteArray& segment)
{
    const uchar marker = uchar(segment.at(1));
    const QByteArray payload = segmentPayload(segment);
    switch (marker) {
    case 0xE1:
        if (segment.size() > 9 && payload.startsWith("Exif"))
            return "EXIF";
        if (segment.size() > 33 && payload.startsWith(kXmpNamespace))
            return "XMP";
        return segment.left(2);
    case 0xE2:
        if (segment.size() > 11 && payload.startsWith(kIccIdentifier))
            return "ICCP";
        return QByteArray();
    case kFirstAppMarker:
        return "JFIF";
    case kAdobeMarker:
        return "Adobe";
    default:
        return isAppMarker(marker) ? segment.left(2) : QByteArray();
    }
}

QByteArray joinedAppSegments(const QList<QByteArray>& segments)
{
    QByteArray joined;
    for (const QByteArray& segment : segments) {
        if (isWholeAppSegment(segment))
            joined += segment;
    }
    return joined;
}

}  // namespace

quint32 pngCrc32(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    const auto& table = crcTable();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ uchar(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray makePngChunk(const QByteArray& type, const QByteArray& data)
{
    return bigEndianBytes32(quint32(data.size())) + type + data
        + bigEndianBytes32(pngCrc32(type + data));
}

ImageMetadataMap readPngMetadataChunks(const QString& path)
{
    ImageMetadataMap map;
    const QByteArray png = readWholeFile(path);
    if (!hasPngSignature(png))
        return map;
    walkPngChunks(png, [&](const PngChunk& chunk) {
        if (kPngMetadataTypes.contains(chunk.type))
            map[chunk.type].append(png.mid(chunk.offset, chunk.size));
        return true;
    });
    return map;
}

ImageMetadataMap readJpegMetadataSegments(const QString& path)
{
    ImageMetadataMap map;
    const QByteArray jpeg = readWholeFile(path);
    if (jpeg.size() <= 6 || !hasJpegStart(jpeg))
        return map;
    qint64 pos = 2;
    // Ends at the entropy-coded data behind the start-of-scan header.
    while (const qint64 size = jpegSegmentSize(jpeg, pos)) {
        const QByteArray segment = jpeg.mid(pos, size);
        const QByteArray key = jpegSegmentKey(segment);
        if (!key.isEmpty())
            map[key].append(segment);
        pos += size;
        if (pos >= jpeg.size() - 4)
            break;
    }
    return map;
}

QByteArray reinsertPngMetadata(const QByteArray& png, const ImageMetadataMap& map)
{
    if (map.isEmpty() || !hasPngSignature(png))
        return png;
    qint64 headerOffset = -1;
    qint64 headerSize = 0;
    qint64 firstDataOffset = -1;
    QList<PngChunk> ownChunks;
    walkPngChunks(png, [&](const PngChunk& chunk) {
        if (chunk.type == "IDAT") {
            firstDataOffset = chunk.offset;
            return false;
        }
        if (chunk.type == "IHDR" && headerOffset < 0) {
            headerOffset = chunk.offset;
            headerSize = chunk.size;
        } else {
            ownChunks.append(chunk);
        }
        return true;
    });
    if (firstDataOffset < 0)
        return png;
    if (headerOffset < 0 && !ownChunks.isEmpty()) {
        // No header seen: the first chunk stands in its place.
        headerOffset = ownChunks.first().offset;
        headerSize = ownChunks.takeFirst().size;
    }

    QByteArray out = kPngSignature + png.mid(headerOffset, headerSize);
    out += pngMetadataChunks(map);
    // The palette (and whatever else is critical), with the ancillary chunks bound
    // to it, stays: the file cannot be decoded without it. Their own order is valid.
    for (const PngChunk& chunk : ownChunks) {
        if (isCriticalPngType(chunk.type) || kPixelBoundPngTypes.contains(chunk.type))
            out += png.mid(chunk.offset, chunk.size);
    }
    out += png.mid(firstDataOffset);
    return out;
}

QByteArray reinsertJpegMetadata(const QByteArray& jpeg, const ImageMetadataMap& map)
{
    if (map.isEmpty() || !hasJpegStart(jpeg))
        return jpeg;

    // Where the file's own leading application segments end. Its Adobe segment
    // says how its own samples are coded (RGB, YCbCr, CMYK, YCCK): it stays, and
    // one describing another file's samples is never put in its place.
    qint64 cut = 2;
    QByteArray ownAdobe;
    if (jpeg.size() > 6) {
        while (const qint64 size = jpegSegmentSize(jpeg, cut)) {
            const uchar marker = uchar(jpeg.at(cut + 1));
            if (!isAppMarker(marker))
                break;
            if (marker == kAdobeMarker)
                ownAdobe += jpeg.mid(cut, size);
            cut += size;
            if (cut >= jpeg.size() - 4)
                break;
        }
    }
    if (cut >= jpeg.size())
        return jpeg;

    QByteArray out = jpeg.left(2);
    for (const char* key : {"JFIF", "EXIF", "XMP", "ICCP"})
        out += joinedAppSegments(map.value(key));
    out += ownAdobe;
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        if (isAppMarkerKey(entry.key()) && uchar(entry.key().at(1)) != kAdobeMarker)
            out += joinedAppSegments(entry.value());
    }
    out += jpeg.mid(cut);
    return out;
}
