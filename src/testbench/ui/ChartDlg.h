#pragma once
// The chart recorder window: the "Setpoint" and "Measure" curves against minutes, with its
// toolbar (axis scrolling, zoom, 3D, editor, print preview, copy, picture, and the export of
// the series data to .xlsx or .csv, which is then opened by the desktop).

#include <QWidget>

#include <functional>

class QAction;
class QToolBar;
class TChartRecorder;
class TChartView;

class TfrmChart : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmChart(QWidget *parent = nullptr);

    TChartRecorder *Recorder() const { return FRecorder; }
    TChartView *Chart1() const { return FView; }

    // The standard chart commands, also run by the main window's "Chart" menu.
    void Toggle3D();
    void EditChart();
    void CopyChart();
    void PrintChart();
    void ToggleAxes();
    void ToggleGrids();
    void ToggleLegend();
    void SaveChart();
    // btnExcelExport: the series data to a file chosen in the save dialog, then opened.
    void btnExcelExportClick();

    // Whether an exported workbook is opened by the desktop (tests switch it off).
    static bool OpenExportedFiles;

    // The window is closing (the device window's ChartWindowClose).
    std::function<void(TfrmChart *Sender)> OnClose;

    QToolBar *Commander;
    QAction *actZoom, *actScroll, *act3D, *actEdit, *actPrint, *actCopy, *actSave, *btnExcelExport;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TChartRecorder *FRecorder;
    TChartView *FView;
};
