#pragma once
// "/verify_code.php": log in with the e-mailed code.

#include "account/ServiceWire.h"

struct LoginReply
{
    enum class Outcome {
        // Not a JSON object, "status" missing or not a bool, or a success without a token:
        // logging in with an empty token would send empty tokens from then on.
        Unusable,
        LoggedIn,
        Refused,
        // A success whose token holds a control character: it could never ride in the
        // "Authorization" header, and a CR or LF there would add headers of the service's own.
        TokenUnfit,
    };
    Outcome outcome = Outcome::Unusable;
    QString message;  // shown in both outcomes
    QString token;
    int userId = 0;
};

// Body "email=…&code=…&pcguid=…&pcname=…"; the identifier is cut to 80 characters.
ServicePost loginPost(const QString& email, const QString& code, const QString& computerId,
                      const QString& hostName);
// The body is read as it came, without cleaning.
LoginReply parseLoginReply(const QByteArray& body);
