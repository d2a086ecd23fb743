/*
 * Lays a report out for a paged device and paints it there. Layout sets the paper up and has the
 * document split into pages, with text heights measured in the device's own fonts; Paint starts
 * from that and draws the chosen pages. Print, Preview and SavePdf differ mainly in the device
 * they bring to Paint. The document works in millimetres, and TScale turns them into pixels just
 * before drawing, while measured heights go the other way.
 */
#include "platform/ui/ReportPainter.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Clock.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/core/SafeSave.h"
#include "platform/ui/ChartView.h"
#include "platform/ui/PrintDialogs.h"
#include "platform/ui/PrintFont.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextOption>
#include <algorithm>
#include <qcustomplot.h>

namespace {

// Used for measuring and for drawing alike, so a text is drawn in the font its height was measured
// with.
QFont FontOf(const TReportFont &f)
{
    QFont font = PrintFont(f.Family);
    font.setPointSizeF(f.PointSize);
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    // No ligatures: "fi" and "ffi" stay letters that a reader of the PDF finds ("Coefficient").
    // The shaper leaves them out once any letter spacing is set; this one is invisible.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.02);
    return font;
}

Qt::Alignment AlignOf(TReportAlign a)
{
    switch (a) {
    case raCentre: return Qt::AlignHCenter;
    case raRight: return Qt::AlignRight;
    case raLeft: break;
    }
    return Qt::AlignLeft;
}

// Millimetres on a device, both ways.
struct TScale
{
    double X = 1, Y = 1; // pixels per mm
    explicit TScale(const QPaintDevice &d) : X(d.logicalDpiX() / 25.4), Y(d.logicalDpiY() / 25.4) {}
};

QSizeF PaperMm(const QPagedPaintDevice &device)
{
    return device.pageLayout().fullRect(QPageLayout::Millimeter).size();
}

// Text heights measured with the device's own fonts.
TReportMeasure DeviceMeasure(QPagedPaintDevice &device)
{
    // The returned function refers to the device and must not outlive it. Width and result are
    // both in millimetres.
    return [&device](const TReportText &t, double widthMm) {
        const TScale s(device);
        const QFontMetricsF fm(FontOf(t.Font), &device);
        int flags = int(AlignOf(t.Align)) | Qt::TextExpandTabs;
        if (t.WordWrap)
            flags |= Qt::TextWordWrap;
        // The huge height leaves only the width to wrap against. An empty text still counts as one
        // line.
        const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1.0, widthMm * s.X), 1e7), flags, t.Text);
        return std::max(r.height(), fm.lineSpacing()) / s.Y;
    };
}

// Reports are painted at the screen's resolution: charts lay their texts out with the screen's
// metrics.  On paper and in PDFs everything stays vectors, so nothing is lost by it.
int ScreenDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? std::max(72, int(std::lround(screen->logicalDotsPerInch()))) : 96;
}

void PrepareDevice(QPagedPaintDevice &device, const TReportDocument &doc)
{
    QPageLayout layout = device.pageLayout();
    layout.setOrientation(QPageLayout::Portrait);
    // The unit comes before the margins, which are read in it. The paper size stays as the device
    // has it.
    layout.setUnits(QPageLayout::Millimeter);
    layout.setMargins(QMarginsF(doc.MarginLeft, doc.MarginTop, doc.MarginRight, doc.MarginBottom));
    device.setPageLayout(layout);
}

} // namespace

TReportPainter::TReportPainter(const TReportDocument &doc) : FDoc(doc) {}

QList<TReportPage> TReportPainter::Layout(QPagedPaintDevice &device) const
{
    // Must come before PaperMm, since a change of orientation swaps the paper's sides.
    PrepareDevice(device, FDoc);
    return FDoc.Paginate(PaperMm(device), DeviceMeasure(device));
}

bool TReportPainter::Paint(QPagedPaintDevice &device, int fromPage, int toPage) const
{
    const QList<TReportPage> pages = Layout(device);
    fromPage = std::max(1, fromPage);
    toPage = toPage <= 0 ? int(pages.size()) : std::min(toPage, int(pages.size()));
    // A report without pages ends here too, as 1 > 0, before the device is opened.
    if (fromPage > toPage)
        return false;
    QCPPainter p; // a QPainter that charts can draw with too
    if (!p.begin(&device))
        return false;
    // The time of printing, the same on every page.
    const QString printed = FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), Now());
    for (int n = fromPage; n <= toPage; ++n) {
        if (n > fromPage)
            device.newPage();
        PaintPage(p, device, pages[n - 1], n, int(pages.size()), printed);
    }
    p.end();
    return true;
}

