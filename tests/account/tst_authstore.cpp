/*
 * Exercises the login store against a real SQLite file in the application's data folder. Before
 * every test, init installs a fixed computer identifier and rebuilds the database. Each test then
 * saves, loads, clears and configures through the AuthManager singleton, and reads the file back
 * with AuthDatabaseInspector to check the schema, the stored bytes and that the default connection
 * is left closed. The identifier tests swap the identifier and machine-id sources and watch the
 * identifier file kept in the home folder; cleanup returns both sources to their defaults so no
 * override reaches the next test. The last two tests make the database path unusable, by a
 * symbolic link or by a file where the folder belongs, and expect every operation to fail.
 */
#include "account/AuthDatabaseSetup.h"
#include "account/AuthManager.h"
#include "account/ComputerIdentity.h"
#include "AuthDatabaseInspector.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

// The saved login in a real SQLite file: tables, upgrade, round trips, cipher, failures.
class AuthStoreTest : public QObject
{
    Q_OBJECT

private:
    // Installed by init, so every enciphered field in a test is keyed by one known text; tests
    // that need the system's own identifier clear this source first.
    static QString computerId() { return QStringLiteral("test-computer-0123456789abcdef"); }

    // Drops the default connection before deleting the file so no open handle keeps the old
    // database alive, then recreates the tables. A failing QVERIFY here returns only from this
    // helper, so the failure is recorded while the calling code still runs on.
    static void restartDatabase()
    {
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        QFile::remove(AuthManager::databasePath());
        QVERIFY(setUpAuthDatabase());
    }

