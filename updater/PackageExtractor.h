#pragma once
// Puts a downloaded package over the installation: unpacks it into a new sibling folder
// (on a worker thread while this thread keeps serving its events; the next unpacker
// only tries when the one before could not read the package), then moves every
// top-level entry into place. The unpacked entries get safe modes first, and a main
// program in the package must have come out as a program that can run. A failed
// unpacking removes its folder and leaves the installation untouched; a failed move puts
// the old installation back and removes the folders made for it, unless something could
// not be put back. Reports progress for a bar: busy while unpacking, then 50 to 100 over
// the moved entries.

#include "platform/PackageUnpacker.h"

#include <QList>
#include <QObject>

#include <memory>

class EntryReplacement;

class PackageExtractor : public QObject
{
    Q_OBJECT
public:
    using Unpackers = QList<std::shared_ptr<platform::PackageUnpacker>>;

    explicit PackageExtractor(QObject* parent = nullptr);

    // libarchive first, the unzip program second, unless replaced.
    void setUnpackers(const Unpackers& unpackers);
    // The main program's file name, relative to the package's top.
    void setMainProgramName(const QString& name) { mainProgramName = name; }

    // True when the package is unpacked and all its entries are in the destination.
    bool extractZip(const QString& zipPath, const QString& destination);
    // After a failure, the reason to show where it says more than that the package could
    // not be unpacked; empty otherwise.
    QString failureReason() const { return reason; }

signals:
    void progressRangeChanged(int minimum, int maximum);
    void progressChanged(int value);

private:
    // The folder the package was unpacked into, or empty when unpacking failed.
    QString unpackIntoNewFolder(const QString& zipPath, const QString& destination);
    bool readyToMove(const QString& zipPath, const QString& folder, const QString& destination);
    bool runOnWorker(platform::PackageUnpacker& unpacker, const QString& zipPath,
                     const QString& folder);
    bool moveEntries(const QString& folder, const QString& destination);
    // After a failed move: the old installation back, and the folders made for the update
    // gone; or, where that cannot be done, both kept and named in the failure reason.
    void putBack(EntryReplacement& replacement, const QString& folder);

    Unpackers unpackers;
    QString mainProgramName;
    QString reason;
};
