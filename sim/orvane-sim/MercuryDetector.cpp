/*
 * Follows mercury from the traps into the signal. Control commands load the traps, a heater
 * switching on moves the mass or turns it into a queued peak, and each signal request sums the
 * queued peaks over the scaled baseline and noise. Heater edges are found by comparing new output
 * bytes with those the base class stored last.
 */
#include "MercuryDetector.h"

#include <algorithm>
#include <cmath>

TMercuryDetector::TMercuryDetector(quint32 seed) : TDetectorModel(seed) {}

double TMercuryDetector::GainFactor(int gainMode)
{
    static const double Gains[4] = {0.001, 0.01, 0.1, 1.0};
    // Bits 7 and 6 choose the gain, and the mask keeps the index within the table: 0x80 gives
    // index 2, a factor of 0.1.
    return Gains[(gainMode >> 6) & 3];
}

double TMercuryDetector::ResponseFactor(int gainMode)
{
    const double gain = GainFactor(gainMode);
    double mode = 1.0; // $00 "Ratio"
    // Bits 5 and 4 choose the mode, and 0x10 counts as "Ratio". For 0xA0 the result is 0.1 x 0.8 =
    // 0.08.
    switch (gainMode & 0x30) {
    case 0x20: mode = 0.8; break; // "Emission"
    case 0x30: mode = 0.1; break; // "Reference"
    default: break;
    }
    return gain * mode;
}

void TMercuryDetector::OutputsChanged(int gByte, int hByte, int gainMode, double t)
{
    const int collectionBit = Vantrel ? 0x80 : 0x01;
    // The old bytes must be read before the base call below overwrites them, or no edge would ever
    // be seen.
    const bool remoteWasOn = Vantrel ? (HByte & 0x01) : (GByte & 0x80);
    const bool remoteOn = Vantrel ? (hByte & 0x01) : (gByte & 0x80);
    const bool collectionRises = (gByte & collectionBit) && !(GByte & collectionBit);
    TDetectorModel::OutputsChanged(gByte, hByte, gainMode, t);
    // The remote trap goes first, so when both heaters come on in one change its mercury joins the
    // same peak. If the collection heater was already on, the mass waits for its next rise.
    if (remoteOn && !remoteWasOn) {
        CollectionTrapPg += RemoteTrapPg;
        RemoteTrapPg = 0;
    }
    if (collectionRises) {
        // Area and width are fixed at release, so later setting changes affect only later peaks.
        // At the defaults 10 pg gives an area of 20 and a top of about 3.68 at factor 1.
        if (CollectionTrapPg > 0)
            FPeaks.append({t + ReleaseLag, CollectionTrapPg * Sensitivity, PeakWidth});
        CollectionTrapPg = 0;
        ++FReleased;
    }
}

double TMercuryDetector::PeakSignal(double t) const
{
    double sum = 0;
    for (const TPeak &p : FPeaks) {
        // Before the onset x would be negative and the shape would dip below zero; the width test
        // prevents a division by zero.
        if (t <= p.Onset || p.Width <= 0)
            continue;
        const double x = (t - p.Onset) / p.Width;
        // Area of H x e^(1-x) over x dt is H x width x e.
        const double height = p.Area / (p.Width * std::exp(1.0));
        sum += height * x * std::exp(1.0 - x);
    }
    // The current gain and mode apply, so a "!B" during a peak rescales the rest of it.
    return sum * ResponseFactor(GainMode);
}

// Time should not run backwards between calls, since a peak dropped here is missing for any
// earlier t.
double TMercuryDetector::Signal(double t)
{
    // Peaks long past add nothing more (e^-40 of their height).
    FPeaks.erase(std::remove_if(FPeaks.begin(), FPeaks.end(),
                                [t](const TPeak &p) { return t > p.Onset + 40 * p.Width; }),
                 FPeaks.end());
    const double s = Baseline * GainFactor(GainMode) + Noise * Gaussian() + PeakSignal(t);
    return std::clamp(s, 0.0, Saturation);
}

bool TMercuryDetector::Control(const QString &name, const QStringList &args, QString &reply)
{
    auto number = [&](int i, double &v) {
        bool ok = false;
        v = args.value(i).toDouble(&ok);
        return ok && std::isfinite(v) && v >= 0;
    };
    auto remote = [&](int i) { return args.value(i).compare(QLatin1String("remote"), Qt::CaseInsensitive) == 0; };
    auto addToTrap = [&](double pg, bool toRemote) {
        double &trap = toRemote ? RemoteTrapPg : CollectionTrapPg;
        trap += pg;
        reply = QStringLiteral("ok %1 %2 pg").arg(toRemote ? "remote-trap" : "collection-trap").arg(trap);
    };
    if (name == QLatin1String("collect")) {
        double pg = 0;
        if (!number(0, pg) || (args.size() > 1 && !remote(1)))
            reply = QStringLiteral("error collect PG [remote]");
        else
            addToTrap(pg, remote(1));
        return true;
    }
    if (name == QLatin1String("sample")) {
        double conc = 0, volume = 0;
        // Both numbers are checked before a trap is touched; 5 ng/m3 over 2 litres adds 10 pg.
        if (!number(0, conc) || !number(1, volume) || (args.size() > 2 && !remote(2)))
            reply = QStringLiteral("error sample CONC(ng/m3) VOLUME(l) [remote]");
        else
            addToTrap(conc * volume, remote(2)); // ng/m3 x l = pg
        return true;
    }
    if (name == QLatin1String("clear-traps")) {
        CollectionTrapPg = RemoteTrapPg = 0;
        reply = QStringLiteral("ok clear-traps");
        return true;
    }
    double *target = name == QLatin1String("sensitivity") ? &Sensitivity
                     : name == QLatin1String("peak-width") ? &PeakWidth
                     : name == QLatin1String("saturation") ? &Saturation
                                                           : nullptr;
    if (target) {
        double v = 0;
        // Zero is accepted for sensitivity alone, because the peak height is divided by the width.
        if (!number(0, v) || (target != &Sensitivity && v == 0)) {
            reply = QStringLiteral("error %1 needs a number > 0").arg(name);
            return true;
        }
        *target = v;
        reply = QStringLiteral("ok %1 %2").arg(name).arg(v);
        return true;
    }
    return TDetectorModel::Control(name, args, reply);
}

QString TMercuryDetector::Describe() const
{
    // The arg calls bind to the second literal only; the base text is joined with its own numbers
    // already filled in.
    return TDetectorModel::Describe()
           + QStringLiteral(" collection-trap %1 remote-trap %2 sensitivity %3 peak-width %4 saturation %5 peaks %6")
                 .arg(CollectionTrapPg)
                 .arg(RemoteTrapPg)
                 .arg(Sensitivity)
                 .arg(PeakWidth)
                 .arg(Saturation)
                 .arg(FReleased);
}
