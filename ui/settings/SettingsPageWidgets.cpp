/*
 * Builds the recurring pieces of the settings tabs: a scroll-bar style, a scroll area, spin boxes,
 * two-widget rows and a check box stacked over a hint, plus two helpers that pick combo items by
 * data or by text. Each widget builder parents its result to the given parent. The row layout has
 * no parent, so the caller must add it to a layout or widget.
 */
#include "ui/settings/SettingsPageWidgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QVariant>

QString settingsScrollBarStyle()
{
    return QStringLiteral(
        "QScrollBar:vertical {   background: transparent;   width: 8px;   margin: 0;}"
        "QScrollBar::handle:vertical {   background: #c1c1c1;   min-height: 30px;   border-radius: 4px;}"
        "QScrollBar::handle:vertical:hover {   background: #a8a8a8;}"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {   height: 0px;}"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {   background: transparent;}");
}

QScrollArea* createSettingsScrollArea(QWidget* parent, const QString& styleSheet)
{
    auto* area = new QScrollArea(parent);
    // The content widget follows the viewport's size, so with the horizontal bar off it is
    // narrowed to fit rather than scrolled.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(styleSheet);
    return area;
}

QSpinBox* createSettingsSpinBox(QWidget* parent, int minimum, int maximum, int value,
                                const QString& suffix)
{
    auto* spin = new QSpinBox(parent);
    // The range is set before the value, so the value is checked against the new range and not the
    // default 0 to 99; setting 500 first would clamp it to 99.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setSuffix(suffix);
    return spin;
}

QHBoxLayout* createSettingsRow(QWidget* first, QWidget* second)
{
    // Created without a parent; ownership passes when the caller adds it to a layout.
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(first);
    row->addWidget(second);
    return row;
}

bool selectComboItemByData(QComboBox* combo, const QVariant& value)
{
    for (int i = 0; i < combo->count(); ++i) {
        // The first matching item wins, so a later item with equal data is never selected.
        if (combo->itemData(i, Qt::UserRole) == value) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

bool selectComboItemByText(QComboBox* combo, const QString& text)
{
    // The match is exact and case-sensitive, so "Ftp" does not find "FTP".
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
    return index >= 0;
}

QWidget* createCheckBoxWithHint(QWidget* parent, QWidget* checkBox, const QString& hint)
{
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Reparenting makes holder the owner, so the check box is deleted along with it.
    checkBox->setParent(holder);
    column->addWidget(checkBox);
    auto* hintLabel = new QLabel(hint, holder);
    hintLabel->setStyleSheet(QStringLiteral("color: #888888; font-size: 11px;"));
    hintLabel->setWordWrap(true);
    column->addWidget(hintLabel);
    return holder;
}
