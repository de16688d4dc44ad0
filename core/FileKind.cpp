#include "core/FileKind.h"

#include <QFileInfo>

// QFileInfo follows links and calls only regular files "files": FIFOs, sockets and devices
// are not.
bool isRegularFile(const QString& filePath)
{
    const QFileInfo info(filePath);
    return info.exists() && info.isFile();
}

bool isSpecialFile(const QString& filePath)
{
    const QFileInfo info(filePath);
    return info.exists() && !info.isFile();
}
