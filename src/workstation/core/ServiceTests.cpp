/*
 * Runs the two service checks on the workstation's shared State, which holds testNum and the spk_
 * flags that say how far a test has come. In the detector test DetectorTestClick opens row 1 and
 * sends the first setting, Tick moves testNum on by the clock, DetectorTestSignal fills the column
 * of the current step, and FinishDetectorTest stamps and logs the row. The spiking test is two
 * analysis runs: SpikingClick starts the blank, the first RunsEnded leads to StartSpikeRun, and
 * the second leads to FinishSpikingTest. RunStateReset can end either test early, and the finished
 * rows of both go through SaveLog.
 */
#include "workstation/core/ServiceTests.h"

#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/core/Workstation.h"
#include "workstation/instrument/OVII.h"

#include "workstation/core/Calibration.h"
#include "workstation/core/SampleAnalysis.h"

#include <QTimer>
#include <cmath>

TSpikingFigures SpikingFigures(double blank, double obtained, double expected)
{
    TSpikingFigures f;
    f.Blank = FloatToStrF(blank, ffFixed, 15, 2);
    f.Expected = FloatToStrF(expected, ffFixed, 15, 2);
    f.Obtained = FloatToStrF(obtained, ffFixed, 15, 2);
    if (expected == 0 || !std::isfinite(expected)) {
        // Nothing was expected: there is no recovery to judge.
        f.Recovery = QStringLiteral("N/A");
        f.Pass = QStringLiteral("0");
        return f;
    }
    // With a blank of 5, 103 obtained and 100 expected this is (103 - 5) / 100 * 100 = 98, shown
    // as "98.0" and passed. The zero and non-finite cases have already returned, so the division
    // is defined.
    const double recovery = (obtained - blank) / expected * 100;
    f.Recovery = FloatToStrF(recovery, ffFixed, 15, 1);
    // Judged as shown: 89.99999985 shows "90.0" and passes, as the operator reads it.
    const double shown = StrToFloat(f.Recovery);
    f.Pass = shown >= 90.0 && shown <= 110.0 ? QStringLiteral("1") : QStringLiteral("0");
    return f;
}

const QStringList TServiceTests::DetectorTitles = {
    QStringLiteral("Lamp SN"), QStringLiteral("Reference"), QStringLiteral("E1"),    QStringLiteral("E10"),
    QStringLiteral("E100"),    QStringLiteral("E1000"),     QStringLiteral("R1"),    QStringLiteral("R10"),
    QStringLiteral("R100"),    QStringLiteral("R1000"),     QStringLiteral("Date / Time")};
const QStringList TServiceTests::SpikingTitles = {
    QStringLiteral("Date / Time"),         QStringLiteral("Remote trap ID"), QStringLiteral("Remote blank"),
    QStringLiteral("Spike mass expected"), QStringLiteral("Spike mass obtained"), QStringLiteral("Recovery %"),
    QStringLiteral("Unit"),                QStringLiteral("Pass")};
// The entry at index i is in force while testNum is i + 1 and its signal goes to column i + 2, so
// the order must match DetectorTitles from "Reference" on.
const QStringList TServiceTests::DetectorBytes = {
    QStringLiteral("!B30"), QStringLiteral("!B20"), QStringLiteral("!B60"), QStringLiteral("!BA0"), QStringLiteral("!BE0"),
    QStringLiteral("!B00"), QStringLiteral("!B40"), QStringLiteral("!B80"), QStringLiteral("!BC0")};

namespace {
const QString DetectorLog = QStringLiteral("DetectorTest.csv");
const QString SpikingLog = QStringLiteral("SpikingTest.csv");
const QString NA = QStringLiteral("N/A");
// ResultStamp is for the row in the results grid; LogStamp is for the rows of the two service
// grids and their logs.
const QString ResultStamp = QStringLiteral("dd/mm/yy  hh:nn:ss");
const QString LogStamp = QStringLiteral("dd mmm yyyy hh:nn");
} // namespace

