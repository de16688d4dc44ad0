#pragma once
// Small builders the tabs of the settings page share.

#include <QString>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QScrollArea;
class QSpinBox;
class QVariant;
class QWidget;

// Thin vertical scroll bars of the settings page's scroll areas.
QString settingsScrollBarStyle();

// A frameless scroll area that resizes its content and never scrolls sideways.
QScrollArea* createSettingsScrollArea(QWidget* parent, const QString& styleSheet);

QSpinBox* createSettingsSpinBox(QWidget* parent, int minimum, int maximum, int value,
                                const QString& suffix = QString());

// A borderless row layout holding the given widgets left to right.
QHBoxLayout* createSettingsRow(QWidget* first, QWidget* second);

// Selects the item whose user-role data equals value exactly; no match leaves the selection.
// Returns whether an item matched.
bool selectComboItemByData(QComboBox* combo, const QVariant& value);
// The same by item text.
bool selectComboItemByText(QComboBox* combo, const QString& text);

// A check box without text above a small grey hint, as one form-row field.
QWidget* createCheckBoxWithHint(QWidget* parent, QWidget* checkBox, const QString& hint);