    // The identifier file that the fallback path keeps under the home folder; tests read,
    // overwrite and delete it directly to observe that path.
    static QString keptIdentifierPath()
    {
        return QDir::homePath() + QStringLiteral("/Vextora/computer_id");
    }
    static QByteArray keptIdentifier()
    {
        QFile file(keptIdentifierPath());
        // A missing file gives a fixed placeholder rather than an empty array, so a comparison
        // with a freshly made identifier fails visibly instead of matching nothing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static bool writeKeptIdentifier(const QByteArray& content)
    {
        QFile file(keptIdentifierPath());
        // Truncates first so shorter content fully replaces a longer earlier identifier; true only
        // when every byte was written.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(content) == content.size();
    }

    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        // An unreadable file gives an empty array; the link test reads the target before and after
        // to prove its bytes did not change.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Known-answer vectors, each an object with key, value and the base64 of the stored text. A
    // missing or malformed file yields an empty array, which the size check in
    // storedFieldsMatchKnownAnswers rejects.
    static QJsonArray cipherVectors()
    {
        QFile file(QFINDTESTDATA("fixtures/field_cipher_vectors.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    // Outputs of loadToken, prefilled with sentinels so a test can tell a field loadToken left
    // alone from one it wrote.
    struct Loaded
    {
        bool found = false;
        QString token = QStringLiteral("untouched");
        int userId = -7;
        QString email = QStringLiteral("untouched");
        QString pcguid = QStringLiteral("untouched");
        QString pcname = QStringLiteral("untouched");
    };
    // Uses fresh sentinels on every call; found is loadToken's return value and the other members
    // are whatever it wrote through the references.
    static Loaded load()
    {
        Loaded loaded;
        loaded.found = AuthManager::instance()->loadToken(loaded.token, loaded.userId, loaded.email,
                                                          loaded.pcguid, loaded.pcname);
        return loaded;
    }

private slots:
    // Every test starts from an empty database with the fixed identifier already in place.
    void init()
    {
        setComputerIdentifierSource([] { return computerId(); });
        restartDatabase();
    }

    void cleanup()
    {
        // An empty function returns each source to its default, undoing per-test overrides such as
        // another computer's identifier or an injected machine id.
        setComputerIdentifierSource({});
        setMachineIdSource({});
    }

    void setUpCreatesBothTablesInTheDataFolder()
    {
        // The database must sit at the application-local data folder plus auth.db. Both CREATE
        // statements are compared verbatim, whitespace included, so any change to the setup SQL
        // shows here. The final check requires setup to leave the default connection closed.
        const QString path = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/auth.db");
        QCOMPARE(AuthManager::databasePath(), path);
        QVERIFY(QFile::exists(path));
        AuthDatabaseInspector db(path);
        QCOMPARE(
            db.schemaOf(QStringLiteral("users")),
            QStringLiteral(
                "CREATE TABLE users (    id INTEGER PRIMARY KEY AUTOINCREMENT,    user_id INTEGER NOT "
                "NULL,    token TEXT NOT NULL,    email TEXT,    pcguid TEXT,    pcname TEXT,    "
                "created_at DATETIME DEFAULT CURRENT_TIMESTAMP)"));
        QCOMPARE(db.schemaOf(QStringLiteral("config")),
                 QStringLiteral("CREATE TABLE config (key TEXT PRIMARY KEY, value TEXT)"));
        QVERIFY(!QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
    }

    // A database written before the e-mail and computer columns existed gains them, in order,
    // and keeps its row; a second start changes nothing.
    void olderUsersTableIsUpgraded()
    {
        // Starts from no file at all rather than the one init made, so the inspector can write an
        // old-style table before setup ever sees the file.
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        QFile::remove(AuthManager::databasePath());
        {
            // Scoped so the inspector's connection is gone before setup opens the same file.
            AuthDatabaseInspector old(AuthManager::databasePath());
            QVERIFY(old.exec(
                QStringLiteral("CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id "
                               "INTEGER NOT NULL, token TEXT NOT NULL, created_at DATETIME DEFAULT "
                               "CURRENT_TIMESTAMP)")));
            QVERIFY(old.exec(QStringLiteral("INSERT INTO users (user_id, token) VALUES (5, 'x')")));
        }
        // Run twice: the second call must find the new columns already present, add nothing and
        // still succeed.
        QVERIFY(setUpAuthDatabase());
        QVERIFY(setUpAuthDatabase());
        AuthDatabaseInspector db(AuthManager::databasePath());
        // The added columns follow created_at in the order email, pcguid, pcname, and the old row
        // with user_id 5 survives the upgrade.
        QCOMPARE(
            db.columnNames(QStringLiteral("users")),
            QStringList({"id", "user_id", "token", "created_at", "email", "pcguid", "pcname"}));
        QCOMPARE(db.column(QStringLiteral("SELECT user_id FROM users")), QVariantList{5});
        QCOMPARE(db.columnNames(QStringLiteral("config")), QStringList({"key", "value"}));
    }

    void savedLoginRoundTrips_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("userId");
        QTest::addColumn<QString>("email");
        // Rows cover plain ASCII, non-ASCII text in both token and e-mail, an empty e-mail, a zero
        // id and a negative id.
        QTest::newRow("ascii") << "tok_ABC.123" << 42 << "a+b@x.com";
        QTest::newRow("non-ascii e-mail") << "令牌-1" << 7 << "用户@例子.公司";
        QTest::newRow("empty e-mail") << "t" << 0 << "";
        QTest::newRow("negative id") << "t2" << -3 << "x@y.cn";
    }
    void savedLoginRoundTrips()
    {
        QFETCH(QString, token);
        QFETCH(int, userId);
        QFETCH(QString, email);
        AuthManager* store = AuthManager::instance();
        // An earlier login is saved first; the single row counted below shows that a save replaces
        // it rather than adding a second row.
        QVERIFY(store->saveToken(QStringLiteral("older"), 1, QStringLiteral("old@x.com")));
        QVERIFY(store->saveToken(token, userId, email));
        const Loaded loaded = load();
        QVERIFY(loaded.found);
        QCOMPARE(loaded.token, token);
        QCOMPARE(loaded.userId, userId);
        QCOMPARE(loaded.email, email);
        // pcguid and pcname are never passed to saveToken; they come from the injected identifier
        // and from the host name.
        QCOMPARE(loaded.pcguid, computerId());
        QCOMPARE(loaded.pcname, computerHostName());
        AuthDatabaseInspector db(AuthManager::databasePath());
        QCOMPARE(db.column(QStringLiteral("SELECT COUNT(*) FROM users")), QVariantList{1});
        QVERIFY(!QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
    }

    // The stored texts are the ones an independent implementation computes, kept as BLOBs.
    void storedFieldsMatchKnownAnswers()
    {
        // Each vector is checked in both directions through the cipher, then saved for real so the
        // column bytes can be compared with the same expected text.
        const QJsonArray vectors = cipherVectors();
        // An unreadable fixture would give zero vectors and let the loop pass vacuously; requiring
        // at least ten prevents that.
        QVERIFY(vectors.size() >= 10);
        for (const QJsonValue& item : vectors) {
            const QJsonObject vector = item.toObject();
            const QString key = vector.value("key").toString();
            const QString value = vector.value("value").toString();
            const QByteArray stored = vector.value("stored").toString().toLatin1();
            QCOMPARE(AuthManager::encryptField(value, key).toBase64(), stored);
            QCOMPARE(AuthManager::decryptField(QByteArray::fromBase64(stored), key), value);

            // The vector's key becomes the computer identifier, since saveToken keys its fields by
            // that identifier.
            setComputerIdentifierSource([key] { return key; });
            // An empty value would make an empty token, so a placeholder token is used then; the
            // e-mail always carries the vector's value, empty or not.
            QVERIFY(AuthManager::instance()->saveToken(
                value.isEmpty() ? QStringLiteral("t") : value, 9, value));
            AuthDatabaseInspector db(AuthManager::databasePath());
            // The e-mail column must hold the base64 text of the cipher output and carry the blob
            // storage type, not text.
            QCOMPARE(db.column(QStringLiteral("SELECT email FROM users")).value(0).toByteArray(),
                     stored);
            QCOMPARE(
                db.column(QStringLiteral("SELECT typeof(email) FROM users")).value(0).toString(),
                QStringLiteral("blob"));
            // pcguid is the identifier enciphered under itself as key.
            QCOMPARE(db.column(QStringLiteral("SELECT pcguid FROM users")).value(0).toByteArray(),
                     AuthManager::encryptField(key, key).toBase64());
        }
    }

    void loadWithoutSavedLoginLeavesOutputs()
    {
        // With no row, loadToken returns false and must leave every output at its sentinel.
        const Loaded loaded = load();
        QVERIFY(!loaded.found);
        QCOMPARE(loaded.token, QStringLiteral("untouched"));
        QCOMPARE(loaded.userId, -7);
        QCOMPARE(loaded.email, QStringLiteral("untouched"));
    }

    // Another computer's identifier reads other text, without an error.
    void otherComputerReadsOtherText()
    {
        // Saved under the fixed identifier, then loaded under a different one: the row is still
        // found and the plain user id reads back, but the token deciphers to other text.
        QVERIFY(AuthManager::instance()->saveToken(QStringLiteral("secret-token"), 3,
                                                   QStringLiteral("a@b.cn")));
        setComputerIdentifierSource([] { return QStringLiteral("another computer"); });
        const Loaded loaded = load();
        QVERIFY(loaded.found);
        QCOMPARE(loaded.userId, 3);
        QVERIFY(loaded.token != QStringLiteral("secret-token"));
    }

    void clearAndConfigValues()
    {
        AuthManager* store = AuthManager::instance();
        // After clearToken no login is found at all.
        QVERIFY(store->saveToken(QStringLiteral("t"), 1, QStringLiteral("a@b.cn")));
        QVERIFY(store->clearToken());
        QVERIFY(!load().found);

        // A key never set reads as a null QString; setting it twice keeps only the last value, and
        // removing it returns the key to the null state.
        QCOMPARE(store->configValue(QStringLiteral("login_error_message")), QString());
        QVERIFY(store->setConfigValue(QStringLiteral("login_error_message"),
                                      QStringLiteral("令牌已过期")));
        QVERIFY(
            store->setConfigValue(QStringLiteral("login_error_message"), QStringLiteral("已封禁")));
        QCOMPARE(store->configValue(QStringLiteral("login_error_message")),
                 QStringLiteral("已封禁"));
        QVERIFY(store->removeConfigValue(QStringLiteral("login_error_message")));
        QCOMPARE(store->configValue(QStringLiteral("login_error_message")), QString());
    }

    void emailSyntax_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        // The rows accept top-level labels of two, three and four ASCII letters and reject one
        // letter, five letters, a digit or hyphen, a missing dot, a second @, non-ASCII text, a
        // leading space and the empty string; a dot ending the local part is accepted.
        QTest::newRow("plain") << "user@example.com" << true;
        QTest::newRow("local signs") << "a.b%c+d-e_f@x.cn" << true;
        QTest::newRow("several labels") << "u@mail.sub.example.info" << true;
        QTest::newRow("local part ends in dot") << "user.@example.com" << true;
        QTest::newRow("one-letter tld") << "u@example.c" << false;
        QTest::newRow("five-letter tld") << "u@example.comxx" << false;
        QTest::newRow("digit in tld") << "u@example.c0m" << false;
        QTest::newRow("hyphen in tld") << "u@example.c-m" << false;
        QTest::newRow("no dot") << "u@localhost" << false;
        QTest::newRow("two at signs") << "u@v@example.com" << false;
        QTest::newRow("non-ascii") << "用户@example.com" << false;
        QTest::newRow("leading space") << " user@example.com" << false;
        QTest::newRow("empty") << "" << false;
    }
    void emailSyntax()
    {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(AuthManager::isValidEmail(email), valid);
    }

    // The system's identifier: the same text every time, fixed-length hex within 80 characters.
    void systemIdentifierIsStableHex()
    {
        // Clearing the source makes computerIdentifier use the system's own identifier: 64
        // lowercase hex characters, identical on a second call.
        setComputerIdentifierSource({});
        const QString first = computerIdentifier();
        QCOMPARE(first.size(), 64);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(first).hasMatch());
        QCOMPARE(computerIdentifier(), first);
    }

    // A machine id is hashed: the known answer of an independent script, and nothing kept.
    void machineIdIsHashedAndNothingIsKept()
    {
        setComputerIdentifierSource({});
        // The injected machine id must hash to the fixed 64-character answer, and the kept file,
        // deleted first, must still be absent afterwards, since a machine id needs no fallback
        // file.
        setMachineIdSource([] { return QByteArray("4f1c2a9e0d7b4e6a8c3b5d7f9a1e2c4b"); });
        QFile::remove(keptIdentifierPath());
        QCOMPARE(
            computerIdentifier(),
            QStringLiteral("a1ce7958558c596c4f4f06c24e9d157fa5ab22b4ae2d7c657bcdf61428298941"));
        QVERIFY(!QFileInfo::exists(keptIdentifierPath()));
    }

    // Without a machine id a random identifier is made once and kept, owner-only, in the
    // product folder; later calls and later runs read it from there.
    void fallbackIdentifierIsMadeOnceAndKept()
    {
        setComputerIdentifierSource({});
        // An empty machine id forces the fallback path; deleting the kept file first makes the
        // next call create it.
        setMachineIdSource([] { return QByteArray(); });
        QFile::remove(keptIdentifierPath());

        const QString made = computerIdentifier();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(made).hasMatch(),
                 qPrintable(made));
        // The file holds exactly the identifier, with no newline, and its mode carries no group or
        // other read or write bits.
        QCOMPARE(keptIdentifier(), made.toLatin1());
        QCOMPARE(
            QFileInfo(keptIdentifierPath()).permissions()
                & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
        // The short wait makes any rewrite show as a later modification time, so equal times prove
        // the second call only read the file.
        const QDateTime written = QFileInfo(keptIdentifierPath()).lastModified();
        QTest::qWait(20);
        QCOMPARE(computerIdentifier(), made);
        QCOMPARE(QFileInfo(keptIdentifierPath()).lastModified(), written);

        // What an earlier run kept is what this run uses.
        const QByteArray earlier = QByteArray("0123456789abcdef").repeated(4);
        // 64 hex characters followed by a newline are accepted, the newline ignored.
        QVERIFY(writeKeptIdentifier(earlier + "\n"));
        QCOMPARE(computerIdentifier(), QString::fromLatin1(earlier));

        // A damaged file is replaced by a new identifier, kept from then on.
        QVERIFY(writeKeptIdentifier("cut short"));
        // Content that is not a valid identifier is replaced: the new value differs from both
        // earlier ones, is written back to the file and is returned again on the next call.
        const QString renewed = computerIdentifier();
        QCOMPARE(renewed.size(), 64);
        QVERIFY(renewed != made && renewed != QString::fromLatin1(earlier));
        QCOMPARE(keptIdentifier(), renewed.toLatin1());
        QCOMPARE(computerIdentifier(), renewed);
    }

    // The kept identifier is the key of the saved login and its pcguid.
    void fallbackIdentifierKeysTheSavedLogin()
    {
        // With the fallback active, the save itself creates the kept identifier; both pcguid and
        // token must be enciphered under exactly the file's contents, and loading under it returns
        // the saved token.
        setComputerIdentifierSource({});
        setMachineIdSource([] { return QByteArray(); });
        QFile::remove(keptIdentifierPath());
        QVERIFY(AuthManager::instance()->saveToken(QStringLiteral("kept-key-token"), 4,
                                                   QStringLiteral("k@x.cn")));
        const QString kept = QString::fromLatin1(keptIdentifier());
        QCOMPARE(kept.size(), 64);
        AuthDatabaseInspector db(AuthManager::databasePath());
        QCOMPARE(db.column(QStringLiteral("SELECT pcguid FROM users")).value(0).toByteArray(),
                 AuthManager::encryptField(kept, kept).toBase64());
        QCOMPARE(db.column(QStringLiteral("SELECT token FROM users")).value(0).toByteArray(),
                 AuthManager::encryptField(QStringLiteral("kept-key-token"), kept).toBase64());
        const Loaded loaded = load();
        QVERIFY(loaded.found);
        QCOMPARE(loaded.token, QStringLiteral("kept-key-token"));
        QCOMPARE(loaded.pcguid, kept);
    }

    // A symbolic link at the database's path is never followed: not to read a saved login
    // elsewhere, not to narrow or write the file it names, not to create a dangling one's target.
    void linkAtTheDatabasePathIsNeverFollowed_data()
    {
        QTest::addColumn<bool>("targetExists");
        // One row moves a real saved database elsewhere and links to it, the other links to a path
        // where nothing exists.
        QTest::newRow("to a saved login elsewhere") << true;
        QTest::newRow("dangling") << false;
    }

    void linkAtTheDatabasePathIsNeverFollowed()
    {
        QFETCH(bool, targetExists);
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = elsewhere.filePath(QStringLiteral("other.db"));
        const QString path = AuthManager::databasePath();
        // A real login is saved first, so the kept target is a valid database a store could read
        // if it followed the link.
        QVERIFY(AuthManager::instance()->saveToken(QStringLiteral("other-token"), 3, "o@b.cn"));
        // The connection has to be dropped before the file is moved or removed.
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        QVERIFY(targetExists ? QFile::rename(path, target) : QFile::remove(path));
        const QByteArray before = bytesOf(target);
        if (targetExists)
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0644), 0);
        QVERIFY(QFile::link(target, path));
        // The guard removes the link and the connection even when a check fails part-way, so later
        // tests do not start on the link.
        const auto restore = qScopeGuard([&] {
            QFile::remove(path);
            QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        });

        // Setup, every store operation and a direct initDatabase call must all refuse the link.
        QVERIFY(!setUpAuthDatabase());
        AuthManager* store = AuthManager::instance();
        QVERIFY(!load().found);
        QVERIFY(!store->saveToken(QStringLiteral("t"), 1, QStringLiteral("a@b.cn")));
        QVERIFY(!store->clearToken());
        QVERIFY(!store->setConfigValue(QStringLiteral("k"), QStringLiteral("v")));
        QVERIFY(!store->initDatabase());

        // Afterwards the path is still a link, a dangling target was not created, and a kept
        // target has its original bytes and mode.
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QFileInfo::exists(target), targetExists);
        if (targetExists) {
            QCOMPARE(bytesOf(target), before);
            struct stat info;
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
            QCOMPARE(int(info.st_mode & 07777), 0644);
        }
    }

