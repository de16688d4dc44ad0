#include "core/OwnerOnlyPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr QFileDevice::Permissions kOthersAccess = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
    | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;

bool narrowed(const QString& path, QFileDevice::Permissions ownerOnly)
{
    if (!(QFile::permissions(path) & kOthersAccess))
        return true;
    return QFile::setPermissions(path, ownerOnly);
}

}  // namespace

bool keepFolderOwnerOnly(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return narrowed(folder, kOwnerFolder);
    if (info.exists())
        return false;
    const QString parent = info.absolutePath();
    return QDir().mkpath(parent) && QDir(parent).mkdir(info.fileName(), kOwnerFolder);
}

bool keepFileOwnerOnly(const QString& path)
{
    const QFileInfo info(path);
    // A link is never followed, dangling or not: narrowing would change its target, and
    // whatever opens the path next would read or create the file it names, wherever that is.
    if (info.isSymLink())
        return false;
    if (info.isFile())
        return narrowed(path, kOwnerFile);
    if (info.exists())
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile);
}
