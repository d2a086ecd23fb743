/*
 * Carries out the export and print commands for the grid on the current page and for the charts. A
 * grid command first gets its TGridExportSpec through Spec(), which holds the grid and its titles,
 * and gives up quietly when the page has none. Commands that write a file then get the final name
 * from AskName(), where the operator can still cancel, and do the writing inside GuardedCall().
 * Chart commands are reached through the menu built by NewChartMenu() and work on the view or on a
 * data model.
 */
#include "workstation/ui/ExportCommands.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"
#include "platform/core/ShellOpen.h"
#include "platform/core/StringGridModel.h"
#include "platform/ui/ChartView.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/PrintDialogs.h"
#include "workstation/core/GridExports.h"
#include "workstation/core/Workstation.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPdfWriter>
#include <QPrinter>

namespace {

const QString ExportCaption = QStringLiteral("Export Data");
const QString PlotCaption = QStringLiteral("Export Plot");

// The columns written, printed or exported: 1.. without the hidden ones.
QList<int> VisibleColumns(const TStringGridModel &g)
{
    // Column 0 is left out, so the first column printed is column 1.
    QList<int> cols;
    for (int c = 1; c < g.ColCount(); ++c)
        if (!g.IsHiddenColumn(c))
            cols << c;
    return cols;
}

} // namespace

TExportCommands::TExportCommands(TWorkstation &ws, QWidget *window) : QObject(window), FWs(ws), FWindow(window) {}

QString TExportCommands::OverwriteText(const QString &fileName)
{
    return QStringLiteral("File %1 already exists\rOk to overwrite ?").arg(fileName);
}

QString TExportCommands::ResultsFolder() const
{
    return FWs.State.DataFolder + QStringLiteral("/Results");
}

// Gives true only with a complete name the operator has agreed to; on cancel, a blank name or a
// refused overwrite, fileName is left as it was.
bool TExportCommands::AskName(const QString &caption, const QString &folder, const QString &filter,
                              const QString &defaultExt, QString &fileName)
{
    QString name;
    if (!Prompts().SaveFileName(caption, folder, filter, name, false) || name.trimmed().isEmpty())
        return false;
    // A bare name is placed in the offered folder; otherwise it would land in the process's
    // working directory.
    if (QFileInfo(name).isRelative())
        name = QDir(folder).filePath(name);
    name = ExportFileName(name, defaultExt);
    // The question is about the file really written (after its extension was settled).
    if (QFileInfo::exists(name) && Prompts().MessageDlg(OverwriteText(name), mtConfirmation, mbYesNo) != mrYes)
        return false;
    fileName = name;
    return true;
}

bool TExportCommands::Spec(TGridExportSpec &spec) const
{
    // A callback that is not set counts as page or tab 0.
    const auto s = GridExportFor(FWs, CurrentPage ? CurrentPage() : 0, ServiceTab ? ServiceTab() : 0);
    if (!s || !s->Grid)
        return false;
    spec = *s;
    return true;
}

// ------------------------------------------------------------------------------------------
// Grid exports

void TExportCommands::ExportExcel()
{
    TGridExportSpec s;
    QString name;
    // Spec() is tested first, so a page without a grid brings up no file dialog.
    if (!Spec(s) || !AskName(ExportCaption, ResultsFolder(), QStringLiteral("Excel Workbook|*.xlsx"), QStringLiteral(".xlsx"), name))
        return;
    TCsvRange range;
    range.FromCol = 1;
    range.SkipHidden = true;
    range.ToRow = s.Grid->LastFilledRow(1, 1);
    // Only the workbook is told which columns are numeric; the CSV export leaves this out.
    range.NumericCols = s.NumericCols;
    GuardedCall([&] { s.Grid->SaveToXlsx(name, range); });
}

void TExportCommands::ExportCsv()
{
    TGridExportSpec s;
    QString name;
    if (!Spec(s) || !AskName(ExportCaption, ResultsFolder(), QStringLiteral("CSV (Comma delimited)|*.csv"), QStringLiteral(".csv"), name))
        return;
    TCsvRange range;
    range.FromCol = 1;
    range.SkipHidden = true;
    range.ToRow = s.Grid->LastFilledRow(1, 1);
    GuardedCall([&] { s.Grid->SaveToCSV(name, range); });
}

