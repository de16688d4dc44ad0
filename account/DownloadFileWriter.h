#pragma once
#include <QByteArray>
#include <QString>

// Writes a downloaded body to filePath, creating the missing folders first. The bytes go
// to a temporary name beside the target and replace it only once all of them are written
// and the file is closed cleanly, so a full disk or a file-size limit leaves neither a
// truncated file nor a damaged earlier copy behind. On failure errorText (when given)
// says why.
bool writeDownloadFile(const QString& filePath, const QByteArray& body,
                       QString* errorText = nullptr);
