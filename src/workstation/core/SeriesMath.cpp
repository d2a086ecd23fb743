/*
 * Works out the figures of a series from plain arguments and keeps no state between calls.
 * AccumulateRun yields one run's mass in pg above the blank with its report line, SeriesTotal
 * expresses a sum of such masses in the chosen unit, and CorrectedVolume gives the litres that the
 * concentration units divide by. Volumes, blanks and time spans that cannot be used give 0 or
 * empty text instead of an exception.
 */
#include "workstation/core/SeriesMath.h"

#include "platform/core/Formatting.h"

#include <cmath>

QString SeriesNumber(double value)
{
    return FloatToStrF(value, ffFixed, 7, 3);
}

double SeriesCelsius(double t, const QString &unit)
{
    return unit == QStringLiteral("°F") ? (t - 32) * 5 / 9 : t;
}

double SeriesBar(double p, const QString &unit)
{
    if (unit == QLatin1String("mbar (hPa)"))
        return p / 1000;
    if (unit == QLatin1String("atm"))
        return p * 1.01325;
    if (unit == QLatin1String("mmHg"))
        return p * 0.00133322387415;
    if (unit == QLatin1String("inHg"))
        return p * 0.03386389;
    if (unit == QLatin1String("psi"))
        return p / 14.50377;
    return p;
}

double CorrectedVolume(const QString &volumeText, const TSeriesConditions &c)
{
    double v = 0;
    if (!TryStrToFloat(volumeText.trimmed(), v) || !std::isfinite(v))
        return 0;
    // The gas law needs absolute temperatures, hence the 273.15 on both sides. With 100 l drawn at
    // 30 °C and 1 bar and a reference of 20 °C and 1 bar, the result is 100 * 293.15 / 303.15,
    // about 96.70 l.
    const double numerator = (SeriesCelsius(c.RefTemp, c.RefTempUnit) + 273.15) * SeriesBar(c.ActPressure, c.AAP_Unit);
    const double denominator = (SeriesCelsius(c.AvgTemp, c.AvgTempUnit) + 273.15) * SeriesBar(c.RefPressure, c.RAP_Unit);
    if (denominator == 0 || !std::isfinite(denominator))
        return 0;
    const double vc = v * numerator / denominator;
    return std::isfinite(vc) ? vc : 0;
}

double SeriesTotal(double sumPg, const QString &unit, double correctedVolume)
{
    if (unit == QLatin1String("ng"))
        return sumPg / 1000;
    if (unit == QStringLiteral("µg/m³") || unit == QStringLiteral("ng/m³")) {
        if (correctedVolume == 0 || !std::isfinite(correctedVolume))
            return 0;
        // One pg per litre equals one ng per m³, so only µg/m³ needs the division by 1000: 5000 pg
        // over 10 l are 500 ng/m³ or 0.5 µg/m³.
        return unit == QStringLiteral("µg/m³") ? sumPg / 1000 / correctedVolume : sumPg / correctedVolume;
    }
    return sumPg;
}

QString AverageFlowText(TDateTime start, TDateTime stop, double correctedVolume)
{
    if (!(stop > start))
        return QString();
    const qint64 minutes = Round((stop - start) * 24 * 60);
    // Less than half a minute rounds to none: there is no flow to speak of.
    if (minutes <= 0)
        return QString();
    return SeriesNumber(correctedVolume / double(minutes)) + QStringLiteral(" (l/min)");
}

TSeriesRun AccumulateRun(double mass, const QString &calibrationUnit, const QString &blankText, int repeatCount,
                         int sampleRepeat, bool stopSeriesRuns)
{
    TSeriesRun run;
    const double q = calibrationUnit == QLatin1String("ng") ? 1000 : 1;
    double blank = 0;
    const bool blankRead = TryStrToFloat(blankText.trimmed(), blank) && std::isfinite(blank);
    const double massPg = q * mass;
    // A blank that is no number leaves nothing that can be called above it.
    double value = blankRead ? massPg - blank : 0;
    // The negated comparison also catches NaN, which compares false with everything.
    if (!(value > 0) || !std::isfinite(value))
        value = 0;
    run.Value = value;
    run.Line = QStringLiteral("Run %1:\t%2\t - %3\t = %4").arg(repeatCount).arg(SeriesNumber(massPg), blankText, SeriesNumber(value));
    // Comparing with exactly 0 works because a value at or under the blank was set to 0 above.
    run.EndTube = value == 0 && repeatCount < sampleRepeat && stopSeriesRuns;
    return run;
}
