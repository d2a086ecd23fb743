/*
 * Works out the kit's output from its temperature, pressure and flows, or the flow that a wanted
 * output needs. Calculate chooses the direction by AllowConcInput. Forward, a saturated-vapour kit
 * goes from concentration to reservoir flow, reservoir output and diluted output, each step
 * reading the boxes the one before has set, while a low-level kit goes straight to the dilution
 * step. A forward failure blanks the results and leaves its reason in Failure; an inverse failure
 * returns a message and blanks nothing.
 */
#include "workstation/dialogs/DorlinCalc.h"

#include "platform/core/Formatting.h"
#include "platform/core/IniFile.h"

#include <cmath>

double KitSaturatedConcentration(double celsius)
{
    // At or below absolute zero the logarithm and the division yield NaN, which runs through to
    // the result; callers must test it with isfinite.
    const double T = celsius + 273.15;
    // At 40 degrees the exponent is about -7.08 and p about 8.4e-4; the divisor in the last step
    // is then 1.0346 and the result 62.5.
    const double p = std::exp(-1.618139 * std::log(T) - 7861.972 / T + 27.25266 + 7.057924e-7 * T * T);
    const double n = p / 1.38e-16 / T;
    const double c = n * 3.3306655685659824e-22;
    return c * 1000 * 1e10 / (1.05247440320196 - 0.000446608366111497 * celsius);
}

QString TCalcValue::Text() const
{
    return Blank ? QString() : FloatToStrF(Value, ffFixed, 15, Decimals);
}

namespace {

// What the settings file holds as a number, or the default when it holds something else.
double ReadNumber(const TIniFile &ini, const QString &key, const QString &def)
{
    double v = 0;
    // Finite is required as well as readable, because one infinite setting would spread through
    // every figure.
    if (TryStrToFloat(ini.ReadString(TDorlinCalc::Section, key, def).trimmed(), v) && std::isfinite(v))
        return v;
    return StrToFloat(def);
}

} // namespace

TDorlinCalc::TDorlinCalc(bool lowLevel) : FLowLevel(lowLevel) {}

void TDorlinCalc::SetBounds(double tcMin, double tcMax, double rfFullScale, double dfFullScale)
{
    // The bounds are not applied to values already in the boxes; CalcFlowForOutput tests its
    // computed flow against them.
    Temp.Min = tcMin;
    Temp.Max = tcMax;
    Flow.Max = rfFullScale;
    DilutionFlow.Max = dfFullScale;
}

void TDorlinCalc::Blank(const QString &why)
{
    Failure = why;
    FBlank = true;
    // Only the flags change and the old numbers stay in Value, so a reader must test Blank before
    // using a result. Set clears the flag again.
    for (TCalcValue *v : {&SatFlow, &Saturator, &UncorrectedOput, &DilutedOput, &Ratio})
        v->Blank = true;
    ApplyEnabled = false;
}

void TDorlinCalc::CalcSatConc()
{
    SatConc = KitSaturatedConcentration(Temp.Value);
}

bool TDorlinCalc::CalcReservoirFlow()
{
    Failure.clear();
    FBlank = false;
    // Must come first: the reservoir output below reads the text made from this concentration.
    CalcSatConc();
    if (!std::isfinite(SatConc)) {
        Blank(QStringLiteral("The reservoir temperature gives no vapour concentration."));
        return false;
    }
    SatConcText = FloatToStrF(SatConc, ffExponent, 3, 2);
    // IEEE arithmetic raises nothing: a zero divisor is caught before it makes an infinity that
    // would pass for a flow or an output.
    const double P = Pressure();
    if (P == 0) {
        Blank(QStringLiteral("The atmospheric pressure (with dp) is 0: no reservoir flow can be worked out."));
        return false;
    }
    if (RefTemp.Value + 273.15 == 0) {
        Blank(QStringLiteral("The reference temperature is absolute zero: no reservoir flow can be worked out."));
        return false;
    }
    // With 2.2 ml/min, 40 and 20 degrees and 29.96 inch this is 2.2 * 0.99967 * 1.06823 = 2.3493;
    // times 62.5 the reservoir gives 146.83 ng/min.
    SatFlow.Set(Flow.Value * 29.95 / P * (Temp.Value + 273.15) / (RefTemp.Value + 273.15));
    Saturator.Set(SatFlow.Value * StrToFloat(SatConcText));
    // A low-level kit's output comes from its permeation rate, so it has no dilution step to
    // continue with here.
    if (!FLowLevel)
        return CalcDilutedOutput();
    return true;
}

