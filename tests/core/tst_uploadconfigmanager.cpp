/*
 * Tests the store that keeps FTP, OSS and COS upload profiles, plus a chosen upload method, in one
 * JSON file under a folder in the home directory. Before each test, init wipes that folder. The
 * test then lays out files on disk and calls freshStore, which drops the singletons so the store
 * loads from disk again. Together the tests cover first-start defaults, carrying profiles over
 * from an INI settings file, secrets written with an "ENC:" prefix, moving the default flag,
 * setting aside a damaged file, failed writes that leave both memory and disk unchanged, replacing
 * the file by rename, and reading records whose fields are missing or of the wrong type. The
 * fields helpers flatten a record into a string list, so one QCOMPARE checks a whole record.
 */
#include "core/SettingsManager.h"
#include "core/UploadConfigManager.h"
#include "FileSizeLimit.h"
#include "NamedPipe.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <unistd.h>

namespace {

// Every path the tests touch lies under this folder in the real home directory, so tests stay
// apart only because init deletes it before each one.
QString productFolder()
{
    return QDir::homePath() + "/Vextora";
}

// firstStartWritesOneDefaultOfEachKind checks that the store's configFilePath() is exactly this
// path.
QString configPath()
{
    return productFolder() + "/upload_configs.json";
}

// Missing parent folders are created first, so a test can place settings.ini or the config file
// before any store has made the folder. A failed QVERIFY here is recorded but only leaves this
// helper, so the calling test runs on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A path that cannot be opened gives an empty array, so a missing file compares equal to an empty
// one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The kind key names one of the three arrays. An absent key or an index past the end gives an
// empty object, so a wrong index shows up as a failed comparison later.
QJsonObject entryOf(const QJsonObject& json, const char* kind, int index)
{
    return json.value(QLatin1String(kind)).toArray().at(index).toObject();
}

// Content that is not a JSON object, or a file that cannot be read, gives an empty object here.
QJsonObject fileJson()
{
    return QJsonDocument::fromJson(readFile(configPath())).object();
}

// A new store reads the file again, as a new process would.
UploadConfigManager* freshStore()
{
    // Both singletons go, so nothing cached by an earlier instance survives. Any pointer to the
    // old store becomes dangling, which is why later tests fetch instance() again.
    UploadConfigManager::destroyInstance();
    SettingsManager::destroyInstance();
    return UploadConfigManager::instance();
}

// Names come in list order. An empty result means no record carries the flag, and two names would
// mean the store flagged more than one.
template <typename Config>
QStringList defaultNames(const QList<Config>& list)
{
    QStringList names;
    for (const Config& config : list) {
        if (config.is_default)
            names << config.name;
    }
    return names;
}

// Fourteen values in a fixed order, with booleans as "0" or "1", so a mismatch shows which
// position differs. created_at and updated_at are left out, so records saved at different times
// still compare equal.
QStringList fields(const FtpConfig& c)
{
    return {c.name,
            c.host,
            c.port,
            c.username,
            c.password,
            c.remote_dir,
            c.base_url,
            c.protocol,
            QString::number(c.passive_mode),
            c.charset,
            QString::number(c.compatibility_mode),
            c.tls_version,
            QString::number(c.use_source_dir),
            QString::number(c.is_default)};
}

// Nine values in the same style for OSS, again without the two timestamps.
QStringList fields(const OssConfig& c)
{
    return {c.name,
            c.endpoint,
            c.access_key_id,
            c.access_key_secret,
            c.bucket_name,
            c.upload_path,
            c.custom_domain,
            QString::number(c.use_source_dir),
            QString::number(c.is_default)};
}

// Nine values for COS, with the same layout rules as the OSS list.
QStringList fields(const CosConfig& c)
{
    return {c.name,
            c.secret_id,
            c.secret_key,
            c.bucket,
            c.region,
            c.upload_path,
            c.custom_domain,
            QString::number(c.use_source_dir),
            QString::number(c.is_default)};
}

// Matches only a four-digit year and two-digit month, day, hour, minute and second joined by "T".
// A trailing zone letter or fractional seconds makes the match fail.
bool isIsoTimestamp(const QString& text)
{
    static const QRegularExpression form("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$");
    return form.match(text).hasMatch();
}

// Only the name, a host derived from it and the default flag are set, so every other field keeps
// FtpConfig's own defaults, such as port "21".
FtpConfig ftpNamed(const QString& name, bool isDefault = false)
{
    FtpConfig config;
    config.name = name;
    config.host = name + ".example.org";
    config.is_default = isDefault;
    return config;
}

// INI text in the QSettings array layout, where "%General" is the escaped General group. It holds
// two FTP profiles, A and B, names B as current, and gives B a non-ASCII password. The migration
// rows expect both names to arrive with only B flagged.
const QByteArray kTwoFtpProfiles = "[%General]\nCurrentFtpProfile=B\n"
                                   "[FTP_Profiles]\nsize=2\n1\\name=A\n1\\host=a.example.org\n"
                                   "2\\name=B\n2\\host=b.example.org\n2\\password=密码B\n";

}  // namespace

