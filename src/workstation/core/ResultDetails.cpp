/*
 * Reads one stored result from the result file and turns it into display texts plus a signal
 * trace, then works out the ranges its axes need. Load clears the old contents first, so a failed
 * load leaves empty fields rather than the previous result; ShowNext and ShowPrevious move Row and
 * go through Load. The scale methods share the Automatic, AutoMax and AutoMin flags and the two
 * manual ends, from which LeftRange builds the signal axis.
 */
#include "workstation/core/ResultDetails.h"

#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"

#include <QFileInfo>

QString TResultDetails::Number(double v)
{
    return FloatToStrF(v, ffFixed, 11, 5);
}

void TResultDetails::Clear()
{
    Fields = TFields();
    Trace.clear();
    BottomMax = 0.5;
}

bool TResultDetails::Load(int n)
{
    Clear();
    if (!QFileInfo::exists(ResultFile)) {
        Prompts().Information(QStringLiteral("File does not Exist"));
        return false;
    }
    const TResultEntry e = ReadResultEntry(ResultFile, n);
    // The label and the R squared field follow the layout even when the entry is missing.
    RSquaredVisible = e.Layout == rlCurrent;
    if (!e.Found)
        return false;
    Trace = e.Points;
    // A last point at 3.0 puts the axis end at 3.5; an empty trace gives 0.5.
    BottomMax = (Trace.isEmpty() ? 0.0 : double(Trace.last().XValues)) + 0.5;
    const TResultRec &r = e.Rec;
    TFields &f = Fields;
    f.Type = r.R_Type;
    f.Name = r.R_Name;
    f.ID = r.R_Id;
    f.Method = r.R_Method;
    f.Time = r.R_Time;
    f.FlowRate = r.R_Flow;
    f.Temperature = r.R_temp;
    f.Volume = r.R_volume;
    f.Unit = r.R_units;
    f.Repeat = r.R_Rep;
    f.Concentration = Number(r.R_concentration);
    f.PkHt = Number(r.R_p_Height);
    f.Baseline = Number(r.R_baseLine);
    f.Signal = Number(r.R_signal);
    f.PkArea = Number(r.R_p_Area);
    f.Mass = Number(r.R_mass);
    f.Blank = r.R_blank;
    f.Flag = r.R_Flag;
    f.DateTime = r.R_DateTime;
    f.Slope = Number(r.R_Slope);
    f.Intercept = Number(r.R_Intercept);
    f.CC = Number(r.R_Coefficient);
    f.Rsquared = RSquaredVisible ? Number(r.R_Rsquared) : QString();
    f.FitType = r.R_FType == 1 ? QStringLiteral("Quadratic") : r.R_FType == 0 ? QStringLiteral("Least Squares") : QString();
    f.MeasureMode = r.R_MMode == 1 ? QStringLiteral("Peak Area") : r.R_MMode == 0 ? QStringLiteral("Peak Height") : QString();
    f.Memo = CommaTextToNotes(r.R_Notes);
    if (r.R_FType == 1)
        CoefficientLabel = CurvatureLabel();
    else if (r.R_FType == 0)
        CoefficientLabel = CorrelationLabel();
    return true;
}

void TResultDetails::ShowNext()
{
    // EndRow is exclusive: with EndRow 5 the last row that can be shown is 4.
    if (Row + 1 >= EndRow) {
        Prompts().Information(NoMoreData());
        return;
    }
    ++Row;
    Load(Row);
}

void TResultDetails::ShowPrevious()
{
    if (Row <= 1) {
        Prompts().Information(NoMoreData());
        return;
    }
    --Row;
    Load(Row);
}

void TResultDetails::SetAutomatic(bool on)
{
    // LeftRange reads AutoMin and AutoMax, so it must run before they change below. Switching off
    // a second time captures nothing and keeps the ends typed in since.
    if (!on && Automatic) {
        // The axis stops scaling itself where it stands.
        LeftRange(ManualMin, ManualMax);
    }
    Automatic = on;
    // Both ways the boxes follow: checked while automatic, unchecked (and free) when not.
    AutoMax = on;
    AutoMin = on;
}

void TResultDetails::LeftRange(double &minimum, double &maximum) const
{
    double lo = 0, hi = 0;
    for (int i = 0; i < Trace.size(); ++i) {
        const double y = Trace[i].YValues;
        if (i == 0 || y < lo)
            lo = y;
        if (i == 0 || y > hi)
            hi = y;
    }
    // A flat or empty trace would give an axis of no height: a constant 5 becomes 5 to 6, no
    // points become 0 to 1.
    if (hi <= lo)
        hi = lo + 1;
    minimum = AutoMin ? lo : ManualMin;
    maximum = AutoMax ? hi : ManualMax;
}

bool TResultDetails::ScaleEntered(const QString &text, double &value)
{
    if (text.trimmed().isEmpty())
        return false;
    return TryStrToFloat(text.trimmed(), value);
}

bool TResultDetails::AcceptScaleKey(const QString &text, QChar key)
{
    if (key == QChar(8) || key.isDigit())
        return true;
    const QChar sep = DecimalSeparator();
    // A minus sign is refused too, so negative ends cannot be typed.
    return key == sep && !text.contains(sep);
}
