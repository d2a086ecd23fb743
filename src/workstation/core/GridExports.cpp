/*
 * Chooses the grid and the layout texts for an export or print command, and supplies the field
 * names and file name an export uses. GridExportFor copies the result file's name into the spec,
 * so a spec should be built anew for each command. The grid pointer is the workstation's own and
 * is not owned by the spec.
 */
#include "workstation/core/GridExports.h"

#include "workstation/core/Workstation.h"

#include <QFileInfo>

// Both ends are included; from greater than to gives an empty set.
static QSet<int> Range(int from, int to)
{
    QSet<int> s;
    for (int c = from; c <= to; ++c)
        s.insert(c);
    return s;
}

std::optional<TGridExportSpec> GridExportFor(const TWorkstation &ws, int page, int serviceTab)
{
    TGridExportSpec s;
    switch (page) {
    case pgResults:
        s.Kind = egResults;
        s.Grid = ws.sgResults;
        s.PdfHeader = QStringLiteral("Results Report");
        s.PdfFooter = QStringLiteral("File name: ") + ws.State.resultFile;
        s.PdfLandscape = true;
        s.PrintTitle = QStringLiteral("Results Report");
        s.PrintFileTitle = QStringLiteral("File name : ") + ws.State.resultFile;
        s.PageWord = QStringLiteral("page");
        // By the names in ResultsXmlFields these are Concentration to HgMass and Slope to
        // RSquared. Blank, Runs and Flag between them stay texts.
        s.NumericCols = Range(10, 15) + Range(19, 22);
        return s;
    case pgService:
        // Any tab other than 1 selects the detector test grid.
        if (serviceTab == 1) {
            s.Kind = egSpiking;
            s.Grid = ws.sgSpikingTest;
            s.PdfHeader = QStringLiteral("Spiking Results");
            s.PrintTitle = QStringLiteral("Spiking Test Report");
            s.NumericCols = Range(3, 6);
        } else {
            s.Kind = egDetectorTest;
            s.Grid = ws.sgDetectorTest;
            s.PdfHeader = QStringLiteral("Detector Test Results");
            s.PrintTitle = QStringLiteral("Detector Test Report");
            s.NumericCols = Range(2, 10);
        }
        s.PdfLandscape = false;
        s.PageWord = QStringLiteral("Page");
        return s;
    case pgSeries:
        s.Kind = egSeries;
        s.Grid = ws.sgSeriesReports;
        s.PdfHeader = QStringLiteral("Series Analysis");
        s.PdfLandscape = false;
        s.PrintTitle = QStringLiteral("Series Analysis Report");
        s.PageWord = QStringLiteral("page");
        s.NumericCols = {3, 5};
        return s;
    default:
        return std::nullopt;
    }
}

// The position carries the meaning: list index 0 names column 1, so inserting or moving a name
// shifts the columns after it.
QStringList ResultsXmlFields()
{
    return {"Type",     "Name",   "ID",     "Method",   "Time",  "Flow",  "Temp",      "VolMass",
            "Units",    "Concentration", "PeakHt", "Baseline", "Signal", "PeakArea", "HgMass",
            "Blank",    "Runs",   "Flag",   "Slope",    "Intercept", "RCurv", "RSquared", "DateTime"};
}

QString ExportFileName(const QString &chosen, const QString &defaultExt)
{
    const QFileInfo info(chosen);
    const QString suffix = info.suffix().toLower();
    // Appending one letter is enough: "report.xls" becomes "report.xlsx". With another default
    // extension, a typed ".xls" is kept.
    if (defaultExt.compare(QLatin1String(".xlsx"), Qt::CaseInsensitive) == 0 && suffix == QLatin1String("xls"))
        return chosen + QLatin1Char('x');
    // Whatever follows the last dot counts as an extension, so "run.2" is returned without
    // defaultExt.
    if (suffix.isEmpty())
        return chosen + defaultExt;
    return chosen;
}
