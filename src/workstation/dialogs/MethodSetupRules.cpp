/*
 * Holds a method's settings as the state of the dialog's controls and moves them between method
 * files, the controls and the host. Records come in through FillControls, which forces them into
 * range, and go out through ControlsRecord for saving or OK. FRec is the record last loaded or
 * saved, not the edits in progress. The host's method and gain text are kept at opening so that
 * Cancel or a declined Save As can put them back. Opening during a run makes the dialog read-only:
 * edits, New, Open, Save and OK are refused.
 */
#include "workstation/dialogs/MethodSetupRules.h"

#include "platform/core/Clock.h"
#include "platform/core/Prompts.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The file name without the folder, whichever separator the folder was written with (method
// files written on another system keep a backslash path).
QString WithoutFolder(const QString &name)
{
    // lastIndexOf gives -1 for a separator that is absent, so the larger result is the last
    // separator of either kind: "a\b/x.msf" gives "x.msf", and a name with none comes back whole.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? name : name.mid(cut + 1);
}

} // namespace

// The position of an item is the number stored in the record, so YES is 0. Reordering any of these
// lists would change what existing methods mean.
QStringList TMethodSetupRules::AutoRangeItems()
{
    return {QStringLiteral("YES"), QStringLiteral("NO")};
}

// The number of items is repeated as a limit in FillControls and SelectGain; a new item needs both
// widened. Index 2 stands for "100".
QStringList TMethodSetupRules::GainItems()
{
    return {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("1000")};
}

QStringList TMethodSetupRules::ModeItems()
{
    return {QStringLiteral("Emission"), QStringLiteral("Ratio"), QStringLiteral("Reference")};
}

QStringList TMethodSetupRules::BaselineTypeItems()
{
    return {QStringLiteral("None"), QStringLiteral("% Signal"), QStringLiteral("Units")};
}

TMethodSetupRules::TBounds TMethodSetupRules::Bounds(TEdit edit, bool vantrel)
{
    // Both ends are inclusive. FillControls clamps to these ranges and SetEditText refuses what
    // lies outside them; only the two heating times depend on the instrument type.
    switch (edit) {
    case eBaselineValue: return {1, 100};
    case eFilter: return {1, 64};
    case eDelayC: return {2, 120};
    case eHeatC: return {1, vantrel ? 4 : 20};
    case eCoolC: return {2, 200};
    case eDelayR: return {2, 120};
    case eHeatR: return {1, vantrel ? 40 : 60};
    case eCoolR: return {2, 300};
    case eTransferDelayR: return {1, 120};
    }
    return {};
}

QString TMethodSetupRules::Hint(TEdit edit)
{
    switch (edit) {
    case eBaselineValue:
    case eFilter: return QString();
    case eDelayC:
    case eDelayR: return QStringLiteral("Please Enter a Value between 2-120");
    case eHeatC: return QStringLiteral("Please Enter a Value between 1-20");
    case eCoolC: return QStringLiteral("Please Enter a Value between 2-200");
    case eHeatR: return QStringLiteral("Please Enter a Value between 1-60");
    case eCoolR: return QStringLiteral("Please Enter a Value between 2-300");
    case eTransferDelayR: return QStringLiteral("Please Enter a Value between 1-120");
    }
    return QString();
}

int TMethodSetupRules::MaxLength(TEdit edit)
{
    // Must have room for the largest bound: the heating times and the filter end at 60 and 64, the
    // other edits at 100 to 300.
    return edit == eHeatC || edit == eHeatR || edit == eFilter ? 2 : 3;
}

QString TMethodSetupRules::Extension(bool vantrel)
{
    return vantrel ? QStringLiteral(".ssf") : QStringLiteral(".msf");
}

QString TMethodSetupRules::Filter(bool vantrel)
{
    return QStringLiteral("Method Setup Files|*") + Extension(vantrel);
}

bool TMethodSetupRules::AcceptKey(QChar key)
{
    // Judges one key by itself; length and range are left to SetEditText.
    return key.isDigit() || key == QLatin1Char('\b');
}

TMethodSetupRules::TMethodSetupRules(TMethodSetupHost &host) : FHost(host)
{
    // Must be known before FillControls runs, since both the default method and the bounds depend
    // on it.
    FVantrel = host.DudVantrel();
    FReadOnly = host.RunActive();
    // Taken before the dialog can change anything in the host; this is what Cancel gives back.
    FBackup = host.CurrentMethod();
    FBackupGainText = host.GainText();
    // The controls start from the default method; the host's own method appears only after
    // FillFromCurrent.
    FillControls(DefaultMethod(FVantrel, Now()), false);
    if (FReadOnly)
        Prompts().MessageDlg(ReadOnlyText, mtWarning, mbOK);
}

// ------------------------------------------------------------------------------------------
// Filling

