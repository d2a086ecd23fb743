/*
 * Handles each signal packet of the instrument: scales and filters it, plots it, adds it to the
 * baseline and peak figures, and lowers the gain when the raw signal saturates. A step-down spans
 * several packets: StepDownGain records the new factor and clears GainSet, and the first packet
 * after GainSet returns rescales the signal and axis. Measurements and texts live in the shared
 * workstation state, and the view is only told to read them again.
 */
#include "workstation/core/LiveSignal.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/GlobalProcedures.h"
#include "workstation/instrument/OVII.h"

#include <algorithm>

namespace {
// Must agree with the position of "Flag" in ResultsXmlFields, the 18th name.
constexpr int FlagColumn = 18;
}

// The link is used without a null check when packets are handled, so it must be given; the chart
// and the results grid may be null.
TLiveSignal::TLiveSignal(TWorkstationState &state, TOVII *link, TChartModel *chart, TStringGridModel *results,
                         QObject *parent)
    : QObject(parent), S(state), FLink(link), FChart(chart), FResults(results)
{
}

TChartSeries *TLiveSignal::SignalSeries() const
{
    return FChart && FChart->SeriesCount() > 0 ? FChart->Series(0) : nullptr;
}

void TLiveSignal::OVIIinstrumentSignalReady(const QString &packet, float signal)
{
    S.SignalValue = signal;
    S.RawSignal = signal;
    if (OnControlPanelSignal)
        OnControlPanelSignal(packet, signal);
    // A detector test gets the raw value and ends the handling here, so the filter window, sums
    // and gain stay untouched.
    if (S.DetectorTestActive && OnDetectorTestSignal) {
        OnDetectorTestSignal(signal);
        return;
    }

    // The instrument confirmed a stepped-down gain: keep the signal on the method's scale.
    // Before any step-down gainChange is 0 and there is nothing to rescale.
    if (FLink->GainSet && S.RunActive && S.autoRangeOn && S.gainChange > 0) {
        // With a method gain of 100 stepped down to 10 the multiplier is 10, so a raw 50 still
        // counts as 500. At gain 1 no lower step exists, and auto-ranging is switched off.
        S.GainMultiplier = S.gainAR / S.gainChange;
        SetSignalAxisMaximum(S.AxisLeftMax * S.GainMultiplier);
        S.autoRangeOn = S.gainChange != 1;
    }

    // Scaling comes before filtering so that the window holds values of one scale across a gain
    // change.
    S.SignalValue = FilterSignal(float(S.GainMultiplier) * signal);

    if (S.RecordRawData) {
        if (TChartSeries *series = SignalSeries())
            series->AddXY(double(MonotonicMs() - S.MethodStartMs) / 60000.0, S.SignalValue);
    }

    bool texts = false;
    if (S.MeasureBaseline) {
        S.BaselineAccum += S.SignalValue;
        S.BaselineCount += 1;
        S.BaselineText = Format(QStringLiteral("%8.2f"), {S.BaselineAccum / float(S.BaselineCount)});
        texts = true;
    }
    if (S.MeasurePeak) {
        S.PeakMaximum = std::max(S.PeakMaximum, S.SignalValue);
        S.PeakAccum += S.SignalValue;
        S.PeakCount += 1;
        S.PeakText = Format(QStringLiteral("%8.2f"), {S.PeakMaximum});
        texts = true;
        // The scaled, filtered signal is compared, so after a step-down a working signal at the
        // saturation level is over range although the raw signal is not.
        if (S.SignalValue >= float(S.MaxSignal))
            SetOverRangeFlag();
    }
    if (texts)
        TextsChanged();

    // Tested last, so this packet is still measured at the old gain. The raw signal decides,
    // because the scaled one can exceed the limit without the input being saturated.
    if (FLink->GainSet && S.RunActive && S.autoRangeOn)
        StepDownGain(signal);
}

