#pragma once
#include <QMessageBox>
#include <QString>

class QWidget;

// A modal box with an Ok button whose text comes from the web service. The service's texts
// are plain messages; a box takes a text that holds markup for rich text and reads what the
// markup names (an <img> of a FIFO would freeze the window, a local picture would be drawn),
// so the text is shown as written.
void showServiceTextBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                        const QString& text);
