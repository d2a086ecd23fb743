// modbus-bench: transactions per second, CPU time per transaction and failed transactions of
// `rodevad`, of a libmodbus client and of mbpoll, each reading 10 holding registers (function
// 3) from the same libmodbus RTU server, (a) on an unpaced pseudo-terminal pair (socat), (b) on
// serial-bus lines paced at 9600, 19200 and 115200 baud 8N1 and (c) on paced lines whose
// characters are held back now and then inside a frame (serial-bus --jitter), where ending a
// frame by silence and ending it at its length part ways.  Every figure is printed beside the
// physical limit of the line: request and reply characters times bits per character over the
// baud rate, plus a 3.5-character gap before each frame.  On the lines without jitter the
// clients share one line and server and take turns in rounds (--rounds, default 3).
//
//   modbus-bench [--seconds S] [--rounds R] [--transactions N] [--baud B] [--jitter MS[:P]|none]
//                [--frame-end silence|length|both]

#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString Bin(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

struct TFigures
{
    bool Ok = false;
    double TxPerSecond = 0;    // normal replies per second
    double AllTxPerSecond = 0; // transactions per second, whatever their end
    double CpuMsPerTx = 0;
    long Total = 0;  // transactions that ended
    long Failed = 0; // of them, without a normal reply
    QMap<QString, long> Kinds; // the failures by the client's own name for them
    QString Remark;            // something odd that the figures do not show
    QString Error;
};

enum class TClient { Rodevad, Libmodbus, Mbpoll };

struct TLine
{
    int Baud = 0;       // 0: the unpaced pseudo-terminal pair
    QString Jitter;     // serial-bus --jitter, empty for none
    QString Name;
};

using TProc = TChildProcess;

bool WaitForFiles(const QStringList &paths, int ms)
{
    for (int waited = 0; waited < ms; waited += 10) {
        bool all = true;
        for (const QString &p : paths)
            all = all && QFileInfo::exists(p);
        if (all)
            return true;
        QThread::msleep(10);
    }
    return false;
}

double Ms(const timeval &t)
{
    return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0;
}

