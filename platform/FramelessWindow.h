#pragma once
// Native touches for a frameless top-level window. Only the Windows desktop needs
// them (a 1 px extended frame and a resizable border); elsewhere they do nothing.

#include <QtGui/qwindowdefs.h>

namespace platform {

// Keeps the system shadow and resize border of a window drawn without a frame.
void prepareFramelessWindow(WId windowId);

}  // namespace platform
