/*
 * Builds the two message requests on one shared base and reads their replies. The base sets the
 * path, the query, the JSON content type and the bearer token. parse sorts a body into NotJson,
 * Success or Refused, and fromData turns the "data" of a successful list reply into a page.
 * Numbers are read only through messageInt, so a missing or non-numeric value reads as 0
 * everywhere, "is_read" included.
 */
#include "account/MessageWire.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace {

constexpr char kMessagePath[] = "/api_messages.php";

// The query replaces any query on the base URL. QNetworkRequest::url returns a copy, so the URL is
// changed and then set back.
QNetworkRequest messageRequest(const QString& token, const QUrlQuery& query)
{
    QNetworkRequest request = ServiceWire::request(kMessagePath);
    QUrl url = request.url();
    url.setQuery(query);
    request.setUrl(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    ServiceWire::setBearer(request, token);
    return request;
}

}  // namespace

namespace MessageWire {

QNetworkRequest listRequest(const QString& token, int page)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("action"), QStringLiteral("list"));
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("page_size"), QString::number(kPageSize));
    return messageRequest(token, query);
}

ServicePost markReadPost(const QString& token, int messageId)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("action"), QStringLiteral("mark_read"));
    const QJsonObject body{{QStringLiteral("message_id"), messageId}};
    return {messageRequest(token, query), QJsonDocument(body).toJson(QJsonDocument::Indented)};
}

}  // namespace MessageWire

MessageReply MessageReply::parse(const QByteArray& body, const QString& refusalFallback)
{
    MessageReply reply;
    // The body goes through cleanedBody before parsing, which the login and send-code replies do
    // not do.
    const ParsedServiceBody parsed = ServiceWire::parseObject(ServiceWire::cleanedBody(body));
    if (!parsed.isObject) {
        reply.outcome = Outcome::NotJson;
        reply.failureText = parsed.parseError;
        return reply;
    }
    int code = 0;
    // Any "code" other than a readable 200, missing ones included, falls through to Refused.
    if (ServiceWire::int32Field(parsed.object, "code", code) && code == 200) {
        reply.outcome = Outcome::Success;
        // A missing or non-object "data" gives an empty object, so a success need not carry any
        // content.
        reply.data = parsed.object.value(QStringLiteral("data")).toObject();
        return reply;
    }
    reply.outcome = Outcome::Refused;
    reply.failureText = ServiceWire::stringField(parsed.object, "message", refusalFallback);
    return reply;
}

MessageListPage MessageListPage::fromData(const QJsonObject& data)
{
    MessageListPage page;
    // A missing or non-array "list" reads as an empty array.
    page.list = data.value(QStringLiteral("list")).toArray();
    const QJsonObject pagination = data.value(QStringLiteral("pagination")).toObject();
    // Pages count from 1: a page below that would send the pager to pages that cannot exist.
    page.page = qMax(1, messageInt(pagination, "page"));
    // Unlike page, totalPages and totalCount are not clamped and may be 0.
    page.totalPages = messageInt(pagination, "total_pages");
    page.totalCount = messageInt(pagination, "total_count");
    return page;
}

int messageInt(const QJsonObject& object, const char* key)
{
    int value = 0;
    ServiceWire::int32Field(object, key, value);
    return value;
}

bool isUnreadMessage(const QJsonObject& message)
{
    return messageInt(message, "is_read") == 0;
}

QJsonObject markedAsRead(QJsonObject message)
{
    // Both the flag that isUnreadMessage checks and its display text change, so they stay in step.
    message.insert(QStringLiteral("is_read"), 1);
    message.insert(QStringLiteral("is_read_text"), QStringLiteral("已读"));
    return message;
}
