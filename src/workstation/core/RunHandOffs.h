#pragma once
// What the run sequencer hands to the parts of the workstation that act on a run, and what it
// asks of its window.  Each hand-off is a small interface that its part implements and installs
// on the sequencer (TRunSequencer::HandOffs); an interface left unset is simply not called, so a
// run works without it (the peak is still evaluated and reported through OnPeakEvaluated).
//
// All calls come from the one-second dispatcher tick, on the user-interface thread.  The tick
// is never entered twice: ticks that fall due while a hand-off waits (Delay, a modal window) are
// skipped.  A hand-off that needs the run to go on while it shows a window posts the window
// (QMetaObject::invokeMethod(..., Qt::QueuedConnection)) instead of showing it from the call.

#include <QString>

// The evaluated peak of a run, as the sequencer computed it at "Peak Measure Stop".
struct TPeakReport
{
    QString RunKind;       // MethodFileName of the run
    float Signal = 0;      // peak maximum, read back from ebPeak ("%8.2f")
    float Baseline = 0;    // baseline mean, read back from ebBaseline ("%8.2f")
    float PeakHt = 0;      // Signal - Baseline
    float PeakArea = 0;    // trapezoidal area above the baseline, signal x seconds
    double Mass = 0;       // from the calibration (0 without one)
    int FirstPoint = 0;    // chart points of the peak window
    int LastPoint = 0;
    int RepeatCount = 1;   // run number of the sample
    bool Discarded = false; // first run of a trap zero point: not recorded
};

// Calibration (the calibration page's part).
class TCalibrationHandOff
{
public:
    virtual ~TCalibrationHandOff() = default;
    // A calibration run's peak: record the point (columns 5 and 6 of row NextCalRow), refit,
    // save; CalibrationType := -1, TrapCalZeroRun1 := False.
    virtual void HandleCalibration(float peakHt, float peakArea) = 0;
    // The fit's slope (NaN when there is none) and the mass of a response (peak height in
    // measurement mode 0, peak area in mode 1).
    virtual float Slope() const = 0;
    virtual double MassFromResponse(float response) = 0;
    // The largest included calibration response of the measurement mode in force (compared
    // with the sample's response of that mode: the ",E" flag).
    virtual float HighStdPkHt() const = 0;
    // Auto-calibration: in progress; at the end of a run the next point starts or the
    // completion message is shown; an abort stops it (counter and total 0).
    virtual bool AutoCalibrating() const = 0;
    virtual void AutoCalRunEnded() = 0;
    virtual void StopAutoCalibration() = 0;
};

// Sample analysis and the results grid and file.
class TResultsHandOff
{
public:
    virtual ~TResultsHandOff() = default;
    // Fills the results row CurrentResultRow with the peak and advances CurrentResultRow.
    virtual void UpdateSequenceGrid(double mass, float signal, float baseline, float peakHt, float peakArea) = 0;
    // Appends results row `row` with the signal chart's trace to the result file.
    virtual void AppendResultRecord(int row) = 0;
    // Starts the next run of the sample (repeatCount has been advanced).
    virtual void DoAnalyseClick() = 0;
};

// Two-tube series analysis.
class TSeriesHandOff
{
public:
    virtual ~TSeriesHandOff() = default;
    // A "ZelSeries" run's peak: accumulate the tube's result.
    virtual void AccumulateTube(double mass, float signal, float baseline, float peakHt, float peakArea) = 0;
    // The last run of a tube ended: ask for the second tube, or make the series report.
    virtual void TubeRunsEnded() = 0;
    // The run state was reset ("Abort", the instrument lost): the series ends without a report.
    virtual void RunStateReset() {}
};

// Spiking test.
class TSpikingHandOff
{
public:
    virtual ~TSpikingHandOff() = default;
    // The last run of a sample ended: a pending end-of-spiking step runs first, then a pending
    // spiking step.
    virtual void RunsEnded() = 0;
    // The run state was reset ("Abort", the instrument lost): a test in progress ends.
    virtual void RunStateReset() {}
};

// The accessories on Modbus (calibration kit, sample MFC).  Each call checks for itself that its
// device is used, its connection active and its menu item checked.
class TAccessoryHandOff
{
public:
    virtual ~TAccessoryHandOff() = default;
    // Before a "Flow Time MFC" count-down: reset the MFC's counter (ModbusPollReady := True).
    virtual void ResetSampleMfcCounter() = 0;
    // At the end of a flow-time count-down (MFC runs, flow-time calibration points): read the
    // counter; its answer goes to the calibration's MfcCounterValueCallBack.
    virtual void ReadSampleMfcCounter() = 0;
    // The dispatcher tick's accessory polling (kit and MFC in turn).
    virtual void DispatcherPoll() = 0;
};

struct TRunHandOffs
{
    TCalibrationHandOff *Calibration = nullptr;
    TResultsHandOff *Results = nullptr;
    TSeriesHandOff *Series = nullptr;
    TSpikingHandOff *Spiking = nullptr;
    TAccessoryHandOff *Accessories = nullptr;
};

// What the live signal and the sequencer show on the main window.
class TRunView
{
public:
    virtual ~TRunView() = default;
    virtual void SetStatus(const QString &text) = 0;
    // gainEdit, ebBaseline and ebPeak take the state's texts.
    virtual void SignalTextsChanged() = 0;
    // "Measuring Baseline" and "Measuring Signal Height".
    virtual void MeasuringChanged(bool baseline, bool signal) = 0;
    virtual void SetCountDown(const QString &text) = 0;
    // Progress of the count-down or run the count-down text counts: elapsed of total seconds
    // (the run's length from its step table); total 0 when nothing runs.
    virtual void SetRunProgress(int elapsedSeconds, int totalSeconds) {}
    // Enables (idle) or disables the commands that must not run during a run; "Abort" opposite.
    virtual void SetControlsIdle(bool idle) = 0;
    // The baseline check window ("Target Baseline :", "Current Signal Value :"), modal until the
    // operator presses OK (true) or the sequencer closes it (false).
    virtual bool ShowBaselineCheck(float target, float signal) = 0;
    virtual void UpdateBaselineCheck(float target, float signal) = 0;
    virtual void CloseBaselineCheck() = 0;
};
