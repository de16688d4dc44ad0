#pragma once
#include <QString>

// Files that hold the saved login, and the folder they lie in, are for the user alone: the
// login is only obfuscated, with a key any local user can work out.

// Makes folder (and its missing parents) when it is missing, owner-only (0700); an existing
// folder that others may enter is narrowed to 0700. False when it is not so afterwards.
bool keepFolderOwnerOnly(const QString& folder);

// Creates the file empty and owner-only (0600) when it is missing, so that whatever opens it
// next (SQLite) finds it private instead of creating it readable by all; an existing file that
// others may read is narrowed to 0600. False when it is not so afterwards, and for anything
// but a regular file: a folder, a FIFO, or a symbolic link (left as it is, its target untouched).
bool keepFileOwnerOnly(const QString& path);
