#pragma once
// The report forms: each makes its document (core/Reports) and prints it (the print dialog
// first), previews it, or saves it as a PDF file, through TReportPainter and the print seam.
// Previews are centred over the main window given.  A form is made for one use, as the callers
// of the reports do.

#include "platform/core/Report.h"
#include "workstation/core/Reports.h"

class QWidget;
class TCalibrationPage;
class TStringGridModel;
class TWorkstation;
struct TSeriesReport;

class TfrmMethodRpt
{
public:
    explicit TfrmMethodRpt(QWidget *mainWindow) : FMain(mainWindow) {}
    // mode true prints (the printer set-up first), false previews.
    void PrintReport(bool mode, const QString &fileName, const TMethodRec &MthRecord);
    TReportDocument Report;

private:
    QWidget *FMain;
};

class TfrmCalibrationRpt : public TCalibrationRpt
{
public:
    explicit TfrmCalibrationRpt(QWidget *mainWindow) : FMain(mainWindow) {}
    // The caller has copied the chart's series (CopySeries) before.
    void PrintReport(bool mode, const QString &fileName, const TCalibrationRec &CalibrationRec,
                     const TStringGridModel &StringGridCalibration);
    TReportDocument Report;

private:
    QWidget *FMain;
};

class TfrmResultDetailsRpt : public TResultDetailsRpt
{
public:
    explicit TfrmResultDetailsRpt(QWidget *mainWindow) : FMain(mainWindow) {}
    // The caller has filled the fields and copied the chart before.
    void PrintReport(bool mode, const QString &fileName);
    TReportDocument Report;

private:
    QWidget *FMain;
};

class TfrmSeriesReport
{
public:
    TfrmSeriesReport(TWorkstation &ws, QWidget *mainWindow) : FWs(ws), FMain(mainWindow) {}
    void Fill(const TSeriesReport &report);
    // FileName + ".pdf" in the reports folder, which is made when missing ("Cannot find
    // "Reports" directory" when it cannot be, then the write's error).  False when nothing was
    // written; the current directory stays what it was.
    bool SaveReport(const QString &FileName);
    void Preview();
    QString SavedFile() const { return FSaved; }
    TReportDocument Report;

private:
    TWorkstation &FWs;
    QWidget *FMain;
    QString FSaved;
};

// The main window's Method "&Print" (print true) and "&Print Preview": the current method's
// report, or "Please Select a Method to continue" when there is none.
void MethodPrintExecute(TWorkstation &ws, QWidget *mainWindow, bool print);
// The calibration page's "&Print": the calibration report of the page, previewed.
void CalibrationPrintExecute(TWorkstation &ws, const TCalibrationPage &page, QWidget *mainWindow);
// The end of a series: its report saved under its name, then previewed.
void SeriesReportExecute(TWorkstation &ws, const TSeriesReport &report, QWidget *mainWindow);
