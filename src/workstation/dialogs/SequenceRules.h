#pragma once
// The rules of the sequence input dialog ("Sequence Details Input"), GUI-free: which sample
// types and units are offered, which entries a sample type and a unit enable and what they
// preset, the volume worked out from flow rate and time, the key filters, the volume check, when
// "Analyse" may be pressed, and the values handed back.  TSequenceInputDlg only shows this state
// and passes the operator's edits in.
//
// The caller (the sample analysis) fills a TSequenceDetails from the previous sample, the dialog
// edits it, and on "Analyse" the caller takes it back.

#include <QString>
#include <QStringList>

namespace SampleTypes {
inline const QString FlowTime = QStringLiteral("Flow Time");
inline const QString SampleVolume = QStringLiteral("Sample Volume");
inline const QString Remote = QStringLiteral("Remote");
inline const QString Tarvek = QStringLiteral("70.318");
inline const QString RemoteClean = QStringLiteral("Remote Clean");
inline const QString TarvekInjections = QStringLiteral("70.318+80.227");
inline const QString RemoteTarvek = QStringLiteral("Remote+70.318");
inline const QString FlowTimeMfc = QStringLiteral("Flow Time MFC");
} // namespace SampleTypes

// The sample types in the dialog's order; "Flow Time MFC" is the eighth when the sample MFC is
// in use and its line is active.
QStringList SequenceSampleTypes(bool withFlowTimeMfc);
// The two unit lists, and the list of "Remote Clean".
QStringList StandardSampleUnits();
QStringList TarvekSampleUnits();
// "pg" and "ng" are masses; every other unit is a concentration that needs the volume.
bool IsMassUnit(const QString &unit);

// What the caller hands in and takes back.
struct TSequenceDetails
{
    QString Name;
    QString ID;
    QString SampleType = SampleTypes::FlowTime;
    QString Unit = QStringLiteral("pg");
    QString FlowRate;                 // litres per minute, as typed
    QString Time;                     // minutes
    QString Volume = QStringLiteral("N/A");
    QString Blank = QStringLiteral("N/A");
    int Repeat = 1;
    int Vaporisation = 5;             // minutes
    int Flush = 45;                   // seconds
    int Desorb = 15;
    int Cool = 60;
    int InjectionTime = 45;
    int ReloadTime = 35;
    int InjectionCount = 1;           // as chosen in the list
    QStringList Memo{QStringLiteral("None")};

    // In only.
    bool OfferFlowTimeMfc = false;    // the sample MFC is in use and its line active
    QString MfcFlowRate;              // the text of the sample MFC's flow box
    QString CalibrationUnit = QStringLiteral("pg");
    bool Vantrel = false;             // a DUD Vantrel runs only "Remote" and "Remote Clean"
};

class TSequenceRules
{
public:
    enum TEdit { eName, eID, eFlowRate, eTime, eVolume, eBlank };

    // The fixed lists of the dialog.
    static QStringList RepeatItems();        // "1".."20"
    static QStringList VaporisationItems();  // minutes
    static QStringList FlushItems();
    static QStringList DesorbItems();
    static QStringList CoolItems();
    static QStringList InjectionTimeItems();
    static QStringList ReloadTimeItems();
    static QStringList InjectionCountItems();
    static inline const int MemoMaxLength = 255;
    static inline const QString NotAcceptable = QStringLiteral("Your entered Value is not acceptable!");
    static inline const QString Invalid = QStringLiteral("Your entered Value is invalid!");

    TSequenceRules();

    // Fills the dialog from the caller's values, in the dialog's order (type, unit, flow, time,
    // volume, repeat, blank, timings, memo).  A type that is not offered falls back to
    // "Flow Time" with empty flow rate and time and "N/A" volume and blank (TypeFellBack()).
    void Fill(const TSequenceDetails &in);
    bool TypeFellBack() const { return FFellBack; }
    // The values to hand back on "Analyse" (the injection count as chosen: the caller keeps it
    // only for "70.318+80.227").
    TSequenceDetails Result() const;

