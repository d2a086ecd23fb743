#pragma once
// The main window's exports and prints: the "Excel", "CSV", "PDF" and "XML" menu of the
// "&Export" buttons, the "&Print" buttons of the Results, Service and Series Analysis pages, and
// the charts' menu (copy, picture, series data, print, preview).  The grid of a command follows
// the tool-bar page (GridExportFor); files are named through Prompts(), written whole or not at
// all, and never overwritten without asking.

#include <QObject>
#include <functional>

class QMenu;
class QWidget;
class TChartModel;
class TChartView;
class TWorkstation;
struct TGridExportSpec;

class TExportCommands : public QObject
{
    Q_OBJECT
public:
    TExportCommands(TWorkstation &ws, QWidget *window);

    // The tool-bar page and the Service page's tab the window shows.
    std::function<int()> CurrentPage;
    std::function<int()> ServiceTab;

    void ExportExcel();
    void ExportCsv();
    void ExportPdf();
    void ExportXml();
    void PrintGrid();

    // The chart menu of chart; the two data exports always take dataChart (the signal chart).
    QMenu *NewChartMenu(TChartView *chart, TChartModel *dataChart, QWidget *parent);
    void ChartCopy(TChartView *chart);
    void ChartSaveAs(TChartView *chart);
    void ChartSaveCsv(TChartModel *data);
    void ChartSaveExcel(TChartModel *data);
    void ChartPrint(TChartView *chart);
    void ChartPreview(TChartView *chart);

    // The overwrite question the commands ask.
    static QString OverwriteText(const QString &fileName);
    // The data folder's "Results" folder, where the file dialogs start.
    QString ResultsFolder() const;

private:
    // The save dialog: false when cancelled or when the final name exists and the operator does
    // not want it overwritten.
    bool AskName(const QString &caption, const QString &folder, const QString &filter, const QString &defaultExt,
                 QString &fileName);
    bool Spec(TGridExportSpec &spec) const;

    TWorkstation &FWs;
    QWidget *FWindow;
};
