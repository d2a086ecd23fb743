#pragma once
// The calibration kit's calculator, GUI-free.  The kit makes a known mercury concentration
// either from a reservoir held at a set temperature, whose saturated vapour a small reservoir
// flow carries into a large dilution flow, or ("LowLevel") from a permeation tube releasing a
// known rate into the same flows.  The calculator works out the diluted output concentration
// from the kit's settings, or the flow a wanted concentration needs; "Apply" hands the flows and
// the temperature to the kit and the output to the workstation.
//
// Every numeric box holds a value and shows it with its own decimals; a later step reads the
// value, not the rounded text, except the saturated concentration, which is read back from its
// three-digit text ("6.25E+01" -> 62.5), so the outputs follow the concentration as shown.

#include <QString>

class TIniFile;

// The saturated mercury vapour concentration over a reservoir at `celsius`, in ng/ml (13.17 at
// 20 °C, 62.51 at 40, 244.26 at 60).
double KitSaturatedConcentration(double celsius);

// A number box of the calculator: its value, the decimals it shows and its bounds.
struct TCalcValue
{
    double Value = 0;
    int Decimals = 2;
    double Min = 0;
    double Max = 1e300;
    bool Blank = false; // a result that could not be formed shows nothing
    QString Text() const; // fixed with Decimals; "" when blank
    void Set(double v)
    {
        Value = v;
        Blank = false;
    }
};

class TDorlinCalc
{
public:
    static inline const QString Caption = QStringLiteral("Dorlin  Hg vapor pressure concentration");
    static inline const QString InvalidConcentration = QStringLiteral("Invalid concentration value");
    static inline const QString BelowLimit = QStringLiteral("The calculated Flow Value is below the acceptable limit of ");
    static inline const QString AboveLimit = QStringLiteral("The calculated Flow Value is above the acceptable limit of ");
    static inline const QString Section = QStringLiteral("Dorlin");

    explicit TDorlinCalc(bool lowLevel);

    bool LowLevel() const { return FLowLevel; }

    // "Dorlin Variables"
    TCalcValue Temp{40, 1, 30, 60};
    TCalcValue Flow{2.2, 1, 0, 20};         // reservoir (or permeation tube) flow F, ml/min
    TCalcValue DilutionFlow{15, 1, 0, 20};  // V, l/min
    TCalcValue PermRate{0.06, 5, 0, 100};   // R, ng/min (LowLevel)
    TCalcValue DilutedOput{9.79, 2, 0, 1e300}; // D, ng/l (ng/m³ for LowLevel)
    // "Advanced"
    TCalcValue Pbar{29.96, 2, 0, 1e300}; // inch Hg
    TCalcValue Dp{0, 2, -1e300, 1e300};
    TCalcValue RefTemp{20, 1, -1e300, 1e300};
    TCalcValue SatFlow{6.4851, 6};       // reservoir flow at actual reservoir conditions
    QString SatConcText = QStringLiteral("6.25E+01");
    TCalcValue Saturator{405.4, 2};      // reservoir output, ng/min
    TCalcValue UncorrectedOput{37.48, 2};
    TCalcValue Ratio{1.08, 2};

    double SatConc = 0; // ng/ml, as computed
    double ComputedFlow = 0; // the inverse calculation's flow
    bool AllowConcInput = false;
    bool ApplyEnabled = false;
    // Why the last calculation failed ("" when it did not); the results are blank then.
    QString Failure;
    bool ResultsBlank() const { return FBlank; }

    // The window's bounds from the kit (Part of opening): the controller's set-point limits and
    // the MFCs' full scales.
    void SetBounds(double tcMin, double tcMax, double rfFullScale, double dfFullScale);

    void CalcSatConc();
    // Saturated-vapour kit: the reservoir flow at actual conditions, the reservoir output, then
    // the outputs.  False when a figure cannot be formed (Failure says which).
    bool CalcReservoirFlow();
    bool CalcDilutedOutput();
    // The inverse: the flow that gives the wanted output.  False with the message to show.
    bool CalcFlowForOutput(QString &message);
    // "Ca&lculate": forward or inverse as AllowConcInput says.
    bool Calculate(QString &message);
    // "&Default".
    void Default();

    // Settings ("Dorlin" in the workstation's settings file).
    void Load(const TIniFile &ini);
    void Save(TIniFile &ini) const;

    // "Apply": calculates again; true when the kit may be set: then the output the workstation
    // keeps (ng/l).  A failed calculation applies nothing.
    bool Apply(double &dilutedOutput, QString &message);

private:
    double Pressure() const { return Pbar.Value + Dp.Value / 13.595; }
    // The output boxes after a change of the diluted output: the ratio, and "Apply" allowed.
    void OutputChanged();
    void Blank(const QString &why);

    bool FLowLevel;
    bool FBlank = false;
};
