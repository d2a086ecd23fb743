#pragma once
// "Method properties": one method's gain, mode, auto-range, baseline check, filter, the step
// times of the continuous and remote modes, and notes, with the tool buttons "&Open", "&Save",
// "&New", "Save &As", "&Print", "&Exit" and "OK"/"Cancel".  The rules live in
// TMethodSetupRules; this window only shows them and hands the operator's edits in.  Made for
// one modal showing.  "&Print" stays disabled until OnPrint is given (the method report).

#include "workstation/dialogs/MethodSetupRules.h"

#include <QDialog>
#include <array>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TfrmMethodSetup : public QDialog
{
    Q_OBJECT
public:
    // Creation: the instrument type's heat bounds, and during a run the warning and the
    // read-only state.
    explicit TfrmMethodSetup(TMethodSetupHost &host, QWidget *parent = nullptr);

    // Fillings before the showing (the main window's three ways in).
    void SetDefaultMethod();
    void FillFromCurrent();
    bool LoadFile(const QString &fileName);

    // Prints mthRec under mthFilename (the method report).
    std::function<void(const TMethodRec &Method, const QString &FileName)> OnPrint;

    TMethodSetupRules Rules;

    QLineEdit *ebMethodName = nullptr;
    QLineEdit *ebMethLastModified = nullptr;
    QComboBox *cbAllowAutorange = nullptr;
    QComboBox *cbGain = nullptr;
    QComboBox *cbMode = nullptr;
    QComboBox *cbBaselineCheckType = nullptr;
    QLineEdit *ebBaselineCheckValue = nullptr;
    QLineEdit *ebFilterFactor = nullptr;
    QLineEdit *edtDelayC = nullptr;
    QLineEdit *edtHeatC = nullptr;
    QLineEdit *edtCoolC = nullptr;
    QLineEdit *edtDelayR = nullptr;
    QLineEdit *edtHeatR = nullptr;
    QLineEdit *edtCoolR = nullptr;
    QLineEdit *edtTransferDelayR = nullptr;
    QPlainTextEdit *memoMethodNotes = nullptr;
    QToolButton *btnOpen = nullptr;
    QToolButton *btnSave = nullptr;
    QToolButton *btnNew = nullptr;
    QToolButton *btnSaveAs = nullptr;
    QToolButton *btnPrint = nullptr;
    QToolButton *btnExit = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    QLineEdit *EditOf(TMethodSetupRules::TEdit edit) const { return FEdits[edit]; }

    // The handlers.
    void btnOpenClick();
    void btnSaveClick();
    void btnNewClick();
    void btnSaveAsClick();
    void btnPrintClick();
    void btnExitClick();
    void btnOKClick();
    void btnCancelClick();
    // An edit left (or OK pressed): an out-of-bounds text is refused with its message, the
    // edit shows the value it had and keeps the focus.  False when refused.
    bool EditExit(TMethodSetupRules::TEdit edit);

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override; // Escape and the window's close box count as Cancel

private:
    void ShowRules();
    void NotesChanged();

    std::array<QLineEdit *, TMethodSetupRules::EditCount> FEdits{};
    bool FUpdating = false;
    bool FChecking = false;
};
