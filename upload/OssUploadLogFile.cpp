/*
 * Writes one log file per call, named by a seconds stamp and a 4-digit hex number. Numbers are
 * probed until a new file can be created, so writers in the same second never overwrite each
 * other's file.
 */
#include "upload/OssUploadLogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace {

constexpr int numberRange = 10000;

QString logFileName(const QString& stamp, int number)
{
    // The number is printed in base 16 and zero-padded to four digits: 255 gives
    // "<stamp>-00ff.log", and the largest, 9999, gives "270f".
    return QStringLiteral("%1-%2.log").arg(stamp).arg(number, 4, 16, QLatin1Char('0'));
}

}  // namespace

bool openUniqueLogFile(QFile& file, const QString& folder, const QString& stamp, int firstNumber)
{
    for (int step = 0; step < numberRange; ++step) {
        // The number wraps past 9999, so firstNumber 9998 tries 9998, 9999, 0, 1 and so on.
        const int number = (firstNumber + step) % numberRange;
        file.setFileName(folder + QLatin1Char('/') + logFileName(stamp, number));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        // An open that fails on a name that does not exist is no name clash, so further numbers
        // are not tried.
        if (!file.exists())
            return false;
    }
    return false;
}

bool writeOssUploadLog(const QString& folder, const QStringList& lines, QString* path,
                       QString* errorText)
{
    QDir().mkpath(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QFile file;
    const bool opened =
        openUniqueLogFile(file, folder, stamp, QRandomGenerator::global()->bounded(numberRange));
    *path = file.fileName();
    if (!opened) {
        *errorText = file.errorString();
        return false;
    }
    QByteArray content;
    for (const QString& line : lines)
        content.append(line.toUtf8()).append('\n');
    if (file.write(content) != content.size()) {
        *errorText = file.errorString();
        return false;
    }
    file.close();
    return true;
}
