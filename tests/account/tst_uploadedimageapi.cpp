// The image-list and deletion endpoints: bodies as a PHP service decodes them, replies as
// the page reads them, and the size and suffix rules of the page's columns.

#include "TestMain.h"
#include "account/RemoteImageSuffix.h"
#include "account/UploadedImageApi.h"
#include "account/UploadedImageSizeText.h"

#include <QUrl>

#include <limits>

namespace {

// Splits a form body the way PHP fills $_POST: "+" is a space, then percent-decoding.
QMap<QString, QString> phpForm(const QByteArray& body)
{
    // Splits on "&", takes the key before the first "=" and the value after it, and later
    // duplicates overwrite earlier ones.
    QMap<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        const int eq = pair.indexOf('=');
        QByteArray value = pair.mid(eq + 1);
        // Plus signs become spaces before percent-decoding, so "a+b%2Bc" reads as "a b+c": only an
        // encoded plus survives.
        value.replace('+', ' ');
        fields.insert(QString::fromLatin1(pair.left(eq)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

// Inserts pagination and data as raw JSON text, so rows can send numbers like 1e12 or null that
// typed values would not express.
QByteArray listReply(const QByteArray& pagination, const QByteArray& data = "[]")
{
    return R"({"status": true, "message": "ok", "pagination": )" + pagination + R"(, "data": )"
        + data + "}";
}

}  // namespace

class UploadedImageApiTest : public QObject
{
    Q_OBJECT

private slots:
    void requestsGoToTheirEndpointsAsForms_data();
    void requestsGoToTheirEndpointsAsForms();
    void formValuesSurviveAPhpService();
    void deleteIdsKeepTheirOrder();
    void listReplyFillsPageAndRecords();
    void listReplyPageCountBounds_data();
    void listReplyPageCountBounds();
    void listReplyPageNumbersStartAtOne_data();
    void listReplyPageNumbersStartAtOne();
    void listReplyWithoutPaginationIsAnEmptyPage();
    void malformedListReplies_data();
    void malformedListReplies();
    void refusalsNameRejectedTokens_data();
    void refusalsNameRejectedTokens();
    void deleteReplies_data();
    void deleteReplies();
    void fileSizeReadings_data();
    void fileSizeReadings();
    void sizeText_data();
    void sizeText();
    void pageTotalText_data();
    void pageTotalText();
    void urlSuffix_data();
    void urlSuffix();
};

void UploadedImageApiTest::requestsGoToTheirEndpointsAsForms_data()
{
    QTest::addColumn<QNetworkRequest>("request");
    QTest::addColumn<QString>("path");
    // Both builders are called with token "t"; only the URL's path ending and the form
    // Content-Type are checked, not the host.
    QTest::newRow("list") << UploadedImageApi::listPost(QStringLiteral("t"), 1, 10).request
                          << "/get_image_list.php";
    QTest::newRow("delete") << UploadedImageApi::deletePost(QStringLiteral("t"), {1}).request
                            << "/delete_image_logs.php";
}

void UploadedImageApiTest::requestsGoToTheirEndpointsAsForms()
{
    QFETCH(QNetworkRequest, request);
    QFETCH(QString, path);
    QVERIFY(request.url().toString().endsWith(path));
    QCOMPARE(request.header(QNetworkRequest::ContentTypeHeader).toString(),
             QStringLiteral("application/x-www-form-urlencoded"));
}

void UploadedImageApiTest::formValuesSurviveAPhpService()
{
    // A "+" left unencoded would arrive as a space and the service would refuse the token.
    const QString token = QStringLiteral("ab+cd/ef=&g h令");
    const auto list = phpForm(UploadedImageApi::listPost(token, 3, 50).body);
    QCOMPARE(list.value("token"), token);
    QCOMPARE(list.value("page"), QStringLiteral("3"));
    QCOMPARE(list.value("per_page"), QStringLiteral("50"));
    // The token is the first field of the list body.
    QVERIFY(UploadedImageApi::listPost(token, 3, 50).body.startsWith("token="));

    const auto removal = phpForm(UploadedImageApi::deletePost(token, {5}).body);
    QCOMPARE(removal.value("token"), token);
    // An empty token still sends an empty "token=" field, followed by page and per_page.
    QCOMPARE(UploadedImageApi::listPost(QString(), 1, 10).body,
             QByteArray("token=&page=1&per_page=10"));
}

void UploadedImageApiTest::deleteIdsKeepTheirOrder()
{
    // The ids join with commas in the caller's order, not sorted: {12, 7, 30} gives "12,7,30",
    // after the token.
    const QByteArray body = UploadedImageApi::deletePost(QStringLiteral("t"), {12, 7, 30}).body;
    QCOMPARE(phpForm(body).value("ids"), QStringLiteral("12,7,30"));
    QVERIFY(body.startsWith("token=t&ids="));
}

void UploadedImageApiTest::listReplyFillsPageAndRecords()
{
    const auto reply = UploadedImageApi::parseListReply(
        listReply(R"({"total": 23, "total_pages": 3, "current_page": 2})",
                  R"([{"id": 12, "image_url": "https://b.example/a.png", "file_size": 1536,
             "upload_time": "2024-05-01 10:00:00", "upload_method": "oss"},
            {}])"));
    QCOMPARE(reply.outcome, UploadedImageListReply::Outcome::Page);
    QCOMPARE(reply.total, 23);
    QCOMPARE(reply.totalPages, 3);
    QCOMPARE(reply.currentPage, 2);
    QCOMPARE(reply.records.size(), 2);
    const UploadedImageRecord& first = reply.records.at(0);
    QCOMPARE(first.id, 12);
    QCOMPARE(first.imageUrl, QStringLiteral("https://b.example/a.png"));
    QCOMPARE(first.fileSize, 1536);
    QCOMPARE(first.uploadTime, QStringLiteral("2024-05-01 10:00:00"));
    QCOMPARE(first.uploadMethod, QStringLiteral("oss"));
    const UploadedImageRecord& empty = reply.records.at(1);
    QCOMPARE(empty.id, 0);
    QVERIFY(empty.imageUrl.isEmpty());
    QCOMPARE(empty.fileSize, 0);
}

void UploadedImageApiTest::listReplyPageCountBounds_data()
{
    QTest::addColumn<QByteArray>("totalPages");
    QTest::addColumn<bool>("accepted");
    // Accepted page counts run from 0 to 100000; larger, non-integer or negative counts make the
    // whole reply Malformed.
    QTest::newRow("zero") << QByteArray("0") << true;
    QTest::newRow("largest") << QByteArray("100000") << true;
    QTest::newRow("one too many") << QByteArray("100001") << false;
    QTest::newRow("huge") << QByteArray("2147483647") << false;
    QTest::newRow("beyond int") << QByteArray("1e12") << false;
    QTest::newRow("negative") << QByteArray("-1") << false;
}

void UploadedImageApiTest::listReplyPageCountBounds()
{
    QFETCH(QByteArray, totalPages);
    QFETCH(bool, accepted);
    const auto reply = UploadedImageApi::parseListReply(
        listReply(R"({"total": 1, "current_page": 1, "total_pages": )" + totalPages + "}"));
    QCOMPARE(reply.outcome == UploadedImageListReply::Outcome::Page, accepted);
    if (!accepted)
        QCOMPARE(reply.outcome, UploadedImageListReply::Outcome::Malformed);
}

// Pages count from 1: a reply naming a page below that is read as page 1.
void UploadedImageApiTest::listReplyPageNumbersStartAtOne_data()
{
    QTest::addColumn<QByteArray>("currentPage");
    QTest::addColumn<int>("page");
    QTest::newRow("2") << QByteArray("2") << 2;
    QTest::newRow("0") << QByteArray("0") << 1;
    QTest::newRow("-5") << QByteArray("-5") << 1;
    // A null current_page is read as page 1 as well.
    QTest::newRow("missing") << QByteArray("null") << 1;
}

void UploadedImageApiTest::listReplyPageNumbersStartAtOne()
{
    QFETCH(QByteArray, currentPage);
    QFETCH(int, page);
    const auto reply = UploadedImageApi::parseListReply(
        listReply(R"({"total": 30, "total_pages": 3, "current_page": )" + currentPage + "}"));
    QCOMPARE(reply.outcome, UploadedImageListReply::Outcome::Page);
    QCOMPARE(reply.currentPage, page);
}

// With no pagination object the reply is still a Page: all counts stay 0, even currentPage, and
// the records are read.
void UploadedImageApiTest::listReplyWithoutPaginationIsAnEmptyPage()
{
    const auto reply = UploadedImageApi::parseListReply(
        R"({"status": true, "data": [{"id": 4, "image_url": "u"}]})");
    QCOMPARE(reply.outcome, UploadedImageListReply::Outcome::Page);
    QCOMPARE(reply.totalPages, 0);
    QCOMPARE(reply.currentPage, 0);
    QCOMPARE(reply.total, 0);
    QCOMPARE(reply.records.size(), 1);
}

void UploadedImageApiTest::malformedListReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("<html>502</html>");
    QTest::newRow("array") << QByteArray("[1, 2]");
    // A byte order mark with nothing after it is as malformed as an empty body.
    QTest::newRow("only a byte order mark") << QByteArray("\xEF\xBB\xBF");
}

void UploadedImageApiTest::malformedListReplies()
{
    QFETCH(QByteArray, body);
    QCOMPARE(UploadedImageApi::parseListReply(body).outcome,
             UploadedImageListReply::Outcome::Malformed);
}

void UploadedImageApiTest::refusalsNameRejectedTokens_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("rejected");
    // A refusal marks the token rejected only for these three messages: invalid, expired, banned;
    // any other message or none does not.
    QTest::newRow("invalid") << QStringLiteral("令牌无效") << true;
    QTest::newRow("expired") << QStringLiteral("登录已过期，请重新登录") << true;
    QTest::newRow("banned") << QStringLiteral("账号已被封禁") << true;
    QTest::newRow("other") << QStringLiteral("服务器繁忙") << false;
    QTest::newRow("empty") << QString() << false;
}

