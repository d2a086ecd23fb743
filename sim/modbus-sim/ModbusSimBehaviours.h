#pragma once
// Behaviours any device kind can use, configured by data.  Each drives named points of its
// device; an item held from the control channel is left alone (TSimDevice::SetRaw), and a value
// stored behind a behaviour's back (a control "set", a write from the line) is where it goes on
// from.

#include "ModbusSimDevice.h"

#include <functional>

// A value of the device worked out from its points (a set point in raw counts, a flow in ml/s).
using TDeviceValue = std::function<double(const TSimDevice &)>;

// The value of a named point.
TDeviceValue PointValue(const QString &name);

// A measured point that follows a target with a first-order lag and a little noise; the target
// can be ramped (a set-point slope given in a point, in 0.1 s per full range).
class TFollow : public TSimBehaviour
{
public:
    struct TSpec
    {
        QString Measured;
        TDeviceValue Target;
        double Tau = 1.0;   // s
        double Noise = 0.0; // standard deviation, in the point's units
        double Min = 0.0, Max = 65535.0;
        QString SlopePoint; // empty: no ramp
        double FullRange = 0.0;
    };
    explicit TFollow(TSpec spec) : FSpec(std::move(spec)) {}
    void Start(TSimDevice &Device) override;
    void Tick(TSimDevice &Device, double Seconds) override;

private:
    TSpec FSpec;
    double FRamped = 0.0; // the target as the ramp has brought it so far
    double FExact = 0.0;  // the measured value before rounding into its registers
    double FLastStored = 0.0;
};

// A point that wanders around a nominal value (mean-reverting random walk), within bounds.
class TWander : public TSimBehaviour
{
public:
    struct TSpec
    {
        QString Point;
        double Nominal = 0.0;
        double Tau = 30.0;   // s: how fast it returns towards the nominal value
        double Sigma = 0.0;  // spread of the walk at rest
        double Min = -1e9, Max = 1e9;
    };
    explicit TWander(TSpec spec) : FSpec(std::move(spec)) {}
    void Start(TSimDevice &Device) override;
    void Tick(TSimDevice &Device, double Seconds) override;

private:
    TSpec FSpec;
    double FExact = 0.0;
    double FLastStored = 0.0;
};

// A counter point that integrates a rate (counts per second), wrapping at Modulus.  A value
// stored behind its back (a reset written by the line, a control "set") is taken as the new
// starting point.
class TCounter : public TSimBehaviour
{
public:
    struct TSpec
    {
        QString Point;
        TDeviceValue Rate;
        double Modulus = 65536.0;
    };
    explicit TCounter(TSpec spec) : FSpec(std::move(spec)) {}
    void Start(TSimDevice &Device) override;
    void Tick(TSimDevice &Device, double Seconds) override;

private:
    TSpec FSpec;
    double FExact = 0.0;
    double FLastStored = -1.0;
};

// Writing a trigger item (with a given value, or any value when Value < 0) clears target points;
// a self-clearing trigger reads 0 again afterwards.
class TResetOnWrite : public TSimBehaviour
{
public:
    struct TSpec
    {
        TSimTable Table = stHolding;
        Word Address = 0;
        int Value = -1;
        QStringList Targets;
        bool SelfClearing = false;
    };
    explicit TResetOnWrite(TSpec spec) : FSpec(std::move(spec)) {}
    void Written(TSimDevice &Device, TSimTable Table, Word Address, Word Value) override;

private:
    TSpec FSpec;
};
