#pragma once
// The baseline check warning: shown by the run sequencer when the signal has not come back to
// the baseline at the end of a run.  Its two values are updated on every dispatcher tick; it
// closes when the target is reached (the sequencer closes it) or when the operator presses OK
// (the run then ends without waiting).

#include <QDialog>

class QLineEdit;
class QPushButton;

class TBaseLineCheckFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TBaseLineCheckFrm(QWidget *parent = nullptr);

    QLineEdit *ebTBaseline = nullptr;
    QLineEdit *ebSignalValue = nullptr;
    QPushButton *btnOK = nullptr;

    // "Target Baseline :" and "Current Signal Value :", "%8.2f".
    void SetValues(float targetBaseline, float checkedSignal);
    // Closed by the sequencer (the target was reached): exec() returns QDialog::Rejected.
    void CloseByProgram();

protected:
    // Only OK ends the warning early: Escape and the title bar's close leave it open.
    void reject() override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool FClosingByProgram = false;
};
