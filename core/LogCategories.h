#pragma once
#include <QLoggingCategory>

// The program's six logging categories; every level of each is enabled.
const QLoggingCategory& lcMain();
const QLoggingCategory& lcNetwork();
const QLoggingCategory& lcUpload();
const QLoggingCategory& lcImage();
const QLoggingCategory& lcDatabase();
const QLoggingCategory& lcAuth();