// Qt Test runs the private slots in declaration order and calls init before each one.
class UploadConfigManagerTest : public QObject
{
    Q_OBJECT

private slots:
    // Removing a plain file at the folder's path as well clears what a failed "folder replaced by
    // a file" run of failedWriteKeepsOldState could leave. SettingsManager is not destroyed here;
    // freshStore does that.
    void init()
    {
        UploadConfigManager::destroyInstance();
        QDir(productFolder()).removeRecursively();
        QFile::remove(productFolder());
    }

    // On an empty folder the store makes one record per kind, flagged default, and picks "oss" as
    // the method.
    void firstStartWritesOneDefaultOfEachKind()
    {
        UploadConfigManager* store = freshStore();
        QCOMPARE(store->configFilePath(), configPath());
        QCOMPARE(store->ftpConfigNames(), QStringList({"默认FTP配置"}));
        const FtpConfig ftp = store->defaultFtpConfig();
        QCOMPARE(fields(ftp),
                 QStringList({"默认FTP配置", "", "21", "", "", "/", "", "ftp", "1", "UTF-8", "0",
                              "none", "0", "1"}));
        // The built-in default carries no creation stamp in memory, even though the written record
        // has timestamp keys.
        QCOMPARE(ftp.created_at, QString());
        QCOMPARE(store->ossConfigNames(), QStringList({"默认OSS配置"}));
        QCOMPARE(store->cosConfigNames(), QStringList({"默认COS配置"}));
        QCOMPARE(store->defaultUploadMethod(), QString("oss"));

        const QJsonObject json = fileJson();
        // QJsonObject::keys() comes back sorted, so this list is alphabetical rather than in
        // written order.
        QCOMPARE(json.keys(),
                 QStringList({"cos_configs", "default_upload_method", "ftp_configs", "oss_configs",
                              "updated_at", "version"}));
        QCOMPARE(json["version"].toInt(), 1);
        QVERIFY(isIsoTimestamp(json["updated_at"].toString()));
        // Sixteen keys are the fourteen fields compared above plus created_at and updated_at. For
        // OSS and COS it is nine plus two, giving eleven. The port is stored as the string "21",
        // not as a number.
        QCOMPARE(entryOf(json, "ftp_configs", 0).keys().size(), 16);
        QCOMPARE(entryOf(json, "ftp_configs", 0)["port"], QJsonValue("21"));
        QCOMPARE(entryOf(json, "oss_configs", 0).keys().size(), 11);
        QCOMPARE(entryOf(json, "cos_configs", 0).keys().size(), 11);
        // Only the owner's read and write bits may be set; no group or other bits.
        QCOMPARE(QFile::permissions(configPath()),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                     | QFileDevice::WriteUser);
    }

