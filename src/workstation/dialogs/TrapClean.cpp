/*
 * Runs the trap clean from a fixed table of timed commands. The command timer sends one entry per
 * tick and sets its own interval to the gap before the next, while the progress timer moves the
 * gauge between entries and watches for a pending gas question. Both handlers share FProgress and
 * FFinished, and every ending goes through Finish, which stops the timers before it tells the
 * caller.
 */
#include "workstation/dialogs/TrapClean.h"
#include "platform/core/Clock.h"

#include "platform/core/Prompts.h"

#include <QTimer>

QVector<TTimeCommand> TrapCleanSteps(bool vantrel)
{
    if (vantrel)
        return {{1, QStringLiteral("!B40")},  {3, QStringLiteral("!G4H")},  {10, QStringLiteral("!G22")},
                {33, QStringLiteral("?A")},   {34, QStringLiteral("!G7H")}, {39, QStringLiteral("!G7L")},
                {40, QStringLiteral("!G0H")}, {160, QStringLiteral("!G0L")}, {161, QStringLiteral("!G5L")},
                {162, QStringLiteral("?D")}};
    return {{1, QStringLiteral("!B40")},  {4, QStringLiteral("!G3H")},  {5, QStringLiteral("?A")},
            {35, QStringLiteral("!G0H")}, {50, QStringLiteral("!G0L")}, {51, QStringLiteral("!G5H")},
            {171, QStringLiteral("!G5L")}, {172, QStringLiteral("?D")}, {173, QStringLiteral("?D")}};
}

QString TTrapCleanSequence::EndText()
{
    return QStringLiteral("End Of \" TrapClean \" Method Sequence");
}

QString TTrapCleanSequence::AbortText()
{
    return QStringLiteral("\" TrapClean \" Method Sequence Aborted");
}

TTrapCleanSequence::TTrapCleanSequence(bool vantrel, QObject *parent)
    : QObject(parent), FSteps(TrapCleanSteps(vantrel)), FVantrel(vantrel)
{
    // Needs a table of at least two entries: 161 for the Vantrel table, 172 for the other.
    FGaugeMax = FSteps.at(FSteps.size() - 2).T;
    CommandTimer = new QTimer(this);
    CommandTimer->setSingleShot(false);
    CommandTimer->setInterval(1);
    connect(CommandTimer, &QTimer::timeout, this, &TTrapCleanSequence::CommandTimerTimer);
    ProgressTimer = new QTimer(this);
    ProgressTimer->setInterval(TimerInterval(ProgressInterval));
    connect(ProgressTimer, &QTimer::timeout, this, &TTrapCleanSequence::ProgressTimerTimer);
}

void TTrapCleanSequence::Start()
{
    FStep = 0;
    FFinished = false;
    SetProgress(0);
    // An earlier run leaves the interval at the length of its last gap, so it goes back to 1 ms.
    CommandTimer->setInterval(1);
    CommandTimer->start();
    ProgressTimer->start();
}

void TTrapCleanSequence::Stop()
{
    CommandTimer->stop();
    ProgressTimer->stop();
    FFinished = true; // nothing restarts them, not even an answer to a question still open
}

bool TTrapCleanSequence::Running() const
{
    return CommandTimer->isActive() || ProgressTimer->isActive();
}

void TTrapCleanSequence::Send(const QString &command)
{
    if (OnSend)
        OnSend(command);
}

void TTrapCleanSequence::SetProgress(int p)
{
    FProgress = p;
    if (OnProgress)
        OnProgress(p);
}

void TTrapCleanSequence::Finish(bool aborted, const QString &status)
{
    Stop();
    FFinished = true;
    if (OnStatus)
        OnStatus(status);
    if (OnFinished)
        OnFinished(aborted);
}

void TTrapCleanSequence::CommandTimerTimer()
{
    if (FFinished)
        return;
    // The second-to-last entry sets the progress to FGaugeMax, so the tick after it falls through
    // to the last command and the end.
    if (FProgress < FGaugeMax && FStep + 1 < FSteps.size()) {
        CommandTimer->stop();
        const TTimeCommand &step = FSteps.at(FStep);
        Send(step.C);
        SetProgress(step.T);
        // Table times count from the start, the timer needs the gap: from 35 to 50 is 15000 ms.
        CommandTimer->setInterval(TimerInterval((FSteps.at(FStep + 1).T - step.T) * 1000));
        CommandTimer->start();
        ++FStep;
        return;
    }
    Send(FSteps.last().C);
    Finish(false, EndText());
}

void TTrapCleanSequence::ProgressTimerTimer()
{
    if (FFinished)
        return;
    // Stops one short of the maximum. Reaching FGaugeMax here would make the next command tick end
    // the clean and skip the entries still to come.
    if (FProgress < FGaugeMax - 1)
        SetProgress(FProgress + 1);
    if (!(GasQuestionPending && GasQuestionPending()) || !firstTime)
        return;
    // Only the progress timer stops for the question. The command timer keeps sending, so the
    // clean can end before the answer comes.
    ProgressTimer->stop();
    firstTime = false;
    const int word = GasWord ? GasWord() : 0;
    if (word == 0) {
        ProgressTimer->start(); // both gases came back meanwhile
        return;
    }
    TextMessage = word == 1   ? QStringLiteral("      Gas1 Absent.")
                  : word == 2 ? QStringLiteral("      Gas2 Absent.")
                              : QStringLiteral("Gas1 and Gas2 are absent.");
    const TModalResult answer =
        Prompts().MessageDlg(TextMessage + QStringLiteral("\r\nDo you want to continue?"), mtInformation, mbYesNo);
    if (FFinished)
        return; // ended (or stopped) while the question was open
    if (answer != mrYes) {
        // The same commands as TOVII::CloseValve sends for the two instrument types.
        Send(FVantrel ? QStringLiteral("!G02") : QStringLiteral("!G40"));
        Finish(true, AbortText());
        return;
    }
    ProgressTimer->start();
}
