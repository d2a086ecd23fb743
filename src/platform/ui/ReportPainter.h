#pragma once
// Paints a TReportDocument on paged devices: a printer (through the print seam, PrintDialogs()),
// a print preview and PDF files, at the screen's resolution (charts measure their texts on the
// screen; texts and lines stay vectors).  The pages are those of TReportDocument::Paginate,
// measured with the device's fonts; the page size is the device's (the printer's paper), PDF
// files are A4.

#include "platform/core/Report.h"

class QPagedPaintDevice;
class QCPPainter;
class QPrinter;
class QWidget;

class TReportPainter
{
public:
    explicit TReportPainter(const TReportDocument &doc);

    // Portrait, the document's margins; the pages as laid out on that device's paper.
    QList<TReportPage> Layout(QPagedPaintDevice &device) const;
    int PageCount(QPagedPaintDevice &device) const { return int(Layout(device).size()); }
    // Pages fromPage..toPage (from 1; toPage 0 = the last).  False when no painter could be
    // started on the device or the range holds no page.
    bool Paint(QPagedPaintDevice &device, int fromPage = 1, int toPage = 0) const;

    // The print dialog, then the pages chosen on the printer chosen.  False when cancelled.
    bool Print(QWidget *parent) const;
    // The preview window (modal), centred over parent's window.
    void Preview(QWidget *parent) const;
    // The document as an A4 PDF file, written whole or not at all (EInOutError when it cannot be).
    void SavePdf(const QString &fileName) const;

private:
    void PaintPage(QCPPainter &p, QPagedPaintDevice &device, const TReportPage &page, int number, int pages,
                   const QString &printed) const;

    const TReportDocument &FDoc;
};