// mbpoll has no poll count: it polls until interrupted, every 10 ms at best (-l 10 is its
// smallest pause, taken after each poll).  It runs on a pseudo-terminal, so that its output comes
// line by line as it polls (a pipe would get it in blocks), and it is interrupted once count
// polls have ended, which it answers with its statistics.  Its CPU time is the whole process's,
// from wait4.
TFigures RunMbpoll(const QString &device, int baud, long count)
{
    TFigures f;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    if (program.isEmpty()) {
        f.Error = QStringLiteral("mbpoll not found");
        return f;
    }
    const QStringList args = {QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-b"), QString::number(baud),
                              QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-a"), QStringLiteral("1"),
                              QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-0"), QStringLiteral("-r"),
                              QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("10"), QStringLiteral("-l"),
                              QStringLiteral("10"), device};
    // Everything the child needs is made before the fork.
    std::vector<QByteArray> argStore{program.toLocal8Bit()};
    for (const QString &a : args)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int master = -1, slave = -1;
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
        f.Error = QStringLiteral("no pseudo-terminal for mbpoll");
        return f;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(null, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(slave);
    if (null >= 0)
        ::close(null);
    if (pid < 0) {
        ::close(master);
        f.Error = QStringLiteral("cannot start mbpoll");
        return f;
    }

    long normal = 0, failed = 0;
    QByteArray pending, tail;
    QElapsedTimer clock, sinceProgress, sinceStop;
    clock.start();
    sinceProgress.start();
    qint64 firstPollNs = -1, lastEndNs = -1;
    bool stopped = false, killed = false;
    const QRegularExpression stats(QStringLiteral("(\\d+) frames transmitted, (\\d+) received, (\\d+) errors"));
    QRegularExpressionMatch statsMatch;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                pending.append(buf, int(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                break; // EIO: mbpoll has gone and its terminal with it
        }
        auto stop = [&] {
            ::kill(pid, SIGINT);
            stopped = true;
            sinceStop.start();
        };
        qsizetype eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QString text = QString::fromLocal8Bit(pending.left(eol)).trimmed();
            pending.remove(0, eol + 1);
            tail = (tail + text.toLocal8Bit() + ' ').right(300);
            if (text.startsWith(QLatin1String("-- Polling")) && firstPollNs < 0)
                firstPollNs = clock.nsecsElapsed();
            const QRegularExpressionMatch m = stats.match(text);
            if (m.hasMatch())
                statsMatch = m;
            if (stopped)
                continue; // the poll under way when interrupted is not counted
            const qsizetype at = text.indexOf(QLatin1String("failed: "));
            if (!text.startsWith(QLatin1String("[9]:")) && at < 0)
                continue;
            if (at < 0) {
                ++normal;
            } else {
                ++failed;
                ++f.Kinds[text.mid(at + 8)];
            }
            lastEndNs = clock.nsecsElapsed();
            sinceProgress.restart();
            if (normal + failed >= count)
                stop();
        }
        if (!stopped && sinceProgress.elapsed() > 30000)
            stop();
        if (stopped && !killed && sinceStop.elapsed() > 5000) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
    }
    ::close(master);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);

    f.Total = normal + failed;
    f.Failed = failed;
    if (f.Total < count) {
        f.Error = QStringLiteral("mbpoll ended after %1 of %2 polls: %3").arg(f.Total).arg(count).arg(QString::fromLocal8Bit(tail.simplified()));
        return f;
    }
    // Its own count of received replies and errors should match what it printed.
    if (!statsMatch.hasMatch())
        f.Remark = QStringLiteral("no statistics at the end");
    else if (statsMatch.captured(2).toLong() != normal || statsMatch.captured(3).toLong() != failed)
        f.Remark = QStringLiteral("its own statistics: ") + statsMatch.captured(0);
    const double seconds = double(lastEndNs - firstPollNs) / 1e9;
    f.TxPerSecond = seconds > 0 ? double(normal) / seconds : 0;
    f.AllTxPerSecond = seconds > 0 ? double(f.Total) / seconds : 0;
    f.CpuMsPerTx = (Ms(usage.ru_utime) + Ms(usage.ru_stime)) / double(f.Total);
    f.Ok = true;
    return f;
}

// A line and its server: socat's pair or a serial-bus line, and the libmodbus server on it.
struct TLineSession
{
    QTemporaryDir Dir;
    QString Server, Device, Error;
    int Rate = 0;
    TProc Line, Peer;

    explicit TLineSession(const TLine &l)
        : Server(Dir.filePath(QStringLiteral("server"))), Device(Dir.filePath(QStringLiteral("client"))),
          Rate(l.Baud == 0 ? 115200 : l.Baud)
    {
        if (l.Baud == 0) {
            if (!Line.Start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + Server,
                                                      QStringLiteral("pty,raw,echo=0,link=") + Device}) ||
                !WaitForFiles({Server, Device}, 5000)) {
                Error = QStringLiteral("socat did not start");
                return;
            }
        } else {
            QStringList busArgs = {QStringLiteral("--realtime"), QStringLiteral("-b"), QString::number(l.Baud)};
            if (!l.Jitter.isEmpty())
                busArgs << QStringLiteral("--jitter") << l.Jitter << QStringLiteral("--seed") << QStringLiteral("1");
            if (!Line.Start(Bin(QStringLiteral("serial-bus")), busArgs << Server << Device) || !Line.WaitReady(5000)) {
                Error = QStringLiteral("serial-bus did not start");
                return;
            }
        }
        if (!Peer.Start(Bin(QStringLiteral("libmodbus-peer")), {QStringLiteral("server"), Server, QStringLiteral("-b"), QString::number(Rate)}) ||
            !Peer.WaitReady(5000))
            Error = QStringLiteral("the libmodbus server did not start");
    }
};

