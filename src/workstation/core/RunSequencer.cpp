/*
 * Drives a run as a table of timed instrument commands, advanced by one dispatcher tick at a time.
 * A run is prepared, optionally held behind a sampling count-down, then started, and each tick
 * carries out at most one step until a step with time 0 ends it. Steps also switch the baseline
 * and peak measuring on and off, and the end of the peak evaluates the trace and passes the
 * figures to the hand-offs. The end of a run decides between a repeat, the closing work of the
 * sample, the next calibration point and the second zero run. Every start and reset advances
 * FRunSerial, and code that waited or called a hand-off compares it before touching the run again.
 */
#include "workstation/core/RunSequencer.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/LiveSignal.h"
#include "workstation/instrument/OVII.h"

#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// The results grid column that takes S.MeasureFlag, written both for a response above the highest
// standard and for the average row.
constexpr int FlagColumn = 18;
const QString Quote = QStringLiteral("\"");

// Both types share the timed count-down opened with "!H10" and closed with "!H00"; only
// "70.318+80.227" also has injections during it.
bool Is70318(const QString &sampleType)
{
    return sampleType == QLatin1String("70.318") || sampleType == QLatin1String("70.318+80.227");
}

} // namespace

// The link must be usable here already, because building the step tables asks it for the
// instrument type.
TRunSequencer::TRunSequencer(TWorkstationState &state, TOVII *link, TLiveSignal *live, TChartModel *chart,
                             TStringGridModel *results, TStringGridModel *calibration, QObject *parent)
    : QObject(parent), S(state), FLink(link), FLive(live), FChart(chart), FResults(results), FCalibration(calibration)
{
    // Single shot, and starting it again while it is pending restarts the interval, so two
    // commands close together are followed by one "!H00" after the later one.
    TimerHportReset = new QTimer(this);
    TimerHportReset->setInterval(TimerInterval(5000));
    TimerHportReset->setSingleShot(true);
    connect(TimerHportReset, &QTimer::timeout, this, &TRunSequencer::TimerHportResetTimer);
    BuildDefaultSteps();
}

TRunSequencer::~TRunSequencer() = default;

bool TRunSequencer::Vantrel() const
{
    return S.VantrelFlag;
}

// ------------------------------------------------------------------------------------------
// Step tables

void TRunSequencer::BuildDefaultSteps()
{
    const TOrvaneType type = FLink->GType();
    // Remembers which type the tables belong to; PrepareRun compares it with the connected
    // instrument and rebuilds on a difference.
    FTablesType = type;
    DirectSteps = BuildDirectSteps(type);
    RemoteSteps = BuildRemoteSteps(type);
    // The tables of another instrument type must not lose the loaded method's times.
    if (S.MethodLoaded)
        RetimeSteps();
}

void TRunSequencer::RetimeSteps()
{
    // Retiming is by command, and the command columns are the instrument type's; rebuilding
    // first makes the result the same whatever the tables held before.
    const TOrvaneType type = FLink->GType();
    const bool vantrel = type == gtDUDVantrel;
    FTablesType = type;
    DirectSteps = BuildDirectSteps(type);
    RemoteSteps = BuildRemoteSteps(type);
    const TMethodRec &m = S.CurrentMethod;
    // The direct table depends on the C_mode times alone, while the remote table takes both sets
    // because a remote run contains a direct part.
    RetimeDirectPart(DirectSteps, DirectRetimeFirst(vantrel), 0, m.C_mode, vantrel);
    RetimeRemoteSteps(RemoteSteps, m.R_mode, m.C_mode, vantrel);
}

// ------------------------------------------------------------------------------------------
// Preparing and starting