TServiceTests::TServiceTests(TWorkstation &ws, QObject *parent) : QObject(parent), FWs(ws), FTimer(new QTimer(this))
{
    // The step is measured on the workstation's clock; the timer only looks often enough.
    FTimer->setInterval(TimerInterval(100));
    connect(FTimer, &QTimer::timeout, this, &TServiceTests::Tick);
    // Titles go to row 0 from column 1 on, because column 0 is kept for the row numbers.
    for (int c = 0; c < DetectorTitles.size(); ++c)
        ws.sgDetectorTest->SetCells(c + 1, 0, DetectorTitles[c]);
    for (int c = 0; c < SpikingTitles.size(); ++c)
        ws.sgSpikingTest->SetCells(c + 1, 0, SpikingTitles[c]);
    // "Pass": 0 fail, 1 pass, shown as pictures.
    ws.sgSpikingTest->SetImageColumn(8, 2);
    // Wide enough for the dates and the titles until the operator's widths are loaded.
    ws.sgDetectorTest->SetColWidth(2, 75); // "Reference"
    ws.sgDetectorTest->SetColWidth(11, 120);
    // One width for each entry of SpikingTitles; a new column needs a width here and a higher
    // bound in the loop below.
    const int spikingWidths[] = {130, 110, 100, 140, 135, 85, 50, 50};
    for (int c = 0; c < 8; ++c)
        ws.sgSpikingTest->SetColWidth(c + 1, spikingWidths[c]);
}

TWorkstationState &TServiceTests::S() const
{
    return FWs.State;
}

bool TServiceTests::DetectorTestActive() const
{
    return S().DetectorTestActive;
}

void TServiceTests::SetControlsIdle(bool idle)
{
    FWs.Sequencer->SetControlsIdle(idle);
}

void TServiceTests::SendGainByte(const QString &command)
{
    // Through the busy rule's queue: a byte dropped while a packet is awaited would leave the
    // column measuring the previous setting.
    FWs.OVIIinstrument->SendWhenFree(command);
}

void TServiceTests::DetectorTestClick()
{
    TWorkstationState &s = S();
    if (s.DetectorTestActive)
        return;
    if (!s.InstrumentActive) {
        FWs.ShowInstrumentNotPresent();
        return;
    }
    if (OnSelectTab)
        OnSelectTab(0);
    QString serial = QStringLiteral("Original");
    if (!Prompts().InputQuery(QStringLiteral("Detector Test"), QStringLiteral("Lamp Serial Number: "), serial))
        return;
    // The prompt waited for the operator: the instrument may have gone meanwhile.
    if (!s.InstrumentActive) {
        FWs.ShowInstrumentNotPresent();
        return;
    }
    // testNum counts from 1 and names the step whose signal is being collected. Nothing has been
    // changed up to here, so a refused or cancelled start leaves no trace.
    s.testNum = 1;
    SendGainByte(DetectorBytes[0]);
    FStepStartMs = MonotonicMs();
    FTimer->start();
    s.DetectorTestActive = true;
    TStringGridModel *grid = FWs.sgDetectorTest;
    // The new test takes row 1 and pushes older ones down. The signals, the date stamp and the
    // removal on a reset all address row 1, so no other row may be put above it while the test is
    // active.
    grid->InsertRows(1, 1);
    grid->SetCells(1, 1, serial);
    grid->NumberColumn(0);
    SetControlsIdle(false);
}

void TServiceTests::Tick()
{
    TWorkstationState &s = S();
    // A reset may have ended the test between two timer events; the timer then stops here.
    if (!s.DetectorTestActive) {
        FTimer->stop();
        return;
    }
    // One step per ten seconds, each measured from the last step's due time so that a late
    // look does not push the following steps back.
    while (s.DetectorTestActive && MonotonicMs() - FStepStartMs >= DetectorStepMs) {
        // The due time moves by whole steps: a look that comes 25 s after the start completes two
        // steps, and the third already has 5 s behind it.
        FStepStartMs += DetectorStepMs;
        const int n = s.testNum;
        s.testNum = n + 1;
        // The end of step n sends the byte of step n + 1, so n = 1 to 8 send the entries 1 to 8.
        // At n = 9 the last setting has had its ten seconds, 90 s after the start, and finishing
        // clears the flag that keeps the loop going.
        if (n >= 1 && n <= 8)
            SendGainByte(DetectorBytes[n]);
        else
            FinishDetectorTest();
    }
}

void TServiceTests::DetectorTestSignal(float raw)
{
    TWorkstationState &s = S();
    // The limits keep the signal within columns 2 to 10, away from the serial number in column 1
    // and the date in column 11.
    if (!s.DetectorTestActive || s.testNum < 1 || s.testNum > 9)
        return;
    // Each packet overwrites the cell, so the value that stays is the last one received before the
    // step changed. That gives the signal the whole step to settle after a new setting.
    FWs.sgDetectorTest->SetCells(s.testNum + 1, 1, FloatToStrF(raw, ffFixed, 15, 1));
}

