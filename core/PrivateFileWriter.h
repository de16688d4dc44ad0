#pragma once
#include <QByteArray>
#include <QString>

// Replaces the file at path with content as a whole: written beside it and renamed over it only
// when every byte is on disk, so a failed write keeps the old file. The result is readable and
// writable by the owner only, since the files written this way hold secrets. False on failure,
// with the reason in errorText when given.
bool writePrivateFile(const QString& path, const QByteArray& content, QString* errorText = nullptr);