void TRunSequencer::PrepareRun()
{
    // The tables are rebuilt after connecting to a DUD Vantrel only; an OV2 connected after one
    // would otherwise run the other type's commands.
    if (FLink->GType() != FTablesType)
        BuildDefaultSteps();
    const TMethodRec &m = S.CurrentMethod;
    // The stored AutoRange is 0 when automatic ranging is on, so the comparison must not be read
    // as "off".
    S.autoRangeOn = m.AutoRange == 0;
    FLive->DecodeGainMode(m.Gain, m.Mode);
    // Type 0 means no check, type 1 a percentage of the peak maximum, and a higher type an
    // absolute offset; BaselineCheckPasses makes that last distinction.
    S.BaselineCheckOn = m.BaseLine_checkType >= 1;
    CheckValue = m.BaseLine_checkValue;
    S.FilterFactor = std::clamp<int>(m.Filter_F, 1, TLiveSignal::MaxFilterFactor);
    // With delay 10, heat 20 and cool 30 this gives 63 s. It is only a lower bound for the run
    // length, since SetRunLength takes the table's last step when that is later.
    MaxContinuousTime = m.C_mode.Delay + m.C_mode.Heat + m.C_mode.Cool + 3;
    MaxRemoteTime = m.R_mode.Delay + m.R_mode.Heat + m.R_mode.Cool + m.R_mode.TDelay + 3 - m.C_mode.Delay;

    FLive->ClearMeasureTexts();
    FLive->SetGainText(S.MethodGainText);
    S.MeasureBaseline = false;
    S.MeasurePeak = false;
    FLive->ResetFilter();
    FLive->ClearSums();
    if (TChartSeries *s = FLive->SignalSeries())
        s->Clear();
    // Sets the direct length as a default. For a remote run SetRunLength(true) has to follow
    // PrepareRun, as StartMethodRun does, or the count-down and the time axis keep the direct
    // length.
    SetRunLength(false);
    PreliminariesDone = false;
    FLive->SetSignalAxisMaximum(S.AxisLeftMax);
    S.GainMultiplier = 1;
    if (FView)
        FView->MeasuringChanged(false, false);
}

void TRunSequencer::SetRunLength(bool remote)
{
    // The formulas fall short of the table's last step when the direct part outlasts the
    // remote cool (and by 3 s on a direct run): the count-down would show 0:00 and the trace
    // run off the chart while the run goes on.  The run is as long as its last step.
    const int formula = remote ? MaxRemoteTime : MaxContinuousTime;
    // For example, a formula of 63 s with a last step at 66 s gives 66 s, and the chart's axis,
    // which is in minutes, ends at 1.1.
    MethodTotalTime = std::max(formula, LastStepTime(remote ? RemoteSteps : DirectSteps));
    if (FChart)
        FChart->SetBottomRange(0, double(MethodTotalTime) / 60.0);
}

// Acts on the flow-time and 70.318 sample methods only; with any other S.SampleMethod no
// count-down starts and the run is not started from here either.
void TRunSequencer::StartFlowTimeCountDown()
{
    const QString type = S.SampleMethod;
    if (type == QLatin1String("Flow Time") || type == QLatin1String("Flow Time MFC")) {
        if (type == QLatin1String("Flow Time MFC") && HandOffs.Accessories)
            HandOffs.Accessories->ResetSampleMfcCounter();
        // A whole number is taken as it is and a fraction is cut, so "2.7" counts 2 minutes or 120
        // s. Text that is no number counts as 0, and a zero count-down starts the run on the next
        // tick.
        int minutes = 0;
        if (!TryStrToInt(S.SampleTime.trimmed(), minutes))
            minutes = int(Trunc(StrToFloatDef(S.SampleTime, 0)));
        SetStatus(QStringLiteral("Flow Time Countdown In Progress"));
        StartCountDown(std::max(minutes, 0) * 60);
        return;
    }
    if (Is70318(type)) {
        Delay(1000);
        Send(QStringLiteral("!H10"));
        // Vaporisation is in minutes and the other three times in seconds: 3 min, 30 s, 60 s and
        // 20 s give 180 + 110 + 2 = 292 s.
        const int seconds = S.tarvekVaporisationTime * 60 + S.tarvekFlushTime + S.tarvekDesorbTime
                            + S.tarvekCoolTime + 2;
        SetStatus(type + QStringLiteral(" Time Countdown In Progress"));
        if (type == QLatin1String("70.318+80.227")) {
            // ControlInjection derives its place in the cycle from this counter and the two
            // latches, so each count-down must begin with them cleared.
            _80227InjCount = 0;
            bTrig = aTrig = false;
        }
        StartCountDown(seconds);
    }
}

// For callers that know the time in seconds. Unlike StartFlowTimeCountDown it does not reset the
// MFC counter.
void TRunSequencer::StartFlowTimeSeconds(int seconds)
{
    SetStatus(QStringLiteral("Flow Time Countdown In Progress"));
    StartCountDown(std::max(seconds, 0));
}

