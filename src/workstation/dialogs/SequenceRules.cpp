/*
 * Holds the entries of one sample and keeps them consistent while they are edited. Fill loads the
 * caller's values, later edits change an entry and run the rules that depend on it, and Result
 * reads the state back. A type change goes through ApplyTypeRules, which picks the unit list and
 * then runs ApplyUnitRules, and that one settles the volume, the blank and whether they can be
 * edited. Flow rate and time feed the volume through VolumeFromFlowAndTime. AnalyseEnabled does
 * not look at the numbers, which is left to CheckBeforeAnalyse.
 */
#include "workstation/dialogs/SequenceRules.h"

#include "platform/core/Formatting.h"

#include <algorithm>

namespace {

const QString NA = QStringLiteral("N/A");

QStringList Numbers(std::initializer_list<int> values)
{
    QStringList out;
    for (int v : values)
        out << QString::number(v);
    return out;
}

// With nothing selected (index -1) or an index past the end, the fallback is returned instead of
// reading outside the list.
int ItemValue(const QStringList &items, int index, int fallback)
{
    return index >= 0 && index < items.size() ? items.at(index).toInt() : fallback;
}

// The indexes are positions in the list SequenceSampleTypes returns: 3 "70.318", 5 "70.318+80.227"
// and 6 "Remote+70.318".
bool IsTarvekType(int index)
{
    return index == 3 || index == 5 || index == 6;
}

} // namespace

QStringList SequenceSampleTypes(bool withFlowTimeMfc)
{
    using namespace SampleTypes;
    // The order is fixed: the type rules and the header's enable checks go by index, so a new type
    // may only be added after the last one. "Flow Time MFC" has to stay at index 7.
    QStringList types{FlowTime, SampleVolume, Remote, Tarvek, RemoteClean, TarvekInjections, RemoteTarvek};
    if (withFlowTimeMfc)
        types << FlowTimeMfc;
    return types;
}

QStringList StandardSampleUnits()
{
    return {QStringLiteral("pg"), QStringLiteral("ng"), QStringLiteral("ng/m³"), QStringLiteral("µg/m³")};
}

QStringList TarvekSampleUnits()
{
    return {QStringLiteral("pg"),   QStringLiteral("ng"),    QStringLiteral("pg/µl"),
            QStringLiteral("ng/ml"), QStringLiteral("µg/l"),  QStringLiteral("ng/µl"),
            QStringLiteral("µg/ml"), QStringLiteral("mg/l"),  QStringLiteral("ng/g")};
}

bool IsMassUnit(const QString &unit)
{
    return unit == QLatin1String("pg") || unit == QLatin1String("ng");
}

// ------------------------------------------------------------------------------------------

QStringList TSequenceRules::RepeatItems()
{
    QStringList out;
    for (int i = 1; i <= 20; ++i)
        out << QString::number(i);
    return out;
}
QStringList TSequenceRules::VaporisationItems() { return Numbers({1, 2, 3, 4, 5, 10, 15, 20}); }
QStringList TSequenceRules::FlushItems() { return Numbers({15, 30, 45, 60}); }
QStringList TSequenceRules::DesorbItems() { return Numbers({10, 15, 20, 25}); }
QStringList TSequenceRules::CoolItems() { return Numbers({15, 30, 45, 60}); }
QStringList TSequenceRules::InjectionTimeItems() { return Numbers({30, 35, 40, 45, 50, 55, 60}); }
QStringList TSequenceRules::ReloadTimeItems() { return Numbers({30, 35, 40, 45}); }
QStringList TSequenceRules::InjectionCountItems() { return Numbers({1, 2, 3}); }

TSequenceRules::TSequenceRules() : FTypes(SequenceSampleTypes(false)), FUnits(StandardSampleUnits()) {}

QString TSequenceRules::Type() const
{
    return FTypeIndex >= 0 && FTypeIndex < FTypes.size() ? FTypes.at(FTypeIndex) : QString();
}

QString TSequenceRules::Unit() const
{
    return FUnitIndex >= 0 && FUnitIndex < FUnits.size() ? FUnits.at(FUnitIndex) : QString();
}

// The text must match an item exactly. Fill passes the current index as fallback for the timings,
// so a flush of 50, which is not in the list, leaves the selection as it was.
int TSequenceRules::IndexOr(const QStringList &items, const QString &text, int fallback)
{
    const int i = items.indexOf(text);
    return i >= 0 ? i : fallback;
}

