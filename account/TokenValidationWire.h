#pragma once
// "/validate_token.php": is a stored token still good?

#include "account/ServiceWire.h"

struct TokenValidationReply
{
    enum class Outcome {
        Empty,     // nothing left after cleaning
        NotJson,   // not a JSON object
        NoStatus,  // "status" missing or not a bool
        Valid,
        Refused,
    };
    Outcome outcome = Outcome::Empty;
    QString token;  // a replacement token; empty when none came
    // A replacement token came with a control character and was left out (token is empty).
    bool tokenUnfit = false;
    bool hasUserId = false;
    int userId = 0;
    bool hasUnreadCount = false;
    int unreadCount = 0;
    QString message;     // the refusal text
    QString parseError;  // NotJson: the parser's message and offset
    int parseErrorOffset = 0;
    QString excerpt;  // the cleaned body as it may be logged
};

// Body "token=…&pcguid=…&pcname=…"; the identifier is cut to 80 characters.
ServicePost tokenValidationPost(const QString& token, const QString& computerId,
                                const QString& hostName);
// Byte order marks and control bytes in front of the JSON are tolerated.
TokenValidationReply parseTokenValidationReply(const QByteArray& body);
