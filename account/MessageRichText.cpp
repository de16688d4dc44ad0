#include "account/MessageRichText.h"

#include <QRegularExpression>

namespace {

// Laying out tables costs the window far more than their length says, so the service's markup
// gets tables it can lay out in about a second at most, their content kept:
// - every level of tables nested in tables takes about four times as long: a message of a few
//   hundred characters nested twenty deep stands the window still for minutes, and one left
//   unclosed hundreds deep ends the program. Tables below this depth lose their structure;
constexpr int kDeepestTable = 4;
// - every column or row a cell spans is laid out as one: a page of cells spanning 99999
//   columns took minutes. Wider spans are narrowed to this.
constexpr int kWidestSpan = 10;

QString withSpansNarrowed(const QString& cellTag)
{
    static const QRegularExpression span(
        QStringLiteral("((?:col|row)span\\s*=\\s*)(\"[^\"]*\"|'[^']*'|[^\\s>]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString tag = cellTag;
    qsizetype from = 0;
    QRegularExpressionMatch match;
    while ((match = span.match(tag, from)).hasMatch()) {
        QString value = match.captured(2);
        if (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
            value = value.mid(1, value.size() - 2);
        bool number = false;
        const qlonglong given = value.trimmed().toLongLong(&number);
        const qlonglong narrowed = number ? qBound(1LL, given, qlonglong(kWidestSpan)) : 1;
        const QString replacement = match.captured(1) + QString::number(narrowed);
        tag.replace(match.capturedStart(), match.capturedLength(), replacement);
        from = match.capturedStart() + replacement.size();
    }
    return tag;
}

QString withTablesTamed(const QString& html)
{
    static const QRegularExpression tableTag(
        QStringLiteral("<\\s*(/?)\\s*(table|tr|td|th|thead|tbody|tfoot|caption|colgroup|col)"
                       "(?![a-z0-9])[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    QString tamed;
    qsizetype copiedUpTo = 0;
    int depth = 0;  // tables opened and not yet closed, the dropped ones included
    for (auto match = tableTag.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch tag = match.next();
        const bool closing = !tag.capturedView(1).isEmpty();
        const QString name = tag.captured(2).toLower();
        if (name == QLatin1String("table") && !closing)
            ++depth;
        const bool tooDeep = depth > kDeepestTable;
        if (name == QLatin1String("table") && closing && depth > 0)
            --depth;
        const bool cell = !closing && (name == QLatin1String("td") || name == QLatin1String("th"));
        if (!tooDeep && !cell)
            continue;
        tamed += QStringView(html).mid(copiedUpTo, tag.capturedStart() - copiedUpTo);
        if (!tooDeep)
            tamed += withSpansNarrowed(tag.captured(0));
        copiedUpTo = tag.capturedEnd();
    }
    tamed += QStringView(html).mid(copiedUpTo);
    return tamed;
}

}  // namespace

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
    QString body = withTablesTamed(content);
    body.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    // One pass over the three markers: a "%1" inside a message stays as it is.
    return kTemplate.arg(typeText.toHtmlEscaped(), createdAt.toHtmlEscaped(), body);
}
