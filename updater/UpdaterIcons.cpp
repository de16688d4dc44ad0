/*
 * Paints the updater's icons into square transparent pixmaps with antialiasing, using two shared
 * helpers. One draws a blue disc with a radial gradient and a darker outline. The other draws an
 * arrow as a shaft plus an open V head, using whatever pen the caller set. trayIcon draws a
 * 64-pixel disc with a thick white arrow. busyIcon draws a 48-pixel disc, a dashed inner ring, an
 * arrow, an arc and two dots, all turned about the centre by the given angle.
 */
#include "updater/UpdaterIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

QPixmap transparentPixmap(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void paintBlueDisc(QPainter& painter, const QRectF& rect, qreal penWidth)
{
    const QPointF centre = rect.center();
    // The disc sits in the middle of its pixmap; the gradient reaches the pixmap's edge.
    QRadialGradient gradient(centre, centre.x());
    gradient.setColorAt(0, QColor(QStringLiteral("#3b82f6")));
    gradient.setColorAt(1, QColor(QStringLiteral("#1d4ed8")));
    painter.setBrush(gradient);
    painter.setPen(QPen(QColor(QStringLiteral("#1e40af")), penWidth));
    painter.drawEllipse(rect);
}

void paintArrow(QPainter& painter, const QPointF& tip, const QPointF& tail, qreal headWidth,
                qreal headDrop)
{
    painter.drawLine(tip, tail);
    QPainterPath head;
    // The head opens downward from the tip. Tip (32,14) with width 10 and drop 10 draws (22,24) to
    // (32,14) to (42,24).
    head.moveTo(tip.x() - headWidth, tip.y() + headDrop);
    head.lineTo(tip);
    head.lineTo(tip.x() + headWidth, tip.y() + headDrop);
    painter.drawPath(head);
}

}  // namespace

QPixmap UpdaterIcons::trayIcon()
{
    QPixmap pixmap = transparentPixmap(64);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBlueDisc(painter, QRectF(4, 4, 56, 56), 2);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    paintArrow(painter, QPointF(32, 14), QPointF(32, 42), 10, 10);
    return pixmap;
}

QPixmap UpdaterIcons::busyIcon(int rotationAngle)
{
    QPixmap pixmap = transparentPixmap(48);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translating to the centre, rotating and translating back turns the drawing about (24,24)
    // instead of the top-left corner.
    painter.translate(24, 24);
    painter.rotate(rotationAngle);
    painter.translate(-24, -24);

    paintBlueDisc(painter, QRectF(4, 4, 40, 40), 1.5);

    painter.setPen(QPen(QColor(QStringLiteral("#93c5fd")), 2, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(10, 10, 28, 28));

    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    paintArrow(painter, QPointF(24, 10), QPointF(24, 30), 6, 6);
    // Qt angles are in sixteenths of a degree: the arc runs counter-clockwise from 200° through
    // 340°, across the lower part of the circle under the arrow.
    painter.drawArc(QRectF(12, 16, 24, 24), 200 * 16, 140 * 16);

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Two filled white dots near the bottom, drawn without an outline.
    painter.drawEllipse(QRectF(14, 34, 5, 5));
    painter.drawEllipse(QRectF(29, 34, 5, 5));
    return pixmap;
}
