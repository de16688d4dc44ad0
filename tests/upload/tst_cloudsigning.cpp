/*
 * Checks the request signing and object naming of the OSS and COS uploaders. Known answers are
 * read from a JSON fixture and fed as data rows: OSS rows check the whole signature, and COS rows
 * check every step that leads to the Authorization value. Further tests cover the COS key time
 * window, content types by suffix, the OSS date text under a Chinese default locale, and OSS
 * object keys built from source folders or an upload path. Generated keys are checked against
 * patterns, because their unique part changes on every call.
 */
#include "upload/CosUploaderQt.h"
#include "upload/OssUploaderQt.h"
#include "TestMain.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

// Request signatures and generated object names of the two object-store uploaders.
// Known answers come from tests/upload/fixtures/make_signing_fixtures.py, which signs with
// tests/fakes/cloud_signing.py, an implementation of its own.
namespace {

// The fixture is found through the VEXTORA_SOURCE_DIR environment variable. If the file cannot be
// opened, or its JSON does not parse, the result is an empty object, so both vector arrays come
// out empty.
QJsonObject signingVectors()
{
    QFile file(qEnvironmentVariable("VEXTORA_SOURCE_DIR")
               + "/tests/upload/fixtures/cloud_signing_vectors.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Each value is converted with toString, so a non-string JSON value becomes an empty string. QMap
// keeps the keys sorted, whatever order the JSON had.
QMap<QString, QString> stringMap(const QJsonObject& object)
{
    QMap<QString, QString> map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), it.value().toString());
    return map;
}

// Seventeen digits, a hyphen and five letters or digits: the same text that keyPattern in
// CloudUploadTesting.h puts in place of NAME.
const QString namePattern = QStringLiteral("\\d{17}-[A-Za-z0-9]{5}");

}  // namespace

class CloudSigningTest : public QObject
{
    Q_OBJECT

private slots:
    void ossSignatureKnownAnswer_data()
    {
        QTest::addColumn<QJsonObject>("vector");
        const QJsonArray vectors = signingVectors().value("oss").toArray();
        // Stops the run when the fixture is missing or short, instead of letting the test pass
        // with no rows.
        QVERIFY(vectors.size() >= 4);
        for (const QJsonValue& value : vectors)
            QTest::newRow(qPrintable(value["name"].toString())) << value.toObject();
    }

    void ossSignatureKnownAnswer()
    {
        QFETCH(QJsonObject, vector);
        OssUploaderQt uploader;
        uploader.setConfig("oss-cn-hangzhou", "id", vector["secret"].toString(),
                           vector["bucket"].toString(), "", "");
        const QString signature =
            uploader.signature("PUT", vector["key"].toString(), vector["content_type"].toString(),
                               vector["date"].toString());
        QCOMPARE(signature, vector["signature"].toString());
        // A 20-byte digest in Base64 is ceil(20/3) = 7 groups of 4, so 28 characters. The last
        // group holds only 2 bytes, so the text ends in a single '=' pad.
        QCOMPARE(signature.size(), 28);
        QVERIFY(signature.endsWith('='));
    }

    void cosAuthorizationKnownAnswer_data()
    {
        QTest::addColumn<QJsonObject>("vector");
        const QJsonArray vectors = signingVectors().value("cos").toArray();
        QVERIFY(vectors.size() >= 4);
        for (const QJsonValue& value : vectors)
            QTest::newRow(qPrintable(value["name"].toString())) << value.toObject();
    }

    // Every intermediate text as well as the header value, so a mismatch names its step.
    void cosAuthorizationKnownAnswer()
    {
        QFETCH(QJsonObject, vector);
        CosUploaderQt uploader;
        uploader.setConfig(vector["secret_id"].toString(), vector["secret_key"].toString(),
                           "bucket", "ap-guangzhou", "", "");
        const QMap<QString, QString> parameters = stringMap(vector["parameters"].toObject());
        const QMap<QString, QString> headers = stringMap(vector["headers"].toObject());
        const QString keyTime = vector["key_time"].toString();

        // Each intermediate text is compared on its own, in the order the signature is built, so
        // the first mismatch points at the step that went wrong.
        QCOMPARE(uploader.signKey(keyTime), vector["sign_key"].toString());
        QCOMPARE(CosUploaderQt::urlParamList(parameters), vector["url_param_list"].toString());
        QCOMPARE(CosUploaderQt::httpParameters(parameters), vector["http_parameters"].toString());
        QCOMPARE(CosUploaderQt::headerList(headers), vector["header_list"].toString());
        QCOMPARE(CosUploaderQt::httpHeaders(headers), vector["http_headers"].toString());
        // Built from the outputs of httpParameters and httpHeaders checked just above, so a
        // difference here comes from httpString itself.
        const QString httpString = CosUploaderQt::httpString(
            vector["method"].toString(), vector["uri_path"].toString(),
            CosUploaderQt::httpParameters(parameters), CosUploaderQt::httpHeaders(headers));
        QCOMPARE(httpString, vector["http_string"].toString());
        QCOMPARE(CosUploaderQt::stringToSign(keyTime, httpString),
                 vector["string_to_sign"].toString());

        // The spy is created right before authorizationWithKeyTime, so only the lines that call
        // logs are counted. The earlier static calls add none.
        QSignalSpy log(&uploader, &CosUploaderQt::logMessage);
        QCOMPARE(uploader.authorizationWithKeyTime(keyTime, vector["method"].toString(),
                                                   vector["uri_path"].toString(), parameters,
                                                   headers),
                 vector["authorization"].toString());
        // Six debug lines, each on one line, never the secret key.
        QCOMPARE(log.size(), 6);
        for (const auto& line : log) {
            QVERIFY(!line.at(0).toString().contains('\n'));
            // Skipped for an empty secret key, because every string contains the empty string and
            // the check would always fail.
            if (!vector["secret_key"].toString().isEmpty())
                QVERIFY(!line.at(0).toString().contains(vector["secret_key"].toString()));
        }
    }

