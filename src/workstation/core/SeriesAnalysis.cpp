/*
 * Runs a series over two tubes: it asks for the details, prompts for each tube, adds up the values
 * of its runs and turns both sums into one result. SeriesClick fills the shared workstation state
 * and prompts for tube 1; PromptSeriesTube then starts the first run through the sample analysis.
 * Each run's mass comes back through AccumulateTube, and TubeRunsEnded leads on to tube 2 or to
 * FinishSeries, which writes the grid row and the CSV log and hands out the report. FActive gates
 * these callbacks, and FTube selects the sum they add to.
 */
#include "workstation/core/SeriesAnalysis.h"

#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/Calibration.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/core/SampleAnalysis.h"
#include "workstation/core/Workstation.h"
#include "workstation/instrument/OVII.h"

const QStringList TSeriesAnalysis::GridTitles = {
    QStringLiteral("Date / Time"),          QStringLiteral("Sample Name"),   QStringLiteral("Concentration"),
    QStringLiteral("Unit"),                 QStringLiteral("Corrected Volume (l)"), QStringLiteral("First Tube ID"),
    QStringLiteral("Second Tube ID"),       QStringLiteral("Report")};

namespace {
const QString NA = QStringLiteral("N/A");
const QString SeriesLog = QStringLiteral("SeriesTest.csv");
} // namespace

// Titles go to row 0, one column to the right of their index, because column 0 holds the row
// numbers.
TSeriesAnalysis::TSeriesAnalysis(TWorkstation &ws, QObject *parent) : QObject(parent), FWs(ws)
{
    for (int c = 0; c < GridTitles.size(); ++c)
        ws.sgSeriesReports->SetCells(c + 1, 0, GridTitles[c]);
    // Wide enough for the titles and the finishing time until the operator's widths are loaded.
    const int widths[] = {125, 100, 95, 55, 135, 95, 105, 100};
    // The bound 8 must match both widths and GridTitles; a further column needs all three changed.
    for (int c = 0; c < 8; ++c)
        ws.sgSeriesReports->SetColWidth(c + 1, widths[c]);
}

TWorkstationState &TSeriesAnalysis::S() const
{
    return FWs.State;
}

QString TSeriesAnalysis::TubePrompt(int tube)
{
    return tube == 1 ? QStringLiteral("Please insert first tube and press Ok when ready ...")
                     : QStringLiteral("Please insert second tube and press Ok when ready ...");
}

void TSeriesAnalysis::SeriesClick()
{
    TWorkstationState &s = S();
    // Set ahead of the checks, so it stays -1 even when the click is turned down or the dialog is
    // cancelled.
    s.CalibrationType = -1;
    if (!s.InstrumentActive) {
        FWs.ShowInstrumentNotPresent();
        return;
    }
    if (!FWs.MethodCalibrationAndResultFile())
        return;
    FWs.OVIIinstrument->SendWhenFree(s.VantrelFlag ? QStringLiteral("!G02") : QStringLiteral("!G40"));
    // The dialog edits a copy, so cancelling leaves FRequest as it was. Conditions and
    // StopSeriesRuns are taken from the workstation's settings, not from the previous request.
    TSeriesRequest r = FRequest;
    r.Conditions = TSeriesConditions{s.Series.AvgTemp,     s.Series.RefTemp,     s.Series.AvgTempUnit, s.Series.RefTempUnit,
                                     s.Series.ActPressure, s.Series.RefPressure, s.Series.AAP_Unit,    s.Series.RAP_Unit};
    r.StopSeriesRuns = s.Series.StopSeriesRuns;
    // A missing handler counts as a cancel.
    if (!OnEditSeries || !OnEditSeries(r))
        return;
    FRequest = r;
    // The conditions are kept for the next series (and the settings file).
    const TSeriesConditions &c = r.Conditions;
    // Filled by position: here the four units come first, while TSeriesConditions above mixes
    // values and units. Swapping two members of the same type would still compile.
    s.Series = TSeriesSettings{c.AvgTempUnit, c.RefTempUnit, c.AAP_Unit,    c.RAP_Unit,
                               c.AvgTemp,     c.RefTemp,     c.ActPressure, c.RefPressure, r.StopSeriesRuns};
    s.SampleMethod = QStringLiteral("Zel Series");
    // The runs are made in pg whatever unit the series is reported in; ZelSeriesUnit comes in only
    // when FinishSeries converts the total.
    s.SampleUnit = QStringLiteral("pg");
    s.SampleFlowRate = s.SampleTime = NA;
    s.SampleVolume = r.SampleVolume;
    s.SampleName = r.SampleName;
    s.SampleNotes = r.Notes;
    // A series' runs are remote runs of their own: the 70.318 accessory's times of an earlier
    // sample are not carried into them.
    s.tarvekVaporisationTime = 5;
    s.tarvekFlushTime = 45;
    s.tarvekDesorbTime = 15;
    s.tarvekCoolTime = 60;
    // Must be set before the prompt, since PromptSeriesTube starts no run while it is false.
    FActive = true;
    PromptSeriesTube(1);
}

