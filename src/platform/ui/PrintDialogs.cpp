/*
 * Keeps one replaceable set of print dialogs for the whole program: PrintDialogs() hands out the
 * installed set, or Qt's when there is none. Both kinds work on the caller's printer, either
 * letting the user set it up or pointing it at a PDF file. Print leaves the painting to its
 * caller, while Preview has the paint function called.
 */
#include "platform/ui/PrintDialogs.h"

#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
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

// Only the pointer is kept, so the object must live until it is replaced. The result may be null;
// passing it back then restores Qt's dialogs.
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
    // A page range counts only when the user chose one and it has a start; any other choice prints
    // minPage..maxPage, not the proposed pages. A missing end means the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        fromPage = printer.fromPage();
        toPage = printer.toPage() > 0 ? printer.toPage() : maxPage;
    } else {
        fromPage = minPage;
        toPage = maxPage;
    }
    return true;
}

namespace {

// What a window's frame adds to its size (the same decorations for the preview as for it).
QSize FrameExtra(const QWidget *window)
{
    return window ? window->frameGeometry().size() - window->geometry().size() : QSize(0, 0);
}

} // namespace

QRect TQtPrintDialogs::PreviewGeometry(const QWidget *parent, const QSize &wanted)
{
    const QWidget *main = parent ? parent->window() : nullptr;
    QScreen *screen = main ? main->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), wanted);
    const QSize frame = (wanted + FrameExtra(main)).boundedTo(avail.size());
    QPoint at = avail.center() - QPoint(frame.width() / 2, frame.height() / 2);
    if (main) {
        const QRect over = main->frameGeometry();
        // A window 1000 wide at left 100 puts a frame of 820 at 100 + 180 / 2 = 190.
        at = QPoint(over.left() + (over.width() - frame.width()) / 2, over.top() + (over.height() - frame.height()) / 2);
    }
    // Never with its title bar off the screen (a main window near an edge of a small screen).
    at.setX(std::clamp(at.x(), avail.left(), avail.left() + avail.width() - frame.width()));
    // boundedTo above keeps the frame no larger than the screen, so the upper limit is not below
    // the lower one, as std::clamp requires.
    at.setY(std::clamp(at.y(), avail.top(), avail.top() + avail.height() - frame.height()));
    return QRect(at, frame);
}

void TQtPrintDialogs::Preview(QPrinter &printer, const std::function<void(QPrinter *)> &paint, QWidget *parent)
{
    QPrintPreviewDialog dlg(&printer, parent);
    // Qt asks for painting again when the page setup changes, so paint must draw the whole
    // document on each call.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter *p) { paint(p); });
    const QRect where = PreviewGeometry(parent, PreviewSize);
    // resize takes the size without the frame, while move places the frame's corner.
    dlg.resize(where.size() - FrameExtra(parent ? parent->window() : nullptr));
    dlg.move(where.topLeft());
    dlg.exec();
}

bool TScriptedPrintDialogs::Print(QPrinter &printer, int minPage, int maxPage, int &fromPage, int &toPage, QWidget *)
{
    // Recorded before the cancel test, so a cancelled call is counted too.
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
