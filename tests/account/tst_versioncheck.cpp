// The latest-release question without a window: reading the service's reply, the package
// URL rule, the request, the shell's parameter text, and how the updater is started.

#include "TestMain.h"
#include "UpdaterStartRecorder.h"
#include "account/UpdaterLauncher.h"
#include "account/VersionCheck.h"
#include "core/ServiceUrl.h"
#include "platform/ElevatedLaunch.h"
#include "platform/ProgramNames.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using versioncheck::Verdict;

namespace {

// Well-formed https package URL used as the default download_url of each reply and as the argument
// handed to the updater, so later comparisons against it show the value came through unchanged.
const QString kPackageUrl =
    QStringLiteral("https://download.vextora.example/pkg/Vextora-1.2.0.zip");

// Builds a reply whose status is the given JSON value and whose data holds a full release; each
// key in dataChanges replaces or adds one data field, so a row states only how it differs. A
// default QJsonValue is stored as a JSON null, which the rows use for a missing package URL.
QByteArray versionReply(const QJsonValue& status, const QJsonObject& dataChanges = {})
{
    // The default release date is one second past the moment the rows treat as the build time, so
    // an unchanged reply reads as a newer release.
    QJsonObject data{{"version_code", "1.2.0"},
                     {"version_name", "正式版"},
                     {"download_url", kPackageUrl},
                     {"description", "修复若干问题"},
                     {"release_date", "2026-03-02 13:45:01"}};
    for (auto it = dataChanges.begin(); it != dataChanges.end(); ++it)
        data.insert(it.key(), it.value());
    return QJsonDocument(QJsonObject{{"status", status}, {"message", "ok"}, {"data", data}})
        .toJson();
}

}  // namespace

