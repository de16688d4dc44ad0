#pragma once
// What every request to the web service shares: the request itself (address, time-out,
// headers), form and JSON bodies, and the reading of a reply body. Each subject adds its own
// endpoint file (builder + parser) on top of this one.

#include "core/FormBody.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>

// A request with the body to post.
struct ServicePost
{
    QNetworkRequest request;
    QByteArray body;
};

// A reply body read as a JSON object.
struct ParsedServiceBody
{
    bool isObject = false;
    QJsonObject object;
    QString parseError;  // the parser's message when it is no object
    int parseErrorOffset = 0;
};

namespace ServiceWire {

// Token validation and login send the per-computer identifier cut to this length.
constexpr int kShortComputerIdChars = 80;

// Every request gives up after this long without progress and then ends with a network error,
// so a service that accepts the connection and never answers cannot hold a form for ever.
constexpr int kTransferTimeoutMs = 30000;
int transferTimeoutMs();
// Tests shorten the time-out; 0 or less restores the default.
void setTransferTimeoutMs(int ms);

// serviceUrl(path) with the transfer time-out; no body type yet.
QNetworkRequest request(const char* path);
// POST of formBody(fields), Content-Type "application/x-www-form-urlencoded".
ServicePost formPost(const char* path, const FormFields& fields);
// POST of a JSON object, Content-Type "application/json".
ServicePost jsonPost(const char* path, const QJsonObject& body);
// Adds "Authorization: Bearer <token>"; a token that does not fit in a header is left out.
void setBearer(QNetworkRequest& request, const QString& token);
// A text of the service fits in a header value only without control characters (C0 and DEL):
// a CR or LF would end the header and start one of the service's choosing.
bool fitsInHeader(const QString& text);

// HEAD of the base address itself, marked "network_check"; only its network error matters.
QNetworkRequest reachabilityProbe();

// Removes byte order marks and control bytes in front of the JSON (CR, LF and TAB end the
// removal), then trims white space at both ends.
QByteArray cleanedBody(const QByteArray& body);
ParsedServiceBody parseObject(const QByteArray& body);

// At most the first 200 characters of a body for the log, with every token value masked.
QString logExcerpt(const QByteArray& body);

// Optional fields, taken only when they have the expected JSON type.
bool boolField(const QJsonObject& object, const char* key, bool& value);
QString stringField(const QJsonObject& object, const char* key, const QString& fallback = {});
// A JSON number truncated to a 32-bit integer.
bool int32Field(const QJsonObject& object, const char* key, int& value);
// The id of a record: a JSON number that is a whole number from 1 to 2^31-1. Anything else (a
// fraction, a text, null, 0, a negative or wider number) reads as 0, as a missing id does, so
// no action is ever sent for an id the service did not really give.
int recordId(const QJsonObject& object, const char* key);

}  // namespace ServiceWire
