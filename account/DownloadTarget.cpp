#include "account/DownloadTarget.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace {

// A NUL ends a name where the file system reads it ("x.jpg\0.png" would be written as x.jpg),
// and other control characters make names nobody can type: none of them stays.
QString withoutControlCharacters(QString segment)
{
    segment.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return segment;
}

// The URL's path split at slashes and backslashes, each segment without control characters;
// empty segments are kept so that a trailing separator still shows as an empty last segment.
QStringList pathSegments(const QString& url)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QString path = QUrl(url, QUrl::TolerantMode).path(QUrl::FullyDecoded);
    QStringList segments = path.split(separators);
    for (QString& segment : segments)
        segment = withoutControlCharacters(segment);
    return segments;
}

bool isNameSegment(const QString& segment)
{
    return !segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String("..");
}

QString nameFromSegments(const QStringList& segments, int rowNumber)
{
    const QString last = segments.isEmpty() ? QString() : segments.last();
    return isNameSegment(last) ? last : QStringLiteral("image_%1.jpg").arg(rowNumber);
}

QString absoluteCleanFolder(const QString& folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

}  // namespace

QString downloadFileName(const QString& url, int rowNumber)
{
    return nameFromSegments(pathSegments(url), rowNumber);
}

DownloadTarget downloadTargetFor(const QString& url, int rowNumber, const QString& chosenFolder)
{
    const QStringList segments = pathSegments(url);
    QString folder = absoluteCleanFolder(chosenFolder);
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        if (isNameSegment(segments.at(i)))
            folder += QLatin1Char('/') + segments.at(i);
    }

    DownloadTarget target;
    target.fileName = nameFromSegments(segments, rowNumber);
    target.folderPath = folder;
    target.filePath = folder + QLatin1Char('/') + target.fileName;
    target.insideFolder = isInsideFolder(target.filePath, chosenFolder);
    return target;
}

bool isInsideFolder(const QString& path, const QString& folder)
{
    const QString root = absoluteCleanFolder(folder);
    const QString cleaned = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return cleaned.startsWith(prefix) && cleaned.size() > prefix.size();
}