    void cosKeyTimeStartsNow()
    {
        // The start is read between two clock samples, so it must lie in [before, after]. For
        // example, at 1000 s the key time is "1000;4600".
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const QStringList parts = CosUploaderQt::keyTime(3600).split(';');
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(parts.size(), 2);
        QVERIFY(parts[0].toLongLong() >= before && parts[0].toLongLong() <= after);
        QCOMPARE(parts[1].toLongLong(), parts[0].toLongLong() + 3600);
    }

    void contentTypes_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("ossType");
        QTest::addColumn<QString>("cosType");
        // The fallback both uploaders use for a suffix they do not know.
        const QString binary = "application/octet-stream";
        // Suffixes are matched without regard to case, as the JPG, Jpeg and SVG rows show.
        QTest::newRow("JPG") << "JPG"
                             << "image/jpeg"
                             << "image/jpeg";
        QTest::newRow("Jpeg") << "Jpeg"
                              << "image/jpeg"
                              << "image/jpeg";
        QTest::newRow("png") << "png"
                             << "image/png"
                             << "image/png";
        QTest::newRow("webp") << "webp"
                              << "image/webp"
                              << "image/webp";
        // From here the two uploaders differ: OSS knows heif, avif and tif, while COS gives the
        // binary type. COS knows gz, txt and 7z, where OSS gives the binary type.
        QTest::newRow("heif") << "heif"
                              << "image/heic" << binary;
        QTest::newRow("avif") << "avif"
                              << "image/avif" << binary;
        QTest::newRow("tif") << "tif"
                             << "image/tiff" << binary;
        QTest::newRow("svg") << "SVG"
                             << "image/svg+xml"
                             << "image/svg+xml";
        QTest::newRow("ico") << "ico"
                             << "image/x-icon"
                             << "image/x-icon";
        QTest::newRow("gz") << "gz" << binary << "application/gzip";
        QTest::newRow("txt") << "txt" << binary << "text/plain";
        QTest::newRow("7z") << "7z" << binary << "application/x-7z-compressed";
        QTest::newRow("empty") << "" << binary << binary;
        // "jpgx" gives the binary type, so a suffix that merely begins like a known one does not
        // match.
        QTest::newRow("unknown") << "jpgx" << binary << binary;
    }

    void contentTypes()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, ossType);
        QFETCH(QString, cosType);
        QCOMPARE(OssUploaderQt::contentTypeForSuffix(suffix), ossType);
        QCOMPARE(CosUploaderQt::contentTypeForSuffix(suffix), cosType);
    }

    // The signed date must be English and GMT whatever the user's locale.
    void ossDateIsEnglishGmtInChineseLocale()
    {
        // The default locale is restored before any check runs, because a failing QVERIFY returns
        // at once and would leave Chinese as the default for later tests.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        OssUploaderQt uploader;
        // Taken one second before the call, as slack for the boundary between seconds.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const QString date = uploader.gmtDate();
        QLocale::setDefault(saved);

        QVERIFY2(QRegularExpression("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d "
                                    "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
                                    "\\d\\d:\\d\\d:\\d\\d GMT$")
                     .match(date)
                     .hasMatch(),
                 qPrintable(date));
        // Parsed with an English locale, because the day and month names must be English.
        QDateTime parsed =
            QLocale(QLocale::English).toDateTime(date, "ddd, dd MMM yyyy HH:mm:ss 'GMT'");
        // toDateTime gives local time, so the zone is set to UTC to match the GMT text before
        // comparing.
        parsed.setTimeZone(QTimeZone::utc());
        // The date text holds whole seconds, so milliseconds are dropped from the lower bound. For
        // example, 12:00:05.730 becomes 12:00:05.000.
        QVERIFY(parsed >= before.addMSecs(-before.time().msec()));
        QVERIFY(parsed <= QDateTime::currentDateTimeUtc());
    }

    void ossSignatureFollowsDate()
    {
        OssUploaderQt uploader;
        uploader.setConfig("oss-cn-hangzhou", "id", "secret", "bucket", "", "");
        // The two dates differ by one second. Equal signatures would mean the date is not part of
        // what is signed.
        const QString first =
            uploader.signature("PUT", "a.jpg", "image/jpeg", "Thu, 10 Dec 2026 03:18:15 GMT");
        const QString later =
            uploader.signature("PUT", "a.jpg", "image/jpeg", "Thu, 10 Dec 2026 03:18:16 GMT");
        QVERIFY(first != later);
    }

    void ossObjectNames_data()
    {
        QTest::addColumn<QString>("localPath");
        QTest::addColumn<bool>("useSourceDir");
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("uploadPath");
        QTest::addColumn<QString>(
            "expected");  // regular expression; NAME stands for the unique part

        const QString file = "/pics/2024/Trip/IMG_1.JPG";
        // With useSourceDir on, the upload path "ignored" must not appear in the key.
        QTest::newRow("two folder levels") << file << true << 2 << "ignored"
                                           << "2024/Trip/NAME\\.jpg";
        // Five levels are asked for but only three folders exist, so all three are used.
        QTest::newRow("more levels than folders") << file << true << 5 << ""
                                                  << "pics/2024/Trip/NAME\\.jpg";
        QTest::newRow("one level") << file << true << 1 << ""
                                   << "Trip/NAME\\.jpg";
        // A file with no folder above it, or zero levels, gives the folder name "root".
        QTest::newRow("file in the root") << "/IMG_1.JPG" << true << 3 << ""
                                          << "root/NAME\\.jpg";
        QTest::newRow("zero levels") << file << true << 0 << ""
                                     << "root/NAME\\.jpg";
        QTest::newRow("upload path") << file << false << 1 << "images"
                                     << "images/NAME\\.jpg";
        QTest::newRow("slashes around the upload path") << file << false << 1 << "/photos/2024/"
                                                        << "photos/2024/NAME\\.jpg";
        // Only the slashes at the ends of the upload path are removed; the doubled slashes inside
        // it stay.
        QTest::newRow("doubled slashes keep one") << file << false << 1 << "//x//"
                                                  << "x//NAME\\.jpg";
        QTest::newRow("no upload path") << file << false << 1 << ""
                                        << "NAME\\.jpg";
        // A file with no suffix gets .webp; with two suffixes only the last one is kept. The JPG
        // rows above also show the suffix is lower-cased.
        QTest::newRow("no suffix") << "/pics/photo" << false << 1 << ""
                                   << "NAME\\.webp";
        QTest::newRow("two suffixes") << "/pics/archive.tar.gz" << false << 1 << ""
                                      << "NAME\\.gz";
        QTest::newRow("folders with spaces and Chinese")
            << "/照片 2024/海边 日落/a.png" << true << 2 << ""
            << "照片 2024/海边 日落/NAME\\.png";
    }

    void ossObjectNames()
    {
        QFETCH(QString, localPath);
        QFETCH(bool, useSourceDir);
        QFETCH(int, levels);
        QFETCH(QString, uploadPath);
        QFETCH(QString, expected);
        OssUploaderQt uploader;
        uploader.setConfig("oss-cn-hangzhou", "id", "secret", "bucket", uploadPath, "");
        uploader.setUseSourceDir(useSourceDir, levels);
        const QString key = uploader.generateObjectName(localPath);
        // The rows escape their own dots, unlike keyPattern, so only NAME is replaced here. The
        // replace changes this fetched copy, not the row data.
        const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(expected.replace("NAME", namePattern)));
        QVERIFY2(pattern.match(key).hasMatch(), qPrintable(key));
    }

    // Names made back to back (within one millisecond, mostly) still differ.
    void ossObjectNamesAreUnique()
    {
        OssUploaderQt uploader;
        QSet<QString> keys;
        // The 200 names are made in a tight loop; 200 distinct keys in the set means no name was
        // repeated.
        for (int i = 0; i < 200; ++i)
            keys.insert(uploader.generateObjectName("/pics/a.jpg"));
        QCOMPARE(keys.size(), 200);
    }
};

// Defines main for this test object; the moc include below supplies the Q_OBJECT code declared in
// this .cpp.
VEXTORA_CORE_TEST_MAIN(CloudSigningTest)
#include "tst_cloudsigning.moc"
