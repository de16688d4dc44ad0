#include "updater/PackageExtractor.h"

#include "platform/LibarchiveUnpacker.h"
#include "platform/UnzipProgramUnpacker.h"
#include "updater/EntryReplacement.h"
#include "updater/InstallLocation.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QThread>

PackageExtractor::PackageExtractor(QObject* parent)
    : QObject(parent), unpackers{std::make_shared<platform::LibarchiveUnpacker>(),
                                 std::make_shared<platform::UnzipProgramUnpacker>()}
{}

void PackageExtractor::setUnpackers(const Unpackers& replacement)
{
    unpackers = replacement;
}

bool PackageExtractor::extractZip(const QString& zipPath, const QString& destination)
{
    const QString folder = InstallLocation::unpackingFolder(destination);
    if (!prepareFolder(folder)) {
        qDebug() << "Failed to create temp directory:" << folder;
        return false;
    }
    if (!QFileInfo::exists(zipPath)) {
        qDebug() << "Zip file not found:" << zipPath;
        return false;
    }
    emit progressRangeChanged(0, 0);
    if (!unpackInto(zipPath, folder))
        return false;
    if (!moveEntries(folder, destination))
        return false;
    QDir(folder).removeRecursively();
    emit progressChanged(100);
    return true;
}

bool PackageExtractor::prepareFolder(const QString& folder)
{
    QDir leftover(folder);
    if (leftover.exists())
        leftover.removeRecursively();
    return QDir().mkpath(folder);
}

bool PackageExtractor::unpackInto(const QString& zipPath, const QString& folder)
{
    for (const auto& unpacker : std::as_const(unpackers)) {
        if (runOnWorker(*unpacker, zipPath, folder))
            return true;
        qDebug().noquote() << "Unpacking failed:" << unpacker->lastError();
        // The next unpacker starts from an empty folder, not from a half-written one.
        if (!prepareFolder(folder))
            return false;
    }
    return false;
}

bool PackageExtractor::runOnWorker(platform::PackageUnpacker& unpacker, const QString& zipPath,
                                   const QString& folder)
{
    bool unpacked = false;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { unpacked = unpacker.unpack(zipPath, folder); }));
    worker->start();
    // The window, the tray and the watch for the main program keep running meanwhile.
    while (!worker->wait(100))
        QCoreApplication::processEvents();
    return unpacked;
}

bool PackageExtractor::moveEntries(const QString& folder, const QString& destination)
{
    emit progressRangeChanged(0, 100);
    emit progressChanged(50);
    // Hidden entries stay behind and go with the unpacking folder.
    const QStringList names =
        QDir(folder).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    EntryReplacement replacement(folder, destination, InstallLocation::asideFolder(destination));
    if (!replacement.begin()) {
        qDebug().noquote() << replacement.lastError();
        return false;
    }
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i) {
        if (!replacement.replace(names.at(i))) {
            qDebug().noquote() << replacement.lastError();
            replacement.rollBack();
            return false;
        }
        emit progressChanged(50 + (50 * (i + 1)) / count);
        QCoreApplication::processEvents();
    }
    replacement.commit();
    return true;
}