// RunActive is not set here. The tick sees FlowTimeCountDown, waits for the time to pass and then
// calls StartRun itself.
void TRunSequencer::StartCountDown(int seconds)
{
    ++FRunSerial;
    S.flowTime = seconds;
    flowTimeStartMs = MonotonicMs();
    FlowTimeCountDown = true;
    ShowCountDown(float(seconds), seconds);
}

// Neither this nor the count-down prepares anything, so PrepareRun must have been called before;
// otherwise the gain, the filter, the sums and the chart are those of the previous run.
void TRunSequencer::StartRun()
{
    ++FRunSerial;
    const QString &kind = S.MethodFileName;
    // Copied once: the calibration kind changes at "Peak Measure Stop", and a run must not
    // switch tables half way.
    const bool remote = IsRemoteRunKind(kind) || S.CalibrationType != -1;
    RunSteps = remote ? RemoteSteps : DirectSteps;
    S.RecordRawData = true;
    ArrayIndexPos = 0;
    // RunMethod acts on a description only when it differs from the last one, so a text left from
    // the previous run could hide the first step's action.
    LastMeasureString.clear();
    FCheckWindow = cwNone;
    S.RunActive = true;
    S.MethodStart = Now();
    S.MethodStartMs = MonotonicMs();
    SetStatus(kind == QLatin1String("Calibration") ? QStringLiteral("Calibrating")
                                                   : QStringLiteral("Executing ") + kind + QStringLiteral(" Method Sequence"));
}

// Returns false and changes nothing while the sequencer is busy, from inside a tick and during an
// abort. MethodFileName is set before StartRun because the choice of table and the status text are
// read from it.
bool TRunSequencer::StartMethodRun(const QString &runKind)
{
    if (Busy() || FInTick || FAborting)
        return false;
    SetControlsIdle(false);
    S.MethodFileName = runKind;
    PrepareRun();
    SetRunLength(IsRemoteRunKind(runKind) || S.CalibrationType != -1);
    StartRun();
    return true;
}

float TRunSequencer::RunElapsedSeconds() const
{
    return float(MonotonicMs() - S.MethodStartMs) / 1000.0f;
}

// ------------------------------------------------------------------------------------------
// The dispatcher

void TRunSequencer::TimerDispatcherTimer()
{
    // A wait inside a tick (Delay, a hand-off's window) lets the timer fire again; running the
    // steps from there would send and evaluate twice.
    if (FInTick)
        return;
    FInTick = true;
    // Clears the flag on every way out, including the early return in the lambda; a flag left set
    // would stop all later ticks.
    const auto done = qScopeGuard([this] { FInTick = false; });
    GuardedCall([this] {
        if (FView)
            FView->MeasuringChanged(S.MeasureBaseline, S.MeasurePeak);
        // Tested before RunActive, so no step is sent while the sampling time is still counting.
        if (FlowTimeCountDown) {
            const float elapsed = float(MonotonicMs() - flowTimeStartMs) / 1000.0f;
            if (elapsed >= float(S.flowTime)) {
                if (Is70318(S.SampleMethod))
                    Send(QStringLiteral("!H00"));
                FlowTimeCountDown = false;
                StartRun();
                SetCountDown(QStringLiteral("0:00"));
                const bool counted = (S.MethodFileName == QLatin1String("Calibration")
                                      && S.SampleMethod == QLatin1String("Flow Time"))
                                     || S.SampleMethod == QLatin1String("Flow Time MFC");
                if (counted && HandOffs.Accessories) {
                    // The accessory poll below is left out on this tick, so the counter request is
                    // not followed at once by another one.
                    HandOffs.Accessories->ReadSampleMfcCounter();
                    return;
                }
            } else {
                ShowCountDown(float(S.flowTime) - elapsed, S.flowTime);
                // Injections begin 15 s into the count-down, and ControlInjection receives the
                // time counted from that moment: at 20 s elapsed it gets 5.
                if (S.SampleMethod == QLatin1String("70.318+80.227") && elapsed >= 15
                    && _80227InjCount < S._80227NumOfInj)
                    ControlInjection(elapsed - 15);
            }
        } else if (S.RunActive) {
            RunMethod();
            // RunMethod may have ended the run, or a hand-off may have started another, so the
            // flag is read again before choosing the text.
            if (S.RunActive)
                ShowCountDown(float(MethodTotalTime) - RunElapsedSeconds(), MethodTotalTime);
            else
                SetCountDown(QStringLiteral("0:00"));
        } else {
            SetCountDown(QStringLiteral("0:00"));
        }
        if (HandOffs.Accessories)
            HandOffs.Accessories->DispatcherPoll();
    });
}