void UploadedImageApiTest::refusalsNameRejectedTokens()
{
    QFETCH(QString, message);
    QFETCH(bool, rejected);
    // The message goes into the JSON unescaped, which holds for these rows because none contains a
    // quote or backslash.
    const QByteArray body = R"({"status": false, "message": ")" + message.toUtf8() + "\"}";
    const auto list = UploadedImageApi::parseListReply(body);
    QCOMPARE(list.outcome, UploadedImageListReply::Outcome::Refused);
    QCOMPARE(list.message, message);
    QCOMPARE(list.tokenRejected, rejected);
    // The delete parser gives the same verdict on the same body.
    const auto removal = UploadedImageApi::parseDeleteReply(body);
    QCOMPARE(removal.outcome, ImageDeleteReply::Outcome::Refused);
    QCOMPARE(removal.tokenRejected, rejected);
    // indentedJson is the reply re-serialized with four-space indentation.
    QVERIFY(removal.indentedJson.contains(QStringLiteral("\n    \"status\": false")));
}

void UploadedImageApiTest::deleteReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<ImageDeleteReply::Outcome>("outcome");
    QTest::addColumn<QString>("message");
    QTest::newRow("deleted") << QByteArray(R"({"status": true, "message": "删除成功2条"})")
                             << ImageDeleteReply::Outcome::Deleted << QStringLiteral("删除成功2条");
    QTest::newRow("empty") << QByteArray() << ImageDeleteReply::Outcome::EmptyBody << QString();
    // A body of only whitespace counts as empty, like no body at all.
    QTest::newRow("blank") << QByteArray(" \r\n") << ImageDeleteReply::Outcome::EmptyBody
                           << QString();
    QTest::newRow("behind a byte order mark")
        << QByteArray("\xEF\xBB\xBF{\"status\": true, \"message\": \"m\"}")
        << ImageDeleteReply::Outcome::Deleted << QStringLiteral("m");
    QTest::newRow("not JSON") << QByteArray("oops") << ImageDeleteReply::Outcome::Malformed
                              << QString();
    // A reply without status is a refusal that still carries its message.
    QTest::newRow("no status") << QByteArray(R"({"message": "x"})")
                               << ImageDeleteReply::Outcome::Refused << QStringLiteral("x");
}

