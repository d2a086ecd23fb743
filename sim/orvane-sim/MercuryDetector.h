#pragma once
// The detector with mercury: a noisy baseline, and a peak each time a gold trap's heater comes on
// with mercury collected on it.
//
// The collection trap (heater: G bit 0 on an OV2, G bit 7 on a DUD Vantrel) releases all the
// mercury on it when its heater switches on: after a short lag a peak of the fixed shape
//     s(t) = H * x * exp(1 - x),   x = (t - onset) / PeakWidth
// whose area H * PeakWidth * e is Sensitivity x the mass, so the area is proportional to the mass
// and the height follows from the shape.  The remote trap (heater: G bit 7 on an OV2, H bit 0
// on a DUD Vantrel) passes what it holds on to the collection trap when heated.
//
// The gain of the last "!B" byte scales the whole signal but the noise (Baseline and Sensitivity
// hold at gain 1000; each decade lower reads a tenth), so a workstation that multiplies by ten
// after a step-down stays on its scale; the mode scales the mercury response only ("Ratio" 1,
// "Emission" 0.8, "Reference" 0.1).  The sum is clipped at the detector's saturation (999.9 for
// a COAX, 1999.9 for a SPINOFF detector).
//
// Control (TDetectorModel::Control):
//   collect PG [remote]          PG picograms more on the collection (or the remote) trap
//   sample CONC VOLUME [remote]  CONC ng/m3 sampled over VOLUME litres: CONC x VOLUME picograms
//   clear-traps                  nothing on either trap
//   sensitivity X                peak area (signal x seconds) per picogram at gain 1000 "Ratio"
//   peak-width X                 the shape's time constant, seconds (the top is this long after the onset)
//   saturation X                 the detector's maximum signal
// plus the baseline's "baseline X" and "noise X".

#include "DetectorModel.h"

#include <QList>

class TMercuryDetector : public TDetectorModel
{
public:
    explicit TMercuryDetector(quint32 seed = 1);

    void OutputsChanged(int gByte, int hByte, int gainMode, double t) override;
    double Signal(double t) override;
    bool Control(const QString &name, const QStringList &args, QString &reply) override;
    QString Describe() const override;

    // The peak part alone at time t (before noise and clipping), at the current gain and mode.
    double PeakSignal(double t) const;
    // The gain's factor (1.0 at gain 1000) and the mercury response's (gain and mode).
    static double GainFactor(int gainMode);
    static double ResponseFactor(int gainMode);

    bool Vantrel = false;         // which outputs heat which trap
    double CollectionTrapPg = 0;  // mercury on the traps, picograms
    double RemoteTrapPg = 0;
    double Sensitivity = 2.0;     // signal x seconds per picogram
    double PeakWidth = 2.0;       // seconds
    double ReleaseLag = 0.5;      // seconds from heater on to the peak's onset
    double Saturation = 999.9;

    int PeaksReleased() const { return FReleased; }

private:
    struct TPeak
    {
        double Onset;  // instrument time
        double Area;   // at factor 1
        double Width;
    };
    QList<TPeak> FPeaks;
    int FReleased = 0;
};
