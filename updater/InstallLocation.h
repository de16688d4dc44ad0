#pragma once
// Where an update goes and which program it restarts, from the command-line values.

#include <QString>

class InstallLocation
{
public:
    // installPath, or the updater's own folder when it is empty. When the path ends in
    // the updater's own file name, that last segment is dropped, so the updater's full
    // path names its folder; the name anywhere else is an ordinary folder name.
    static QString installationDirectory(const QString& installPath, const QString& applicationDir);
    // The name given, or the main program's file name when it is empty.
    static QString mainProgramName(const QString& exeName);
    // The folder the package is unpacked into first: a sibling of the installation.
    static QString unpackingFolder(const QString& destination);
    // The folder old entries wait in until every new one is in place: another sibling.
    static QString asideFolder(const QString& destination);

private:
    static QString withoutTrailingSeparators(const QString& path);
};
