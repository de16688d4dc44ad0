/*
 * Paints the 28 x 28 message icon into a pixmap filled white, then draws either the envelope SVG
 * from the resources or, if that resource is absent, a 2-pixel blue circle inset 4 pixels.
 */
#include "account/window/MessageIconPixmap.h"

#include <QFile>
#include <QPainter>
#include <QPen>
#include <QSvgRenderer>

QPixmap createMessageIconPixmap()
{
    static const QString kEnvelope = QStringLiteral(":/icons/envelope-blue.svg");
    QPixmap pixmap(28, 28);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (QFile::exists(kEnvelope)) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QSvgRenderer renderer(kEnvelope);
        // With no bounds given, render stretches the SVG over the painter's whole 28 x 28 area.
        renderer.render(&painter);
    } else {
        painter.setPen(QPen(QColor(QStringLiteral("#3b82f6")), 2));
        painter.drawEllipse(QRect(4, 4, 20, 20));
    }
    return pixmap;
}
