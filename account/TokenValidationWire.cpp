/*
 * Builds the token-check request and turns its reply into a single TokenValidationReply outcome.
 * The checks run in this order: empty body, not an object, no boolean status, refusal, acceptance.
 */
#include "account/TokenValidationWire.h"

using namespace ServiceWire;

ServicePost tokenValidationPost(const QString& token, const QString& computerId,
                                const QString& hostName)
{
    return formPost("/validate_token.php",
                    {{"token", token},
                     {"pcguid", computerId.left(kShortComputerIdChars)},
                     {"pcname", hostName}});
}

TokenValidationReply parseTokenValidationReply(const QByteArray& body)
{
    TokenValidationReply reply;
    const QByteArray cleaned = cleanedBody(body);
    // The excerpt is taken from the cleaned body before any check, so every outcome, Empty
    // included, carries a text that may be logged.
    reply.excerpt = logExcerpt(cleaned);
    if (cleaned.isEmpty())
        return reply;
    const ParsedServiceBody parsed = parseObject(cleaned);
    if (!parsed.isObject) {
        reply.outcome = TokenValidationReply::Outcome::NotJson;
        reply.parseError = parsed.parseError;
        reply.parseErrorOffset = parsed.parseErrorOffset;
        return reply;
    }
    bool status = false;
    if (!boolField(parsed.object, "status", status)) {
        reply.outcome = TokenValidationReply::Outcome::NoStatus;
        return reply;
    }
    if (!status) {
        reply.outcome = TokenValidationReply::Outcome::Refused;
        reply.message = stringField(parsed.object, "message", QStringLiteral("令牌验证失败"));
        return reply;
    }
    reply.outcome = TokenValidationReply::Outcome::Valid;
    reply.token = stringField(parsed.object, "token");
    // An unfit replacement token is dropped and flagged, but the reply still counts as Valid.
    if (!fitsInHeader(reply.token)) {
        reply.token.clear();
        reply.tokenUnfit = true;
    }
    // A missing or non-number field leaves its flag false and its value 0; a number is truncated
    // and wrapped as int32Field() does.
    reply.hasUserId = int32Field(parsed.object, "user_id", reply.userId);
    reply.hasUnreadCount = int32Field(parsed.object, "unread_message_count", reply.unreadCount);
    return reply;
}
