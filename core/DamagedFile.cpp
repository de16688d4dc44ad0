#include "core/DamagedFile.h"

#include "core/PrivateFileWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString unusedDamagedPath(const QString& filePath)
{
    const QFileInfo info(filePath);
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
        + QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString target = stem + suffix;
    for (int attempt = 2; QFileInfo::exists(target); ++attempt)
        target = stem + QLatin1Char('-') + QString::number(attempt) + suffix;
    return target;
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
    if (keptPath)
        *keptPath = target;
    if (keeping == DamagedFileKeeping::Move)
        return QDir().rename(filePath, target);
    return copyWhole(filePath, target);
}
