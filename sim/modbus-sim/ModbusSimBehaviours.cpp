/*
 * Moves a device's points over time. Start reads the stored value of a point, and each Tick then
 * advances an unrounded copy of it and stores the result through SetValue. The three ticking
 * behaviours share one scheme: they remember what the point read after their own store, so a
 * different reading at the next Tick means someone else wrote it and the copy restarts from there.
 * TResetOnWrite has no Tick and acts only when the line writes its trigger.
 */
#include "ModbusSimBehaviours.h"

#include <algorithm>
#include <cmath>

TDeviceValue PointValue(const QString &name)
{
    return [name](const TSimDevice &d) { return d.Value(name); };
}

static TPointRef RefOf(const TSimDevice &device, const QString &name)
{
    const TPointSpec *p = device.Kind().Find(name);
    return p ? TPointRef{p->Table, p->Address, p->Type} : TPointRef{};
}

static bool IsHeld(const TSimDevice &device, const QString &name)
{
    const TPointSpec *p = device.Kind().Find(name);
    return p && device.Held(p->Table, p->Address);
}

// --- TFollow ------------------------------------------------------------------------------------

void TFollow::Start(TSimDevice &Device)
{
    FExact = FLastStored = Device.Value(FSpec.Measured);
    FRamped = FSpec.Target ? FSpec.Target(Device) : FExact;
}

void TFollow::Tick(TSimDevice &Device, double Seconds)
{
    const double target = FSpec.Target(Device);
    // The ramp: with a slope of s (0.1 s units) the target may move a full range in s/10 s.
    const double slope = FSpec.SlopePoint.isEmpty() ? 0.0 : Device.Value(FSpec.SlopePoint);
    if (slope > 0 && FSpec.FullRange > 0) {
        // With a slope of 50, a full range of 1000 and a step of 0.25 s this is 1000 / 5 * 0.25 =
        // 50 units.
        const double step = FSpec.FullRange / (slope / 10.0) * Seconds;
        FRamped = target > FRamped ? std::min(target, FRamped + step) : std::max(target, FRamped - step);
    } else {
        FRamped = target;
    }
    const double stored = Device.Value(FSpec.Measured);
    if (stored != FLastStored)
        FExact = stored;
    // While held, the copy tracks the pinned value, so a release continues from there; the ramp
    // above keeps moving meanwhile.
    if (IsHeld(Device, FSpec.Measured)) {
        FExact = FLastStored = stored;
        return;
    }
    // Exact first-order step, so a large time step lands on the target instead of beyond it.
    const double k = FSpec.Tau > 0 ? 1.0 - std::exp(-Seconds / FSpec.Tau) : 1.0;
    FExact += (FRamped - FExact) * k;
    // Noise goes into the shown value only, so it never accumulates in FExact.
    const double shown = std::clamp(FExact + Device.Gauss(FSpec.Noise), FSpec.Min, FSpec.Max);
    Device.SetValue(RefOf(Device, FSpec.Measured), shown);
    FLastStored = Device.Value(FSpec.Measured);
}

// --- TWander ------------------------------------------------------------------------------------

void TWander::Start(TSimDevice &Device)
{
    FExact = FLastStored = Device.Value(FSpec.Point);
}

void TWander::Tick(TSimDevice &Device, double Seconds)
{
    const double stored = Device.Value(FSpec.Point);
    if (stored != FLastStored)
        FExact = stored;
    if (IsHeld(Device, FSpec.Point)) {
        FExact = FLastStored = stored;
        return;
    }
    // Ornstein-Uhlenbeck step: reverts to the nominal value, spread Sigma at rest.
    const double a = std::exp(-Seconds / std::max(FSpec.Tau, 1e-3));
    // Scaling by sqrt(1 - a*a) keeps the spread at rest independent of the step length.
    FExact = FSpec.Nominal + (FExact - FSpec.Nominal) * a + Device.Gauss(FSpec.Sigma * std::sqrt(1.0 - a * a));
    FExact = std::clamp(FExact, FSpec.Min, FSpec.Max);
    Device.SetValue(RefOf(Device, FSpec.Point), FExact);
    FLastStored = Device.Value(FSpec.Point);
}

// --- TCounter -----------------------------------------------------------------------------------

void TCounter::Start(TSimDevice &Device)
{
    FExact = Device.Value(FSpec.Point);
    FLastStored = FExact;
}

void TCounter::Tick(TSimDevice &Device, double Seconds)
{
    const double stored = Device.Value(FSpec.Point);
    if (stored != FLastStored) // reset or set behind our back
        FExact = stored;
    if (IsHeld(Device, FSpec.Point)) {
        FLastStored = stored;
        return;
    }
    // A negative rate counts as zero. Fractions stay in FExact: 0.5 counts/s in 0.25 s steps adds
    // 0.125, so the point rises by one every eight ticks.
    FExact += std::max(0.0, FSpec.Rate(Device)) * Seconds;
    FExact = std::fmod(FExact, FSpec.Modulus);
    const double whole = std::floor(FExact);
    Device.SetValue(RefOf(Device, FSpec.Point), whole);
    FLastStored = Device.Value(FSpec.Point);
}

// --- TResetOnWrite ------------------------------------------------------------------------------

void TResetOnWrite::Written(TSimDevice &Device, TSimTable Table, Word Address, Word Value)
{
    if (Table != FSpec.Table || Address != FSpec.Address || (FSpec.Value >= 0 && Value != FSpec.Value))
        return;
    // The stores are forced, so held targets are cleared too.
    for (const QString &t : FSpec.Targets)
        Device.SetValue(RefOf(Device, t), 0.0, true);
    if (FSpec.SelfClearing)
        Device.SetRaw(Table, Address, 0, true);
}
