/*
 * Draws a text as seven-segment digits in a box with a caption under it. The setters store a value
 * and ask for a repaint; caption and columns also decide sizeHint, so their setters report new
 * geometry too. At each paint Layout splits the text into cells, which share the box width evenly
 * and so grow narrower when the text needs more cells than there are columns. Each cell's
 * character is turned into a bit mask that picks the lit or unlit colour for its seven polygons.
 */
#include "platform/ui/LedNumber.h"

#include <QPainter>
#include <QPolygonF>

TLEDNumber::TLEDNumber(QWidget *parent) : QWidget(parent)
{
    // Fixed both ways, so layouts take the size from sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TLEDNumber::SetText(const QString &text)
{
    if (text == FText)
        return;
    FText = text;
    update();
}

void TLEDNumber::SetCaption(const QString &caption)
{
    FCaption = caption;
    updateGeometry();
    update();
}

void TLEDNumber::SetColumns(int columns)
{
    // At least one column, so that Layout gives a cell even for an empty text and paintEvent can
    // divide by their number.
    FColumns = std::max(1, columns);
    updateGeometry();
    update();
}

void TLEDNumber::SetLitColor(const QColor &c)
{
    FLitColor = c;
    update();
}

void TLEDNumber::SetOffColor(const QColor &c)
{
    FOffColor = c;
    update();
}

void TLEDNumber::SetBackColor(const QColor &c)
{
    FBackColor = c;
    update();
}

QSize TLEDNumber::sizeHint() const
{
    const int captionH = FCaption.isEmpty() ? 0 : fontMetrics().height() + 2;
    // The text has no say in the size: 4 columns without a caption ask for 4 * 18 + 8 = 80 by 34.
    return QSize(std::max(FColumns * 18 + 8, fontMetrics().horizontalAdvance(FCaption) + 4), 34 + captionH);
}

QSize TLEDNumber::minimumSizeHint() const
{
    return sizeHint();
}

// "1.5" in 4 columns becomes blank, blank, "1" with its point lit, "5".
QList<TLEDNumber::TCell> TLEDNumber::Layout(const QString &text, int columns)
{
    QList<TCell> cells;
    for (QChar c : text) {
        if ((c == '.' || c == ',') ) {
            // A digit holds one point only: in "1..5" the second point gets a blank cell of its
            // own.
            if (!cells.isEmpty() && !cells.last().Point)
                cells.last().Point = true;
            else
                cells.append(TCell{QChar(' '), true}); // a leading point, as in ".5"
            continue;
        }
        cells.append(TCell{c, false});
    }
    // Blanks go in front, which keeps the number at the right edge.
    while (cells.size() < columns)
        cells.prepend(TCell{QChar(' '), false});
    return cells;
}

namespace {

// Segments a..g: top, upper right, lower right, bottom, lower left, upper left, middle.
unsigned SegmentsOf(QChar c)
{
    // Bit 0 is segment a and bit 6 is g, the order of segs in paintEvent: '1' sets bits 1 and 2,
    // the two right-hand bars. Characters not listed light nothing.
    switch (c.unicode()) {
    case '0': return 0b0111111;
    case '1': return 0b0000110;
    case '2': return 0b1011011;
    case '3': return 0b1001111;
    case '4': return 0b1100110;
    case '5': return 0b1101101;
    case '6': return 0b1111101;
    case '7': return 0b0000111;
    case '8': return 0b1111111;
    case '9': return 0b1101111;
    case '-': return 0b1000000;
    case 'E': case 'e': return 0b1111001;
    default: return 0;
    }
}

// x, y is the left tip on the bar's centre line; the ends taper at 45 degrees so that neighbouring
// bars meet in a mitre.
QPolygonF Horizontal(double x, double y, double len, double t)
{
    return QPolygonF({QPointF(x, y), QPointF(x + t / 2, y - t / 2), QPointF(x + len - t / 2, y - t / 2),
                      QPointF(x + len, y), QPointF(x + len - t / 2, y + t / 2), QPointF(x + t / 2, y + t / 2)});
}

// The same bar running down from its upper tip.
QPolygonF Vertical(double x, double y, double len, double t)
{
    return QPolygonF({QPointF(x, y), QPointF(x + t / 2, y + t / 2), QPointF(x + t / 2, y + len - t / 2),
                      QPointF(x, y + len), QPointF(x - t / 2, y + len - t / 2), QPointF(x - t / 2, y + t / 2)});
}

} // namespace

void TLEDNumber::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const int captionH = FCaption.isEmpty() ? 0 : fontMetrics().height() + 2;
    const QRectF box(0, 0, width(), height() - captionH);
    p.fillRect(box, FBackColor);

    const QList<TCell> cells = Layout(FText, FColumns);
    const int n = int(cells.size());
    const double margin = 4;
    const double cellW = (box.width() - 2 * margin) / n;
    const double digitH = box.height() - 2 * margin;
    const double digitW = std::min(cellW * 0.72, digitH * 0.55);
    // At 80 by 34 with four cells, cellW is 18 and digitH 26, so digitW is 12.96 and the bars are
    // about 2.6 thick.
    const double t = std::max(1.5, std::min(digitW, digitH / 2) / 5);
    for (int i = 0; i < n; ++i) {
        const double x0 = margin + i * cellW + (cellW - digitW) / 2 - t / 2;
        const double y0 = margin + t / 2;
        // Centre lines run from y0 to y0 + 2 * half, which keeps the outer bars' thickness inside
        // digitH.
        const double half = (digitH - t) / 2;
        const QPolygonF segs[7] = {
            Horizontal(x0, y0, digitW, t),                 // a
            Vertical(x0 + digitW, y0, half, t),            // b
            Vertical(x0 + digitW, y0 + half, half, t),     // c
            Horizontal(x0, y0 + 2 * half, digitW, t),      // d
            Vertical(x0, y0 + half, half, t),              // e
            Vertical(x0, y0, half, t),                     // f
            Horizontal(x0, y0 + half, digitW, t),          // g
        };
        const unsigned on = SegmentsOf(cells[i].Char);
        p.setPen(Qt::NoPen);
        for (int s = 0; s < 7; ++s) {
            p.setBrush((on >> s) & 1 ? FLitColor : FOffColor);
            p.drawPolygon(segs[s]);
        }
        // The point sits in the gap after its digit and is large enough to be read at a glance:
        // "10.00" and "1000" must not look alike on a narrow display.
        const double gap = cellW - digitW;
        const double r = std::max(1.6, std::min(t * 0.8, gap * 0.45));
        p.setBrush(cells[i].Point ? FLitColor : FOffColor);
        // The x works out to margin + (i + 1) * cellW, the border between this cell and the next.
        p.drawEllipse(QPointF(x0 + t / 2 + digitW + gap / 2, y0 + 2 * half), r, r);
    }
    if (captionH) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRectF(0, box.height() + 1, width(), captionH), Qt::AlignHCenter | Qt::AlignTop, FCaption);
    }
}
