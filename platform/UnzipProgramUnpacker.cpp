/*
 * Drives the unzip program through four steps in order: a name listing checked entry by entry,
 * unzip's test pass, the extraction over any existing files, and a walk of the written tree. Each
 * step runs as a blocking child process through run. Every failure goes through fail, so none of
 * them leaves this unpacker marked as one another may replace.
 */
#include "platform/UnzipProgramUnpacker.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

namespace platform {

UnzipProgramUnpacker::UnzipProgramUnpacker(const QString& program) : program(program)
{}

bool UnzipProgramUnpacker::unpack(const QString& zipPath, const QString& folder)
{
    qDebug().noquote() << "Trying unzip to extract:" << zipPath << "to" << folder;
    if (!checkListing(zipPath))
        return false;
    // unzip's own test reads every entry whole and checks it, writing nothing: a damaged
    // package is refused before the first file is written.
    if (!run({QStringLiteral("-tqq"), zipPath}, nullptr))
        return false;
    if (!run({QStringLiteral("-qq"), QStringLiteral("-o"), zipPath, QStringLiteral("-d"), folder},
             nullptr))
        return false;
    return checkWrittenTree(folder);
}

bool UnzipProgramUnpacker::run(const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(startTimeoutMs))
        return fail(QStringLiteral("Failed to start unzip"));
    // After a timeout the child is killed and waited for again, so it has ended before the
    // QProcess object is destroyed.
    if (!process.waitForFinished(finishTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return fail(QStringLiteral("unzip timeout"));
    }
    // A crash counts as a failure even when its exit code is zero, and unzip's error output
    // becomes the failure text.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qDebug().noquote() << "unzip failed with exit code:" << process.exitCode();
        return fail(QStringLiteral("Error output: ")
                    + QString::fromLocal8Bit(process.readAllStandardError()));
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

bool UnzipProgramUnpacker::checkListing(const QString& zipPath)
{
    QByteArray listing;
    if (!run({QStringLiteral("-Z1"), zipPath}, &listing))
        return false;
    // The -Z1 listing gives one name per line; the empty piece after the final newline is skipped.
    // Names are decoded in the local 8-bit encoding.
    const QList<QByteArray> names = listing.split('\n');
    for (const QByteArray& line : names) {
        if (line.isEmpty())
            continue;
        const QString name = QString::fromLocal8Bit(line);
        if (!isSafeEntryName(name))
            return fail(QStringLiteral("Unsafe entry name in package: ") + name);
    }
    return true;
}

bool UnzipProgramUnpacker::checkWrittenTree(const QString& folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty when the folder does not exist, which gives this failure.
    if (root.isEmpty())
        return fail(QStringLiteral("Unpacked folder is missing: ") + folder);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Checked before resolving, since canonicalFilePath would follow the link to its target.
        if (info.isSymLink())
            return fail(QStringLiteral("Link in package: ") + info.filePath());
        const QString resolved = info.canonicalFilePath();
        // The trailing slash keeps a sibling from passing: with root /tmp/out, /tmp/out2/x does
        // not start with /tmp/out/ and is refused.
        if (!resolved.startsWith(root + QLatin1Char('/')))
            return fail(QStringLiteral("Entry outside the folder: ") + info.filePath());
    }
    return true;
}

}  // namespace platform
