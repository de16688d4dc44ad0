/*
 * Tests migrateAuthData, which copies the saved login database from the old application's local
 * data folder into the new one's and leaves the application name set to the new one. Each test
 * clears both folders, lays out files with place, runs the migration once or more, and reads the
 * result back with contentAt, which tells an absent file, a folder and an empty file apart.
 * Messages go to a process-wide handler installed in init and removed in cleanup, and only those
 * carrying the migration text are compared. The marker file auth_migrated decides whether a later
 * start copies again.
 */
#include "core/AuthDataMigration.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A file's content, or a null array when there is no file.
using Content = QByteArray;
// A null array: place writes nothing for it, and contentAt returns it when the path cannot be
// opened, while an existing empty file reads as a non-null empty array.
const Content kAbsent;
// Not file content but a request for a folder at that path, both in place and in contentAt.
const Content kFolder("<folder>");
// Every permission bit outside the owner's; a folder made by the migration must have none of them.
const QFile::Permissions kAnyoneButTheOwner = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
    | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

struct CapturedMessage
{
    QtMsgType type;
    QString category;
    QString text;
};
// Filled by captureMessages and emptied in init, so it holds only the current test's messages.
QList<CapturedMessage> g_messages;

void captureMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_messages.append({type, QString::fromUtf8(context.category), text});
}

