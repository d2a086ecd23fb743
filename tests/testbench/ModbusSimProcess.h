#pragma once
// modbus-sim as a child of a test: the simulated devices on a pseudo-terminal link inside the
// test's own folder, its control channel (stdin, one reply line per command) and its journal.

#include <QProcess>
#include <QString>
#include <QStringList>

class TModbusSimProcess
{
public:
    explicit TModbusSimProcess(const QString &folder);
    ~TModbusSimProcess();

    // Starts the simulator and waits for its "ready" line.
    bool Start(const QStringList &args = {QStringLiteral("--profile"), QStringLiteral("bench")}, int timeoutMs = 15000);
    QString Link() const { return FLink; }
    bool Running() const { return FProc.state() != QProcess::NotRunning; }
    // A control command; its reply line ("ok ..." / "error ..."), empty on time-out.
    QString Control(const QString &line, int timeoutMs = 5000);
    // Requests the station has received so far (-1 when the simulator does not answer).
    int Requests(int station);
    // The journal's request lines ("REQ <station> <request> -> <outcome>") without their times.
    QStringList JournalRequests() const;
    void Stop();

private:
    QString FLink;
    QString FJournal;
    QProcess FProc;
    QByteArray FOut;
};