void TRunSequencer::RunMethod()
{
    // Taken as a copy, because a hand-off called further down can start another run and replace
    // RunSteps. An index outside the table yields an empty step.
    const TMethodStep step = ArrayIndexPos >= 0 && ArrayIndexPos < MethodStepCount ? RunSteps[ArrayIndexPos]
                                                                                    : TMethodStep{};
    // Time 0 marks the end of the table. The index is not advanced, so while the baseline check
    // holds the run, every tick arrives here again and repeats the check.
    if (step.Time == 0) {
        EndOfRun();
        return;
    }
    // The first tick of a prepared run sends only the gain and mode. Table steps wait for a later
    // tick, even one that is already due.
    if (!PreliminariesDone) {
        FLink->GainSet = false;
        Send(GainModeCommand(S.GainPart + S.ModePart));
        PreliminariesDone = true;
        return;
    }
    // Step times count from the start of the run, not from the previous step. A step due at 30 s
    // but sent at 32 s because the link was busy leaves one due at 40 s where it was.
    if (RunElapsedSeconds() < float(step.Time) || FLink->FBusy)
        return; // retried on the next tick
    if (step.Command == QLatin1String("?A"))
        S.GasAbsent1stTime = true;
    // Advanced before any hand-off is called: a reset or a new run puts the index back to 0, and
    // advancing after that would skip its first step.
    ++ArrayIndexPos;
    // Neighbouring steps may carry the same description; only the first of them switches the
    // measuring or evaluates the peak, while each still sends its command.
    if (step.Description != LastMeasureString) {
        const quint64 serial = FRunSerial;
        if (step.Description == StepText::BaselineStart) {
            S.MeasureBaseline = true;
        } else if (step.Description == StepText::BaselineStop) {
            S.MeasureBaseline = false;
        } else if (step.Description == StepText::PeakStart) {
            S.PeakAccum = 0;
            S.MeasurePeak = true;
        } else if (step.Description == StepText::PeakStop) {
            S.MeasurePeak = false;
            EvaluatePeakStep();
        }
        // Without this the old step's command would go out in the middle of the new run, or after
        // an abort.
        if (serial != FRunSerial)
            return; // a hand-off ended or restarted the run
        LastMeasureString = step.Description;
        if (FView)
            FView->MeasuringChanged(S.MeasureBaseline, S.MeasurePeak);
    }
    SendStep(step.Command);
}

// Runs one injection cycle per count. With 10 s injection and 20 s reload, "!H02" goes at 0 s,
// "!H08" at 10 s, and at 30 s the count becomes 1; the next tick sends "!H02" again. The latches
// keep the ticks in between from repeating a command, and the caller stops once the count reaches
// S._80227NumOfInj.
void TRunSequencer::ControlInjection(float t)
{
    const float cycle = float(_80227InjCount * (S._80227InjTime + S._80227ReloadTime));
    if (!bTrig) {
        bTrig = true;
        Send(QStringLiteral("!H02"));
        TimerHportReset->start();
    }
    if (t >= cycle + float(S._80227InjTime) && !aTrig) {
        aTrig = true;
        Send(QStringLiteral("!H08"));
        TimerHportReset->start();
    }
    if (t >= cycle + float(S._80227InjTime + S._80227ReloadTime)) {
        ++_80227InjCount;
        bTrig = aTrig = false;
    }
}

void TRunSequencer::TimerHportResetTimer()
{
    TimerHportReset->stop();
    Send(QStringLiteral("!H00"));
}

// ------------------------------------------------------------------------------------------
// Peaks

