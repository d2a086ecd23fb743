/*
 * Runs helper processes for tests and gives raw byte access to terminals. A start call ends the
 * previous child, launches the new one and polls until it prints a ready line or its files appear,
 * leaving a reason in FError on failure. FOutput gathers what the child prints across the polls
 * and outlives the process object, so it can still be read after Stop. TBusLine builds on this,
 * turning endpoint names into paths inside its own temporary directory.
 */
#include "InteropSupport.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

bool TChild::StartReady(const QString &program, const QStringList &args, int timeoutMs)
{
    // Stop comes before the clearing because it appends the old child's last output to FOutput.
    Stop();
    FError.clear();
    FOutput.clear();
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::SeparateChannels);
    FProcess->start(program, args);
    if (!FProcess->waitForStarted(5000)) {
        FError = QStringLiteral("%1 did not start: %2").arg(program, FProcess->errorString());
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        FProcess->waitForReadyRead(50);
        FOutput += FProcess->readAllStandardOutput();
        // The search covers all output gathered so far, since the word may arrive split over two
        // reads. It comes before the state check, so a child that printed it and then ended still
        // counts as ready.
        if (FOutput.contains("ready\n"))
            return true;
        if (FProcess->state() != QProcess::Running) {
            FOutput += FProcess->readAllStandardError();
            FError = QStringLiteral("%1 ended: %2").arg(program, QString::fromLocal8Bit(FOutput));
            return false;
        }
    }
    FOutput += FProcess->readAllStandardError();
    FError = QStringLiteral("%1 never said ready: %2").arg(program, QString::fromLocal8Bit(FOutput));
    return false;
}

bool TChild::StartUntilExists(const QString &program, const QStringList &args, const QStringList &paths, int timeoutMs)
{
    Stop();
    FError.clear();
    FProcess = std::make_unique<QProcess>();
    FProcess->start(program, args);
    if (!FProcess->waitForStarted(5000)) {
        FError = QStringLiteral("%1 did not start").arg(program);
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        bool all = true;
        for (const QString &p : paths)
            all = all && QFileInfo::exists(p);
        // With an empty list this holds on the first pass.
        if (all)
            return true;
        QThread::msleep(10);
    }
    FError = QStringLiteral("%1 did not create %2").arg(program, paths.join(QLatin1Char(' ')));
    return false;
}

bool TChild::Running() const
{
    return FProcess && FProcess->state() == QProcess::Running;
}

QByteArray TChild::Output()
{
    if (FProcess) {
        FOutput += FProcess->readAllStandardOutput();
        FOutput += FProcess->readAllStandardError();
    }
    return FOutput;
}

void TChild::Stop()
{
    if (!FProcess)
        return;
    if (FProcess->state() != QProcess::NotRunning) {
        FProcess->terminate();
        if (!FProcess->waitForFinished(3000)) {
            FProcess->kill();
            FProcess->waitForFinished(3000);
        }
    }
    // The remaining output must be drained before reset destroys the process and its buffers.
    FOutput += FProcess->readAllStandardOutput();
    FOutput += FProcess->readAllStandardError();
    FProcess.reset();
}

QString ProgramPath(const QString &name)
{
    return BinDir() + QLatin1Char('/') + name;
}

QString ScriptPath(const QString &name)
{
    return QStringLiteral(OV_SOURCE_DIR "/tests/interop/") + name;
}

bool TBusLine::Start(const QStringList &endpoints, const QStringList &options)
{
    QStringList args = options;
    // A suffix stays on the argument: "client:echo" is passed as the directory, a slash and
    // "client:echo".
    for (const QString &e : endpoints)
        args << FDir.filePath(e);
    return FBus.StartReady(ProgramPath(QStringLiteral("serial-bus")), args);
}

int OpenRaw(const QString &path)
{
    // O_NOCTTY keeps the terminal from becoming the test's controlling one. The caller owns the
    // descriptor and must close it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

QByteArray ReadAvailable(int fd, int silenceMs, int totalMs)
{
    QByteArray out;
    QDeadlineTimer total(totalMs);
    char buf[512];
    while (!total.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        // The first byte may take the whole total; after that a gap of silenceMs ends the read.
        // With 20 and 1000, a reply starting at 700 ms is returned after 20 quiet ms.
        const int wait = out.isEmpty() ? int(total.remainingTime()) : silenceMs;
        if (::poll(&p, 1, wait) <= 0)
            break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, int(n));
    }
    return out;
}

bool InteropFrameEndByLength()
{
    return qEnvironmentVariable("INTEROP_FRAME_END") != QLatin1String("silence");
}

QStringList RodevadFrameEndArgs()
{
    return {QStringLiteral("--frame-end"), InteropFrameEndByLength() ? QStringLiteral("length") : QStringLiteral("silence")};
}
