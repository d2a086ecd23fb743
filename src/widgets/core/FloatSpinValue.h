#pragma once
// The rules of the float spin edit without its window: how its text reads as a number, how a
// number is written back (bounded, in the general format), the step of the spin button and which
// typed characters the edit accepts.  The edit keeps its value only as text; these functions are
// what turn one into the other.

#include <QChar>
#include <QString>

class TFloatSpinValue
{
public:
    double MinValue = 0;
    double MaxValue = 0;
    double Increment = 1.0;
    bool EditorEnabled = true;

    // Bounds apply only while MinValue and MaxValue differ; equal bounds mean "no limits".
    double CheckValue(double value) const;
    // The text as a number (locale decimal separator or '.'); MinValue when it is none.
    double ValueOf(const QString &text) const;
    // The text for a number: bounded by CheckValue, general format (up to 15 significant
    // digits, no trailing zeros).
    QString TextOf(double value) const;
    // The texts after the spin button's up or down step.
    QString Up(const QString &text) const { return TextOf(ValueOf(text) + Increment); }
    QString Down(const QString &text) const { return TextOf(ValueOf(text) - Increment); }
    // The key press filter: '+', '-', digits, the decimal separator and control characters
    // other than Enter; with the editor disabled only control characters other than backspace.
    bool AcceptsChar(QChar c) const;
};
