/*
 * Builds the login form post and reads its reply into a LoginReply that starts as Unusable. The
 * reply moves to Refused, TokenUnfit or LoggedIn only when each earlier check passes: the body is
 * a JSON object, "status" is a bool, and a success carries a non-empty token that fits in a
 * header.
 */
#include "account/LoginWire.h"

using namespace ServiceWire;

ServicePost loginPost(const QString& email, const QString& code, const QString& computerId,
                      const QString& hostName)
{
    return formPost("/verify_code.php",
                    {{"email", email},
                     {"code", code},
                     {"pcguid", computerId.left(kShortComputerIdChars)},
                     {"pcname", hostName}});
}

LoginReply parseLoginReply(const QByteArray& body)
{
    LoginReply reply;
    const ParsedServiceBody parsed = parseObject(body);
    bool status = false;
    // A body that is not an object, or whose "status" is missing or not a bool, returns the
    // default Unusable reply with an empty message.
    if (!parsed.isObject || !boolField(parsed.object, "status", status))
        return reply;
    if (!status) {
        reply.outcome = LoginReply::Outcome::Refused;
        reply.message = stringField(parsed.object, "message", QStringLiteral("验证码验证失败"));
        return reply;
    }
    reply.token = stringField(parsed.object, "token");
    if (reply.token.isEmpty())
        return reply;
    // The token is checked before LoggedIn is set, so a TokenUnfit reply never carries the token.
    if (!fitsInHeader(reply.token)) {
        reply.token.clear();
        reply.outcome = LoginReply::Outcome::TokenUnfit;
        return reply;
    }
    reply.outcome = LoginReply::Outcome::LoggedIn;
    reply.message = stringField(parsed.object, "message", QStringLiteral("验证码验证成功"));
    // "user_id" is optional: if it is missing or not a 32-bit number, userId stays 0.
    int32Field(parsed.object, "user_id", reply.userId);
    return reply;
}
