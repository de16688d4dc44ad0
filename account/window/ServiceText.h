#pragma once
#include <QMessageBox>
#include <QString>

class QLabel;
class QWidget;

// Shows the service's words: every text that comes from the web service, from a URL it
// gave, or from a network error (which carries the service's HTTP reason phrase).
//
// As written: a label, a box or a tool tip takes a text that looks like markup for rich
// text and reads what the markup names, on the GUI thread (an <img> of a FIFO freezes the
// window, a local picture is drawn). Labels and boxes get the text as plain text; a tool
// tip, which has no text format of its own, gets it escaped inside markup of ours.
//
// Cut: laying out a text of megabytes stands the window still for minutes. Only the first
// kShownLength characters, and no more than kShownLines lines, are shown, ending with "…";
// the whole text stays where it is kept (the reply, the row, the saved login).
class ServiceText
{
public:
    static constexpr int kShownLength = 2000;
    static constexpr int kShownLines = 30;
    // A name the service gives something, such as a version, shown among other words.
    static constexpr int kShownNameLength = 100;
    // Markup the service writes as such (a message's content) is shown as rich text, and
    // more of it: its tags take room that shows nothing.
    static constexpr int kShownMarkupLength = 20000;

    // text, cut to length characters (the first length - 1 and "…"), or after its first
    // kShownLines lines.
    static QString shortened(const QString& text, int length = kShownLength);

    static QString shortenedName(const QString& name) { return shortened(name, kShownNameLength); }

    // Markup cut like a text, never inside a tag or an entity; the elements left open
    // close at the end.
    static QString shortenedMarkup(const QString& html, int length = kShownMarkupLength);

    // label shows text as plain text, cut. A long text may not set the label's minimum
    // width, which would widen its window without end.
    static void show(QLabel* label, const QString& text);

    // A tool tip that shows text as written, cut.
    static QString toolTip(const QString& text);

    // A modal box with an Ok button showing words as plain text, cut. frame is the program's
    // own text around them, "%1" standing for the words.
    static void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                        const QString& words, const QString& frame = QStringLiteral("%1"));
};
