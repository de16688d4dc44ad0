#pragma once
#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>

// The saved login in auth.db (at most one row, every text field enciphered under the
// per-computer identifier) and a small key/value table, on Qt's default SQLite connection.
// Every operation opens the connection and closes it again before returning. The live login
// state is the main window's; this is only what survives a restart.
class AuthManager : public QObject
{
    Q_OBJECT

public:
    explicit AuthManager(QObject* parent = nullptr);

    static AuthManager* instance();
    static void destroyInstance();

    // The folder is created when missing. Both are kept owner-only: the folder 0700, the
    // file 0600 (created empty when missing, narrowed when an older one is wider).
    static QString databasePath();
    // databasePath() when auth.db may be opened: a regular file of the user's own (created
    // empty when missing) in the user's own folder. Empty, the reason logged, for a symbolic
    // link at its path (never followed: its target is neither narrowed, read nor created), a
    // folder, a FIFO, or a folder that cannot be kept private.
    static QString privateDatabasePath();

    bool saveToken(const QString& token, int userId, const QString& email);
    // On false the outputs are left as they were.
    bool loadToken(QString& token, int& userId, QString& email, QString& pcguid, QString& pcname);
    bool clearToken();

    void loadAuthState();
    bool isAuthenticated() const;

    int counter() const;
    void setCounter(int value);
    QDate counterDate() const;
    void setCounterDate(const QDate& date);

    // Older set-up of the connection and tables; start-up uses setUpAuthDatabase().
    bool initDatabase();

    bool setConfigValue(const QString& key, const QString& value);
    QString configValue(const QString& key);
    bool removeConfigValue(const QString& key);

    // Keyed XOR with SHA-256 of the key text: obfuscation, not protection. Stored files
    // depend on it exactly as it is.
    static QByteArray encryptField(const QString& value, const QString& keyText);
    static QString decryptField(const QByteArray& data, const QString& keyText);

    static bool isValidEmail(const QString& email);

signals:
    void authChanged(bool isAuthenticated);

private:
    static AuthManager* self;

    bool authenticated = false;
    int counterValue = 0;
    QDate counterDateValue = QDate::currentDate();
};
