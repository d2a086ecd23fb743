#include "platform/ui/PrintDialogs.h"

#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QWidget>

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
    TPrintDialogs *old = gDialogs;
    gDialogs = dialogs;
    return old;
}

bool TQtPrintDialogs::Print(QPrinter &printer, int minPage, int maxPage, int &fromPage, int &toPage, QWidget *parent)
{
    QPrintDialog dlg(&printer, parent);
    dlg.setMinMax(minPage, maxPage);
    dlg.setFromTo(fromPage, toPage);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, maxPage > minPage);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        fromPage = printer.fromPage();
        toPage = printer.toPage() > 0 ? printer.toPage() : maxPage;
    } else {
        fromPage = minPage;
        toPage = maxPage;
    }
    return true;
}

QRect TQtPrintDialogs::PreviewGeometry(const QWidget *parent, const QSize &size)
{
    const QWidget *main = parent ? parent->window() : nullptr;
    QScreen *screen = main ? main->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, size.width(), size.height());
    const QSize fitted = size.boundedTo(avail.size());
    if (!main)
        return QRect(avail.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
    const QRect frame = main->frameGeometry();
    return QRect(frame.left() + (frame.width() - fitted.width()) / 2, frame.top() + (frame.height() - fitted.height()) / 2,
                 fitted.width(), fitted.height());
}

void TQtPrintDialogs::Preview(QPrinter &printer, const std::function<void(QPrinter *)> &paint, QWidget *parent)
{
    QPrintPreviewDialog dlg(&printer, parent);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter *p) { paint(p); });
    // A page fits its height, as tall as the screen allows.
    const QRect where = PreviewGeometry(parent, QSize(820, 940));
    dlg.resize(where.size());
    dlg.move(where.topLeft());
    dlg.exec();
}

bool TScriptedPrintDialogs::Print(QPrinter &printer, int minPage, int maxPage, int &fromPage, int &toPage, QWidget *)
{
    ++PrintCalls;
    ProposedMin = minPage;
    ProposedMax = maxPage;
    ProposedFrom = fromPage;
    ProposedTo = toPage;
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

void TScriptedPrintDialogs::Preview(QPrinter &printer, const std::function<void(QPrinter *)> &paint, QWidget *parent)
{
    ++PreviewCalls;
    PreviewParent = parent;
    if (PreviewFile.isEmpty())
        return;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(PreviewFile);
    paint(&printer);
}
