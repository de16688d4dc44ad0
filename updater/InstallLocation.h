#pragma once
// Where an update goes and which program it restarts, from the command-line values.

#include <QString>

class InstallLocation
{
public:
    // installPath, or the updater's own folder when it is empty. When the path is the
    // updater's own program file (a regular file of the updater's name), that last
    // segment is dropped, so the updater's full path names its folder; a folder of that
    // name is an installation like any other.
    static QString installationDirectory(const QString& installPath, const QString& applicationDir);
    // The path made absolute against the working folder, which is read now: the path is
    // used long after the start, and the restarted program runs in another folder.
    static QString absolutePath(const QString& path);
    // The name given, or the main program's file name when it is empty.
    static QString mainProgramName(const QString& exeName);
    // Makes a new folder beside the installation (on the same volume, so that entries
    // move by renaming), named after it, the kind ("temp", "old") and a unique ending,
    // open to its owner only; empty when it cannot be made. Nothing of that name existed
    // before, so everything in it is the updater's own and may go with it.
    static QString makeSiblingFolder(const QString& destination, const QString& kind);

private:
    static QString withoutTrailingSeparators(const QString& path);
};
