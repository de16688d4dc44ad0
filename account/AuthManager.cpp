/*
 * Keeps the saved login and a key/value table in auth.db through Qt's default SQLite connection,
 * which setUpAuthDatabase() or initDatabase() must have registered first. Every database operation
 * except initDatabase() builds an OperationConnection, which takes a checked path from
 * privateDatabasePath(), opens the connection and closes it when the operation returns. Token
 * fields pass through encryptField() and then Base64 on the way in, and the reverse on the way
 * out, all keyed by computerIdentifier(). The authenticated flag and the counter values live only
 * in the object; loadAuthState() sets the flag from whether a saved row can be read.
 */
#include "account/AuthManager.h"

#include "account/ComputerIdentity.h"
#include "core/LogCategories.h"
#include "core/OwnerOnlyPath.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

// Null until instance() first runs, and again after destroyInstance().
AuthManager* AuthManager::self = nullptr;

namespace {

// The default connection, open for one operation and closed when this goes out of scope.
// Declared before the operation's queries, so they are gone before the connection closes.
class OperationConnection
{
public:
    // The path is asked first, so the file is owner-only before the connection opens it, and
    // a path that may not be opened (a link, a folder, a FIFO) is not opened at all.
    explicit OperationConnection(const char* openFailureText)
        : path(AuthManager::privateDatabasePath()),
          db(QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false))
    {
        // An empty path leaves the connection closed, so isOpen() is false and the caller returns
        // before any query.
        if (path.isEmpty()) {
            qCWarning(lcDatabase()) << openFailureText << "数据库文件不可用";
            return;
        }
        // A connection that is already open is used as it is, yet the destructor still closes it,
        // so one operation must not run inside another's scope.
        if (!db.isOpen()) {
            db.setDatabaseName(path);
            if (!db.open())
                qCWarning(lcDatabase()) << openFailureText << db.lastError().text();
        }
    }
    ~OperationConnection() { db.close(); }
    OperationConnection(const OperationConnection&) = delete;
    OperationConnection& operator=(const OperationConnection&) = delete;

    bool isOpen() const { return db.isOpen(); }
    QSqlDatabase& database() { return db; }

private:
    QString path;
    QSqlDatabase db;
};

QString databaseLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// The stored form of a text field: the enciphered bytes in Base64, which loadToken() decodes
// before calling decryptField().
QByteArray storedField(const QString& value, const QString& keyText)
{
    return AuthManager::encryptField(value, keyText).toBase64();
}

