#include "account/DownloadFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace {

bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

}  // namespace

bool writeDownloadFile(const QString& filePath, const QByteArray& body, QString* errorText)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(errorText, QStringLiteral("创建目录失败：%1").arg(folder));

    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return fail(errorText, QStringLiteral("打开文件失败：%1").arg(file.errorString()));
    // Flushing here surfaces a full disk or a size limit while errno still names it; the
    // file device itself only knows "Unknown error" then.
    errno = 0;
    if (file.write(body) != body.size() || !file.flush()) {
        const QString reason = errno != 0 ? qt_error_string(errno) : file.errorString();
        file.cancelWriting();
        return fail(errorText, QStringLiteral("写入文件失败：%1").arg(reason));
    }
    if (!file.commit())
        return fail(errorText, QStringLiteral("写入文件失败：%1").arg(file.errorString()));
    return true;
}
