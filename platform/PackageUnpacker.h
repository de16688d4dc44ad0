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
    // Whether the last failure was only that this unpacker could not read the package,
    // so that another one may try it. A refused entry or a failed write is final: the
    // package must then not be unpacked by any other means.
    bool anotherMayTry() const { return unreadable; }

    // An entry name that stays inside the folder it is unpacked into.
    static bool isSafeEntryName(const QString& name);

protected:
    // A final failure.
    bool fail(const QString& text);
    // The package could not be read by this unpacker.
    bool failUnreadable(const QString& text);

private:
    QString errorText;
    bool unreadable = false;
};

}  // namespace platform
