#include "account/window/ServiceText.h"

#include <QLabel>
#include <QTextDocument>

namespace {

const QChar kEllipsis(0x2026);

// How many code units of text to keep so that, with "…", it is length characters long. A
// character outside the basic plane is two code units: it is kept whole or not at all.
qsizetype keptLength(const QString& text, int length)
{
    qsizetype kept = qMax(0, length - 1);
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return kept;
}

}  // namespace

QString ServiceText::shortened(const QString& text, int length)
{
    // Many short lines take as much room as a long text: a box of them would reach past the
    // screen, its button with it.
    qsizetype lineEnd = -1;
    for (int line = 0; line < kShownLines; ++line) {
        lineEnd = text.indexOf(QLatin1Char('\n'), lineEnd + 1);
        if (lineEnd < 0 || lineEnd >= length)
            break;
    }
    if (lineEnd >= 0 && lineEnd < length && lineEnd + 1 < text.size())
        return text.left(lineEnd) + QLatin1Char('\n') + kEllipsis;
    if (text.size() <= length)
        return text;
    return text.left(keptLength(text, length)) + kEllipsis;
}

QString ServiceText::shortenedMarkup(const QString& html, int length)
{
    if (html.size() <= length)
        return html;
    qsizetype kept = keptLength(html, length);
    // A tag cut in two would take the "…" and whatever follows into its attributes.
    const qsizetype tag = html.lastIndexOf(QLatin1Char('<'), kept - 1);
    if (tag >= 0 && html.lastIndexOf(QLatin1Char('>'), kept - 1) < tag)
        kept = tag;
    // An entity cut in two would show as its first letters.
    constexpr qsizetype kLongestEntity = 10;
    const qsizetype entity = html.lastIndexOf(QLatin1Char('&'), kept - 1);
    if (entity >= 0 && kept - entity <= kLongestEntity
        && html.lastIndexOf(QLatin1Char(';'), kept - 1) < entity)
        kept = entity;
    return html.left(kept) + kEllipsis;
}

void ServiceText::show(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(shortened(text));
    // With no minimum width of its own, a label asks its layout for the width of its longest
    // line (its longest word when it wraps); the window grows to that, and a few thousand
    // characters make it wider than any screen and slow to paint. The label then shows what
    // fits.
    if (label->minimumWidth() == 0)
        label->setMinimumWidth(1);
}

QString ServiceText::toolTip(const QString& text)
{
    // A tool tip is rich text when it looks like markup, and plain text otherwise. Markup is
    // escaped inside a paragraph of ours, which shows every character as written; "pre-wrap"
    // keeps the text's own line breaks and blanks.
    const QString shown = shortened(text);
    if (!Qt::mightBeRichText(shown))
        return shown;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + shown.toHtmlEscaped()
        + QStringLiteral("</p>");
}

void ServiceText::showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                          const QString& words, const QString& frame)
{
    QMessageBox box(icon, title, frame.arg(shortened(words)), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
