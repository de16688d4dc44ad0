/*
 * Gives a frameless Windows window a one-pixel DWM frame and a thick-frame style, which keep its
 * shadow and resize border. On other platforms the call does nothing.
 */
#include "platform/FramelessWindow.h"

#ifdef Q_OS_WIN
#include <windows.h>
#include <dwmapi.h>
#endif

namespace platform {

void prepareFramelessWindow(WId windowId)
{
#ifdef Q_OS_WIN
    HWND hwnd = reinterpret_cast<HWND>(windowId);
    const MARGINS margins = {1, 1, 1, 1};
    DwmExtendFrameIntoClientArea(hwnd, &margins);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    SetWindowLongPtrW(hwnd, GWL_STYLE, style | WS_THICKFRAME);
    // SWP_FRAMECHANGED makes the style change take effect without moving, sizing or reordering the
    // window.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
#else
    Q_UNUSED(windowId);
#endif
}

}  // namespace platform
