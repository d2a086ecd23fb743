/*
 * Turns a method, a calibration, a stored result or a finished series into a report document and
 * passes it to TReportPainter. The first three forms build and output their document in one
 * PrintReport call. The series form works in steps: Fill must come first, because SaveReport and
 * Preview both read the document it leaves in Report. The free functions at the end take what they
 * need from TWorkstation, make a form for one use and run it.
 */
#include "workstation/ui/Reports.h"

#include "platform/core/Prompts.h"
#include "platform/ui/ReportPainter.h"
#include "workstation/core/CalibrationPage.h"
#include "workstation/core/SeriesAnalysis.h"
#include "workstation/core/Workstation.h"

#include <QDir>

namespace {

// Mode true prints, false previews; a printing error is shown, never thrown.
void Output(const TReportDocument &doc, bool print, QWidget *parent)
{
    const TReportPainter painter(doc);
    GuardedCall([&] {
        if (print)
            painter.Print(parent);
        else
            painter.Preview(parent);
    });
}

} // namespace

void TfrmMethodRpt::PrintReport(bool mode, const QString &fileName, const TMethodRec &MthRecord)
{
    Report = MethodReport(fileName, MthRecord);
    Output(Report, mode, FMain);
}

void TfrmCalibrationRpt::PrintReport(bool mode, const QString &fileName, const TCalibrationRec &CalibrationRec,
                                     const TStringGridModel &StringGridCalibration)
{
    // Document gets only the file name and the record, so the grid's contents must be taken over
    // before it runs.
    FillList(StringGridCalibration);
    Report = Document(fileName, CalibrationRec);
    Output(Report, mode, FMain);
}

void TfrmResultDetailsRpt::PrintReport(bool mode, const QString &fileName)
{
    Report = Document(fileName);
    Output(Report, mode, FMain);
}

void TfrmSeriesReport::Fill(const TSeriesReport &report)
{
    Report = SeriesReportDocument(report);
}

bool TfrmSeriesReport::SaveReport(const QString &FileName)
{
    // Cleared first, so that SavedFile() is empty after a failed save instead of naming an earlier
    // file.
    FSaved.clear();
    bool ready = false;
    const QString folder = FWs.ReportsFolder(&ready);
    if (!ready)
        Prompts().MessageDlg(ReportText::NoReportsFolder, mtWarning, mbOK);
    // Written by its absolute name: the current directory is not changed.
    const QString file = QDir(folder).filePath(FileName + QStringLiteral(".pdf"));
    if (!GuardedCall([&] { TReportPainter(Report).SavePdf(file); }))
        return false;
    FSaved = file;
    return true;
}

void TfrmSeriesReport::Preview()
{
    Output(Report, false, FMain);
}

void MethodPrintExecute(TWorkstation &ws, QWidget *mainWindow, bool print)
{
    const TWorkstationState &s = ws.State;
    // A loaded method without a name counts as no method.
    if (!s.MethodLoaded || s.CurrentMethod.Method_Name.isEmpty()) {
        Prompts().MessageDlg(ReportText::SelectMethod, mtInformation, mbOK);
        return;
    }
    TfrmMethodRpt(mainWindow).PrintReport(print, s.CurrentMethodFile, s.CurrentMethod);
}

void CalibrationPrintExecute(TWorkstation &ws, const TCalibrationPage &page, QWidget *mainWindow)
{
    TfrmCalibrationRpt report(mainWindow);
    // Without a chart the report is still made, only with no series copied into it.
    if (ws.CalibrationChart)
        report.CopySeries(*ws.CalibrationChart);
    report.PrintReport(false, ws.State.calFile, CalibrationRecord(page, ws.State.MeasureModeIndex), *ws.sgCalibration);
}

void SeriesReportExecute(TWorkstation &ws, const TSeriesReport &report, QWidget *mainWindow)
{
    TfrmSeriesReport form(ws, mainWindow);
    form.Fill(report);
    // The result is not tested: the preview draws from the document in memory, so it appears even
    // when no file was written.
    form.SaveReport(report.ReportName);
    form.Preview();
}
