/*
 * Builds the default step tables of a run, shifts their times to fit a method's durations, and
 * converts gains, times and run names. RetimeRemoteSteps places the remote steps, hands the rest
 * of the table to RetimeDirectPart and finishes with SortStepTimes. Steps are recognised by their
 * command text, so a command changed in a Build function must change in the retiming rules too.
 * The retiming expects durations already limited by ClampMethod, as it caps only the Vantrel heats
 * itself.
 */
#include "workstation/core/GlobalProcedures.h"

#include "platform/core/Formatting.h"

#include <algorithm>
#include <initializer_list>

namespace {

struct TStepRow
{
    int Time;
    const char *Command;
    const char *Description;
};

// Callers may pass at most MethodStepCount rows, since the index is not checked. Entries past the
// last row keep time 0 and an empty command, which is how LastStepTime and SortStepTimes find the
// end.
TStepTable MakeTable(std::initializer_list<TStepRow> rows)
{
    TStepTable t{};
    int i = 0;
    for (const TStepRow &r : rows) {
        t[i].Time = r.Time;
        t[i].Command = QString::fromLatin1(r.Command).left(4);
        t[i].Description = QString::fromLatin1(r.Description).left(30);
        ++i;
    }
    return t;
}

// The direct part's commands of each type, in the order of the retiming rules: baseline stop,
// heat on, heat off, cool on, cool off, the last step.
struct TDirectCommands
{
    QString BaselineStop, HeatOn, HeatOff, CoolOn, CoolOff, Last;
};

// The two types use the same text for different steps: "!G0H" turns the heat on in the first set
// and starts the cooling in the Vantrel set. Picking the wrong set would therefore move the wrong
// steps.
const TDirectCommands &DirectCommands(bool vantrel)
{
    static const TDirectCommands ov2{"?A", "!G0H", "!G0L", "!G5H", "!G5L", "?D"};
    static const TDirectCommands dud{"?A", "!G7H", "!G7L", "!G0H", "!G0L", "!G5L"};
    return vantrel ? dud : ov2;
}

} // namespace

TStepTable BuildDirectSteps(TOrvaneType type)
{
    if (type == gtDUDVantrel)
        return MakeTable({{3, "!G4H", "Start Flush"},
                          {9, "!G4L", "Close Valve 1"},
                          {10, "!G5H", "Baseline Measure Start"},
                          {33, "?A", "Baseline Measure Stop"},
                          {34, "!G7H", "Peak Measure Start"},
                          {38, "!G7L", "Heat Off"},
                          {39, "!G0H", "Cool Start"},
                          {159, "!G0L", "Peak Measure Stop"},
                          {160, "!G5L", "Stop Flush"}});
    // These times are what RetimeDirectPart gives for offset 0, delay 30, heat 15 and cool 120:
    // 33, 34, 49, 50, 170 and 171.
    return MakeTable({{3, "!G3H", "Start Flush"},
                      {4, "?A", "Baseline Measure Start"},
                      {33, "?A", "Baseline Measure Stop"},
                      {34, "!G0H", "Peak Measure Start"},
                      {49, "!G0L", "Heat Off"},
                      {50, "!G5H", "Cool Start"},
                      {170, "!G5L", "Peak Measure Stop"},
                      {171, "?D", "Stop Flush"}});
}

TStepTable BuildRemoteSteps(TOrvaneType type)
{
    if (type == gtDUDVantrel)
        return MakeTable({{3, "!G4H", "Start Stat Argon on"},
                          {33, "!H01", "Stat Heat On"},
                          {73, "!H00", "Stat Heat Off"},
                          {74, "!G6H", "Stat Cool On"},
                          {193, "!G4L", "Close Valve 1"},
                          {194, "!G5H", "Baseline Measure Start"},
                          {223, "?A", "Baseline Measure Stop"},
                          {224, "!G7H", "Peak Measure Start"},
                          {228, "!G7L", "Heat Off"},
                          {229, "!G0H", "Cool Start"},
                          {274, "!G6L", "Stat Cool Off"},
                          {349, "!G0L", "Finish Cool"},
                          {350, "!G5L", "Peak Measure Stop"}});
    // These times correspond to remote delay 30, heat 60, transfer delay 60 and cool 200, followed
    // by a direct part with delay 30, heat 15 and cool 120.
    return MakeTable({{3, "!G4H", "Start Stat Argon on"},
                      {33, "!G7H", "Stat Heat On"},
                      {93, "!G7L", "Stat Heat Off"},
                      {94, "!G1H", "Stat Cool On"},
                      {153, "!G4L", "Finish Stat"},
                      {154, "!G3H", "Start Flush"},
                      {155, "?A", "Baseline Measure Start"},
                      {184, "?A", "Baseline Measure Stop"},
                      {185, "!G0H", "Peak Measure Start"},
                      {200, "!G0L", "Heat Off"},
                      {201, "!G5H", "Cool Start"},
                      {294, "!G1L", "Finish Cool"},
                      {321, "!G5L", "Peak Measure Stop"},
                      {322, "?D", "Stop Flush"}});
}

