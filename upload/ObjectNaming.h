#pragma once
// Pieces of the remote names that every uploader generates for a local file.
#include <QString>
#include <QStringList>

// "yyyyMMddhhmmsszzz-XXXXX.suffix": a local time stamp to the millisecond and
// five random letters or digits, so names made in the same millisecond still differ.
// An empty suffix leaves the name ending in ".".
QString uniqueObjectName(const QString &suffix);

// Names of at most `levels` folders that hold the file, outermost first.
// File-system roots and empty names are never taken.
QStringList sourceFolderNames(const QString &localFilePath, int levels);