void UploadedImageApiTest::deleteReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(ImageDeleteReply::Outcome, outcome);
    QFETCH(QString, message);
    const auto reply = UploadedImageApi::parseDeleteReply(body);
    QCOMPARE(reply.outcome, outcome);
    QCOMPARE(reply.message, message);
}

void UploadedImageApiTest::fileSizeReadings_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("size");
    QTest::newRow("number") << QByteArray("1536") << qint64(1536);
    // A size may arrive as a number or as a string of digits; strings with letters or a minus
    // sign, and null, all give 0.
    QTest::newRow("text") << QByteArray("\"2048\"") << qint64(2048);
    QTest::newRow("beyond 32 bits") << QByteArray("\"5000000000\"") << qint64(5000000000LL);
    QTest::newRow("text with letters") << QByteArray("\"12kb\"") << qint64(0);
    QTest::newRow("negative text") << QByteArray("\"-5\"") << qint64(0);
    QTest::newRow("null") << QByteArray("null") << qint64(0);
    // Beyond the 64-bit range a size saturates instead of being cast undefined.
    const qint64 largest = std::numeric_limits<qint64>::max();
    QTest::newRow("2^63 as a number") << QByteArray("9223372036854775808") << largest;
    QTest::newRow("1e19") << QByteArray("1e19") << largest;
    QTest::newRow("-1e19") << QByteArray("-1e19") << std::numeric_limits<qint64>::min();
    QTest::newRow("1e300") << QByteArray("1e300") << largest;
    // 2^53 is exact as a double, so it arrives unchanged.
    QTest::newRow("2^53 as a number") << QByteArray("9007199254740992") << qint64(1LL << 53);
    // A text of digits is a size only while it fits in 64 bits; beyond that it is no number.
    QTest::newRow("digits of 2^63 - 1") << QByteArray("\"9223372036854775807\"") << largest;
    // One past the largest 64-bit value as digits is no number and gives 0, while the same value
    // as a JSON number clamps.
    QTest::newRow("digits of 2^63") << QByteArray("\"9223372036854775808\"") << qint64(0);
    QTest::newRow("digits beyond 64 bits") << QByteArray("\"99999999999999999999\"") << qint64(0);
}

