#pragma once
// What kind of thing stands at a path, as every reader and writer of user-named files must
// ask first: opening a FIFO waits for a peer for ever, a device may never end, and writing
// beside and renaming would replace either with a regular file.
#include <QString>

// True for a regular file (or a link to one).
bool isRegularFile(const QString& filePath);
// True for what exists but is no regular file: a FIFO, socket, device or folder.
bool isSpecialFile(const QString& filePath);