// Loads one tube's ID, blank and repeats into the state, waits for the operator and starts the
// first run. Only this tube's sum is reset, so tube 1's result survives the prompt for tube 2.
// Returns true only when the run was handed to DoAnalyseClick.
bool TSeriesAnalysis::PromptSeriesTube(int tube)
{
    TWorkstationState &s = S();
    FTube = tube;
    if (tube == 1) {
        FSum1List.clear();
        FSum1 = 0;
        s.SampleID = FRequest.SampleID1;
        s.SampleBlank = FRequest.SampleBlank1;
        s.SampleRepeat = FRequest.SampleRepeat1;
    } else {
        FSum2List.clear();
        FSum2 = 0;
        s.SampleID = FRequest.SampleID2;
        s.SampleBlank = FRequest.SampleBlank2;
        s.SampleRepeat = FRequest.SampleRepeat2;
    }
    // A refusal ends the whole series, also at tube 2: the first tube's sum is then not reported.
    if (!OnTubePrompt || !OnTubePrompt(tube, TubePrompt(tube), FRequest)) {
        Abandon();
        return false;
    }
    // The prompt waits for the operator; meanwhile the instrument may have gone, which ends
    // the series: no run is started on a dead link.
    if (!s.InstrumentActive) {
        Abandon();
        FWs.ShowInstrumentNotPresent();
        return false;
    }
    // The series may have been abandoned while the prompt was open.
    if (!FActive)
        return false;
    FWs.SampleAnalysis->DoAnalyseClick();
    return true;
}

// Only the mass is used. Without an active series the call changes nothing.
void TSeriesAnalysis::AccumulateTube(double mass, float, float, float, float)
{
    if (!FActive)
        return;
    TWorkstationState &s = S();
    const TSeriesRun run = AccumulateRun(mass, s.calibrationUnit, s.SampleBlank, s.repeatCount, s.SampleRepeat,
                                         FRequest.StopSeriesRuns);
    (FTube == 1 ? FSum1 : FSum2) += float(run.Value);
    (FTube == 1 ? FSum1List : FSum2List) << run.Line;
    // With SampleRepeat 5 and EndTube set while repeatCount is 2, the count jumps to 5 and the
    // remaining repeats are left out; the current run is already in the sum.
    if (run.EndTube)
        s.repeatCount = s.SampleRepeat; // this tube ends after this run
}

void TSeriesAnalysis::TubeRunsEnded()
{
    if (!FActive)
        return;
    if (FTube == 1) {
        // The prompt waits for the operator: after the dispatcher's tick, which goes on.
        QMetaObject::invokeMethod(this, [this] {
            // Checked again because the series can be abandoned between queueing and running this
            // call.
            if (FActive)
                PromptSeriesTube(2);
        }, Qt::QueuedConnection);
        return;
    }
    FinishSeries();
}

// Keeps FRequest as the defaults for the next series; the sums are reset when their tube is next
// prompted for.
void TSeriesAnalysis::Abandon()
{
    FActive = false;
    FTube = 1;
}

