/*
 * Finds a zip package's central directory and records, for each entry, the Unix mode its creator
 * stored or no mode at all. read locates the end record near the end of the file, switches to the
 * zip64 end record when the classic fields are saturated, and hands the raw directory bytes to
 * readDirectory. readDirectory walks the fixed-size records one after another and fills modes,
 * keyed by normalisedName. The little-endian helpers read at unchecked offsets, so every caller
 * checks the length first.
 */
#include "updater/ZipEntryModes.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace {

constexpr int endRecordSize = 22;
constexpr int zip64EndRecordSize = 56;
constexpr int zip64LocatorSize = 20;
constexpr int directoryRecordSize = 46;
constexpr int hostUnix = 3;
constexpr int hostMacOs = 19;
constexpr quint16 utf8NameFlag = 0x0800;

quint16 le16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 le32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint64 le64(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint64>(bytes.constData() + at);
}

QByteArray readAt(QFile& file, qint64 offset, qint64 size)
{
    // An empty array comes back for a range outside the file or a failed seek; callers detect this
    // by comparing sizes or by a failed signature match.
    if (offset < 0 || size < 0 || offset + size > file.size() || !file.seek(offset))
        return {};
    return file.read(size);
}

}  // namespace

QString ZipEntryModes::normalisedName(const QString& name)
{
    // "./bin/" and "bin" give the same key, and a directory entry such as "bin/" matches "bin"; a
    // bare "/" ends up empty.
    QString path = QDir::cleanPath(name);
    while (path.startsWith(QStringLiteral("./")))
        path.remove(0, 2);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool ZipEntryModes::read(const QString& zipPath)
{
    // Cleared first, so a failed read never keeps entries from an earlier package. A directory
    // that fails part-way keeps the entries read before the failure.
    modes.clear();
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() < endRecordSize)
        return false;
    // The end record is the last one in the file, followed by its comment at most.
    const qint64 tailStart = qMax<qint64>(0, file.size() - endRecordSize - 0xFFFF);
    // The record is 22 bytes and its comment at most 0xFFFF bytes. A 1,000,000-byte file gives
    // tailStart 934,443; any file under 65,557 bytes is read whole from 0.
    const QByteArray tail = readAt(file, tailStart, file.size() - tailStart);
    const qsizetype endAt = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // A signature with fewer than 22 bytes after it is a truncated record.
    if (endAt < 0 || tail.size() - endAt < endRecordSize)
        return false;
    // Offset 12 of the end record is the directory size; offset 10 is the entry count and offset
    // 16 the directory offset. 0xFFFF or 0xFFFFFFFF in any of them means the real values are in
    // the zip64 record.
    quint64 directorySize = le32(tail, endAt + 12);
    // The directory ends where the record after it starts; the offsets a package gives
    // are not used, as anything put in front of the package would shift them.
    qint64 directoryEnd = tailStart + endAt;
    if (le16(tail, endAt + 10) == 0xFFFF || directorySize == 0xFFFFFFFF
        || le32(tail, endAt + 16) == 0xFFFFFFFF) {
        // Counts back over the 20-byte locator and the 56-byte zip64 end record, which sit
        // directly before the classic end record.
        const qint64 zip64End = directoryEnd - zip64LocatorSize - zip64EndRecordSize;
        const QByteArray record = readAt(file, zip64End, zip64EndRecordSize);
        if (!record.startsWith(QByteArray("PK\x06\x06", 4)))
            return false;
        directorySize = le64(record, 40);
        directoryEnd = zip64End;
    }
    // Keeps directoryEnd - size from going negative.
    if (directorySize > static_cast<quint64>(directoryEnd))
        return false;
    const auto size = static_cast<qint64>(directorySize);
    const QByteArray directory = readAt(file, directoryEnd - size, size);
    return directory.size() == size && readDirectory(directory);
}

bool ZipEntryModes::readDirectory(const QByteArray& directory)
{
    qsizetype at = 0;
    while (at < directory.size()) {
        if (directory.size() - at < directoryRecordSize
            || !directory.mid(at, 4).startsWith(QByteArray("PK\x01\x02", 4)))
            return false;
        // The high byte of "version made by" names the system that wrote the entry.
        const int host = static_cast<unsigned char>(directory.at(at + 5));
        const quint16 flags = le16(directory, at + 8);
        const qsizetype nameSize = le16(directory, at + 28);
        // A record is 46 fixed bytes plus its name, extra field and comment lengths.
        const qsizetype recordSize =
            directoryRecordSize + nameSize + le16(directory, at + 30) + le16(directory, at + 32);
        if (directory.size() - at < recordSize)
            return false;
        const QByteArray rawName = directory.mid(at + directoryRecordSize, nameSize);
        const QString name =
            (flags & utf8NameFlag) ? QString::fromUtf8(rawName) : QString::fromLocal8Bit(rawName);
        // The upper half of the external attributes holds the Unix mode; 0x81ED0000 gives 0x81ED,
        // a regular file with permissions 0755.
        const int mode = static_cast<int>(le32(directory, at + 38) >> 16);
        const bool carriesMode = (host == hostUnix || host == hostMacOs) && mode != 0;
        // A duplicate name overwrites the earlier entry, so the last record wins.
        modes.insert(normalisedName(name), carriesMode ? std::optional<int>(mode) : std::nullopt);
        at += recordSize;
    }
    return true;
}
