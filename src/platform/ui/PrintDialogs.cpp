/*
 * Routes printing and previewing through one replaceable object. PrintDialogs hands out the
 * installed dialogs or else a built-in Qt set, and SetPrintDialogs swaps them through a plain
 * global pointer. Print only settles the printer and the page range, and the caller paints
 * afterwards; Preview calls the paint function itself.
 */
#include "platform/ui/PrintDialogs.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {
TPrintDialogs *gDialogs = nullptr;
}

TPrintDialogs &PrintDialogs()
{
    static TQtPrintDialogs qt;
    return gDialogs ? *gDialogs : static_cast<TPrintDialogs &>(qt);
}

TPrintDialogs *SetPrintDialogs(TPrintDialogs *dialogs)
{
    // The old pointer goes back to the caller so that it can be put in force again.
    TPrintDialogs *old = gDialogs;
    gDialogs = dialogs;
    return old;
}

bool TQtPrintDialogs::Print(QPrinter &printer, int minPage, int maxPage, int &fromPage, int &toPage, QWidget *parent)
{
    QPrintDialog dlg(&printer, parent);
    dlg.setMinMax(minPage, maxPage);
    dlg.setFromTo(fromPage, toPage);
    // A range is offered only when there is more than one page.
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, maxPage > minPage);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Without a chosen range the whole of minPage..maxPage is printed, whatever was proposed.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        fromPage = printer.fromPage();
        toPage = printer.toPage() > 0 ? printer.toPage() : maxPage;
    } else {
        fromPage = minPage;
        toPage = maxPage;
    }
    return true;
}

void TQtPrintDialogs::Preview(QPrinter &printer, const std::function<void(QPrinter *)> &paint, QWidget *parent)
{
    QPrintPreviewDialog dlg(&printer, parent);
    // The preview may ask for painting more than once; capturing by reference holds because exec
    // keeps this call alive.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter *p) { paint(p); });
    dlg.exec();
}

bool TScriptedPrintDialogs::Print(QPrinter &printer, int minPage, int maxPage, int &fromPage, int &toPage, QWidget *)
{
    ++PrintCalls;
    ProposedMin = minPage;
    ProposedMax = maxPage;
    ProposedFrom = fromPage;
    ProposedTo = toPage;
    // The call and its proposal are recorded before this, so a cancelled print is counted too.
    if (Cancel)
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(OutputFile);
    if (ChooseFrom > 0)
        fromPage = ChooseFrom;
    if (ChooseTo > 0)
        toPage = ChooseTo;
    return true;
}

void TScriptedPrintDialogs::Preview(QPrinter &printer, const std::function<void(QPrinter *)> &paint, QWidget *)
{
    ++PreviewCalls;
    if (PreviewFile.isEmpty())
        return;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(PreviewFile);
    paint(&printer);
}