void TExportCommands::ExportPdf()
{
    TGridExportSpec s;
    QString name;
    if (!Spec(s) || !AskName(ExportCaption, ResultsFolder(), QStringLiteral("PDF |*.pdf"), QStringLiteral(".pdf"), name))
        return;
    TGridPageStyle style;
    style.Orientation = s.PdfLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    style.MarginsPt = QMarginsF(20, 50, 20, 50);
    style.Header = s.PdfHeader;
    style.Footer = s.PdfFooter;
    style.PageNumber = QStringLiteral("%1");
    style.FooterPointSize = 9;
    const bool written = GuardedCall([&] {
        // The PDF is painted into a temporary file, so the lambda must write to temp and not to
        // name.
        SaveThroughTemporary(name, [&](const QString &temp) {
            QPdfWriter pdf(temp);
            pdf.setResolution(300);
            pdf.setTitle(s.PdfHeader);
            pdf.setCreator(QStringLiteral("OVv3"));
            // The row count is clamped to zero, so a negative answer for an empty grid still
            // reaches the printer as no rows.
            TGridPrinter printer(*s.Grid, VisibleColumns(*s.Grid), std::max(0, s.Grid->LastFilledRow(1, 1)), style);
            // With no rows there are no pages, so a second printer with a count of one row is used
            // to get the page out.
            if (printer.PageCount(pdf) == 0) {
                // An empty grid is still a document: its header and titles on one page.
                TGridPrinter titles(*s.Grid, VisibleColumns(*s.Grid), 1, style);
                titles.Paint(pdf);
            } else if (!printer.Paint(pdf)) {
                // Throwing takes the failure out of the save and up to GuardedCall(); a plain
                // return would look like a finished file.
                throw EInOutError(QStringLiteral("Cannot create file \"%1\".").arg(name));
            }
        });
    });
    // The document is opened only when the guarded save reports success.
    if (written)
        ShellOpenDocument(name);
}

void TExportCommands::ExportXml()
{
    TGridExportSpec s;
    // The results grid only: on the other pages nothing is written.
    if (!Spec(s) || s.Kind != egResults)
        return;
    QString name;
    if (!AskName(ExportCaption, ResultsFolder(), QStringLiteral("eXtensible Markup Language file|*.xml"), QStringLiteral(".xml"), name))
        return;
    GuardedCall([&] { s.Grid->SaveToXML(name, QStringLiteral("root"), QStringLiteral("record"), ResultsXmlFields()); });
}

// ------------------------------------------------------------------------------------------
// Grid printing

void TExportCommands::PrintGrid()
{
    TGridExportSpec s;
    if (!Spec(s))
        return;
    const TStringGridModel &g = *s.Grid;
    // The consecutive rows from row 1 whose first column holds text; nothing to print, no dialog.
    int last = 0;
    // Stops at the first gap: with rows 1 to 3 filled, row 4 blank and row 5 filled, last is 3 and
    // row 5 is not printed. The exports use LastFilledRow() instead.
    while (last + 1 < g.RowCount() && !g.Cells(1, last + 1).isEmpty())
        ++last;
    if (last == 0)
        return;
    TGridPageStyle style;
    style.Orientation = QPageLayout::Landscape;
    style.MarginsPt = QMarginsF(30, 30, 30, 30);
    style.Header = s.PrintTitle;
    style.FramedHeader = true;
    style.Title = s.PrintFileTitle;
    style.PageNumber = s.PageWord + QStringLiteral(" %1/%2");
    style.PageNumberCentred = true;
    style.DateTimeBottomLeft = true;
    if (s.Kind == egDetectorTest || s.Kind == egSpiking) {
        style.Family = QStringLiteral("Tahoma");
        style.BodyPointSize = 13;
    } else if (s.Kind == egResults) {
        style.BodyPointSize = 12;
    }
    TGridPrinter printer(g, VisibleColumns(g), last, style);
    QPrinter device(QPrinter::HighResolution);
    if (s.Kind == egResults)
        device.setDocName(QStringLiteral("Orvane res file"));
    else if (s.Kind == egSeries)
        device.setDocName(QStringLiteral("Orvane Series Analysis"));
    // The pages are counted on the device before the dialog opens, because the dialog needs the
    // range to offer; it returns the chosen part in from and to.
    const int pages = printer.PageCount(device);
    int from = 1, to = pages;
    if (!PrintDialogs().Print(device, 1, pages, from, to, FWindow))
        return;
    printer.Paint(device, from, to);
}

