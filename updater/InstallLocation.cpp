#include "updater/InstallLocation.h"

#include "platform/ProgramNames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

QString InstallLocation::installationDirectory(const QString& installPath,
                                               const QString& applicationDir)
{
    QString directory = installPath.isEmpty() ? applicationDir : installPath;
    // Only the last segment can be the updater itself ("/srv/Updater/vx" is a folder
    // inside a folder that happens to carry the name), and only when it is a file: the
    // main program passes its own folder, which may be called that as well.
    const QRegularExpression updaterAtTheEnd(
        QStringLiteral("[/\\\\]") + QRegularExpression::escape(platform::updaterFileName())
        + QStringLiteral("$"));
    const QFileInfo named(directory);
    if (named.isFile())
        directory.remove(updaterAtTheEnd);
    return directory;
}

QString InstallLocation::absolutePath(const QString& path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir::currentPath() + QLatin1Char('/') + path;
}

QString InstallLocation::mainProgramName(const QString& exeName)
{
    return exeName.isEmpty() ? platform::mainProgramFileName() : exeName;
}

QString InstallLocation::makeSiblingFolder(const QString& destination, const QString& kind)
{
    QTemporaryDir folder(withoutTrailingSeparators(destination) + QLatin1Char('_') + kind
                         + QStringLiteral("-XXXXXX"));
    if (!folder.isValid())
        return QString();
    folder.setAutoRemove(false);
    return folder.path();
}

QString InstallLocation::withoutTrailingSeparators(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1
           && (trimmed.endsWith(QLatin1Char('/')) || trimmed.endsWith(QLatin1Char('\\'))))
        trimmed.chop(1);
    return trimmed;
}
