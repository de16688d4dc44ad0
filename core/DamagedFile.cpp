/*
 * Picks an unused timestamped name beside a file and moves or copies the file there, and searches
 * the same folder for an earlier kept copy with given content. damagedPrefix and dottedSuffix are
 * shared by the name builder and the search pattern, so keptCopyOf finds exactly the names
 * keepDamagedFile produces.
 */
#include "core/DamagedFile.h"

#include "core/FileKind.h"
#include "core/PrivateFileWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString damagedPrefix(const QFileInfo& info)
{
    return info.completeBaseName() + QStringLiteral(".damaged-");
}

QString dottedSuffix(const QFileInfo& info)
{
    // No suffix gives no trailing dot: "settings" becomes "settings.damaged-<time>".
    return info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
}

QString unusedDamagedPath(const QString& filePath)
{
    const QFileInfo info(filePath);
    const QString stem = info.absolutePath() + QLatin1Char('/') + damagedPrefix(info)
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = dottedSuffix(info);
    QString target = stem + suffix;
    // If "<stem>.json" exists the loop tries "<stem>-2.json", then "-3", until a free name turns
    // up.
    for (int attempt = 2; QFileInfo::exists(target); ++attempt)
        target = stem + QLatin1Char('-') + QString::number(attempt) + suffix;
    return target;
}

bool holdsExactly(const QString& path, const QByteArray& content)
{
    // Size is compared first, so a file of another length is never read.
    if (!isRegularFile(path) || QFileInfo(path).size() != content.size())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == content;
}

bool copyWhole(const QString& filePath, const QString& target)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    return file.error() == QFileDevice::NoError && writePrivateFile(target, content);
}

}  // namespace

bool keepDamagedFile(const QString& filePath, DamagedFileKeeping keeping, QString* keptPath)
{
    const QString target = unusedDamagedPath(filePath);
    // Set before the attempt, so on failure it still names the path that was tried.
    if (keptPath)
        *keptPath = target;
    if (keeping == DamagedFileKeeping::Move)
        return QDir().rename(filePath, target);
    return copyWhole(filePath, target);
}

QString keptCopyOf(const QString& filePath, const QByteArray& content)
{
    const QFileInfo info(filePath);
    const QDir folder = info.absoluteDir();
    // System and Hidden let FIFOs and names starting with a dot be listed; holdsExactly then skips
    // anything that is not a regular file.
    const QStringList kept =
        folder.entryList({damagedPrefix(info) + QLatin1Char('*') + dottedSuffix(info)},
                         QDir::AllEntries | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString& name : kept) {
        if (holdsExactly(folder.filePath(name), content))
            return folder.filePath(name);
    }
    return QString();
}
