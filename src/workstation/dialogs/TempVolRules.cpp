/*
 * Works out the mass of saturated mercury vapour from a temperature and a volume, and keeps that
 * mass in step with the two edits. Each edit's text goes through a change check that stores the
 * value and recalculates the mass through references the caller owns. The trap rules put the kind
 * of point on top: the choice resets the texts, the checks refresh the mass box, and Accept
 * settles the final values.
 */
#include "workstation/dialogs/TempVolRules.h"

#include "platform/core/Formatting.h"
#include "workstation/dialogs/SequenceRules.h"

#include <cmath>

double SaturatedHgConcentration(double celsius)
{
    // The formula needs kelvin: 20 °C gives t = 293.15 and about 13.165 pg/µl, so 10 µl hold about
    // 131.65 pg.
    const double t = celsius + 273.15;
    return std::pow(10.0, 8.134459741 - 3240.871534 / t) * 3216522.61 / t;
}

double SaturatedHgMass(double celsius, double microlitres)
{
    return SaturatedHgConcentration(celsius) * microlitres;
}

QString HgMassText(double pg)
{
    return FloatToStrF(pg, ffFixed, 11, 5);
}

// ------------------------------------------------------------------------------------------

QString TVapourRules::TemperatureRangeError()
{
    return QStringLiteral("Invalid Value\n\rPlease Enter a value between 0 - 60");
}

QString TVapourRules::VolumeRangeError()
{
    return QStringLiteral("Invalid Value\n\rPlease Enter a value between 0 - 1000000");
}

// Only references are kept, so the three doubles must outlive this object.
TVapourRules::TVapourRules(double &temperature, double &volume, double &mass)
    : FTemperature(temperature), FVolume(volume), FMass(mass)
{
}

namespace {

double CheckedValue(const QString &text)
{
    // Single precision rounds the value: "20.1" is checked and stored as about 20.10000038.
    return double(float(StrToFloatDef(text, 0)));
}

} // namespace

bool TVapourRules::TemperatureChanged(const QString &text, QString &error)
{
    const double v = CheckedValue(text);
    if (v < 0 || v > MaxTemperature) {
        error = TemperatureRangeError();
        return false;
    }
    error.clear();
    FTemperature = v;
    // The mass depends on both values, so either check recalculates it. Zero volume gives zero
    // mass, zero degrees does not.
    FMass = SaturatedHgMass(FTemperature, FVolume);
    return true;
}

bool TVapourRules::VolumeChanged(const QString &text, QString &error)
{
    const double v = CheckedValue(text);
    if (v < 0 || v > MaxVolume) {
        error = VolumeRangeError();
        return false;
    }
    error.clear();
    FVolume = v;
    FMass = SaturatedHgMass(FTemperature, FVolume);
    return true;
}

bool TVapourRules::AcceptKey(const QString &text, QChar key)
{
    return TSequenceRules::AcceptNumberKey(text, key);
}

double TVapourRules::ReadAgain(const QString &text, double checked)
{
    double v = 0;
    // No range check here, and the mass is not recalculated from the finer value.
    return TryStrToFloat(text, v) ? v : checked;
}

// ------------------------------------------------------------------------------------------

TTrapTempVolRules::TTrapTempVolRules() = default;

QString TTrapTempVolRules::MassLabel() const
{
    return FChoice == 1 ? QStringLiteral("Calculated Mass (pg) =") : QStringLiteral("Mass (pg) :");
}

void TTrapTempVolRules::SetTemperatureText(const QString &text, QString &error)
{
    FTemperatureText = text;
    if (!Vapour.TemperatureChanged(text, error)) {
        FTemperatureText = QStringLiteral("0.00");
        QString again;
        // The second check stores 0 and refreshes the mass. It gets its own string because a check
        // that succeeds clears the error the dialog has yet to show.
        Vapour.TemperatureChanged(FTemperatureText, again);
    }
    FMassBox = TrapMass;
}

void TTrapTempVolRules::SetVolumeText(const QString &text, QString &error)
{
    FVolumeText = text;
    if (!Vapour.VolumeChanged(text, error)) {
        FVolumeText = QStringLiteral("0.00");
        QString again;
        Vapour.VolumeChanged(FVolumeText, again);
    }
    FMassBox = TrapMass;
}

void TTrapTempVolRules::SelectChoice(int index)
{
    if (index < 0 || index > 2)
        return;
    // Must come before EditsEnabled(), which reads FChoice.
    FChoice = index;
    const QString text = EditsEnabled() ? QStringLiteral("0.00") : QStringLiteral("N/A");
    QString error; // "0.00" and "N/A" are always within range
    if (text != FTemperatureText)
        SetTemperatureText(text, error);
    if (text != FVolumeText)
        SetVolumeText(text, error);
    // Straight from a direct mass to a zero point the edits do not change: the typed mass must
    // not stay in the box of a point that has none.
    if (index == 0)
        FMassBox = 0;
}

void TTrapTempVolRules::Accept()
{
    switch (FChoice) {
    case 1:
        // The mass stays as the last check left it.
        TrapTemp = TVapourRules::ReadAgain(FTemperatureText, TrapTemp);
        TrapVol = TVapourRules::ReadAgain(FVolumeText, TrapVol);
        break;
    case 2:
        TrapMass = FMassBox;
        break;
    default:
        TrapMass = 0;
        break;
    }
}