bool TDorlinCalc::CalcDilutedOutput()
{
    Failure.clear();
    FBlank = false;
    const double F = Flow.Value, V = DilutionFlow.Value;
    // F is in ml/min and V in l/min, hence the division: 2.2 and 15 make 15.0022 l/min.
    const double total = F / 1000 + V;
    if (total == 0) {
        Blank(QStringLiteral("The reservoir and dilution flows are both 0: there is no output concentration."));
        return false;
    }
    if (FLowLevel) {
        // The factor 1000 turns ng/l into ng/m³: 0.06 / 6.015 * 1000 = 9.975.
        DilutedOput.Set(PermRate.Value / total * 1000);
    } else {
        if (Saturator.Blank || SatFlow.Blank) {
            Blank(QStringLiteral("The reservoir output is not known."));
            return false;
        }
        // This figure uses the flow as set, the next one the flow at reservoir conditions, so
        // their ratio shows the effect of temperature and pressure: 9.165 against 9.787 gives
        // 1.07.
        UncorrectedOput.Set(StrToFloat(SatConcText) * F / total);
        DilutedOput.Set(Saturator.Value / total);
    }
    OutputChanged();
    return true;
}

void TDorlinCalc::OutputChanged()
{
    // Without a usable divisor the ratio is blank instead of infinite; that does not hold Apply
    // back.
    if (!UncorrectedOput.Blank && UncorrectedOput.Value != 0)
        Ratio.Set(DilutedOput.Value / UncorrectedOput.Value);
    else
        Ratio.Blank = true;
    ApplyEnabled = true;
}

bool TDorlinCalc::CalcFlowForOutput(QString &message)
{
    Failure.clear();
    FBlank = false;
    const double D = DilutedOput.Value;
    auto bounded = [&](double value, const TCalcValue &box) {
        // NaN and infinity are reported as below the limit, so no such value reaches a box.
        if (!std::isfinite(value) || value < box.Min) {
            message = BelowLimit + FloatToStr(box.Min);
            return false;
        }
        if (value > box.Max) {
            message = AboveLimit + FloatToStr(box.Max);
            return false;
        }
        return true;
    };
    if (FLowLevel) {
        if (D == 0 || !std::isfinite(D)) {
            message = InvalidConcentration;
            return false;
        }
        // The forward formula solved for the dilution flow: 0.06 * 1000 / 9.975 - 0.015 gives 6
        // l/min back.
        const double v = PermRate.Value * 1000 / D - Flow.Value / 1000;
        if (!bounded(v, DilutionFlow))
            return false;
        DilutionFlow.Set(v);
        ApplyEnabled = true;
        return true;
    }
    CalcSatConc();
    const double P = Pressure();
    const double ref = RefTemp.Value + 273.15;
    // Stays 0 when an input is unusable, so the one test below covers those cases too.
    double divisor = 0;
    if (D != 0 && P != 0 && ref != 0 && std::isfinite(SatConc))
        divisor = (Temp.Value + 273.15) / ref * 29.95 * SatConc / (D * P) - 0.001;
    if (divisor == 0 || !std::isfinite(divisor)) {
        message = InvalidConcentration;
        return false;
    }
    const double flow = DilutionFlow.Value / divisor;
    // Stored before the bounds test, so a refused flow can still be read.
    ComputedFlow = flow;
    if (!bounded(flow, Flow))
        return false;
    Flow.Set(flow);
    const double total = Flow.Value / 1000 + DilutionFlow.Value;
    // A dilution flow of 0 gives a computed flow of 0, which can pass the bounds and would divide
    // by zero below.
    if (total == 0) {
        message = InvalidConcentration;
        return false;
    }
    UncorrectedOput.Set(SatConc * Flow.Value / total);
    if (UncorrectedOput.Value != 0)
        Ratio.Set(D / UncorrectedOput.Value);
    ApplyEnabled = true;
    return true;
}

