// orvane-sim: the analyser at the far end of a pseudo-terminal.
//
//   orvane-sim --link /tmp/ov-link [--type ov2|vantrel|N] [--version coax|spinoff|N]
//              [--gas-absent N] [--rate N] [--time-scale X] [--seed N] [--drop-bits HEX]
//              [--silent] [--malformed RATE] [--baseline X] [--noise X]
//              [--journal FILE] [--control FIFO|-]
//
// The detector releases the mercury collected on a gold trap as a peak when the trap is heated
// (MercuryDetector.h); how much is collected is set on the control channel ("collect 100",
// "sample 2.5 40").
// The workstation opens the --link path as its serial port.  Every command line received is
// journalled ("RX <command>"); control commands (SimControl.h) come from stdin or a FIFO.

#include "InstrumentModel.h"
#include "MercuryDetector.h"
#include "SimControl.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 'q';
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

class TSimProgram : public QObject
{
public:
    TSimProgram(const TSimSettings &settings, quint32 seed, double rate, double timeScale)
        : FDetector(seed), FInstrument(FDetector, settings, seed), FControl(FInstrument, FDetector, rate),
          FTimeScale(timeScale)
    {
        FClock.start();
        connect(&FStream, &QTimer::timeout, this, [this] { StreamTick(); });
        SyncDetector();
    }

    ~TSimProgram() override { Shutdown(); }

    TMercuryDetector &Detector() { return FDetector; }

    bool OpenJournal(const QString &path, QString &error)
    {
        if (path.isEmpty()) {
            FJournalOk = FJournal.open(stderr, QIODevice::WriteOnly);
            return true;
        }
        FJournal.setFileName(path);
        if (!FJournal.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            error = QStringLiteral("cannot open the journal %1: %2").arg(path, FJournal.errorString());
            return false;
        }
        FJournalOk = true;
        return true;
    }

