/*
 * Prints a grid in two steps: Measure turns the style and the texts into one TLayout in the
 * device's pixels, and PaintPage draws each page from it. PageCount and Paint both go through
 * Measure, which also sets the device's page layout, so that is done before the painter starts.
 * Column widths come from all printed rows, not from one page's, so the columns stand at the same
 * place on each page. The grid is held by reference and read again while painting, so it must
 * outlive the printer and not change during a call.
 */
#include "platform/ui/GridPrinter.h"

#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/StringGridModel.h"
#include "platform/ui/PrintFont.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

// A cell on paper keeps to its row: line breaks become blanks.
static QString OneLine(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

// The header, title and footer bands are in page pixels, while the table's widths and row height
// are taken before Scale; code that mixes the two must multiply by Scale, as the row count does.
struct TGridPrinter::TLayout
{
    double Dpi = 72;
    QRectF Area;              // the printable area, painter coordinates
    QFont Body, Bold, Head, Foot;
    QList<double> Widths;     // per printed column, unscaled
    double TableWidth = 0;    // unscaled
    double Scale = 1;         // the table's scale to fit the width
    double RowHeight = 0;     // unscaled
    double HeaderHeight = 0;  // the page header band
    double TitleHeight = 0;
    double FooterHeight = 0;
    double TableTop = 0;
    int RowsPerPage = 1;
    double Mm(double mm) const { return mm * Dpi / 25.4; }
};

// The last row is capped at the grid's own: asking for 50 in a grid of 11 rows, titles included,
// gives 10. A result below 1 means no pages.
TGridPrinter::TGridPrinter(const TStringGridModel &grid, QList<int> columns, int lastRow, TGridPageStyle style)
    : FGrid(grid), FColumns(std::move(columns)), FLastRow(std::min(lastRow, grid.RowCount() - 1)),
      FStyle(std::move(style))
{
}

TGridPrinter::TLayout TGridPrinter::Measure(QPagedPaintDevice &device) const
{
    QPageLayout page = device.pageLayout();
    page.setOrientation(FStyle.Orientation);
    // Margins are read in the layout's current unit, so points must be set before them.
    page.setUnits(QPageLayout::Point);
    page.setMargins(FStyle.MarginsPt);
    device.setPageLayout(page);

    TLayout l;
    l.Dpi = device.logicalDpiY();
    const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
    l.Area = QRectF(0, 0, paint.width(), paint.height());
    l.Body = PrintFont(FStyle.Family);
    l.Body.setPointSize(FStyle.BodyPointSize);
    l.Bold = l.Body;
    l.Bold.setBold(true);
    l.Head = PrintFont(FStyle.Family);
    l.Head.setPointSize(FStyle.HeaderPointSize);
    l.Head.setBold(true);
    l.Foot = PrintFont(FStyle.Family);
    l.Foot.setPointSize(FStyle.FooterPointSize);
    const QFontMetricsF body(l.Body, &device), bold(l.Bold, &device), head(l.Head, &device), foot(l.Foot, &device);

    const double spacing = l.Mm(1.0); // column spacing
    for (int c : FColumns) {
        // The title is measured in bold and the body in the plain face, as each is drawn. Line
        // breaks are blanked here as in drawRow, else the measured and drawn texts would differ.
        double w = bold.horizontalAdvance(OneLine(FGrid.Cells(c, 0)));
        for (int r = 1; r <= FLastRow; ++r)
            w = std::max(w, body.horizontalAdvance(OneLine(FGrid.Cells(c, r))));
        l.Widths << w + 2 * spacing;
        l.TableWidth += w + 2 * spacing;
    }
    // Shrinks but never enlarges: 1500 pixels of table on 1000 of paper give 2/3, a table of 600
    // keeps 1.
    l.Scale = l.TableWidth > l.Area.width() && l.TableWidth > 0 ? l.Area.width() / l.TableWidth : 1.0;
    l.RowHeight = std::max(body.lineSpacing(), bold.lineSpacing()) * 1.3;
    if (FStyle.FramedHeader)
        l.HeaderHeight = l.Mm(12); // the frame, 0.5 mm inside it above and below
    else if (!FStyle.Header.isEmpty())
        l.HeaderHeight = head.lineSpacing() + l.Mm(3);
    l.TitleHeight = FStyle.Title.isEmpty() ? 0 : body.lineSpacing() + l.Mm(3);
    const bool footer = !FStyle.Footer.isEmpty() || !FStyle.PageNumber.isEmpty() || FStyle.DateTimeBottomLeft;
    l.FooterHeight = footer ? foot.lineSpacing() + l.Mm(2) : 0;
    l.TableTop = l.HeaderHeight + l.TitleHeight;
    // With 1000 pixels of height, 100 above the table, 50 of footer and rows of 20 at scale 0.5,
    // 850 / 10 - 1 gives 84 body rows. At least one row is kept, which also keeps PageCount from
    // dividing by zero.
    const double rows = (l.Area.height() - l.TableTop - l.FooterHeight) / (l.RowHeight * l.Scale) - 1; // less the titles
    l.RowsPerPage = std::max(1, int(std::floor(rows)));
    return l;
}

int TGridPrinter::PageCount(QPagedPaintDevice &device)
{
    if (FLastRow < 1 || FColumns.isEmpty())
        return 0;
    const TLayout l = Measure(device);
    // Rounds up: 85 rows at 84 a page give (85 + 83) / 84 = 2 pages.
    return (FLastRow + l.RowsPerPage - 1) / l.RowsPerPage;
}

bool TGridPrinter::Paint(QPagedPaintDevice &device, int fromPage, int toPage)
{
    const int pages = PageCount(device);
    if (pages == 0)
        return false;
    const TLayout l = Measure(device);
    fromPage = std::max(1, fromPage);
    toPage = toPage <= 0 ? pages : std::min(toPage, pages);
    if (fromPage > toPage)
        return false;
    QPainter p;
    if (!p.begin(&device))
        return false;
    for (int page = fromPage; page <= toPage; ++page) {
        // The painter's start opens the first page, so a new one is needed only between pages.
        if (page > fromPage)
            device.newPage();
        // At 84 rows a page, page 2 starts at row 85 and ends at 168 or at the last row, whichever
        // comes first.
        const int first = 1 + (page - 1) * l.RowsPerPage;
        PaintPage(p, l, page, pages, first, std::min(FLastRow, first + l.RowsPerPage - 1));
    }
    p.end();
    return true;
}

static QColor ArgbColor(quint32 argb)
{
    // fromRgba keeps the alpha byte, which the QColor constructor from a QRgb ignores.
    return QColor::fromRgba(argb);
}

void TGridPrinter::PaintPage(QPainter &p, const TLayout &l, int page, int pages, int firstRow, int lastRow) const
{
    const double printedWidth = l.TableWidth * l.Scale;
    const double left = (l.Area.width() - printedWidth) / 2; // centred
    p.setPen(Qt::black);

    // The page header.
    if (FStyle.FramedHeader) {
        const QRectF frame(left, l.Mm(0.5), printedWidth, l.HeaderHeight - l.Mm(1.0));
        p.setPen(QPen(Qt::black, l.Mm(0.2)));
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame);
        p.setFont(l.Head);
        p.drawText(QRectF(frame.left(), frame.top() + l.Mm(1.0), frame.width(), frame.height() - l.Mm(1.0)),
                   Qt::AlignHCenter | Qt::AlignTop, FStyle.Header);
    } else if (!FStyle.Header.isEmpty()) {
        p.setFont(l.Head);
        p.drawText(QRectF(0, 0, l.Area.width(), l.HeaderHeight), Qt::AlignHCenter | Qt::AlignTop, FStyle.Header);
    }
    if (!FStyle.Title.isEmpty()) {
        p.setFont(l.Body);
        p.drawText(QRectF(0, l.HeaderHeight, l.Area.width(), l.TitleHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                   FStyle.Title);
    }

    // The table: the titles row on every page, then this page's rows.
    p.save();
    // Moving before scaling keeps left and TableTop in page pixels; the other order would shrink
    // them too.
    p.translate(left, l.TableTop);
    p.scale(l.Scale, l.Scale);
    const double pad = l.Mm(1.0);
    auto drawRow = [&](int row, double y, bool titles) {
        double x = 0;
        for (int i = 0; i < FColumns.size(); ++i) {
            const int c = FColumns[i];
            const QRectF cell(x, y, l.Widths[i], l.RowHeight);
            // Zero stands for no colour: no fill behind the cell, black for its text. The titles
            // row ignores the grid's colours.
            const quint32 back = titles ? 0xFFE0E0E0u : FGrid.CellColor(c, row);
            if (back != 0)
                p.fillRect(cell, ArgbColor(back));
            const quint32 fore = titles ? 0 : FGrid.FontColor(c, row);
            p.setPen(fore != 0 ? ArgbColor(fore) : QColor(Qt::black));
            p.setFont(titles ? l.Bold : l.Body);
            p.drawText(cell.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter, OneLine(FGrid.Cells(c, row)));
            x += l.Widths[i];
        }
    };
    drawRow(0, 0, true);
    p.setPen(QPen(Qt::black, l.Mm(0.15)));
    p.drawLine(QPointF(0, l.RowHeight), QPointF(l.TableWidth, l.RowHeight));
    double y = l.RowHeight;
    for (int r = firstRow; r <= lastRow; ++r, y += l.RowHeight)
        drawRow(r, y, false);
    p.restore();

    // The footer.
    if (l.FooterHeight > 0) {
        p.setPen(Qt::black);
        p.setFont(l.Foot);
        const QRectF band(0, l.Area.height() - l.FooterHeight + l.Mm(1), l.Area.width(), l.FooterHeight - l.Mm(1));
        QString leftText = FStyle.Footer;
        if (FStyle.DateTimeBottomLeft)
            leftText = FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), Now());
        if (!leftText.isEmpty())
            p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, leftText);
        if (!FStyle.PageNumber.isEmpty()) {
            // Works on a copy, as the style is const here; "%1 / %2" on page 2 of 5 becomes "2 /
            // 5", also when only some pages are printed.
            const QString number = QString(FStyle.PageNumber).replace(QLatin1String("%1"), QString::number(page))
                                       .replace(QLatin1String("%2"), QString::number(pages));
            p.drawText(band, (FStyle.PageNumberCentred ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter, number);
        }
    }
}
