#pragma once
#include <QString>

// Thin, borderless scroll bars for the whole application; in force until the window loads
// its own style sheet, and kept when that sheet cannot be read.
QString scrollBarStyleSheet();
