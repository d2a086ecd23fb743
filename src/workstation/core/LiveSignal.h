#pragma once
// The live signal: every status packet's raw signal becomes the working signal.  Rescaled after
// an automatic gain step, smoothed by a moving average, recorded on the signal chart while a run
// records, accumulated in the baseline and peak windows the sequencer opens and closes, flagged
// when over range, and stepped down a gain decade when the detector saturates.  GUI-free; the
// window shows the texts it keeps in the state (gainEdit, ebBaseline, ebPeak).

#include "workstation/core/RunHandOffs.h"
#include "workstation/core/WorkstationState.h"

#include <QObject>
#include <array>
#include <functional>

class TChartModel;
class TChartSeries;
class TOVII;
class TStringGridModel;

class TLiveSignal : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxFilterFactor = 64;

    TLiveSignal(TWorkstationState &state, TOVII *link, TChartModel *chart, TStringGridModel *results,
                QObject *parent = nullptr);

    void SetView(TRunView *view) { FView = view; }

    // The packet handler's part after the workstation's own first steps (InstrumentActive, the
    // PLC alarm, the search window): the control panel, the detector test, the rescale, the
    // filter, the chart, the windows, the over-range flag and the gain step-down.
    void OVIIinstrumentSignalReady(const QString &packet, float signal);

    // Moving average over the last FilterFactor inputs (1..64).
    float FilterSignal(float value);
    // The filter starts filling again (every change of FilterFactor).
    void ResetFilter() { FViewPointer = 1; }
    int ViewPointer() const { return FViewPointer; }
    // gainChange := 0; GainPart, ModePart and gainAR from the method's Gain and Mode.
    void DecodeGainMode(int gain, int mode);
    // One gain decade below the method's when Raw saturates.
    void StepDownGain(float raw);

    // Window texts ("%8.2f"), pushed to the view.
    void SetGainText(const QString &text);
    void ClearMeasureTexts();
    void SetSignalAxisMaximum(int maximum);

    // Clears the baseline and peak sums, counts and maximum.
    void ClearSums();

    // The control panel's LED and packet box (the panel joins in here).
    std::function<void(const QString &Packet, float Raw)> OnControlPanelSignal;
    // During a detector test the raw signal goes here and nothing else happens.
    std::function<void(float Raw)> OnDetectorTestSignal;

    TChartSeries *SignalSeries() const;

private:
    void SetOverRangeFlag();
    void TextsChanged();

    TWorkstationState &S;
    TOVII *FLink;
    TChartModel *FChart;
    TStringGridModel *FResults;
    TRunView *FView = nullptr;
    std::array<float, MaxFilterFactor + 1> FFilterAccumulator{}; // 1-based, as the window fills
    int FViewPointer = 1;
    int FAxisMaximum = -1;
};