void TSequenceRules::Fill(const TSequenceDetails &in)
{
    FVantrel = in.Vantrel;
    FMfcFlowRate = in.MfcFlowRate;
    FTypes = SequenceSampleTypes(in.OfferFlowTimeMfc);
    FBlankLabel = QStringLiteral("Blank (") + in.CalibrationUnit + QStringLiteral("):");
    FName = in.Name;
    FID = in.ID;

    QString flow = in.FlowRate, time = in.Time, volume = in.Volume, blank = in.Blank;
    int type = FTypes.indexOf(in.SampleType);
    FFellBack = type < 0;
    // The caller's flow, time, volume and blank belonged to the type that is not offered, so they
    // are replaced too. The unit is still looked up below.
    if (FFellBack) {
        type = 0;
        flow.clear();
        time.clear();
        volume = blank = NA;
    }
    // The list is set by the program, which runs the type rules once (the list's own change
    // event does not fire for it).
    FTypeIndex = type;
    ApplyTypeRules();

    // A remembered unit that the list does not offer (the type changed behind it) leaves the
    // first unit selected rather than none.
    FUnitIndex = IndexOr(FUnits, in.Unit, 0);
    // Runs a second time because the unit may now differ from the one ApplyTypeRules saw. The
    // enabled flags come from this call, while the volume and blank it presets are replaced below.
    ApplyUnitRules();

    // SetFlowRate and SetTime work the volume out again when their text changes, so the caller's
    // volume must be stored after both or it would be lost.
    SetFlowRate(FTypeIndex == 7 ? FMfcFlowRate : flow);
    SetTime(time);
    FVolume = volume;

    // This assignment replaces the minimum set by ApplyTypeRules, so the three repeats of "Remote
    // Clean" are enforced again. The list starts at 1, hence the index is one less: 0 repeats
    // gives index 0, and 25 is cut to 20, index 19.
    const int repeat = FTypes.at(FTypeIndex) == SampleTypes::RemoteClean && in.Repeat < 3 ? 3 : in.Repeat;
    FRepeatIndex = std::clamp(repeat, 1, 20) - 1;
    FBlank = blank;
    FVaporisation = IndexOr(VaporisationItems(), QString::number(in.Vaporisation), FVaporisation);
    FFlush = IndexOr(FlushItems(), QString::number(in.Flush), FFlush);
    FDesorb = IndexOr(DesorbItems(), QString::number(in.Desorb), FDesorb);
    FCool = IndexOr(CoolItems(), QString::number(in.Cool), FCool);
    FInjectionTime = IndexOr(InjectionTimeItems(), QString::number(in.InjectionTime), FInjectionTime);
    FReloadTime = IndexOr(ReloadTimeItems(), QString::number(in.ReloadTime), FReloadTime);
    FInjectionCount = IndexOr(InjectionCountItems(), QString::number(in.InjectionCount), FInjectionCount);
    SetMemo(in.Memo.join(QLatin1Char('\n')));
}

TSequenceDetails TSequenceRules::Result() const
{
    TSequenceDetails d;
    d.Name = FName;
    d.ID = FID;
    d.SampleType = Type();
    d.Unit = Unit();
    d.FlowRate = FFlowRate;
    d.Time = FTime;
    d.Volume = FVolume;
    d.Blank = FBlank;
    d.Repeat = FRepeatIndex + 1;
    // The fallbacks in these calls equal the defaults of TSequenceDetails, so a list without a
    // selection hands back the same value as a fresh record.
    d.Vaporisation = ItemValue(VaporisationItems(), FVaporisation, 5);
    d.Flush = ItemValue(FlushItems(), FFlush, 45);
    d.Desorb = ItemValue(DesorbItems(), FDesorb, 15);
    d.Cool = ItemValue(CoolItems(), FCool, 60);
    d.InjectionTime = ItemValue(InjectionTimeItems(), FInjectionTime, 45);
    d.ReloadTime = ItemValue(ReloadTimeItems(), FReloadTime, 35);
    d.InjectionCount = ItemValue(InjectionCountItems(), FInjectionCount, 1);
    d.Memo = FMemo.split(QLatin1Char('\n'));
    // The list has an eighth entry only when Fill was told to offer "Flow Time MFC", so its size
    // gives that flag back.
    d.OfferFlowTimeMfc = FTypes.size() > 7;
    d.MfcFlowRate = FMfcFlowRate;
    d.Vantrel = FVantrel;
    return d;
}

// ------------------------------------------------------------------------------------------
// Type and unit rules

void TSequenceRules::SelectType(int index)
{
    // Choosing the selected type again does nothing, so typed entries are not reset. Fill sets the
    // index itself and calls ApplyTypeRules directly, since the rules must run there even when the
    // type is the same.
    if (index < 0 || index >= FTypes.size() || index == FTypeIndex)
        return;
    FTypeIndex = index;
    ApplyTypeRules();
}

void TSequenceRules::FillUnits(const QStringList &units)
{
    FUnits = units;
    FUnitIndex = 0;
}

