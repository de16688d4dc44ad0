#pragma once
// The body of an "application/x-www-form-urlencoded" POST, shared by every request to the
// web service: the account endpoints and the upload record.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Form fields in the order they are sent: name and clear-text value.
using FormFields = QList<QPair<QByteArray, QString>>;

// Each value fully percent-encoded (UTF-8; only letters, digits and "-._~" stay), so "+"
// arrives as "+" at a service that reads "+" as a space; names are sent as given; fields
// joined by "&".
QByteArray formBody(const FormFields& fields);
