#pragma once
// What a zip package's central directory says about each entry's Unix mode. Only a
// package made on a Unix-like system carries one; one made on Windows (MS-DOS attributes)
// carries none, and its entries get their modes from the installation instead.

#include <QHash>
#include <QString>

#include <optional>

class ZipEntryModes
{
public:
    // Reads the central directory; false when it cannot be found or read whole.
    bool read(const QString& zipPath);

    // Whether the package lists the entry (a path relative to the package's top, without
    // a trailing "/").
    bool lists(const QString& path) const { return modes.contains(path); }
    // The entry's Unix type and permission bits, or nothing when it carries none.
    std::optional<int> unixMode(const QString& path) const { return modes.value(path); }

    static QString normalisedName(const QString& name);

private:
    bool readDirectory(const QByteArray& directory);

    QHash<QString, std::optional<int>> modes;
};