    // Each row gives the INI content and the config file content, where an empty value means that
    // file is not written. It also gives the FTP, OSS and COS names expected after start, and
    // which FTP and OSS records are flagged.
    void migrationFromOlderSettings_data()
    {
        QTest::addColumn<QByteArray>("settingsIni");
        QTest::addColumn<QByteArray>("configFile");  // empty: no file yet
        QTest::addColumn<QStringList>("ftpNames");
        QTest::addColumn<QStringList>("ftpDefaults");
        QTest::addColumn<QStringList>("ossNames");
        QTest::addColumn<QStringList>("ossDefaults");
        QTest::addColumn<QStringList>("cosNames");

        const QStringList defaultFtp{"默认FTP配置"}, defaultOss{"默认OSS配置"},
            defaultCos{"默认COS配置"};
        QTest::newRow("nothing to carry over")
            << QByteArray() << QByteArray() << defaultFtp << defaultFtp << defaultOss << defaultOss
            << defaultCos;
        QTest::newRow("two FTP profiles, the second current")
            << kTwoFtpProfiles << QByteArray() << QStringList({"A", "B"}) << QStringList({"B"})
            << defaultOss << defaultOss << defaultCos;
        QTest::newRow("OSS profiles, current unset")
            << QByteArray("[OSS_Profiles]\nsize=2\n1\\name=默认\n1\\endpoint=e\n2\\name=x\n")
            << QByteArray() << defaultFtp << defaultFtp << QStringList({"默认", "x"})
            << QStringList({"默认"}) << defaultCos;
        // Once the file holds any OSS record, nothing is migrated even though FTP is empty, and
        // the absent COS array is filled with the built-in default.
        QTest::newRow("file has OSS but no FTP: no migration")
            << kTwoFtpProfiles
            << QByteArray(
                   R"({"ftp_configs": [], "oss_configs": [{"name": "O", "is_default": true}]})")
            << defaultFtp << defaultFtp << QStringList({"O"}) << QStringList({"O"}) << defaultCos;
        // A file holding only COS records still counts as having nothing to keep, so FTP migrates.
        // Its empty OSS array is replaced by the built-in default, while its COS record stays.
        QTest::newRow("file has only COS: migration runs")
            << kTwoFtpProfiles
            << QByteArray(
                   R"({"ftp_configs": [], "oss_configs": [], "cos_configs": [{"name": "C"}]})")
            << QStringList({"A", "B"}) << QStringList({"B"}) << defaultOss << defaultOss
            << QStringList({"C"});
        // A single [FTP] group with a host becomes one profile under the name shown. It is flagged
        // when no current name is set, but not flagged when the current name points elsewhere, as
        // the next row shows.
        QTest::newRow("lone FTP group, no current name")
            << QByteArray("[FTP]\nHost=h.example.org\n") << QByteArray() << QStringList({"默认"})
            << QStringList({"默认"}) << defaultOss << defaultOss << defaultCos;
        QTest::newRow("lone FTP group, other current name")
            << QByteArray("[%General]\nCurrentFtpProfile=主\n[FTP]\nHost=h.example.org\n")
            << QByteArray() << QStringList({"默认"}) << QStringList() << defaultOss << defaultOss
            << defaultCos;
        // An empty Host means the group is not carried over, and the built-in default takes its
        // place.
        QTest::newRow("lone FTP group without host")
            << QByteArray("[FTP]\nHost=\nUsername=u\n") << QByteArray() << defaultFtp << defaultFtp
            << defaultOss << defaultOss << defaultCos;
    }

    void migrationFromOlderSettings()
    {
        QFETCH(QByteArray, settingsIni);
        QFETCH(QByteArray, configFile);
        QFETCH(QStringList, ftpNames);
        QFETCH(QStringList, ftpDefaults);
        QFETCH(QStringList, ossNames);
        QFETCH(QStringList, ossDefaults);
        QFETCH(QStringList, cosNames);
        // Files are written only for non-empty columns, so a row can model "no file yet".
        if (!settingsIni.isEmpty())
            writeFile(productFolder() + "/settings.ini", settingsIni);
        if (!configFile.isEmpty())
            writeFile(configPath(), configFile);

        // Each check compares the whole list, so extra or missing records fail the row.
        UploadConfigManager* store = freshStore();
        QCOMPARE(store->ftpConfigNames(), ftpNames);
        QCOMPARE(defaultNames(store->ftpConfigs()), ftpDefaults);
        QCOMPARE(store->ossConfigNames(), ossNames);
        QCOMPARE(defaultNames(store->ossConfigs()), ossDefaults);
        QCOMPARE(store->cosConfigNames(), cosNames);
        // What was carried over is in the file.
        QCOMPARE(freshStore()->ftpConfigNames(), ftpNames);
    }

