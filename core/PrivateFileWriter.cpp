#include "core/PrivateFileWriter.h"

#include <QSaveFile>

bool writePrivateFile(const QString& path, const QByteArray& content, QString* errorText)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Flushed here because commit() renames the file even when its own final flush falls short
    // (a full disk, a file size limit).
    const bool written = file.isOpen() && file.write(content) == content.size() && file.flush();
    if (written && file.commit())
        return true;
    if (errorText) {
        *errorText = file.error() != QFileDevice::NoError ? file.errorString()
                                                          : QStringLiteral("写入不完整");
    }
    file.cancelWriting();
    return false;
}
