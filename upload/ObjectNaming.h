#pragma once
// Pieces of the remote names and public addresses that the uploaders generate for a local file.
#include <QString>
#include <QStringList>

// "yyyyMMddhhmmsszzz-XXXXX.suffix": a local time stamp to the millisecond and
// five random letters or digits, so names made in the same millisecond still differ.
// An empty suffix leaves the name ending in ".".
QString uniqueObjectName(const QString& suffix);

// Names of at most `levels` folders that hold the file, outermost first.
// File-system roots and empty names are never taken.
QStringList sourceFolderNames(const QString& localFilePath, int levels);

// The source folder names joined by "/", or "root" when there is none to take.
QString sourceFolderPrefix(const QString& localFilePath, int levels);

// A configured public domain as the base of file URLs: defaultScheme + "://" put in front
// unless it names http or https, and without a trailing "/", so that base + "/" + key
// never holds "//".
QString publicBaseUrl(const QString& domain, const QString& defaultScheme);
