#pragma once
#include <QString>

// Puts the file at newFilePath in the place of targetPath in one step, replacing whatever
// file is there (POSIX rename; MoveFileEx on Windows): a file already at targetPath is then
// either whole or replaced, never gone. False when the new file cannot be put in place, with
// the reason in errorText when given; both paths then stay as they were.
bool replaceFile(const QString& newFilePath, const QString& targetPath,
                 QString* errorText = nullptr);
