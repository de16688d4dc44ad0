#pragma once
// Unpacks a zip package in process through libarchive, reading it through its central
// directory: a first pass reads every entry whole and checks it, so that a package that
// is damaged or unsafe is refused before anything is written; a second pass writes the
// entries, with their Unix modes less any set-id, sticky or group and others' write bit,
// under libarchive's safe-extraction checks, and fails on any write that does not
// complete. A package the central directory cannot be read from is empty only when it
// is an end record alone.

#include "platform/PackageUnpacker.h"

struct archive;
struct archive_entry;

namespace platform {

class LibarchiveUnpacker : public PackageUnpacker
{
public:
    bool unpack(const QString& zipPath, const QString& folder) override;

private:
    bool checkPackage(const QString& zipPath);
    static bool readToEnd(archive* reader);
    bool extractEntries(const QString& zipPath, const QString& folder);
    bool copyData(archive* reader, archive* writer, archive_entry* entry, const QString& name);
};

}  // namespace platform
