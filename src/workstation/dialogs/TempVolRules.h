#pragma once
// The rules of the two temperature and volume dialogs ("Temperature & Volume Input" for a
// syringe standard, "Trap Temperature & Volume Input" for a trap), GUI-free: the mass of
// saturated mercury vapour, the change checks of the temperature and volume edits with their
// range messages, the key filter, and the trap dialog's three kinds of point.

#include <QString>

// The saturated mercury vapour concentration at `celsius`, in pg/µl (ng/ml):
// 10^(8.134459741 - 3240.871534 / T) x 3216522.61 / T with T in kelvin.
double SaturatedHgConcentration(double celsius);
// The mercury mass of `microlitres` of saturated vapour at `celsius`, in pg.
double SaturatedHgMass(double celsius, double microlitres);
// A mass as the dialogs show it: fixed, 5 decimals, at most 11 significant digits ("131.65010").
QString HgMassText(double pg);

// The change checks of a temperature edit and a volume edit working on three values that the
// caller owns (the workstation's standard, or the trap dialog's own fields).
class TVapourRules
{
public:
    static inline const double MaxTemperature = 60;
    static inline const double MaxVolume = 1000000;
    static QString TemperatureRangeError(); // "Invalid Value" LF CR "Please Enter a value between 0 - 60"
    static QString VolumeRangeError();      // ... "0 - 1000000"

    TVapourRules(double &temperature, double &volume, double &mass);

    // A changed text: a text that is not a number counts as 0, the value passes through single
    // precision; within range it is stored and the mass worked out again (true).  Out of range:
    // false and the error text; the dialog then shows it and puts "0.00" into the edit.
    bool TemperatureChanged(const QString &text, QString &error);
    bool VolumeChanged(const QString &text, QString &error);
    QString MassText() const { return HgMassText(FMass); }

    // Backspace, digits and one decimal separator (the locale's); no sign.
    static bool AcceptKey(const QString &text, QChar key);
    // OK reads a text again at full precision; a text that is not a number keeps the value of its
    // last change check (which counted it as 0).
    static double ReadAgain(const QString &text, double checked);

private:
    double &FTemperature;
    double &FVolume;
    double &FMass;
};

// The trap dialog: "Add Zero point" (0), "Calculated mass entry" (1), "Direct mass entry" (2).
class TTrapTempVolRules
{
public:
    static inline const QString ZeroPoint = QStringLiteral("Add Zero point");
    static inline const QString CalculatedMass = QStringLiteral("Calculated mass entry");
    static inline const QString DirectMass = QStringLiteral("Direct mass entry");
    static inline const int TrapIDMaxLength = 20;

    TTrapTempVolRules();

    double TrapTemp = 0; // °C
    double TrapVol = 0;  // µl
    double TrapMass = 0; // pg
    TVapourRules Vapour{TrapTemp, TrapVol, TrapMass};

    // A new choice: the edits it enables get "0.00", the others "N/A" (each text that changes is
    // checked, so "N/A" sets temperature, volume and the mass box to 0); the mass label.
    // Returns the texts the edits must show.
    void SelectChoice(int index);
    int Choice() const { return FChoice; }
    bool EditsEnabled() const { return FChoice == 1; }
    bool MassEnabled() const { return FChoice == 2; }
    QString MassLabel() const;
    QString TemperatureText() const { return FTemperatureText; }
    QString VolumeText() const { return FVolumeText; }
    // The edits' texts as typed; a failed check leaves "0.00" (error set, the dialog shows it).
    void SetTemperatureText(const QString &text, QString &error);
    void SetVolumeText(const QString &text, QString &error);
    // The mass box: the computed mass after every check, or what the operator types for a
    // direct mass.
    double MassBox() const { return FMassBox; }
    void SetMassBox(double pg) { FMassBox = pg; }

    // OK: a calculated point reads temperature and volume again and keeps the checked mass; a
    // direct mass is the mass box; a zero point has no mass.
    void Accept();

private:
    int FChoice = 1;
    QString FTemperatureText = QStringLiteral("0.00");
    QString FVolumeText = QStringLiteral("0.00");
    double FMassBox = 0;
};