TPeakReport TRunSequencer::EvaluatePeak() const
{
    TPeakReport r;
    r.RunKind = S.MethodFileName;
    r.RepeatCount = S.repeatCount;
    const TChartSeries *series = FLive->SignalSeries();
    const int count = series ? series->Count() : 0;
    // The window is the last S.PeakCount points of the trace: with 100 points and a count of 20 it
    // runs from 80 to 99. With a count of 0 both ends become 100, outside the series, so the loop
    // does not run and the area is 0. An empty series gives 0 as well.
    int last = std::max(count - 1, 0);
    const int first = std::max(last - S.PeakCount + 1, 0);
    last = std::max(last, first);
    r.FirstPoint = first;
    r.LastPoint = last;
    r.Signal = float(StrToFloatDef(S.PeakText, 0));
    r.Baseline = float(StrToFloatDef(S.BaselineText, 0));
    r.PeakHt = r.Signal - r.Baseline;
    // Times are in minutes, hence the factor 60, and the trapezoids' half is applied once at the
    // end. Heights of 10 and 20 above the baseline, 0.5 s apart, add 30 x 0.5 = 15 and give an
    // area of 7.5. Points below the baseline subtract.
    double area = 0;
    const double b = r.Baseline;
    for (int i = first + 1; i <= last && i < count; ++i) {
        const double y0 = series->YValue(i - 1) - b, y1 = series->YValue(i) - b;
        area += (y1 + y0) * (series->XValue(i) - series->XValue(i - 1)) * 60.0;
    }
    r.PeakArea = float(0.5 * area);
    return r;
}

void TRunSequencer::EvaluatePeakStep()
{
    TPeakReport r = EvaluatePeak();
    const QString &kind = S.MethodFileName;
    const bool calibration = kind == QLatin1String("Calibration");
    TCalibrationHandOff *cal = HandOffs.Calibration;
    // Returning here keeps this run out of the fit, the results grid and the result file; EndOfRun
    // then starts the second zero run.
    if (calibration && S.CalibrationType == 0 && S.TrapCalZeroRun1) {
        // The first of the two zero runs only clears the trap.
        r.Discarded = true;
        if (OnPeakEvaluated)
            OnPeakEvaluated(r);
        return;
    }
    // Comes before the mass, so that the slope and mass below are from the fit that includes this
    // point.
    if (calibration && cal)
        cal->HandleCalibration(r.PeakHt, r.PeakArea);
    if (cal) {
        const float slope = cal->Slope();
        // NaN stands for a calibration without a slope and is still passed on to MassFromResponse.
        // A zero or negative slope leaves the mass at 0.
        if (slope > 0 || std::isnan(slope))
            r.Mass = cal->MassFromResponse(S.MeasureModeIndex == 0 ? r.PeakHt : r.PeakArea);
    }
    // Summed over the repeats of the clean; WriteAverageRow divides the sums and clears them.
    if (kind == QLatin1String("RemoteClean")) {
        AvConc += r.Mass;
        AvSignal += r.Signal;
        AvBaseline += r.Baseline;
        AvPeakHt += r.PeakHt;
        AvPeakArea += r.PeakArea;
    }
    if (kind == QLatin1String("ZelSeries") && HandOffs.Series)
        HandOffs.Series->AccumulateTube(r.Mass, r.Signal, r.Baseline, r.PeakHt, r.PeakArea);
    // Above the highest standard (a calibration run is itself a standard and is not compared).
    // The highest standard is the largest response of the measurement mode in force, so the
    // sample's response of that mode is compared: a peak height against the largest area would
    // say nothing.
    const float response = S.MeasureModeIndex == 0 ? r.PeakHt : r.PeakArea;
    // Must come before UpdateSequenceGrid, which moves CurrentResultRow on to the next row. A flag
    // that already contains "O" is kept, and row 0 is never written.
    if (!calibration && cal && response > cal->HighStdPkHt() && FResults && S.CurrentResultRow >= 1
        && S.CurrentResultRow < FResults->RowCount()
        && !FResults->Cells(FlagColumn, S.CurrentResultRow).contains(QLatin1Char('O')))
        FResults->SetCells(FlagColumn, S.CurrentResultRow, S.MeasureFlag + QStringLiteral(",E"));
    if (OnPeakEvaluated)
        OnPeakEvaluated(r);
    if (TResultsHandOff *results = HandOffs.Results) {
        // The row counter has advanced when this returns, so the record is taken from one row
        // back: a peak put in row 5 leaves the counter at 6, and row 5 is appended.
        results->UpdateSequenceGrid(r.Mass, r.Signal, r.Baseline, r.PeakHt, r.PeakArea);
        results->AppendResultRecord(S.CurrentResultRow - 1);
    }
}

