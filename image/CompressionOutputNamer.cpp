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
    for (int n = 2; m_taken.contains(candidate.toLower()); ++n) {
        candidate = folder + QLatin1Char('/') + base + QLatin1Char('_') + QString::number(n)
                  + OutputMarker + suffix;
    }
    // Compared without letter case: on case-insensitive file systems these would clash.
    m_taken.insert(candidate.toLower());
    return candidate;
}
