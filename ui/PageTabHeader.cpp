/*
 * Builds the tab header row of a page. addPageTabHeader appends a fixed-height white bar, with its
 * own horizontal layout, to the page's vertical layout and returns that layout. addHeaderTabButton
 * then appends checkable buttons to it, so the header must exist first: each button takes its
 * parent from the header layout's widget.
 */
#include "ui/PageTabHeader.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

QHBoxLayout* addPageTabHeader(QVBoxLayout* pageLayout)
{
    auto* header = new QWidget(pageLayout->parentWidget());
    header->setFixedHeight(50);
    header->setStyleSheet(
        QStringLiteral("background-color: #ffffff; border-bottom: 1px solid #e5e7eb;"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 0, 20, 0);
    headerLayout->setSpacing(0);
    pageLayout->addWidget(header);
    return headerLayout;
}

QPushButton* addHeaderTabButton(QHBoxLayout* headerLayout, const QString& text, int index,
                                const QString& styleSheet)
{
    auto* button = new QPushButton(text, headerLayout->parentWidget());
    button->setCheckable(true);
    button->setFixedHeight(50);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("tabIndex", index);
    button->setStyleSheet(styleSheet);
    headerLayout->addWidget(button);
    return button;
}