// Compares the new type with the one the rules last ran for (FLastMthIndex) to decide whether the
// unit list must change. Between types that share a list the list and the chosen unit stay: going
// from "Flow Time" to "Sample Volume" keeps "ng/m³", while coming from "70.318" loads the standard
// units and selects "pg".
void TSequenceRules::ApplyTypeRules()
{
    const int type = FTypeIndex;
    const int previous = FLastMthIndex;
    const bool fromTarvekOrClean = previous >= 3 && previous <= 6;
    switch (type) {
    case 0: // "Flow Time"
        if (fromTarvekOrClean)
            FillUnits(StandardSampleUnits());
        SetFlowRate(QString());
        SetTime(QString());
        FFlowEnabled = FTimeEnabled = true;
        FVolumeEnabled = false;
        FBlank = NA;
        FBlankEnabled = false;
        FVolumeLabel = QStringLiteral("Volume (l)");
        break;
    case 1: // "Sample Volume"
    case 2: // "Remote"
        if (fromTarvekOrClean)
            FillUnits(StandardSampleUnits());
        SetFlowRate(NA);
        SetTime(NA);
        FFlowEnabled = FTimeEnabled = false;
        FVolume.clear();
        FVolumeEnabled = true;
        FBlank = NA;
        FBlankEnabled = false;
        FVolumeLabel = QStringLiteral("Volume (l)");
        break;
    case 3: // "70.318"
    case 5: // "70.318+80.227"
    case 6: // "Remote+70.318"
        // A change among types 3, 5 and 6 keeps the chosen unit. Coming from "Flow Time MFC" (7)
        // is recognised by the size of the list, as that type uses the four standard units.
        if (previous == 0 || previous == 1 || previous == 2 || previous == 4 || FUnits.size() == 4)
            FillUnits(TarvekSampleUnits());
        SetFlowRate(NA);
        SetTime(NA);
        FFlowEnabled = FTimeEnabled = false;
        FVolume.clear();
        FVolumeEnabled = true;
        FBlank.clear();
        FBlankEnabled = true;
        FVolumeLabel = QStringLiteral("Volume (µl)");
        break;
    case 4: // "Remote Clean"
        FillUnits({QStringLiteral("pg")});
        SetFlowRate(NA);
        SetTime(NA);
        FVolume = FBlank = NA;
        FFlowEnabled = FTimeEnabled = FVolumeEnabled = FBlankEnabled = false;
        FVolumeLabel = QStringLiteral("Volume (l)");
        // Index 2 is three repeats, the least for "Remote Clean". A higher choice is kept, and
        // leaving the type does not lower the count again.
        FRepeatIndex = std::max(FRepeatIndex, 2);
        break;
    case 7: // "Flow Time MFC"
        if (fromTarvekOrClean)
            FillUnits(StandardSampleUnits());
        SetFlowRate(FMfcFlowRate);
        SetTime(QString());
        FFlowEnabled = false;
        FTimeEnabled = true;
        FVolumeEnabled = false;
        FBlank = NA;
        FBlankEnabled = false;
        FVolumeLabel = QStringLiteral("Volume (l)");
        break;
    default:
        break;
    }
    // Must follow the switch, which still needs the previous type.
    FLastMthIndex = type;
    // Has the last word on volume, blank and their enabled flags. "Remote" with "pg" selected, for
    // example, ends with both at "N/A" and disabled, whatever its case set above.
    ApplyUnitRules();
}

void TSequenceRules::SelectUnit(int index)
{
    if (index < 0 || index >= FUnits.size())
        return;
    FUnitIndex = index;
    ApplyUnitRules();
}

void TSequenceRules::ApplyUnitRules()
{
    const int type = FTypeIndex;
    const QString unit = Unit();
    if (IsTarvekType(type))
        FVolumeLabel = unit == QLatin1String("ng/g") ? QStringLiteral("Mass/Inj. (g)") : QStringLiteral("Volume (µl)");
    // A mass needs no volume and no blank, so both become "N/A", which also disables them at the
    // end of this method.
    if (IsMassUnit(unit)) {
        FVolume = FBlank = NA;
    } else {
        switch (type) {
        case 0:
            FVolume = QStringLiteral("1");
            FBlank = NA;
            break;
        case 1:
            FVolume.clear();
            FBlank = NA;
            break;
        case 2:
        case 3:
        case 5:
        case 6:
            FVolume.clear();
            FBlank.clear();
            break;
        case 7:
            FVolume = FMfcFlowRate;
            FBlank = NA;
            break;
        default: // "Remote Clean": unchanged
            break;
        }
    }
    // For the flow types the volume is worked out from flow and time, so it cannot be typed even
    // when it holds a number.
    FVolumeEnabled = FVolume != NA && (type == 1 || type == 2 || IsTarvekType(type));
    FBlankEnabled = FBlank != NA;
}

// ------------------------------------------------------------------------------------------
// Edits