    bool OpenLink(const QString &link, QString &error)
    {
        const QFileInfo info(link);
        if (info.exists() && !info.isSymLink()) {
            error = QStringLiteral("%1 exists and is not a link; not replacing it").arg(link);
            return false;
        }
        char name[256] = {};
        if (openpty(&FMaster, &FSlave, name, nullptr, nullptr) != 0) {
            error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        // Raw both ways: no echo of the workstation's commands, CR stays CR.  The simulator
        // keeps its own slave descriptor open so the line stays up while the workstation closes
        // and reopens it.
        termios t{};
        tcgetattr(FSlave, &t);
        cfmakeraw(&t);
        tcsetattr(FSlave, TCSANOW, &t);
        fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK);
        ::unlink(QFile::encodeName(link).constData());
        if (::symlink(name, QFile::encodeName(link).constData()) != 0) {
            error = QStringLiteral("cannot create the link %1: %2").arg(link, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        FLink = link;
        FRx = new QSocketNotifier(FMaster, QSocketNotifier::Read, this);
        connect(FRx, &QSocketNotifier::activated, this, [this] { ReadLine(); });
        Journal(QStringLiteral("START link %1 pty %2 %3").arg(link, QString::fromLatin1(name), FInstrument.Describe()));
        std::printf("orvane-sim: %s -> %s\n", qPrintable(link), name);
        std::fflush(stdout);
        ApplyRate();
        return true;
    }

    bool OpenControl(const QString &spec, QString &error)
    {
        if (spec == QLatin1String("-")) {
            FControlFd = STDIN_FILENO;
        } else {
            const QByteArray path = QFile::encodeName(spec);
            struct stat st{};
            if (::stat(path.constData(), &st) != 0 && ::mkfifo(path.constData(), 0600) != 0) {
                error = QStringLiteral("cannot create the FIFO %1").arg(spec);
                return false;
            }
            // Read and write: the FIFO never reports end of file when a writer goes away.
            FControlFd = ::open(path.constData(), O_RDWR | O_NONBLOCK);
            if (FControlFd < 0) {
                error = QStringLiteral("cannot open the FIFO %1").arg(spec);
                return false;
            }
            FControlPath = spec;
        }
        FCtl = new QSocketNotifier(FControlFd, QSocketNotifier::Read, this);
        connect(FCtl, &QSocketNotifier::activated, this, [this] { ReadControl(); });
        return true;
    }

    void WatchSignals()
    {
        if (::pipe(gSignalPipe) != 0)
            return;
        auto *n = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
        connect(n, &QSocketNotifier::activated, this, [] { QCoreApplication::quit(); });
        struct sigaction sa{};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGHUP, &sa, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
    }

    QString RunControl(const QString &line) { return Control(line); }

    void Shutdown()
    {
        if (!FLink.isEmpty()) {
            ::unlink(QFile::encodeName(FLink).constData());
            Journal(QStringLiteral("STOP"));
            FLink.clear();
        }
        if (!FControlPath.isEmpty()) {
            ::unlink(QFile::encodeName(FControlPath).constData());
            FControlPath.clear();
        }
    }

private:
    double Time() const { return double(FClock.elapsed()) / 1000.0 * FTimeScale; }

    void Journal(const QString &text)
    {
        if (!FJournalOk)
            return;
        FJournal.write(QStringLiteral("%1 %2\n").arg(double(FClock.elapsed()) / 1000.0, 0, 'f', 3).arg(text).toUtf8());
        FJournal.flush();
    }

    void Send(const QByteArray &bytes)
    {
        if (bytes.isEmpty() || FMaster < 0)
            return;
        // Nobody reading: the pty buffer fills and the instrument's packets are lost, as they
        // would be on a real line with no one listening.
        [[maybe_unused]] ssize_t n = ::write(FMaster, bytes.constData(), size_t(bytes.size()));
    }

    void SendPacket() { Send(FInstrument.StatusPacket(Time())); }

    // A command waiting unread is answered before the stream's next packet, as the instrument
    // does: it takes a command within milliseconds.  When this process is starved (a loaded
    // machine, or the packet rate of an accelerated clock), the timer and the command arrive
    // together, and a packet sent first would echo the state before the command, which the
    // workstation counts as a missing echo and resends.
    void StreamTick()
    {
        if (ReadLine() > 0)
            return; // the reply was the packet, and the stream restarted after it
        SendPacket();
    }

    // Packets per instrument second: an accelerated clock sends them that much faster.
    void ApplyRate()
    {
        if (FControl.Rate() <= 0) {
            FStream.stop();
            return;
        }
        FStream.start(qMax(1, int(std::lround(1000.0 / (FControl.Rate() * FTimeScale)))));
    }

    // Reads and answers every command line waiting; returns how many were answered.
    int ReadLine()
    {
        int answered = 0;
        char buf[512];
        for (;;) {
            const ssize_t n = ::read(FMaster, buf, sizeof buf);
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buf[i];
                if (c == '\r' || c == '\n') {
                    if (!FRxLine.isEmpty()) {
                        const QString cmd = QString::fromLatin1(FRxLine);
                        FRxLine.clear();
                        Journal(QStringLiteral("RX %1").arg(cmd));
                        Send(FInstrument.Command(cmd, Time()));
                        ++answered;
                        if (FStream.isActive())
                            FStream.start(); // the stream goes on a full period after a reply
                    }
                } else if (FRxLine.size() < 256) {
                    FRxLine += char(c & 0x7F);
                }
            }
        }
        return answered;
    }

    void ReadControl()
    {
        char buf[512];
        const ssize_t n = ::read(FControlFd, buf, sizeof buf);
        if (n == 0) { // stdin closed: no more control, the instrument runs on
            FCtl->setEnabled(false);
            return;
        }
        if (n < 0)
            return;
        FCtlLine.append(buf, int(n));
        int nl;
        while ((nl = FCtlLine.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(FCtlLine.left(nl)).trimmed();
            FCtlLine.remove(0, nl + 1);
            if (line.isEmpty())
                continue;
            const QString reply = Control(line);
            std::printf("%s\n", qPrintable(reply));
            std::fflush(stdout);
            if (FControl.QuitRequested())
                QCoreApplication::quit();
        }
    }

    // The detector follows the instrument's type (which heater heats which trap) and version
    // (the saturation of a COAX or a SPINOFF detector).
    void SyncDetector()
    {
        const TSimSettings &s = FInstrument.Settings();
        FDetector.Vantrel = s.Vantrel();
        const double saturation = s.VersionByte >= 10 ? 999.9 : 1999.9;
        if (s.VersionByte != FSyncedVersion) {
            FDetector.Saturation = saturation;
            FSyncedVersion = s.VersionByte;
        }
    }

    QString Control(const QString &line)
    {
        const QString reply = FControl.Execute(line);
        SyncDetector();
        Journal(QStringLiteral("CTL %1 -> %2").arg(line, reply));
        ApplyRate();
        return reply;
    }

    TMercuryDetector FDetector;
    TSimInstrument FInstrument;
    int FSyncedVersion = -1;
    TSimController FControl;
    double FTimeScale;
    QElapsedTimer FClock;
    QTimer FStream;
    QFile FJournal;
    bool FJournalOk = false;
    int FMaster = -1;
    int FSlave = -1;
    QString FLink;
    QSocketNotifier *FRx = nullptr;
    QByteArray FRxLine;
    int FControlFd = -1;
    QString FControlPath;
    QSocketNotifier *FCtl = nullptr;
    QByteArray FCtlLine;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane-sim"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("The Orvane analyser on a pseudo-terminal."));
    p.addHelpOption();
    const QCommandLineOption link({"l", "link"}, "Path of the symlink to the serial line (required).", "path");
    const QCommandLineOption type("type", "Instrument type: ov2 (default), vantrel, or the \"?O\" byte.", "type", "ov2");
    const QCommandLineOption version("version", "Detector: coax (default), spinoff, or the \"?V\" byte.", "version", "coax");
    const QCommandLineOption gas("gas-absent", "Absent gases: 0 none (default), 1 gas 1, 2 gas 2, 3 both.", "n", "0");
    const QCommandLineOption rate("rate", "Status packets per instrument second (default 10).", "n", "10");
    const QCommandLineOption scale("time-scale", "Instrument seconds per wall-clock second (default 1): the detector's\n"
                                                 "peaks and the packet stream run this much faster; run the workstation\n"
                                                 "with OV_TIME_SCALE at the same value.", "x", "1");
    const QCommandLineOption seed("seed", "Seed of the noise (default 1).", "n", "1");
    const QCommandLineOption drop("drop-bits", "Fault: leave these bits (hex) out of the G/H echoes.", "hex", "0");
    const QCommandLineOption silent("silent", "Fault: send nothing at all.");
    const QCommandLineOption malformed("malformed", "Fault: share 0..1 of the packets sent malformed.", "rate", "0");
    const QCommandLineOption baseline("baseline", "Detector baseline (default 5.0).", "x", "5.0");
    const QCommandLineOption noise("noise", "Detector noise, standard deviation (default 0.2).", "x", "0.2");
    const QCommandLineOption journal("journal", "Write the journal to this file (default: stderr).", "file");
    const QCommandLineOption control("control", "Control commands from this FIFO, or - for stdin (default).", "fifo", "-");
    p.addOptions({link, type, version, gas, rate, scale, seed, drop, silent, malformed, baseline, noise, journal, control});
    p.process(app);

    auto fail = [](const QString &text) {
        std::fprintf(stderr, "orvane-sim: %s\n", qPrintable(text));
        return 2;
    };
    if (!p.isSet(link))
        return fail(QStringLiteral("--link is required"));
    TSimSettings s;
    if (!TSimController::ParseType(p.value(type), s.TypeByte))
        return fail(QStringLiteral("bad --type %1").arg(p.value(type)));
    if (!TSimController::ParseVersion(p.value(version), s.VersionByte))
        return fail(QStringLiteral("bad --version %1").arg(p.value(version)));
    bool ok = false;
    s.AbsentGases = p.value(gas).toInt(&ok);
    if (!ok || s.AbsentGases < 0 || s.AbsentGases > 3)
        return fail(QStringLiteral("bad --gas-absent %1").arg(p.value(gas)));
    s.DropBits = p.value(drop).toInt(&ok, 16);
    if (!ok || s.DropBits < 0 || s.DropBits > 255)
        return fail(QStringLiteral("bad --drop-bits %1").arg(p.value(drop)));
    s.Silent = p.isSet(silent);
    s.MalformedRate = p.value(malformed).toDouble(&ok);
    if (!ok || s.MalformedRate < 0 || s.MalformedRate > 1)
        return fail(QStringLiteral("bad --malformed %1").arg(p.value(malformed)));
    const double r = p.value(rate).toDouble(&ok);
    if (!ok || r < 0 || r > 1000)
        return fail(QStringLiteral("bad --rate %1").arg(p.value(rate)));
    const double ts = p.value(scale).toDouble(&ok);
    if (!ok || ts <= 0)
        return fail(QStringLiteral("bad --time-scale %1").arg(p.value(scale)));
    const quint32 sd = p.value(seed).toUInt(&ok);
    if (!ok)
        return fail(QStringLiteral("bad --seed %1").arg(p.value(seed)));

    TSimProgram sim(s, sd, r, ts);
    for (const auto &[opt, name] : {std::pair{&baseline, "baseline"}, std::pair{&noise, "noise"}}) {
        QString reply;
        sim.Detector().Control(QString::fromLatin1(name), {p.value(*opt)}, reply);
        if (!reply.startsWith(QLatin1String("ok")))
            return fail(reply);
    }
    QString error;
    if (!sim.OpenJournal(p.value(journal), error) || !sim.OpenControl(p.value(control), error)
        || !sim.OpenLink(p.value(link), error))
        return fail(error);
    sim.WatchSignals();
    const int rc = app.exec();
    sim.Shutdown();
    return rc;
}
