// Fuzz target: any bytes as a method file (".msf"/".ssf"), loaded as the workstation loads its
// current method: LoadMethod for either instrument type, the fields limited to their ranges
// (ClampMethod) and the step tables timed from them.  A file shorter than a record is refused;
// a record read encodes to its own bytes again; a DUD Vantrel never heats longer than its traps
// allow; after the limits every field is in its range, the tables keep their first step, the
// remote table runs in non-decreasing time and both end within their durations.  The limited
// record prints as the method report does: every field filled, the name and notes as the file
// has them, the time last modified in the report's pattern (a time the calendar cannot hold
// shows as none) and in the method dialog, and every detail band on exactly one page.

#include "fuzz_support.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "workstation/core/GlobalProcedures.h"
#include "workstation/core/Reports.h"
#include "workstation/data/MyRecords.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace {

// The method report of a record, as Method > Print makes it.
void CheckReport(const QString &fileName, const TMethodRec &rec)
{
    const TReportDocument doc = MethodReport(fileName, rec);
    for (const char *name : {"qrlFileName", "qrlDefaultName", "qrlLastModified", "qrlAARange", "qrlGain", "qrlMode",
                             "qrlBaseLineCType", "qrlBaseLineCValue", "qrlFilterFactor", "qrlDelay", "qrlHeat", "qrlCool",
                             "qrlDelayR", "qrlHeatR", "qrlCoolR", "qrlTDelayR", "qrlNotes"})
        FuzzCheck(doc.Field(QString::fromLatin1(name)) != nullptr, "every field of the method report");
    FuzzCheck(doc.Field(QStringLiteral("qrlFileName"))->Text == fileName, "the report names its file");
    FuzzCheck(doc.Field(QStringLiteral("qrlDefaultName"))->Text == rec.Method_Name, "the method's name as read");
    QString notes = rec.Notes;
    notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    FuzzCheck(doc.Field(QStringLiteral("qrlNotes"))->Text == notes, "the notes as read, a line to a line");
    for (const char *name : {"qrlAARange", "qrlGain", "qrlMode", "qrlBaseLineCType"})
        FuzzCheck(!doc.Field(QString::fromLatin1(name))->Text.isEmpty(), "a choice shows as a word or its number");

    // The time in the report's pattern reads back to the second it was stored in (a time beyond
    // the calendar's years 1..9999, or no number, shows as no time).
    const QString shown = doc.Field(QStringLiteral("qrlLastModified"))->Text;
    const double first = EncodeDate(1, 1, 1), end = EncodeDate(9999, 12, 31) + 1, ms = 1.0 / 86400000;
    const bool finite = std::isfinite(rec.Last_Mod);
    if (finite && rec.Last_Mod >= first && rec.Last_Mod < end - ms) {
        TDateTime back = 0;
        FuzzCheck(TryParseDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), shown, back), "the time modified reads back");
        FuzzCheck(std::abs(back - rec.Last_Mod) * 86400.0 < 1.0005, "to the second it was stored in");
        FuzzCheck(DateTimeToQDateTime(rec.Last_Mod).isValid(), "the method dialog shows the time");
    } else if (!finite || rec.Last_Mod < first - ms || rec.Last_Mod >= end) {
        FuzzCheck(shown.isEmpty(), "a time the calendar cannot hold shows as none");
        FuzzCheck(!DateTimeToQDateTime(rec.Last_Mod).isValid(), "nor does the method dialog show one");
    }

    // Pages as the preview lays them out: each detail band once, in order.
    QList<int> details;
    for (const TReportPage &page : doc.Paginate())
        for (const TReportPlacement &p : page.Bands)
            if (doc.Bands[p.Band].Kind == rbDetail)
                details << p.Band;
    for (int i = 0; i < details.size(); ++i)
        FuzzCheck(i == 0 || details[i] > details[i - 1], "the detail bands in order, each once");
    int count = 0;
    for (const TReportBand &b : doc.Bands)
        count += b.Kind == rbDetail;
    FuzzCheck(details.size() == count, "every detail band on a page");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString name = FuzzScratchFile(QStringLiteral("method.msf"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile f(name);
        FuzzCheck(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(), "scratch file");
    }
    for (const bool vantrel : {false, true}) {
        TMethodRec rec;
        QString gain;
        try {
            rec = LoadMethod(name, vantrel, &gain);
        } catch (const EInOutError &) {
            FuzzCheck(size < size_t(TMethodRec::Size), "only a short file is refused");
            continue;
        }
        FuzzCheck(size >= size_t(TMethodRec::Size), "a short file is refused");
        const QByteArray enc = rec.Encode();
        FuzzCheck(enc.size() == TMethodRec::Size, "a record is its size");
        FuzzCheck(TMethodRec::Decode(enc.constData()).Encode() == enc, "a record read encodes the same again");
        if (vantrel)
            FuzzCheck(rec.C_mode.Heat <= 4 && rec.R_mode.Heat <= 40, "a Vantrel's heating is limited on loading");
        for (QChar c : gain)
            FuzzCheck(c.isDigit(), "the gain text is a number");

        ClampMethod(rec, vantrel);
        FuzzCheck(ClampMethod(rec, vantrel).isEmpty(), "limited fields are in range");
        FuzzCheck(GainTextOf(rec.Gain).size() <= 4, "the gain factor is at most 1000");
        const TOrvaneType type = vantrel ? gtDUDVantrel : gtOV2;
        TStepTable direct = BuildDirectSteps(type), remote = BuildRemoteSteps(type);
        const TMethodStep firstDirect = direct[0], firstRemote = remote[0];
        RetimeDirectPart(direct, DirectRetimeFirst(vantrel), 0, rec.C_mode, vantrel);
        RetimeRemoteSteps(remote, rec.R_mode, rec.C_mode, vantrel);
        FuzzCheck(direct[0].Command == firstDirect.Command && remote[0].Command == firstRemote.Command,
                  "the first steps stay");
        // The remote table is sorted.  The direct table runs in its order as built: on a DUD Vantrel
        // a continuous delay under 7 s times its baseline stop before the steps ahead of it, and it
        // goes right after them.
        for (size_t i = 1; i < remote.size() && !remote[i].Command.isEmpty(); ++i)
            FuzzCheck(remote[i].Time >= remote[i - 1].Time, "remote steps in non-decreasing time");
        for (const TStepTable *t : {&direct, &remote})
            for (const TMethodStep &step : *t)
                FuzzCheck(step.Time >= 0, "no step before the start");
        // Whatever the tables' own times, a step comes no later than they plus every duration.
        const int durations = rec.C_mode.Delay + rec.C_mode.Heat + rec.C_mode.Cool + rec.R_mode.Delay + rec.R_mode.Heat +
                              rec.R_mode.Cool + rec.R_mode.TDelay;
        FuzzCheck(LastStepTime(direct) <= LastStepTime(BuildDirectSteps(type)) + durations + 8, "the direct table is bounded");
        FuzzCheck(LastStepTime(remote) <= LastStepTime(BuildRemoteSteps(type)) + 2 * durations + 8, "the remote table is bounded");
        CheckReport(name, rec);
    }
    return 0;
}