void UploadedImageApiTest::fileSizeReadings()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, size);
    const auto reply =
        UploadedImageApi::parseListReply(listReply("{}", "[{\"file_size\": " + value + "}]"));
    QCOMPARE(reply.records.value(0).fileSize, size);
}

void UploadedImageApiTest::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Zero and negative sizes show "-".
    QTest::newRow("0") << qint64(0) << "-";
    QTest::newRow("negative") << qint64(-3) << "-";
    QTest::newRow("512") << qint64(512) << "512 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    // Below 1024 bytes the size stays in B; below 1048576 it is divided by 1024 and shown in KB
    // with two decimals.
    QTest::newRow("1024") << qint64(1024) << "1.00 KB";
    QTest::newRow("1536") << qint64(1536) << "1.50 KB";
    // 1048575 / 1024 = 1023.999, which rounds up to "1024.00 KB" rather than switching to MB.
    QTest::newRow("1048575") << qint64(1048575) << "1024.00 KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.00 MB";
    // MB is the largest unit: 5 GiB is 5368709120 / 1048576 = 5120.00 MB.
    QTest::newRow("5 GiB") << qint64(5368709120LL) << "5120.00 MB";
}

void UploadedImageApiTest::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(uploadedImageSizeText(bytes), text);
}

void UploadedImageApiTest::pageTotalText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Unlike a single size, an empty page's total shows "0 B", not "-".
    QTest::newRow("empty page") << qint64(0) << "当前页文件大小总计: 0 B";
    QTest::newRow("1023") << qint64(1023) << "当前页文件大小总计: 1023 B";
    QTest::newRow("1536") << qint64(1536) << "当前页文件大小总计: 1.50 KB";
    QTest::newRow("1048575") << qint64(1048575) << "当前页文件大小总计: 1024.00 KB";
    QTest::newRow("1048576") << qint64(1048576) << "当前页文件大小总计: 1.00 MB";
}

void UploadedImageApiTest::pageTotalText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(uploadedPageTotalText(bytes), text);
}

void UploadedImageApiTest::urlSuffix_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("suffix");
    // The suffix comes from the last path segment, with surrounding blanks trimmed and the case
    // kept.
    QTest::newRow("plain") << "https://b.example/uploads/a.png"
                           << "png";
    QTest::newRow("upper") << "https://b.example/photo.HEIC"
                           << "HEIC";
    QTest::newRow("blanks around") << "  https://b.example/x/photo.heic \n"
                                   << "heic";
    // The query is dropped before the suffix is read, so "?x=1.jpg" is ignored.
    QTest::newRow("query ignored") << "https://b.example/a.webp?x=1.jpg"
                                   << "webp";
    // Percent-encoding is decoded first, so "%2E" counts as a dot.
    QTest::newRow("encoded dot") << "https://b.example/a%2Ejpg"
                                 << "jpg";
    QTest::newRow("no suffix") << "https://b.example/uploads/a"
                               << "";
    // A dot in a folder name gives no suffix when the last segment has none.
    QTest::newRow("dot in folder") << "https://b.example/v1.2/a"
                                   << "";
    QTest::newRow("empty") << ""
                           << "";
}

void UploadedImageApiTest::urlSuffix()
{
    QFETCH(QString, url);
    QFETCH(QString, suffix);
    QCOMPARE(remoteImageSuffix(url), suffix);
}

VEXTORA_CORE_TEST_MAIN(UploadedImageApiTest)
#include "tst_uploadedimageapi.moc"
