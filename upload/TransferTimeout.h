#pragma once
#include <QString>

class QNetworkReply;

// How long an object-store request may go without moving a byte, in either direction,
// before it is given up as a failed attempt: a server that accepts and then falls silent,
// stops reading the body or never ends its reply would otherwise hold the upload, and the
// run's upload slot, for ever. An upload that keeps moving is never cut, however long.
constexpr int UploadInactivityLimitMs = 60000;

// The reason a finished attempt with a network error failed. The network stack ends a
// request past its inactivity limit as "cancelled", which would hide what happened; the
// uploaders' own cancellations never get here, as they forget their requests first.
QString attemptErrorText(const QNetworkReply* reply, int inactivityLimitMs);
