#pragma once
// The rules of the method setup dialog ("Method properties"), GUI-free: the values its controls
// show, their lists and bounds (tighter heat bounds on a DUD Vantrel), the defaults of a new
// method, opening, saving and "Save As" of method files, OK (the shown method becomes the
// workstation's current method), Cancel (the method as it was when the dialog came up), and the
// read-only state while a run is in progress.  TfrmMethodSetup only shows this state and hands
// the operator's edits in.
//
// The dialog works on its own copy of a method (mthRec, the record as last opened or saved) and
// the file it belongs to (mthFilename); the workstation's current method changes only through
// the host, on OK, on Cancel and on a No to "Do you want to continue using this Method?".
// Operator texts go through Prompts(); file errors are shown in the application's error box and
// leave the dialog open with nothing changed.

#include "workstation/data/MyRecords.h"

#include <QString>
#include <QStringList>
#include <array>

// What the dialog reads from and writes to the workstation.
class TMethodSetupHost
{
public:
    virtual ~TMethodSetupHost() = default;
    // The connected instrument is a DUD Vantrel (method extension ".ssf", shorter heating).
    virtual bool DudVantrel() const = 0;
    // A run (calibration or analysis) or the count-down before one is in progress.
    virtual bool RunActive() const = 0;
    // The folder the file dialogs start in (the data folder's "Methods").
    virtual QString MethodsFolder() const = 0;
    virtual TMethodRec CurrentMethod() const = 0;
    virtual QString CurrentMethodFile() const = 0;
    virtual QString GainText() const = 0;
    virtual void SetCalibrationModified(bool modified) = 0;
    // OK: method becomes the current method (from fileName, which may be empty for a method
    // never saved) with its gain text; the run's step tables are retimed from it and, when no
    // run is in progress, its mode and gain go to the instrument.
    virtual void UseMethod(const TMethodRec &method, const QString &fileName, const QString &gainText) = 0;
    // Cancel and a No to the "Save As" question: the current method as it was.
    virtual void RestoreMethod(const TMethodRec &method, const QString &gainText) = 0;
    // A method read from a file: fields the controls cannot hold (a list index or a time outside
    // its bounds, from a damaged or foreign file) are brought into range and the operator told.
    virtual void LimitMethod(TMethodRec &method, const QString &fileName) = 0;
};

class TMethodSetupRules
{
public:
    // The bounded positive-integer edits.
    enum TEdit { eBaselineValue, eFilter, eDelayC, eHeatC, eCoolC, eDelayR, eHeatR, eCoolR, eTransferDelayR };
    static constexpr int EditCount = 9;

    static inline const QString Caption = QStringLiteral("Method properties");
    static inline const QString ReadOnlyText =
        QStringLiteral("Please note: No changes can be made to the Method Settings while Calibrating/Analysing");
    static inline const QString ContinueText = QStringLiteral("Do you want to continue using this Method?");
    static inline const QString SelectMethodText = QStringLiteral("Please Select a Method to continue");
    static inline const QString OpenTitle = QStringLiteral("Load Method Setup From disk");
    static inline const QString SaveTitle = QStringLiteral("Save Method Setup To disk");
    static constexpr int NotesMaxLength = 200;  // what the memo takes from the keyboard
    static constexpr int NameFieldLength = 50;
    static constexpr int NotesFieldLength = 255;

    static QStringList AutoRangeItems();     // "YES", "NO"
    static QStringList GainItems();          // "1", "10", "100", "1000"
    static QStringList ModeItems();          // "Emission", "Ratio", "Reference"
    static QStringList BaselineTypeItems();  // "None", "% Signal", "Units"

    struct TBounds
    {
        int Low = 0;
        int High = 0;
    };
    // An edit's bounds (the heat edits' upper bounds are 4 and 40 on a DUD Vantrel), its hint
    // (as designed: the heat hints do not change with the instrument type), its digits.
    static TBounds Bounds(TEdit edit, bool vantrel);
    static QString Hint(TEdit edit);
    static int MaxLength(TEdit edit);
    // ".ssf" / ".msf", and the file dialogs' filter.
    static QString Extension(bool vantrel);
    static QString Filter(bool vantrel);
    // Digits and backspace only.
    static bool AcceptKey(QChar key);

