#pragma once
// The print dialog and the print preview as a seam, like TPrompts for messages: the programs
// show Qt's dialogs (TQtPrintDialogs), tests print to PDF files without a window
// (TScriptedPrintDialogs).

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

class TPrintDialogs
{
public:
    virtual ~TPrintDialogs() = default;
    // The print dialog for printer, proposing pages fromPage..toPage of minPage..maxPage.  False
    // when cancelled: nothing is to be printed.  fromPage and toPage come back as chosen.
    virtual bool Print(QPrinter &printer, int minPage, int maxPage, int &fromPage, int &toPage, QWidget *parent) = 0;
    // A print preview window of what paint draws on the printer it is handed, centred over
    // parent's window.
    virtual void Preview(QPrinter &printer, const std::function<void(QPrinter *)> &paint, QWidget *parent) = 0;
};

class TQtPrintDialogs : public TPrintDialogs
{
public:
    bool Print(QPrinter &printer, int minPage, int maxPage, int &fromPage, int &toPage, QWidget *parent) override;
    void Preview(QPrinter &printer, const std::function<void(QPrinter *)> &paint, QWidget *parent) override;
    // The preview's frame: wanted (its inside) with the decorations of parent's window, bounded
    // by the screen, centred over that window (left = its left + (its width - the preview's) / 2,
    // top likewise), and moved onto the screen where that would leave it partly off.
    static QRect PreviewGeometry(const QWidget *parent, const QSize &wanted);
    static inline const QSize PreviewSize{820, 940}; // a portrait page at a readable size
};

// For tests: every print goes to a PDF file (OutputFile, or the next of OutputFiles), with the
// pages chosen here (0 keeps the proposed page), or is cancelled.  A preview paints into
// PreviewFile (when set).  What was asked is recorded.
class TScriptedPrintDialogs : public TPrintDialogs
{
public:
    QString OutputFile;
    bool Cancel = false;
    int ChooseFrom = 0, ChooseTo = 0;
    QString PreviewFile;

    int PrintCalls = 0;
    int PreviewCalls = 0;
    QWidget *PreviewParent = nullptr;
    int ProposedMin = 0, ProposedMax = 0, ProposedFrom = 0, ProposedTo = 0;

    bool Print(QPrinter &printer, int minPage, int maxPage, int &fromPage, int &toPage, QWidget *parent) override;
    void Preview(QPrinter &printer, const std::function<void(QPrinter *)> &paint, QWidget *parent) override;
};

// The dialogs in force: Qt's unless SetPrintDialogs installed others (not owned; nullptr
// restores Qt's).  Returns the previous ones.
TPrintDialogs &PrintDialogs();
TPrintDialogs *SetPrintDialogs(TPrintDialogs *dialogs);
