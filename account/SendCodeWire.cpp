/*
 * Builds the form post that asks the service to e-mail a login code and reads its reply. Unlike
 * the login post, this one sends the computer identifier uncut.
 */
#include "account/SendCodeWire.h"

using namespace ServiceWire;

ServicePost sendCodePost(const QString& email, const QString& hostName, const QString& computerId)
{
    return formPost("/send_verification.php",
                    {{"email", email}, {"pcname", hostName}, {"pcguid", computerId}});
}

SendCodeReply parseSendCodeReply(const QByteArray& body)
{
    SendCodeReply reply;
    const ParsedServiceBody parsed = parseObject(body);
    bool status = false;
    // Anything other than a bool "status" returns the reply as default-constructed, with no
    // message.
    if (!parsed.isObject || !boolField(parsed.object, "status", status))
        return reply;
    reply.outcome = status ? SendCodeReply::Outcome::Sent : SendCodeReply::Outcome::Refused;
    if (!status)
        reply.message =
            stringField(parsed.object, "message", QStringLiteral("验证码发送失败，请稍后重试！"));
    return reply;
}
