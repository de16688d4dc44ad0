#pragma once
// Writes real zip files for the tests with Python's zipfile module, which takes entry
// names as given: unsafe names and link entries can be made as easily as plain ones.

#include <QByteArray>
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
    QString name;        // a trailing "/" makes a folder
    QByteArray data;     // file content, or the target of a link
    int mode = 0100644;  // Unix type and permission bits (0120777 for a link)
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
                        {QStringLiteral("mode"), entry.mode}});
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
        info.create_system = 3
        info.external_attr = (entry['mode'] & 0xFFFF) << 16
        if entry['name'].endswith('/'):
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
