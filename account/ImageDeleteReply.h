#pragma once
#include <QString>

// What one deletion reply says, read from its body.
struct ImageDeleteReply
{
    enum class Outcome {
        Deleted,  // "status" true
        EmptyBody,
        Malformed,  // not a JSON object
        Refused,    // "status" false
    };

    Outcome outcome = Outcome::Malformed;
    QString message;
    bool tokenRejected = false;
    // The reply re-serialised as indented JSON, for the log of a refusal.
    QString indentedJson;
};
