#pragma once
#include <QString>

// The detail pane's rich text for one message. The content is the service's own markup and is
// kept as such, its line breaks turned into <br/>, but for tables that would take the window
// long to lay out (nested too deep, cells spanning too much); the type text and the creation time are
// plain texts and are escaped, so that a "<" in them cannot open a tag of its own.
QString messageDetailRichText(const QString& typeText, const QString& createdAt,
                              const QString& content);