bool TDorlinCalc::Calculate(QString &message)
{
    message.clear();
    if (AllowConcInput)
        return CalcFlowForOutput(message);
    const bool ok = FLowLevel ? CalcDilutedOutput() : CalcReservoirFlow();
    // The inverse branch fills message itself; the forward one leaves its reason in Failure,
    // copied here.
    if (!ok)
        message = Failure;
    return ok;
}

void TDorlinCalc::Default()
{
    // Both branches calculate forward whatever AllowConcInput says, because the defaults are
    // inputs and not a wanted output.
    if (FLowLevel) {
        Temp.Set(50);
        Flow.Set(15);
        DilutionFlow.Set(6);
        PermRate.Set(0.06);
        CalcDilutedOutput();
        return;
    }
    Temp.Set(40);
    Pbar.Set(29.96);
    Dp.Set(0);
    Flow.Set(2.2);
    RefTemp.Set(20);
    DilutionFlow.Set(15);
    CalcReservoirFlow();
}

void TDorlinCalc::Load(const TIniFile &ini)
{
    Temp.Set(ReadNumber(ini, QStringLiteral("Temp"), QStringLiteral("40")));
    Pbar.Set(ReadNumber(ini, QStringLiteral("Pbar"), QStringLiteral("29.96")));
    Dp.Set(ReadNumber(ini, QStringLiteral("Dp"), QStringLiteral("0")));
    Flow.Set(ReadNumber(ini, QStringLiteral("Flow"), QStringLiteral("2.2")));
    RefTemp.Set(ReadNumber(ini, QStringLiteral("RefTemp"), QStringLiteral("20")));
    DilutionFlow.Set(ReadNumber(ini, QStringLiteral("DilutionFlow"), QStringLiteral("15")));
    AllowConcInput = ini.ReadBool(Section, QStringLiteral("AllowConcInput"), false);
    if (FLowLevel)
        PermRate.Set(ReadNumber(ini, QStringLiteral("PermeationRate"), QStringLiteral("0.06")));
    // The output box shows what these settings give (for the LowLevel kit too, rather than a
    // figure of the other kind).
    if (FLowLevel)
        CalcDilutedOutput();
    else
        CalcReservoirFlow();
    // Must follow the calculation, which allows Apply when it succeeds.
    ApplyEnabled = false;
}

void TDorlinCalc::Save(TIniFile &ini) const
{
    // The texts are saved as shown, so a value comes back rounded to its box's decimals: a flow of
    // 2.234 returns as 2.2.
    ini.WriteString(Section, QStringLiteral("Temp"), Temp.Text());
    ini.WriteString(Section, QStringLiteral("Pbar"), Pbar.Text());
    ini.WriteString(Section, QStringLiteral("Dp"), Dp.Text());
    ini.WriteString(Section, QStringLiteral("Flow"), Flow.Text());
    ini.WriteString(Section, QStringLiteral("RefTemp"), RefTemp.Text());
    ini.WriteString(Section, QStringLiteral("DilutionFlow"), DilutionFlow.Text());
    // Load does not read this output or the next one back; it works them out again from the
    // inputs.
    ini.WriteString(Section, QStringLiteral("DilutedOput"), DilutedOput.Text());
    ini.WriteString(Section, QStringLiteral("ReservoirOput"), SatConcText);
    ini.WriteBool(Section, QStringLiteral("AllowConcInput"), AllowConcInput);
    if (FLowLevel)
        ini.WriteString(Section, QStringLiteral("PermeationRate"), PermRate.Text());
}

bool TDorlinCalc::Apply(double &dilutedOutput, QString &message)
{
    const bool ok = Calculate(message);
    // Cleared after Calculate, since a successful calculation sets it. On failure dilutedOutput is
    // left untouched.
    ApplyEnabled = false;
    if (!ok)
        return false;
    // The low-level box is in ng/m³: 9.975 there is handed over as 0.009975 ng/l.
    dilutedOutput = FLowLevel ? DilutedOput.Value / 1000 : DilutedOput.Value;
    return true;
}