void TReportPainter::PaintPage(QCPPainter &p, QPagedPaintDevice &device, const TReportPage &page, int number,
                               int pages, const QString &printed) const
{
    (void)pages;
    const TScale s(device);
    const double areaWidth = FDoc.Area(PaperMm(device)).width();
    for (const TReportPlacement &placed : page.Bands) {
        const TReportBand &band = FDoc.Bands[placed.Band];
        const double top = placed.Top;
        for (const TReportRule &r : band.Rules) {
            // A width of 0 or less reaches to the right edge of the area: at 180 mm, a rule from
            // 20 gets 160. Charts and texts do the same.
            const double w = r.Width > 0 ? r.Width : areaWidth - r.Left;
            p.setPen(QPen(Qt::black, r.Thickness * s.Y));
            p.drawLine(QPointF(r.Left * s.X, (top + r.Top) * s.Y), QPointF((r.Left + w) * s.X, (top + r.Top) * s.Y));
        }
        for (const TReportChart &c : band.Charts) {
            if (!c.Chart)
                continue;
            const double w = c.Width > 0 ? c.Width : areaWidth - c.Left;
            // A view for this one drawing, destroyed before the next chart. It is a widget, so a
            // report with charts needs a QApplication and its GUI thread.
            TChartView view;
            view.SetModel(c.Chart.data());
            view.PaintOn(&p, QRectF(c.Left * s.X, (top + c.Top) * s.Y, w * s.X, c.Height * s.Y));
        }
        for (const TReportText &t : band.Texts) {
            QString text = t.Text;
            // A page number replaces the text, the time of printing follows it. The test for an
            // empty text comes after, so a field without a text of its own is still drawn.
            if (t.System == rsPageNumber)
                text = QString::number(number);
            else if (t.System == rsDateTime)
                text = t.Text.isEmpty() ? printed : t.Text + QLatin1Char(' ') + printed;
            if (text.isEmpty())
                continue;
            const double w = t.Width > 0 ? t.Width : areaWidth - t.Left;
            // The text gets at least one and a half lines of height: 2 mm left in the band with
            // lines of 4 mm give 6.
            const double h = std::max(placed.Height - t.Top, ReportLineHeight(t.Font) * 1.5);
            QTextOption option(AlignOf(t.Align) | Qt::AlignTop);
            option.setWrapMode(t.WordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
            // Qt scales tab stops by the device's resolution over 96 dpi.
            if (t.TabStop > 0)
                option.setTabStopDistance(t.TabStop / 25.4 * 96);
            p.setPen(Qt::black);
            p.setFont(FontOf(t.Font));
            p.drawText(QRectF(t.Left * s.X, (top + t.Top) * s.Y, w * s.X, h * s.Y), text, option);
        }
    }
}

bool TReportPainter::Print(QWidget *parent) const
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setDocName(FDoc.Title);
    // Counted before the dialog to propose a range. Paint lays the report out again, as the user
    // may pick another paper, and cuts the range to the new page count.
    const int pages = PageCount(printer);
    int from = 1, to = pages;
    if (!PrintDialogs().Print(printer, 1, pages, from, to, parent))
        return false;
    if (!Paint(printer, from, to))
        throw EInOutError(QStringLiteral("The report cannot be printed: the printer could not be started."));
    return true;
}

void TReportPainter::Preview(QWidget *parent) const
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setDocName(FDoc.Title);
    // No range is given, so each call paints all pages.
    PrintDialogs().Preview(printer, [this](QPrinter *target) { Paint(*target); }, parent);
}

void TReportPainter::SavePdf(const QString &fileName) const
{
    SaveThroughTemporary(fileName, [&](const QString &temp) {
        // The writer is destroyed when this function ends, which completes the file before
        // SaveThroughTemporary goes on. Resolution and paper size must be set before Paint
        // measures with them. The error names the wanted file, not the temporary one.
        QPdfWriter pdf(temp);
        pdf.setResolution(ScreenDpi());
        pdf.setTitle(FDoc.Title);
        pdf.setCreator(QStringLiteral("OVv3"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        if (!Paint(pdf))
            throw EInOutError(QStringLiteral("Cannot create file \"%1\".").arg(fileName));
    });
}
