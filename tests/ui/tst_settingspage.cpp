// The settings page of the real main window, offscreen: what a start shows from the stored
// files, what a save writes, which configuration each uploader ends up with (seen through
// real uploads to a loopback FTP server and the loopback OSS/COS fake), the management of
// named configurations, and failed writes.

#include <QApplication>

#include "FtpServerFixture.h"
#include "HttpFakeFixture.h"
#include "ImageFixtures.h"
#include "MainWindowTestAccess.h"
#include "NamedPipe.h"
#include "TestMain.h"
#include "core/SettingsManager.h"
#include "core/UploadConfigManager.h"
#include "image/WatermarkManager.h"
#include "ui/MainWindow.h"
#include "upload/CosUploaderQt.h"
#include "upload/FtpUploaderCurl.h"
#include "upload/OssUploaderQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Every file the tests write or read sits in this folder under the home folder, so init() removing
// it gives each test a first start with no stored settings or configurations.
QString productFolder()
{
    return QDir::homePath() + QStringLiteral("/Vextora");
}

QString settingsPath()
{
    // The INI file that SettingsManager reads at start and that a save of the page writes.
    return productFolder() + QStringLiteral("/settings.ini");
}

QString configsPath()
{
    // The JSON file of named upload configurations that UploadConfigManager reads and the page's
    // save and management buttons rewrite.
    return productFolder() + QStringLiteral("/upload_configs.json");
}

// Every kind of thing but a regular file that may stand at a file's path.
bool makeNonRegularFile(const QString& kind, const QString& path)
{
    // The POSIX calls below need the path in the file system's byte encoding, not as a QString.
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        return fixtures::makeFifo(path);
    // The folder gets a marker file so that isNonRegularFileOfKind can later prove it was moved
    // whole, content included, and not recreated empty.
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path) && fixtures::writeBytes(path + "/inside.txt", "kept");
    // A node of its own, never a link to the system's: code that wrote through the link
    // would replace the system's device with a file.
    if (kind == QLatin1String("device"))
        return ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    // Any kind not matched above, "socket" in the data rows, binds a Unix domain socket at the
    // path; the zeroed address keeps the byte after the copied path at zero.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating zero, so a path of sun_path's full length or
    // more is refused rather than cut short.
    if (size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // The descriptor is closed at once; the socket node the bind created stays on disk, and that
    // node is all the test needs.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// The thing makeNonRegularFile made, as it was made.
bool isNonRegularFileOfKind(const QString& kind, const QString& path)
{
    // lstat, not stat: a link standing at the path is judged as the link, so a link to another
    // node never passes for the node itself.
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    if (kind == QLatin1String("fifo"))
        return S_ISFIFO(info.st_mode);
    if (kind == QLatin1String("socket"))
        return S_ISSOCK(info.st_mode);
    if (kind == QLatin1String("device"))
        return S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3);
    // Any other kind counts as the folder: it must still be a directory and still hold the marker
    // with its original content.
    return S_ISDIR(info.st_mode) && fixtures::readBytes(path + "/inside.txt") == "kept";
}