    // INI keys in camelCase map onto the record's fields. passiveMode=false comes out as "0" and
    // compatibilityMode=true as "1". use_source_dir and is_default come out "0", since the INI has
    // neither key nor a current name.
    void migratedProfileKeepsEveryField()
    {
        writeFile(productFolder() + "/settings.ini",
                  "[FTP_Profiles]\nsize=1\n1\\name=旧\n1\\host=h\n1\\port=2121\n1\\username=u\n"
                  "1\\password=密码\n1\\remoteDir=/r\n1\\baseUrl=https://b\n1\\protocol=ftps\n"
                  "1\\passiveMode=false\n1\\charset=GBK\n1\\compatibilityMode=true\n"
                  "1\\tlsVersion=1.3\n"
                  "[OSS_Profiles]\nsize=1\n1\\name=旧\n1\\endpoint=e\n1\\accessKeyId=i\n"
                  "1\\accessKeySecret=秘密\n1\\bucketName=b\n1\\uploadPath=p\n1\\customDomain=d\n");
        UploadConfigManager* store = freshStore();
        QCOMPARE(fields(store->ftpConfig("旧")),
                 QStringList({"旧", "h", "2121", "u", "密码", "/r", "https://b", "ftps", "0", "GBK",
                              "1", "1.3", "0", "0"}));
        QCOMPARE(fields(store->ossConfig("旧")),
                 QStringList({"旧", "e", "i", "秘密", "b", "p", "d", "0", "0"}));
        // The OSS secret taken from the INI must not reach the file in clear.
        QVERIFY(!readFile(configPath()).contains("秘密"));
    }

    // One record of each kind goes through a save and a reload, using non-ASCII text and a
    // password long enough to span many bytes once enciphered.
    void roundTripOfEachKindEnciphersSecrets()
    {
        UploadConfigManager* store = freshStore();
        FtpConfig ftp = ftpNamed("图片服务器");
        ftp.password = "密码pässword-很长很长很长很长很长很长很长很长很长";
        ftp.username = "用户";
        ftp.remote_dir = "/上传";
        ftp.protocol = "ftps";
        ftp.tls_version = "1.2";
        ftp.passive_mode = false;
        ftp.compatibility_mode = true;
        ftp.use_source_dir = true;
        // Brace initialisation fills members in declaration order, so reordering OssConfig or
        // CosConfig would silently shift these values.
        OssConfig oss{"阿里云",  "oss-cn-hangzhou.aliyuncs.com", "LTAI", "秘钥✓secret", "桶",
                      "路径/子", "https://cdn.example.net",      true,   false,         "",
                      ""};
        CosConfig cos{"腾讯云", "AKID", "cos密钥", "b-125", "ap-guangzhou", "p", "",
                      false,    false,  "",        ""};
        QVERIFY(store->saveFtpConfig(ftp));
        QVERIFY(store->saveOssConfig(oss));
        QVERIFY(store->saveCosConfig(cos));

        const QByteArray onDisk = readFile(configPath());
        // No secret's UTF-8 bytes may appear anywhere in the file, and QVERIFY2 prints the secret
        // that leaked.
        for (const QString& secret : {ftp.password, oss.access_key_secret, cos.secret_key})
            QVERIFY2(!onDisk.contains(secret.toUtf8()), qPrintable(secret));
        const QJsonObject json = fileJson();
        // Index 1 is used because index 0 holds the default record written at first start. Only
        // secret fields get "ENC:"; access_key_id stays readable.
        QVERIFY(entryOf(json, "ftp_configs", 1)["password"].toString().startsWith("ENC:"));
        QVERIFY(entryOf(json, "oss_configs", 1)["access_key_secret"].toString().startsWith("ENC:"));
        QVERIFY(entryOf(json, "cos_configs", 1)["secret_key"].toString().startsWith("ENC:"));
        QCOMPARE(entryOf(json, "oss_configs", 1)["access_key_id"], QJsonValue("LTAI"));

        store = freshStore();
        QCOMPARE(fields(store->ftpConfig("图片服务器")), fields(ftp));
        QCOMPARE(fields(store->ossConfig("阿里云")), fields(oss));
        QCOMPARE(fields(store->cosConfig("腾讯云")), fields(cos));
        // A new record is stamped on save, and its created_at and updated_at are equal.
        const FtpConfig saved = store->ftpConfig("图片服务器");
        QVERIFY(isIsoTimestamp(saved.created_at));
        QCOMPARE(saved.updated_at, saved.created_at);
    }