// One client run to its end on a line that is already up.
TFigures Run(TClient client, TLineSession &session, long count, const QString &frameEnd)
{
    TFigures f;
    if (!session.Error.isEmpty()) {
        f.Error = session.Error;
        return f;
    }
    if (client == TClient::Mbpoll)
        return RunMbpoll(session.Device, session.Rate, count);
    const QString rate = QString::number(session.Rate), device = session.Device;
    TProc run;
    QStringList args;
    QString program;
    if (client == TClient::Libmodbus) {
        program = Bin(QStringLiteral("libmodbus-peer"));
        args = {QStringLiteral("client"), device, QStringLiteral("-b"), rate, QStringLiteral("-n"), QString::number(count)};
    } else {
        program = Bin(QStringLiteral("rodevad"));
        args = {QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-b"), rate, QStringLiteral("--min-silent"),
                QStringLiteral("0")};
        if (!frameEnd.isEmpty())
            args << QStringLiteral("--frame-end") << frameEnd;
        // Silence framing stands for the line as it was, before the late-reply guard: with the
        // guard every cut reply would cost a second of quiet and the row would measure that.
        if (frameEnd == QLatin1String("silence"))
            args << QStringLiteral("--late-guard") << QStringLiteral("0");
        args << QStringLiteral("-n") << QString::number(count) << QStringLiteral("-q") << device << QStringLiteral("read-holding")
             << QStringLiteral("0") << QStringLiteral("10");
    }
    run.P.start(program, args);
    // Every transaction may run to its time-out (1 s at most for both clients).
    if (!run.P.waitForFinished(int(std::min(2000000000L, 60000 + 1100 * count)))) {
        f.Error = QStringLiteral("the client did not finish");
        return f;
    }
    const QString out = QString::fromLocal8Bit(run.P.readAllStandardOutput());
    const QRegularExpressionMatch tx = QRegularExpression(QStringLiteral("([0-9.]+) tx/s")).match(out);
    const QRegularExpressionMatch cpu = QRegularExpression(QStringLiteral("cpu:? ([0-9.]+) ms per transaction")).match(out);
    const QRegularExpressionMatch total = QRegularExpression(QStringLiteral("([0-9]+) transactions in")).match(out);
    if (!tx.hasMatch() || !cpu.hasMatch() || !total.hasMatch()) {
        f.Error = QStringLiteral("unexpected output: ") +
                  (out + QString::fromLocal8Bit(run.P.readAllStandardError())).simplified().right(300);
        return f;
    }
    f.Total = total.captured(1).toLong();
    if (client == TClient::Libmodbus) {
        const QRegularExpressionMatch errors = QRegularExpression(QStringLiteral(" ([0-9]+) errors")).match(out);
        f.Failed = errors.captured(1).toLong(); // it does not say which
    } else {
        // Its summary counts every outcome by name ("srNormalReply: 46", "srInvalidFrame: 4").
        long normal = 0;
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("^(sr[A-Za-z]+): ([0-9]+)$"), QRegularExpression::MultilineOption).globalMatch(out);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(1) == QLatin1String("srNormalReply"))
                normal = m.captured(2).toLong();
            else
                f.Kinds[m.captured(1)] = m.captured(2).toLong();
        }
        f.Failed = f.Total - normal;
    }
    // The clients count every ended transaction in their rate; only normal replies count here.
    f.AllTxPerSecond = tx.captured(1).toDouble();
    f.TxPerSecond = f.Total > 0 ? f.AllTxPerSecond * double(f.Total - f.Failed) / double(f.Total) : 0;
    f.CpuMsPerTx = cpu.captured(1).toDouble();
    f.Ok = true;
    return f;
}

// One measurement on a fresh line and server: on a line with jitter every client meets the same
// held characters this way (same seed).
TFigures Measure(TClient client, const TLine &l, long count, const QString &frameEnd)
{
    TLineSession session(l);
    return Run(client, session, count, frameEnd);
}

// A client's runs over the rounds on one line, added up: transactions and failures are summed,
// rates are over the summed time, CPU per transaction over all transactions.
struct TRounds
{
    TFigures Sum;
    double Seconds = 0, CpuMs = 0;
    int Runs = 0;