// What start-up kept of settings.ini, FIFOs, sockets and folders included.
QStringList keptEntries()
{
    // QDir::System is needed to list FIFOs, sockets and device nodes, and Hidden keeps dot names;
    // sorting by name gives a stable order for picking entries by index.
    return QDir(productFolder())
        .entryList({"settings.damaged-*"},
                   QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// Creates the folder first because QSettings cannot write an INI file into a missing directory.
void writeSettings(const QVariantMap& values)
{
    QDir().mkpath(productFolder());
    QSettings settings(settingsPath(), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    // sync() forces the values onto disk before the window is built, since the window's store
    // reads the file rather than this QSettings object.
    settings.sync();
}

QJsonObject readConfigsFile()
{
    // Returns an empty object when the file is missing or unreadable; invalid JSON also yields an
    // empty object, so lookups then find nothing.
    QFile file(configsPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Named configurations of one kind; the first name carries the default flag.
struct ConfigSet
{
    QList<FtpConfig> ftp;
    QList<OssConfig> oss;
    QList<CosConfig> cos;
    QString method = QStringLiteral("oss");
};

// Serialises through UploadConfigManager's own converters, so every field name matches what the
// store reads back at start.
void writeConfigs(const ConfigSet& set)
{
    QJsonArray ftp, oss, cos;
    for (const FtpConfig& c : set.ftp)
        ftp.append(UploadConfigManager::ftpConfigToJson(c));
    for (const OssConfig& c : set.oss)
        oss.append(UploadConfigManager::ossConfigToJson(c));
    for (const CosConfig& c : set.cos)
        cos.append(UploadConfigManager::cosConfigToJson(c));
    QJsonObject root{{"default_upload_method", set.method},
                     {"ftp_configs", ftp},
                     {"oss_configs", oss},
                     {"cos_configs", cos},
                     {"version", 1}};
    QDir().mkpath(productFolder());
    QFile file(configsPath());
    // A failed open records the failure in the test log and returns from this helper without
    // writing anything.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(root).toJson());
}

// Every FTP configuration points at the loopback address as user "tester"; only the port and
// password decide whether a loopback FTP server accepts it.
FtpConfig ftpConfig(const QString& name, bool isDefault, int port, const QString& password,
                    const QString& protocol = QStringLiteral("ftp"),
                    const QString& tls = QStringLiteral("none"))
{
    FtpConfig c;
    c.name = name;
    c.is_default = isDefault;
    c.host = QStringLiteral("127.0.0.1");
    c.port = QString::number(port);
    c.username = QStringLiteral("tester");
    c.password = password;
    c.remote_dir = QStringLiteral("/");
    // The base URL is only text for the configuration; no server answers at it in these tests.
    c.base_url = QStringLiteral("http://files.example.test");
    c.protocol = protocol;
    c.tls_version = tls;
    return c;
}

// The key id is the one the HTTP fake expects, so the secret alone decides whether the fake
// accepts a signed request.
OssConfig ossConfig(const QString& name, bool isDefault, const QString& secret,
                    const QString& bucket)
{
    OssConfig c;
    c.name = name;
    c.is_default = isDefault;
    c.endpoint = QStringLiteral("oss-cn-hangzhou.aliyuncs.com");
    c.access_key_id = HttpFakeFixture::ossKeyId();
    c.access_key_secret = secret;
    c.bucket_name = bucket;
    c.upload_path = QStringLiteral("test");
    return c;
}

// As with OSS, the secret id comes from the fake and the key passed in decides whether the request
// signature is accepted.
CosConfig cosConfig(const QString& name, bool isDefault, const QString& key, const QString& bucket)
{
    CosConfig c;
    c.name = name;
    c.is_default = isDefault;
    c.secret_id = HttpFakeFixture::cosSecretId();
    c.secret_key = key;
    c.bucket = bucket;
    c.region = QStringLiteral("ap-guangzhou");
    c.upload_path = QStringLiteral("test");
    return c;
}

// Plain configurations of one kind named as given, the first one the default.
ConfigSet namedConfigs(const QString& kind, const QStringList& names)
{
    ConfigSet set;
    for (int i = 0; i < names.size(); ++i) {
        // Only index 0 gets is_default true, so the first name is the one the page should show as
        // the default.
        if (kind == QLatin1String("ftp"))
            set.ftp << ftpConfig(names[i], i == 0, 21, QStringLiteral("pw"));
        else if (kind == QLatin1String("oss"))
            set.oss << ossConfig(names[i], i == 0, QStringLiteral("s"), QStringLiteral("b"));
        else
            set.cos << cosConfig(names[i], i == 0, QStringLiteral("k"), QStringLiteral("b"));
    }
    return set;
}

// Reads names from the live store singleton, so a caller wanting the file's content destroys the
// instance first.
QStringList storedNames(const QString& kind)
{
    const UploadConfigManager* store = UploadConfigManager::instance();
    if (kind == QLatin1String("ftp"))
        return store->ftpConfigNames();
    if (kind == QLatin1String("oss"))
        return store->ossConfigNames();
    return store->cosConfigNames();
}

// Answers every modal dialog: a message box with the chosen button, an input dialog with the
// given text (a null text cancels it). Records the title and text of each message box.
class DialogAnswerer : public QObject
{
public:
    // With the defaults every message box gets Ok and every input dialog is cancelled, because a
    // default QString is null.
    explicit DialogAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok,
                            const QString& input = QString())
        : m_answer(answer), m_input(input)
    {
        // The timer starts at construction and stops when the answerer is destroyed, so an
        // answerer covers the dialogs opened while it is in scope.
        connect(&m_timer, &QTimer::timeout, this, &DialogAnswerer::answer);
        m_timer.start(10);
    }

    // Titles and texts are appended in the order the boxes appear, one entry per box; the tests
    // compare these lists whole.
    QStringList titles;
    QStringList texts;
    // Counts input dialogs only, so a test can prove that an action asked for a name, or that it
    // did not.
    int inputDialogs = 0;

private:
    void answer()
    {
        // On a tick with no modal widget open neither branch matches and nothing happens.
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            titles << box->windowTitle();
            texts << box->text();
            // When the box has no button of the chosen kind, such as Yes asked of a box holding
            // only Ok, its first button is clicked instead.
            QAbstractButton* button = box->button(m_answer);
            (button ? button : box->buttons().value(0))->click();
        } else if (auto* dialog = qobject_cast<QInputDialog*>(modal)) {
            ++inputDialogs;
            // isNull, not isEmpty: an empty but non-null text is typed in and accepted, while only
            // a null one cancels the dialog.
            if (m_input.isNull()) {
                dialog->reject();
            } else {
                dialog->setTextValue(m_input);
                dialog->accept();
            }
        }
    }

    QTimer m_timer;
    QMessageBox::StandardButton m_answer;
    QString m_input;
};

}  // namespace

// Each test builds a fresh MainWindow over files it wrote first, then checks the settings page's
// widgets, the stored files and the uploads the loopback servers receive.
class SettingsPageTest : public QObject
{
    Q_OBJECT

private:
    // A window built on whatever the test wrote into the product folder.
    std::unique_ptr<MainWindow> buildWindow()
    {
        // Dropping both singletons makes the new window's stores read the files afresh;
        // SettingsManager is left alone here, so the tests that need settings.ini reread destroy
        // it themselves before building.
        UploadConfigManager::destroyInstance();
        WatermarkManager::destroyInstance();
        return std::make_unique<MainWindow>();
    }

    void save(MainWindowTestAccess& page, DialogAnswerer& answerer)
    {
        // Every save ends in a message box, success or error, so a new title proves the save
        // finished; QTRY_VERIFY fails the test if none appears in time.
        const int before = answerer.titles.size();
        page.saveButton()->click();
        QTRY_VERIFY(answerer.titles.size() > before);
    }

    QString sampleFile(const QString& name)
    {
        // Files go to the temporary folder, outside the product folder that init() removes, so
        // they stay while the test runs.
        const QString path = files.filePath(name);
        QFile file(path);
        // 2048 fixed bytes give each upload a small non-empty body; a failed open still returns
        // the path.
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(2048, 'v'));
        return path;
    }

    QTemporaryDir files;
    // The servers start once for the whole run; each test reaches them through ports, passwords
    // and bucket names from these fixtures.
    std::unique_ptr<HttpFakeFixture> fake;
    std::unique_ptr<FtpServerFixture> plainFtp;
    std::unique_ptr<FtpServerFixture> tlsFtp;
    // Cached in initTestCase; the conversion combo offers this many entries and saved thread
    // counts are checked against it.
    int processorCount = 1;

private slots:
    void initTestCase()
    {
        QVERIFY(files.isValid());
        // Read before any window exists, so data functions and tests compare against the same
        // count.
        processorCount = SettingsManager::instance()->systemThreadCount();
        fake = std::make_unique<HttpFakeFixture>();
        QVERIFY2(fake->isRunning(), qPrintable(fake->errorText()));
        plainFtp = std::make_unique<FtpServerFixture>();
        QVERIFY2(plainFtp->start(), qPrintable(plainFtp->errorText()));
        FtpServerFixture::Options tls;
        // A second FTP server that demands TLS, for the protocol tests; the plain one serves the
        // other FTP uploads.
        tls.tls = true;
        tlsFtp = std::make_unique<FtpServerFixture>(tls);
        QVERIFY2(tlsFtp->start(), qPrintable(tlsFtp->errorText()));
    }

    // Every test starts without a product folder (or with the file a test put in its place).
    void init()
    {
        // A test may have left a plain file at the folder's own path; QFile::remove deletes that
        // case, and removeRecursively deletes a real folder.
        QFile::remove(productFolder());
        QDir(productFolder()).removeRecursively();
        // Clears what the HTTP fake recorded, so requests() later sees only this test's uploads.
        fake->reset();
    }

    void firstStartShowsStoreDefaults()
    {
        // No product folder exists, so every value shown comes from the stores' built-in defaults.
        auto window = buildWindow();
        MainWindowTestAccess page(window.get());

        // With the text radio checked only the text group is visible and the image group stays
        // hidden.
        QVERIFY(!page.watermarkEnabled()->isChecked());
        QVERIFY(page.textRadio()->isChecked());
        QVERIFY(!page.textGroup()->isHidden());
        QVERIFY(page.imageGroup()->isHidden());
        QCOMPARE(page.watermarkText()->text(), QStringLiteral("水印文字"));
        QCOMPARE(page.fontCombo()->currentText(), QStringLiteral("Microsoft YaHei"));
        QCOMPARE(page.fontSize()->value(), 16);
        QVERIFY(page.colorSwatch()->styleSheet().startsWith("background-color: #000000;"));
        QCOMPARE(page.textOpacity()->value(), 70);
        QCOMPARE(page.imageOpacity()->value(), 70);
        QCOMPARE(page.imageSize()->value(), 100);
        QCOMPARE(page.positionCombo()->currentText(), QStringLiteral("左上角"));
        QCOMPARE(page.offsetX()->value(), 0);
        QCOMPARE(page.offsetY()->value(), 0);

        // The watermark manager holds anchor 0 for both text and image, matching the top-left
        // entry the combo shows.
        const WatermarkSettings held = WatermarkManager::instance()->settings();
        QCOMPARE(held.position, 0);
        QCOMPARE(held.imagePosition, 0);
        QCOMPARE(held.fontSize, 16);
        QCOMPARE(held.textOpacity, 70);

        QCOMPARE(page.defaultFormatCombo()->currentText(), QStringLiteral("webp"));
        QCOMPARE(page.quality()->value(), 80);
        QCOMPARE(page.savePath()->text(), QStringLiteral("默认：原文件同级目录"));
        QVERIFY(page.keepMetadata()->isChecked());
        // One entry per processor, and at start the combo's data is 1, so both thread counts
        // default to a single task.
        QCOMPARE(page.conversionCombo()->count(), processorCount);
        QCOMPARE(page.conversionCombo()->currentData().toInt(), 1);
        QCOMPARE(page.uploadCombo()->currentData().toInt(), 1);
        QVERIFY(page.batchDownload()->isChecked());
        QVERIFY(!page.cloudDefault()->isChecked());

        QCOMPARE(page.methodCombo()->currentText(), QStringLiteral("阿里云OSS"));
        // The combo's text carries the " (默认)" suffix while its data holds the bare name, which is
        // what findData and the stored file use.
        QCOMPARE(page.profileCombo("ftp")->currentText(), QStringLiteral("默认FTP配置 (默认)"));
        QCOMPARE(page.profileCombo("ftp")->currentData().toString(), QStringLiteral("默认FTP配置"));
        QCOMPARE(page.profileCombo("oss")->currentText(), QStringLiteral("默认OSS配置 (默认)"));
        QCOMPARE(page.profileCombo("cos")->currentText(), QStringLiteral("默认COS配置 (默认)"));
        QCOMPARE(page.ftpPort()->text(), QStringLiteral("21"));
    }

    void storedValuesFillEveryTab_data()
    {
        // Anchors 0, 2, 4, 6 and 8 have their own entries in the position combo; every other
        // stored anchor shows as bottom right.
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("conversionThreads");
        QTest::addColumn<int>("uploadThreads");
        QTest::addColumn<QString>("expectedPosition");
        QTest::addColumn<int>("expectedConversion");
        QTest::addColumn<int>("expectedUpload");

        // n is the processor count; counts from 1 to n are shown as stored, and any other value
        // shows 1.
        const int n = SettingsManager::instance()->systemThreadCount();
        QTest::newRow("top left") << 0 << n << 1 << "左上角" << n << 1;
        QTest::newRow("top right") << 2 << 1 << n << "右上角" << 1 << n;
        QTest::newRow("bottom left") << 6 << 1 << 1 << "左下角" << 1 << 1;
        QTest::newRow("centre") << 4 << 1 << 1 << "居中" << 1 << 1;
        QTest::newRow("bottom right") << 8 << 1 << 1 << "右下角" << 1 << 1;
        // Odd anchors, -1 and 9 all fall to bottom right on the page, while the manager still
        // holds the stored number, as the test checks.
        for (int anchor : {1, 3, 5, 7, -1, 9}) {
            QTest::addRow("anchor %d shows bottom right", anchor)
                << anchor << 1 << 1 << "右下角" << 1 << 1;
        }
        // Both 64 and n + 1 lie above the processor count and both come back as 1, not clamped to
        // n.
        QTest::newRow("count above the processors") << 0 << 64 << n + 1 << "左上角" << 1 << 1;
        // Zero and a negative count fall back to 1 in the same way.
        QTest::newRow("count below one") << 0 << 0 << -3 << "左上角" << 1 << 1;
    }

    void storedValuesFillEveryTab()
    {
        QFETCH(int, anchor);
        QFETCH(int, conversionThreads);
        QFETCH(int, uploadThreads);
        QFETCH(QString, expectedPosition);
        QFETCH(int, expectedConversion);
        QFETCH(int, expectedUpload);

        // Stored values are chosen to differ from every default, so each widget visibly proves it
        // read its key.
        writeSettings({{"Watermark/enabled", true},
                       {"Watermark/isTextWatermark", false},
                       {"Watermark/text", "© Halvane"},
                       {"Watermark/font", "SimHei"},
                       {"Watermark/fontSize", 40},
                       {"Watermark/textColor", "#80ff8800"},
                       {"Watermark/textOpacity", 55},
                       {"Watermark/position", anchor},
                       {"Watermark/offsetX", 12},
                       {"Watermark/offsetY", 700},
                       {"Watermark/imagePath", "/pictures/mark.png"},
                       {"Watermark/imageOpacity", 35},
                       {"Watermark/imageSize", 150},
                       {"Watermark/imagePosition", 7},
                       {"Watermark/imageOffsetX", 3},
                       {"Watermark/imageOffsetY", 4},
                       {"Default/SavePath", ""},
                       {"Default/Quality", 65},
                       {"Default/Format", "avif"},
                       {"Default/KeepMetadata", false},
                       {"Member/ConversionThreads", conversionThreads},
                       {"Member/UploadThreads", uploadThreads},
                       {"Member/CloudUploadEnabled", true},
                       {"Member/BatchDownloadEnabled", false}});
        // Empty configuration lists with method "cos": only the method combo is checked from this
        // file.
        ConfigSet configs;
        configs.method = QStringLiteral("cos");
        writeConfigs(configs);

        auto window = buildWindow();
        MainWindowTestAccess page(window.get());

        QVERIFY(page.watermarkEnabled()->isChecked());
        QVERIFY(page.imageRadio()->isChecked());
        QVERIFY(page.textGroup()->isHidden());
        QVERIFY(!page.imageGroup()->isHidden());
        QCOMPARE(page.watermarkText()->text(), QStringLiteral("© Halvane"));
        QCOMPARE(page.fontCombo()->currentText(), QStringLiteral("SimHei"));
        QCOMPARE(page.fontSize()->value(), 40);
        // The stored colour "#80ff8800" carries alpha 0x80 before the red, green and blue; the
        // swatch shows only #ff8800, while the manager keeps the alpha.
        QCOMPARE(page.colorSwatch()->styleSheet(),
                 QStringLiteral("background-color: #ff8800; border: 1px solid #cccccc;"));
        QCOMPARE(page.textOpacity()->value(), 55);
        QCOMPARE(page.offsetX()->value(), 12);
        // 700 stored, 500 shown: the spin box's maximum caps it, and the manager keeps 700 until a
        // save writes the page's value.
        QCOMPARE(page.offsetY()->value(), 500);  // clamped by the spin box
        QCOMPARE(page.imagePath()->text(), QStringLiteral("/pictures/mark.png"));
        QCOMPARE(page.imageOpacity()->value(), 35);
        QCOMPARE(page.imageSize()->value(), 150);
        QCOMPARE(page.positionCombo()->currentText(), expectedPosition);

        // The manager paints with the values as stored until the page is saved.
        const WatermarkSettings held = WatermarkManager::instance()->settings();
        QCOMPARE(held.position, anchor);
        QCOMPARE(held.imagePosition, 7);
        QCOMPARE(held.offsetY, 700);
        QCOMPARE(held.imageOffsetX, 3);
        QCOMPARE(held.textColor.alpha(), 0x80);

        QCOMPARE(page.defaultFormatCombo()->currentText(), QStringLiteral("avif"));
        QCOMPARE(page.quality()->value(), 65);
        // An empty SavePath is shown as the placeholder text for saving beside the original file.
        QCOMPARE(page.savePath()->text(), QStringLiteral("默认：原文件同级目录"));
        QVERIFY(!page.keepMetadata()->isChecked());
        // Expected counts follow the data row; out-of-range stored counts arrive here as 1.
        QCOMPARE(page.conversionCombo()->currentData().toInt(), expectedConversion);
        QCOMPARE(page.uploadCombo()->currentData().toInt(), expectedUpload);
        QVERIFY(!page.batchDownload()->isChecked());
        QVERIFY(page.cloudDefault()->isChecked());
        QCOMPARE(page.methodCombo()->currentText(), QStringLiteral("腾讯云COS"));
    }

    // Older files stored the combo's display texts instead of "ftp", "oss" and "cos".
    void storedMethodSelectsCombo_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ftp") << "ftp"
                             << "FTP上传";
        QTest::newRow("older FTP text") << "FTP上传"
                                        << "FTP上传";
        QTest::newRow("oss") << "oss"
                             << "阿里云OSS";
        QTest::newRow("older OSS text") << "OSS上传"
                                        << "阿里云OSS";
        QTest::newRow("cos") << "cos"
                             << "腾讯云COS";
        QTest::newRow("older COS text") << "腾讯云COS"
                                        << "腾讯云COS";
        QTest::newRow("unknown shows OSS") << "dropbox"
                                           << "阿里云OSS";
    }

    void storedMethodSelectsCombo()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);

        // One FTP configuration makes the file valid, so only the method value varies between
        // rows.
        ConfigSet configs = namedConfigs(QStringLiteral("ftp"), {QStringLiteral("A")});
        configs.method = stored;
        writeConfigs(configs);
        auto window = buildWindow();
        MainWindowTestAccess page(window.get());
        QCOMPARE(page.methodCombo()->currentText(), shown);
    }

    void saveWritesEveryKey()
    {
        // Starts from defaults, changes every widget, saves, and compares each stored key with
        // what the page held.
        auto window = buildWindow();
        MainWindowTestAccess page(window.get());
        DialogAnswerer answerer;

        page.watermarkEnabled()->setChecked(true);
        page.imageRadio()->click();
        page.watermarkText()->setText(QStringLiteral("保存测试"));
        page.fontCombo()->setCurrentText(QStringLiteral("KaiTi"));
        page.fontSize()->setValue(33);
        page.textOpacity()->setValue(44);
        page.imagePath()->setText(QStringLiteral("/marks/logo.png"));
        page.imageOpacity()->setValue(22);
        page.imageSize()->setValue(120);
        // Index 2 of the position combo is bottom left, which is saved as anchor 6: the combo's
        // third entry maps to stored value 6, not 2.
        page.positionCombo()->setCurrentIndex(2);  // 左下角
        page.offsetX()->setValue(15);
        page.offsetY()->setValue(25);
        page.defaultFormatCombo()->setCurrentText(QStringLiteral("png"));
        page.quality()->setValue(91);
        page.savePath()->clear();
        page.keepMetadata()->setChecked(false);
        // The conversion combo's data at index i is i + 1, so the last index saves
        // ConversionThreads as processorCount.
        page.conversionCombo()->setCurrentIndex(processorCount - 1);
        page.batchDownload()->setChecked(false);
        page.cloudDefault()->setChecked(true);
        // Index 1 is FTP; the protocol and TLS combos below then decide what the FTP configuration
        // stores.
        page.methodCombo()->setCurrentIndex(1);  // FTP上传
        page.ftpProtocol()->setCurrentIndex(1);  // FTPs
        page.ftpTls()->setCurrentIndex(1);       // 1.3

        save(page, answerer);
        // A successful save shows exactly one box, with this title and text.
        QCOMPARE(answerer.titles, QStringList{"保存成功"});
        QCOMPARE(answerer.texts, QStringList{"设置已保存！"});

        const QSettings stored(settingsPath(), QSettings::IniFormat);
        // The page has one set of position and offset widgets: both text and image keys receive
        // anchor 6 and offsets 15 and 25, and the colour stays the default black without alpha.
        const QVariantMap expected{{"Watermark/enabled", "true"},
                                   {"Watermark/isTextWatermark", "false"},
                                   {"Watermark/text", "保存测试"},
                                   {"Watermark/font", "KaiTi"},
                                   {"Watermark/fontSize", "33"},
                                   {"Watermark/textColor", "#000000"},
                                   {"Watermark/textOpacity", "44"},
                                   {"Watermark/position", "6"},
                                   {"Watermark/offsetX", "15"},
                                   {"Watermark/offsetY", "25"},
                                   {"Watermark/imagePath", "/marks/logo.png"},
                                   {"Watermark/imageOpacity", "22"},
                                   {"Watermark/imageSize", "120"},
                                   {"Watermark/imagePosition", "6"},
                                   {"Watermark/imageOffsetX", "15"},
                                   {"Watermark/imageOffsetY", "25"},
                                   {"Default/SavePath", ""},
                                   {"Default/Quality", "91"},
                                   {"Default/Format", "png"},
                                   {"Default/KeepMetadata", "false"},
                                   {"Member/ConversionThreads", QString::number(processorCount)},
                                   {"Member/UploadThreads", "1"},
                                   {"Member/CloudUploadEnabled", "true"},
                                   {"Member/BatchDownloadEnabled", "false"}};
        // QSettings reads INI values back as strings, so each is compared as text; prefixing the
        // key makes a failure name the key that differs.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(it.key() + "=" + stored.value(it.key()).toString(),
                     it.key() + "=" + it.value().toString());

        const QJsonObject configs = readConfigsFile();
        QCOMPARE(configs.value("default_upload_method").toString(), QStringLiteral("ftp"));
        // The defaults hold one FTP configuration, so the first array entry is the one the page
        // edited.
        const QJsonObject ftp = configs.value("ftp_configs").toArray().first().toObject();
        QCOMPARE(ftp.value("protocol").toString(), QStringLiteral("ftps"));
        QCOMPARE(ftp.value("tls_version").toString(), QStringLiteral("1.3"));
        // The manager takes the saved anchor at once; before the save it still held the value read
        // at start.
        QCOMPARE(WatermarkManager::instance()->settings().imagePosition, 6);

        // The processing page takes over the saved defaults.
        QCOMPARE(page.savePathEdit()->text(), QStringLiteral("默认：原文件同级目录"));
        QCOMPARE(page.processingQuality()->value(), 91);
        QCOMPARE(page.formatCombo()->currentText(), QStringLiteral("png"));
        QVERIFY(page.uploadBox()->isChecked());
    }

    // No row has both settings off and logged out; the three rows cover each single reason for
    // hiding the button.
    void managementButtonFollowsSave_data()
    {
        QTest::addColumn<bool>("batchDownload");
        QTest::addColumn<bool>("loggedIn");

        QTest::newRow("on, logged in") << true << true;
        QTest::newRow("on, logged out") << true << false;
        QTest::newRow("off, logged in") << false << true;
    }

    void managementButtonFollowsSave()
    {
        QFETCH(bool, batchDownload);
        QFETCH(bool, loggedIn);

        auto window = buildWindow();
        MainWindowTestAccess page(window.get());
        // Login state is set before the save, since the button's visibility is settled when the
        // page is saved.
        page.setLoggedIn(loggedIn);
        page.batchDownload()->setChecked(batchDownload);
        DialogAnswerer answerer;
        save(page, answerer);
        // The management button is visible only when batch download is on and the user is logged
        // in.
        QCOMPARE(page.managementButton()->isHidden(), !(batchDownload && loggedIn));
    }

    // Which configuration each uploader uses, seen at the loopback servers: A, the default,
    // is refused there; B is accepted. Saving B as the default, or deleting A, must move the
    // uploader to B at once.
    void uploaderFollowsDefaultConfiguration_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("action");
        for (const char* kind : {"ftp", "oss", "cos"}) {
            for (const char* action : {"save B as default", "delete A"})
                QTest::addRow("%s: %s", kind, action) << kind << action;
        }
    }

    void uploaderFollowsDefaultConfiguration()
    {
        QFETCH(QString, kind);
        QFETCH(QString, action);

        ConfigSet configs;
        // Both FTP configurations use the same loopback port, so only the password separates A,
        // refused, from B, accepted.
        configs.ftp = {ftpConfig("A", true, plainFtp->port(), "wrong"),
                       ftpConfig("B", false, plainFtp->port(), plainFtp->password())};
        configs.oss = {ossConfig("A", true, "wrong-secret", "bucket-a"),
                       ossConfig("B", false, HttpFakeFixture::ossKeySecret(), "bucket-b")};
        // The bucket names differ, so the request the fake records shows which configuration
        // signed it.
        configs.cos = {
            cosConfig("A", true, "wrong-key", "bucket-a-1250000000"),
            cosConfig("B", false, HttpFakeFixture::cosSecretKey(), "bucket-b-1250000000")};
        writeConfigs(configs);
        auto window = buildWindow();
        MainWindowTestAccess page(window.get());
        // The file is named after the kind, so each data row uploads its own sample.
        const QString file = sampleFile(kind + ".jpg");

        // A refused upload here proves the uploader started with the default A and not with B.
        QVERIFY2(!page.upload(kind, file), "the start-up default A must be in use");

        QComboBox* combo = page.profileCombo(kind);
        if (action == QLatin1String("save B as default")) {
            DialogAnswerer answerer;
            // Items are found by their data, the bare name, because the shown text of a default
            // carries the suffix.
            combo->setCurrentIndex(combo->findData(QStringLiteral("B")));
            page.setDefaultBox(kind)->setChecked(true);
            save(page, answerer);
            QCOMPARE(answerer.texts, QStringList{"设置已保存！"});
        } else {
            // Deleting asks for confirmation, answered Yes; deleting the default leaves B as the
            // only one, and so the default.
            DialogAnswerer answerer(QMessageBox::Yes);
            combo->setCurrentIndex(combo->findData(QStringLiteral("A")));
            page.profileButton(kind, "delete")->click();
            QTRY_COMPARE(answerer.titles, QStringList{"确认删除"});
        }
        // After either action the combo shows B as default, before any upload is tried.
        QCOMPARE(combo->currentText(), QStringLiteral("B (默认)"));

        QString detail;
        // The second upload must succeed without a restart, so the uploader took B as soon as it
        // was saved or A was deleted.
        QVERIFY2(page.upload(kind, file, &detail), qPrintable(detail));
        if (kind == QLatin1String("ftp")) {
            // For FTP, detail names the uploaded file; it must now exist in the server's root
            // folder.
            QVERIFY(QFile::exists(plainFtp->rootPath() + "/" + QFileInfo(detail).fileName()));
        } else {
            QVERIFY2(detail.contains("bucket-b"), qPrintable(detail));
            // The fake records requests per bucket; the last one for bucket-b must carry a
            // signature the fake accepted as "ok".
            const QJsonArray puts = fake->requests("bucket-b");
            QVERIFY(!puts.isEmpty());
            QCOMPARE(puts.last().toObject().value("signature").toString(), QStringLiteral("ok"));
        }
    }

    // The uploader applies TLS only for the protocol text "ftps"; older files stored "FTPs".
    void ftpProtocolReachesUploader_data()
    {
        QTest::addColumn<QString>("storedProtocol");
        QTest::addColumn<bool>("tlsServer");
        QTest::addColumn<bool>("chooseFtpsOnPage");
        QTest::addColumn<QString>("shownProtocol");
        QTest::addColumn<bool>("uploadsAtStart");  // false: not tried (it would time out)
        QTest::addColumn<QString>("savedProtocol");

        // Example: stored "FTPs" with TLS 1.2 shows as FTPs, uploads to the TLS server at start,
        // and a save rewrites it as "ftps".
        QTest::newRow("older FTPs") << "FTPs" << true << false << "FTPs" << true << "ftps";
        QTest::newRow("upper-case FTPS") << "FTPS" << true << false << "FTPs" << true << "ftps";
        QTest::newRow("ftps") << "ftps" << true << false << "FTPs" << true << "ftps";
        // Stored plain "ftp" with TLS "none" facing the TLS server; FTPs and 1.2 are chosen on the
        // page, and only the upload after the save is tried.
        QTest::newRow("FTPs chosen on the page")
            << "ftp" << true << true << "FTP" << false << "ftps";
        QTest::newRow("plain ftp") << "ftp" << false << false << "FTP" << true << "ftp";
        QTest::newRow("older FTP") << "FTP" << false << false << "FTP" << true << "ftp";
    }

    void ftpProtocolReachesUploader()
    {
        QFETCH(QString, storedProtocol);
        QFETCH(bool, tlsServer);
        QFETCH(bool, chooseFtpsOnPage);
        QFETCH(QString, shownProtocol);
        QFETCH(bool, uploadsAtStart);
        QFETCH(QString, savedProtocol);

        // TLS rows use the TLS server and plain rows the plain one, so a wrong protocol reaching
        // the uploader makes its upload fail.
        FtpServerFixture& server = tlsServer ? *tlsFtp : *plainFtp;
        ConfigSet configs;
        // TLS version 1.2 is stored only when the stored protocol already asks for TLS; the row
        // choosing FTPs on the page stores "none" and sets 1.2 before saving.
        configs.ftp = {ftpConfig("main", true, server.port(), server.password(), storedProtocol,
                                 tlsServer && !chooseFtpsOnPage ? "1.2" : "none")};
        writeConfigs(configs);
        auto window = buildWindow();
        MainWindowTestAccess page(window.get());
        // Shown text normalises the stored spelling: every TLS variant shows "FTPs" and plain ones
        // show "FTP".
        QCOMPARE(page.ftpProtocol()->currentText(), shownProtocol);

        const QString file = sampleFile("protocol.png");
        QString detail;
        if (uploadsAtStart)
            QVERIFY2(page.upload("ftp", file, &detail), qPrintable(detail));

        // Index 1 of the protocol combo is FTPs; the TLS version is chosen by its text.
        if (chooseFtpsOnPage) {
            page.ftpProtocol()->setCurrentIndex(1);
            page.ftpTls()->setCurrentText(QStringLiteral("1.2"));
        }
        DialogAnswerer answerer;
        save(page, answerer);
        const QJsonObject stored =
            readConfigsFile().value("ftp_configs").toArray().first().toObject();
        // The save writes the lower-case protocol text, whatever spelling was read.
        QCOMPARE(stored.value("protocol").toString(), savedProtocol);

        // After the save the uploader must reach the same server, which proves it holds the saved
        // protocol and TLS version.
        QVERIFY2(page.upload("ftp", file, &detail), qPrintable(detail));
    }

    void profileManagement_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("initial");  // the first is the default
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("input");  // null: the dialog is cancelled
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QStringList>("expectedNames");
        QTest::addColumn<QString>("expectedShown");
        QTest::addColumn<QStringList>("expectedMessages");

        // Most rows start from A as default and B; an empty QString gives the null input that
        // makes DialogAnswerer cancel.
        const QStringList ab{"A", "B"};
        const QString none;
        for (const char* kind : {"ftp", "oss", "cos"}) {
            // Adding C appends it after A and B and leaves A shown as the default, with no
            // message.
            QTest::addRow("%s: new", kind)
                << kind << ab << "new"
                << "C" << true << QStringList{"A", "B", "C"} << "A (默认)" << QStringList{};
            QTest::addRow("%s: new with a taken name", kind)
                << kind << ab << "new"
                << "B" << true << ab << "A (默认)" << QStringList{"配置名称已存在！"};
            QTest::addRow("%s: new cancelled", kind)
                << kind << ab << "new" << none << true << ab << "A (默认)" << QStringList{};
            // Deleting the last configuration is refused with a message, and no confirmation is
            // asked.
            QTest::addRow("%s: delete the only one", kind)
                << kind << QStringList{"A"} << "delete" << none << true << QStringList{"A"}
                << "A (默认)" << QStringList{"至少需要保留一个配置！"};
            // Confirming the deletion of the default A leaves B, now shown as the default.
            QTest::addRow("%s: delete the default", kind)
                << kind << ab << "delete" << none << true << QStringList{"B"} << "B (默认)"
                << QStringList{"确定要删除配置 \"A\" 吗？"};
            QTest::addRow("%s: delete answered no", kind)
                << kind << ab << "delete" << none << false << ab << "A (默认)"
                << QStringList{"确定要删除配置 \"A\" 吗？"};
            // Renaming to the same name changes nothing and shows no message.
            QTest::addRow("%s: rename to its own name", kind)
                << kind << ab << "rename"
                << "A" << true << ab << "A (默认)" << QStringList{};
            // Names are compared with letter case, so "a" is not taken by "A", and the rename
            // keeps the default flag.
            QTest::addRow("%s: rename by letter case", kind)
                << kind << ab << "rename"
                << "a" << true << QStringList{"a", "B"} << "a (默认)" << QStringList{};
            // A name held by another configuration is refused with a message, and both names stay.
            QTest::addRow("%s: rename to a taken name", kind)
                << kind << ab << "rename"
                << "B" << true << ab << "A (默认)" << QStringList{"配置名称已存在！"};
        }
    }

    void profileManagement()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, initial);
        QFETCH(QString, action);
        QFETCH(QString, input);
        QFETCH(bool, confirm);
        QFETCH(QStringList, expectedNames);
        QFETCH(QString, expectedShown);
        QFETCH(QStringList, expectedMessages);

        // The file holds only configurations of the row's kind; the page builds its combo from it
        // at start.
        writeConfigs(namedConfigs(kind, initial));
        auto window = buildWindow();
        MainWindowTestAccess page(window.get());
        QComboBox* combo = page.profileCombo(kind);
        // The first configuration is the default and is shown with the suffix.
        QCOMPARE(combo->currentText(), initial.first() + QStringLiteral(" (默认)"));

        // Yes or No answers the confirmation box; input answers the name dialog, or cancels it
        // when null.
        DialogAnswerer answerer(confirm ? QMessageBox::Yes : QMessageBox::No, input);
        page.profileButton(kind, action)->click();
        QTRY_COMPARE(answerer.texts, expectedMessages);
        // Delete never asks for a name; new and rename open exactly one input dialog, cancelled or
        // not.
        QCOMPARE(answerer.inputDialogs, action == QLatin1String("delete") ? 0 : 1);

        QCOMPARE(combo->currentText(), expectedShown);
        QStringList listed;
        // The combo's data holds bare names in order, the list compared with the store below.
        for (int i = 0; i < combo->count(); ++i)
            listed << combo->itemData(i).toString();
        QCOMPARE(listed, expectedNames);
        // The file changed at once: a store read afresh from it holds the same names.
        UploadConfigManager::destroyInstance();
        // instance() builds a new store from the file, so its names prove what the action wrote.
        QCOMPARE(storedNames(kind), expectedNames);
    }

    // A file where the product folder or one of its files belongs makes the write fail; the
    // user is told so instead of being told that everything was saved.
    void failedWriteShowsError_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expectedText");

        QTest::newRow("product folder is a file") << "folder"
                                                  << "save"
                                                  << "设置保存失败：";
        QTest::newRow("settings.ini is a folder") << "settings.ini"
                                                  << "save"
                                                  << "设置保存失败：";
        QTest::newRow("upload_configs.json is a folder") << "upload_configs.json"
                                                         << "save"
                                                         << "设置保存失败：";
        QTest::newRow("new configuration, json is a folder") << "upload_configs.json"
                                                             << "new"
                                                             << "配置保存失败：";
    }

    void failedWriteShowsError()
    {
        QFETCH(QString, blocked);
        QFETCH(QString, action);
        QFETCH(QString, expectedText);

        auto window = buildWindow();
        MainWindowTestAccess page(window.get());
        if (blocked == QLatin1String("folder")) {
            // The whole folder goes first, then an empty regular file is created at its path and
            // closed when blocker leaves scope.
            QVERIFY(QDir(productFolder()).removeRecursively());
            QFile blocker(productFolder());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            // A directory at a file's path makes any write of that file fail; a file already there
            // is removed first.
            const QString path = productFolder() + "/" + blocked;
            QFile::remove(path);
            QVERIFY(QDir().mkpath(path));
        }

        // Ok answers the error box; "C" answers the name dialog of the new-configuration row.
        DialogAnswerer answerer(QMessageBox::Ok, QStringLiteral("C"));
        if (action == QLatin1String("save"))
            page.saveButton()->click();
        else
            page.profileButton("ftp", "new")->click();
        // Exactly one box must appear, the error, so no success box follows it.
        QTRY_COMPARE(answerer.titles.size(), 1);
        QCOMPARE(answerer.titles.first(), QStringLiteral("错误"));
        QVERIFY2(answerer.texts.first().startsWith(expectedText),
                 qPrintable(answerer.texts.first()));
        QVERIFY(!answerer.texts.contains(QStringLiteral("设置已保存！")));
        // A configuration whose write failed must not appear in the combo.
        if (action == QLatin1String("new"))
            QCOMPARE(page.profileCombo("ftp")->findData(QStringLiteral("C")), -1);
    }

    // A start writes settings.ini at once (the day's code count), from what the store could
    // read of it: a file it cannot read as it stands is kept whole beside it first, as a
    // damaged upload_configs.json is.
    void damagedFilesAreKeptAtStart_data()
    {
        // settings is always written; configs is written only when not empty.
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("configs");  // empty: none written

        QByteArray randomBytes(4096, '\0');
        // A fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
        QRandomGenerator generator(22);
        // fillRange takes a count of 32-bit words: 4096 bytes give 1024 words, filling the array
        // exactly.
        generator.fillRange(reinterpret_cast<quint32*>(randomBytes.data()),
                            randomBytes.size() / int(sizeof(quint32)));
        QTest::newRow("random bytes") << randomBytes << QByteArray();
        QTest::newRow("NUL bytes with invalid UTF-8")
            << QByteArray("[Default]\nQuality=55\nSavePath=/\xe8\xbe") + QByteArray(8, '\0')
                + "\n[Member]\nConversionThreads=2\n"
            << QByteArray();
        // The configs text is JSON cut off inside a value, which the store cannot parse.
        QTest::newRow("both files damaged")
            << randomBytes.left(1000) << QByteArray("{\"ftp_configs\": [ {\"name\": \"半");
    }

    void damagedFilesAreKeptAtStart()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, configs);
        QVERIFY(QDir().mkpath(productFolder()));
        QVERIFY(fixtures::writeBytes(settingsPath(), settings));
        // An empty value means no configuration file, and then no kept copy of one is expected.
        if (!configs.isEmpty())
            QVERIFY(fixtures::writeBytes(configsPath(), configs));

        // A new process: the store looks at the file before its first write.
        SettingsManager::destroyInstance();
        auto window = buildWindow();
        // The test requires a valid last date after start, as the entry that start writes into
        // settings.ini.
        QVERIFY(SettingsManager::instance()->verificationLastDate().isValid());

        const QDir folder(productFolder());
        // Exactly one kept copy, byte for byte the damaged file, taken before the start wrote a
        // new settings.ini.
        const QStringList keptSettings = folder.entryList({"settings.damaged-*.ini"});
        QCOMPARE(keptSettings.size(), 1);
        QCOMPARE(fixtures::readBytes(folder.filePath(keptSettings.first())), settings);
        const QStringList keptConfigs = folder.entryList({"upload_configs.damaged-*.json"});
        // No configuration file was written for a row with empty configs, so no copy of one may
        // appear.
        QCOMPARE(keptConfigs.size(), configs.isEmpty() ? 0 : 1);
        if (!configs.isEmpty())
            QCOMPARE(fixtures::readBytes(folder.filePath(keptConfigs.first())), configs);
    }

    // A start over a file it writes nothing to that day keeps the same damage: it is kept
    // once, however often the program starts. Healthy files a Windows editor saves (with a
    // byte order mark and CRLF line ends) are never kept.
    void eachDamageIsKeptOnce_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("shownWatermarkText");  // empty: not looked at

        // Today's date in ISO form, dated like the entry a start writes, so rows dated today mean
        // the start has nothing to write that day.
        const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
        // A healthy file a plain editor might save: byte order mark, CRLF line ends and non-ASCII
        // values must all read correctly, so nothing is kept.
        QTest::newRow("byte order mark, CRLF, Chinese values, dated today")
            << QByteArray("\xef\xbb\xbf[Watermark]\r\ntext=版权所有 张三\r\nfont=微软雅黑\r\n"
                          "[Verification]\r\nCount=2\r\nLastDate=")
                + today + "\r\n"
            << false << QStringLiteral("版权所有 张三");
        // Dated today yet holding NUL bytes: damaged, and kept once although the start writes
        // nothing to it.
        const QByteArray withNulBytes = QByteArray("[Verification]\nCount=1\nLastDate=") + today
            + "\n[Default]\nQuality=55\n" + QByteArray(4, '\0') + "\n";
        QTest::newRow("NUL bytes, dated today") << withNulBytes << true << QString();
        // An opening quote without its closing one on the same line counts as damage.
        QTest::newRow("quote not closed on its line")
            << QByteArray("[Watermark]\ntext=\"版权所有 张三\nfont=微软雅黑\n"
                          "[Verification]\nCount=1\nLastDate=2020-01-01\n")
            << true << QString();
        // The file ends part way through a multi-byte character.
        const QByteArray cut("[Verification]\nCount=1\nLastDate=2020-01-01\n[Watermark]\n"
                             "font=\xe5\xbe");
        QTest::newRow("cut inside a character") << cut << true << QString();
    }

    void eachDamageIsKeptOnce()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, damaged);
        QFETCH(QString, shownWatermarkText);
        QVERIFY(QDir().mkpath(productFolder()));
        QVERIFY(fixtures::writeBytes(settingsPath(), settings));

        // Three starts, each after dropping SettingsManager, act like three launches of the
        // program over the same file.
        for (int start = 1; start <= 3; ++start) {
            SettingsManager::destroyInstance();
            auto window = buildWindow();
            // Only the healthy row names a text, and the page must show it as read from the file.
            if (!shownWatermarkText.isEmpty()) {
                MainWindowTestAccess page(window.get());
                QCOMPARE(page.watermarkText()->text(), shownWatermarkText);
            }
        }

        const QDir folder(productFolder());
        const QStringList kept = folder.entryList({"settings.damaged-*"});
        // However many starts, one kept copy for a damaged file and none for a healthy one.
        QCOMPARE(kept.size(), damaged ? 1 : 0);
        if (damaged)
            QCOMPARE(fixtures::readBytes(folder.filePath(kept.first())), settings);
    }

    // Whatever is no regular file at settings.ini's path is never opened (a FIFO would wait
    // for a writer for ever, a device might never end): it is moved aside as it is and the
    // start goes on with a new file. A damaged file found later is kept beside it without
    // the kept thing being opened either.
    void nonRegularSettingsFileIsMovedAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("socket") << "socket";
        QTest::newRow("folder") << "folder";
        QTest::newRow("device") << "device";
    }

    void nonRegularSettingsFileIsMovedAside()
    {
        QFETCH(QString, kind);
        QVERIFY(QDir().mkpath(productFolder()));
        // Only a failed device node skips; any other kind that could not be made fails at the next
        // check.
        if (!makeNonRegularFile(kind, settingsPath()) && kind == QLatin1String("device"))
            QSKIP("making a device node needs root");
        QVERIFY(isNonRegularFileOfKind(kind, settingsPath()));

        QString kept;
        {
            // A start that opens the FIFO is let go after 10 s and then fails the bound.
            fixtures::PipeRelease release(settingsPath(), 10000,
                                          fixtures::PipeRelease::Repeat::Always);
            // Timed from before the store is dropped, so reading the settings file counts against
            // the bound.
            QElapsedTimer started;
            started.start();
            SettingsManager::destroyInstance();
            auto window = buildWindow();
            // Showing and waiting for exposure puts the window's whole start within the timed
            // span.
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            // The release lets a blocked open go after 10000 ms, so elapsed time below that proves
            // the FIFO was never opened.
            QVERIFY2(started.elapsed() < 10000, qPrintable(QString::number(started.elapsed())));

            const QStringList moved = keptEntries();
            // One thing moved aside, still of the same kind and content, proves a rename, not a
            // copy or an open.
            QCOMPARE(moved.size(), 1);
            kept = productFolder() + "/" + moved.first();
            QVERIFY2(isNonRegularFileOfKind(kind, kept), qPrintable(kept));
            // The start went on with a new regular settings.ini in place of the moved node.
            QVERIFY(QFileInfo(settingsPath()).isFile());
            SettingsManager* store = SettingsManager::instance();
            // The new file takes a save and reads it back, so the store works normally after the
            // move.
            QVERIFY(store->saveDefaultSettings("/输出", 66, "png", false));
            QCOMPARE(store->defaultQuality(), 66);
            QCOMPARE(store->defaultFormat(), QStringLiteral("png"));
        }

        // Three NUL bytes make the new file damaged, so the next start keeps a copy of it.
        const QByteArray damaged("[Default]\nQuality=70\n" + QByteArray(3, '\0') + "\n");
        QVERIFY(fixtures::writeBytes(settingsPath(), damaged));
        // The release now watches the moved node's path, so a start that opened it would also stay
        // blocked until the bound fails.
        fixtures::PipeRelease release(kept, 10000, fixtures::PipeRelease::Repeat::Always);
        QElapsedTimer started;
        started.start();
        SettingsManager::destroyInstance();
        auto window = buildWindow();
        QVERIFY2(started.elapsed() < 10000, qPrintable(QString::number(started.elapsed())));
        QVERIFY(isNonRegularFileOfKind(kind, kept));
        const QStringList keptNow = keptEntries();
        // Two entries: the node moved at the first start and the copy of the damaged file, with
        // the node itself untouched.
        QCOMPARE(keptNow.size(), 2);
        // Entries are sorted by name; whichever entry is not the moved node is the copy.
        const QString copy = keptNow.at(keptNow.first() == QFileInfo(kept).fileName() ? 1 : 0);
        QCOMPARE(fixtures::readBytes(productFolder() + "/" + copy), damaged);
    }

    void secretToggles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FTP password") << "ftp";
        QTest::newRow("OSS access key secret") << "oss";
        QTest::newRow("COS secret key") << "cos";
    }

    // Each secret field starts hidden behind 👁; the button shows it as 🔒 and hides it again,
    // for its own field only.
    void secretToggles()
    {
        QFETCH(QString, kind);
        auto window = buildWindow();
        MainWindowTestAccess page(window.get());
        const QStringList kinds{"ftp", "oss", "cos"};
        // Reads all three fields' modes together, so a toggle that changed another field's mode
        // would show up.
        const auto echoModes = [&] {
            QList<QLineEdit::EchoMode> modes;
            for (const QString& k : kinds)
                modes << page.secretEdit(k)->echoMode();
            return modes;
        };
        const QList<QLineEdit::EchoMode> hidden(3, QLineEdit::Password);
        QCOMPARE(echoModes(), hidden);
        QPushButton* toggle = page.secretToggle(kind);
        QCOMPARE(toggle->text(), QStringLiteral("👁"));

        toggle->click();
        QList<QLineEdit::EchoMode> shown = hidden;
        // The position of the kind in kinds is the only field expected to change to Normal.
        shown[kinds.indexOf(kind)] = QLineEdit::Normal;
        QCOMPARE(echoModes(), shown);
        QCOMPARE(toggle->text(), QStringLiteral("🔒"));

        toggle->click();
        QCOMPARE(echoModes(), hidden);
        QCOMPARE(toggle->text(), QStringLiteral("👁"));
    }

    void tabHeaderKeepsOneTabChecked()
    {
        auto window = buildWindow();
        MainWindowTestAccess page(window.get());
        // Four tab buttons, one per page of the tab stack, by index.
        const QList<QPushButton*> buttons = page.tabButtons();
        QCOMPARE(buttons.size(), 4);
        // Repeated indexes click an already checked tab, which must stay checked and leave the
        // others unchecked.
        for (int index : {2, 2, 0, 3, 1, 1}) {
            buttons[index]->click();
            QCOMPARE(page.tabStack()->currentIndex(), index);
            for (int k = 0; k < buttons.size(); ++k)
                QCOMPARE(buttons[k]->isChecked(), k == index);
        }
    }

    void taskCountTotals_data()
    {
        QTest::addColumn<int>("conversion");
        QTest::addColumn<int>("upload");
        QTest::addColumn<QString>("warning");

        // Example with n = 8: 7 + 1 = 8 shows no warning; 8 + 1 = 9 gives a warning naming 9 tasks
        // and 8 cores.
        const int n = SettingsManager::instance()->systemThreadCount();
        // The row at the processor count needs n - 1 to be at least 1, so it is added only when n
        // is 2 or more.
        if (n >= 2)
            QTest::newRow("at the processor count") << n - 1 << 1 << QString();
        QTest::newRow("above the processor count")
            << n << 1
            << QStringLiteral("⚠ 警告: 总任务数 (%1) 超过CPU核心数 (%2)，可能导致系统卡顿！")
                   .arg(n + 1)
                   .arg(n);
    }

    void taskCountTotals()
    {
        QFETCH(int, conversion);
        QFETCH(int, upload);
        QFETCH(QString, warning);

        auto window = buildWindow();
        MainWindowTestAccess page(window.get());
        // Combo entries are found by their data, the thread count, not by index.
        page.uploadCombo()->setCurrentIndex(page.uploadCombo()->findData(upload));
        page.conversionCombo()->setCurrentIndex(page.conversionCombo()->findData(conversion));

        // The labels are found by object name, since no access method returns them.
        auto* total = window->findChild<QLabel*>(QStringLiteral("totalThreadsLabel"));
        auto* warningLabel = window->findChild<QLabel*>(QStringLiteral("threadWarningLabel"));
        QVERIFY(total && warningLabel);
        // The total is the sum of both counts, shown as soon as either combo changes, without a
        // save.
        QCOMPARE(total->text(), QStringLiteral("当前总任务数: %1").arg(conversion + upload));
        QCOMPARE(warningLabel->text(), warning);
        // The total turns red exactly when the warning is shown.
        QCOMPARE(total->styleSheet().contains("#cc0000"), !warning.isEmpty());
    }
};

VEXTORA_WIDGETS_TEST_MAIN(SettingsPageTest)
#include "tst_settingspage.moc"