    void saveNewAndExisting()
    {
        UploadConfigManager* store = freshStore();
        // Saving an unflagged record leaves the flag where it was; saving a flagged one moves it.
        QVERIFY(store->saveFtpConfig(ftpNamed("plain")));
        QCOMPARE(defaultNames(store->ftpConfigs()), QStringList({"默认FTP配置"}));
        QVERIFY(store->saveFtpConfig(ftpNamed("flagged", true)));
        QCOMPARE(defaultNames(store->ftpConfigs()), QStringList({"flagged"}));

        // Clearing the flag of the default leaves none; the first entry then stands in.
        FtpConfig resaved = ftpNamed("flagged", false);  // as the settings page sends it
        QVERIFY(store->saveFtpConfig(resaved));
        QCOMPARE(defaultNames(store->ftpConfigs()), QStringList());
        // Resaving an existing record without created_at stamps it afresh, the same way as a new
        // record.
        const FtpConfig stamped = store->ftpConfig("flagged");
        QVERIFY(isIsoTimestamp(stamped.created_at));
        QCOMPARE(stamped.updated_at, stamped.created_at);
        // A record that brings its own created_at keeps it through the save.
        resaved.created_at = "2020-01-02T03:04:05";
        QVERIFY(store->saveFtpConfig(resaved));
        QCOMPARE(store->ftpConfig("flagged").created_at, QString("2020-01-02T03:04:05"));
        QCOMPARE(store->defaultFtpConfig().name, QString("默认FTP配置"));

        // A new record in an empty list becomes the default.
        QVERIFY(store->deleteCosConfig("默认COS配置"));
        // The COS list was emptied just above, so this record is flagged although it is saved with
        // is_default false.
        QVERIFY(store->saveCosConfig({"only", "", "", "", "", "", "", false, false, "", ""}));
        QCOMPARE(defaultNames(store->cosConfigs()), QStringList({"only"}));

        // Lookups are exact and case-sensitive.
        QCOMPARE(store->ftpConfig("PLAIN").name, QString());
        QCOMPARE(store->ftpConfig("PLAIN").port, QString("21"));
        QVERIFY(store->ossConfig("nothing").name.isEmpty());
        // The method string is stored as given with no case folding, and "FTP" comes back
        // unchanged after a reload.
        QVERIFY(store->setDefaultUploadMethod("FTP"));
        QCOMPARE(freshStore()->defaultUploadMethod(), QString("FTP"));
    }

    void deleteRenameAndSetDefault()
    {
        UploadConfigManager* store = freshStore();
        QVERIFY(store->saveFtpConfig(ftpNamed("b")));
        QVERIFY(store->saveFtpConfig(ftpNamed("c", true)));
        // Deleting the flagged record passes the flag to the first remaining one, and a reload
        // shows the same.
        QVERIFY(store->deleteFtpConfig("c"));
        QCOMPARE(store->ftpConfigNames(), QStringList({"默认FTP配置", "b"}));
        QCOMPARE(defaultNames(store->ftpConfigs()), QStringList({"默认FTP配置"}));
        QCOMPARE(defaultNames(freshStore()->ftpConfigs()), QStringList({"默认FTP配置"}));
        // freshStore destroyed the instance that store pointed to, so the pointer has to be
        // fetched again.
        store = UploadConfigManager::instance();

        // Rename and set-default on an unknown name return false without writing, so the file
        // bytes stay identical.
        const QByteArray before = readFile(configPath());
        QVERIFY(!store->renameFtpConfig("missing", "x"));
        QVERIFY(!store->setDefaultFtpConfig("missing"));
        QCOMPARE(defaultNames(store->ftpConfigs()), QStringList({"默认FTP配置"}));
        QCOMPARE(readFile(configPath()), before);
        // Delete of an unknown name is the odd one out: it returns true and writes.
        QVERIFY(store->deleteFtpConfig("missing"));  // nothing removed, still written

        QVERIFY(store->renameFtpConfig("b", "默认FTP配置"));  // the store allows duplicates
        QCOMPARE(store->ftpConfigNames(), QStringList({"默认FTP配置", "默认FTP配置"}));
        // A rename stamps updated_at on the renamed record, here the second entry.
        QVERIFY(isIsoTimestamp(store->ftpConfigs()[1].updated_at));
        // With two equal names, rename acts on the first match in list order. That makes the
        // built-in record "甲" and leaves the former "b" under the shared name.
        QVERIFY(store->renameFtpConfig("默认FTP配置", "甲"));
        QCOMPARE(store->ftpConfigNames(), QStringList({"甲", "默认FTP配置"}));

        QVERIFY(store->setDefaultFtpConfig("默认FTP配置"));
        QCOMPARE(defaultNames(store->ftpConfigs()), QStringList({"默认FTP配置"}));
        // Host b.example.org proves the flag went to the former "b", the only record still holding
        // that name.
        QCOMPARE(freshStore()->defaultFtpConfig().host, QString("b.example.org"));

        store = UploadConfigManager::instance();
        // Deleting the last OSS record leaves the list empty in memory, and the default lookup
        // returns an empty-named record instead of recreating one.
        QVERIFY(store->deleteOssConfig("默认OSS配置"));
        QVERIFY(store->ossConfigs().isEmpty());
        QCOMPARE(store->defaultOssConfig().name, QString());
    }

