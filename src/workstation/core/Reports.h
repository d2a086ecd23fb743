#pragma once
// The workstation's four printed reports as documents (bands of fixed texts and named fields,
// TReportDocument): the method report, the calibration report, the result details report and
// the series sampling report.  What fills each field is decided here, GUI-free; the report
// windows (ui/Reports) print, preview or save the documents.

#include "platform/core/Report.h"
#include "workstation/core/ResultDetails.h"
#include "workstation/data/MyRecords.h"

#include <QSharedPointer>
#include <QStringList>

class TCalibrationPage;
class TChartModel;
class TChartSeries;
class TStringGridModel;
struct TSeriesReport;

// The fixed texts the callers check with.
namespace ReportText {
inline const QString SelectMethod = QStringLiteral("Please Select a Method to continue");
inline const QString NoReportsFolder = QStringLiteral("Cannot find \"Reports\" directory");
} // namespace ReportText

// Every report's page footer: "Printed:" with the date and time of printing, the page number on
// the right.
void AddPrintedFooter(TReportDocument &doc, TReportBand *band = nullptr);

// ---- the method report (fields qrlFileName, qrlDefaultName, qrlLastModified, qrlAARange, qrlGain,
// qrlMode, qrlBaseLineCType, qrlBaseLineCValue, qrlFilterFactor, qrlDelay, qrlHeat, qrlCool,
// qrlDelayR, qrlHeatR, qrlCoolR, qrlTDelayR, qrlNotes)
TReportDocument MethodReport(const QString &fileName, const TMethodRec &MthRecord);

// ---- the calibration report
class TCalibrationRpt
{
public:
    TCalibrationRpt();

    // Nine texts per point: the grid's columns 1..9 of rows 1.. up to the first empty "Include".
    QStringList SomeList;
    int CurrentIndex = 0;
    int Progress = 0; // percent of the points printed

    // The report's chart ("Calibration", bottom axis "Mass", left "Signal"): the caller copies
    // the calibration chart's points and fit into its two series.
    QSharedPointer<TChartModel> Chart;
    TChartSeries *rptPointSeries = nullptr;
    TChartSeries *rptLineSeries = nullptr;
    // The points (each marked with its mass) and the fit line of a calibration chart.
    void CopySeries(const TChartModel &calibrationChart);

    void FillList(const TStringGridModel &StringGridCalibration);
    // The report asks for the next detail line: false when no point is left (progress 100).
    bool NeedData(QStringList &labels);
    // The document (fields qrlFileName, qrlFitType, qrlMeasureMode, qrlUnit, qrlSlope,
    // qrlYintercept, qrlCC, qrlR2; per point qrlInclude .. qrlDateTime).
    TReportDocument Document(const QString &fileName, const TCalibrationRec &CalibrationRec);
};

// The calibration page's figures as a record: slope, intercept, coefficient, R squared, unit,
// measurement mode and fit type.
TCalibrationRec CalibrationRecord(const TCalibrationPage &page, int measureModeIndex);

// ---- the result details report (filled from the result details window)
class TResultDetailsRpt
{
public:
    TResultDetailsRpt();

    TResultDetails::TFields Fields;
    QString CoefficientLabel = TResultDetails::CorrelationLabel(); // QRLabel7
    bool RSquaredVisible = true;                                   // QRLabel15 and qrlR2
    // A copy of the window's trace chart; rptLineSeries holds the trace.
    QSharedPointer<TChartModel> Chart;
    TChartSeries *rptLineSeries = nullptr;
    void CopyChart(const TChartModel &traceChart);

    // The document; fileName (the result file) in the page footer's "Filename :".
    TReportDocument Document(const QString &fileName) const;
};

// ---- the series sampling report (fields qrlName, qrlResult, qrlSampleDateTime, qrlVolume,
// qrlCvolume, qrlAvgTemp, qrlRefTemp, qrlActPress, qrlRefPress, qrlAvgFlowRate, qrlEquation,
// qrlCalUnit, qrlTube1Res, qrlID1, qrlBlank1, qrlRuns1, qrlTube2Res, qrlID2, qrlBlank2, qrlRuns2,
// qrlTotalHg)
TReportDocument SeriesReportDocument(const TSeriesReport &report);
