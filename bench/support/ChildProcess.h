#pragma once
// A program a benchmark starts (a line, a simulator, a peer): it says "ready" on standard
// output once it serves, and it is stopped (SIGTERM, then SIGKILL) and reaped when the object
// goes.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class TChildProcess
{
public:
    ~TChildProcess() { Stop(); }
    bool Start(const QString &program, const QStringList &args)
    {
        P.start(program, args);
        return P.waitForStarted(5000);
    }
    // Waits up to ms for the "ready" line; false when it did not come or the program ended.
    bool WaitReady(int ms)
    {
        QByteArray out;
        for (int waited = 0; waited < ms; waited += 20) {
            P.waitForReadyRead(20);
            out += P.readAllStandardOutput();
            if (out.contains("ready\n"))
                return true;
            if (P.state() != QProcess::Running)
                return false;
        }
        return false;
    }
    void Stop()
    {
        if (P.state() != QProcess::NotRunning) {
            P.terminate();
            if (!P.waitForFinished(3000)) {
                P.kill();
                P.waitForFinished(3000);
            }
        }
    }
    qint64 Pid() const { return P.processId(); }
    bool Running() const { return P.state() == QProcess::Running; }
    QProcess P;
};