// ------------------------------------------------------------------------------------------
// The end of a run

bool TRunSequencer::BaselineCheckPasses()
{
    // With type 1, a check value of 5 and a peak maximum of 200 the allowance is 10. A baseline of
    // 12 then gives a target of 22: a signal of 20 passes and one of 25 keeps the run waiting.
    BaselineChkValue = S.CurrentMethod.BaseLine_checkType == 1 ? float(CheckValue) / 100.0f * S.PeakMaximum
                                                               : float(CheckValue);
    S.TargetBaseline = float(StrToFloatDef(S.BaselineText, 0)) + BaselineChkValue;
    S.CheckedSignal = S.SignalValue;
    if (S.TargetBaseline >= S.CheckedSignal) {
        CloseCheckWindow();
        S.BaselineCheckOn = false;
        return true;
    }
    // The window state goes from none to posted to shown. Only none posts a window, so the ticks
    // that repeat this check do not queue a second one.
    if (FCheckWindow == cwShown) {
        if (FView)
            FView->UpdateBaselineCheck(S.TargetBaseline, S.CheckedSignal);
    } else if (FCheckWindow == cwNone) {
        // Shown from the event loop, not from this tick: the ticks must go on while it is
        // open, to update it and to close it once the baseline is back.
        FCheckWindow = cwPosted;
        const quint64 serial = FRunSerial;
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                // The window may have been cancelled between posting and this call, when the
                // baseline came back or the run was reset.
                if (FCheckWindow != cwPosted)
                    return;
                if (serial != FRunSerial || !S.RunActive || !S.BaselineCheckOn) {
                    FCheckWindow = cwNone;
                    return;
                }
                // Set before the modal call, which does not return until the window closes; the
                // ticks in the meantime need this state to update or close it. Without a view it
                // stays set, so nothing is posted again.
                FCheckWindow = cwShown;
                if (!FView)
                    return; // nothing to show: the run waits for the baseline
                const bool overridden = FView->ShowBaselineCheck(S.TargetBaseline, S.CheckedSignal);
                // The run may have been reset or replaced while the window was open, and its state
                // and baseline check must not be changed by an old answer.
                if (serial != FRunSerial)
                    return;
                if (FCheckWindow == cwShown)
                    FCheckWindow = cwNone;
                if (overridden)
                    S.BaselineCheckOn = false; // the run ends on the next tick
            },
            Qt::QueuedConnection);
    }
    return false;
}

// The state is cleared before the view is told, so when ShowBaselineCheck returns, its caller
// finds the window already accounted for.
void TRunSequencer::CloseCheckWindow()
{
    const bool shown = FCheckWindow == cwShown;
    FCheckWindow = cwNone;
    if (shown && FView)
        FView->CloseBaselineCheck();
}

