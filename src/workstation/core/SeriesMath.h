#pragma once
// The arithmetic of a "Zel Series" analysis, GUI-free: each run's blank-corrected mass and its
// report line, the sampled volume corrected to the reference temperature and pressure, the
// series total in the chosen unit and the average flow.

#include "platform/core/Clock.h"

#include <QString>

// Every number of the series report and grid: fixed, 7 significant digits, 3 decimals.
QString SeriesNumber(double value);

// °C from a temperature in "°C" or "°F"; bar from a pressure in "bar", "mbar (hPa)", "atm",
// "mmHg", "inHg" or "psi" (an unknown unit is taken as °C or bar).
double SeriesCelsius(double t, const QString &unit);
double SeriesBar(double p, const QString &unit);

struct TSeriesConditions
{
    double AvgTemp = 20, RefTemp = 20;
    QString AvgTempUnit = QStringLiteral("°C"), RefTempUnit = QStringLiteral("°C");
    double ActPressure = 1, RefPressure = 1;
    QString AAP_Unit = QStringLiteral("bar"), RAP_Unit = QStringLiteral("bar");
};

// V (litres, as typed) at the reference conditions; 0 when V is no number or a denominator is 0.
double CorrectedVolume(const QString &volumeText, const TSeriesConditions &c);
// The total of sumPg in "pg", "ng", "ng/m³" or "µg/m³" (per corrected litre as the unit says);
// 0 when it needs a volume and there is none.
double SeriesTotal(double sumPg, const QString &unit, double correctedVolume);
// Vc over the sampling span in whole minutes + " (l/min)"; empty unless stop lies at least
// half a minute after start.
QString AverageFlowText(TDateTime start, TDateTime stop, double correctedVolume);

// One run of a tube.
struct TSeriesRun
{
    double Value = 0; // pg above the blank, never below 0
    QString Line;     // "Run n:" TAB mass TAB " - " blank TAB " = " value
    bool EndTube = false; // at or under the blank with "stop runs" asked, and runs still to come
};
TSeriesRun AccumulateRun(double mass, const QString &calibrationUnit, const QString &blankText, int repeatCount,
                         int sampleRepeat, bool stopSeriesRuns);
