/*
 * Runs the instrument simulator as a child process and follows it through the link it creates, the
 * journal it writes and its standard streams. A start removes the old journal, launches the child
 * and waits for the link, so the start-up text is still unread when the first control command is
 * sent and has to be skipped there. Received commands come from the journal file and can be read
 * after the child has ended.
 */
#include "OrvaneSimProcess.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TOrvaneSimProcess::TOrvaneSimProcess(const QString &folder, const QString &linkName)
    : FLink(QDir(folder).filePath(linkName)), FJournal(QDir(folder).filePath(linkName + QStringLiteral(".journal")))
{
}

TOrvaneSimProcess::~TOrvaneSimProcess()
{
    Stop();
}

double E2ETimeScale()
{
    // An unset or unreadable variable converts to 0, so it takes the default of 8 just as a
    // negative value does.
    const double v = qEnvironmentVariable("OV_E2E_TIME_SCALE").toDouble();
    return v > 0 ? v : 8.0;
}

bool TOrvaneSimProcess::Start(const QStringList &extraArgs, int timeoutMs)
{
    QFile::remove(FJournal);
    FOut.clear();
    FProc.setProgram(BinDir() + QStringLiteral("/orvane-sim"));
    FProc.setArguments(QStringList{"--link", FLink, "--journal", FJournal, "--control", "-"} + extraArgs);
    FProc.setProcessChannelMode(QProcess::SeparateChannels);
    FProc.start();
    if (!FProc.waitForStarted(timeoutMs))
        return false;
    // The second test follows the link to its target, so a dangling link left by a killed run does
    // not end the wait.
    return WaitFor([this] { return QFileInfo(FLink).isSymLink() && QFileInfo(FLink).exists(); }, timeoutMs);
}

QStringList TOrvaneSimProcess::Received() const
{
    QFile f(FJournal);
    QStringList out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int rx = line.indexOf(" RX ");
        // Four characters cover " RX " with both blanks, leaving the bare command.
        if (rx >= 0)
            out << QString::fromLatin1(line.mid(rx + 4));
    }
    return out;
}

bool TOrvaneSimProcess::WaitReceived(const QString &command, int timeoutMs) const
{
    // The list is searched for a whole command, so part of one does not match.
    return WaitFor([&] { return Received().contains(command); }, timeoutMs);
}

QString TOrvaneSimProcess::Control(const QString &line, int timeoutMs)
{
    if (!Running())
        return QString();
    FProc.write(line.toUtf8() + '\n');
    FProc.waitForBytesWritten(timeoutMs);
    QString reply;
    WaitFor(
        [&] {
            FOut += FProc.readAllStandardOutput();
            // Skip the start-up line; the reply is the next whole line.
            for (;;) {
                const int nl = FOut.indexOf('\n');
                if (nl < 0)
                    return false;
                const QString l = QString::fromUtf8(FOut.left(nl));
                FOut.remove(0, nl + 1);
                if (!l.startsWith(QLatin1String("orvane-sim:"))) {
                    reply = l;
                    return true;
                }
            }
        },
        timeoutMs);
    return reply;
}

void TOrvaneSimProcess::Kill()
{
    if (!Running())
        return;
    FProc.kill();
    FProc.waitForFinished(5000);
}

void TOrvaneSimProcess::Stop()
{
    if (!Running())
        return;
    FProc.terminate();
    if (!FProc.waitForFinished(5000)) {
        FProc.kill();
        FProc.waitForFinished(5000);
    }
}
