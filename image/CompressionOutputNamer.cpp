#include "image/CompressionOutputNamer.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString OutputMarker = QStringLiteral("_quorvel_cn_.");
}

CompressionOutputNamer::CompressionOutputNamer(const QStringList& runSources)
{
    for (const QString& source : runSources) {
        reserve(source);
        // The file itself, wherever a link to it was added from.
        reserve(QFileInfo(source).canonicalFilePath());
    }
}

QString CompressionOutputNamer::outputPathFor(const QString& sourcePath,
                                              const QString& outputFolder, const QString& format)
{
    const QFileInfo source(sourcePath);
    const QString folder =
        QDir::cleanPath(outputFolder.isEmpty() ? source.absolutePath() : outputFolder);
    const QString base = source.completeBaseName();
    const QString suffix = format.toLower();

    QString candidate = folder + QLatin1Char('/') + base + OutputMarker + suffix;
    for (int n = 2; m_taken.contains(key(candidate)); ++n) {
        candidate = folder + QLatin1Char('/') + base + QLatin1Char('_') + QString::number(n)
            + OutputMarker + suffix;
    }
    m_taken.insert(key(candidate));
    return candidate;
}

void CompressionOutputNamer::reserve(const QString& outputPath)
{
    if (!outputPath.isEmpty())
        m_taken.insert(key(outputPath));
}

// Compared without letter case, as case-insensitive file systems would clash them, and by
// the real folder, so an output folder reached through a link meets the sources in it.
QString CompressionOutputNamer::key(const QString& path)
{
    const QFileInfo file(QDir::cleanPath(path));
    const QString folder = file.absolutePath();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    return ((realFolder.isEmpty() ? folder : realFolder) + QLatin1Char('/') + file.fileName())
        .toLower();
}
