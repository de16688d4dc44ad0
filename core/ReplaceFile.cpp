#include "core/ReplaceFile.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <QDir>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#endif

bool replaceFile(const QString& newFilePath, const QString& targetPath, QString* errorText)
{
#ifdef Q_OS_WIN
    // rename refuses an existing target on Windows (and takes narrow paths); MoveFileEx
    // replaces it in one step, and write-through returns only once the move is on disk.
    const std::wstring from = QDir::toNativeSeparators(newFilePath).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(targetPath).toStdWString();
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (errorText)
        *errorText = qt_error_string(int(GetLastError()));
    return false;
#else
    // On POSIX systems rename replaces an existing target atomically. Removing the target
    // first and then renaming would leave neither file after a crash or a failed rename.
    if (std::rename(QFile::encodeName(newFilePath).constData(),
                    QFile::encodeName(targetPath).constData())
        == 0)
        return true;
    if (errorText)
        *errorText = qt_error_string(errno);  // thread-safe, unlike strerror
    return false;
#endif
}
