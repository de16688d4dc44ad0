#include "image/CompressionOutputNamer.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString OutputMarker = QStringLiteral("_quorvel_cn_.");
}

QString CompressionOutputNamer::outputPathFor(const QString& sourcePath,
                                              const QString& outputFolder, const QString& format)
{
    const QFileInfo source(sourcePath);
    const QString folder = QDir::cleanPath(outputFolder.isEmpty() ? source.absolutePath()
                                                                  : outputFolder);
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

// Compared without letter case: on case-insensitive file systems these would clash.
QString CompressionOutputNamer::key(const QString& path)
{
    return QDir::cleanPath(path).toLower();
}