// A moving average that starts with as many values as it has. With factor 3, the inputs 3, 6, 9
// and 12 give 3, 4.5, 6 and 9.
float TLiveSignal::FilterSignal(float value)
{
    const int factor = std::clamp(S.FilterFactor, 1, MaxFilterFactor);
    // A factor lowered between packets would otherwise leave the pointer beyond the new window.
    FViewPointer = std::clamp(FViewPointer, 1, factor);
    FFilterAccumulator[FViewPointer] = value;
    double sum = 0;
    if (FViewPointer < factor) {
        for (int i = 1; i <= FViewPointer; ++i)
            sum += FFilterAccumulator[i];
        const float result = float(sum / FViewPointer);
        ++FViewPointer;
        return result;
    }
    for (int i = 1; i <= factor; ++i)
        sum += FFilterAccumulator[i];
    // Drops the oldest value; the last slot is overwritten by the next packet.
    for (int i = 1; i < factor; ++i)
        FFilterAccumulator[i] = FFilterAccumulator[i + 1];
    return float(sum / factor);
}

void TLiveSignal::DecodeGainMode(int gain, int mode)
{
    const TGainMode gm = GainModeOf(gain, mode);
    // Zero means no step-down yet, which keeps the next packet from rescaling or dividing by it.
    S.gainChange = 0;
    S.GainPart = gm.GainPart;
    S.ModePart = gm.ModePart;
    S.gainAR = gm.gainAR;
}

void TLiveSignal::StepDownGain(float raw)
{
    if (raw < float(S.MaxSignal))
        return;
    // Holds back rescaling and further step-downs until the new gain is confirmed, since packets
    // at the old gain may still arrive.
    FLink->GainSet = false;
    int change = 0, gainBits = 0;
    // The bits are those GainModeOf assigns to the next lower gain. From 100 with mode part 0x20
    // the byte is 0x20 + 0x40, sent as "!B60".
    switch (S.gainAR) {
    case 10: change = 1; gainBits = 0x00; break;
    case 100: change = 10; gainBits = 0x40; break;
    case 1000: change = 100; gainBits = 0x80; break;
    default: return; // gain 1 has no decade below it
    }
    S.gainChange = change;
    // The packet being handled still holds the link busy: the command goes as soon as it is
    // free instead of being refused.
    FLink->SendWhenFree(GainModeCommand(S.ModePart + gainBits));
    SetGainText(QString::number(change));
}

void TLiveSignal::SetGainText(const QString &text)
{
    S.GainEditText = text;
    TextsChanged();
}

void TLiveSignal::ClearMeasureTexts()
{
    S.BaselineText.clear();
    S.PeakText.clear();
    TextsChanged();
}

void TLiveSignal::SetSignalAxisMaximum(int maximum)
{
    if (!FChart)
        return;
    const TChartAxis &left = FChart->LeftAxis();
    if (!left.Automatic && left.Maximum == double(maximum) && left.Minimum == 0)
        return; // every packet would otherwise redraw the axis
    FChart->SetLeftRange(0, maximum);
}

// Leaves the displayed texts and the filter window alone; ClearMeasureTexts empties the texts.
void TLiveSignal::ClearSums()
{
    S.BaselineAccum = 0;
    S.BaselineCount = 0;
    S.PeakAccum = 0;
    S.PeakCount = 0;
    S.PeakMaximum = 0;
}

void TLiveSignal::SetOverRangeFlag()
{
    if (!FResults || S.CurrentResultRow < 1 || S.CurrentResultRow >= FResults->RowCount())
        return;
    // Built from MeasureFlag rather than the cell's present text, so repeated over-range packets
    // do not pile up ",O".
    FResults->SetCells(FlagColumn, S.CurrentResultRow, S.MeasureFlag + QStringLiteral(",O"));
}

void TLiveSignal::TextsChanged()
{
    if (FView)
        FView->SignalTextsChanged();
}
