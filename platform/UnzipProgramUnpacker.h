#pragma once
// Unpacks a zip package with the system's unzip program, the second way when the
// in-process library cannot read the package. The entry names are checked from unzip's
// own listing and the whole package by unzip's own test before anything is written, and
// the written tree is checked afterwards: it must hold no links and nothing that
// resolves outside the folder.

#include "platform/PackageUnpacker.h"

#include <QStringList>

namespace platform {

class UnzipProgramUnpacker : public PackageUnpacker
{
public:
    explicit UnzipProgramUnpacker(const QString& program = QStringLiteral("unzip"));

    bool unpack(const QString& zipPath, const QString& folder) override;

    static constexpr int startTimeoutMs = 5000;
    static constexpr int finishTimeoutMs = 60000;

private:
    bool run(const QStringList& arguments, QByteArray* output);
    bool checkListing(const QString& zipPath);
    bool checkWrittenTree(const QString& folder);

    QString program;
};

}  // namespace platform
