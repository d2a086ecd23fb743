#pragma once
// "Sequence Details Input": the sample's name and ID, type, unit, flow rate, time, volume,
// blank, repeats, the 70.318 and 80.227 timings and notes.  The rules live in TSequenceRules;
// this window only shows them and hands the operator's edits in.  "Trap Clean" runs the trap
// clean through OnTrapClean (the caller's, which knows the instrument).

#include "workstation/dialogs/SequenceRules.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TSequenceInputDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TSequenceInputDlg(QWidget *parent = nullptr);

    // Fills the controls from the caller's values (the rules' filling order).
    void Fill(const TSequenceDetails &details);
    // The values to take back after "Analyse".
    TSequenceDetails Details() const { return Rules.Result(); }

    // Runs the trap clean (modal progress window); unset: the button does nothing.
    std::function<void()> OnTrapClean;

    TSequenceRules Rules;

    QLineEdit *SampleNameEdit = nullptr;
    QLineEdit *SampleIDEdit = nullptr;
    QComboBox *SampleMethodCB = nullptr;
    QComboBox *UnitCB = nullptr;
    QComboBox *SampleRepeatCB = nullptr;
    QLineEdit *SampleFlowRateEdit = nullptr;
    QLineEdit *SampleTimeEdit = nullptr;
    QLineEdit *SampleVolumeEdit = nullptr;
    QLineEdit *SampleBlankEdit = nullptr;
    QLabel *Label5 = nullptr; // the volume's label
    QLabel *Label9 = nullptr; // the blank's label
    QGroupBox *gbTarvek = nullptr;
    QComboBox *cbxVaporisation = nullptr;
    QComboBox *cbxFlush = nullptr;
    QComboBox *cbxDesorb = nullptr;
    QComboBox *cbxCool = nullptr;
    QGroupBox *gbInjections = nullptr;
    QComboBox *cbxInjectionTime = nullptr;
    QComboBox *cbxReloadTime = nullptr;
    QComboBox *cbxInjectionCount = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QPushButton *BtnAnalyse = nullptr;
    QPushButton *BtnCancel = nullptr;
    QPushButton *BtnMemo = nullptr;
    QPushButton *BtnTrapClean = nullptr;
    QTimer *Timer = nullptr;

    bool MemoShown() const { return FMemoShown; }
    bool TrapCleaned() const { return FTrapCleaned; }

    // The handlers.
    void SampleMethodCBChange(int index);
    void UnitCBChange(int index);
    void BtnAnalyseClick();
    void BtnMemoClick();
    void BtnTrapCleanClick();
    void TimerTimer();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowRules();
    void TimingsChanged();
    void RunTrapClean();
    QLineEdit *EditOf(TSequenceRules::TEdit edit) const;

    bool FUpdating = false;
    bool FMemoShown = false;
    bool FTrapCleaned = false;
};
