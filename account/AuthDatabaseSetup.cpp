/*
 * Prepares auth.db at start-up on Qt's default SQLite connection. It registers that connection
 * only when none exists, opens it at the checked path from AuthManager::privateDatabasePath(),
 * creates the users and config tables, adds the users columns an older table lacks, then closes it
 * again. Later AuthManager operations look up the same default connection and reopen it
 * themselves, so this must run before them. A missing driver, a refused path, a failed open or a
 * failed users table make it return false.
 */
#include "account/AuthDatabaseSetup.h"

#include "account/AuthManager.h"
#include "core/LogCategories.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

// IF NOT EXISTS leaves an existing table as it is, so any columns it lacks come only from
// addMissingUserColumns().
const char* const kUsersTableStatement =
    "CREATE TABLE IF NOT EXISTS users (    id INTEGER PRIMARY KEY AUTOINCREMENT,    user_id INTEGER NOT NULL,"
    "    token TEXT NOT NULL,    email TEXT,    pcguid TEXT,    pcname TEXT,"
    "    created_at DATETIME DEFAULT CURRENT_TIMESTAMP)";
const char* const kConfigTableStatement =
    "CREATE TABLE IF NOT EXISTS config (key TEXT PRIMARY KEY, value TEXT)";

namespace {

QStringList existingUserColumns(QSqlDatabase& db)
{
    QStringList found;
    QSqlQuery query(db);
    query.exec(QStringLiteral("PRAGMA table_info(users)"));
    while (query.next())
        found << query.value(1).toString();
    return found;
}

// Older databases lack the e-mail and computer columns; each is added on its own so one
// failure does not keep the others out.
void addMissingUserColumns(QSqlDatabase& db)
{
    const QStringList found = existingUserColumns(db);
    const struct
    {
        const char* name;
        const char* failure;
    } columns[] = {
        {"email", "添加email字段失败:"},
        {"pcguid", "添加pcguid字段失败:"},
        {"pcname", "添加pcname字段失败:"},
    };
    // Only missing columns are altered: a table that has email but not pcguid or pcname gets two
    // ALTER statements.
    for (const auto& column : columns) {
        if (found.contains(QLatin1String(column.name)))
            continue;
        QSqlQuery alter(db);
        if (!alter.exec(QStringLiteral("ALTER TABLE users ADD COLUMN %1 TEXT")
                            .arg(QLatin1String(column.name))))
            qCWarning(lcDatabase()) << column.failure << alter.lastError().text();
    }
}

}  // namespace

bool setUpAuthDatabase()
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        qCWarning(lcDatabase()) << "SQLite数据库驱动不可用";
        return false;
    }
    // Added once for the life of the process; a later set-up (another window) reuses it.
    QSqlDatabase db = QSqlDatabase::contains()
        ? QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    // instance() creates the shared AuthManager when none exists yet.
    AuthManager::instance();
    const QString path = AuthManager::privateDatabasePath();
    if (path.isEmpty()) {
        qCWarning(lcDatabase()) << "无法打开数据库:" << "数据库文件不可用";
        return false;
    }
    db.setDatabaseName(path);
    if (!db.open()) {
        qCWarning(lcDatabase()) << "无法打开数据库:" << db.lastError().text();
        return false;
    }
    {
        QSqlQuery create(db);
        if (!create.exec(QString::fromLatin1(kUsersTableStatement))) {
            qCWarning(lcDatabase()) << "创建用户表失败:" << create.lastError().text();
            // Finished so that no active statement remains when the connection is closed.
            create.finish();
            db.close();
            return false;
        }
        addMissingUserColumns(db);
        QSqlQuery config(db);
        config.exec(QString::fromLatin1(kConfigTableStatement));
    }
    db.close();
    return true;
}