// ------------------------------------------------------------------------------------------
// Charts

QMenu *TExportCommands::NewChartMenu(TChartView *chart, TChartModel *dataChart, QWidget *parent)
{
    // The picture commands use the chart on screen while the two data exports use dataChart, so a
    // chart can show one thing and export the data of another model. The menu keeps plain pointers
    // to both, which must live as long as it can be used.
    auto *menu = new QMenu(parent);
    // Taken from the chart's object name, which therefore has to be set before this call.
    menu->setObjectName(chart->objectName() + QStringLiteral("Menu"));
    auto add = [&](const QString &text, const QString &name, std::function<void()> act) {
        QAction *a = menu->addAction(text);
        a->setObjectName(name);
        // act is captured by copy because the parameter is gone by the time the action fires.
        connect(a, &QAction::triggered, this, [act] { GuardedCall(act); });
    };
    add(QStringLiteral("Copy to clipboard"), QStringLiteral("miChartCopy"), [this, chart] { ChartCopy(chart); });
    add(QStringLiteral("Save As (*.bmp | *.jpg)"), QStringLiteral("miChartSaveAs"), [this, chart] { ChartSaveAs(chart); });
    add(QStringLiteral("Save to CSV"), QStringLiteral("miChartSaveCsv"), [this, dataChart] { ChartSaveCsv(dataChart); });
    add(QStringLiteral("Save to Excel"), QStringLiteral("miChartSaveExcel"), [this, dataChart] { ChartSaveExcel(dataChart); });
    menu->addSeparator();
    add(QStringLiteral("Print"), QStringLiteral("miChartPrint"), [this, chart] { ChartPrint(chart); });
    add(QStringLiteral("Print Preview"), QStringLiteral("miChartPreview"), [this, chart] { ChartPreview(chart); });
    // Without this policy Qt does not send customContextMenuRequested, and the menu would never
    // open.
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the context object, so the connection ends when the menu is destroyed.
    connect(chart, &QWidget::customContextMenuRequested, menu,
            [chart, menu](const QPoint &p) { menu->popup(chart->mapToGlobal(p)); });
    return menu;
}

void TExportCommands::ChartCopy(TChartView *chart)
{
    chart->CopyToClipboard();
}

void TExportCommands::ChartSaveAs(TChartView *chart)
{
    QString name;
    // Pictures are offered the data folder itself, unlike the other exports, which start in its
    // Results folder.
    if (!AskName(QStringLiteral("Save To Disk"), FWs.State.DataFolder, QStringLiteral("Bitmap (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg"),
                 QStringLiteral(".bmp"), name))
        return;
    GuardedCall([&] { chart->SavePicture(name); });
}

void TExportCommands::ChartSaveCsv(TChartModel *data)
{
    QString name;
    if (!AskName(PlotCaption, ResultsFolder(), QStringLiteral("CSV (Comma delimited)|*.csv"), QStringLiteral(".csv"), name))
        return;
    GuardedCall([&] { data->SaveSeriesDataText(name, QChar(',')); });
}

void TExportCommands::ChartSaveExcel(TChartModel *data)
{
    QString name;
    if (!AskName(PlotCaption, ResultsFolder(), QStringLiteral("Excel Workbook|*.xlsx"), QStringLiteral(".xlsx"), name))
        return;
    GuardedCall([&] { data->SaveSeriesDataXlsx(name); });
}

void TExportCommands::ChartPrint(TChartView *chart)
{
    // Guarded here as well as in the menu action, so a direct call gets the same handling.
    GuardedCall([&] { chart->Print(FWindow); });
}

void TExportCommands::ChartPreview(TChartView *chart)
{
    GuardedCall([&] { chart->PrintPreview(FWindow); });
}
