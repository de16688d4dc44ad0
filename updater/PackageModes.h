#pragma once
// The modes an unpacked package is installed with, whichever unpacker wrote it: never
// set-user-id, set-group-id or sticky, never writable by group or others. An entry the
// package gives no Unix mode (made on Windows) gets 0644, a folder 0755, unless it
// replaces a file of the installation, whose mode it keeps: a main program made on
// Windows stays executable.

#include <QString>

class ZipEntryModes;

class PackageModes
{
public:
    static constexpr int allowedBits = 0755;

    // Sets the mode of everything below the unpacking folder; false, with the reason in
    // error, when one cannot be set.
    static bool apply(const ZipEntryModes& listed, const QString& folder,
                      const QString& destination, QString* error);

    // Whether the path is a regular file its owner may run (not through a link).
    static bool isRunnableFile(const QString& path);

private:
    static int modeFor(const ZipEntryModes& listed, const QString& relative, int writtenMode,
                       const QString& destination);
};
