/*
 * Builds the list and delete requests of the uploaded-images page and reads their replies. Both
 * parsers clean and parse the body through ServiceWire. A refusal's message goes to
 * isTokenRejection(), so the caller can tell a login that no longer counts from other errors. List
 * records are read one by one. readFileSize() accepts the size as a JSON number or as a digit
 * string, and saturatedInt64() keeps the number-to-integer conversion defined.
 */
#include "account/UploadedImageApi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <limits>

namespace {

UploadedImageRecord readRecord(const QJsonObject& object)
{
    UploadedImageRecord record;
    // A missing, fractional or out-of-range id reads as 0, as recordId() rules.
    record.id = ServiceWire::recordId(object, "id");
    record.imageUrl = object.value(QLatin1String("image_url")).toString();
    record.fileSize = UploadedImageApi::readFileSize(object.value(QLatin1String("file_size")));
    record.uploadTime = object.value(QLatin1String("upload_time")).toString();
    record.uploadMethod = object.value(QLatin1String("upload_method")).toString();
    return record;
}

}  // namespace

ServicePost UploadedImageApi::listPost(const QString& token, int page, int perPage)
{
    return ServiceWire::formPost("/get_image_list.php",
                                 {{"token", token},
                                  {"page", QString::number(page)},
                                  {"per_page", QString::number(perPage)}});
}

UploadedImageListReply UploadedImageApi::parseListReply(const QByteArray& body)
{
    UploadedImageListReply reply;
    const ParsedServiceBody parsed = ServiceWire::parseObject(ServiceWire::cleanedBody(body));
    // A body that is not a JSON object keeps the default Malformed outcome.
    if (!parsed.isObject)
        return reply;
    const QJsonObject& root = parsed.object;
    // A missing or non-boolean status reads as false, so it is reported as a refusal, possibly
    // with an empty message.
    if (!root.value(QLatin1String("status")).toBool()) {
        reply.outcome = UploadedImageListReply::Outcome::Refused;
        reply.message = root.value(QLatin1String("message")).toString();
        reply.tokenRejected = isTokenRejection(reply.message);
        return reply;
    }
    const QJsonObject pagination = root.value(QLatin1String("pagination")).toObject();
    const double totalPages = pagination.value(QLatin1String("total_pages")).toDouble();
    // A missing total_pages reads as 0 and passes. A negative count, or one above MaxTotalPages,
    // leaves the reply Malformed and no records are read.
    if (totalPages < 0 || totalPages > MaxTotalPages)
        return reply;
    reply.outcome = UploadedImageListReply::Outcome::Page;
    reply.total = pagination.value(QLatin1String("total")).toInt();
    reply.totalPages = int(totalPages);
    // Pages count from 1; without pagination the page stays 0 and the next refresh asks for 1.
    if (root.value(QLatin1String("pagination")).isObject())
        reply.currentPage = qMax(1, pagination.value(QLatin1String("current_page")).toInt());
    // When data is missing or is not an array there are no records. An element that is not an
    // object gives a record with every field at its default.
    for (const QJsonValue& element : root.value(QLatin1String("data")).toArray())
        reply.records.append(readRecord(element.toObject()));
    return reply;
}

ServicePost UploadedImageApi::deletePost(const QString& token, const QList<int>& ids)
{
    QStringList idTexts;
    for (int id : ids)
        idTexts.append(QString::number(id));
    // Example: the ids 3 and 17 give "3,17"; an empty list sends an empty ids value.
    return ServiceWire::formPost("/delete_image_logs.php",
                                 {{"token", token}, {"ids", idTexts.join(QLatin1Char(','))}});
}

ImageDeleteReply UploadedImageApi::parseDeleteReply(const QByteArray& body)
{
    ImageDeleteReply reply;
    const QByteArray cleaned = ServiceWire::cleanedBody(body);
    if (cleaned.isEmpty()) {
        reply.outcome = ImageDeleteReply::Outcome::EmptyBody;
        return reply;
    }
    const ParsedServiceBody parsed = ServiceWire::parseObject(cleaned);
    // A non-empty body that is not a JSON object keeps the reply's default outcome.
    if (!parsed.isObject)
        return reply;
    const QJsonObject& root = parsed.object;
    // The message is read before the status, so a Deleted reply also carries the service's text.
    reply.message = root.value(QLatin1String("message")).toString();
    if (root.value(QLatin1String("status")).toBool()) {
        reply.outcome = ImageDeleteReply::Outcome::Deleted;
        return reply;
    }
    reply.outcome = ImageDeleteReply::Outcome::Refused;
    reply.tokenRejected = isTokenRejection(reply.message);
    // Only a refusal keeps the whole reply, written out again with indentation.
    reply.indentedJson = QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return reply;
}

bool UploadedImageApi::isTokenRejection(const QString& message)
{
    for (const char* word : {"令牌无效", "已过期", "封禁"}) {
        // A plain substring test: any one of the three texts anywhere in the message is enough.
        if (message.contains(QString::fromUtf8(word)))
            return true;
    }
    return false;
}

qint64 UploadedImageApi::readFileSize(const QJsonValue& value)
{
    if (value.isDouble())
        return saturatedInt64(value.toDouble());
    const QString text = value.toString();
    // A bool, null, array or object gives an empty toString() and therefore reads as 0.
    if (text.isEmpty())
        return 0;
    // A sign, a space or a decimal point makes the string unreadable: "-5", " 5" and "1.5" all
    // read as 0.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const qint64 size = text.toLongLong(&ok);
    // Only digits, so the one way to fail is a number beyond 64 bits: no size can be read.
    return ok ? size : 0;
}

qint64 UploadedImageApi::saturatedInt64(double number)
{
    // Converting a double outside the 64-bit range is undefined: clamped before the cast.
    constexpr double kTwoToThe63 = 9223372036854775808.0;
    // Example: 1e30 gives the largest qint64. Exactly 2^63 is already out of range and is clamped,
    // while -2^63 can be represented and goes on to the cast.
    if (number >= kTwoToThe63)
        return std::numeric_limits<qint64>::max();
    if (number < -kTwoToThe63)
        return std::numeric_limits<qint64>::min();
    return qint64(number);
}