void TMethodSetupRules::FillControls(const TMethodRec &rec, bool nameWithoutFolder)
{
    FName = nameWithoutFolder ? WithoutFolder(rec.Method_Name) : rec.Method_Name;
    FLastMod = rec.Last_Mod;
    // A list shows one of its items and an edit a value within its bounds, whatever the record
    // says (the host has told the operator about a file's values out of range already).
    FAutoRange = std::clamp<int>(rec.AutoRange, 0, 1);
    FGain = std::clamp<int>(rec.Gain, 0, 3);
    FMode = std::clamp<int>(rec.Mode, 0, 2);
    FBaselineType = std::clamp<int>(rec.BaseLine_checkType, 0, 2);
    // The order must be that of TEdit, because position i is turned into TEdit(i) to find the
    // bounds and the slot in FValues.
    const std::array<int, EditCount> values{rec.BaseLine_checkValue, rec.Filter_F,     rec.C_mode.Delay,
                                            rec.C_mode.Heat,         rec.C_mode.Cool,  rec.R_mode.Delay,
                                            rec.R_mode.Heat,         rec.R_mode.Cool,  rec.R_mode.TDelay};
    for (int i = 0; i < EditCount; ++i) {
        const TBounds b = Bounds(TEdit(i), FVantrel);
        // A C_mode heat of 20 is kept on one instrument type and becomes 4 on the vantrel.
        FValues[i] = std::clamp(values[i], b.Low, b.High);
    }
    FNotes = rec.Notes;
}

void TMethodSetupRules::SetDefaultMethod()
{
    // Only the controls change; FRec and the file path stay, so a caller starting a new method has
    // to reset them itself, as NewClick does.
    FillControls(DefaultMethod(FVantrel, Now()), false);
}

void TMethodSetupRules::NewClick()
{
    if (FReadOnly)
        return;
    FRec = TMethodRec();
    // With no path SaveClick refuses, so a new method cannot overwrite the file of the one before
    // it.
    FFileName.clear();
    SetDefaultMethod();
}

void TMethodSetupRules::FillFromCurrent()
{
    FRec = FHost.CurrentMethod();
    // The path is taken along with the record, so a later Save writes to the file the host is
    // using.
    FFileName = FHost.CurrentMethodFile();
    FillControls(FRec, false);
}

bool TMethodSetupRules::ReadFile(const QString &fileName)
{
    // Loaded into a local record, so a file that cannot be read leaves the controls, FRec and the
    // path as they were.
    TMethodRec rec;
    try {
        rec = LoadMethod(fileName, FVantrel);
    } catch (const std::exception &e) {
        ShowException(e);
        return false;
    }
    // Comes before the record is stored, so that whatever the host adjusts reaches both FRec and
    // the controls.
    FHost.LimitMethod(rec, fileName);
    FRec = rec;
    FFileName = fileName;
    FillControls(rec, true);
    return true;
}

bool TMethodSetupRules::LoadFile(const QString &fileName)
{
    // A missing file counts as success and changes nothing; false means that the file exists but
    // could not be read.
    if (!QFileInfo::exists(fileName))
        return true;
    return ReadFile(fileName);
}

// ------------------------------------------------------------------------------------------
// The buttons

void TMethodSetupRules::OpenClick()
{
    if (FReadOnly)
        return;
    QString fileName;
    // Cancelling the choice returns before the host or the controls are touched.
    if (!Prompts().OpenFileName(OpenTitle, FHost.MethodsFolder(), Filter(FVantrel), fileName))
        return;
    FHost.SetCalibrationModified(false);
    ReadFile(fileName);
}

bool TMethodSetupRules::SaveClick()
{
    if (FReadOnly)
        return false;
    if (FFileName.isEmpty()) {
        // A new method has no file yet; without this the write would fail with an empty name.
        Prompts().ErrorBox(QStringLiteral("This method has no file yet: use \"Save As\" to name it."));
        return false;
    }
    try {
        // If the write throws, FRec keeps its earlier content. The returned record supplies the
        // name and time shown afterwards, so the controls agree with the file.
        FRec = SaveMethodFile(FFileName, ControlsRecord());
    } catch (const std::exception &e) {
        ShowException(e);
        return false;
    }
    FName = FRec.Method_Name;
    FLastMod = FRec.Last_Mod;
    return true;
}

void TMethodSetupRules::SaveAsClick()
{
    if (FReadOnly)
        return;
    // Only the bare name is suggested; the folder is passed separately.
    QString fileName = FFileName.isEmpty() ? QString() : QFileInfo(FFileName).fileName();
    if (Prompts().SaveFileName(SaveTitle, FHost.MethodsFolder(), Filter(FVantrel), fileName)) {
        // A name typed without an extension gets the instrument type's.
        if (QFileInfo(fileName).suffix().isEmpty())
            fileName += Extension(FVantrel);
        const QString previous = FFileName;
        FFileName = fileName;
        // A file that could not be written must not become the method's file: a later OK would
        // make the workstation remember a method file that does not hold this method.
        if (!SaveClick())
            FFileName = previous;
    }
    // Asked even when the file choice was cancelled or the write failed. Any answer but yes gives
    // the host back the method and gain text it had at opening.
    if (Prompts().MessageDlg(ContinueText, mtWarning, mbYesNo) != mrYes) {
        FHost.RestoreMethod(FBackup, FBackupGainText);
        // Read after the restore, so the path belongs to the method the host now holds.
        FFileName = FHost.CurrentMethodFile();
    }
}