void TRunSequencer::EndOfRun()
{
    if (S.BaselineCheckOn && !BaselineCheckPasses())
        return; // the run stays at its end until the baseline is back or the operator says OK
    CloseCheckWindow();

    // Serial, kind and zero-run flag are read now because the wait and the hand-offs below can
    // change them, and the later decisions are about the run that has just ended.
    const quint64 serial = FRunSerial;
    const QString kind = S.MethodFileName;
    const bool zeroRun1 = S.CalibrationType == 0 && S.TrapCalZeroRun1;
    S.RunActive = false;
    S.RecordRawData = false;
    SetStatus(QStringLiteral("End Of ") + Quote + kind + Quote + QStringLiteral(" Method Sequence"));
    SetControlsIdle(true);
    FLive->ClearSums();

    // After the first zero run this command and its wait are skipped, as the second run follows at
    // once with a command of its own.
    if (!zeroRun1) {
        Send(Vantrel() ? QStringLiteral("!G00") : QStringLiteral("!G4C"));
        Delay(500);
        if (serial != FRunSerial)
            return; // reset while waiting
    }

    // With SampleRepeat 3, the ends of runs 1 and 2 ask for another run, and the end of run 3
    // takes the other branch.
    if (S.repeatCount < S.SampleRepeat) {
        S.repeatCount += 1;
        PreliminariesDone = false;
        FLive->SetSignalAxisMaximum(S.AxisLeftMax);
        S.GainMultiplier = 1;
        if (HandOffs.Results)
            HandOffs.Results->DoAnalyseClick();
    } else {
        // Has to precede the reset of SampleRepeat, which is the divisor of the average; after it
        // the sums would be divided by 1.
        if (kind == QLatin1String("RemoteClean"))
            WriteAverageRow();
        S.repeatCount = 1;
        S.SampleRepeat = 1;
        if (kind == QLatin1String("ZelSeries") && HandOffs.Series)
            HandOffs.Series->TubeRunsEnded();
        if (HandOffs.Spiking)
            HandOffs.Spiking->RunsEnded();
    }
    if (serial != FRunSerial)
        return; // the next run has started (or the state was reset)

    if (HandOffs.Calibration && HandOffs.Calibration->AutoCalibrating())
        HandOffs.Calibration->AutoCalRunEnded();
    if (serial != FRunSerial)
        return;

    if (zeroRun1) {
        // The second zero run records the zero point.  Its trace starts on a clear chart: the
        // first run's points would otherwise be stored with it, their times overlapping.
        ++FRunSerial;
        // With the flag cleared, EvaluatePeakStep no longer discards the peak, and the next
        // EndOfRun does not come back into this branch.
        S.TrapCalZeroRun1 = false;
        Send(Vantrel() ? QStringLiteral("!G02") : QStringLiteral("!G40"));
        SetControlsIdle(false);
        if (TChartSeries *s = FLive->SignalSeries())
            s->Clear();
        RunSteps = RemoteSteps;
        S.RecordRawData = true;
        ArrayIndexPos = 0;
        FCheckWindow = cwNone;
        S.RunActive = true;
        S.MethodStart = Now();
        S.MethodStartMs = MonotonicMs();
        SetStatus(QStringLiteral("Calibrating Zero Run 2"));
    }
}

// The texts are written first, because UpdateSequenceGrid then adds the averaged figures to the
// same row and moves CurrentResultRow past it.
void TRunSequencer::WriteAverageRow()
{
    TResultsHandOff *results = HandOffs.Results;
    if (!results || !FResults)
        return; // no results grid to average in
    const int row = S.CurrentResultRow;
    if (row >= FResults->RowCount())
        FResults->SetRowCount(row + 1);
    const QString na = QStringLiteral("N/A");
    const QList<QPair<int, QString>> cells = {
        {1, QStringLiteral("Average ") + S.SampleMethod},
        {2, S.SampleName},
        {3, S.SampleID},
        {4, S.CurrentMethod.Method_Name},
        {5, S.SampleTime},
        {6, S.SampleFlowRate},
        {7, na},
        {8, na},
        {9, S.SampleUnit},
        {16, na},
        {17, QStringLiteral("Avr")},
        {FlagColumn, S.MeasureFlag},
        {23, FormatDateTime(QStringLiteral("dd/mm/yy  hh:nn:ss"), Now())},
    };
    for (const auto &[col, text] : cells)
        FResults->SetCells(col, row, text);
    // The lower limit of 1 prevents a division by zero. Three cleans with signals adding up to 36
    // give an average of 12.
    const double n = std::max(S.SampleRepeat, 1);
    results->UpdateSequenceGrid(AvConc / n, float(AvSignal / n), float(AvBaseline / n), float(AvPeakHt / n),
                                float(AvPeakArea / n));
    AvConc = AvSignal = 0;
    AvBaseline = AvPeakHt = AvPeakArea = 0;
    results->AppendResultRecord(S.CurrentResultRow - 1);
}

// ------------------------------------------------------------------------------------------
// Abort and reset

void TRunSequencer::btnAbortClick()
{
    if (Prompts().MessageDlg(QStringLiteral("Confirm end of sequence"), mtConfirmation, mbOKCancel) != mrCancel)
        AbortSequence();
}

// Resets the run state first and only then sends the closing commands. FAborting stays set through
// the waits, so a second abort returns at once and StartMethodRun refuses to start a run in
// between.
void TRunSequencer::AbortSequence()
{
    if (FAborting)
        return;
    FAborting = true;
    const auto done = qScopeGuard([this] { FAborting = false; });
    // Copied before the reset, whose hand-offs could change it; the status text and the
    // calibration test below are about the aborted run.
    const QString kind = S.MethodFileName;
    ResetRunState();
    SetStatus(Quote + kind + Quote + QStringLiteral(" Method Sequence Execution Aborted"));
    if (kind == QLatin1String("Calibration")) {
        // Empties the row the unfinished calibration point was going to use.
        ClearRow(FCalibration, S.NextCalRow);
        S.CalibrationType = -1;
    }
    ClearRow(FResults, S.CurrentResultRow);
    if (Vantrel()) {
        Send(QStringLiteral("!H00"));
        Delay(500);
        Send(QStringLiteral("!G06"));
    } else {
        if (Is70318(S.SampleMethod)) {
            Send(QStringLiteral("!H00"));
            Delay(500);
        }
        Send(QStringLiteral("!G40"));
    }
}

