/*
 * Builds every request sent to the web service and reads every reply it gets back. request() sets
 * the address and the shared time-out, and formPost() and jsonPost() add a body and its content
 * type. setBearer() adds the token header only after fitsInHeader() accepts the token. A reply
 * body goes through cleanedBody() before parseObject(), and the typed field readers then take
 * values from the object, leaving the caller's default when the JSON type differs.
 */
#include "account/ServiceWire.h"

#include "core/ServiceUrl.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

// A function-local static that starts at the default on first use; setTransferTimeoutMs() writes
// through this reference, and only requests built afterwards get the new value.
int& configuredTimeoutMs()
{
    static int ms = ServiceWire::kTransferTimeoutMs;
    return ms;
}

bool isByteOrderMarkByte(unsigned char byte)
{
    // Each of the three UTF-8 byte order mark bytes counts on its own, so a leading run of them is
    // skipped whatever their order or number.
    return byte == 0xEF || byte == 0xBB || byte == 0xBF;
}

bool endsCleaning(unsigned char byte)
{
    // Printable ASCII and every byte above 0x7F end the skipping, except the three mark bytes,
    // which isByteOrderMarkByte() rules out first.
    return byte > 0x1F || byte == '\r' || byte == '\n' || byte == '\t';
}

constexpr int kLogExcerptChars = 200;

}  // namespace

namespace ServiceWire {

int transferTimeoutMs()
{
    return configuredTimeoutMs();
}

void setTransferTimeoutMs(int ms)
{
    configuredTimeoutMs() = ms > 0 ? ms : kTransferTimeoutMs;
}

QNetworkRequest request(const char* path)
{
    QNetworkRequest request{QUrl(serviceUrl(path))};
    request.setTransferTimeout(transferTimeoutMs());
    return request;
}

ServicePost formPost(const char* path, const FormFields& fields)
{
    ServicePost post{request(path), formBody(fields)};
    post.request.setHeader(QNetworkRequest::ContentTypeHeader,
                           QByteArrayLiteral("application/x-www-form-urlencoded"));
    return post;
}

ServicePost jsonPost(const char* path, const QJsonObject& body)
{
    ServicePost post{request(path), QJsonDocument(body).toJson(QJsonDocument::Compact)};
    post.request.setHeader(QNetworkRequest::ContentTypeHeader,
                           QByteArrayLiteral("application/json"));
    return post;
}

void setBearer(QNetworkRequest& request, const QString& token)
{
    if (!fitsInHeader(token))
        return;
    request.setRawHeader(QByteArrayLiteral("Authorization"),
                         QStringLiteral("Bearer %1").arg(token).toUtf8());
}

bool fitsInHeader(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

QNetworkRequest reachabilityProbe()
{
    QNetworkRequest probe = request("");
    probe.setAttribute(QNetworkRequest::User, QStringLiteral("network_check"));
    return probe;
}

QByteArray cleanedBody(const QByteArray& body)
{
    // Example: the bytes EF BB BF 01 20 7B stop at index 4, the space, and trimmed() then drops
    // that space, so the result starts at the brace.
    int start = 0;
    while (start < body.size()) {
        const auto byte = static_cast<unsigned char>(body.at(start));
        if (!isByteOrderMarkByte(byte) && endsCleaning(byte))
            break;
        ++start;
    }
    return body.mid(start).trimmed();
}

ParsedServiceBody parseObject(const QByteArray& body)
{
    ParsedServiceBody parsed;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Valid JSON that is an array or a scalar also fails here, and gets the fixed text "not an
    // object" instead of a parser message.
    parsed.isObject = error.error == QJsonParseError::NoError && document.isObject();
    if (parsed.isObject) {
        parsed.object = document.object();
    } else {
        parsed.parseError = error.error == QJsonParseError::NoError
            ? QStringLiteral("not an object")
            : error.errorString();
        parsed.parseErrorOffset = error.offset;
    }
    return parsed;
}

QString logExcerpt(const QByteArray& body)
{
    // Masked before cutting, so a token that straddles the cut is masked as well.
    static const QRegularExpression tokenValue(
        QStringLiteral("(\"[^\"]*token[^\"]*\"\\s*:\\s*\")[^\"]*(\"?)"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = QString::fromUtf8(body);
    // The pattern keeps the quoted key (any key that contains "token", in any case) and the
    // opening quote of its value. It replaces the value up to the next quote with ***, and it
    // keeps a closing quote when there is one, so a value cut off at the end of the body is masked
    // as well.
    text.replace(tokenValue, QStringLiteral("\\1***\\2"));
    return text.left(kLogExcerptChars);
}

bool boolField(const QJsonObject& object, const char* key, bool& value)
{
    const QJsonValue field = object.value(QLatin1String(key));
    if (!field.isBool())
        return false;
    value = field.toBool();
    return true;
}

QString stringField(const QJsonObject& object, const char* key, const QString& fallback)
{
    const QJsonValue field = object.value(QLatin1String(key));
    return field.isString() ? field.toString() : fallback;
}

bool int32Field(const QJsonObject& object, const char* key, int& value)
{
    const QJsonValue field = object.value(QLatin1String(key));
    if (!field.isDouble())
        return false;
    const double number = std::trunc(field.toDouble());
    // Beyond 64 bits the low 32 are meaningless anyway; such numbers read as 0.
    const qint64 wide = std::fabs(number) < 9.2e18 ? static_cast<qint64>(number) : 0;
    // Example: 4294967297 fits in 64 bits and keeps only its low 32 bits, which give 1; 3000000000
    // wraps to -1294967296; -1.7 truncates to -1.
    value = static_cast<int>(static_cast<quint32>(wide));
    return true;
}

int recordId(const QJsonObject& object, const char* key)
{
    const QJsonValue field = object.value(QLatin1String(key));
    if (!field.isDouble())
        return 0;
    const double number = field.toDouble();
    const bool whole = std::trunc(number) == number;
    return whole && number >= 1 && number <= std::numeric_limits<int>::max() ? int(number) : 0;
}

}  // namespace ServiceWire
