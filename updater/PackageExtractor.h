#pragma once
// Puts a downloaded package over the installation: unpacks it into a sibling folder
// (each unpacker in turn until one succeeds, on a worker thread while this thread keeps
// serving its events), then moves every top-level entry into place. A failed move puts
// the old installation back. Reports progress for a bar: busy while unpacking, then
// 50 to 100 over the moved entries.

#include "platform/PackageUnpacker.h"

#include <QList>
#include <QObject>

#include <memory>

class PackageExtractor : public QObject
{
    Q_OBJECT
public:
    using Unpackers = QList<std::shared_ptr<platform::PackageUnpacker>>;

    explicit PackageExtractor(QObject* parent = nullptr);

    // libarchive first, the unzip program second, unless replaced.
    void setUnpackers(const Unpackers& unpackers);

    // True when the package is unpacked and all its entries are in the destination.
    bool extractZip(const QString& zipPath, const QString& destination);

signals:
    void progressRangeChanged(int minimum, int maximum);
    void progressChanged(int value);

private:
    bool prepareFolder(const QString& folder);
    bool unpackInto(const QString& zipPath, const QString& folder);
    bool runOnWorker(platform::PackageUnpacker& unpacker, const QString& zipPath,
                     const QString& folder);
    bool moveEntries(const QString& folder, const QString& destination);

    Unpackers unpackers;
};