    // The dialog's creation: the instrument type's heat bounds; during a run the warning
    // ReadOnlyText and the read-only state.  The current method is kept for Cancel.  The
    // controls start from the defaults of a new method.
    explicit TMethodSetupRules(TMethodSetupHost &host);

    // ---- how the dialog is filled before it is shown
    // "&New" and the main window's "&Create...": the defaults, no name, "Last Modified" now.
    void SetDefaultMethod();
    // "Settin&gs": the current method and its file, the name as stored.
    void FillFromCurrent();
    // The main window's "&Select...": reads fileName when it exists (as "&Open" does, without
    // asking); a missing file leaves the defaults.  False when the file exists but could not be
    // read (the error was shown).
    bool LoadFile(const QString &fileName);

    // ---- the buttons (each refused while read-only, except Exit, Cancel and Print)
    void OpenClick();
    // Saves to mthFilename; false when there is none or it could not be written.
    bool SaveClick();
    void SaveAsClick();
    // The defaults as a method of its own: no name and no file, so "&Save" cannot write them
    // over the method opened before and "&Print" has nothing to print until it is saved.
    void NewClick();
    // True when the dialog may close: the shown method became current.  Refused while
    // read-only, and when a run has started since the dialog came up (the running run's step
    // times must not change under it).
    bool OkClick();
    void CancelClick();
    // "&Print": true when there is a method to print (mthRec has a name); otherwise the
    // operator is told to select one.
    bool PrintCheck() const;

    // ---- the operator's edits
    // The edit's text as typed: refused (false, error holds "Please Enter a Value between
    // low-high") when it is not a whole number within the bounds; the value is then unchanged.
    bool SetEditText(TEdit edit, const QString &text, QString &error);
    void SelectAutoRange(int index);
    void SelectGain(int index);
    void SelectMode(int index);
    void SelectBaselineType(int index);
    // The memo's text (lines joined by CR LF); a change that would take it beyond
    // NotesMaxLength characters is refused (false), a loaded longer note may still be shortened.
    bool SetNotes(const QString &text);

    // ---- the state the dialog shows
    bool ReadOnly() const { return FReadOnly; }
    bool Vantrel() const { return FVantrel; }
    QString MethodName() const { return FName; }
    TDateTime LastModified() const { return FLastMod; }
    QString LastModifiedText() const;
    int AutoRangeIndex() const { return FAutoRange; }
    int GainIndex() const { return FGain; }
    int ModeIndex() const { return FMode; }
    int BaselineTypeIndex() const { return FBaselineType; }
    int Value(TEdit edit) const { return FValues[edit]; }
    QString EditText(TEdit edit) const { return QString::number(FValues[edit]); }
    QString Notes() const { return FNotes; }
    QString GainText() const;

    // The record the controls describe (Method_Name the name edit's text cut to 50, Last_Mod
    // the shown time, Notes cut to 255).
    TMethodRec ControlsRecord() const;
    const TMethodRec &mthRec() const { return FRec; }
    QString mthFilename() const { return FFileName; }
    const TMethodRec &Backup() const { return FBackup; }

private:
    void FillControls(const TMethodRec &rec, bool nameWithoutFolder);
    bool ReadFile(const QString &fileName);

    TMethodSetupHost &FHost;
    bool FVantrel = false;
    bool FReadOnly = false;
    TMethodRec FRec;
    QString FFileName;
    TMethodRec FBackup;
    QString FBackupGainText;

    QString FName;
    TDateTime FLastMod = 0;
    int FAutoRange = 1;
    int FGain = 3;
    int FMode = 1;
    int FBaselineType = 0;
    std::array<int, EditCount> FValues{};
    QString FNotes;
};
