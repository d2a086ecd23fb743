// modbus-bench: transactions per second and CPU time per transaction of `rodevad` and of a
// libmodbus client, each reading 10 holding registers (function 3) from the same libmodbus RTU
// server, (a) on an unpaced pseudo-terminal pair (socat) and (b) on serial-bus lines paced at
// 9600, 19200 and 115200 baud 8N1.  Every figure is printed beside the physical limit of the
// line: request and reply characters times bits per character over the baud rate, plus a
// 3.5-character gap before each frame.
//
//   modbus-bench [--seconds S] [--baud B]   about S seconds per measurement (5); one line only

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

QString Bin(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

struct TFigures
{
    bool Ok = false;
    double TxPerSecond = 0;
    double CpuMsPerTx = 0;
    long Failed = 0; // transactions without a normal reply
    QString Error;
};

// A child that is killed and reaped when the object goes.
class TProc
{
public:
    ~TProc() { Stop(); }
    bool Start(const QString &program, const QStringList &args)
    {
        P.start(program, args);
        return P.waitForStarted(5000);
    }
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
    QProcess P;
};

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

// One measurement: a fresh line and server, then the client run to its end.
TFigures Measure(bool libmodbusClient, int baud, long count)
{
    TFigures f;
    QTemporaryDir dir;
    const QString server = dir.filePath(QStringLiteral("server")), client = dir.filePath(QStringLiteral("client"));
    TProc line, peer, run;
    if (baud == 0) {
        if (!line.Start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + server,
                                                  QStringLiteral("pty,raw,echo=0,link=") + client}) ||
            !WaitForFiles({server, client}, 5000)) {
            f.Error = QStringLiteral("socat did not start");
            return f;
        }
    } else if (!line.Start(Bin(QStringLiteral("serial-bus")),
                           {QStringLiteral("--realtime"), QStringLiteral("-b"), QString::number(baud), server, client}) ||
               !line.WaitReady(5000)) {
        f.Error = QStringLiteral("serial-bus did not start");
        return f;
    }
    const QString rate = QString::number(baud == 0 ? 115200 : baud);
    if (!peer.Start(Bin(QStringLiteral("libmodbus-peer")), {QStringLiteral("server"), server, QStringLiteral("-b"), rate}) ||
        !peer.WaitReady(5000)) {
        f.Error = QStringLiteral("the libmodbus server did not start");
        return f;
    }
    QStringList args;
    QString program;
    if (libmodbusClient) {
        program = Bin(QStringLiteral("libmodbus-peer"));
        args = {QStringLiteral("client"), client, QStringLiteral("-b"), rate, QStringLiteral("-n"), QString::number(count)};
    } else {
        program = Bin(QStringLiteral("rodevad"));
        args = {QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-b"), rate, QStringLiteral("--min-silent"),
                QStringLiteral("0"), QStringLiteral("-n"), QString::number(count), QStringLiteral("-q"), client,
                QStringLiteral("read-holding"), QStringLiteral("0"), QStringLiteral("10")};
    }
    run.P.start(program, args);
    if (!run.P.waitForFinished(600000)) {
        f.Error = QStringLiteral("the client did not finish");
        return f;
    }
    const QString out = QString::fromLocal8Bit(run.P.readAllStandardOutput());
    const QRegularExpressionMatch tx = QRegularExpression(QStringLiteral("([0-9.]+) tx/s")).match(out);
    const QRegularExpressionMatch cpu = QRegularExpression(QStringLiteral("cpu:? ([0-9.]+) ms per transaction")).match(out);
    const QRegularExpressionMatch failed = libmodbusClient
                                               ? QRegularExpression(QStringLiteral(" ([0-9]+) errors")).match(out)
                                               : QRegularExpression(QStringLiteral("srNormalReply: ([0-9]+)")).match(out);
    if (!tx.hasMatch() || !cpu.hasMatch() || !failed.hasMatch()) {
        f.Error = QStringLiteral("unexpected output: ") + out.simplified().right(300);
        return f;
    }
    f.Failed = libmodbusClient ? failed.captured(1).toLong() : count - failed.captured(1).toLong();
    f.Ok = true;
    f.TxPerSecond = tx.captured(1).toDouble();
    f.CpuMsPerTx = cpu.captured(1).toDouble();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 5;
    int only = -1;
    const QStringList a = app.arguments();
    for (int i = 1; i < a.size(); ++i) {
        if (a[i] == QLatin1String("--seconds") && i + 1 < a.size())
            seconds = a[++i].toDouble();
        else if (a[i] == QLatin1String("--baud") && i + 1 < a.size())
            only = a[++i].toInt();
        else {
            std::fprintf(stderr, "usage: modbus-bench [--seconds S] [--baud 0|9600|19200|115200]\n");
            return 2;
        }
    }
    QTextStream out(stdout);

    // Read 10 holding registers, RTU: request 8 characters, reply 3 + 20 + 2 = 25.
    const int request = 8, reply = 25, bitsPerChar = 10;
    struct TLine
    {
        int Baud;
        const char *Name;
    };
    const TLine lines[] = {{0, "pty pair, unpaced"}, {9600, "serial-bus 9600 8N1"}, {19200, "serial-bus 19200 8N1"},
                           {115200, "serial-bus 115200 8N1"}};

    out << "Reading 10 holding registers from a libmodbus RTU server (libmodbus " << "3.1.6" << ").\n"
        << "Limit = 1 / ((8 + 25 characters + 2 x 3.5 gap) x 10 bits / baud).  rodevad runs with MinimumSilentInterval 0.\n"
        << "tx/s = normal replies per second.  CPU = user + system time of the client process per transaction;\n"
        << "% core = CPU x tx/s.\n\n";
    out << "| line | limit tx/s | rodevad tx/s | libmodbus tx/s | ratio | rodevad CPU/tx | libmodbus CPU/tx | rodevad end gap | not normal (rodevad / libmodbus) |\n";
    // tx/s counts normal replies only: a frame cut by a stall ends its transaction early, and
    // counting it would flatter the figure.
    out << "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    out.flush();
    for (const TLine &l : lines) {
        if (only >= 0 && l.Baud != only)
            continue;
        const double limit = l.Baud == 0 ? 0 : double(l.Baud) / ((request + reply + 7.0) * bitsPerChar);
        // About `seconds` per run at the speed the line allows (the unpaced pair is fast).
        const double guess = l.Baud == 0 ? 250 : limit;
        const long count = std::max(20L, long(guess * seconds));
        TFigures ours = Measure(false, l.Baud, count);
        TFigures theirs = Measure(true, l.Baud, count);
        ours.TxPerSecond *= double(count - ours.Failed) / double(count);
        theirs.TxPerSecond *= double(count - theirs.Failed) / double(count);
        if (!ours.Ok || !theirs.Ok) {
            out << "| " << l.Name << " | failed: " << (ours.Ok ? theirs.Error : ours.Error) << " |\n";
            out.flush();
            continue;
        }
        auto ofLimit = [&](double tx) {
            return l.Baud == 0 ? QStringLiteral("%1").arg(tx, 0, 'f', 1)
                               : QStringLiteral("%1 (%2 %)").arg(tx, 0, 'f', 1).arg(100.0 * tx / limit, 0, 'f', 0);
        };
        // The end-of-frame gap of rodevad: 4 character times at the rate it is told (115200 on
        // the unpaced pair), at least 1 ms.
        const int rate = l.Baud == 0 ? 115200 : l.Baud;
        const int silent = std::max(1, int(std::ceil(double(bitsPerChar) * 4 * 1000.0 / double(rate))));
        out << "| " << l.Name << " | " << (l.Baud == 0 ? QStringLiteral("-") : QString::number(limit, 'f', 1)) << " | "
            << ofLimit(ours.TxPerSecond) << " | " << ofLimit(theirs.TxPerSecond) << " | "
            << QString::number(ours.TxPerSecond / theirs.TxPerSecond, 'f', 2) << "x | "
            << QStringLiteral("%1 ms (%2 % of a core)").arg(ours.CpuMsPerTx, 0, 'f', 3).arg(ours.CpuMsPerTx * ours.TxPerSecond / 10.0, 0, 'f', 1)
            << " | " << QStringLiteral("%1 ms (%2 %)").arg(theirs.CpuMsPerTx, 0, 'f', 3).arg(theirs.CpuMsPerTx * theirs.TxPerSecond / 10.0, 0, 'f', 1)
            << " | " << silent << " ms | " << ours.Failed << " / " << theirs.Failed << " of " << count << " |\n";
        out.flush();
    }
    return 0;
}