    // A data folder that cannot exist (a file stands in its place): every operation fails at
    // its open step, says so in the log and writes nothing.
    void unopenableDatabaseFailsEveryOperation()
    {
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        const QString appName = QCoreApplication::applicationName();
        // A new application name moves the data location to a fresh folder, whose path is then
        // taken by a plain file so the database folder cannot be created.
        QCoreApplication::setApplicationName(QStringLiteral("blocked-data-folder"));
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        // Only the parent is created; the file then occupies the data folder's own path.
        QDir().mkpath(QFileInfo(folder).path());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        // Each expected warning is declared before the call that logs it; a declared message that
        // is never logged fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^无法打开数据库: ")));
        QVERIFY(!setUpAuthDatabase());
        // One message prefix per store operation called below.
        const struct
        {
            const char* text;
        } expected[] = {
            {"^保存令牌时无法打开数据库: "}, {"^加载令牌时无法打开数据库: "},
            {"^清除令牌时无法打开数据库: "}, {"^保存配置时无法打开数据库: "},
            {"^加载配置时无法打开数据库: "}, {"^删除配置时无法打开数据库: "},
        };
        for (const auto& message : expected)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString::fromUtf8(message.text)));
        AuthManager* store = AuthManager::instance();
        QVERIFY(!store->saveToken(QStringLiteral("t"), 1, QStringLiteral("a@b.cn")));
        QVERIFY(!load().found);
        QVERIFY(!store->clearToken());
        QVERIFY(!store->setConfigValue(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(store->configValue(QStringLiteral("k")), QString());
        QVERIFY(!store->removeConfigValue(QStringLiteral("k")));

        // Removes the blocking file and the connection and restores the name, so later tests use
        // the normal data folder.
        QFile::remove(folder);
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        QCoreApplication::setApplicationName(appName);
    }
};

VEXTORA_CORE_TEST_MAIN(AuthStoreTest)
#include "tst_authstore.moc"
