/*
 * Runs a TTrapCleanSequence behind a progress window: the first show starts it, OnProgress moves
 * the gauge, and OnFinished hides the window and ends the dialog with Accepted, or Rejected when
 * aborted. FClosing stays false until OnFinished or StopTrapClean() sets it, and until then
 * reject() and closeEvent() do nothing.
 */
#include "workstation/ui/TrapCleanDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TfrmTrapClean::TfrmTrapClean(bool vantrel, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmTrapClean"));
    setWindowTitle(QStringLiteral("Orvane"));
    Sequence = new TTrapCleanSequence(vantrel, this);
    auto *v = new QVBoxLayout(this);
    lblProgress = new QLabel(QStringLiteral("Trap Clean in  Progress"), this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    QFont f = lblProgress->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    lblProgress->setFont(f);
    lblProgress->setAlignment(Qt::AlignCenter);
    v->addWidget(lblProgress);
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setRange(0, Sequence->GaugeMax());
    Gauge->setValue(0);
    Gauge->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: lime; }"));
    v->addWidget(Gauge);
    setFixedSize(340, 110);
    Sequence->OnProgress = [this](int p) { Gauge->setValue(p); };
    Sequence->OnFinished = [this](bool aborted) {
        FAborted = aborted;
        FClosing = true;
        hide();
        done(aborted ? QDialog::Rejected : QDialog::Accepted);
    };
}

void TfrmTrapClean::showEvent(QShowEvent *e)
{
    // rect().center() is half the window's size, (169, 54) for 340 x 110, so subtracting it puts
    // the window's middle on the screen's.
    if (QScreen *s = QApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(e);
    // A later show event must not start the sequence a second time.
    if (!FStarted) {
        FStarted = true;
        Sequence->Start();
    }
}

// Sets the aborted state itself instead of relying on OnFinished, so Aborted() is true when exec()
// returns.
void TfrmTrapClean::StopTrapClean()
{
    Sequence->Stop();
    FAborted = true;
    FClosing = true;
    hide();
    done(QDialog::Rejected);
}

void TfrmTrapClean::reject()
{
    if (FClosing)
        QDialog::reject();
}

void TfrmTrapClean::closeEvent(QCloseEvent *e)
{
    if (FClosing)
        QDialog::closeEvent(e);
    else
        e->ignore();
}
