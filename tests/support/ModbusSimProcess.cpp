/*
 * Drives the simulator program as a child process through its command line, its standard streams
 * and a journal file on disk. A start clears what the previous run left, launches the child and
 * waits for its ready line; control commands then go out on standard input and their replies come
 * back on standard output. Both steps share one output buffer, so text that arrives early is kept
 * for the next reader. Requests are read from the journal file, which stays readable after the
 * child has ended.
 */
#include "ModbusSimProcess.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

TModbusSimProcess::TModbusSimProcess(const QString &folder, const QString &linkName)
    : FLink(QDir(folder).filePath(linkName)), FJournal(QDir(folder).filePath(linkName + QStringLiteral(".journal")))
{
}

TModbusSimProcess::~TModbusSimProcess()
{
    Stop();
}

bool TModbusSimProcess::Start(const QStringList &args, int timeoutMs)
{
    // The old child has to end before the journal is removed, or it could still be writing to it.
    Stop();
    QFile::remove(FJournal);
    FOut.clear();
    FError.clear();
    FProc.setProgram(BinDir() + QStringLiteral("/modbus-sim"));
    // With --port it serves an existing line (a serial-bus endpoint) and makes no link.
    const QStringList line = args.contains(QStringLiteral("--port")) ? QStringList() : QStringList{"--link", FLink};
    FProc.setArguments(line + QStringList{"--journal", FJournal, "--control", "-"} + args);
    FProc.setProcessChannelMode(QProcess::SeparateChannels);
    FProc.start();
    if (!FProc.waitForStarted(timeoutMs)) {
        FError = QStringLiteral("modbus-sim did not start: ") + FProc.errorString();
        return false;
    }
    // The wait also ends when the child exits, so a bad argument is reported at once instead of
    // after the whole time-out. That is why the text is tested again below.
    const bool ready = WaitFor(
        [this] {
            FOut += FProc.readAllStandardOutput();
            return FOut.contains("ready\n") || FProc.state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (ready && FOut.contains("ready\n")) {
        // Six is the length of the ready line with its newline. What follows it stays buffered for
        // Control.
        FOut.remove(0, FOut.indexOf("ready\n") + 6);
        return true;
    }
    FError = QStringLiteral("modbus-sim is not serving: %1%2")
                 .arg(QString::fromLocal8Bit(FOut), QString::fromLocal8Bit(FProc.readAllStandardError()));
    return false;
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

QStringList TModbusSimProcess::Requests() const
{
    QFile f(FJournal);
    QStringList out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int at = line.indexOf(" REQ ");
        // Skipping one character drops the blank and keeps "REQ" at the front, which Sent relies
        // on.
        if (at >= 0)
            out << QString::fromUtf8(line.mid(at + 1));
    }
    return out;
}

bool TModbusSimProcess::WaitRequest(const QString &text, int timeoutMs) const
{
    return WaitFor(
        [&] {
            for (const QString &r : Requests())
                if (r.contains(text))
                    return true;
            return false;
        },
        timeoutMs);
}

void TModbusSimProcess::Stop()
{
    if (!Running())
        return;
    FProc.terminate();
    if (!FProc.waitForFinished(5000)) {
        FProc.kill();
        FProc.waitForFinished(5000);
    }
}