// Each time is computed from the durations and never from the old entry, so retiming twice gives
// the same table. Entries whose command has no rule keep their time. The times are not sorted
// here.
void RetimeDirectPart(TStepTable &table, int first, int offset, const TCmode &c, bool vantrel)
{
    const int d = c.Delay;
    const int h = vantrel ? std::min(c.Heat, 4) : c.Heat;
    const int cool = c.Cool;
    const TDirectCommands &k = DirectCommands(vantrel);
    // On an OV2 the baseline start and stop share the command "?A", so first must lie past the
    // start, or both would get the stop's time.
    for (int i = std::max(first, 0); i < MethodStepCount; ++i) {
        const QString &cmd = table[i].Command;
        if (cmd == k.BaselineStop)
            table[i].Time = offset + 3 + d;
        else if (cmd == k.HeatOn)
            table[i].Time = offset + 4 + d;
        else if (cmd == k.HeatOff)
            table[i].Time = offset + 4 + d + h;
        else if (cmd == k.CoolOn)
            table[i].Time = offset + 5 + d + h;
        else if (cmd == k.CoolOff)
            table[i].Time = offset + 5 + d + h + cool;
        else if (cmd == k.Last)
            table[i].Time = offset + 6 + d + h + cool;
    }
}

void RetimeRemoteSteps(TStepTable &table, const TRmode &r, const TCmode &c, bool vantrel)
{
    const int rd = r.Delay;
    const int rh = vantrel ? std::min(r.Heat, 40) : r.Heat;
    const int rc = r.Cool;
    const int rt = r.TDelay;
    const QString statHeatOn = vantrel ? QStringLiteral("!H01") : QStringLiteral("!G7H");
    const QString statHeatOff = vantrel ? QStringLiteral("!H00") : QStringLiteral("!G7L");
    const QString statCoolOn = vantrel ? QStringLiteral("!G6H") : QStringLiteral("!G1H");
    const QString finishStat = QStringLiteral("!G4L");
    const QString remoteEnd = vantrel ? QStringLiteral("!G5H") : QStringLiteral("!G3H");
    const QString statCoolOff = vantrel ? QStringLiteral("!G6L") : QStringLiteral("!G1L");
    // The step that ends the remote part: the first "?A" on an OV2, the first "!G5H" on a
    // DUD Vantrel (which has no "?A" rule in this pass).
    const QString marker = vantrel ? QStringLiteral("!G5H") : QStringLiteral("?A");
    // Entry 0 has no rule and keeps its time, so the loop begins at 1. Both "?A" entries of an OV2
    // table get the baseline start's time here; the second is corrected by RetimeDirectPart below.
    int markerIndex = -1;
    for (int i = 1; i < MethodStepCount; ++i) {
        const QString &cmd = table[i].Command;
        if (cmd == statHeatOn)
            table[i].Time = rd + 3;
        else if (cmd == statHeatOff)
            table[i].Time = 3 + rd + rh;
        else if (cmd == statCoolOn)
            table[i].Time = 4 + rd + rh;
        else if (cmd == finishStat)
            table[i].Time = 3 + rd + rh + rt;
        else if (cmd == remoteEnd)
            table[i].Time = 4 + rd + rh + rt;
        else if (!vantrel && cmd == QLatin1String("?A"))
            table[i].Time = 5 + rd + rh + rt;
        else if (cmd == statCoolOff)
            table[i].Time = 4 + rd + rh + rc;
        // Only the first match counts, because a later "?A" is the baseline stop and belongs to
        // the direct part.
        if (markerIndex < 0 && cmd == marker)
            markerIndex = i;
    }
    // The offset makes the direct part follow the remote one. With remote delay 30, heat 60 and
    // transfer delay 60 it is 151, so a direct delay of 30 puts the baseline stop at 151 + 3 + 30
    // = 184.
    if (markerIndex >= 0)
        RetimeDirectPart(table, markerIndex + 1, rd + rh + rt + 1, c, vantrel);
    // The remote cooling runs alongside the direct part and may end after it. With delay 30, heat
    // 60 and cool 240, "!G1L" gets 334 although 321 and 322 follow; sorting hands out 321, 322 and
    // 334 in step order.
    SortStepTimes(table);
}

void SortStepTimes(TStepTable &table)
{
    // The unused tail has to stay out of the sort: its zero times would move to the front, and
    // LastStepTime would then see an empty table.
    int end = 1;
    while (end < MethodStepCount && !table[end].Command.isEmpty())
        ++end;
    for (int i = 1; i < end; ++i) {
        const qint32 t = table[i].Time;
        int j = i - 1;
        while (j >= 0 && table[j].Time > t) {
            table[j + 1].Time = table[j].Time;
            --j;
        }
        table[j + 1].Time = t;
    }
}

// On a Vantrel table index 3 is the single "?A", the baseline stop; the entries before it have no
// direct rule.
int DirectRetimeFirst(bool vantrel)
{
    return vantrel ? 3 : 2;
}

