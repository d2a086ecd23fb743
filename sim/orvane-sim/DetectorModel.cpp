/*
 * Reports a signal made of the baseline plus scaled Gaussian noise, and lets control commands
 * change both settings. Each draw advances the shared generator, so a seed repeats a run only if
 * the signal is requested equally often.
 */
#include "DetectorModel.h"

TDetectorModel::TDetectorModel(quint32 seed) : FRandom(seed) {}

void TDetectorModel::OutputsChanged(int gByte, int hByte, int gainMode, double)
{
    GByte = gByte;
    HByte = hByte;
    GainMode = gainMode;
}

double TDetectorModel::Gaussian()
{
    return FNormal(FRandom);
}

double TDetectorModel::Signal(double)
{
    return Baseline + Noise * Gaussian();
}

bool TDetectorModel::Control(const QString &name, const QStringList &args, QString &reply)
{
    double *target = name == QLatin1String("baseline") ? &Baseline : name == QLatin1String("noise") ? &Noise : nullptr;
    // Returning false leaves reply untouched; a known name with a bad number still returns true.
    if (!target)
        return false;
    bool ok = false;
    const double v = args.value(0).toDouble(&ok);
    if (!ok || v < 0) {
        reply = QStringLiteral("error %1 needs a number >= 0").arg(name);
        return true;
    }
    *target = v;
    reply = QStringLiteral("ok %1 %2").arg(name).arg(v);
    return true;
}

QString TDetectorModel::Describe() const
{
    return QStringLiteral("baseline %1 noise %2").arg(Baseline).arg(Noise);
}
