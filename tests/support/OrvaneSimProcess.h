#pragma once
// orvane-sim as a child process of a test: the instrument on a pseudo-terminal link inside the
// test's own folder, its journal of received commands, and its control channel (stdin).

#include <QProcess>
#include <QString>
#include <QStringList>

// The time scale the end-to-end tests run OV and the simulator at: OV_E2E_TIME_SCALE, else 8
// (an instrument second passes in an eighth of a second).  1 is real time.
double E2ETimeScale();

class TOrvaneSimProcess
{
public:
    // The link and the journal go into folder (a QTemporaryDir of the test).
    explicit TOrvaneSimProcess(const QString &folder, const QString &linkName = QStringLiteral("ov-link"));
    ~TOrvaneSimProcess();

    // Starts the simulator and waits until its link exists.  extraArgs: --type vantrel, ...
    bool Start(const QStringList &extraArgs = {}, int timeoutMs = 10000);
    QString Link() const { return FLink; }
    QString JournalPath() const { return FJournal; }
    bool Running() const { return FProc.state() != QProcess::NotRunning; }

    // The command lines the instrument received, in order.
    QStringList Received() const;
    bool WaitReceived(const QString &command, int timeoutMs = 10000) const;
    // A control command; returns its reply line (empty on time-out).
    QString Control(const QString &line, int timeoutMs = 5000);

    void Kill(); // as a crash: the link is left behind, the line hangs up
    void Stop(); // orderly: the simulator removes its link

private:
    QString FLink;
    QString FJournal;
    QProcess FProc;
    QByteArray FOut;
};
