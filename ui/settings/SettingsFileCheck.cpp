/*
 * Reports the first reason a settings file cannot be written, checking the folder, then the kind
 * of path, then an actual open for appending.
 */
#include "ui/settings/SettingsFileCheck.h"

#include <QFile>
#include <QFileInfo>

QString settingsFileWriteProblem(const QString& filePath)
{
    const QFileInfo file(filePath);
    if (!QFileInfo(file.absolutePath()).isDir())
        return QStringLiteral("无法写入设置文件 %1：文件夹 %2 不可用").arg(filePath, file.absolutePath());
    if (file.exists() && !file.isFile())
        return QStringLiteral("无法写入设置文件 %1：该路径不是文件").arg(filePath);
    // Appending nothing leaves the content unchanged.
    QFile probe(filePath);
    // Opening for writing creates an empty file when none exists yet.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("无法写入设置文件 %1：%2").arg(filePath, probe.errorString());
    return QString();
}
