#pragma once
// The simulated detector: what signal the instrument reports at a given moment.
//
// The instrument model tells the detector about every change of its outputs (the G and H
// bytes and the gain-mode byte of "!B") with the instrument time it happened at, and asks for
// the signal whenever it sends a packet.  Time is in seconds of instrument time (the wall clock
// times the simulator's time scale), so a model never looks at the real clock.
//
// This model is a noisy baseline.  A model with a mercury peak derives from it (or replaces
// it): OutputsChanged sees the gold-trap heater bits switch on, Signal adds the peak on top of
// the baseline, and Control takes the amount of mercury collected ("collect <pg>", say) from the
// control channel.

#include <QString>
#include <QStringList>
#include <random>

class TDetectorModel
{
public:
    explicit TDetectorModel(quint32 seed = 1);
    virtual ~TDetectorModel() = default;

    // The instrument's outputs changed at time t.  gainMode is the last "!B" byte.
    virtual void OutputsChanged(int gByte, int hByte, int gainMode, double t);
    // The signal at time t, in the packet's unit (the packet carries tenths of it).
    virtual double Signal(double t);
    // A control command addressed to the detector.  Returns false when it is not one of its own;
    // otherwise reply says what happened ("ok ..." or "error ...").
    virtual bool Control(const QString &name, const QStringList &args, QString &reply);
    // One line describing the model's settings, for the control channel's "status".
    virtual QString Describe() const;

    double Baseline = 5.0; // mean signal with nothing on the detector
    double Noise = 0.2;    // standard deviation of the baseline noise

protected:
    double Gaussian();
    int GByte = 0;
    int HByte = 0;
    int GainMode = 0;

private:
    std::mt19937 FRandom;
    std::normal_distribution<double> FNormal{0.0, 1.0};
};