bool TMethodSetupRules::OkClick()
{
    if (FReadOnly)
        return false;
    // FReadOnly was fixed at opening, so the host has to be asked again.
    if (FHost.RunActive()) {
        // The count-down ended into a run while the dialog was open.
        Prompts().MessageDlg(ReadOnlyText, mtWarning, mbOK);
        return false;
    }
    // Must precede ControlsRecord, which copies this time into the record.
    FLastMod = Now();
    // The host gets the method without any file being written; the path is empty for a new method
    // that was never saved.
    FHost.UseMethod(ControlsRecord(), FFileName, GainText());
    return true;
}

void TMethodSetupRules::CancelClick()
{
    // Not held back by read-only, so the dialog can be left this way during a run too.
    FHost.RestoreMethod(FBackup, FBackupGainText);
    FFileName = FHost.CurrentMethodFile();
}

bool TMethodSetupRules::PrintCheck() const
{
    // Tests the record last loaded or saved, not the name shown, so editing or filling in defaults
    // does not change the answer.
    if (!FRec.Method_Name.isEmpty())
        return true;
    Prompts().MessageDlg(SelectMethodText, mtInformation, mbOK);
    return false;
}

// ------------------------------------------------------------------------------------------
// The edits

bool TMethodSetupRules::SetEditText(TEdit edit, const QString &text, QString &error)
{
    error.clear();
    // Returns false with an empty error, which tells this refusal from a bad value.
    if (FReadOnly)
        return false;
    const TBounds b = Bounds(edit, FVantrel);
    const QString t = text.trimmed();
    // Checked before the conversion: at most three digits cannot overflow an int.
    bool ok = !t.isEmpty() && t.size() <= MaxLength(edit);
    // Digits only, because toInt would also accept a sign, as in "+5".
    for (QChar c : t)
        ok = ok && c.isDigit();
    const int v = ok ? t.toInt(&ok) : 0;
    // ok is tested again since toInt has rewritten it. "5" for the C_mode heat on a vantrel is
    // refused with "1-4" in the text, and the stored value stays.
    if (!ok || v < b.Low || v > b.High) {
        error = QStringLiteral("Please Enter a Value between %1-%2").arg(b.Low).arg(b.High);
        return false;
    }
    FValues[edit] = v;
    return true;
}

void TMethodSetupRules::SelectAutoRange(int index)
{
    // An index of -1, as a list without a selection reports it, is ignored and the earlier choice
    // stays.
    if (!FReadOnly && index >= 0 && index < 2)
        FAutoRange = index;
}

void TMethodSetupRules::SelectGain(int index)
{
    if (!FReadOnly && index >= 0 && index < 4)
        FGain = index;
}

void TMethodSetupRules::SelectMode(int index)
{
    if (!FReadOnly && index >= 0 && index < 3)
        FMode = index;
}

void TMethodSetupRules::SelectBaselineType(int index)
{
    if (!FReadOnly && index >= 0 && index < 3)
        FBaselineType = index;
}

bool TMethodSetupRules::SetNotes(const QString &text)
{
    if (FReadOnly)
        return false;
    // Too long a text is refused only if it also grows, so notes that came in over the limit can
    // still be shortened step by step.
    if (text.size() > NotesMaxLength && text.size() > FNotes.size())
        return false;
    FNotes = text;
    return true;
}

// ------------------------------------------------------------------------------------------
// What the controls say

QString TMethodSetupRules::LastModifiedText() const
{
    const QDateTime dt = DateTimeToQDateTime(FLastMod);
    // The date follows the user's locale, while the time is always in 24-hour form.
    return QLocale().toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + dt.time().toString(QStringLiteral("HH:mm:ss"));
}

QString TMethodSetupRules::GainText() const
{
    // value() gives an empty text for an index outside the list, where operator[] would not be
    // allowed.
    return GainItems().value(FGain);
}

TMethodRec TMethodSetupRules::ControlsRecord() const
{
    // Built from a fresh record and not from FRec, so a field that no control supplies gets its
    // default.
    TMethodRec r;
    // Cut to the length of the record's field; the name shown in the dialog stays whole.
    r.Method_Name = FName.left(NameFieldLength);
    r.Last_Mod = FLastMod;
    r.AutoRange = FAutoRange;
    r.Gain = FGain;
    r.Mode = FMode;
    r.BaseLine_checkType = FBaselineType;
    r.BaseLine_checkValue = FValues[eBaselineValue];
    r.Filter_F = FValues[eFilter];
    // Filled by position: delay, heat, cool, and for R_mode the transfer delay last. The order
    // must match the members of the two structs.
    r.C_mode = TCmode{FValues[eDelayC], FValues[eHeatC], FValues[eCoolC]};
    r.R_mode = TRmode{FValues[eDelayR], FValues[eHeatR], FValues[eCoolR], FValues[eTransferDelayR]};
    r.Notes = FNotes.left(NotesFieldLength);
    return r;
}
