#pragma once
// The trap-clean progress window ("Orvane", "Trap Clean in  Progress", a lime gauge): shown
// modally while TTrapCleanSequence sends the trap clean's commands; it hides and closes when the
// sequence ends, is aborted at the gas question, or is stopped by its caller.

#include "workstation/dialogs/TrapClean.h"

#include <QDialog>

class QLabel;
class QProgressBar;

class TfrmTrapClean : public QDialog
{
    Q_OBJECT
public:
    // The caller assigns the sequence's OnSend, OnStatus, GasQuestionPending and GasWord before
    // exec(); the window starts the sequence when shown.
    explicit TfrmTrapClean(bool vantrel, QWidget *parent = nullptr);

    TTrapCleanSequence *Sequence = nullptr;
    QLabel *lblProgress = nullptr;
    QProgressBar *Gauge = nullptr;
    bool Aborted() const { return FAborted; }

    // Both timers stopped, the window hidden and closed (the instrument stopped answering).
    void StopTrapClean();

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override;                    // Escape does not end the clean
    void closeEvent(QCloseEvent *e) override;  // nor does the title bar

private:
    bool FAborted = false;
    bool FStarted = false;
    bool FClosing = false;
};
