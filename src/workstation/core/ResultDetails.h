#pragma once
// The result details as data: one stored result of a result file with all its fields, notes
// and signal trace, stepping to the previous and next result, and the rules of the trace's
// scale controls.  The window (ui/ResDetailsDlg) shows these texts and forwards its controls.

#include "workstation/data/MyRecords.h"

#include <QString>
#include <QStringList>

class TResultDetails
{
public:
    // The edits' texts, named after the window's controls.
    struct TFields
    {
        QString Type, Name, ID, Method, Time, FlowRate, Temperature, Volume, Unit, Repeat;
        QString Concentration, PkHt, Baseline, Signal, PkArea, Mass, Blank, Flag, DateTime;
        QString Slope, Intercept, CC, Rsquared, FitType, MeasureMode;
        QStringList Memo;
    };

    static QString CorrelationLabel() { return QStringLiteral("Correlation Coefficient (R):"); }
    static QString CurvatureLabel() { return QStringLiteral("Curvature:"); }
    static QString NoMoreData() { return QStringLiteral("Sorry no more data to be viewed"); }

    QString ResultFile;
    int Row = 0;        // the entry shown, from 1 (the results grid's row)
    int EndRow = 1;     // the main window's CurrentResultRow: the row the next result takes

    TFields Fields;
    QString CoefficientLabel = CorrelationLabel(); // Label20
    bool RSquaredVisible = true;                   // Label24 and edtRsquared
    TPlotDataList Trace;
    double BottomMax = 0.5;                        // the time axis ends half a minute after the last point

    // Loads entry n: "File does not Exist" for a missing file (nothing shown); an entry the file
    // does not hold whole leaves the fields empty.  Returns whether the entry was found.
    bool Load(int n);
    // "Show Next" / "Show Previous": the message at either end, and nothing changes.
    void ShowNext();
    void ShowPrevious();
    void Clear();

    // The scales.  "Automatic": both ends scale themselves, their boxes checked and disabled, the
    // edits disabled.  Off: the boxes enabled and unchecked, the edits enabled.
    bool Automatic = true;
    bool AutoMax = true, AutoMin = true;
    double ManualMax = 200, ManualMin = 0; // the ends that do not scale themselves
    void SetAutomatic(bool on);
    void SetAutoMax(bool on) { AutoMax = on; }
    void SetAutoMin(bool on) { AutoMin = on; }
    void EnterMax(double v) { ManualMax = v; }
    void EnterMin(double v) { ManualMin = v; }
    // The signal axis: automatic, or the range whose ends are the manual ones or the trace's.
    bool LeftAutomatic() const { return AutoMax && AutoMin; }
    void LeftRange(double &minimum, double &maximum) const;
    bool AutoBoxesEnabled() const { return !Automatic; }
    bool EditsEnabled() const { return !Automatic; }
    // Enter in a scale edit: true with the number when the text holds one (an empty text, or
    // one that is no number such as a lone separator, changes nothing).
    static bool ScaleEntered(const QString &text, double &value);
    // The scale edits' key filter: backspace, digits and one decimal separator.
    static bool AcceptScaleKey(const QString &text, QChar key);

    // A stored number as the window shows it: fixed, 5 decimals, at most 11 significant digits.
    static QString Number(double v);
};
