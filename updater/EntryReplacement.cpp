/*
 * Swaps named entries between an unpacked folder and the installation by plain renames. It keeps a
 * record of each swap so that rollBack can undo them in reverse. begin() must run first, because
 * every other step builds paths in the aside folder it creates.
 */
#include "updater/EntryReplacement.h"

#include "updater/InstallLocation.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    // A dangling symlink reports exists() as false but still occupies the name, so isSymLink() is
    // checked too.
    return info.exists() || info.isSymLink();
}

}  // namespace

EntryReplacement::EntryReplacement(const QString& sourceFolder, const QString& destination)
    : sourceFolder(sourceFolder), destination(destination)
{}

bool EntryReplacement::begin()
{
    asideFolder = InstallLocation::makeSiblingFolder(destination, QStringLiteral("old"));
    if (asideFolder.isEmpty()) {
        errorText =
            QStringLiteral("Cannot create the folder for old entries beside ") + destination;
        return false;
    }
    return true;
}

bool EntryReplacement::replace(const QString& name)
{
    const QString source = sourceFolder + QLatin1Char('/') + name;
    const QString target = destination + QLatin1Char('/') + name;
    const QString aside = asideFolder + QLatin1Char('/') + name;
    // Recorded before any move, so a failed move of the new entry can restore the old one, and
    // rollBack knows whether anything sits aside.
    const bool hadOldEntry = entryExists(target);
    if (hadOldEntry && !move(target, aside))
        return false;
    if (!move(source, target)) {
        if (hadOldEntry)
            move(aside, target);
        return false;
    }
    replaced.append({name, hadOldEntry});
    return true;
}

bool EntryReplacement::rollBack()
{
    // Saved because each move below overwrites errorText, while the caller still needs the failure
    // that led to the rollback.
    const QString failure = errorText;
    bool whole = true;
    while (!replaced.isEmpty()) {
        // Undone newest first, and the loop goes on after a failed move, so as much as possible is
        // put back.
        const Replaced entry = replaced.takeLast();
        const QString target = destination + QLatin1Char('/') + entry.name;
        if (!move(target, sourceFolder + QLatin1Char('/') + entry.name)) {
            qWarning().noquote() << "Cannot take back the new entry:" << errorText;
            whole = false;
        }
        if (entry.hadOldEntry && !move(asideFolder + QLatin1Char('/') + entry.name, target)) {
            qWarning().noquote() << "Cannot put back the old entry:" << errorText;
            whole = false;
        }
    }
    errorText = failure;
    // The folder was made new for this update and is open to this user alone.
    if (whole)
        QDir(asideFolder).removeRecursively();
    return whole;
}

void EntryReplacement::commit()
{
    replaced.clear();
    QDir(asideFolder).removeRecursively();
}

bool EntryReplacement::move(const QString& from, const QString& to)
{
    // rename() would silently replace a file at the target; nothing may be lost here.
    if (entryExists(to)) {
        errorText = QStringLiteral("Cannot move %1 to %2: the target exists").arg(from, to);
        return false;
    }
    // A rename cannot cross volumes, which is why the aside folder is made beside the destination.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        errorText = QStringLiteral("Cannot move %1 to %2: %3")
                        .arg(from, to, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}
