#pragma once
// modbus-sim as a child process of a test: simulated Modbus devices on a pseudo-terminal link
// inside the test's own folder, the journal of the requests they served, and the control
// channel (stdin).  Start it with a profile ("--profile", "accessories") or devices
// ("--device", "mfc@14") and any other option of modbus-sim --help.

#include <QProcess>
#include <QString>
#include <QStringList>

class TModbusSimProcess
{
public:
    // The link and the journal go into folder (a QTemporaryDir of the test).
    explicit TModbusSimProcess(const QString &folder, const QString &linkName = QStringLiteral("modbus-line"));
    ~TModbusSimProcess();

    // Starts the simulator and waits until it says it is serving (its link exists by then).
    // With "--port" PATH among args it serves that line instead of making a link.
    bool Start(const QStringList &args, int timeoutMs = 10000);
    QString Error() const { return FError; } // why Start failed, with the simulator's output
    QString Link() const { return FLink; }
    QString JournalPath() const { return FJournal; }
    bool Running() const { return FProc.state() != QProcess::NotRunning; }

    // A control command ("get 12 counter", "fault 11 silent", ...); returns its reply line
    // ("ok ...", "error ..."), empty on time-out.
    QString Control(const QString &line, int timeoutMs = 5000);
    // The requests served so far, as the journal has them without the time:
    // "REQ 12 write-register hr:3329=0 -> normal".
    QStringList Requests() const;
    // Waits for a request whose journal line contains text.
    bool WaitRequest(const QString &text, int timeoutMs = 10000) const;

    void Stop(); // orderly: the simulator removes its link
    QProcess &Process() { return FProc; }

    // Just the requests of such lines: "12 write-register hr:3329=0".
    static QStringList Sent(const QStringList &requests)
    {
        QStringList out;
        for (const QString &r : requests)
            if (r.startsWith(QLatin1String("REQ ")))
                out << r.mid(4).section(QStringLiteral(" -> "), 0, 0);
        return out;
    }

private:
    QString FLink;
    QString FJournal;
    QString FError;
    QProcess FProc;
    QByteArray FOut;
};