// A 32-byte pad: the SHA-256 hash of the key text's UTF-8 bytes.
QByteArray keyPad(const QString& keyText)
{
    return QCryptographicHash::hash(keyText.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray xorWithPad(QByteArray data, const QString& keyText)
{
    const QByteArray pad = keyPad(keyText);
    // Byte i is combined with pad byte i % 32, so byte 33 reuses pad[1]. Applying the same pad
    // twice gives the input back, which is why encryptField() and decryptField() both use this.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(data[i] ^ pad[i % pad.size()]);
    return data;
}

// Runs one prepared statement with its named bindings on its own connection. It returns false when
// the connection does not open or the statement fails, with the reason logged.
bool runKeyStatement(const char* openFailureText, const char* failureText, const QString& statement,
                     const QList<QPair<QString, QString>>& bindings)
{
    OperationConnection connection(openFailureText);
    if (!connection.isOpen())
        return false;
    QSqlQuery query(connection.database());
    query.prepare(statement);
    for (const auto& binding : bindings)
        query.bindValue(binding.first, binding.second);
    if (!query.exec()) {
        qCWarning(lcDatabase()) << failureText << query.lastError().text();
        return false;
    }
    return true;
}

}  // namespace

AuthManager::AuthManager(QObject* parent) : QObject(parent)
{}

AuthManager* AuthManager::instance()
{
    // Made on the first call with no parent; it lives until destroyInstance().
    if (!self)
        self = new AuthManager;
    return self;
}

void AuthManager::destroyInstance()
{
    delete self;
    self = nullptr;
}

QString AuthManager::databasePath()
{
    // Called for the folder and file preparation it performs. Its empty result on a refused path
    // is ignored, and the plain path is returned either way.
    privateDatabasePath();
    return databaseLocation() + QStringLiteral("/auth.db");
}

QString AuthManager::privateDatabasePath()
{
    const QString location = databaseLocation();
    const QString path = location + QStringLiteral("/auth.db");
    // Asked before every open: the file never comes into being readable by others, and one
    // left so by an earlier version (or its folder, which the start-up migration makes) is
    // narrowed before it is used.
    if (!keepFolderOwnerOnly(location)) {
        qCWarning(lcDatabase()) << "无法将数据目录限制为仅本人可访问:" << location;
        // Any failing check returns an empty string, and every caller treats that as "do not
        // open".
        return {};
    }
    if (QFileInfo(path).isSymLink()) {
        qCWarning(lcDatabase()) << "数据库文件是符号链接，拒绝使用:" << path;
        return {};
    }
    if (!keepFileOwnerOnly(path)) {
        qCWarning(lcDatabase()) << "无法将数据库文件限制为仅本人可读写:" << path;
        return {};
    }
    return path;
}

bool AuthManager::saveToken(const QString& token, int userId, const QString& email)
{
    // The identifier is fetched before the connection opens. It serves both as the key and,
    // enciphered under itself, as the stored pcguid.
    const QString keyText = computerIdentifier();
    const QByteArray storedToken = storedField(token, keyText);
    const QByteArray storedPcguid = storedField(keyText, keyText);
    const QByteArray storedPcname = storedField(computerHostName(), keyText);
    const QByteArray storedEmail = storedField(email, keyText);

    OperationConnection connection("保存令牌时无法打开数据库:");
    if (!connection.isOpen())
        return false;
    QSqlDatabase& db = connection.database();
    // The delete and the insert run in one transaction, so a failed insert rolls back and leaves
    // the earlier login in place rather than an empty table.
    if (!db.transaction()) {
        qCWarning(lcDatabase()) << "保存令牌时开始事务失败:" << db.lastError().text();
        return false;
    }
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM users"));
    if (!remove.exec()) {
        qCWarning(lcDatabase()) << "删除旧令牌失败:" << remove.lastError().text();
        db.rollback();
        return false;
    }
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO users (user_id, token, pcguid, pcname, email) "
                                  "VALUES (:user_id, :token, :pcguid, :pcname, :email)"));
    insert.bindValue(QStringLiteral(":user_id"), userId);
    insert.bindValue(QStringLiteral(":token"), storedToken);
    insert.bindValue(QStringLiteral(":pcguid"), storedPcguid);
    insert.bindValue(QStringLiteral(":pcname"), storedPcname);
    insert.bindValue(QStringLiteral(":email"), storedEmail);
    if (!insert.exec()) {
        qCWarning(lcDatabase()) << "插入新令牌失败:" << insert.lastError().text();
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        qCWarning(lcDatabase()) << "保存令牌时提交事务失败:" << db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

bool AuthManager::loadToken(QString& token, int& userId, QString& email, QString& pcguid,
                            QString& pcname)
{
    // The values are copied out inside the block, so the query and the connection are gone before
    // decryption. The outputs are written only after every read has succeeded.
    int storedUserId = 0;
    QByteArray storedToken, storedPcguid, storedPcname, storedEmail;
    {
        OperationConnection connection("加载令牌时无法打开数据库:");
        if (!connection.isOpen())
            return false;
        QSqlQuery query(connection.database());
        // When more than one row exists, only the one with the latest created_at is read.
        query.prepare(QStringLiteral(
            "SELECT user_id, token, pcguid, pcname, email FROM users ORDER BY created_at DESC LIMIT 1"));
        if (!query.exec()) {
            qCWarning(lcDatabase()) << "查询令牌失败:" << query.lastError().text();
            return false;
        }
        // An empty table means no saved login: the method returns false and leaves the outputs
        // untouched.
        if (!query.next())
            return false;
        storedUserId = query.value(0).toInt();
        storedToken = QByteArray::fromBase64(query.value(1).toByteArray());
        storedPcguid = QByteArray::fromBase64(query.value(2).toByteArray());
        storedPcname = QByteArray::fromBase64(query.value(3).toByteArray());
        storedEmail = QByteArray::fromBase64(query.value(4).toByteArray());
    }
    const QString keyText = computerIdentifier();
    userId = storedUserId;
    token = decryptField(storedToken, keyText);
    pcguid = decryptField(storedPcguid, keyText);
    pcname = decryptField(storedPcname, keyText);
    email = decryptField(storedEmail, keyText);
    return true;
}

bool AuthManager::clearToken()
{
    return runKeyStatement(
        "清除令牌时无法打开数据库:", "清除令牌失败:", QStringLiteral("DELETE FROM users"), {});
}

void AuthManager::loadAuthState()
{
    QString token, email, pcguid, pcname;
    int userId = 0;
    // True only when a row was read; the values themselves are discarded here.
    authenticated = loadToken(token, userId, email, pcguid, pcname);
    emit authChanged(authenticated);
}

bool AuthManager::isAuthenticated() const
{
    return authenticated;
}

int AuthManager::counter() const
{
    return counterValue;
}

void AuthManager::setCounter(int value)
{
    counterValue = value;
}

QDate AuthManager::counterDate() const
{
    return counterDateValue;
}

void AuthManager::setCounterDate(const QDate& date)
{
    counterDateValue = date;
}

bool AuthManager::initDatabase()
{
    // Like every other open: a link, a folder or a FIFO at the path is never opened.
    const QString path = privateDatabasePath();
    if (path.isEmpty()) {
        qCWarning(lcDatabase()) << "无法打开数据库:" << "数据库文件不可用";
        return false;
    }
    // Registers the default connection that every OperationConnection looks up.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(path);
    if (!db.open()) {
        qCWarning(lcDatabase()) << "无法打开数据库:" << db.lastError().text();
        return false;
    }
    bool created = false;
    {
        QSqlQuery query(db);
        // The config table is created only after the users table succeeds, and created is true
        // only when both statements ran.
        if (!query.exec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, "
                "token TEXT NOT NULL, pcguid TEXT, pcname TEXT, email TEXT, "
                "created_at DATETIME DEFAULT CURRENT_TIMESTAMP)"))) {
            qCWarning(lcDatabase()) << "创建表失败:" << query.lastError().text();
        } else if (!query.exec(QStringLiteral(
                       "CREATE TABLE IF NOT EXISTS config (key TEXT PRIMARY KEY, value TEXT)"))) {
            qCWarning(lcDatabase()) << "创建配置表失败:" << query.lastError().text();
        } else {
            created = true;
        }
    }
    // Closed again like every other operation; later operations reopen it through
    // OperationConnection.
    db.close();
    return created;
}