class VersionCheckTest : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix the order of the checks: a body that does not parse gives NotJson, a JSON body
    // without status true gives Refused, then the release date is read, and only a date newer than
    // the build time makes the package URL matter.
    void readsTheReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("verdict");
        const auto date = [](const char* text) {
            return versionReply(true, {{"release_date", text}});
        };
        const auto url = [](const QJsonValue& value) {
            return versionReply(true, {{"download_url", value}});
        };
        // A release date equal to the build time is not newer; only a strictly later one gives
        // NewerRelease.
        QTest::newRow("same second as the build")
            << date("2026-03-02 13:45:00") << int(Verdict::UpToDate);
        QTest::newRow("one second later")
            << date("2026-03-02 13:45:01") << int(Verdict::NewerRelease);
        QTest::newRow("a year earlier") << date("2025-03-02 13:45:00") << int(Verdict::UpToDate);
        // The date must have exactly the form yyyy-MM-dd HH:mm:ss: a T separator, missing seconds
        // or a number instead of text all give BadReleaseDate.
        QTest::newRow("with a T") << date("2026-03-02T13:45:01") << int(Verdict::BadReleaseDate);
        QTest::newRow("without seconds")
            << date("2026-03-02 13:46") << int(Verdict::BadReleaseDate);
        QTest::newRow("date as a number")
            << versionReply(true, {{"release_date", 20260303}}) << int(Verdict::BadReleaseDate);
        // Only the JSON boolean true counts as status; 1, the text "true", false and a missing
        // status all give Refused.
        QTest::newRow("status 1") << versionReply(1) << int(Verdict::Refused);
        QTest::newRow("status \"true\"")
            << versionReply(QStringLiteral("true")) << int(Verdict::Refused);
        QTest::newRow("status false") << versionReply(false) << int(Verdict::Refused);
        QTest::newRow("no status") << QByteArray(R"({"data": {}})") << int(Verdict::Refused);
        // Valid JSON that is not an object is Refused rather than NotJson, which is kept for
        // bodies that do not parse, the empty one included.
        QTest::newRow("a JSON array") << QByteArray("[true]") << int(Verdict::Refused);
        QTest::newRow("not JSON") << QByteArray("<html>502 Bad Gateway</html>")
                                  << int(Verdict::NotJson);
        QTest::newRow("empty body") << QByteArray() << int(Verdict::NotJson);
        // The package URL must be present, non-empty, free of quotes and spaces, must not begin
        // with a dash, and must use http or https with a host; joinShellParameters leaves inner
        // quotes unescaped, so these rules keep the URL one parameter once it is joined.
        QTest::newRow("package URL missing") << url(QJsonValue()) << int(Verdict::Refused);
        QTest::newRow("package URL empty") << url("") << int(Verdict::Refused);
        QTest::newRow("package URL with a quote")
            << url(kPackageUrl + "\" -e \"sh") << int(Verdict::Refused);
        QTest::newRow("package URL with a space")
            << url(kPackageUrl + " -p /") << int(Verdict::Refused);
        QTest::newRow("package URL an option") << url("-e") << int(Verdict::Refused);
        QTest::newRow("package URL over FTP")
            << url("ftp://download.vextora.example/p.zip") << int(Verdict::Refused);
        QTest::newRow("package URL a local file")
            << url("file:///tmp/p.zip") << int(Verdict::Refused);
        QTest::newRow("package URL without host") << url("https:///p.zip") << int(Verdict::Refused);
        // Plain http is accepted, and so are an IP address as host and an explicit port.
        QTest::newRow("package URL over plain HTTP")
            << url("http://127.0.0.1:8080/p.zip") << int(Verdict::NewerRelease);
        // The URL is looked at only when a newer release is offered.
        QTest::newRow("up to date, package URL missing") << versionReply(
            true, {{"download_url", QJsonValue()}, {"release_date", "2026-03-02 13:45:00"}})
                                                         << int(Verdict::UpToDate);
        QTest::newRow("older, package URL a local file") << versionReply(
            true, {{"download_url", "file:///tmp/p.zip"}, {"release_date", "2025-03-02 13:45:00"}})
                                                         << int(Verdict::UpToDate);
        // With both a bad date and an empty URL the date is reported, so the date is checked
        // before the URL.
        QTest::newRow("bad release date, package URL empty")
            << versionReply(true, {{"download_url", ""}, {"release_date", "soon"}})
            << int(Verdict::BadReleaseDate);
    }
    // evaluate gets the body only, so its default build time applies.
    void readsTheReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, verdict);
        QCOMPARE(int(versioncheck::evaluate(body).verdict), verdict);
    }

    // With both times unreadable the release date is reported first; with a good release date, a
    // build time not in the expected form gives BadBuildTime.
    void aBadReleaseDateIsToldBeforeABadBuildTime()
    {
        QCOMPARE(
            versioncheck::evaluate(versionReply(true, {{"release_date", "soon"}}), "never").verdict,
            Verdict::BadReleaseDate);
        QCOMPARE(versioncheck::evaluate(versionReply(true), "2026/03/02").verdict,
                 Verdict::BadBuildTime);
    }

    // A number in version_code is not turned into text: versionCode comes back empty, yet the
    // verdict is still NewerRelease, and the other fields are copied as given.
    void readsEveryReleaseValueAsText()
    {
        const auto result = versioncheck::evaluate(versionReply(true, {{"version_code", 120}}));
        QCOMPARE(result.verdict, Verdict::NewerRelease);
        QCOMPARE(result.release.versionCode, QString());
        QCOMPARE(result.release.versionName, QStringLiteral("正式版"));
        QCOMPARE(result.release.downloadUrl, kPackageUrl);
        QCOMPARE(result.release.description, QStringLiteral("修复若干问题"));
        QCOMPARE(result.release.releaseDate, QStringLiteral("2026-03-02 13:45:01"));
    }

    // The request goes to the get_version path of the service with a form content type, and
    // carries no Authorization header and no query, so nothing of the account travels in the
    // headers or the URL.
    void asksWithTheFormTypeAndNothingElse()
    {
        const QNetworkRequest request = versioncheck::request();
        QCOMPARE(request.url().toString(), serviceUrl("/get_version.php"));
        QCOMPARE(request.header(QNetworkRequest::ContentTypeHeader).toString(),
                 QStringLiteral("application/x-www-form-urlencoded"));
        QVERIFY(!request.hasRawHeader("Authorization"));
        QVERIFY(!request.url().hasQuery());
    }

    // Arguments are joined with single spaces; one that contains a space is wrapped in double
    // quotes, quotes already inside it are left as they are, and an empty argument is never
    // quoted. A leading empty argument leaves no leading space, while a later one shows as two
    // spaces, as in "-u  -p".
    void joinsShellParameters_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("joined");
        QTest::newRow("plain") << QStringList{"-u", "https://h/p.zip", "-p", "C:/Apps/Vextora",
                                              "-e", "Vextora.exe"}
                               << "-u https://h/p.zip -p C:/Apps/Vextora -e Vextora.exe";
        QTest::newRow("folder with a space")
            << QStringList{"-u", "https://h/p.zip", "-p", "C:/Program Files/Vextora",
                           "-e", "Vextora.exe"}
            << "-u https://h/p.zip -p \"C:/Program Files/Vextora\" -e Vextora.exe";
        QTest::newRow("URL with a space")
            << QStringList{"-u", "https://h/a b.zip"} << "-u \"https://h/a b.zip\"";
        QTest::newRow("empty first") << QStringList{"", "-e", "x"} << "-e x";
        QTest::newRow("empty later") << QStringList{"-u", "", "-p"} << "-u  -p";
        QTest::newRow("nothing inside the quotes is escaped")
            << QStringList{"a \"b\""} << "\"a \"b\"\"";
        QTest::newRow("none") << QStringList{} << "";
    }
    void joinsShellParameters()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, joined);
        QCOMPARE(platform::joinShellParameters(arguments), joined);
    }

    void startsAProgramWithArgumentsAsAListInItsFolder()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString workDir = folder.filePath("work dir");
        QVERIFY(QDir().mkpath(workDir));
        const QString record = folder.filePath("record.txt");
        // Writes its working folder and then each argument on a line of its own, and
        // renames the record into place once it is complete.
        const QString script = QStringLiteral(
            "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$0.part\" && mv \"$0.part\" \"$0\"");
        // sh -c takes the word after the script as $0, so record names the output and the four
        // words after it arrive as "$@"; they hold a space, quotes, an empty string and a leading
        // dash, each of which must reach the program unchanged.
        const QStringList arguments{"-c", script, record, "a b", "\"quoted\"", "", "-e"};
        QVERIFY(platform::launchElevated("/bin/sh", arguments, workDir));
        // The launch may return before the script has run, so the test polls until the record
        // appears.
        QTRY_VERIFY(QFile::exists(record));
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // First comes the working folder, whose name holds a space, then one line per argument,
        // with the empty one as an empty line.
        QCOMPARE(QString::fromUtf8(file.readAll()), workDir + "\na b\n\"quoted\"\n\n-e\n");
        // A program path that does not exist makes launchElevated return false.
        QVERIFY(!platform::launchElevated(folder.filePath("missing"), {}, workDir));
    }

    // The launcher is given the recorder's start function, so each start attempt is recorded with
    // its file, arguments and working folder, and startSucceeds decides what the attempt returns.
    void launchesTheUpdaterBesideTheProgram()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        UpdaterStartRecorder recorder;
        // Held by reference, so it shows the starts recorded after this line.
        const auto& starts = recorder.starts;
        UpdaterLauncher launcher;
        // By default the program folder is the application's own folder; moving it to a temporary
        // folder lets the test control what lies beside it.
        QCOMPARE(launcher.programDirectory(), QCoreApplication::applicationDirPath());
        launcher.setProgramDirectory(folder.path());
        launcher.setStartFunction(recorder.startFunction());
        const QString updater = folder.path() + "/" + platform::updaterFileName();
        QCOMPARE(launcher.updaterPath(), updater);

        // With nothing at the updater path, launch gives UpdaterMissing without calling the start
        // function, as the empty starts list shows below.
        QCOMPARE(launcher.launch(kPackageUrl), UpdaterLauncher::Outcome::UpdaterMissing);
        QVERIFY(QDir().mkpath(updater));  // a folder of that name is no program either
        QCOMPARE(launcher.launch(kPackageUrl), UpdaterLauncher::Outcome::UpdaterMissing);
        QVERIFY(starts.isEmpty());

        QVERIFY(QDir(updater).removeRecursively());
        QFile program(updater);
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.close();
        // An empty regular file is enough for Started, so launch checks only that a file is there
        // and leaves running it to the start function.
        QCOMPARE(launcher.launch(kPackageUrl), UpdaterLauncher::Outcome::Started);
        recorder.startSucceeds = false;
        // A failing start gives StartFailed but is still recorded, so starts holds two entries,
        // the first being the successful launch.
        QCOMPARE(launcher.launch(kPackageUrl), UpdaterLauncher::Outcome::StartFailed);
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts[0].file, updater);
        // The updater receives the package URL, the program folder and the main program's file
        // name as -u, -p and -e, and starts in the program folder.
        QCOMPARE(starts[0].arguments,
                 (QStringList{"-u", kPackageUrl, "-p", folder.path(), "-e",
                              platform::mainProgramFileName()}));
        QCOMPARE(starts[0].workingDirectory, folder.path());
        QCOMPARE(platform::mainProgramFileName(), QStringLiteral("Vextora"));
        QCOMPARE(platform::updaterFileName(), QStringLiteral("Updater"));
    }
};

VEXTORA_CORE_TEST_MAIN(VersionCheckTest)
#include "tst_versioncheck.moc"