void TSequenceRules::SetFlowRate(const QString &text)
{
    // An unchanged text must not trigger the calculation, which would overwrite a volume that was
    // preset or handed in.
    if (text == FFlowRate)
        return;
    FFlowRate = text;
    VolumeFromFlowAndTime();
}

void TSequenceRules::SetTime(const QString &text)
{
    if (text == FTime)
        return;
    FTime = text;
    VolumeFromFlowAndTime();
}

void TSequenceRules::VolumeFromFlowAndTime()
{
    // An entry that is no number, such as "N/A", counts as 1. A flow of "2" without a readable
    // time gives "2.00", and with a time of "10" it gives "20.00".
    const double flow = StrToFloatDef(FFlowRate, 1);
    const double time = StrToFloatDef(FTime, 1);
    FVolume = Format(QStringLiteral("%4.2f"), {flow * time});
}

// The indexes are stored unchecked; Result replaces one outside its list with the default.
void TSequenceRules::SetTimingIndexes(int vaporisation, int flush, int desorb, int cool, int injectionTime,
                                      int reloadTime, int injectionCount)
{
    FVaporisation = vaporisation;
    FFlush = flush;
    FDesorb = desorb;
    FCool = cool;
    FInjectionTime = injectionTime;
    FReloadTime = reloadTime;
    FInjectionCount = injectionCount;
}

void TSequenceRules::SetMemo(const QString &text)
{
    // Fill passes its joined lines through here as well, so a longer memo loses its end and Result
    // splits only what is left.
    FMemo = text.left(MemoMaxLength);
}

QString TSequenceRules::VolumeExitCheck()
{
    const QString text = FVolume.trimmed();
    if (text.isEmpty() || FVolume == NA)
        return QString();
    double v = 0;
    if (!TryStrToFloat(text, v)) {
        FVolume.clear();
        return Invalid;
    }
    if (v == 0) {
        FVolume.clear();
        return NotAcceptable;
    }
    return QString();
}

// Checks time, then volume, then blank, and stops at the first problem; focus is written only
// together with a message. A volume that cannot be edited sends the operator to the entry it is
// worked out from: the flow rate, or the time for "Flow Time MFC", whose flow rate is fixed.
QString TSequenceRules::CheckBeforeAnalyse(TEdit &focus) const
{
    const QString type = Type();
    const bool flowType = type == SampleTypes::FlowTime || type == SampleTypes::FlowTimeMfc;
    // The count-down runs for the whole minutes of the time: a text that is no number would
    // start the run at once.
    if (flowType) {
        double minutes = 0;
        if (!TryStrToFloat(FTime, minutes)) {
            focus = eTime;
            return Invalid;
        }
        // Only whole minutes count: "0.9" is truncated to 0 and refused, while "1.5" passes as 1.
        if (Trunc(minutes) < 1) {
            focus = eTime;
            return NotAcceptable;
        }
    }
    if (type == SampleTypes::RemoteClean || IsMassUnit(Unit()))
        return QString();
    // A concentration divides by the volume.
    const TEdit volumeEdit = FVolumeEnabled ? eVolume : (FFlowEnabled ? eFlowRate : eTime);
    double v = 0;
    if (!TryStrToFloat(FVolume, v)) {
        focus = volumeEdit;
        return Invalid;
    }
    if (v <= 0) {
        focus = volumeEdit;
        return NotAcceptable;
    }
    // "N/A" means that no blank applies. Otherwise the blank only has to be a number, so 0 is
    // accepted.
    if (FBlank != NA) {
        double b = 0;
        if (!TryStrToFloat(FBlank, b)) {
            focus = eBlank;
            return Invalid;
        }
    }
    return QString();
}

bool TSequenceRules::AcceptNumberKey(const QString &text, QChar key)
{
    if (AcceptDigitKey(key))
        return true;
    return key == DecimalSeparator() && !text.contains(DecimalSeparator());
}

bool TSequenceRules::AcceptDigitKey(QChar key)
{
    return key == QLatin1Char('\b') || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

bool TSequenceRules::AnalyseEnabled() const
{
    if (FTypeIndex < 0 || FTypeIndex >= FTypes.size())
        return false;
    // "N/A" counts as filled in, so entries a type or unit does not use do not hold the button
    // back.
    for (const QString *t : {&FName, &FID, &FFlowRate, &FTime, &FVolume, &FBlank})
        if (t->isEmpty())
            return false;
    return TypeAllowed(FTypeIndex);
}

bool TSequenceRules::TypeAllowed(int index) const
{
    // Without a Vantrel the index is not looked at, which is why AnalyseEnabled checks its range
    // first.
    if (!FVantrel)
        return true;
    return index >= 0 && index < FTypes.size()
           && (FTypes.at(index) == SampleTypes::Remote || FTypes.at(index) == SampleTypes::RemoteClean);
}