    // ---- the operator's edits (each runs the rules that follow it)
    void SelectType(int index);
    void SelectUnit(int index);
    void SetName(const QString &text) { FName = text; }
    void SetID(const QString &text) { FID = text; }
    void SetFlowRate(const QString &text);
    void SetTime(const QString &text);
    void SetVolume(const QString &text) { FVolume = text; }
    void SetBlank(const QString &text) { FBlank = text; }
    void SelectRepeat(int index) { FRepeatIndex = index; }
    void SetTimingIndexes(int vaporisation, int flush, int desorb, int cool, int injectionTime, int reloadTime,
                          int injectionCount);
    void SetMemo(const QString &text);

    // Leaving the volume edit: 0 is "not acceptable", a text that is not a number "invalid"; the
    // edit is then emptied (and keeps the focus).  Empty when the value is fine (an empty edit
    // and "N/A" are not checked: nothing was entered).
    QString VolumeExitCheck();
    // "Analyse" pressed: for a concentration the volume must be a number above 0 and an enabled
    // blank a number, or the concentration cannot be worked out.  Empty when fine; otherwise the
    // message and the edit to go back to.
    QString CheckBeforeAnalyse(TEdit &focus) const;

    // The key filters: flow rate, volume and blank take digits, backspace and one decimal
    // separator; time and the lists digits and backspace.  Other keys are dropped with a beep.
    static bool AcceptNumberKey(const QString &text, QChar key);
    static bool AcceptDigitKey(QChar key);

    // ---- "Analyse" (checked every 500 ms), the DUD Vantrel's greyed types
    bool AnalyseEnabled() const;
    bool TypeAllowed(int index) const;

    // ---- the state the dialog shows
    QStringList Types() const { return FTypes; }
    int TypeIndex() const { return FTypeIndex; }
    QString Type() const;
    int LastMthIndex() const { return FLastMthIndex; }
    QStringList Units() const { return FUnits; }
    int UnitIndex() const { return FUnitIndex; }
    QString Unit() const;
    QString Name() const { return FName; }
    QString ID() const { return FID; }
    QString FlowRate() const { return FFlowRate; }
    QString Time() const { return FTime; }
    QString Volume() const { return FVolume; }
    QString Blank() const { return FBlank; }
    bool FlowRateEnabled() const { return FFlowEnabled; }
    bool TimeEnabled() const { return FTimeEnabled; }
    bool VolumeEnabled() const { return FVolumeEnabled; }
    bool BlankEnabled() const { return FBlankEnabled; }
    QString VolumeLabel() const { return FVolumeLabel; }
    QString BlankLabel() const { return FBlankLabel; }
    int RepeatIndex() const { return FRepeatIndex; }
    bool TarvekTimesEnabled() const { return FTypeIndex == 3 || FTypeIndex == 5; }
    bool InjectionsEnabled() const { return FTypeIndex == 5; }
    int VaporisationIndex() const { return FVaporisation; }
    int FlushIndex() const { return FFlush; }
    int DesorbIndex() const { return FDesorb; }
    int CoolIndex() const { return FCool; }
    int InjectionTimeIndex() const { return FInjectionTime; }
    int ReloadTimeIndex() const { return FReloadTime; }
    int InjectionCountIndex() const { return FInjectionCount; }
    QString Memo() const { return FMemo; }
    bool Vantrel() const { return FVantrel; }
    QString MfcFlowRate() const { return FMfcFlowRate; }

private:
    void ApplyTypeRules();
    void ApplyUnitRules();
    void FillUnits(const QStringList &units);
    void VolumeFromFlowAndTime();
    static int IndexOr(const QStringList &items, const QString &text, int fallback);

    QStringList FTypes;
    int FTypeIndex = 0;
    int FLastMthIndex = 0;
    QStringList FUnits;
    int FUnitIndex = 0;
    QString FName, FID;
    QString FFlowRate = QStringLiteral("1.00");
    QString FTime = QStringLiteral("10");
    QString FVolume = QStringLiteral("10.00");
    QString FBlank = QStringLiteral("10.00");
    bool FFlowEnabled = true, FTimeEnabled = true, FVolumeEnabled = false, FBlankEnabled = false;
    QString FVolumeLabel = QStringLiteral("Volume (l):");
    QString FBlankLabel = QStringLiteral("Blank (pg):");
    int FRepeatIndex = 0;
    int FVaporisation = 4, FFlush = 2, FDesorb = 1, FCool = 3;
    int FInjectionTime = 3, FReloadTime = 1, FInjectionCount = 0;
    QString FMemo = QStringLiteral("None");
    QString FMfcFlowRate;
    bool FVantrel = false;
    bool FFellBack = false;
};