// Expects vc in litres and total already converted to ZelSeriesUnit. It reads the run lists, so it
// must be called before FinishSeries clears them.
TSeriesReport TSeriesAnalysis::MakeReport(double vc, double total) const
{
    const TWorkstationState &s = S();
    const TSeriesRequest &r = FRequest;
    TSeriesReport rep;
    rep.Name = r.SampleName;
    rep.SampleDateTime = FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), r.Start) + QStringLiteral(" - ")
                         + FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), r.Stop);
    rep.Result = SeriesNumber(total) + QLatin1Char(' ') + r.ZelSeriesUnit;
    rep.Volume = r.SampleVolume + QStringLiteral(" (l)");
    rep.CorrectedVolume = SeriesNumber(vc) + QStringLiteral(" (l)");
    auto withUnit = [](double v, const QString &unit) { return FloatToStr(v) + QStringLiteral(" (") + unit + QLatin1Char(')'); };
    rep.AvgTemp = withUnit(r.Conditions.AvgTemp, r.Conditions.AvgTempUnit);
    rep.RefTemp = withUnit(r.Conditions.RefTemp, r.Conditions.RefTempUnit);
    rep.ActPressure = withUnit(r.Conditions.ActPressure, r.Conditions.AAP_Unit);
    rep.RefPressure = withUnit(r.Conditions.RefPressure, r.Conditions.RAP_Unit);
    // The flow is based on the corrected volume, not on the volume entered.
    rep.AverageFlow = AverageFlowText(r.Start, r.Stop, vc);
    rep.CalibrationUnit = QStringLiteral("(") + s.calibrationUnit + QLatin1Char(')');
    if (const TCalibration *cal = FWs.Calibration())
        rep.Equation = QStringLiteral("y = ") + cal->SlopeText() + QStringLiteral(" x ") + cal->InterceptText()
                       + QStringLiteral(" ,     r = ") + cal->CorrelationText();
    rep.Tube1Result = SeriesNumber(FSum1) + QStringLiteral(" (pg)");
    rep.Tube2Result = SeriesNumber(FSum2) + QStringLiteral(" (pg)");
    rep.Tube1ID = r.SampleID1;
    rep.Tube2ID = r.SampleID2;
    rep.Tube1Blank = r.SampleBlank1;
    rep.Tube2Blank = r.SampleBlank2;
    rep.Tube1Runs = QString::number(r.SampleRepeat1);
    rep.Tube2Runs = QString::number(r.SampleRepeat2);
    // Stays in pg: tubes of 120 and 30 give 150 here, while Result shows the same sum after
    // conversion.
    rep.TotalHg = QStringLiteral("Total Hg = ") + SeriesNumber(double(FSum1) + double(FSum2)) + QStringLiteral(" (pg)");
    rep.Tube1Lines = FSum1List + QStringList{QString(), QStringLiteral("First Tube Total = ") + rep.Tube1Result};
    rep.Tube2Lines = FSum2List + QStringList{QString(), QStringLiteral("Second Tube Total = ") + rep.Tube2Result};
    rep.Notes = r.Notes;
    rep.ReportName = r.SeriesReportName;
    return rep;
}

void TSeriesAnalysis::FinishSeries()
{
    TWorkstationState &s = S();
    FActive = false;
    // The corrected volume comes first because SeriesTotal needs it for the conversion.
    const double vc = CorrectedVolume(FRequest.SampleVolume, FRequest.Conditions);
    const double total = SeriesTotal(double(FSum1) + double(FSum2), FRequest.ZelSeriesUnit, vc);
    const TSeriesReport report = MakeReport(vc, total);
    if (s.UsePlcLink) {
        if (FPlcItems)
            FPlcItems->UpdateModbusItems(float(total), FRequest.SampleName);
        else
            FWs.PlcSeriesResult(float(total), FRequest.SampleName);
    }
    TStringGridModel *grid = FWs.sgSeriesReports;
    // The newest series goes directly below the titles.
    grid->InsertRows(1, 1);
    const QStringList cells = {FormatDateTime(QStringLiteral("dd mmm yyyy hh:nn"), Now()), FRequest.SampleName,
                               SeriesNumber(total), FRequest.ZelSeriesUnit, SeriesNumber(vc), FRequest.SampleID1,
                               FRequest.SampleID2, FRequest.SeriesReportName};
    for (int c = 0; c < cells.size(); ++c)
        grid->SetCells(c + 1, 1, cells[c]);
    // Drops an empty row left at the bottom. A grid of titles and one empty row has 3 rows after
    // the insert, so last is 2 and that row goes; last > 1 protects the row just written.
    const int last = grid->RowCount() - 1;
    if (last > 1 && grid->Cells(1, last).isEmpty())
        grid->RemoveRows(last, 1);
    // Inserting and removing rows shifts the numbers, so they are written afresh.
    grid->NumberColumn(0);
    TCsvRange range;
    // Starting at 1 in both directions keeps the titles and the row numbers out of the log.
    range.FromRow = 1;
    range.FromCol = 1;
    QString logError;
    // A failed save is held as text so that the report still follows.
    try {
        grid->SaveToCSV(FWs.Path(SeriesLog), range);
    } catch (const std::exception &e) {
        logError = QString::fromUtf8(e.what());
    }
    // A log that could not be written is told, and the report saved and previewed (modal),
    // once the dispatcher's tick has returned.
    QMetaObject::invokeMethod(this, [this, report, logError] {
        if (!logError.isEmpty())
            Prompts().MessageDlg(logError, mtError, mbOK);
        if (OnSeriesReport)
            OnSeriesReport(report);
    }, Qt::QueuedConnection);
    // The queued call holds its own copy of the report, so the lists can be emptied before it
    // runs.
    FSum1List.clear();
    FSum2List.clear();
}
