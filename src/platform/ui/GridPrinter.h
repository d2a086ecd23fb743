#pragma once
// A string grid on paged devices (a printer, a PDF file): the chosen columns, the titles row 0
// repeated at the top of every page, the body rows 1..last below it in their colours, a page
// header (plain or framed), a title line, a footer, page numbers and the date and time.  A grid
// wider than the page is scaled down to its width and centred.

#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;
class QPainter;
class TStringGridModel;

struct TGridPageStyle
{
    QPageLayout::Orientation Orientation = QPageLayout::Landscape;
    QMarginsF MarginsPt{20, 50, 20, 50}; // page margins in points: left, top, right, bottom
    QString Header;                      // centred at the top of every page
    bool FramedHeader = false;           // in a frame across the printed width, bold 12 pt
    QString Title;                       // centred under the header
    QString Footer;                      // bottom left
    QString PageNumber;                  // "%1" the page, "%2" the pages; empty: none
    bool PageNumberCentred = false;      // else at the right
    bool DateTimeBottomLeft = false;     // "dd/mm/yyyy hh:nn:ss" bottom left
    QString Family = QStringLiteral("Arial");
    int BodyPointSize = 10;
    int HeaderPointSize = 12;
    int FooterPointSize = 9;
};

class TGridPrinter
{
public:
    // columns: the grid columns printed, in order; body rows 1..lastRow under the titles row 0.
    TGridPrinter(const TStringGridModel &grid, QList<int> columns, int lastRow, TGridPageStyle style);

    // Sets the device's orientation and margins and returns how many pages the grid takes there
    // (0 without body rows).
    int PageCount(QPagedPaintDevice &device);
    // Paints pages fromPage..toPage (counted from 1; toPage 0 = the last).  False when nothing
    // could be painted (the device refused a painter, or the range holds no page).
    bool Paint(QPagedPaintDevice &device, int fromPage = 1, int toPage = 0);

private:
    struct TLayout;
    TLayout Measure(QPagedPaintDevice &device) const;
    void PaintPage(QPainter &p, const TLayout &l, int page, int pages, int firstRow, int lastRow) const;

    const TStringGridModel &FGrid;
    QList<int> FColumns;
    int FLastRow;
    TGridPageStyle FStyle;
};
