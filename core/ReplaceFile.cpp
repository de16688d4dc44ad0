#include "core/ReplaceFile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

bool replaceFile(const QString& newFilePath, const QString& targetPath, QString* errorText)
{
    // On POSIX systems rename replaces an existing target atomically. Removing the target
    // first and then renaming would leave neither file after a crash or a failed rename.
    if (std::rename(QFile::encodeName(newFilePath).constData(),
                    QFile::encodeName(targetPath).constData())
        == 0)
        return true;
    if (errorText)
        *errorText = qt_error_string(errno);  // thread-safe, unlike strerror
    return false;
}