    void Add(const TFigures &run)
    {
        if (!run.Ok) {
            if (Sum.Error.isEmpty())
                Sum.Error = run.Error;
            return;
        }
        ++Runs;
        Seconds += run.AllTxPerSecond > 0 ? double(run.Total) / run.AllTxPerSecond : 0;
        CpuMs += run.CpuMsPerTx * double(run.Total);
        Sum.Total += run.Total;
        Sum.Failed += run.Failed;
        for (auto k = run.Kinds.cbegin(); k != run.Kinds.cend(); ++k)
            Sum.Kinds[k.key()] += k.value();
        if (!run.Remark.isEmpty() && !Sum.Remark.contains(run.Remark))
            Sum.Remark += (Sum.Remark.isEmpty() ? QString() : QStringLiteral("; ")) + run.Remark;
    }
    // Valid only when every run was.
    TFigures Result() const
    {
        TFigures f = Sum;
        f.Ok = Sum.Error.isEmpty() && Runs > 0 && Seconds > 0;
        if (f.Ok) {
            f.AllTxPerSecond = double(f.Total) / Seconds;
            f.TxPerSecond = double(f.Total - f.Failed) / Seconds;
            f.CpuMsPerTx = f.Total > 0 ? CpuMs / double(f.Total) : 0;
        }
        return f;
    }
};

