/*
 * Builds the pieces of generated remote names: a time-stamped unique file name, the names of the
 * folders that hold a local file, and a public base URL from a configured domain. All of them work
 * on strings alone and read no files.
 */
#include "upload/ObjectNaming.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

QString randomChars(int count)
{
    // The alphabet has 62 letters and digits, so bounded(62) picks an index from 0 to 61 and each
    // character is drawn uniformly.
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString text;
    text.reserve(count);
    for (int i = 0; i < count; ++i)
        text.append(alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size()))));
    return text;
}

}  // namespace

QString uniqueObjectName(const QString& suffix)
{
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    return QStringLiteral("%1-%2.%3").arg(stamp, randomChars(5), suffix);
}

QStringList sourceFolderNames(const QString& localFilePath, int levels)
{
    // Works on the path text alone: the folders need not exist.
    QStringList names;
    QString folder = QFileInfo(localFilePath).absolutePath();
    // Example: "/data/trip/day1/a.png" with levels 2 gives ["trip", "day1"], and levels 0 or less
    // gives an empty list. A skipped empty name still uses up a level.
    for (int i = 0; i < levels; ++i) {
        if (QDir(folder).isRoot())
            break;
        const QFileInfo info(folder);
        if (!info.fileName().isEmpty())
            names.prepend(info.fileName());
        folder = info.path();
    }
    return names;
}

QString sourceFolderPrefix(const QString& localFilePath, int levels)
{
    const QStringList folders = sourceFolderNames(localFilePath, levels);
    return folders.isEmpty() ? QStringLiteral("root") : folders.join(QLatin1Char('/'));
}

QString publicBaseUrl(const QString& domain, const QString& defaultScheme)
{
    QString base = domain;
    if (!base.startsWith(QLatin1String("http://")) && !base.startsWith(QLatin1String("https://")))
        base.prepend(defaultScheme + QLatin1String("://"));
    // Only one trailing "/" is chopped.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}
