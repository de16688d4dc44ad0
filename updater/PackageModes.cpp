/*
 * Sets the permission bits of every entry an unpacker wrote below a folder before that folder is
 * installed. apply walks the folder recursively, collects every path, then visits them in reverse
 * of the iterator's order. It skips symbolic links and entries lstat cannot read, and chmods every
 * other entry to the mode modeFor picks. modeFor takes the package's own Unix mode, else the mode
 * of the installed regular file the entry replaces, else fixed defaults, always masked with
 * allowedBits.
 */
#include "updater/PackageModes.h"

#include "updater/ZipEntryModes.h"

#include <QDirIterator>
#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

bool entryStatus(const QString& path, struct stat* status)
{
    // lstat, not stat, reports a link as itself, so apply can skip links and isRunnableFile
    // refuses a link that points at an executable.
    return ::lstat(QFile::encodeName(path).constData(), status) == 0;
}

}  // namespace

bool PackageModes::apply(const ZipEntryModes& listed, const QString& folder,
                         const QString& destination, QString* error)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    // Deepest first: a folder whose new mode shuts its owner out is set after its contents.
    for (auto path = paths.crbegin(); path != paths.crend(); ++path) {
        struct stat status;
        if (!entryStatus(*path, &status) || S_ISLNK(status.st_mode))
            continue;  // the unpackers write no links
        // With folder "/tmp/x" and path "/tmp/x/bin/app" this gives "bin/app"; the +1 drops the
        // separator. The result is both the key into the listed modes and the path under
        // destination.
        const QString relative = path->mid(folder.size() + 1);
        const int mode = modeFor(listed, relative, static_cast<int>(status.st_mode), destination);
        if (::chmod(QFile::encodeName(*path).constData(), static_cast<mode_t>(mode)) != 0) {
            *error = QStringLiteral("Cannot set the mode of %1: %2")
                         .arg(relative, QString::fromLocal8Bit(std::strerror(errno)));
            // The first failure stops the walk, and the entries not yet visited keep the modes the
            // unpacker gave them.
            return false;
        }
    }
    return true;
}

int PackageModes::modeFor(const ZipEntryModes& listed, const QString& relative, int writtenMode,
                          const QString& destination)
{
    // A folder the package implies but does not list keeps what the unpacker made of it.
    if (!listed.lists(relative))
        return writtenMode & allowedBits;
    // A listed mode of 04775 becomes 04775 & 0755 = 0755: set-user-id and group write are dropped.
    if (const auto given = listed.unixMode(relative))
        return *given & allowedBits;
    if (S_ISDIR(writtenMode))
        return 0755;
    struct stat replaced;
    // The installed entry at the same relative place lends its mode only when it is a regular
    // file. For example, a main program installed as 0755 stays 0755 when the package gives it no
    // mode.
    if (entryStatus(destination + QLatin1Char('/') + relative, &replaced)
        && S_ISREG(replaced.st_mode))
        return static_cast<int>(replaced.st_mode) & allowedBits;
    return 0644;
}

bool PackageModes::isRunnableFile(const QString& path)
{
    struct stat status;
    // Only the owner's execute bit counts; group and other execute bits are not checked.
    return entryStatus(path, &status) && S_ISREG(status.st_mode) && (status.st_mode & S_IXUSR);
}
