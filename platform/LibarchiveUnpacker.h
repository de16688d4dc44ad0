#pragma once
// Unpacks a zip package in process through libarchive: a first pass checks every entry,
// a second writes them with libarchive's safe-extraction checks switched on.

#include "platform/PackageUnpacker.h"

namespace platform {

class LibarchiveUnpacker : public PackageUnpacker
{
public:
    bool unpack(const QString& zipPath, const QString& folder) override;

private:
    bool checkEntries(const QString& zipPath);
    bool extractEntries(const QString& zipPath, const QString& folder);
};

}  // namespace platform
