#include "updater/PackageExtractor.h"

#include "platform/LibarchiveUnpacker.h"
#include "platform/UnzipProgramUnpacker.h"
#include "updater/EntryReplacement.h"
#include "updater/InstallLocation.h"
#include "updater/PackageModes.h"
#include "updater/ZipEntryModes.h"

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
    reason.clear();
    if (!QFileInfo::exists(zipPath)) {
        qDebug() << "Zip file not found:" << zipPath;
        return false;
    }
    emit progressRangeChanged(0, 0);
    const QString folder = unpackIntoNewFolder(zipPath, destination);
    if (folder.isEmpty())
        return false;
    if (!readyToMove(zipPath, folder, destination)) {
        QDir(folder).removeRecursively();
        return false;
    }
    if (!moveEntries(folder, destination))
        return false;
    QDir(folder).removeRecursively();
    emit progressChanged(100);
    return true;
}

bool PackageExtractor::readyToMove(const QString& zipPath, const QString& folder,
                                   const QString& destination)
{
    ZipEntryModes listed;
    if (!listed.read(zipPath))
        qDebug() << "Central directory not read; modes are taken as unpacked:" << zipPath;
    QString error;
    if (!PackageModes::apply(listed, folder, destination, &error)) {
        qDebug().noquote() << error;
        return false;
    }
    // Checked before anything is moved: a main program that cannot run would leave an
    // installation that does not start in place of one that did.
    const QString program = folder + QLatin1Char('/') + mainProgramName;
    const QFileInfo programInfo(program);
    if (!mainProgramName.isEmpty() && (programInfo.exists() || programInfo.isSymLink())
        && !PackageModes::isRunnableFile(program)) {
        qDebug() << "Main program in the package cannot run:" << program;
        reason = QStringLiteral("更新包中的主程序不是可执行文件");
        return false;
    }
    return true;
}

QString PackageExtractor::unpackIntoNewFolder(const QString& zipPath, const QString& destination)
{
    for (const auto& unpacker : std::as_const(unpackers)) {
        // Each unpacker starts from a new, empty folder, never from a half-written one.
        const QString folder =
            InstallLocation::makeSiblingFolder(destination, QStringLiteral("temp"));
        if (folder.isEmpty()) {
            qDebug() << "Failed to create temp directory beside:" << destination;
            return QString();
        }
        if (runOnWorker(*unpacker, zipPath, folder))
            return folder;
        QDir(folder).removeRecursively();
        qDebug().noquote() << "Unpacking failed:" << unpacker->lastError();
        // A package refused for what it holds, or one that could not be written, is never
        // handed to another unpacker: only one that this unpacker could not read.
        if (!unpacker->anotherMayTry())
            return QString();
    }
    return QString();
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
    EntryReplacement replacement(folder, destination);
    if (!replacement.begin()) {
        qDebug().noquote() << replacement.lastError();
        QDir(folder).removeRecursively();
        return false;
    }
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i) {
        if (!replacement.replace(names.at(i))) {
            qDebug().noquote() << replacement.lastError();
            putBack(replacement, folder);
            return false;
        }
        emit progressChanged(50 + (50 * (i + 1)) / count);
        QCoreApplication::processEvents();
    }
    replacement.commit();
    return true;
}

void PackageExtractor::putBack(EntryReplacement& replacement, const QString& folder)
{
    if (replacement.rollBack()) {
        QDir(folder).removeRecursively();
        return;
    }
    // Nothing more is removed: these folders are what the user mends the installation with.
    reason = QStringLiteral("安装未能恢复，更新包的文件在 %1，原有的文件在 %2")
                 .arg(QDir::toNativeSeparators(folder),
                      QDir::toNativeSeparators(replacement.asideFolderPath()));
}
