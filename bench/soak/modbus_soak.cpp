// modbus-soak: the test bench's device models (no windows) and a checking client share one
// faulty serial-bus line with modbus-sim's bench devices for a long time, as a test bench left
// polling overnight would.  The line flips bits, drops frames and holds characters back; some
// stations answer late.  The checking client reads holding registers 0-9 and 50-59 of a register
// bank in turn: both requests have the same shape, so a reply taken for the other request (a late
// reply mistaken for the next one's) shows as wrong values.  Every minute it clears the analog
// windows' data logs (as an operator would) and prints a line; at the end a table: transactions,
// outcomes by kind, wrong values, resident memory at 1 minute and at the end, the longest poll
// cycle of any device model.
//
//   modbus-soak [--minutes M] [--baud B] [--flip P] [--drop P] [--jitter MS[:P]]
//               [--late MS@P] [--timeout MS] [--seed N] [--journal FILE]

#include "support/ChildProcess.h"

#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "testbench/core/AnalogInputModels.h"
#include "testbench/core/CalModel.h"
#include "testbench/core/MfcModel.h"
#include "testbench/core/PanelModels.h"
#include "testbench/core/StepperBoardModel.h"
#include "testbench/core/TarvekModel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

// Starts serial-bus and modbus-sim as child processes, opens the bench end of their line and lets
// the Qt event loop drive the traffic until the last minute, a signal or a failure ends it. TSoak
// wraps the completion handlers of the models' clients, so a finished transaction is counted and
// timed before the model's own handler runs. The checking client sends its next request after the
// previous one has completed. Two timers in main call Watch and Minute, which work on the same
// counters and Watches. Models are added before StartModels, which walks the list, and the exit
// status is worked out from the counters.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, where write() is allowed but QCoreApplication::quit() is not. The byte
// wakes the socket notifier in main, which quits from the event loop, so an interrupted run still
// prints its table.
void OnSignal(int)
{
    const char c = 'q';
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

// The helper programs are taken from the folder of this executable, not from PATH, so the three
// must be installed side by side.
QString Bin(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}


// False when the program does not start within 5 s, ends early, or does not say "ready" within
// about 10 s more. The && keeps WaitReady from running on a program that never started.
bool StartReady(TChildProcess &child, const QString &program, const QStringList &args)
{
    return child.Start(program, args) && child.WaitReady(10000);
}

// Resident memory of a process in kB, from /proc (0 when it cannot be read).
long RssKb(qint64 pid)
{
    // A pid of 0 stands for this process, which is how Minute asks for its own memory.
    QFile f(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:   51200 kB" loses its six-character label, is trimmed to "51200 kB"
    // and split at the blank, which gives 51200. A field that is no number gives 0.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The default branch matters: the tables are keyed by plain int, so a reply value outside the
// enumeration still gets a readable row, and main then fails the run for it.
QString OutcomeName(int reply)
{
    switch (reply) {
    case srNone: return QStringLiteral("srNone (time-out)");
    case srInvalidFrame: return QStringLiteral("srInvalidFrame");
    case srUnexpectedReply: return QStringLiteral("srUnexpectedReply");
    case srUnmatchedReply: return QStringLiteral("srUnmatchedReply");
    case srExceptionReply: return QStringLiteral("srExceptionReply");
    case srNormalReply: return QStringLiteral("srNormalReply");
    default: return QStringLiteral("unnamed (%1)").arg(reply);
    }
}

// Progress of one device model. The times are milliseconds on TSoak::Clock, so they compare
// directly with each other. Stalled stays set until the next completion, so one long silence
// counts as one stall however often Watch looks.
struct TModelWatch
{
    QString Name;
    TDeviceModel *Model = nullptr;
    qint64 LastDoneMs = 0;
    qint64 LongestCycleMs = 0; // longest time between two completions of the model's requests
    long Done = 0;
    bool Stalled = false;
};

class TSoak : public QObject
{
public:
    qint64 CheckerLongestMs = 0;
    // Holds the models' and the checker's outcomes together; CheckerOutcomes holds the checker's
    // share again, so the two must not be added up.
    std::map<int, long> Outcomes;
    std::map<int, long> CheckerOutcomes;
    long Transactions = 0;
    long CheckerReplies = 0;      // normal replies checked
    long WrongValues = 0;         // registers whose value the simulator did not serve for that request
    long WrongReplies = 0;
    long Stalls = 0;              // a model without a completion for StallMs
    long DuplicateCompletions = 0; // a checker request completed twice
    // Sampled by Minute and therefore 0 when the run ends before the first minute. RssMax is the
    // largest of these samples, so a peak between two of them does not show.
    long RssAt1 = 0, RssAtEnd = 0, RssMax = 0;
    long SimRssAt1 = 0, SimRssAtEnd = 0;
    std::vector<TModelWatch> Watches;
    QElapsedTimer Clock;
    static constexpr qint64 StallMs = 10000;

    TSoak(TModbusConnection &connection, qint64 simPid) : FConnection(connection), FSimPid(simPid)
    {
        Clock.start();
    }

    // Takes ownership of the model through setParent. Call it after the model has created its
    // clients, since just the clients found here are counted, and before StartModels.
    void AddModel(const QString &name, TDeviceModel *model, int station)
    {
        model->setParent(this);
        model->SetConnection(&FConnection);
        model->SetDeviceID(station);
        // The handler keeps an index and not a pointer or reference, because a later push_back may
        // move the elements of Watches.
        const size_t index = Watches.size();
        Watches.push_back({name, model, 0, 0, 0, false});
        // A model may own several clients. They share one watch, so its cycle is the time between
        // completions of any two of its requests, not of the same request.
        for (TModbusClient *c : model->findChildren<TModbusClient *>()) {
            // The handler that the model installed is kept and called at the end of the new one.
            // Without that call the model would no longer learn that its transactions had ended.
            auto inner = c->OnTransactionProcessed;
            c->OnTransactionProcessed = [this, index, inner](TModbusClient *s, const TTransactionInfo &info, Byte cmd,
                                                             bool custom) {
                Count(Outcomes, info.Reply);
                TModelWatch &w = Watches[index];
                const qint64 now = Clock.elapsed();
                // The gap is measured against the old LastDoneMs, so this must come before the
                // next line overwrites it. Completions at 1200 and 1950 ms make a cycle of 750 ms.
                w.LongestCycleMs = std::max(w.LongestCycleMs, now - w.LastDoneMs);
                w.LastDoneMs = now;
                w.Stalled = false;
                ++w.Done;
                if (inner)
                    inner(s, info, cmd, custom);
            };
        }
    }

    void StartChecker(Byte station)
    {
        FChecker = new TModbusClient(this);
        FChecker->SetConnection(&FConnection);
        FChecker->SetServerAddress(station);
        // Checks the content of normal replies; the other outcomes are counted by
        // OnTransactionProcessed below. It needs the request's entry still in FAsked, and that
        // handler removes it, so the values have to be delivered first.
        FChecker->OnHoldingRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word count,
                                                  const TRegValues &values) {
            if (info.Reply != srNormalReply)
                return;
            ++CheckerReplies;
            long wrong = 0;
            // The bank serves 1000 + address, and the request asked for FAsked.
            if (start != FAsked.value(info.ID, 0xFFFF) || count != 10 || values.size() != 10)
                wrong = 10;
            else
                for (int i = 0; i < 10; ++i)
                    if (values[i] != Word(1000 + start + i))
                        ++wrong;
            if (wrong) {
                WrongValues += wrong;
                ++WrongReplies;
                std::fprintf(stderr, "modbus-soak: wrong values for registers %d-%d (ID %u): %s\n", start,
                             start + 9, info.ID, qPrintable(ValuesText(values)));
            }
        };
        // Ends a checker request whatever its outcome, time-outs included, and so keeps the chain
        // of requests going.
        FChecker->OnTransactionProcessed = [this](TModbusClient *, const TTransactionInfo &info, Byte, bool) {
            Count(Outcomes, info.Reply);
            Count(CheckerOutcomes, info.Reply);
            // remove() returns false when the ID is no longer there, which is how a second
            // completion of the same request is noticed.
            if (!FAsked.remove(info.ID))
                ++DuplicateCompletions;
            // Measured from just before the read was requested, so any time the request waits
            // behind the models' traffic is included.
            CheckerLongestMs = std::max(CheckerLongestMs, Clock.elapsed() - FCheckerSentMs);
            // The next request goes from the event loop, not from inside the completion.
            QTimer::singleShot(0, this, [this] { NextCheck(); });
        };
        NextCheck();
    }

    // LastDoneMs is set to the present first, so that the time spent on setting up does not count
    // towards a model's first cycle or its first stall.
    void StartModels()
    {
        for (TModelWatch &w : Watches) {
            w.LastDoneMs = Clock.elapsed();
            w.Model->Start();
        }
    }

    // Once a second: models without a completion for too long.
    void Watch()
    {
        const qint64 now = Clock.elapsed();
        // The test is for more than StallMs, so with one call a second a silent model is reported
        // roughly 10 to 11 s after its last completion.
        for (TModelWatch &w : Watches)
            if (!w.Stalled && now - w.LastDoneMs > StallMs) {
                w.Stalled = true;
                ++Stalls;
                std::fprintf(stderr, "modbus-soak: %s has had no completion for %lld ms\n", qPrintable(w.Name),
                             (long long)(now - w.LastDoneMs));
            }
    }

    // The data logs are cleared before the memory is read; the other way round, a minute's worth
    // of rows would be part of every figure.
    void Minute(int minute)
    {
        // The ADAM 4017+ and Acromag 913 windows log every reading in their grid, by design, until
        // the operator clears it (about 7 000 rows an hour each here): cleared every minute, as
        // an operator would, so that what remains is the memory the rest keeps.
        for (TModelWatch &w : Watches)
            if (auto *analog = qobject_cast<TAnalogInputModel *>(w.Model))
                analog->Clear();
        const long rss = RssKb(0), simRss = RssKb(FSimPid);
        RssMax = std::max(RssMax, rss);
        if (minute == 1) {
            RssAt1 = rss;
            SimRssAt1 = simRss;
        }
        // Overwritten at every call, so the last full minute stands as the end of the run. Main
        // calls this before it quits for the last minute.
        RssAtEnd = rss;
        SimRssAtEnd = simRss;
        std::printf("minute %3d: %ld transactions, %ld normal, %ld checked replies, %ld wrong values, RSS %ld kB "
                    "(modbus-sim %ld kB), longest poll cycle %lld ms\n",
                    minute, Transactions, Outcomes[srNormalReply], CheckerReplies, WrongValues, rss, simRss,
                    (long long)LongestCycle());
        std::fflush(stdout);
    }

    // Gaps are recorded when a completion closes them, so a silence still going on is not
    // included; Watch looks after those. On a tie the model added first is named, and who is left
    // untouched when no cycle has been recorded.
    qint64 LongestCycle(QString *who = nullptr) const
    {
        qint64 longest = 0;
        for (const TModelWatch &w : Watches)
            if (w.LongestCycleMs > longest) {
                longest = w.LongestCycleMs;
                if (who)
                    *who = w.Name;
            }
        return longest;
    }

    int CheckerOutstanding() const { return int(FAsked.size()); }

private:
    // A checker completion is counted in both tables but is one transaction, so the total rises
    // just for Outcomes, which is recognised by its address.
    void Count(std::map<int, long> &table, TServerReply reply)
    {
        ++table[int(reply)];
        if (&table == &Outcomes)
            ++Transactions;
    }

    // Does nothing once the connection is no longer active, which ends the chain: no completion
    // follows to ask for the next one.
    void NextCheck()
    {
        if (!FConnection.Active())
            return;
        // FStart begins at 50, so the first request reads from 0, the second from 50, the third
        // from 0 again.
        FStart = FStart == 0 ? 50 : 0;
        FCheckerSentMs = Clock.elapsed();
        // The ID is known once the call returns, and is stored with its start so that the reply
        // can be checked against what was really asked.
        const std::uint32_t id = FChecker->ReadHoldingRegisters(FStart, 10);
        FAsked.insert(id, FStart);
    }

    static QString ValuesText(const TRegValues &values)
    {
        QStringList l;
        for (Word v : values)
            l << QString::number(v);
        return l.join(QLatin1Char(','));
    }

    TModbusConnection &FConnection;
    qint64 FSimPid;
    TModbusClient *FChecker = nullptr;
    Word FStart = 50;
    qint64 FCheckerSentMs = 0;
    QHash<std::uint32_t, Word> FAsked; // checker requests not completed yet, with their start
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("The test bench's device models and a checking client on a faulty "
                                               "serial-bus line against modbus-sim, for a long time."));
    p.addHelpOption();
    const QCommandLineOption minutes("minutes", "How long to run (default 60).", "m", "60");
    const QCommandLineOption baud("baud", "Line speed (default 19200).", "rate", "19200");
    const QCommandLineOption flip("flip", "serial-bus --flip: a flipped bit per character (default 0.0005).", "p", "0.0005");
    const QCommandLineOption drop("drop", "serial-bus --drop: a lost frame (default 0.005).", "p", "0.005");
    const QCommandLineOption jitter("jitter", "serial-bus --jitter (default 12:0.05).", "ms[:p]", "12:0.05");
    const QCommandLineOption late("late", "Late replies of stations 4, 100 and 247: MS@P (default 450@0.01).", "ms@p",
                                  "450@0.01");
    const QCommandLineOption timeout("timeout", "The connection's ReceiveTimeout in ms (default 300).", "ms", "300");
    const QCommandLineOption seed("seed", "Seed of the line's and the simulator's faults (default 1).", "n", "1");
    const QCommandLineOption journal("journal", "Keep modbus-sim's journal in this file.", "file");
    p.addOptions({minutes, baud, flip, drop, jitter, late, timeout, seed, journal});
    p.process(app);

    // Text that is no number turns into 0 and, like a negative value, is raised to one minute.
    const int runMinutes = std::max(1, p.value(minutes).toInt());
    const QString rate = p.value(baud);
    // Declared before the two child processes and so destroyed after them: the folder with the
    // line's ends and the default journal outlives the programs that use it.
    QTemporaryDir dir;
    const QString simEnd = dir.filePath(QStringLiteral("sim")), benchEnd = dir.filePath(QStringLiteral("bench"));

    TChildProcess line;
    line.P.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // serial-bus is given both ends of the line and must be ready before modbus-sim and the
    // connection are pointed at them.
    if (!StartReady(line, Bin(QStringLiteral("serial-bus")),
                    {QStringLiteral("-b"), rate, QStringLiteral("--flip"), p.value(flip), QStringLiteral("--drop"),
                     p.value(drop), QStringLiteral("--jitter"), p.value(jitter), QStringLiteral("--seed"),
                     p.value(seed), simEnd, benchEnd})) {
        std::fprintf(stderr, "modbus-soak: serial-bus did not start\n");
        return 1;
    }
    // The simulator gets the same speed and seed as the line, so one --seed value sets the faults
    // of both.
    QStringList simArgs = {QStringLiteral("--port"), simEnd, QStringLiteral("--profile"), QStringLiteral("bench"),
                           QStringLiteral("--device"), QStringLiteral("bank@100"), QStringLiteral("-b"), rate,
                           QStringLiteral("--seed"), p.value(seed), QStringLiteral("--journal"),
                           p.isSet(journal) ? p.value(journal) : dir.filePath(QStringLiteral("journal.txt"))};
    for (const char *station : {"4", "100", "247"})
        simArgs << QStringLiteral("--fault") << QStringLiteral("%1:late:%2").arg(QLatin1String(station), p.value(late));
    TChildProcess sim;
    sim.P.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!StartReady(sim, Bin(QStringLiteral("modbus-sim")), simArgs)) {
        std::fprintf(stderr, "modbus-soak: modbus-sim did not start\n");
        return 1;
    }

    TModbusConnection connection;
    connection.SetPort(benchEnd);
    // A rate that BaudRateOf has no named value for comes back as brCustom and is then set as a
    // plain number.
    const TBaudRate br = BaudRateOf(rate.toUInt());
    if (br == brCustom)
        connection.SetCustomBaudRate(rate.toUInt());
    else
        connection.SetBaudRate(br);
    connection.SetParity(psNone);
    connection.SetReceiveTimeout(p.value(timeout).toUInt());
    // Set by the connection's handler and by the one-second timer. Both also quit the event loop,
    // so the table is still printed but the exit status is 1.
    bool fatal = false;
    connection.OnFatalThreadException = [&fatal](TModbusConnection *, const std::exception &e) {
        std::fprintf(stderr, "modbus-soak: the line failed: %s\n", e.what());
        fatal = true;
        QCoreApplication::quit();
    };
    try {
        connection.Open();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "modbus-soak: cannot open %s: %s\n", qPrintable(benchEnd), e.what());
        return 1;
    }

    // Declared after the connection and so destroyed before it, along with the models and the
    // checker it owns, which hold a pointer to that connection.
    TSoak soak(connection, sim.Pid());
    soak.AddModel(QStringLiteral("ADAM 4017+ @1"), new TAdam4017Model, 1);
    soak.AddModel(QStringLiteral("Acromag 942 @2"), new TAcromag942Model, 2);
    soak.AddModel(QStringLiteral("Acromag 913 @3"), new TAcromag913Model, 3);
    soak.AddModel(QStringLiteral("MFC @4"), new TMfcModel, 4);
    soak.AddModel(QStringLiteral("Ostrel @5"), new TOstrelModel, 5);
    soak.AddModel(QStringLiteral("Pressure Transmitter @6"), new TPressureTransmitterModel, 6);
    soak.AddModel(QStringLiteral("Cal @8"), new TCalModel, 8);
    soak.AddModel(QStringLiteral("Stepper board @200"), new TStepperBoardModel, 200);
    soak.AddModel(QStringLiteral("70.318 MK2 @245"), new TTarvekModel(TTarvekKind::MK2), 245);
    soak.AddModel(QStringLiteral("70.318 @247"), new TTarvekModel(TTarvekKind::Model1), 247);
    soak.StartModels();
    soak.StartChecker(100);

    // The handlers are installed once the pipe exists, since OnSignal writes to it. If pipe()
    // fails, the signals keep their default action.
    if (::pipe(gSignalPipe) == 0) {
        auto *n = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(n, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
    }
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        soak.Watch();
        // A dead child would otherwise show up merely as endless time-outs. When both have ended,
        // serial-bus is the one named.
        if (!line.Running() || !sim.Running()) {
            std::fprintf(stderr, "modbus-soak: %s ended\n", line.Running() ? "modbus-sim" : "serial-bus");
            fatal = true;
            QCoreApplication::quit();
        }
    });
    watch.start(1000);
    int minute = 0;
    QTimer minuteTimer;
    // Minute runs before the check, so the last minute is measured and printed before the loop
    // ends.
    QObject::connect(&minuteTimer, &QTimer::timeout, &app, [&] {
        soak.Minute(++minute);
        if (minute >= runMinutes)
            QCoreApplication::quit();
    });
    minuteTimer.start(60000);
    app.exec();

    // Run time and pending count are taken before Close, so that closing the line does not alter
    // them.
    const qint64 ranMs = soak.Clock.elapsed();
    const int pending = connection.CountPendingTransactions(nullptr);
    connection.Close();
    QString who;
    const qint64 longest = soak.LongestCycle(&who);

    std::printf("\n| Figure | Value |\n|---|---:|\n");
    std::printf("| run | %.1f min at %s baud, flip %s, drop %s, jitter %s, late %s (stations 4, 100, 247), "
                "ReceiveTimeout %s ms, seed %s |\n",
                double(ranMs) / 60000.0, qPrintable(rate), qPrintable(p.value(flip)), qPrintable(p.value(drop)),
                qPrintable(p.value(jitter)), qPrintable(p.value(late)), qPrintable(p.value(timeout)),
                qPrintable(p.value(seed)));
    std::printf("| transactions ended | %ld |\n", soak.Transactions);
    for (const auto &[reply, n] : soak.Outcomes)
        std::printf("| - %s | %ld (checking client: %ld) |\n", qPrintable(OutcomeName(reply)), n,
                    soak.CheckerOutcomes.count(reply) ? soak.CheckerOutcomes.at(reply) : 0L);
    std::printf("| checked replies (registers 0-9 / 50-59 of station 100) | %ld |\n", soak.CheckerReplies);
    std::printf("| wrong values | %ld (in %ld replies) |\n", soak.WrongValues, soak.WrongReplies);
    std::printf("| checking requests completed twice | %ld |\n", soak.DuplicateCompletions);
    std::printf("| still queued / in flight at the end | %d / %d of the checker |\n", pending, soak.CheckerOutstanding());
    std::printf("| RSS at 1 min / at the end (max) | %ld kB / %ld kB (%ld kB), growth %ld kB |\n", soak.RssAt1,
                soak.RssAtEnd, soak.RssMax, soak.RssAtEnd - soak.RssAt1);
    std::printf("| modbus-sim RSS at 1 min / at the end | %ld kB / %ld kB |\n", soak.SimRssAt1, soak.SimRssAtEnd);
    std::printf("| longest poll cycle (between completions of one model) | %lld ms (%s) |\n", (long long)longest,
                qPrintable(who));
    std::printf("| longest checking transaction | %lld ms |\n", (long long)soak.CheckerLongestMs);
    std::printf("| models without a completion for %lld s | %ld |\n", (long long)TSoak::StallMs / 1000, soak.Stalls);
    for (const TModelWatch &w : soak.Watches)
        std::printf("| - %s | %ld completions, longest cycle %lld ms |\n", qPrintable(w.Name), w.Done,
                    (long long)w.LongestCycleMs);
    std::fflush(stdout);
    // Relies on the named replies lying between srNone and srNormalReply; a value outside that
    // range fails the run.
    bool unnamed = false;
    for (const auto &[reply, n] : soak.Outcomes)
        unnamed = unnamed || reply < srNone || reply > srNormalReply;
    // Time-outs, invalid frames and exception replies do not fail the run, as the line and
    // stations are made to cause them. Wrong values, stalls, double completions, unnamed outcomes
    // and a lost line or child do.
    return fatal || unnamed || soak.WrongValues || soak.Stalls || soak.DuplicateCompletions ? 1 : 0;
}
