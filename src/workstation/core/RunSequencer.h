#pragma once
// The method run sequencer, GUI-free.  A method's step table is executed by the one-second
// dispatcher tick: each step fires once its time has passed since the run start (monotonic
// clock) and the instrument link is free; "Baseline/Peak Measure Start/Stop" open and close the
// live signal's windows, and at "Peak Measure Stop" the peak is evaluated and handed on.  The
// sequencer also runs the flow-time count-down (with the 70.318 accessory's injections), checks
// the baseline at the end of a run, repeats samples, aborts, and hands over to calibration,
// results, series, spiking and the accessories through the interfaces of RunHandOffs.h.
//
// Entry points for the parts that start runs (sample analysis, calibration, series):
//   PrepareRun, SetRunLength, StartFlowTimeCountDown / StartCountDown, StartRun,
//   SetControlsIdle, ResetRunState (a prompt cancelled part way), AbortSequence.
// StartMethodRun does all of it for one run kind; OV's test entry uses it.
//
// Re-entrancy: Delay, reply waits and modal windows let events run.  The tick is never entered
// twice (a tick falling due inside one is skipped), the baseline check window is shown from a
// posted call so the ticks go on while it is open, and a run reset during a wait of the tick
// ends what that tick was doing.

#include "workstation/core/GlobalProcedures.h"
#include "workstation/core/RunHandOffs.h"
#include "workstation/core/WorkstationState.h"

#include <QObject>
#include <functional>

class QTimer;
class TChartModel;
class TLiveSignal;
class TOVII;
class TStringGridModel;

class TRunSequencer : public QObject
{
    Q_OBJECT
public:
    TRunSequencer(TWorkstationState &state, TOVII *link, TLiveSignal *live, TChartModel *chart,
                  TStringGridModel *results, TStringGridModel *calibration, QObject *parent = nullptr);
    ~TRunSequencer() override;

    void SetView(TRunView *view) { FView = view; }
    TRunHandOffs HandOffs;

    // ---- step tables
    TStepTable DirectSteps{};
    TStepTable RemoteSteps{};
    TStepTable RunSteps{}; // the table of the running run, copied once at its start
    // The default tables of the link's instrument type; retimed when a method is loaded.
    void BuildDefaultSteps();
    // LoadMethod's retiming from CurrentMethod.
    void RetimeSteps();

    // ---- running
    // Sets everything a run starts from: auto-range, gain and mode, baseline check, filter,
    // run lengths, texts, window flags, the chart (cleared, axes).
    void PrepareRun();
    // The chart's time axis and the count-down follow the remote (true) or direct run length.
    void SetRunLength(bool remote);
    // The count-down of the sample type State.SampleMethod ("Flow Time", "Flow Time MFC",
    // "70.318", "70.318+80.227"); the run starts when it ends.
    void StartFlowTimeCountDown();
    // A count-down of seconds (flowTime); the run starts when it ends.
    void StartCountDown(int seconds);
    // A count-down of seconds with the "Flow Time" status (the auto-calibration's metering).
    void StartFlowTimeSeconds(int seconds);
    // Starts State.MethodFileName's run now: its table is copied, recording starts.
    void StartRun();
    // The test entry point: controls busy, run kind, PrepareRun, run length, StartRun.  Refused
    // (false) while a run or count-down is in progress.
    bool StartMethodRun(const QString &runKind);
    bool Busy() const { return State().RunActive || FlowTimeCountDown; }

    // ---- the dispatcher
    void TimerDispatcherTimer();
    void RunMethod();
    // 5000 ms after an H-port pulse: "!H00".
    void TimerHportResetTimer();
    void ControlInjection(float t);

    // ---- ending
    // "Abort": asks "Confirm end of sequence"; anything but Cancel aborts.
    void btnAbortClick();
    void AbortSequence();
    // One reset of the run state for an abort, the loss of the instrument and a prompt
    // cancelled part way: controls idle, count-down stopped, filter, sums, repeats, the
    // "Remote Clean" sums, calibration kind, auto-calibration, window flags, recording.
    void ResetRunState();
    void SetControlsIdle(bool idle);

    // ---- peaks
    // Evaluates the peak of the chart's last PeakCount points against the texts of ebPeak and
    // ebBaseline.
    TPeakReport EvaluatePeak() const;
    std::function<void(const TPeakReport &Report)> OnPeakEvaluated;
    // Every change of the controls' state (the workstation's own hook listens).
    std::function<void(bool Idle)> OnControlsIdle;

    // ---- progress (main-window fields of the run)
    int ArrayIndexPos = 0;
    bool PreliminariesDone = false;
    QString LastMeasureString;
    bool FlowTimeCountDown = false;
    qint64 flowTimeStartMs = 0;
    int MaxContinuousTime = 0;
    int MaxRemoteTime = 0;
    int MethodTotalTime = 0;
    int CheckValue = 0;
    float BaselineChkValue = 0;
    double AvConc = 0, AvSignal = 0;
    float AvBaseline = 0, AvPeakHt = 0, AvPeakArea = 0;
    int _80227InjCount = 0;
    bool bTrig = false, aTrig = false;
    QTimer *TimerHportReset = nullptr;

    float RunElapsedSeconds() const;
    bool InTick() const { return FInTick; }
    bool BaselineCheckShown() const { return FCheckWindow == cwShown; }

private:
    const TWorkstationState &State() const { return S; }
    void EndOfRun();
    bool BaselineCheckPasses();
    void EvaluatePeakStep();
    void WriteAverageRow();
    void Send(const QString &command);
    void SendStep(const QString &command);
    void SetStatus(const QString &text);
    void SetCountDown(const QString &text);
    // The count-down text and the progress bar: remaining seconds of a count-down or run of
    // total seconds.
    void ShowCountDown(float remaining, int total);
    void ClearRow(TStringGridModel *grid, int row);
    void CloseCheckWindow();
    bool Vantrel() const;

    TWorkstationState &S;
    TOVII *FLink;
    TLiveSignal *FLive;
    TChartModel *FChart;
    TStringGridModel *FResults;
    TStringGridModel *FCalibration;
    TRunView *FView = nullptr;
    TOrvaneType FTablesType = gtOV2; // the type the step tables were built for
    bool FInTick = false;
    bool FAborting = false;
    // Bumped by every start and reset: a wait inside the tick that comes back to another run
    // stops there.
    quint64 FRunSerial = 0;
    enum { cwNone, cwPosted, cwShown } FCheckWindow = cwNone;
};