// Takes the largest time before the first zero, so the result does not depend on the times being
// in order.
int LastStepTime(const TStepTable &table)
{
    int last = 0;
    for (const TMethodStep &s : table) {
        if (s.Time == 0)
            break;
        last = std::max(last, int(s.Time));
    }
    return last;
}

// Minutes are not carried into hours: 3725 seconds show as "62:05".
QString CountDownText(int seconds)
{
    if (seconds < 0)
        seconds = 0;
    const int s = seconds % 60;
    return QString::number(seconds / 60) + (s < 10 ? QStringLiteral(":0") : QStringLiteral(":")) + QString::number(s);
}

// The difference is in days, hence the 86400 seconds per day; half a day gives 43200. The result
// is negative when a is earlier than b.
float ElapsedSeconds(TDateTime a, TDateTime b)
{
    return float((a - b) * 86400.0);
}

// Gain and mode parts occupy separate bits, so adding them forms the command byte: gain 2 with
// mode 0 gives 0x80 + 0x20 = 0xA0 and a factor of 100.
TGainMode GainModeOf(int gain, int mode)
{
    static const int GainParts[4] = {0x00, 0x40, 0x80, 0xC0};
    static const int Factors[4] = {1, 10, 100, 1000};
    static const int ModeParts[3] = {0x20, 0x00, 0x30};
    gain = std::clamp(gain, 0, 3);
    mode = std::clamp(mode, 0, 2);
    return {GainParts[gain], ModeParts[mode], Factors[gain]};
}

// The mask and zero padding keep the command at exactly four characters, the longest a step table
// holds: 0 gives "!B00".
QString GainModeCommand(int byte)
{
    return QStringLiteral("!B") + QStringLiteral("%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// Changes the record in place, so the caller's method holds the limited values afterwards. The
// Vantrel heat limits, 4 and 40, repeat the caps in the retiming functions and must be kept equal
// to them.
QStringList ClampMethod(TMethodRec &m, bool vantrel)
{
    QStringList changes;
    auto limit = [&](qint32 &field, int low, int high, const char *name) {
        const qint32 v = std::clamp<qint32>(field, low, high);
        if (v != field) {
            changes << QStringLiteral("%1 %2 -> %3").arg(QLatin1String(name)).arg(field).arg(v);
            field = v;
        }
    };
    limit(m.AutoRange, 0, 1, "Allow AutoRange");
    limit(m.Gain, 0, 3, "Gain");
    limit(m.Mode, 0, 2, "Mode");
    limit(m.BaseLine_checkType, 0, 2, "Baseline Check Type");
    limit(m.BaseLine_checkValue, 1, 100, "Baseline Check Value");
    limit(m.Filter_F, 1, 64, "Filter Factor");
    // With the lowest delay, 2, the baseline stop of an OV2 direct table falls at 5 s, still after
    // the baseline start fixed at 4 s.
    limit(m.C_mode.Delay, 2, 120, "Continuous Delay");
    limit(m.C_mode.Heat, 1, vantrel ? 4 : 20, "Continuous Heat");
    limit(m.C_mode.Cool, 2, 200, "Continuous Cool");
    limit(m.R_mode.Delay, 2, 120, "Remote Delay");
    limit(m.R_mode.Heat, 1, vantrel ? 40 : 60, "Remote Heat");
    limit(m.R_mode.Cool, 2, 300, "Remote Cool");
    limit(m.R_mode.TDelay, 1, 120, "Remote Transfer Delay");
    return changes;
}

// Meant for a non-empty list; without changes the notice would end after its heading.
QString MethodClampedText(const QString &methodName, const QStringList &changes)
{
    return QStringLiteral("The method \"%1\" holds values outside their ranges.").arg(methodName)
           + QStringLiteral("\r\nThese values are used instead:\r\n") + changes.join(QStringLiteral("\r\n"));
}

// The comparison is exact, including case and spaces. Texts without a rule pass through unchanged
// and serve as their own run kind.
QString RunKindOfSampleType(const QString &sampleType)
{
    if (sampleType == QLatin1String("Flow Time"))
        return QStringLiteral("FlowTime");
    if (sampleType == QLatin1String("Flow Time MFC"))
        return QStringLiteral("FlowTimeMFC");
    if (sampleType == QLatin1String("Sample Volume"))
        return QStringLiteral("SampleVolume");
    if (sampleType == QLatin1String("Remote Clean"))
        return QStringLiteral("RemoteClean");
    if (sampleType == QLatin1String("Zel Series"))
        return QStringLiteral("ZelSeries");
    return sampleType; // "Remote", "Remote+70.318", "70.318", "70.318+80.227"
}

// Expects the result of RunKindOfSampleType, not the sample type: "RemoteClean" is remote here,
// while "Remote Clean" is not recognised.
bool IsRemoteRunKind(const QString &runKind)
{
    return runKind == QLatin1String("Remote") || runKind == QLatin1String("RemoteClean")
           || runKind == QLatin1String("ZelSeries") || runKind == QLatin1String("Remote+70.318");
}
