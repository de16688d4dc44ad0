#pragma once
// "/api_messages.php": one page of the message list, and marking one message read. Both
// requests carry the login token as a bearer token and the JSON content type; both replies
// are {"code": 200, "message": ..., "data": ...}.

#include "account/ServiceWire.h"

#include <QJsonArray>

namespace MessageWire {

constexpr int kPageSize = 10;

// GET ?action=list&type=0&page=N&page_size=10
QNetworkRequest listRequest(const QString& token, int page);
// POST ?action=mark_read with {"message_id": id} in QJsonDocument's indented form.
ServicePost markReadPost(const QString& token, int messageId);

}  // namespace MessageWire

// A list or mark-read reply. Only a JSON number 200 in "code" counts as success; "200" as a
// text is a refusal like any other code.
struct MessageReply
{
    enum class Outcome { Success, NotJson, Refused };

    Outcome outcome = Outcome::NotJson;
    // NotJson: the parser's message. Refused: the reply's "message", else the caller's fallback.
    QString failureText;
    QJsonObject data;  // the reply's "data" on success

    bool succeeded() const { return outcome == Outcome::Success; }

    static MessageReply parse(const QByteArray& body, const QString& refusalFallback);
};

// One page of the list from a successful list reply's "data"; a missing or non-numeric
// number reads as 0, and a page number below 1 as 1.
struct MessageListPage
{
    QJsonArray list;
    int page = 0;
    int totalPages = 0;
    int totalCount = 0;

    static MessageListPage fromData(const QJsonObject& data);
};

// A member of a reply or a message as a 32-bit integer; 0 when missing or not a number.
int messageInt(const QJsonObject& object, const char* key);

// Unread unless "is_read" is a non-zero number: missing, text and true all read as unread.
bool isUnreadMessage(const QJsonObject& message);

// The stored copy of a message once the service has marked it read.
QJsonObject markedAsRead(QJsonObject message);