bool AuthManager::setConfigValue(const QString& key, const QString& value)
{
    // INSERT OR REPLACE on the key column, which is the primary key: saving a key a second time
    // replaces its value instead of adding a row.
    return runKeyStatement(
        "保存配置时无法打开数据库:", "保存配置失败:",
        QStringLiteral("INSERT OR REPLACE INTO config (key, value) VALUES (:key, :value)"),
        {{QStringLiteral(":key"), key}, {QStringLiteral(":value"), value}});
}

QString AuthManager::configValue(const QString& key)
{
    OperationConnection connection("加载配置时无法打开数据库:");
    if (!connection.isOpen())
        return {};
    QSqlQuery query(connection.database());
    query.prepare(QStringLiteral("SELECT value FROM config WHERE key = :key"));
    query.bindValue(QStringLiteral(":key"), key);
    // A missing key, a failed query and a stored empty value all return an empty string.
    if (query.exec() && query.next())
        return query.value(0).toString();
    return {};
}

bool AuthManager::removeConfigValue(const QString& key)
{
    return runKeyStatement("删除配置时无法打开数据库:", "删除配置失败:",
                           QStringLiteral("DELETE FROM config WHERE key = :key"),
                           {{QStringLiteral(":key"), key}});
}

QByteArray AuthManager::encryptField(const QString& value, const QString& keyText)
{
    return xorWithPad(value.toUtf8(), keyText);
}

QString AuthManager::decryptField(const QByteArray& data, const QString& keyText)
{
    return QString::fromUtf8(xorWithPad(data, keyText));
}

bool AuthManager::isValidEmail(const QString& email)
{
    const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,4}$"));
    return pattern.match(email).hasMatch();
}
