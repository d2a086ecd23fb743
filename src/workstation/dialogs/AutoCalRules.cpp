/*
 * Keeps the calibration grid as one text per cell and turns it into the list of standards on
 * request. Edits change the texts and withdraw the permission to start; Check then resizes the
 * list to the row count, parses each mass, and writes back volume, time and mark. Between an edit
 * and the next Check the list can therefore differ from the grid. The list and the unit flag are
 * references to the caller's objects, so what is written to them outlasts this one.
 */
#include "workstation/dialogs/AutoCalRules.h"

#include "platform/core/Formatting.h"

#include <algorithm>
#include <cmath>

TAutoCalRules::TAutoCalRules(QList<TAutoCal> &list, bool &massesInNg) : FList(list), FMassesInNg(massesInNg)
{
    // All rows exist from the start, so SetCount only moves the limit: a row hidden by a lower
    // count shows its old texts when the count rises again.
    for (int i = 0; i < MaxStandards; ++i) {
        FMass << QString();
        FVolume << QString();
        FTime << QString();
        FMarks << mkNone;
    }
    if (FList.isEmpty()) {
        const char *defaults[] = {"0", "0", "1000", "2000", "3000"};
        for (int i = 0; i < 5; ++i)
            FMass[i] = QString::fromLatin1(defaults[i]);
        FCount = 5;
    } else {
        // FTrapClean starts as true, so the minimum is 3 here: a remembered list of 2 opens with 3
        // rows, the last one empty, and a list of 12 opens with 10.
        FCount = std::clamp(int(FList.size()), MinCount(), int(MaxStandards));
        for (int i = 0; i < FList.size() && i < MaxStandards; ++i)
            FMass[i] = MassText(FList[i].acMass, 6);
    }
}

QString TAutoCalRules::MassText(double value, int digits)
{
    return FloatToStrF(value, ffGeneral, digits, 0);
}

void TAutoCalRules::SetCount(int n)
{
    n = std::clamp(n, MinCount(), int(MaxStandards));
    // Setting the count it already has, also after clamping, leaves a passed Check valid.
    if (n != FCount)
        FStartEnabled = false;
    FCount = n;
}

QString TAutoCalRules::Mass(int row) const
{
    return row >= 1 && row <= MaxStandards ? FMass[row - 1] : QString();
}

QString TAutoCalRules::Volume(int row) const
{
    return row >= 1 && row <= MaxStandards ? FVolume[row - 1] : QString();
}

QString TAutoCalRules::Time(int row) const
{
    return row >= 1 && row <= MaxStandards ? FTime[row - 1] : QString();
}

TAutoCalRules::TMark TAutoCalRules::Mark(int row) const
{
    return row >= 1 && row <= MaxStandards ? FMarks[row - 1] : mkNone;
}

void TAutoCalRules::SetMass(int row, const QString &text)
{
    // Text equal to the stored one returns early, so leaving a cell unchanged does not discard its
    // volume, time and mark.
    if (row < 1 || row > MaxStandards || FMass[row - 1] == text)
        return;
    FMass[row - 1] = text;
    // What "Check" worked out for the old mass no longer holds.
    FVolume[row - 1].clear();
    FTime[row - 1].clear();
    FMarks[row - 1] = mkNone;
    FStartEnabled = false;
}

void TAutoCalRules::SetTrapClean(bool on)
{
    // Switching on raises the minimum from 1 to 3, so a count of 2 becomes 3 and Start is
    // withdrawn through SetCount. Switching off leaves the count alone.
    FTrapClean = on;
    if (FCount < MinCount())
        SetCount(MinCount());
}

void TAutoCalRules::SetUnit(int index)
{
    const bool ng = index == 1;
    if (ng == FMassesInNg)
        return;
    for (int i = 0; i < FCount; ++i) {
        double v = 0;
        if (!TryStrToFloat(FMass[i], v))
            continue; // an empty or unreadable cell stays as typed
        // "1000" pg becomes "1" ng. Eleven digits, against six elsewhere, keep repeated switching
        // from eroding the typed mass.
        FMass[i] = MassText(ng ? v / 1000 : v * 1000, 11);
    }
    FMassesInNg = ng;
    // The list still holds masses in the old unit until Check writes it again.
    FStartEnabled = false;
}

void TAutoCalRules::Invalidate()
{
    FStartEnabled = false;
}

bool TAutoCalRules::Check(double dilutedOutput, double sfSetPoint, QString &message)
{
    message.clear();
    while (FList.size() > FCount)
        FList.removeLast();
    while (FList.size() < FCount)
        FList.append(TAutoCal());
    // A time worked out from no flow or no output would be infinite: such a standard cannot be
    // metered, and nothing infinite is rounded to a number of seconds.
    QString cannotMeter;
    // Written as a negated comparison so that NaN, which fails every comparison, is caught too.
    // The reason is only kept for now, because zero points can pass without any flow.
    if (!(sfSetPoint > 0) || !std::isfinite(sfSetPoint))
        cannotMeter = QStringLiteral("The sample MFC's flow set point is 0: set a sample flow first.");
    else if (!(dilutedOutput > 0) || !std::isfinite(dilutedOutput))
        cannotMeter = QStringLiteral("The calibration kit's diluted output is not above 0: calculate and apply it first.");
    bool all = true;
    for (int r = 1; r <= FCount; ++r) {
        const int i = r - 1;
        double typed = 0;
        const QString text = FMass[i].trimmed();
        // The loop goes on after a bad cell, so one Check marks every row.
        if (text.isEmpty() || !TryStrToFloat(text, typed) || !std::isfinite(typed)) {
            FMarks[i] = mkNotOk;
            FVolume[i].clear();
            FTime[i].clear();
            all = false;
            continue;
        }
        const float m = float(typed);
        // A zero point needs no metering: it passes here, before the time window below, which 0
        // seconds would fail.
        if (m == 0) {
            FList[i] = TAutoCal{0, 0, 0};
            FVolume[i] = MassText(0, 6);
            FTime[i] = QStringLiteral("0");
            FMarks[i] = mkOk;
            continue;
        }
        if (!cannotMeter.isEmpty()) {
            message = cannotMeter;
            FMarks[i] = mkNotOk;
            FVolume[i].clear();
            FTime[i].clear();
            all = false;
            continue;
        }
        // 3000 pg at an output of 9.79 gives 3000 / 9790 = 0.306, rounded to 0.31; at a set point
        // of 0.5 that takes 37.2, so 37 seconds.
        const float v = float(double(Round(double(m) / (U() * dilutedOutput) * 100)) / 100);
        const double seconds = double(v) / sfSetPoint * 60;
        // Converting a double beyond the range of int is undefined, so such a time becomes 0,
        // which the window below fails.
        const int t = std::isfinite(seconds) && std::abs(seconds) < 1e9 ? int(Round(seconds)) : 0;
        FList[i] = TAutoCal{m, v, t};
        FVolume[i] = MassText(v, 6);
        FTime[i] = QString::number(t);
        // Both limits are exclusive: 16 to 599 seconds pass. A negative mass gives a negative time
        // and fails here as well.
        const bool pass = t > 15 && t < 600;
        FMarks[i] = pass ? mkOk : mkNotOk;
        all = all && pass;
    }
    FStartEnabled = all;
    return all;
}

bool TAutoCalRules::AcceptKey(const QString &cellText, QChar key)
{
    // isDigit also accepts digits of other scripts; the range test narrows them to 0 to 9.
    if (key == QChar(8) || key.isDigit())
        return key == QChar(8) || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
    return key == DecimalSeparator() && !cellText.contains(DecimalSeparator());
}