    void damagedFileIsKeptBeside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("kind");  // what stands at the path: file, folder or fifo
        QTest::newRow("not JSON") << QByteArray("{\"ftp_configs\": [ {\"name\": \"半") << "file";
        // Valid JSON whose top level is an array rather than an object is also treated as damaged.
        QTest::newRow("array at top level") << QByteArray("[{\"name\": \"x\"}]") << "file";
        QTest::newRow("unreadable (a folder)") << QByteArray() << "folder";
        // Never opened: the start would wait in open() for a writer for ever.
        QTest::newRow("a FIFO") << QByteArray() << "fifo";
    }

    void damagedFileIsKeptBeside()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, kind);
        // A folder, a FIFO or bytes is placed where the config file should be.
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(configPath() + "/inner"));
        else if (kind == QLatin1String("fifo"))
            QVERIFY(QDir().mkpath(productFolder()) && fixtures::makeFifo(configPath()));
        else
            writeFile(configPath(), content);

        // Each start over a damaged path must log one "damaged" and one "moved aside" warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("moved aside"));
        // A start that opens the FIFO is let go after 10 s and then fails the bound.
        const fixtures::PipeRelease release(configPath(), 10000,
                                            fixtures::PipeRelease::Repeat::Always);
        // Finishing in under ten seconds shows the store did not block on opening the FIFO,
        // because the release would only free it at ten seconds.
        QElapsedTimer started;
        started.start();
        UploadConfigManager* store = freshStore();
        QVERIFY2(started.elapsed() < 10000, qPrintable(QString::number(started.elapsed())));
        // The store falls back to the built-in defaults and writes a new version-1 file in the old
        // one's place.
        QCOMPARE(store->ftpConfigNames(), QStringList({"默认FTP配置"}));
        QCOMPARE(fileJson()["version"].toInt(), 1);

        // Dirs and System are included because the entry moved aside may be a folder or a FIFO,
        // not a regular file.
        const QStringList aside =
            QDir(productFolder())
                .entryList({"upload_configs.damaged-*.json"},
                           QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
        // Exactly one entry is set aside, and it keeps what it was: the folder with its contents,
        // the FIFO, or the original bytes.
        QCOMPARE(aside.size(), 1);
        const QString kept = productFolder() + "/" + aside.first();
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir(kept + "/inner").exists());
        else if (kind == QLatin1String("fifo"))
            QVERIFY(fixtures::isFifo(kept));
        else
            QCOMPARE(readFile(kept), content);
        // The next start finds a sound file and moves nothing more.
        freshStore();
        // The wider pattern and AllEntries catch any set-aside name, not just ones ending in
        // .json.
        QCOMPARE(QDir(productFolder())
                     .entryList({"upload_configs.damaged-*"}, QDir::AllEntries | QDir::System)
                     .size(),
                 1);
    }

    // Writing fails when the product folder turns into a file, the file into a folder, or
    // when the process may not write files as large as the new content (the old file stays
    // in place then, so a write that truncated it first would show).
    void failedWriteKeepsOldState_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("folder replaced by a file") << "folder";
        QTest::newRow("file replaced by a folder") << "file";
        QTest::newRow("file size limit") << "size";
    }

    // Starts from a written file with "kept" flagged, then blocks writing one of three ways. The
    // folder or file can be renamed to ".moved" with the other kind put in its place. Or the
    // process's file size limit can drop to 64 bytes through the fixture.
    void failedWriteKeepsOldState()
    {
        QFETCH(QString, blocker);
        UploadConfigManager* store = freshStore();
        QVERIFY(store->saveFtpConfig(ftpNamed("kept", true)));
        const QByteArray before = readFile(configPath());
        const bool folderBecomesFile = blocker == "folder";
        const QString moved =
            folderBecomesFile ? productFolder() + ".moved" : configPath() + ".moved";
        const QString blocked = folderBecomesFile ? productFolder() : configPath();
        FileSizeLimit limit;
        if (blocker == "size") {
            QVERIFY(limit.lower(64));
        } else {
            QVERIFY(QDir().rename(blocked, moved));
            if (folderBecomesFile)
                writeFile(blocked, "not a folder");
            else
                QVERIFY(QDir().mkpath(blocked + "/inner"));
        }

        // Each failing call must log its own "Could not write" warning, so an ignoreMessage has to
        // come before every call.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write"));
        QVERIFY(!store->saveFtpConfig(ftpNamed("new", true)));
        QVERIFY(!store->lastError().isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write"));
        QVERIFY(!store->deleteFtpConfig("kept"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write"));
        QVERIFY(!store->setDefaultFtpConfig("默认FTP配置"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write"));
        QVERIFY(!store->setDefaultUploadMethod("cos"));
        // Memory still matches the file that is on disk.
        QCOMPARE(store->ftpConfigNames(), QStringList({"默认FTP配置", "kept"}));
        QCOMPARE(defaultNames(store->ftpConfigs()), QStringList({"kept"}));
        QCOMPARE(store->defaultUploadMethod(), QString("oss"));

        // Under the size limit the old file is still in place. The listing includes hidden entries
        // so a dot-named temporary file would also show. The limit is restored before the store
        // writes again.
        if (blocker == "size") {
            QCOMPARE(readFile(configPath()), before);
            QCOMPARE(QDir(productFolder()).entryList(QDir::Files | QDir::Hidden),
                     QStringList({"upload_configs.json"}));  // no temporary file left behind
            limit.restore();
        } else {
            // The blocker is removed and the original path renamed back before the store is used
            // again.
            if (folderBecomesFile)
                QVERIFY(QFile::remove(blocked));
            else
                QVERIFY(QDir(blocked).removeRecursively());
            QVERIFY(QDir().rename(moved, blocked));
        }
        // Disk bytes are unchanged, and the same store saves normally once the path is writable.
        // After a reload the list shows "after" but not the refused "new".
        QCOMPARE(readFile(configPath()), before);
        QVERIFY(store->saveFtpConfig(ftpNamed("after")));
        QCOMPARE(freshStore()->ftpConfigNames(), QStringList({"默认FTP配置", "kept", "after"}));
    }

    // The new content is written beside the file and renamed over it: a second link to the
    // old file keeps the old bytes, and the file is left to its owner whatever it was before.
    void saveReplacesTheFileWholeAndPrivately()
    {
        // The first start writes the file so there is something to link and widen.
        freshStore();
        const QByteArray before = readFile(configPath());
        // Group and other read bits are added, so the check below shows the save sets owner-only
        // bits again rather than keeping them.
        QVERIFY(QFile::setPermissions(configPath(),
                                      QFile::permissions(configPath()) | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther));
        const QString secondLink = productFolder() + "/second-link.json";
        // POSIX link() makes a hard link, and encodeName gives the path in the local file-name
        // encoding. Only if the store writes a new file and renames it over the old one does the
        // second link still read the old bytes.
        QCOMPARE(::link(QFile::encodeName(configPath()).constData(),
                        QFile::encodeName(secondLink).constData()),
                 0);

        UploadConfigManager* store = freshStore();
        FtpConfig config = ftpNamed("secret");
        config.password = "p@ss";
        QVERIFY(store->saveFtpConfig(config));
        QCOMPARE(readFile(secondLink), before);
        QCOMPARE(freshStore()->ftpConfig("secret").password, QString("p@ss"));
        QCOMPARE(QFile::permissions(configPath()),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                     | QFileDevice::WriteUser);
    }

    // Loads a stored file copied from the source tree, found through the VEXTORA_SOURCE_DIR
    // environment variable.
    void readsFileOfAnOlderRun()
    {
        QVERIFY(QDir().mkpath(productFolder()));
        QVERIFY(QFile::copy(qEnvironmentVariable("VEXTORA_SOURCE_DIR")
                                + "/tests/core/fixtures/upload_configs_older_run.json",
                            configPath()));
        UploadConfigManager* store = freshStore();
        QCOMPARE(store->defaultUploadMethod(), QString("cos"));
        QCOMPARE(store->ftpConfigNames(), QStringList({"图片服务器", "备用", "lower"}));
        QCOMPARE(fields(store->ftpConfig("图片服务器")),
                 QStringList({"图片服务器", "ftp.example.net", "2121", "上传者", "密码pässword!",
                              "/图片", "https://img.example.net/图片", "ftps", "0", "UTF-8", "1",
                              "1.2", "1", "0"}));
        QCOMPARE(store->ftpConfig("图片服务器").created_at, QString("2025-03-01T09:15:00"));
        // A password stored in clear is read as it stands.
        QCOMPARE(store->ftpConfig("备用").password, QString("typed-by-hand"));
        // The "ENC:" prefix check is case-sensitive, so a lowercase prefix is not deciphered and
        // the value comes back verbatim.
        QCOMPARE(store->ftpConfig("lower").password, QString("enc:aGVsbG8="));
        // The default comes from the flag in the file, not from list position, since "备用" is
        // second.
        QCOMPARE(store->defaultFtpConfig().name, QString("备用"));
        QCOMPARE(fields(store->defaultOssConfig()),
                 QStringList({"阿里云主桶", "oss-cn-hangzhou.aliyuncs.com", "LTAI-id-123",
                              "秘密密钥-0123456789-abcdefghijklmnopqrstuvwxyz-长", "bucket-一",
                              "uploads/日常", "https://cdn.example.net", "0", "1"}));
        QCOMPARE(fields(store->defaultCosConfig()),
                 QStringList({"腾讯云", "AKID-456", "cos密钥✓", "pics-1250000000", "ap-guangzhou",
                              "", "", "0", "1"}));

        // Saved again as the settings page sends it (no timestamps), a record is stamped
        // afresh: its creation time becomes the time of this save.
        FtpConfig resaved = store->ftpConfig("图片服务器");
        // Both stamps are cleared; the existing comment above explains the resulting new creation
        // time.
        resaved.created_at.clear();
        resaved.updated_at.clear();
        QVERIFY(store->saveFtpConfig(resaved));
        const FtpConfig stamped = store->ftpConfig("图片服务器");
        QVERIFY(isIsoTimestamp(stamped.created_at));
        QCOMPARE(stamped.created_at, stamped.updated_at);
        QVERIFY(stamped.created_at != QString("2025-03-01T09:15:00"));

        // A secret typed in clear text is enciphered by the next write.
        QVERIFY(store->setDefaultUploadMethod("ftp"));
        QVERIFY(!readFile(configPath()).contains("typed-by-hand"));
        QCOMPARE(freshStore()->ftpConfig("备用").password, QString("typed-by-hand"));
    }

    void recordReadersFallBackToDefaults()
    {
        // The static readers need no store instance. Missing keys take default values, but
        // remote_dir comes out empty here, whereas the built-in first-start record has "/".
        const FtpConfig empty = UploadConfigManager::ftpConfigFromJson(QJsonObject());
        QCOMPARE(fields(empty),
                 QStringList(
                     {"", "", "21", "", "", "", "", "ftp", "1", "UTF-8", "0", "none", "0", "0"}));
        // A value of the wrong JSON type is replaced by the default rather than converted: numeric
        // port 2121 gives "21", the string "false" leaves passive_mode true, the number 1 leaves
        // is_default false, and a null host gives an empty string.
        const FtpConfig mistyped = UploadConfigManager::ftpConfigFromJson(
            QJsonDocument::fromJson(R"({"port": 2121, "passive_mode": "false", "is_default": 1,
                                        "host": null, "password": ""})")
                .object());
        QCOMPARE(mistyped.port, QString("21"));
        QCOMPARE(mistyped.passive_mode, true);
        QCOMPARE(mistyped.is_default, false);
        QCOMPARE(mistyped.password, QString());
        QCOMPARE(fields(UploadConfigManager::ossConfigFromJson(QJsonObject())),
                 fields(OssConfig()));
        QCOMPARE(fields(UploadConfigManager::cosConfigFromJson(QJsonObject())),
                 fields(CosConfig()));
        // An empty password is written as an empty string, without the "ENC:" prefix.
        QCOMPARE(UploadConfigManager::ftpConfigToJson(FtpConfig())["password"], QJsonValue(""));
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
VEXTORA_CORE_TEST_MAIN(UploadConfigManagerTest)
#include "tst_uploadconfigmanager.moc"
