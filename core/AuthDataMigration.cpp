#include "core/AuthDataMigration.h"

#include "core/ApplicationIdentity.h"
#include "core/OwnerOnlyPath.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QStandardPaths>

namespace {

const QString kDatabaseName = QStringLiteral("auth.db");
const QString kBackupName = QStringLiteral("auth_backup.db");
const QString kMarkerName = QStringLiteral("auth_migrated");

QString dataFolderFor(const QString& applicationName)
{
    QCoreApplication::setApplicationName(applicationName);
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

void writeMarker(const QString& folder, const QByteArray& content)
{
    QFile marker(folder + QLatin1Char('/') + kMarkerName);
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        marker.write(content);
}

// An earlier backup may be the only copy of someone's data (a start that failed half-way
// leaves one), so it is moved to the first free numbered name instead of being deleted.
bool moveEarlierBackupAside(const QString& folder)
{
    const QString backup = folder + QLatin1Char('/') + kBackupName;
    if (!QFile::exists(backup))
        return true;
    for (int number = 1;; ++number) {
        const QString numbered = folder + QStringLiteral("/auth_backup_%1.db").arg(number);
        if (!QFile::exists(numbered))
            return QFile::rename(backup, numbered);
    }
}

// Copies first to a temporary name and swaps it in only when complete: a failed copy leaves
// the new folder exactly as it was.
bool copyIntoNewFolder(const QString& oldDatabase, const QString& newFolder)
{
    keepFolderOwnerOnly(newFolder);
    const QString newDatabase = newFolder + QLatin1Char('/') + kDatabaseName;
    const QString backup = newFolder + QLatin1Char('/') + kBackupName;
    const QString pending = newDatabase + QStringLiteral(".migrating");

    QFile::remove(pending);  // left over from an interrupted start
    if (!QFile::copy(oldDatabase, pending)) {
        QFile::remove(pending);
        return false;
    }
    const bool hadNewDatabase = QFile::exists(newDatabase);
    if (hadNewDatabase
        && !(moveEarlierBackupAside(newFolder) && QFile::rename(newDatabase, backup))) {
        QFile::remove(pending);
        return false;
    }
    if (!QFile::rename(pending, newDatabase)) {
        if (hadNewDatabase)
            QFile::rename(backup, newDatabase);
        QFile::remove(pending);
        return false;
    }
    return true;
}

void migrate()
{
    const QString oldDatabase =
        dataFolderFor(formerApplicationName()) + QLatin1Char('/') + kDatabaseName;
    const QString newFolder = dataFolderFor(currentApplicationName());

    if (!QFile::exists(oldDatabase)) {
        keepFolderOwnerOnly(newFolder);
        writeMarker(newFolder, "0");
        return;
    }
    if (QFile::exists(newFolder + QLatin1Char('/') + kMarkerName))
        return;
    if (!copyIntoNewFolder(oldDatabase, newFolder)) {
        // No marker: the next start tries again.
        qDebug() << "数据迁移失败：无法复制auth.db";
        return;
    }
    writeMarker(newFolder, "1");
    qDebug() << "数据迁移成功：从" << oldDatabase << "复制到"
             << newFolder + QLatin1Char('/') + kDatabaseName;
}

}  // namespace

void migrateAuthData()
{
    try {
        migrate();
    } catch (...) {
        QCoreApplication::setApplicationName(currentApplicationName());
        qDebug() << "数据迁移异常";
    }
}
