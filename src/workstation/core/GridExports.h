#pragma once
// Which grid an export or print command of the main window takes, and how it is written and
// printed: the grid of the tool-bar page (the Service page's selected tab), its headers and
// footers, and the columns that hold numbers.  GUI-free; the commands are in ui/ExportCommands.

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class TStringGridModel;
class TWorkstation;

enum TExportGrid { egResults, egDetectorTest, egSpiking, egSeries };

struct TGridExportSpec
{
    TExportGrid Kind = egResults;
    TStringGridModel *Grid = nullptr;
    // The PDF export: header, footer ("File name: " + the result file for the results),
    // orientation.
    QString PdfHeader;
    QString PdfFooter;
    bool PdfLandscape = true;
    // Printing: the page title in its frame, the title line under it, the page number's word.
    QString PrintTitle;
    QString PrintFileTitle;
    QString PageWord;
    // Texts written as numbers in a workbook (the rest stay texts: an ID "0012" is no number).
    QSet<int> NumericCols;
};

// Tool-bar pages.
enum : int { pgResults = 0, pgCalibration = 1, pgService = 2, pgSeries = 3 };

// The grid of page (and the Service page's tab); none on the Calibration page.
std::optional<TGridExportSpec> GridExportFor(const TWorkstation &ws, int page, int serviceTab);

// The XML export's element names for results columns 1..23.
QStringList ResultsXmlFields();

// The name an export writes: a name without extension gets defaultExt (".csv"); for workbooks
// (".xlsx") a typed ".xls" becomes ".xlsx".
QString ExportFileName(const QString &chosen, const QString &defaultExt);
