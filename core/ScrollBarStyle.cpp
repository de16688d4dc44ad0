/*
 * Builds one Qt style sheet that gives vertical and horizontal scroll bars the same look: an
 * 8-pixel transparent track, a grey handle that darkens on hover, and no arrow buttons.
 */
#include "core/ScrollBarStyle.h"

QString scrollBarStyleSheet()
{
    // A 4px radius is half the 8px bar thickness, so the handle ends are fully round; add-line and
    // sub-line sized 0px remove the arrow buttons.
    return QStringLiteral(
        "QScrollBar:vertical {   background: transparent;   width: 8px;   margin: 0;}"
        "QScrollBar::handle:vertical {   background: #c1c1c1;   min-height: 30px;   border-radius: 4px;}"
        "QScrollBar::handle:vertical:hover {   background: #a8a8a8;}"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {   height: 0px;}"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {   background: transparent;}"
        "QScrollBar:horizontal {   background: transparent;   height: 8px;   margin: 0;}"
        "QScrollBar::handle:horizontal {   background: #c1c1c1;   min-width: 30px;   border-radius: 4px;}"
        "QScrollBar::handle:horizontal:hover {   background: #a8a8a8;}"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal {   width: 0px;}"
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal {   background: transparent;}");
}
