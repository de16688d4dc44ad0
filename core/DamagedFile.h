#pragma once
#include <QString>

// A file the program could not read as it stands is kept beside its place before a new
// one is written there: <name>.damaged-<yyyyMMdd-HHmmss>.<suffix> in the same folder, with
// -2, -3 and so on added to the time when that name is taken.
enum class DamagedFileKeeping {
    Move,  // renamed; also takes a folder standing at the path
    Copy   // copied whole, owner-only like the settings files themselves
};

// False when the file could not be kept; keptPath receives the name chosen.
bool keepDamagedFile(const QString& filePath, DamagedFileKeeping keeping, QString* keptPath);

// The path of a file kept earlier beside filePath that holds exactly content, or empty.
// Only regular files are compared: a FIFO or device kept there is never opened.
QString keptCopyOf(const QString& filePath, const QByteArray& content);
