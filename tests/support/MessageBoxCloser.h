#pragma once
// Closes modal message boxes as soon as they show and records their title and text, so a
// window test can drive code that asks or reports through QMessageBox.
//
//   MessageBoxCloser boxes;                          // answers OK (or Yes) from now on
//   boxes.setAnswer(QMessageBox::No);                // question boxes get No
//   ... code under test ...
//   QTRY_COMPARE(boxes.count(), 1);
//   QCOMPARE(boxes.last().title, QStringLiteral("登录失败"));
//
// It looks every 20 ms while the event loop runs (a modal box runs its own loop, so it is
// seen there too) and clicks the answer button, or the box's first button when it has none.
#include <QPushButton>
#include <QApplication>
#include <QImage>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

class MessageBoxCloser : public QObject
{
public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool hasParent = false;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        Qt::TextFormat textFormat = Qt::AutoText;
        QImage picture;  // the box as it was drawn
    };

    explicit MessageBoxCloser(QMessageBox::StandardButton answer = QMessageBox::Yes)
        : chosenAnswer(answer)
    {
        connect(&poll, &QTimer::timeout, this, [this] { closeVisibleBoxes(); });
        poll.start(20);
    }

    void setAnswer(QMessageBox::StandardButton answer) { chosenAnswer = answer; }

    int count() const { return seen.size(); }
    const QList<Box>& boxes() const { return seen; }
    Box last() const { return seen.isEmpty() ? Box{} : seen.last(); }
    // "title / text" of every box so far, for failure messages.
    QString summary() const
    {
        QStringList lines;
        for (const Box& box : seen)
            lines << box.title + QStringLiteral(" / ") + box.text;
        return lines.join(QStringLiteral("; "));
    }
    int countTitled(const QString& title) const
    {
        int n = 0;
        for (const Box& box : seen)
            n += box.title == title ? 1 : 0;
        return n;
    }
    void clear() { seen.clear(); }

private:
    void closeVisibleBoxes()
    {
        const auto widgets = QApplication::topLevelWidgets();
        for (QWidget* widget : widgets) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            seen.append({box->windowTitle(), box->text(), box->icon(),
                         box->parentWidget() != nullptr, box->standardButton(box->defaultButton()),
                         box->textFormat(), box->grab().toImage()});
            QAbstractButton* button = box->button(chosenAnswer);
            if (!button)
                button = box->button(QMessageBox::Ok);
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().first();
            if (button)
                button->click();
            else
                box->reject();
        }
    }

    QTimer poll;
    QMessageBox::StandardButton chosenAnswer;
    QList<Box> seen;
};