void TServiceTests::FinishDetectorTest()
{
    TWorkstationState &s = S();
    FTimer->stop();
    // Cleared before the log is written, since SaveLog can wait on an error message and the test
    // must count as over by then.
    s.DetectorTestActive = false;
    TStringGridModel *grid = FWs.sgDetectorTest;
    grid->SetCells(11, 1, FormatDateTime(LogStamp, Now()));
    SaveLog(DetectorLog, grid);
    SetControlsIdle(true);
}

// Writes the whole grid anew, not just the latest row. The return value tells whether the file
// took it; the grid keeps its rows either way.
bool TServiceTests::SaveLog(const QString &fileName, TStringGridModel *grid)
{
    const int last = grid->RowCount() - 1;
    // A row counts as empty when its column 1 is. Only the last one is dropped, and not row 1, so
    // a full grid keeps its oldest test and grows by a row with the next insert.
    if (last > 1 && grid->Cells(1, last).isEmpty())
        grid->RemoveRows(last, 1);
    grid->NumberColumn(0);
    TCsvRange range;
    // Titles and row numbers stay out of the file. TWorkstation::LoadLog reads with the same
    // origin, so the two must change together.
    range.FromRow = 1;
    range.FromCol = 1;
    try {
        grid->SaveToCSV(FWs.Path(fileName), range);
        return true;
    } catch (const std::exception &e) {
        // The row stays on the page; the operator learns the log did not take it.
        Prompts().MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        return false;
    }
}

void TServiceTests::Send(const QString &command)
{
    FWs.OVIIinstrument->SendWhenFree(command);
}

void TServiceTests::SpikingClick()
{
    TWorkstationState &s = S();
    if (!s.InstrumentActive) {
        FWs.ShowInstrumentNotPresent();
        return;
    }
    if (OnSelectTab)
        OnSelectTab(1);
    if (!FWs.MethodCalibrationAndResultFile())
        return;
    QString trap;
    // A dialog that is not connected counts as cancelled. The spiking state is set only after this
    // point, so leaving here starts nothing.
    if (!OnAskTrapID || !OnAskTrapID(trap))
        return;
    // Marks the coming run as the blank, which makes the next RunsEnded ask for the spike.
    // spk_EndTest must be false meanwhile, or the end of the blank would be filed as a result.
    s.spk_Test = true;
    s.spk_EndTest = false;
    // Figures left by an earlier test must not reach the row of this one.
    s.spk_Blank = s.spk_MassExp = s.spk_MassCalc = 0;
    s.SampleName = QStringLiteral("Spk- Blank");
    s.SampleID = trap;
    s.SampleMethod = QStringLiteral("Remote");
    s.SampleUnit = s.calibrationUnit;
    s.SampleFlowRate = s.SampleTime = s.SampleVolume = s.SampleBlank = NA;
    s.SampleRepeat = 1;
    s.SampleNotes = QStringList{QStringLiteral("Spiking Procedure")};
    FWs.SampleAnalysis->DoAnalyseClick();
}

// The flags tell which run has ended. After the blank only spk_Test is set, and the spike run is
// queued; StartSpikeRun then sets spk_EndTest, so the next call files the result. Each flag is
// cleared before its action, so one run's end is not acted on twice.
void TServiceTests::RunsEnded()
{
    TWorkstationState &s = S();
    if (s.spk_EndTest) {
        s.spk_EndTest = false;
        FinishSpikingTest();
    }
    if (s.spk_Test) {
        s.spk_Test = false;
        // The prompt waits for the operator: it is shown after the dispatcher's tick, which goes
        // on meanwhile.
        QMetaObject::invokeMethod(this, [this] { StartSpikeRun(); }, Qt::QueuedConnection);
    }
}

