#pragma once
// The auto-calibration dialog's rules, GUI-free: the standards' masses, the number of standards,
// the mass unit, and "Check", which turns each mass into the volume of the kit's diluted output
// to meter and the time that takes at the sample MFC's set point, and passes or fails each row.
// The list it fills outlives the dialog: the workstation runs it and the next opening offers
// the same masses.

#include <QList>
#include <QString>
#include <QStringList>

// One standard.
struct TAutoCal
{
    float acMass = 0; // in the dialog's unit (pg or ng); 0 = zero point
    float acVol = 0;  // litres of diluted kit output, 2 decimals
    int acTime = 0;   // seconds of metering at the sample MFC's set point
};

class TAutoCalRules
{
public:
    enum TMark { mkNone, mkOk, mkNotOk };
    static inline const int MaxStandards = 10;

    // list and massesInNg belong to the workstation (they live for the program's run).
    TAutoCalRules(QList<TAutoCal> &list, bool &massesInNg);

    // ---- the grid
    int Count() const { return FCount; }      // N, rows 1..N
    int MinCount() const { return FTrapClean ? 3 : 1; }
    void SetCount(int n);                     // kept within MinCount..MaxStandards
    QString Mass(int row) const;              // rows from 1
    void SetMass(int row, const QString &text);
    QString Volume(int row) const;
    QString Time(int row) const;
    TMark Mark(int row) const;

    // "Trap Clean up + New Calibration".
    bool TrapClean() const { return FTrapClean; }
    void SetTrapClean(bool on);

    // The unit: 0 "pg", 1 "ng".  A change converts every mass of the grid.
    int UnitIndex() const { return FMassesInNg ? 1 : 0; }
    void SetUnit(int index);
    int U() const { return FMassesInNg ? 1 : 1000; }

    // "Check": volumes, times, marks; true when every row passes.  A failure that concerns every
    // standard (no sample flow set, no kit output) comes back in message.
    bool Check(double dilutedOutput, double sfSetPoint, QString &message);
    // "Start" is allowed once every row passed the last "Check" and nothing was changed since.
    bool StartEnabled() const { return FStartEnabled; }
    // Something that the last "Check" did not see (the sample flow set again): "Start" waits for
    // the next "Check".
    void Invalidate();

    // The Mass column's key filter: backspace, digits, and the locale's decimal separator once.
    static bool AcceptKey(const QString &cellText, QChar key);
    // A number as the grid shows it: general format with this many significant digits.
    static QString MassText(double value, int digits);

private:
    QList<TAutoCal> &FList;
    bool &FMassesInNg;
    int FCount = 5;
    bool FTrapClean = true;
    bool FStartEnabled = false;
    QStringList FMass, FVolume, FTime; // index = row - 1, MaxStandards entries
    QList<TMark> FMarks;
};
