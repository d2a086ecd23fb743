/*
 * Runs the simulator for the device-window tests and exchanges one command line for one reply line
 * with it. The start consumes output up to the ready line and leaves the rest in the shared
 * buffer, so the first reply read by a control command is not mistaken for start-up text. Request
 * counts are asked of the running child, while the request lines come from its journal file.
 */
#include "ModbusSimProcess.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

TModbusSimProcess::TModbusSimProcess(const QString &folder)
    : FLink(QDir(folder).filePath(QStringLiteral("bench-link"))),
      FJournal(QDir(folder).filePath(QStringLiteral("bench.journal")))
{
}

TModbusSimProcess::~TModbusSimProcess()
{
    Stop();
}

bool TModbusSimProcess::Start(const QStringList &args, int timeoutMs)
{
    QFile::remove(FJournal);
    FOut.clear();
    FProc.setProgram(BinDir() + QStringLiteral("/modbus-sim"));
    FProc.setArguments(QStringList{"--link", FLink, "--journal", FJournal, "--control", "-"} + args);
    FProc.setProcessChannelMode(QProcess::SeparateChannels);
    FProc.start();
    if (!FProc.waitForStarted(timeoutMs))
        return false;
    return WaitFor(
        [this] {
            FOut += FProc.readAllStandardOutput();
            const int ready = FOut.indexOf("ready\n");
            if (ready < 0)
                return false;
            // Everything through the newline goes, so "x\nready\nok\n" leaves "ok\n" for Control.
            FOut.remove(0, ready + 6);
            return true;
        },
        timeoutMs);
}

QString TModbusSimProcess::Control(const QString &line, int timeoutMs)
{
    if (!Running())
        return QString();
    FProc.write(line.toUtf8() + '\n');
    FProc.waitForBytesWritten(timeoutMs);
    QString reply;
    WaitFor(
        [&] {
            FOut += FProc.readAllStandardOutput();
            const int nl = FOut.indexOf('\n');
            if (nl < 0)
                return false;
            reply = QString::fromUtf8(FOut.left(nl));
            FOut.remove(0, nl + 1);
            return true;
        },
        timeoutMs);
    return reply;
}

int TModbusSimProcess::Requests(int station)
{
    const QString r = Control(QStringLiteral("requests %1").arg(station));
    bool ok = false;
    // "ok 12" gives 12. A time-out, an error reply or a text that is not a number leaves ok false
    // and ends as -1.
    const int n = r.startsWith(QLatin1String("ok ")) ? r.mid(3).toInt(&ok) : -1;
    return ok ? n : -1;
}

QStringList TModbusSimProcess::JournalRequests() const
{
    QFile f(FJournal);
    QStringList out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int at = line.indexOf(" REQ ");
        if (at >= 0)
            out << QString::fromUtf8(line.mid(at + 1));
    }
    return out;
}

void TModbusSimProcess::Stop()
{
    if (!Running())
        return;
    // The child is asked to quit through its control channel first. Termination and then killing
    // follow only if it has not ended within the waits, of three and five seconds.
    FProc.write("quit\n");
    if (!FProc.waitForFinished(3000)) {
        FProc.terminate();
        if (!FProc.waitForFinished(5000)) {
            FProc.kill();
            FProc.waitForFinished(5000);
        }
    }
}