// Changes the global application name, since the data location is derived from it; callers set the
// name they need afterwards.
QString dataFolderOf(const QString& applicationName)
{
    QCoreApplication::setApplicationName(applicationName);
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// QVERIFY inside a void helper returns only from the helper, so a failure here is reported but the
// calling test carries on. Parent folders are made first so a file can go into a folder that does
// not exist yet.
void place(const QString& path, const Content& content)
{
    if (content.isNull())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (content == kFolder) {
        QVERIFY(QDir().mkpath(path));
        return;
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

Content contentAt(const QString& path)
{
    if (QFileInfo(path).isDir())
        return kFolder;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return kAbsent;
    const QByteArray data = file.readAll();
    // The read of an empty file may give a null array, which would compare equal to kAbsent, so it
    // is turned into an empty non-null one.
    return data.isNull() ? QByteArray("") : data;
}

}  // namespace

class AuthMigrationTest : public QObject
{
    Q_OBJECT
private:
    QString m_oldFolder;
    QString m_newFolder;
    QtMessageHandler m_previousHandler = nullptr;

    QString oldDatabase() const { return m_oldFolder + "/auth.db"; }
    QString newPath(const char* name) const { return m_newFolder + '/' + name; }

    // Returns the migration messages' texts in order; a migration message of another type or
    // category replaces the whole result with one entry naming it, so the comparison fails and
    // shows it.
    QStringList migrationMessages() const
    {
        QStringList texts;
        for (const CapturedMessage& message : g_messages) {
            if (!message.text.contains(QStringLiteral("数据迁移")))
                continue;
            // Uncategorised debug messages, so they land under "default" in the log.
            if (message.type != QtDebugMsg || message.category != QLatin1String("default"))
                return {QStringLiteral("wrong type or category: ") + message.text};
            texts << message.text;
        }
        return texts;
    }

    // The success text quotes the full old and new database paths.
    QString successMessage() const
    {
        return QStringLiteral("数据迁移成功：从 \"%1\" 复制到 \"%2\"")
            .arg(oldDatabase(), newPath("auth.db"));
    }

private slots:
    // Each folder is found by switching the application name; they must differ, or a copy would
    // land on its own source.
    void initTestCase()
    {
        m_oldFolder = dataFolderOf(QStringLiteral("Vextora"));
        m_newFolder = dataFolderOf(QStringLiteral("Halvane"));
        QVERIFY(m_oldFolder != m_newFolder);
        QVERIFY(m_oldFolder.endsWith(QLatin1String("/Vextora")));
    }

    // QFile::remove clears the plain file that some rows leave where the new folder belongs. The
    // application name is set to a third value, so the check that migrateAuthData sets the new
    // name cannot pass on leftover state.
    void init()
    {
        QDir(m_oldFolder).removeRecursively();
        QDir(m_newFolder).removeRecursively();
        QFile::remove(m_newFolder);
        QCoreApplication::setApplicationName(QStringLiteral("SomethingElse"));
        g_messages.clear();
        // The previous handler is kept so cleanup can put it back.
        m_previousHandler = qInstallMessageHandler(captureMessages);
    }

    void cleanup() { qInstallMessageHandler(m_previousHandler); }

    void migratesOnceAndKeepsEveryCopy_data()
    {
        QTest::addColumn<Content>("oldDb");
        QTest::addColumn<Content>("marker");
        QTest::addColumn<Content>("newDb");
        QTest::addColumn<Content>("backup");
        QTest::addColumn<bool>("newFolderIsAFile");
        QTest::addColumn<Content>("expectedNewDb");
        QTest::addColumn<Content>("expectedBackup");
        QTest::addColumn<Content>("expectedSetAside");  // auth_backup_1.db
        QTest::addColumn<Content>("expectedMarker");
        QTest::addColumn<QString>("expectedMessage");  // "success", "failure" or none

        const Content old("OLD"), fresh("NEW"), earlier("EARLIER");
        // clang-format off
        //                                     oldDb    marker      newDb    backup   blocked  newDb    backup   aside    marker    message
        QTest::newRow("no old db")          << kAbsent << kAbsent  << kAbsent << kAbsent << false << kAbsent << kAbsent << kAbsent << Content("0") << "";
        // Without an old db the migration writes marker 0, even over a marker of 1, and leaves an
        // existing new db alone.
        QTest::newRow("no old db, marker 1")<< kAbsent << Content("1") << fresh << kAbsent << false << fresh << kAbsent << kAbsent << Content("0") << "";
        QTest::newRow("old db")             << old << kAbsent << kAbsent << kAbsent << false << old << kAbsent << kAbsent << Content("1") << "success";
        // An existing new db becomes auth_backup.db before the old db is copied into place.
        QTest::newRow("old and new db")     << old << kAbsent << fresh << kAbsent << false << old << fresh << kAbsent << Content("1") << "success";
        // An existing backup is moved to auth_backup_1.db, so the earlier copy survives.
        QTest::newRow("earlier backup kept")<< old << kAbsent << fresh << earlier << false << old << fresh << earlier << Content("1") << "success";
        // With marker 1 and an old db present, nothing is copied and nothing is logged.
        QTest::newRow("migrated, marker 1") << old << Content("1") << fresh << kAbsent << false << fresh << kAbsent << kAbsent << Content("1") << "";
        // Marker 0 stops the copy too, even though an old db exists.
        QTest::newRow("marker 0")           << old << Content("0") << kAbsent << kAbsent << false << kAbsent << kAbsent << kAbsent << Content("0") << "";
        // The new folder cannot be made, so nothing is copied, no marker is written and the
        // failure message is logged.
        QTest::newRow("copy fails: new folder blocked") << old << kAbsent << kAbsent << kAbsent << true << kAbsent << kAbsent << kAbsent << kAbsent << "failure";
        // An old db that is a folder cannot be copied; the new db and its backup stay as they were
        // and no marker is written.
        QTest::newRow("copy fails: new db untouched")   << kFolder << kAbsent << fresh << earlier << false << fresh << earlier << kAbsent << kAbsent << "failure";
        // clang-format on
    }

    void migratesOnceAndKeepsEveryCopy()
    {
        QFETCH(Content, oldDb);
        QFETCH(Content, marker);
        QFETCH(Content, newDb);
        QFETCH(Content, backup);
        QFETCH(bool, newFolderIsAFile);

        place(oldDatabase(), oldDb);
        place(newPath("auth_migrated"), marker);
        place(newPath("auth.db"), newDb);
        place(newPath("auth_backup.db"), backup);
        if (newFolderIsAFile)
            place(m_newFolder, "in the way");

        migrateAuthData();

        // The migration leaves the new application name in place.
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Halvane"));
        QCOMPARE(contentAt(oldDatabase()), oldDb);  // the old folder is never changed
        QTEST(contentAt(newPath("auth.db")), "expectedNewDb");
        QTEST(contentAt(newPath("auth_backup.db")), "expectedBackup");
        QTEST(contentAt(newPath("auth_backup_1.db")), "expectedSetAside");
        QTEST(contentAt(newPath("auth_migrated")), "expectedMarker");
        // No .migrating file is left beside the new db, whether or not the copy worked.
        QCOMPARE(contentAt(newPath("auth.db.migrating")), kAbsent);
        if (!newFolderIsAFile)
            QVERIFY(QFileInfo(m_newFolder).isDir());

        QFETCH(QString, expectedMessage);
        QStringList expectedMessages;
        if (expectedMessage == QLatin1String("success"))
            expectedMessages << successMessage();
        else if (expectedMessage == QLatin1String("failure"))
            expectedMessages << QStringLiteral("数据迁移失败：无法复制auth.db");
        QCOMPARE(migrationMessages(), expectedMessages);
    }

    // The folder holds the saved login, which is only obfuscated: when the migration makes
    // it, it is the user's alone from the start.
    void folderMadeByTheMigrationIsOwnerOnly_data()
    {
        QTest::addColumn<Content>("oldDb");
        QTest::newRow("no old db") << kAbsent;
        QTest::newRow("old db") << Content("OLD");
    }

    void folderMadeByTheMigrationIsOwnerOnly()
    {
        QFETCH(Content, oldDb);
        place(oldDatabase(), oldDb);
        QVERIFY(!QFileInfo::exists(m_newFolder));

        migrateAuthData();

        QVERIFY(QFileInfo(m_newFolder).isDir());
        // The folder must be owner-only whether or not there was anything to copy.
        QCOMPARE(QFile::permissions(m_newFolder) & kAnyoneButTheOwner, QFile::Permissions());
    }

    // A copy that failed once leaves no marker, so the next start copies, and the user's
    // database of the new folder survives both starts as the backup.
    void failedCopyIsRetriedAtTheNextStart()
    {
        // A folder at the old db path makes the first copy fail.
        place(oldDatabase(), kFolder);
        place(newPath("auth.db"), "NEW");
        migrateAuthData();
        QCOMPARE(contentAt(newPath("auth_migrated")), kAbsent);

        QVERIFY(QDir(oldDatabase()).removeRecursively());
        place(oldDatabase(), "OLD");
        migrateAuthData();
        QCOMPARE(contentAt(newPath("auth.db")), Content("OLD"));
        QCOMPARE(contentAt(newPath("auth_backup.db")), Content("NEW"));
        QCOMPARE(contentAt(newPath("auth_migrated")), Content("1"));
        QCOMPARE(migrationMessages(),
                 QStringList({QStringLiteral("数据迁移失败：无法复制auth.db"), successMessage()}));

        migrateAuthData();  // marked: nothing more happens
        QCOMPARE(contentAt(newPath("auth_backup.db")), Content("NEW"));
        QCOMPARE(migrationMessages().size(), 2);
    }
};

VEXTORA_CORE_TEST_MAIN(AuthMigrationTest)
#include "tst_authmigration.moc"
