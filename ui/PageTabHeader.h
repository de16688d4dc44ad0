#pragma once
// The header row of tab buttons at the top of the about page and of the settings page.

#include <QString>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// A white header row, 50 px high, appended to the page's layout; returns the row's layout.
QHBoxLayout* addPageTabHeader(QVBoxLayout* pageLayout);

// A checkable tab button, 50 px high with the pointing-hand cursor and its index in the
// dynamic property "tabIndex", appended to the header row. The caller connects its click.
QPushButton* addHeaderTabButton(QHBoxLayout* headerLayout, const QString& text, int index,
                                const QString& styleSheet);
