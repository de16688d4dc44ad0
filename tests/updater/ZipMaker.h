#pragma once
// Writes real zip files for the tests with Python's zipfile module, which takes entry
// names as given: unsafe names and link entries can be made as easily as plain ones.

#include <QByteArray>
#include <QtEndian>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QProcess>
#include <QString>
#include <QTemporaryFile>

struct ZipEntry
{
    QString name;                // a trailing "/" makes a folder
    QByteArray data;             // file content, or the target of a link
    int mode = 0100644;          // Unix type and permission bits (0120777 for a link)
    bool madeOnWindows = false;  // MS-DOS attributes only (archive, or folder), no Unix mode
};

Q_DECLARE_METATYPE(ZipEntry)

inline ZipEntry zipFile(const QString& name, const QByteArray& data, int mode = 0100644)
{
    return {name, data, mode};
}

inline ZipEntry zipFolder(const QString& name)
{
    return {name.endsWith(QLatin1Char('/')) ? name : name + QLatin1Char('/'), {}, 040755};
}

// An entry as a zip program on Windows writes it: made by MS-DOS, no Unix mode.
inline ZipEntry zipWindowsEntry(const QString& name, const QByteArray& data = QByteArray())
{
    return {name, data, 0, true};
}

inline ZipEntry zipLink(const QString& name, const QByteArray& target)
{
    return {name, target, 0120777};
}

inline bool makeZip(const QString& zipPath, const QList<ZipEntry>& entries)
{
    QJsonArray list;
    for (const ZipEntry& entry : entries) {
        list.append(
            QJsonObject{{QStringLiteral("name"), entry.name},
                        {QStringLiteral("data"), QString::fromLatin1(entry.data.toBase64())},
                        {QStringLiteral("mode"), entry.mode},
                        {QStringLiteral("windows"), entry.madeOnWindows}});
    }
    QTemporaryFile description;
    if (!description.open())
        return false;
    description.write(QJsonDocument(QJsonObject{{QStringLiteral("path"), zipPath},
                                                {QStringLiteral("entries"), list}})
                          .toJson());
    description.flush();
    static const char* script = R"(
import base64, json, sys, zipfile
description = json.load(open(sys.argv[1]))
with zipfile.ZipFile(description['path'], 'w') as archive:
    for entry in description['entries']:
        info = zipfile.ZipInfo(entry['name'])
        folder = entry['name'].endswith('/')
        if entry['windows']:
            info.create_system = 0
            info.external_attr = 0x10 if folder else 0x20
        else:
            info.create_system = 3
            info.external_attr = (entry['mode'] & 0xFFFF) << 16
            if folder:
                info.external_attr |= 0x10
        info.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(info, base64.b64decode(entry['data']))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), description.fileName()});
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit
        && python.exitCode() == 0;
}

// Damaged and unusual forms of a zip file's bytes, for the packages that must be refused
// or that only the fallback can read. Entry names and contents must not hold the zip
// signatures themselves.

// The last bytes gone, as by a download that stopped short: the central directory is lost.
inline QByteArray cutShort(const QByteArray& zip, int bytes = 10)
{
    return zip.left(zip.size() - bytes);
}

inline void flipChecksum(QByteArray& zip, qsizetype crcField)
{
    zip[crcField] = static_cast<char>(zip.at(crcField) ^ 0x5a);
}

// The last entry's checksum altered in both its headers: its data no longer matches.
inline QByteArray withBadLastChecksum(const QByteArray& zip)
{
    QByteArray damaged = zip;
    const qsizetype central = damaged.lastIndexOf(QByteArray("PK\x01\x02", 4));
    const auto local = qFromLittleEndian<quint32>(damaged.constData() + central + 42);
    flipChecksum(damaged, central + 16);
    flipChecksum(damaged, local + 14);
    return damaged;
}

// An empty package's end record (no entries) put in front of the package: a reader that
// starts at the front takes it for an empty package.
inline QByteArray withEndRecordInFront(const QByteArray& zip)
{
    return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') + zip;
}

// Every deflated entry marked as Deflate64, the method Windows uses for large files. A
// deflate stream without matches of the longest length reads the same either way, so
// unzip unpacks it, while libarchive does not know the method.
inline QByteArray asDeflate64(const QByteArray& zip)
{
    QByteArray marked = zip;
    const auto mark = [&marked](const QByteArray& signature, int methodOffset) {
        for (qsizetype at = marked.indexOf(signature); at >= 0;
             at = marked.indexOf(signature, at + 4)) {
            if (qFromLittleEndian<quint16>(marked.constData() + at + methodOffset) == 8)
                qToLittleEndian<quint16>(9, marked.data() + at + methodOffset);
        }
    };
    mark(QByteArray("PK\x03\x04", 4), 8);
    mark(QByteArray("PK\x01\x02", 4), 10);
    return marked;
}
