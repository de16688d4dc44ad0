/*
 * Exercises SettingsManager against a real settings.ini in a product folder under the home
 * directory. Each test first removes that folder. freshManager destroys and recreates the
 * singleton, so a case sees the start-up work a new process would do. The cases cover: defaults
 * with no file; round trips of each page's values; owner-only permissions after writes; merging
 * duplicate [General] sections into a new file renamed over the old one; copying aside files the
 * INI reader cannot take as they stand; and the FTP and OSS profile arrays, including conversion
 * from the single-group layout.
 */
#include "core/SettingsManager.h"
#include "FileSizeLimit.h"
#include "ImageFixtures.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include <unistd.h>

namespace {

QString productFolder()
{
    return QDir::homePath() + "/Vextora";
}

QString iniPath()
{
    return productFolder() + "/settings.ini";
}

// On failure, QVERIFY here returns only from this helper. The failure is still recorded, but the
// calling test goes on. The mkpath result is not checked.
void writeIni(const QByteArray& content)
{
    QDir().mkpath(productFolder());
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A missing or unreadable file reads as an empty array.
QByteArray readIni()
{
    QFile file(iniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A new instance repairs the file again, as a new process would.
SettingsManager* freshManager()
{
    SettingsManager::destroyInstance();
    return SettingsManager::instance();
}

}  // namespace

class SettingsManagerTest : public QObject
{
    Q_OBJECT

private slots:
    // init runs before every test slot, so no case sees a file or folder left by another.
    void init() { QDir(productFolder()).removeRecursively(); }

    void defaultsWithoutFile()
    {
        SettingsManager* s = freshManager();
        QCOMPARE(s->settingsFilePath(), iniPath());
        QCOMPARE(s->defaultFormat(), QString("webp"));
        QCOMPARE(s->defaultQuality(), 80);
        QCOMPARE(s->defaultScale(), 100);
        QCOMPARE(s->keepMetadata(), true);
        QCOMPARE(s->defaultSavePath(), QString("默认：原文件同级目录"));
        int conversion = 0, upload = 0;
        // The outputs start at the opposite of the expected values, so each comparison proves the
        // load really set that output.
        bool cloud = true, batch = false;
        s->loadMemberSettings(conversion, upload, cloud, batch);
        QCOMPARE(conversion, 1);
        QCOMPARE(upload, 1);
        QCOMPARE(cloud, false);
        QCOMPARE(batch, true);
        QCOMPARE(s->isCloudUploadEnabled(), false);
        QCOMPARE(s->verificationCount(), 0);
        QVERIFY(!s->verificationLastDate().isValid());
        QCOMPARE(s->lastOpenDir(), QDir::homePath());
        // The thread count comes from the machine, so only its lower bound is checked.
        QVERIFY(s->systemThreadCount() >= 1);

        bool enabled = true, isText = false;
        QString text, font, imagePath = "x";
        QColor color;
        // Positions and offsets start at 5, so a sum of 0 afterwards shows each of them was
        // overwritten.
        int fontSize = 0, textOpacity = 0, position = 5, offsetX = 5, offsetY = 5, imageOpacity = 0,
            imageSize = 0, imagePosition = 5, imageOffsetX = 5, imageOffsetY = 5;
        s->loadWatermarkSettings(enabled, isText, text, font, fontSize, color, textOpacity,
                                 position, offsetX, offsetY, imagePath, imageOpacity, imageSize,
                                 imagePosition, imageOffsetX, imageOffsetY);
        QCOMPARE(enabled, false);
        QCOMPARE(isText, true);
        QCOMPARE(text, QString("水印文字"));
        QCOMPARE(font, QString("Microsoft YaHei"));
        QCOMPARE(fontSize, 16);
        QCOMPARE(color, QColor("#000000"));
        QCOMPARE(textOpacity, 70);
        QCOMPARE(position + offsetX + offsetY + imagePosition + imageOffsetX + imageOffsetY, 0);
        QCOMPARE(imagePath, QString());
        QCOMPARE(imageOpacity, 70);
        QCOMPARE(imageSize, 100);
        // Neither building the manager nor reading any value created the file.
        QVERIFY(!QFile::exists(iniPath()));
    }

    // A folder where settings.ini belongs: the page's writers say they failed.
    void writersReportAFileThatCannotBeWritten()
    {
        SettingsManager* s = freshManager();
        // This puts a folder at settings.ini's own path, so opening that path as a file for
        // writing fails.
        QVERIFY(QDir().mkpath(iniPath()));
        QVERIFY(!s->saveWatermarkSettings(true, true, "t", "f", 12, Qt::black, 50, 0, 0, 0, "", 50,
                                          100, 0, 0, 0));
        QVERIFY(!s->saveDefaultSettings("/out", 80, "jpg", true));
        QVERIFY(!s->saveMemberSettings(2, 2, false, false));
        QVERIFY(QDir(iniPath()).removeRecursively());
    }

    void roundTripsAndOwnerOnlyFile()
    {
        SettingsManager* s = freshManager();
        // The colour has alpha 100; the load must give it back fully opaque.
        QVERIFY(s->saveWatermarkSettings(true, false, "水印 ✓", "宋体", 24, QColor(18, 52, 86, 100),
                                         55, 8, -3, 7, "/图片/logo.png", 40, 150, 4, 12, -9));
        QVERIFY(s->saveDefaultSettings("/输出/目录", 65, "png", false));
        QVERIFY(s->saveMemberSettings(4, 3, true, false));
        s->saveVerificationState(2, QDate(2026, 1, 31));
        s->setLastOpenDir("/照片");

        // A new instance makes every value below come from the file rather than from memory.
        s = freshManager();
        bool enabled, isText;
        QString text, font, imagePath;
        QColor color;
        int fontSize, textOpacity, position, offsetX, offsetY, imageOpacity, imageSize,
            imagePosition, imageOffsetX, imageOffsetY;
        s->loadWatermarkSettings(enabled, isText, text, font, fontSize, color, textOpacity,
                                 position, offsetX, offsetY, imagePath, imageOpacity, imageSize,
                                 imagePosition, imageOffsetX, imageOffsetY);
        // Comparing two QVariantLists reports all sixteen fields in one message. color.name()
        // gives the #rrggbb form, without alpha.
        QCOMPARE(QVariantList({enabled, isText, text, font, fontSize, color.name(), textOpacity,
                               position, offsetX, offsetY, imagePath, imageOpacity, imageSize,
                               imagePosition, imageOffsetX, imageOffsetY}),
                 QVariantList({true, false, "水印 ✓", "宋体", 24, "#123456", 55, 8, -3, 7,
                               "/图片/logo.png", 40, 150, 4, 12, -9}));
        QCOMPARE(color.alpha(), 255);  // the alpha channel is not stored

        QString savePath, format;
        int quality;
        bool keep;
        s->loadDefaultSettings(savePath, quality, format, keep);
        QCOMPARE(savePath, QString("/输出/目录"));
        QCOMPARE(quality, 65);
        QCOMPARE(format, QString("png"));
        QCOMPARE(keep, false);
        QCOMPARE(s->conversionThreads(), 4);
        QCOMPARE(s->uploadThreads(), 3);
        QCOMPARE(s->isCloudUploadEnabled(), true);
        QCOMPARE(s->verificationCount(), 2);
        QCOMPARE(s->verificationLastDate(), QDate(2026, 1, 31));
        QCOMPARE(s->lastOpenDir(), QString("/照片"));

        const QByteArray ini = readIni();
        QVERIFY(ini.contains("[Watermark]"));
        QVERIFY(ini.contains("textColor=#123456"));
        QVERIFY(ini.contains("KeepMetadata=false"));
        QVERIFY(ini.contains("LastDate=2026-01-31"));
        // QSettings writes a group named General as [%General], because a plain [General] section
        // holds keys that belong to no group.
        QVERIFY(ini.contains("[%General]"));
    }

    // The file can hold upload secrets: whatever made it, a write leaves it to its owner.
    void writersLeaveTheFileToItsOwner_data()
    {
        QTest::addColumn<QByteArray>("existing");  // null: no file yet
        QTest::newRow("new file") << QByteArray();
        QTest::newRow("file readable by everyone") << QByteArray("[Default]\nQuality=70\n");
    }

    void writersLeaveTheFileToItsOwner()
    {
        QFETCH(QByteArray, existing);
        // Owner read and write, plus read for group and others: the state the second row leaves
        // the file in before the manager starts.
        const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup
            | QFileDevice::ReadOther;
        // A null array means no file yet, so only the second row writes one beforehand.
        if (!existing.isNull()) {
            writeIni(existing);
            QVERIFY(QFile::setPermissions(iniPath(), everyone));
        }
        SettingsManager* s = freshManager();
        s->saveDefaultSettings("/out", 50, "png", true);
        s->setLastOpenDir("/in");
        // After two different writers, group and others have no access at all, whether the manager
        // created the file or found it readable by everyone.
        QCOMPARE(QFile::permissions(iniPath()),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                     | QFileDevice::WriteUser);
        QCOMPARE(s->defaultQuality(), 50);
    }

    void storedValuesThatDoNotParse()
    {
        // Every key is a real one, but its value does not parse: an empty path, a non-number
        // quality, a date in another layout, and an unknown colour name.
        writeIni("[Default]\nSavePath=\nQuality=abc\n[Verification]\nLastDate=31.01.2026\n"
                 "[Watermark]\ntextColor=not-a-colour\n");
        SettingsManager* s = freshManager();
        // An empty save path falls back to the default text, while a quality that is not a number
        // reads as 0, not as the default 80.
        QCOMPARE(s->defaultSavePath(), QString("默认：原文件同级目录"));
        QCOMPARE(s->defaultQuality(), 0);
        QVERIFY(!s->verificationLastDate().isValid());
        bool b1, b2;
        QString t1, t2, t3;
        // The colour starts as red, so an invalid result proves the load replaced it with what
        // QColor made of the bad text.
        QColor color(Qt::red);
        int i[10];
        s->loadWatermarkSettings(b1, b2, t1, t2, i[0], color, i[1], i[2], i[3], i[4], t3, i[5],
                                 i[6], i[7], i[8], i[9]);
        QVERIFY(!color.isValid());
    }

    void folderRemovedWhileRunningIsCreatedAgain()
    {
        SettingsManager* s = freshManager();
        s->setLastOpenDir("/a");
        // The folder is removed after a write has already created it.
        QVERIFY(QDir(productFolder()).removeRecursively());
        QCOMPARE(s->defaultQuality(), 80);
        // Reading a value alone is enough for the manager to create the folder again.
        QVERIFY(QDir(productFolder()).exists());
    }

    void duplicateGeneralRepair_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");  // empty: the file stays byte for byte

        // With fewer than two [General] sections, nothing is rewritten.
        QTest::newRow("no General") << QByteArray("[Default]\nQuality=70\n") << QByteArray();
        QTest::newRow("one General")
            << QByteArray("[General]\nb=2\na=1\n[X]\ny=1\n") << QByteArray();
        // The duplicate sections merge at the first one's place, and for a key in both, the second
        // value is kept. Here the output has no final line end: it ends with a line end only when,
        // as in the row for [X] below, the input ends in another section that had one.
        QTest::newRow("two, later value wins")
            << QByteArray("[General]\na=1\n[Watermark]\nfontSize=3\n[General]\na=2\nb=x\n")
            << QByteArray("[General]\na=2\nb=x\n[Watermark]\nfontSize=3");
        // Merged keys are sorted by character code, so Z comes before a and b.
        QTest::newRow("keys sorted, upper case first")
            << QByteArray("[General]\nb=2\na=1\n[General]\nZ=0\n")
            << QByteArray("[General]\nZ=0\na=1\nb=2");
        // The key loses its blanks, but the value keeps everything after the first =, including
        // blanks and further = signs. An empty second [General] still counts as a duplicate.
        QTest::newRow("value kept whole, key trimmed")
            << QByteArray("[General]\n  key  =  v=a=l \n[General]\n")
            << QByteArray("[General]\nkey=  v=a=l ");
        // Section names match only in the same letter case, so [general] stays where it was, after
        // the merged section.
        QTest::newRow("other letter case is another section")
            << QByteArray("[General]\na=1\n[general]\nb=2\n[General]\nc=3\n")
            << QByteArray("[General]\na=1\nc=3\n[general]\nb=2");
        // Keys above the first header join the merged section and are sorted with the rest. Inside
        // General, the blank line and the line without = are dropped, while [X] keeps its own
        // blank line.
        QTest::newRow("blank and key-less lines dropped inside General only")
            << QByteArray("top=1\n\n[General]\n\nnoequals\na=1\n[X]\n\nx=1\n[General]\nb=2\n")
            << QByteArray("[General]\na=1\nb=2\ntop=1\n\n[X]\n\nx=1");
        QTest::newRow("ends in another section with a line end")
            << QByteArray("[General]\na=1\n[General]\nb=2\n[X]\nx=1\n")
            << QByteArray("[General]\na=1\nb=2\n[X]\nx=1\n");
        // CRLF input comes out with LF line ends only.
        QTest::newRow("carriage returns") << QByteArray("[General]\r\na=1\r\n[General]\r\nb=2\r\n")
                                          << QByteArray("[General]\na=1\nb=2");
        // [%General] is copied like any other section and is not merged into [General].
        QTest::newRow("percent General is just a section")
            << QByteArray("[General]\na=1\n[%General]\nLastOpenDir=/x\n[General]\nb=2\n")
            << QByteArray("[General]\na=1\nb=2\n[%General]\nLastOpenDir=/x");
    }

    void duplicateGeneralRepair()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        writeIni(before);
        // Group and others are given read access first, so the check below can tell whether the
        // manager rewrote the file.
        const QFileDevice::Permissions readableByOthers =
            QFile::permissions(iniPath()) | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(iniPath(), readableByOthers));
        // Building the instance is enough to run the repair.
        freshManager();
        QCOMPARE(readIni(), after.isEmpty() ? before : after);
        // A rewritten file can hold secrets and is left to its owner; an untouched one stays as it was.
        QCOMPARE(QFile::permissions(iniPath()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 after.isEmpty() ? (QFileDevice::ReadOther | QFileDevice::ReadGroup)
                                 : QFileDevice::Permissions());
    }

    // The merged file is written beside the old one and renamed over it, so a crash during the
    // write cannot leave a truncated settings file: a second link still sees the old bytes.
    void repairReplacesTheFileWhole()
    {
        const QByteArray before("[General]\na=1\n[General]\nb=2\n");
        writeIni(before);
        const QString secondLink = productFolder() + "/second-link.ini";
        // A hard link shares the file's data. Writing settings.ini in place would change what the
        // link reads; renaming a new file over the name leaves the link holding the old bytes.
        // ::link returns 0 on success.
        QCOMPARE(::link(QFile::encodeName(iniPath()).constData(),
                        QFile::encodeName(secondLink).constData()),
                 0);
        freshManager();
        QCOMPARE(readIni(), QByteArray("[General]\na=1\nb=2"));
        QFile old(secondLink);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), before);
    }

    // A merged file that cannot be written whole (here: past the process's file size limit)
    // leaves the old file as it was, and no temporary file beside it.
    void repairThatCannotBeWrittenKeepsTheFile()
    {
        const QByteArray before("[General]\nalpha=1\n[General]\nbeta=2\n");
        writeIni(before);
        {
            // The merged text "[General]\nalpha=1\nbeta=2" is 9 + 1 + 7 + 1 + 6 = 24 bytes, more
            // than the 16-byte limit, so writing it cannot succeed. The limit object lives only
            // inside this block.
            FileSizeLimit limit;
            QVERIFY(limit.lower(16));
            freshManager();
        }
        QCOMPARE(readIni(), before);
        // Hidden is included so that a leftover temporary file whose name starts with a dot would
        // also be listed.
        QCOMPARE(QDir(productFolder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"settings.ini"}));
    }

    void repairedFileIsReadable()
    {
        writeIni("[General]\nx=1\n[Default]\nQuality=55\n[General]\ny=2\n");
        SettingsManager* s = freshManager();
        // The [Default] section between the two [General] parts survives the merge.
        QCOMPARE(s->defaultQuality(), 55);
        QSettings settings(iniPath(), QSettings::IniFormat);
        // A plain QSettings finds both merged keys at top level, so the rewritten file is valid
        // INI.
        QCOMPARE(settings.value("x").toString(), QString("1"));
        QCOMPARE(settings.value("y").toString(), QString("2"));
    }

    // What the INI store cannot read as it stands it would lose at its first write, which
    // every start makes (the day's code count): the file is copied aside whole first.
    void damagedFileIsCopiedAsideBeforeTheFirstWrite_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("NUL bytes")
            << QByteArray("[Default]\nQuality=70\n") + QByteArray(3, '\0') + "\n";
        QTest::newRow("invalid UTF-8") << QByteArray("[Default]\nSavePath=/\xc3\x28\xff\n");
        QTest::newRow("line without =") << QByteArray("[Default]\nQuality=70\nhalf a line\n");
        QTest::newRow("unclosed section header") << QByteArray("[Default\nQuality=70\n");
        QTest::newRow("comment the store does not know")
            << QByteArray("# written by hand\n[Default]\nQuality=70\n");
        // The reader takes the next line into the value, and a rewrite folds it in for good.
        QTest::newRow("quote not closed on its line")
            << QByteArray("[Watermark]\ntext=\"版权所有\nfont=微软雅黑\n");
        QTest::newRow("backslash joining the next line")
            << QByteArray("[Watermark]\nimagePath=D:\\水印\\\nfont=微软雅黑\n");
        // The file ends after two bytes of a three-byte UTF-8 character.
        QTest::newRow("cut inside a character") << QByteArray("[Watermark]\nfont=\xe5\xbe");
    }

    void damagedFileIsCopiedAsideBeforeTheFirstWrite()
    {
        QFETCH(QByteArray, content);
        writeIni(content);
        // The warning must name a copy called settings.damaged-, then eight digits, a dash, six
        // digits and .ini. The test also fails if the warning is never printed.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Settings file .* is damaged .*settings\\.damaged-"
                                                "\\d{8}-\\d{6}\\.ini"));
        SettingsManager* s = freshManager();
        // A write is what would lose the damaged bytes, so the copy must already be there with the
        // original content.
        s->saveVerificationState(3, QDate(2026, 2, 1));
        const QStringList kept = QDir(productFolder()).entryList({"settings.damaged-*.ini"});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(fixtures::readBytes(productFolder() + "/" + kept.first()), content);
        // The copy gets the same permissions as the settings file itself.
        QCOMPARE(QFile::permissions(productFolder() + "/" + kept.first()),
                 QFile::permissions(iniPath()));
        QCOMPARE(s->verificationCount(), 3);
        // The next start finds the file the store wrote, and copies nothing more.
        freshManager()->saveVerificationState(4, QDate(2026, 2, 1));
        // The second start and write leave the count of copies at one.
        QCOMPARE(QDir(productFolder()).entryList({"settings.damaged-*"}).size(), 1);
    }

    // Starts that write nothing leave the damage as it was: its bytes are kept once, and
    // each start says where. Other damaged bytes are kept again.
    void sameDamageIsKeptOnce()
    {
        const QByteArray first("[Default]\nQuality=70\n" + QByteArray(3, '\0') + "\n");
        writeIni(first);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("is damaged .*a copy of it is kept as .*"
                                                "settings\\.damaged-"));
        // The first start makes the copy and says where it is kept.
        freshManager();
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("is damaged .*already kept as .*settings\\.damaged-"));
        // The same bytes found again are not copied a second time; the warning says where they
        // already are.
        freshManager();
        const QStringList kept = QDir(productFolder()).entryList({"settings.damaged-*"});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(fixtures::readBytes(productFolder() + "/" + kept.first()), first);

        // Different damaged bytes are kept as a second copy.
        const QByteArray second = first + "half a line\n";
        writeIni(second);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("a copy of it is kept as"));
        freshManager();
        QCOMPARE(QDir(productFolder()).entryList({"settings.damaged-*"}).size(), 2);
    }

    // A file the program wrote itself is healthy, whatever its values: texts in Chinese,
    // the older profile arrays, a colour, every group.
    void fileWrittenByTheProgramIsNotCopied()
    {
        SettingsManager* s = freshManager();
        // The text holds quotes, =, ; and #, which the INI writer has to escape.
        QVERIFY(s->saveWatermarkSettings(true, true, "水印 ✓ \"引号\" = ; #", "宋体", 24,
                                         QColor("#123456"), 55, 8, -3, 7, "/图片/logo.png", 40, 150,
                                         4, 12, -9));
        QVERIFY(s->saveDefaultSettings("/输出/目录", 65, "png", false));
        QVERIFY(s->saveMemberSettings(4, 3, true, false));
        s->setLastOpenDir("/照片/二〇二六");
        FtpProfile ftp;
        ftp.name = "公司 FTP";
        ftp.host = "ftp.example.org";
        ftp.password = "密码=;#";
        s->saveFtpProfile(ftp);
        OssProfile oss;
        oss.name = "阿里云";
        oss.accessKeySecret = "秘密";
        s->saveOssProfile(oss);
        s->setCurrentFtpProfile("公司 FTP");
        const QByteArray written = readIni();
        QVERIFY(written.contains("FTP_Profiles"));

        s = freshManager();
        // After the new start, the first write is where damage would be copied aside; none is
        // found.
        s->saveVerificationState(1, QDate(2026, 2, 1));
        QCOMPARE(QDir(productFolder()).entryList({"settings.damaged-*"}), QStringList());
        // A password containing =, ; and # must survive the round trip through the file.
        QCOMPARE(s->loadFtpProfile("公司 FTP").password, QString("密码=;#"));
        QCOMPARE(s->lastOpenDir(), QString("/照片/二〇二六"));
    }

    void legacyGroupBecomesProfileOnce()
    {
        // The file has only single [FTP] and [OSS] groups and no profile arrays.
        writeIni("[FTP]\nHost=ftp.example.org\nPassword=密码\nPassiveMode=false\n"
                 "[OSS]\nEndpoint=\nAccessKeySecret=s\n");
        SettingsManager* s = freshManager();
        // The [FTP] group becomes one profile under a fixed name, and that profile becomes the
        // current one.
        QCOMPARE(s->ftpProfileNames(), QStringList({"默认"}));
        QCOMPARE(s->currentFtpProfile(), QString("默认"));
        const FtpProfile p = s->loadFtpProfile("默认");
        QCOMPARE(p.host, QString("ftp.example.org"));
        QCOMPARE(p.password, QString("密码"));
        // Keys the group lacks get defaults: port 21, remote dir "/" and TLS "none". The stored
        // PassiveMode=false is kept.
        QCOMPARE(p.port, QString("21"));
        QCOMPARE(p.remoteDir, QString("/"));
        QCOMPARE(p.passiveMode, false);
        QCOMPARE(p.tlsVersion, QString("none"));
        QSettings ini(iniPath(), QSettings::IniFormat);
        QCOMPARE(ini.value("FTP_Profiles/size").toInt(), 1);
        // The converted group stays in the file next to the new array.
        QCOMPARE(ini.value("FTP/Host").toString(), QString("ftp.example.org"));
        // An OSS group without an endpoint is not converted.
        QCOMPARE(s->ossProfileNames(), QStringList());
        QVERIFY(!s->hasOssProfiles());
        // Once an array exists the group is left alone.
        s->saveFtpSettings("other.example.org", "21", "", "", "/", "", "ftp", true, "UTF-8", false,
                           "none");
        QCOMPARE(s->ftpProfileNames(), QStringList({"默认"}));
    }

    void profileSaveDeleteRename()
    {
        SettingsManager* s = freshManager();
        for (const QString& name : QStringList{"一", "二", "三"})
            s->saveOssProfile({name, "ep-" + name, "id", "secret-" + name, "b", "p", "d"});
        // Saving a name that already exists replaces that entry in place, so the array stays at
        // three.
        s->saveOssProfile({"二", "changed", "id", "s", "b", "p", "d"});
        QSettings ini(iniPath(), QSettings::IniFormat);
        QCOMPARE(ini.value("OSS_Profiles/size").toInt(), 3);
        QCOMPARE(s->loadOssProfile("二").endpoint, QString("changed"));
        // A profile with empty fields is still stored and listed.
        s->saveOssProfile({"四", "e4", "", "", "", "", ""});
        QCOMPARE(s->ossProfileNames(), QStringList({"一", "二", "三", "四"}));

        s->setCurrentOssProfile("一");
        // Deleting the first entry shifts the others down, so the now unused fourth index
        // disappears from the file.
        s->deleteOssProfile("一");
        QCOMPARE(s->ossProfileNames(), QStringList({"二", "三", "四"}));
        QCOMPARE(s->loadOssProfile("三").accessKeySecret, QString("secret-三"));
        // sync makes this QSettings re-read what the manager wrote.
        ini.sync();
        QVERIFY(!ini.contains("OSS_Profiles/4/name"));
        QCOMPARE(s->currentOssProfile(), QString("一"));  // deleting leaves the current name

        s->renameOssProfile("一", "新");  // no entry, but the current name follows
        QCOMPARE(s->currentOssProfile(), QString("新"));
        s->renameOssProfile("三", "二");  // duplicates allowed, lookups find the first
        QCOMPARE(s->ossProfileNames(), QStringList({"二", "二", "四"}));
        QCOMPARE(s->loadOssProfile("二").endpoint, QString("changed"));
        // An unknown name gives a profile that carries that name and has empty fields.
        const OssProfile missing = s->loadOssProfile("无");
        QCOMPARE(missing.name, QString("无"));
        QCOMPARE(missing.endpoint, QString());
    }

    void emptyDefaultMethodFallsBackToUploadMethod()
    {
        // DefaultUploadMethod is present but empty, and UploadMethod is ftp.
        writeIni("[%General]\nDefaultUploadMethod=\nUploadMethod=ftp\n");
        SettingsManager* s = freshManager();
        // f takes the nine FTP strings and o the six OSS ones, in the order loadUploadSettings
        // fills them.
        QString method, defaultMethod, f[9], o[6];
        bool passive, compat;
        s->loadUploadSettings(method, defaultMethod, f[0], f[1], f[2], f[3], f[4], f[5], f[6],
                              passive, f[7], compat, f[8], o[0], o[1], o[2], o[3], o[4], o[5]);
        QCOMPARE(method, QString("ftp"));
        QCOMPARE(defaultMethod, QString());
        // With no FTP values stored, the port reads as 21, passive mode as on, the remote dir as
        // "/" and the charset as UTF-8.
        QCOMPARE(f[1], QString("21"));
        QCOMPARE(passive, true);
        QCOMPARE(s->ftpRemoteDir(), QString("/"));
        QCOMPARE(s->ftpCharset(), QString("UTF-8"));
    }
};

VEXTORA_CORE_TEST_MAIN(SettingsManagerTest)
#include "tst_settingsmanager.moc"
