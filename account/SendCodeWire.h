#pragma once
// "/send_verification.php": e-mail a six-digit login code.

#include "account/ServiceWire.h"

struct SendCodeReply
{
    enum class Outcome {
        Unusable,  // not a JSON object, or "status" missing or not a bool
        Sent,
        Refused,
    };
    Outcome outcome = Outcome::Unusable;
    QString message;  // the refusal text
};

// Body "email=…&pcname=…&pcguid=…" with the identifier whole.
ServicePost sendCodePost(const QString& email, const QString& hostName, const QString& computerId);
SendCodeReply parseSendCodeReply(const QByteArray& body);