void TServiceTests::StartSpikeRun()
{
    TWorkstationState &s = S();
    // Read once, so that the byte sent on cancelling belongs to the same instrument type as the
    // one sent before the dialog.
    const bool vantrel = s.VantrelFlag;
    Send(vantrel ? QStringLiteral("!G12") : QStringLiteral("!G40"));
    TSpikeStandard standard{s.StandardTemperature, s.StandardVolume, s.StandardMass};
    s.TempVolDlgVisible = true;
    const bool ok = OnSpikeStandard && OnSpikeStandard(standard);
    s.TempVolDlgVisible = false;
    // The instrument may have been lost while the dialog was open; there is then nobody to send
    // the idle byte to.
    if (!ok || !s.InstrumentActive) {
        // The idle byte: the test ends here without a spiking row (the blank's row stays).
        if (s.InstrumentActive)
            Send(vantrel ? QStringLiteral("!G02") : QStringLiteral("!G40"));
        return;
    }
    TRunSequencer *seq = FWs.Sequencer;
    s.SampleName = QStringLiteral("Spk-");
    // Set only once the standard is confirmed, so a cancelled dialog cannot lead to a spiking row
    // later.
    s.spk_EndTest = true;
    SetControlsIdle(false);
    seq->PrepareRun();
    // The dialog gives pg. With any other calibration unit the mass is divided by 1000, so 500 pg
    // is expected as 0.5.
    s.spk_MassExp = float(s.calibrationUnit == QLatin1String("pg") ? standard.MassPg : standard.MassPg / 1000);
    TStringGridModel *results = FWs.sgResults;
    const int row = s.CurrentResultRow;
    FWs.SampleAnalysis->GrowTo(row);
    // The list below does not cover every column, so texts left in the row from before have to go
    // first.
    for (int col = 1; col < results->ColCount(); ++col)
        results->SetCells(col, row, QString());
    const QList<QPair<int, QString>> cells = {
        {ResultCol::Type, s.SampleMethod},
        {ResultCol::Name, s.SampleName + Format(QStringLiteral("%11.5f"), {double(s.spk_MassExp)})},
        {ResultCol::ID, s.SampleID},
        {ResultCol::Method, s.CurrentMethod.Method_Name},
        {ResultCol::Time, s.SampleTime},
        {ResultCol::Flow, s.SampleFlowRate},
        {ResultCol::Temp, Format(QStringLiteral("%6.2f"), {standard.Temperature})},
        {ResultCol::VolMass, Format(QStringLiteral("%6.2f"), {standard.Volume}) + QStringLiteral(" (µl)")},
        {ResultCol::Units, s.SampleUnit},
        {ResultCol::Blank, s.SampleBlank},
        {ResultCol::Runs, QStringLiteral("%1 of %2").arg(s.repeatCount).arg(s.SampleRepeat)},
        {ResultCol::Flag, s.MeasureFlag},
        {ResultCol::DateTime, FormatDateTime(ResultStamp, Now())},
    };
    for (const auto &[col, text] : cells)
        results->SetCells(col, row, text);
    FWs.SampleAnalysis->SetSelectedRow(row);
    // The MFC counter callback of the workstation acts on the names "Calibration" and
    // "FlowTimeMFC"; this name keeps a counter value from overwriting the injected volume in the
    // row.
    s.MethodFileName = QStringLiteral("Remote");
    seq->SetRunLength(true);
    seq->StartRun();
}

void TServiceTests::FinishSpikingTest()
{
    TWorkstationState &s = S();
    TStringGridModel *grid = FWs.sgSpikingTest;
    grid->InsertRows(1, 1);
    const TSpikingFigures f = SpikingFigures(s.spk_Blank, s.spk_MassCalc, s.spk_MassExp);
    // The order must match SpikingTitles; the pass mark has to land in column 8, the one shown as
    // pictures.
    const QStringList cells = {FormatDateTime(LogStamp, Now()), s.SampleID, f.Blank, f.Expected, f.Obtained,
                               f.Recovery, s.SampleUnit, f.Pass};
    for (int c = 0; c < cells.size(); ++c)
        grid->SetCells(c + 1, 1, cells[c]);
    SaveLog(SpikingLog, grid);
}

void TServiceTests::RunStateReset()
{
    TWorkstationState &s = S();
    // A spiking test ends with the run it was waiting for: a later, unrelated run's end must
    // not open the spike prompt.
    s.spk_Test = false;
    s.spk_EndTest = false;
    // A spiking test adds its row only at its end, so there is none to take back.
    if (!s.DetectorTestActive)
        return;
    // The row is incomplete: it goes, and the log keeps what it had.
    FTimer->stop();
    s.DetectorTestActive = false;
    s.testNum = 1;
    TStringGridModel *grid = FWs.sgDetectorTest;
    grid->RemoveRows(1, 1);
    grid->NumberColumn(0);
}
