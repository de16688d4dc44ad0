#include "account/MessageRichText.h"

QString messageDetailRichText(const QString& typeText, const QString& createdAt,
                              const QString& content)
{
    // The time's span keeps its white space: the three ideographic spaces set it apart from
    // the type, which rich text would otherwise fold into one blank.
    static const QString kTemplate =
        QStringLiteral("<div style='font-family: Arial, sans-serif;'>"
                       "<div style='margin-bottom: 20px;'>"
                       "<span style='font-size: 14px; color: #6b7280;'>"
                       "<b style='color: #374151;'>类型:</b> %1</span>"
                       "<span style='font-size: 14px; color: #6b7280; white-space: pre-wrap;'>"
                       "\u3000\u3000\u3000<b style='color: #374151;'>时间: </b> %2</span>"
                       "</div>"
                       "<hr style='border: none; border-top: 1px solid #e5e7eb; margin: 20px 0;'/>"
                       "<div style='font-size: 14px; color: #4b5563; line-height: 1.6;'>%3</div>"
                       "</div>");
    QString body = content;
    body.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    // One pass over the three markers: a "%1" inside a message stays as it is.
    return kTemplate.arg(typeText.toHtmlEscaped(), createdAt.toHtmlEscaped(), body);
}
