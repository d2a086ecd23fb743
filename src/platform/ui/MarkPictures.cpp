/*
 * Paints a tick or a cross onto a transparent pixmap, both marks through one function.
 */
#include "platform/ui/MarkPictures.h"

#include <QPainter>

namespace {

QPixmap Mark(int size, bool tick)
{
    QPixmap pm(size, size);
    // A new pixmap holds undefined pixels, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The coordinates are laid out on a 16 by 16 square: at size 32, k is 2 and the pen 5 wide.
    const double k = size / 16.0;
    p.setPen(QPen(tick ? QColor(0, 150, 0) : QColor(220, 0, 0), 2.5 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (tick) {
        const QPointF points[] = {{3 * k, 8.5 * k}, {6.5 * k, 12 * k}, {13 * k, 4 * k}};
        p.drawPolyline(points, 3);
    } else {
        p.drawLine(QPointF(4 * k, 4 * k), QPointF(12 * k, 12 * k));
        p.drawLine(QPointF(12 * k, 4 * k), QPointF(4 * k, 12 * k));
    }
    return pm;
}

} // namespace

QPixmap TickPicture(int size)
{
    return Mark(size, true);
}

QPixmap CrossPicture(int size)
{
    return Mark(size, false);
}
