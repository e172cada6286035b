/*
 * Draws the device indicator images with QPainter instead of loading them, so each is sharp at
 * whatever size is asked for. Every drawing function works in a fixed square of 32 by 32 units,
 * and paint scales that square to the pixmap over a transparent background. DeviceIcons returns
 * three device pictures and then three state overlays. The overlays are drawn in the lower right
 * quarter so that they sit on top of a device icon.
 */
#include "terminal/ui/deviceicons.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

// Paints on a transparent square in a 32-unit coordinate system.
QPixmap paint(int size, const std::function<void(QPainter &)> &draw)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The factor size/32 makes the 32-unit drawings fill the pixmap; for example, size 24 gives a
    // factor of 0.75, so the point at 32 lands at pixel 24.
    p.scale(size / 32.0, size / 32.0);
    draw(p);
    return pm;
}

void terminal(QPainter &p)
{
    // A fuel dispenser: body with a display, a hose and a nozzle.
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(QColor(220, 60, 40));
    p.drawRoundedRect(QRectF(5, 3, 15, 26), 2, 2);
    p.setBrush(QColor(200, 235, 255));
    p.drawRect(QRectF(8, 6, 9, 7));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(3, 28, 19, 2));
    QPainterPath hose;
    hose.moveTo(20, 10);
    hose.cubicTo(28, 10, 28, 22, 25, 24);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(30, 30, 30), 2));
    p.drawPath(hose);
    p.setBrush(QColor(30, 30, 30));
    p.drawRect(QRectF(23, 6, 4, 5));
}

void modem(QPainter &p)
{
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(QColor(90, 110, 140));
    p.drawRoundedRect(QRectF(4, 14, 24, 13), 2, 2);
    p.drawLine(QPointF(22, 14), QPointF(25, 3));
    p.setBrush(QColor(80, 220, 80));
    p.drawEllipse(QPointF(9, 21), 1.8, 1.8);
    p.drawEllipse(QPointF(15, 21), 1.8, 1.8);
}

void cardReader(QPainter &p)
{
    // A card half inside a reader.
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(QColor(60, 120, 210));
    p.drawRoundedRect(QRectF(7, 2, 18, 22), 2, 2);
    p.setBrush(QColor(240, 200, 60));
    p.drawRect(QRectF(10, 6, 6, 5));
    p.setBrush(QColor(70, 70, 70));
    p.drawRoundedRect(QRectF(3, 17, 26, 13), 2, 2);
    p.setPen(QPen(QColor(20, 20, 20), 2));
    p.drawLine(QPointF(7, 19), QPointF(25, 19));
}

// The round background shared by the busy and error overlays is a circle 15 units across in the
// lower right corner, outlined in white so it stands apart from the icon beneath.
void badge(QPainter &p, const QColor &fill)
{
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(fill);
    p.drawEllipse(QRectF(16, 16, 15, 15));
}

void busy(QPainter &p)
{
    // A clock: the device is at work.
    badge(p, QColor(30, 110, 220));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(23.5, 23.5), QPointF(23.5, 18.5));
    p.drawLine(QPointF(23.5, 23.5), QPointF(27, 25.5));
}

// Unlike the busy and error overlays, this one uses no badge; it is a yellow triangle with an
// exclamation mark made of a line and a dot.
void warning(QPainter &p)
{
    QPainterPath tri;
    tri.moveTo(23.5, 14.5);
    tri.lineTo(31.5, 30.5);
    tri.lineTo(15.5, 30.5);
    tri.closeSubpath();
    p.setPen(QPen(QColor(90, 60, 0), 1.2));
    p.setBrush(QColor(250, 200, 20));
    p.drawPath(tri);
    p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(23.5, 19.5), QPointF(23.5, 25));
    p.drawPoint(QPointF(23.5, 28.2));
}

void error(QPainter &p)
{
    badge(p, QColor(215, 25, 25));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(27, 27));
    p.drawLine(QPointF(27, 20), QPointF(20, 27));
}

}  // namespace

// The order of this list is the numbering that TDeviceController's image constants rely on
// (terminal 0, card reader 2). TDeviceManager takes the last three entries as the state overlays,
// so any new device image must go before them.
QList<QPixmap> DeviceIcons(int Size)
{
    return {paint(Size, terminal), paint(Size, modem),   paint(Size, cardReader),
            paint(Size, busy),     paint(Size, warning), paint(Size, error)};
}
