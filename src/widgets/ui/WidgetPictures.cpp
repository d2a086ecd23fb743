/*
 * Paints each picture with shapes and text in a local function, and hands it out through a public
 * accessor that keeps the result. The two digit strips share one routine and differ in colour
 * alone, so a glyph index fits both. Painting waits for the first request, which must come after
 * the application object exists, because QPixmap needs it.
 */
#include "widgets/ui/WidgetPictures.h"

#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace WidgetPictures {

namespace {

// Makes a 15 x 340 strip: 17 cells of 20 pixels, glyph i starting at y = 20 * i. Callers cut
// glyphs by that rule, so the order and the cell height must stay in step with them.
QPixmap DrawStrip(const QColor &wheel, const QColor &ink)
{
    QPixmap pm(DigitWidth, GlyphCount * DigitHeight);
    pm.fill(wheel);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    // If the named font is absent, the hint asks Qt for another monospaced one.
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(DigitHeight - 5);
    f.setBold(true);
    p.setFont(f);
    const char glyphs[] = "0123456789ABCDEF";
    for (int i = 0; i < GlyphCount; ++i) {
        const QRect cell(0, i * DigitHeight, DigitWidth, DigitHeight);
        // A wheel's curvature: darker towards the glyph's top and bottom edge.
        QLinearGradient g(cell.topLeft(), cell.bottomLeft());
        g.setColorAt(0, wheel.darker(220));
        // Between 0.3 and 0.7 of the height the colour is flat, about rows 6 to 13 of 20; outside
        // it fades to under half brightness.
        g.setColorAt(0.3, wheel);
        g.setColorAt(0.7, wheel);
        g.setColorAt(1, wheel.darker(220));
        p.fillRect(cell, g);
        // Cell 16 stays empty as the blank; index 16 of glyphs is the string's terminator, not a
        // character to draw.
        if (i < 16) {
            p.setPen(ink);
            p.drawText(cell, Qt::AlignCenter, QString(QLatin1Char(glyphs[i])));
        }
        // A lighter right edge parts neighbouring wheels when cells stand side by side.
        p.setPen(wheel.lighter(160));
        p.drawLine(cell.topRight(), cell.bottomRight());
    }
    return pm;
}

QPixmap DrawELflow()
{
    QPixmap pm(42, 36);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The flow body with its pipe fittings along the bottom.
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(170, 170, 175));
    // The half-pixel coordinates centre a one-pixel pen on whole pixels, which keeps the edges
    // sharp under antialiasing.
    p.drawRect(QRectF(0.5, 27.5, 41, 6));
    p.setBrush(QColor(120, 120, 125));
    p.drawRect(QRectF(4.5, 25.5, 33, 10));
    // The electronics housing, blue as such controllers are, with a small window and a plug.
    QLinearGradient g(0, 2, 0, 25);
    g.setColorAt(0, QColor(70, 110, 200));
    g.setColorAt(1, QColor(25, 50, 120));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(7.5, 2.5, 27, 23), 2, 2);
    p.setBrush(QColor(220, 230, 240));
    p.drawRect(QRectF(11.5, 6.5, 19, 6));
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.drawLine(QPointF(13, 9.5), QPointF(29, 9.5));
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(QPointF(21, 19), 3.5, 3.5);
    // Flow arrow on the body.
    p.setPen(QPen(Qt::white, 1.2));
    p.drawLine(QPointF(9, 30.5), QPointF(33, 30.5));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(33, 28), QPointF(37, 30.5), QPointF(33, 33)}));
    return pm;
}

// Compares names exactly, case included; an unknown one gets a null pixmap instead of the empty 32
// x 32 canvas.
QPixmap DrawGlyph(const QByteArray &name)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (name == "START") {
        p.setPen(QPen(QColor(0, 90, 0), 1.5));
        p.setBrush(QColor(30, 170, 40));
        p.drawPolygon(QPolygonF({QPointF(8, 4), QPointF(27, 16), QPointF(8, 28)}));
    } else if (name == "STOP") {
        p.setPen(QPen(QColor(110, 0, 0), 1.5));
        p.setBrush(QColor(210, 30, 30));
        p.drawRoundedRect(QRectF(6, 6, 20, 20), 2, 2);
    } else if (name == "SAVEF") {
        // A floppy disk: body, metal shutter, label.
        p.setPen(QPen(QColor(20, 20, 60), 1.2));
        p.setBrush(QColor(40, 60, 140));
        QPainterPath body;
        body.moveTo(4, 4);
        body.lineTo(24, 4);
        body.lineTo(28, 8);
        body.lineTo(28, 28);
        body.lineTo(4, 28);
        body.closeSubpath();
        p.drawPath(body);
        p.setBrush(QColor(190, 190, 200));
        p.drawRect(QRectF(9, 4, 13, 9));
        p.setBrush(QColor(40, 60, 140));
        p.drawRect(QRectF(17, 5.5, 3, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 16, 18, 12));
        p.setPen(QPen(QColor(120, 120, 120), 1));
        p.drawLine(QPointF(9, 20), QPointF(23, 20));
        p.drawLine(QPointF(9, 24), QPointF(23, 24));
    } else if (name == "ABANDON") {
        // A crossed-out document: the recording thrown away.
        p.setPen(QPen(QColor(80, 80, 80), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 3, 16, 22));
        p.setPen(QPen(QColor(150, 150, 150), 1));
        for (int y = 8; y <= 20; y += 4)
            p.drawLine(QPointF(10, y), QPointF(20, y));
        // The cross comes last so that it lies over the page and its text lines.
        p.setPen(QPen(QColor(200, 20, 20), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 11), QPointF(27, 29));
        p.drawLine(QPointF(27, 11), QPointF(9, 29));
    } else {
        return QPixmap();
    }
    return pm;
}

} // namespace

const QPixmap &Digits()
{
    static const QPixmap pm = DrawStrip(QColor(20, 20, 20), QColor(245, 245, 245));
    return pm;
}

const QPixmap &RedDigits()
{
    static const QPixmap pm = DrawStrip(QColor(190, 20, 20), QColor(250, 250, 250));
    return pm;
}

const QPixmap &ELflow()
{
    static const QPixmap pm = DrawELflow();
    return pm;
}

const QPixmap &Glyph(const char *name)
{
    static QHash<QByteArray, QPixmap> cache;
    const QByteArray key(name);
    auto it = cache.find(key);
    // A null result for an unknown name is cached as well, so it is not tried again.
    if (it == cache.end())
        it = cache.insert(key, DrawGlyph(key));
    return *it;
}

} // namespace WidgetPictures
