// modbus-sim as a program: the accessories the workstation talks to, read and written with
// rodevad as the workstation will; its options, start-up failures, control channel (stdin and
// FIFO), journal and orderly end.

#include "ModbusSimProcess.h"
#include "TestSupport.h"

#include <QtTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Code stays -1 unless the program ended by itself within its time, so a comparison with 0, 1 or
// another exit code also fails for a crash or a timeout.
struct TRun
{
    int Code = -1;
    QString Out;
    QString Err;
};

// Runs one of the built programs to its end and collects both output streams. It blocks for up to
// timeoutMs, so it suits short commands; a simulator that has to keep serving is started in
// another way.
static TRun Program(const QString &name, const QStringList &args, int timeoutMs = 15000)
{
    QProcess p;
    p.start(BinDir() + QLatin1Char('/') + name, args);
    TRun r;
    if (!p.waitForFinished(timeoutMs)) {
        // kill() only sends the signal. The second wait lets the child be reaped before p is
        // destroyed, since a QProcess must not go out of scope with its process still running.
        p.kill();
        p.waitForFinished();
        r.Err = QStringLiteral("did not finish");
        return r;
    }
    // exitCode() means something only after a normal exit, so a crash is mapped to -1.
    r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// rodevad on the simulator's line, as the workstation's accessory line is set up there: 8N1.
static TRun Rodevad(const TModbusSimProcess &sim, int station, const QStringList &command)
{
    // The options come first, then the line, then the command, so a command can carry its own
    // trailing arguments, such as the "-x" used below.
    return Program(QStringLiteral("rodevad"),
                   QStringList{"-P", "none", "-o", "2000", "-a", QString::number(station), sim.Link()} + command);
}

// The registers rodevad printed ("[N]:\tV" lines).
static QMap<int, int> Registers(const TRun &r)
{
    // A register that was not printed is absent from the map. Callers pass -1 as the default where
    // 0 is a possible reading, so that a failed read cannot pass for a zero.
    QMap<int, int> regs;
    // MultilineOption makes ^ and $ match at each line; without it the pattern would have to match
    // the whole output, and a reply of two registers would give none.
    static const QRegularExpression line(QStringLiteral("^\\[(\\d+)\\]:\\t(\\S+)$"), QRegularExpression::MultilineOption);
    auto it = line.globalMatch(r.Out);
    while (it.hasNext()) {
        const auto m = it.next();
        bool ok = false;
        // Base 0 takes the base from the prefix, so "0x41A0" and "16800" both give 16800.
        regs.insert(m.captured(1).toInt(), m.captured(2).toInt(&ok, 0));
    }
    return regs;
}

// Joins two registers into an IEEE single. For example 0x41A0 and 0 give the bits 0x41A00000:
// exponent 131 - 127 = 4 and mantissa 1.25, so 1.25 * 16 = 20.0.
static float SingleOf(int high, int low)
{
    const quint32 bits = (quint32(high) << 16) | quint32(low);
    float f;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Each slot makes its own temporary directory and processes, so none depends on what another left
// behind. Within a slot the order matters: later checks build on earlier writes and on simulated
// time.
class TestModbusSimProgram : public QObject
{
    Q_OBJECT
private slots:
    // The reads the workstation makes of its calibration kit and sample MFC, and the writes of
    // its initialisation, set points, counter and keypad handshake.
    void accessories()
    {
        // Declared before sim so that it is destroyed after it: the directory must outlast the
        // process that works in it.
        QTemporaryDir dir;
        TModbusSimProcess sim(dir.path());
        // The test moves simulated time itself with "advance", so the readings must not depend on
        // how long the rodevad runs take.
        QVERIFY2(sim.Start({"--profile", "accessories", "--frozen"}), qPrintable(sim.Error()));
        QCOMPARE(sim.Control(QStringLiteral("devices")), QStringLiteral("ok 10:mfc 11:mfc 12:mfc-sample 20:cal3300"));

        // Full scales: IEEE singles, the high word in register 33128.
        for (const auto &[station, high, value] : {std::tuple{10, 0x41A0, 20.0f}, std::tuple{11, 0x41A0, 20.0f},
                                                   std::tuple{12, 0x3F80, 1.0f}}) {
            const TRun r = Rodevad(sim, station, {"read-holding", "33128", "2", "-x"});
            QVERIFY2(r.Code == 0, qPrintable(r.Out + r.Err));
            const QMap<int, int> regs = Registers(r);
            // The words are checked before they are joined. QCOMPARE leaves the slot on a
            // mismatch, so SingleOf below sees only registers that were really read.
            QCOMPARE(regs.value(33128, -1), high);
            QCOMPARE(regs.value(33129, -1), 0);
            QCOMPARE(SingleOf(regs[33128], regs[33129]), value);
        }
        // The sample MFC's initialisation, set point and counter.
        QCOMPARE(Rodevad(sim, 12, {"write-register", "3336", "1"}).Code, 0);
        QCOMPARE(Rodevad(sim, 12, {"write-register", "3330", "9"}).Code, 0);
        // Flow registers count 32000 for full scale: 0.2 / 1.0 * 32000 = 6400.
        QCOMPARE(Rodevad(sim, 12, {"write-register", "33", "6400"}).Code, 0); // 0.2 of a 1.0 full scale
        QCOMPARE(Registers(Rodevad(sim, 12, {"read-holding", "33", "1"})).value(33), 6400);
        QCOMPARE(sim.Control(QStringLiteral("advance 10")), QStringLiteral("ok"));
        const int flow = Registers(Rodevad(sim, 12, {"read-holding", "32", "1"})).value(32, -1);
        // 60 counts of 32000 are about 0.2 % of full scale. A failed read gives -1, which is far
        // outside.
        QVERIFY2(std::abs(flow - 6400) < 60, qPrintable(QString::number(flow)));
        // The counter is cleared only after the flow has settled; otherwise the rise to the set
        // point would be missing from the volume checked below.
        QCOMPARE(Rodevad(sim, 12, {"write-register", "3329", "0"}).Code, 0);
        QCOMPARE(Registers(Rodevad(sim, 12, {"read-holding", "3329", "1"})).value(3329, -1), 0);
        QCOMPARE(sim.Control(QStringLiteral("advance 60")), QStringLiteral("ok")); // 0.2 l/min for a minute
        const int ml = Registers(Rodevad(sim, 12, {"read-holding", "3329", "1"})).value(3329, -1);
        // 0.2 l/min over 60 s is 0.2 l, that is 200 ml, as the register counts millilitres.
        QVERIFY2(std::abs(ml - 200) <= 3, qPrintable(QString::number(ml)));

        // The kit MFCs: slope, set point, measured flow.
        QCOMPARE(Rodevad(sim, 10, {"write-register", "34", "400"}).Code, 0);
        QCOMPARE(Rodevad(sim, 10, {"write-register", "33", "16000"}).Code, 0);
        // 3200 / 32000 of a full scale of 20 is 2.00.
        QCOMPARE(Rodevad(sim, 11, {"write-register", "33", "3200"}).Code, 0);
        sim.Control(QStringLiteral("advance 60"));
        const int rf = Registers(Rodevad(sim, 10, {"read-holding", "32", "1"})).value(32, -1);
        const int df = Registers(Rodevad(sim, 11, {"read-holding", "32", "1"})).value(32, -1);
        QVERIFY2(std::abs(rf - 16000) < 60, qPrintable(QString::number(rf))); // 10.00 of 20
        QVERIFY2(std::abs(df - 3200) < 60, qPrintable(QString::number(df)));

        // The temperature controller: limits, set point, measured value.
        QCOMPARE(Registers(Rodevad(sim, 20, {"read-holding", "148", "1"})).value(148), 600);
        QCOMPARE(Registers(Rodevad(sim, 20, {"read-holding", "150", "1"})).value(150), 300);
        // Registers 148 and 150 can be read singly, but a block that crosses the gap is refused as
        // a whole, so a client has to read the limits separately.
        QVERIFY(Rodevad(sim, 20, {"read-holding", "148", "3"}).Out.contains(QLatin1String("exception 2"))); // 149 is no register
        QCOMPARE(Registers(Rodevad(sim, 20, {"read-holding", "127", "1"})).value(127), 400);
        QCOMPARE(Registers(Rodevad(sim, 20, {"read-holding", "28", "1"})).value(28), 400);
        // A set point outside the keypad handshake is refused...
        const TRun refused = Rodevad(sim, 20, {"write-register", "127", "403"});
        // rodevad exits with 1 on an exception reply and names the exception on its standard
        // output.
        QCOMPARE(refused.Code, 1);
        QVERIFY2(refused.Out.contains(QLatin1String("exception 3")), qPrintable(refused.Out));
        // ... and taken inside it: lock, confirm, write, unlock, confirm.
        for (const auto &[reg, value] : {std::pair{"768", "5"}, std::pair{"5376", "0"}, std::pair{"127", "403"},
                                         std::pair{"768", "6"}, std::pair{"5632", "0"}}) {
            // The order of the pairs is the handshake itself. The same write of 403 was refused
            // just above, so its success here comes from the lock and confirm before it.
            const TRun r = Rodevad(sim, 20, {"write-register", reg, value});
            QVERIFY2(r.Code == 0, qPrintable(QStringLiteral("%1=%2: %3").arg(reg, value, r.Out + r.Err)));
        }
        // Read after the unlock, so the new set point has to outlast the handshake.
        QCOMPARE(Registers(Rodevad(sim, 20, {"read-holding", "127", "1"})).value(127), 403);
        sim.Control(QStringLiteral("advance 900"));
        const int pv = Registers(Rodevad(sim, 20, {"read-holding", "28", "1"})).value(28, -1);
        // The tolerance must stay below the step of 3: a controller still at 400 would be off by 3
        // and fail.
        QVERIFY2(std::abs(pv - 403) <= 2, qPrintable(QString::number(pv)));

        // What the journal says about it.
        const QStringList requests = sim.Requests();
        QVERIFY(requests.contains(QStringLiteral("REQ 12 write-register hr:3329=0 -> normal")));
        QVERIFY(requests.contains(QStringLiteral("REQ 20 write-register hr:127=403 -> exception 3")));
        // "33128x2" is the first register and the count; 16800 is 0x41A0 in decimal.
        QVERIFY(requests.contains(QStringLiteral("REQ 10 read-holding hr:33128x2 -> normal 16800,0")));
        QCOMPARE(sim.Control(QStringLiteral("get 20 setpoint")), QStringLiteral("ok 403"));
        // Only the first 24 characters are compared, because the rest holds the counter reading,
        // which may vary within its tolerance.
        QCOMPARE(sim.Control(QStringLiteral("last 12")).left(24), QStringLiteral("ok REQ 12 read-holding h"));
    }

    // Stations moved and faults from the command line; ASCII.
    void optionsOnTheLine()
    {
        QTemporaryDir dir;
        TModbusSimProcess sim(dir.path());
        // Station 11 moves to 10, which is free only because 10 moves to 30 in the same command
        // line.
        QVERIFY2(sim.Start({"--profile", "accessories", "--address", "10=30", "--address", "11=10", "--fault", "12:silent",
                            "--fault", "20:exception:6", "--mode", "ascii"}),
                 qPrintable(sim.Error()));
        // Like Rodevad, but with "-m ascii": client and simulator must use the same framing to
        // understand each other.
        auto ascii = [&](int station, const QStringList &cmd) {
            return Program(QStringLiteral("rodevad"), QStringList{"-P", "none", "-m", "ascii", "-o", "300", "-a",
                                                                  QString::number(station), sim.Link()} + cmd);
        };
        QCOMPARE(Registers(ascii(30, {"read-holding", "33128", "2"})).value(33128), 0x41A0);
        QCOMPARE(Registers(ascii(10, {"read-holding", "33128", "2"})).value(33128), 0x41A0);
        const TRun silent = ascii(12, {"read-holding", "32", "1"});
        QCOMPARE(silent.Code, 1);
        QVERIFY2(silent.Out.contains(QLatin1String("no reply")), qPrintable(silent.Out));
        const TRun busy = ascii(20, {"read-holding", "28", "1"});
        QVERIFY2(busy.Out.contains(QLatin1String("exception 6")), qPrintable(busy.Out));
        QCOMPARE(sim.Control(QStringLiteral("fault 12 none")), QStringLiteral("ok none"));
        QCOMPARE(ascii(12, {"read-holding", "32", "1"}).Code, 0);
        // The count takes in the request that got no answer as well as the one after the fault was
        // cleared, so silence hides the reply, not the request.
        QCOMPARE(sim.Control(QStringLiteral("requests 12")), QStringLiteral("ok 2"));
    }

    void startFailures_data()
    {
        // LINK and FILE in args are placeholders, as the temporary directory exists only once a
        // row runs. Code 2 goes with a command line that cannot be accepted, 3 with a line that
        // cannot be set up.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no line") << QStringList{"--profile", "bank"} << 2 << "give either --link PATH or --port PATH";
        QTest::newRow("no devices") << QStringList{"--link", "LINK"} << 2 << "no devices";
        QTest::newRow("unknown profile") << QStringList{"--link", "LINK", "--profile", "lab"} << 2 << "unknown profile \"lab\"";
        QTest::newRow("unknown kind") << QStringList{"--link", "LINK", "--device", "toaster@3"} << 2 << "bad --device toaster@3";
        QTest::newRow("station taken") << QStringList{"--link", "LINK", "--profile", "accessories", "--device", "mfc@10"}
                                       << 2 << "two devices at station 10";
        // The bank profile already has stations 1 and 2, so the move collides.
        QTest::newRow("move onto a device") << QStringList{"--link", "LINK", "--profile", "bank", "--address", "1=2"} << 2
                                            << "two devices at station 2";
        QTest::newRow("fault of nobody") << QStringList{"--link", "LINK", "--profile", "bank", "--fault", "9:silent"} << 2
                                         << "no device at station 9";
        QTest::newRow("unknown fault") << QStringList{"--link", "LINK", "--profile", "bank", "--fault", "1:loud"} << 2
                                       << "unknown fault \"loud\"";
        QTest::newRow("bad mode") << QStringList{"--link", "LINK", "--profile", "bank", "--mode", "tcp"} << 2
                                  << "--mode must be rtu or ascii";
        QTest::newRow("parity on a pty") << QStringList{"--link", "LINK", "--profile", "bank", "--parity", "even"} << 3
                                         << "pseudo-terminals take only 8 data bits without parity";
        QTest::newRow("link is a file") << QStringList{"--link", "FILE", "--profile", "bank"} << 3
                                        << "exists and is not a link";
        QTest::newRow("no such port") << QStringList{"--port", "/nonexistent/tty", "--profile", "bank"} << 3
                                      << "cannot open /nonexistent/tty";
    }
    void startFailures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Taken by reference so that the placeholders are replaced in args itself. Only whole
        // arguments match.
        for (QString &a : args) {
            if (a == QLatin1String("LINK"))
                a = dir.filePath(QStringLiteral("line"));
            if (a == QLatin1String("FILE"))
                a = file.fileName();
        }
        const TRun r = Program(QStringLiteral("modbus-sim"), args);
        QCOMPARE(r.Code, code);
        QVERIFY2(r.Err.contains(message), qPrintable(r.Err));
        // A failed start must leave no link behind, nor print the "ready" that a waiting parent
        // takes as the sign to go on.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("line"))));
        QVERIFY(!r.Out.contains(QLatin1String("ready")));
    }

    // The link exists exactly while the simulator serves; SIGTERM and "quit" end it in order;
    // control commands also come through a FIFO.
    void lifecycle()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("line"));
        const QString fifo = dir.filePath(QStringLiteral("control"));
        QProcess p;
        p.start(BinDir() + QStringLiteral("/modbus-sim"),
                {"--link", link, "--profile", "bank", "--control", fifo, "--journal", dir.filePath(QStringLiteral("j"))});
        QByteArray out;
        // Output may arrive in pieces, so it is gathered until "ready" is there. The link and the
        // FIFO are used only after that.
        QVERIFY(WaitFor([&] {
            out += p.readAllStandardOutput();
            return out.contains("ready\n");
        }));
        QVERIFY2(out.startsWith("modbus-sim: " + link.toUtf8() + " -> /dev/pts/"), out.constData());
        // isSymLink() looks at the link itself and exists() at its target, so together they rule
        // out a dangling link.
        QVERIFY(QFileInfo(link).isSymLink() && QFileInfo::exists(link));
        // With O_NONBLOCK, opening a FIFO for writing fails at once if nobody reads it, instead of
        // hanging the test. Success therefore shows that the simulator is listening.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        // Both commands go in one write of 8 + 11 = 19 bytes, so the simulator has to split them
        // at the newlines.
        QVERIFY(::write(fd, "devices\nget 2 hr:7\n", 19) == 19);
        ::close(fd);
        // Drops the start-up lines so that the comparison below covers just the two replies, which
        // come on standard output although the commands came through the FIFO.
        out.clear();
        QVERIFY(WaitFor([&] {
            out += p.readAllStandardOutput();
            return out.count('\n') >= 2;
        }));
        QCOMPARE(out, QByteArray("ok 1:bank 2:bank\nok 1007\n"));
        // A client may come and go: the line stays up.
        for (int i = 0; i < 2; ++i) {
            // Each run opens and closes the terminal, so the second pass shows that the line
            // survives a client hanging up.
            const TRun r = Program(QStringLiteral("rodevad"), {"-P", "none", "-a", "2", link, "read-holding", "7", "1"});
            QCOMPARE(r.Out, QStringLiteral("[7]:\t1007\n"));
        }
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 0);
        // exists() alone would also be false for a leftover link whose terminal is gone;
        // isSymLink() catches that case.
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
        QVERIFY(!QFileInfo::exists(fifo));
        QFile journal(dir.filePath(QStringLiteral("j")));
        // Read only after the process has ended, so that the journal is complete and STOP can be
        // expected last.
        QVERIFY(journal.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(journal.readAll());
        QVERIFY2(text.contains(QLatin1String(" CTL devices -> ok 1:bank 2:bank\n")), qPrintable(text));
        QVERIFY(text.contains(QLatin1String(" REQ 2 read-holding hr:7x1 -> normal 1007\n")));
        QVERIFY(text.trimmed().endsWith(QLatin1String("STOP")));

        // "quit" on stdin.
        TModbusSimProcess sim(dir.path());
        QVERIFY2(sim.Start({"--profile", "bank"}), qPrintable(sim.Error()));
        // The reply has to arrive before the process goes, so "quit" is answered first and the
        // exit is awaited separately.
        QCOMPARE(sim.Control(QStringLiteral("quit")), QStringLiteral("ok"));
        QVERIFY(WaitFor([&] { return !sim.Running(); }));
        QCOMPARE(sim.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.Process().exitCode(), 0);
        QVERIFY(!QFileInfo::exists(sim.Link()));
    }

    void help()
    {
        const TRun h = Program(QStringLiteral("modbus-sim"), {"--help"});
        QCOMPARE(h.Code, 0);
        // Spot checks of the help text: options, a control command, the journal's line format and
        // the start-up word.
        for (const char *word : {"--profile", "--fault", "--control", "--journal", "--time-scale", "describe ST",
                                 "REQ <station> <request> -> <outcome>", "ready"})
            QVERIFY2(h.Out.contains(QLatin1String(word)), word);
        const TRun l = Program(QStringLiteral("modbus-sim"), {"--list"});
        QCOMPARE(l.Code, 0);
        QVERIFY(l.Out.contains(QLatin1String("capacity hr:33128-33129 f32 ro = 20")));
        QVERIFY(l.Out.contains(QLatin1String("  247 tarvek")));
    }
};

// The guiless main needs no display, and QProcess gets the application object it works with. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestModbusSimProgram)
#include "tst_modbus_sim_program.moc"