int Usage()
{
    std::fprintf(stderr, "usage: modbus-bench [--seconds S] [--rounds R] [--transactions N] [--baud 0|9600|19200|115200]\n"
                         "                    [--jitter MS[:P]|none] [--frame-end silence|length|both]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 5;
    int rounds = 3;
    long jitterCount = 2000;
    int only = -1;
    QString jitter = QStringLiteral("12:0.05"), frameEnd;
    const QStringList a = app.arguments();
    for (int i = 1; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        if (a[i] == QLatin1String("--seconds") && hasValue)
            seconds = a[++i].toDouble();
        else if (a[i] == QLatin1String("--rounds") && hasValue)
            rounds = a[++i].toInt();
        else if (a[i] == QLatin1String("--transactions") && hasValue)
            jitterCount = a[++i].toLong();
        else if (a[i] == QLatin1String("--baud") && hasValue)
            only = a[++i].toInt();
        else if (a[i] == QLatin1String("--jitter") && hasValue)
            jitter = a[++i] == QLatin1String("none") ? QString() : a[i];
        else if (a[i] == QLatin1String("--frame-end") && hasValue)
            frameEnd = a[++i];
        else
            return Usage();
    }
    if (seconds <= 0 || rounds <= 0 || jitterCount <= 0 ||
        !(frameEnd.isEmpty() || frameEnd == QLatin1String("silence") || frameEnd == QLatin1String("length") ||
          frameEnd == QLatin1String("both")))
        return Usage();

    // rodevad learnt --frame-end late; without it, silence is its only way to end a reply.
    QProcess help;
    help.start(Bin(QStringLiteral("rodevad")), {QStringLiteral("--help")});
    help.waitForFinished(10000);
    const bool hasFrameEnd = help.readAllStandardOutput().contains("--frame-end");
    if (!frameEnd.isEmpty() && !hasFrameEnd) {
        std::fprintf(stderr, "modbus-bench: this rodevad has no --frame-end; leave the option out\n");
        return 2;
    }
    if (frameEnd.isEmpty() && hasFrameEnd)
        frameEnd = QStringLiteral("both");
    QStringList settings; // rodevad's --frame-end per row of a line; "" passes none
    if (frameEnd == QLatin1String("both"))
        settings = {QStringLiteral("silence"), QStringLiteral("length")};
    else
        settings = {frameEnd};

    QTextStream out(stdout);
    // Read 10 holding registers, RTU: request 8 characters, reply 3 + 20 + 2 = 25.
    const int request = 8, reply = 25, bitsPerChar = 10;
    std::vector<TLine> lines = {{0, {}, QStringLiteral("pty pair, unpaced")},
                                {9600, {}, QStringLiteral("serial-bus 9600 8N1")},
                                {19200, {}, QStringLiteral("serial-bus 19200 8N1")},
                                {115200, {}, QStringLiteral("serial-bus 115200 8N1")}};
    // 2 000 transactions take some 6 minutes per client at 9600: that line runs when asked for.
    if (!jitter.isEmpty())
        for (int baud : {9600, 19200, 115200})
            if (baud != 9600 || only == 9600)
                lines.push_back({baud, jitter, QStringLiteral("serial-bus %1 8N1, jitter %2").arg(baud).arg(jitter)});
    const bool haveMbpoll = !QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty();

    out << "Reading 10 holding registers from a libmodbus RTU server (libmodbus " << "3.1.6" << ").\n"
        << "Limit = 1 / ((8 + 25 characters + 2 x 3.5 gap) x 10 bits / baud).  rodevad runs with MinimumSilentInterval 0"
        << (frameEnd.isEmpty() ? QString() : QStringLiteral(", --frame-end as the row says (silence with --late-guard 0, as before the guard)")) << ".\n"
        << "tx/s = normal replies per second.  CPU = user + system time of the client process per transaction;\n"
        << "% core = CPU x transactions per second, failed ones included.  mbpoll pauses 10 ms after every poll (-l 10, its least), so its tx/s is bounded by\n"
        << "that; its CPU is the whole process's.  Lines without jitter: about " << seconds
        << " s per client, in " << rounds << " rounds on one line and server, the clients taking turns (every other round\n"
        << "in reverse order); with jitter (serial-bus --jitter, seed 1): " << jitterCount
        << " transactions per client, each on a fresh line.\n"
        << "failed = transactions without a normal reply / transactions.";
    if (settings.size() > 1)
        out << "  libmodbus and mbpoll are measured once per line; their figures stand in both of its rows.";
    out << "\n\n";
    out << "| line | limit tx/s | rodevad tx/s | libmodbus tx/s | ratio | rodevad CPU/tx | libmodbus CPU/tx | rodevad end gap "
           "| mbpoll tx/s | mbpoll CPU/tx | failed: rodevad | failed: libmodbus | failed: mbpoll |\n";
    out << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    out.flush();
    QStringList notes;
    for (const TLine &l : lines) {
        if (only >= 0 && l.Baud != only)
            continue;
        const double limit = l.Baud == 0 ? 0 : double(l.Baud) / ((request + reply + 7.0) * bitsPerChar);
        // About `seconds` per run at the speed the line allows (the unpaced pair is fast).
        const double guess = l.Baud == 0 ? 250 : limit;
        const long count = l.Jitter.isEmpty() ? std::max(20L, long(guess * seconds)) : jitterCount;
        // Every client and setting of the line, measured before the line's rows are printed.
        struct TEntry
        {
            TClient Client;
            QString Setting;
        };
        std::vector<TEntry> entries = {{TClient::Libmodbus, {}}};
        if (haveMbpoll)
            entries.push_back({TClient::Mbpoll, {}});
        for (const QString &setting : settings)
            entries.push_back({TClient::Rodevad, setting});
        std::vector<TFigures> figures(entries.size());
        if (l.Jitter.isEmpty()) {
            // One line and server for all, the clients taking turns in rounds, every other round
            // in reverse order: the machine moves a client's rate by up to 1 % over a few seconds
            // (the same client, back to back on one line), more than the clients differ, and
            // turns share that out alike where one measurement per client left it to chance.
            TLineSession session(l);
            std::vector<TRounds> sums(entries.size());
            const long perRound = std::max(10L, count / rounds);
            for (int r = 0; r < rounds; ++r)
                for (size_t k = 0; k < entries.size(); ++k) {
                    const size_t i = r % 2 == 0 ? k : entries.size() - 1 - k;
                    sums[i].Add(Run(entries[i].Client, session, perRound, entries[i].Setting));
                }
            for (size_t i = 0; i < entries.size(); ++i)
                figures[i] = sums[i].Result();
        } else {
            for (size_t i = 0; i < entries.size(); ++i)
                figures[i] = Measure(entries[i].Client, l, count, entries[i].Setting);
        }
        const TFigures theirs = figures[0];
        TFigures mbpoll;
        if (haveMbpoll)
            mbpoll = figures[1];
        else
            mbpoll.Error = QStringLiteral("mbpoll not found");
        auto ofLimit = [&](const TFigures &f) {
            if (!f.Ok)
                return QStringLiteral("-");
            return l.Baud == 0 ? QStringLiteral("%1").arg(f.TxPerSecond, 0, 'f', 1)
                               : QStringLiteral("%1 (%2 %)").arg(f.TxPerSecond, 0, 'f', 1).arg(100.0 * f.TxPerSecond / limit, 0, 'f', 0);
        };
        auto cpu = [](const TFigures &f, bool ofACore) {
            if (!f.Ok)
                return QStringLiteral("-");
            return QString::fromLatin1(ofACore ? "%1 ms (%2 % of a core)" : "%1 ms (%2 %)")
                .arg(f.CpuMsPerTx, 0, 'f', 3)
                .arg(f.CpuMsPerTx * f.AllTxPerSecond / 10.0, 0, 'f', 1);
        };
        auto failed = [](const TFigures &f) {
            return f.Ok ? QStringLiteral("%1 / %2").arg(f.Failed).arg(f.Total) : QStringLiteral("-");
        };
        auto note = [&](const QString &who, const TFigures &f) {
            if (!f.Ok) {
                notes << QStringLiteral("%1, %2: %3").arg(l.Name, who, f.Error);
                return;
            }
            QStringList kinds;
            for (auto k = f.Kinds.cbegin(); k != f.Kinds.cend(); ++k)
                kinds << QStringLiteral("%1 %2").arg(k.key()).arg(k.value());
            if (!f.Remark.isEmpty())
                kinds << f.Remark;
            if (!kinds.isEmpty())
                notes << QStringLiteral("%1, %2: %3").arg(l.Name, who, kinds.join(QStringLiteral(", ")));
        };
        note(QStringLiteral("libmodbus"), theirs);
        if (haveMbpoll)
            note(QStringLiteral("mbpoll"), mbpoll);
        for (size_t i = haveMbpoll ? 2 : 1; i < entries.size(); ++i) {
            const QString &setting = entries[i].Setting;
            const TFigures &ours = figures[i];
            const QString who = setting.isEmpty() ? QStringLiteral("rodevad") : QStringLiteral("rodevad (%1)").arg(setting);
            note(who, ours);
            // The end-of-frame gap of rodevad ending a reply by silence: 4 character times at
            // the rate it is told (115200 on the unpaced pair), at least 1 ms.
            const int rate = l.Baud == 0 ? 115200 : l.Baud;
            const int silent = std::max(1, int(std::ceil(double(bitsPerChar) * 4 * 1000.0 / double(rate))));
            const QString gap = setting == QLatin1String("length") ? QStringLiteral("-") : QStringLiteral("%1 ms").arg(silent);
            const QString name = setting.isEmpty() ? l.Name : QStringLiteral("%1, rodevad frame end %2").arg(l.Name, setting);
            const QString ratio = ours.Ok && theirs.Ok && theirs.TxPerSecond > 0
                                      ? QString::number(ours.TxPerSecond / theirs.TxPerSecond, 'f', 3) + QLatin1Char('x')
                                      : QStringLiteral("-");
            out << "| " << name << " | " << (l.Baud == 0 ? QStringLiteral("-") : QString::number(limit, 'f', 1)) << " | "
                << ofLimit(ours) << " | " << ofLimit(theirs) << " | " << ratio << " | " << cpu(ours, true) << " | "
                << cpu(theirs, false) << " | " << gap << " | " << ofLimit(mbpoll) << " | " << cpu(mbpoll, false) << " | "
                << failed(ours) << " | " << failed(theirs) << " | " << failed(mbpoll) << " |\n";
            out.flush();
        }
    }
    if (!notes.isEmpty()) {
        out << "\nTransactions without a normal reply, by kind (libmodbus does not say):\n\n";
        for (const QString &n : notes)
            out << "- " << n << "\n";
    }
    return 0;
}
