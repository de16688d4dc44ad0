#pragma once
// Puts the contents of a zip package into a folder. Blocking; safe to call from a
// worker thread. Every implementation refuses a package whose entry names could reach
// outside the folder (absolute paths, ".." segments, drive letters, backslashes) or
// that holds links, and then writes nothing.

#include <QString>

namespace platform {

class PackageUnpacker
{
public:
    virtual ~PackageUnpacker() = default;

    // The folder exists. False on any failure, with lastError() telling why.
    virtual bool unpack(const QString& zipPath, const QString& folder) = 0;

    QString lastError() const { return errorText; }

    // An entry name that stays inside the folder it is unpacked into.
    static bool isSafeEntryName(const QString& name);

protected:
    bool fail(const QString& text);

private:
    QString errorText;
};

}  // namespace platform