// Stops everything without sending a command itself, so it also suits a lost instrument;
// AbortSequence adds the commands. The serial goes first, so that a waiting EndOfRun or a posted
// baseline window recognises that its run is over.
void TRunSequencer::ResetRunState()
{
    ++FRunSerial;
    SetControlsIdle(true);
    FlowTimeCountDown = false;
    SetCountDown(QStringLiteral("0:00"));
    FLive->ResetFilter();
    S.FilterFactor = 1;
    FLive->ClearSums();
    S.repeatCount = 1;
    S.SampleRepeat = 1;
    AvConc = AvSignal = 0;
    AvBaseline = AvPeakHt = AvPeakArea = 0;
    if (HandOffs.Calibration)
        HandOffs.Calibration->StopAutoCalibration();
    if (HandOffs.Spiking)
        HandOffs.Spiking->RunStateReset();
    if (HandOffs.Series)
        HandOffs.Series->RunStateReset();
    S.RunActive = false;
    S.MeasureBaseline = false;
    S.MeasurePeak = false;
    S.RecordRawData = false;
    S.CalibrationType = -1;
    S.TrapCalZeroRun1 = false;
    S.BaselineCheckOn = false;
    CloseCheckWindow();
    PreliminariesDone = false;
    ArrayIndexPos = 0;
    LastMeasureString.clear();
    // A pending reset would otherwise send its "!H00" up to one interval after the run was
    // stopped.
    TimerHportReset->stop();
    _80227InjCount = 0;
    bTrig = aTrig = false;
    if (FView)
        FView->MeasuringChanged(false, false);
}

void TRunSequencer::SetControlsIdle(bool idle)
{
    if (FView)
        FView->SetControlsIdle(idle);
    if (OnControlsIdle)
        OnControlsIdle(idle);
}

// ------------------------------------------------------------------------------------------
// Helpers

void TRunSequencer::Send(const QString &command)
{
    // These senders do not retry: a command refused while a packet is awaited goes once the
    // link is free.
    FLink->SendWhenFree(command);
}

// RunMethod found the link free before its hand-offs ran, so this normally sends directly; the
// test is repeated because they may have used it since.
void TRunSequencer::SendStep(const QString &command)
{
    if (!FLink->FBusy)
        FLink->SetCommand(command);
    else
        FLink->SendWhenFree(command); // a hand-off used the link meanwhile; the step is not lost
}

void TRunSequencer::SetStatus(const QString &text)
{
    if (FView)
        FView->SetStatus(text);
}

// Also empties the progress bar, so it is meant for fixed texts such as "0:00"; a running count
// goes through ShowCountDown.
void TRunSequencer::SetCountDown(const QString &text)
{
    if (FView) {
        FView->SetCountDown(text);
        FView->SetRunProgress(0, 0);
    }
}

// With a total of 120 and 89.6 s remaining, the text counts 90 and the bar stands at 30. When a
// run waits past its end, remaining turns negative and the clamp holds the bar at the total.
void TRunSequencer::ShowCountDown(float remaining, int total)
{
    const int left = int(Round(double(remaining)));
    if (FView) {
        FView->SetCountDown(CountDownText(left));
        // The bar follows the same seconds as the text beside it.
        FView->SetRunProgress(std::clamp(total - left, 0, std::max(total, 0)), std::max(total, 0));
    }
}

// Leaves row 0 and column 0 alone, and ignores a missing grid or a row outside it, so callers can
// pass their row counters unchecked.
void TRunSequencer::ClearRow(TStringGridModel *grid, int row)
{
    if (!grid || row < 1 || row >= grid->RowCount())
        return;
    for (int col = 1; col < grid->ColCount(); ++col)
        grid->SetCells(col, row, QString());
}
