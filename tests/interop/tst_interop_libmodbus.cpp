// Our client against an independent RTU server built on libmodbus, over serial-bus lines: every
// read and write, exception replies, silence from a wrong station, echo on a 2-wire line,
// broadcast and bus monitoring; and the rodevad program against the same server.

#include "InteropSupport.h"
#include "TestSupport.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"

#include <QElapsedTimer>
#include <QtTest>

struct TResult
{
    TTransactionInfo Info;
    TBitValues Bits;
    TRegValues Regs;
    int Count = 0;
    QByteArray Data;
};

// A libmodbus server at station 1 on one end of a serial-bus line, our connection on the other.
struct TLibmodbusLine
{
    TBusLine Line;
    TChild Server;
    TModbusConnection Conn;
    TModbusClient Client;
    QList<TResult> Results;

    bool Start(const QStringList &busOptions = {"-b", "0"}, const QString &clientEndpoint = QStringLiteral("client"),
               const QStringList &extraEndpoints = {})
    {
        if (!Line.Start(QStringList{"server", clientEndpoint} + extraEndpoints, busOptions)) {
            qWarning() << Line.Bus().Error();
            return false;
        }
        if (!Server.StartReady(ProgramPath("libmodbus-peer"), {"server", Line.Path("server")})) {
            qWarning() << Server.Error();
            return false;
        }
        Conn.SetPort(Line.Path(clientEndpoint.section(':', 0, 0)));
        Conn.SetParity(psNone);
        Conn.SetMinimumSilentInterval(5);
        Conn.SetReceiveTimeout(1500); // libmodbus answers some exceptions only after 500 ms
        Conn.SetFrameEndByLength(InteropFrameEndByLength());
        Client.SetConnection(&Conn);
        auto done = [this](const TTransactionInfo &i) {
            TResult r;
            r.Info = i;
            return r;
        };
        Client.OnCoilsRead = Client.OnDiscreteInputsRead = Client.OnMultipleCoilsWrite =
            [=, this](TModbusClient *, const TTransactionInfo &i, Word, Word, const TBitValues &v) {
                TResult r = done(i);
                r.Bits = v;
                Results << r;
            };
        Client.OnHoldingRegistersRead = Client.OnInputRegistersRead = Client.OnMultipleRegistersWrite =
            [=, this](TModbusClient *, const TTransactionInfo &i, Word, Word, const TRegValues &v) {
                TResult r = done(i);
                r.Regs = v;
                Results << r;
            };
        Client.OnSingleCoilWrite = [=, this](TModbusClient *, const TTransactionInfo &i, Word, bool) { Results << done(i); };
        Client.OnSingleRegisterWrite = [=, this](TModbusClient *, const TTransactionInfo &i, Word, Word) { Results << done(i); };
        Client.OnSingleRegisterMaskWrite = [=, this](TModbusClient *, const TTransactionInfo &i, Word, Word, Word) {
            Results << done(i);
        };
        Client.OnMultipleRegistersReadWrite = [=, this](TModbusClient *, const TTransactionInfo &i, Word, Word,
                                                        const TRegValues &v, Word, Word, const TRegValues &) {
            TResult r = done(i);
            r.Regs = v;
            Results << r;
        };
        Client.OnServerIdentificationReport = [=, this](TModbusClient *, const TTransactionInfo &i, int count,
                                                        const TServerIdentificationData &d) {
            TResult r = done(i);
            r.Count = count;
            r.Data = d;
            Results << r;
        };
        Client.OnDiagnostics = [=, this](TModbusClient *, const TTransactionInfo &i, TDiagnosticAction, Word) { Results << done(i); };
        Conn.Open();
        return Conn.Active();
    }

    // Issues one request and waits for its event.
    TResult Do(const std::function<void()> &request, int timeoutMs = 5000)
    {
        const int before = Results.size();
        request();
        if (!WaitFor([&] { return Results.size() > before; }, timeoutMs))
            return TResult();
        return Results.last();
    }
};

static TBitValues Pattern(int start, int count, int modulo, int remainder)
{
    TBitValues v;
    for (int i = start; i < start + count; ++i)
        v << (i % modulo == remainder);
    return v;
}

class TestInteropLibmodbus : public QObject
{
    Q_OBJECT
private slots:
    void reads()
    {
        TLibmodbusLine l;
        QVERIFY(l.Start());
        TResult r = l.Do([&] { l.Client.ReadCoils(0, 10); });
        QCOMPARE(r.Info.Reply, srNormalReply);
        QCOMPARE(r.Bits, Pattern(0, 10, 3, 0));
        r = l.Do([&] { l.Client.ReadCoils(7, 19); });
        QCOMPARE(r.Bits, Pattern(7, 19, 3, 0));
        r = l.Do([&] { l.Client.ReadDiscreteInputs(3, 9); });
        QCOMPARE(r.Info.Reply, srNormalReply);
        QCOMPARE(r.Bits, Pattern(3, 9, 2, 1));
        r = l.Do([&] { l.Client.ReadHoldingRegisters(0, 10); });
        QCOMPARE(r.Info.Reply, srNormalReply);
        QCOMPARE(r.Regs, TRegValues({1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009}));
        r = l.Do([&] { l.Client.ReadHoldingRegisters(0, 100); });
        QCOMPARE(r.Regs.size(), 100);
        QCOMPARE(r.Regs.last(), Word(1099));
        r = l.Do([&] { l.Client.ReadInputRegisters(98, 2); });
        QCOMPARE(r.Info.Reply, srNormalReply);
        QCOMPARE(r.Regs, TRegValues({2098, 2099}));
        r = l.Do([&] { l.Client.ReportServerID(); });
        QCOMPARE(r.Info.Reply, srNormalReply);
        QVERIFY(r.Count >= 2);
        QVERIFY2(r.Data.contains("LMB"), r.Data.constData()); // libmodbus names itself
    }

    void writes()
    {
        TLibmodbusLine l;
        QVERIFY(l.Start());
        QCOMPARE(l.Do([&] { l.Client.WriteSingleCoil(1, true); }).Info.Reply, srNormalReply);
        QCOMPARE(l.Do([&] { l.Client.ReadCoils(0, 3); }).Bits, TBitValues({true, true, false}));
        QCOMPARE(l.Do([&] { l.Client.WriteSingleRegister(5, 0xBEEF); }).Info.Reply, srNormalReply);
        QCOMPARE(l.Do([&] { l.Client.ReadHoldingRegisters(5, 1); }).Regs, TRegValues({0xBEEF}));
        const TBitValues bits = {true, false, true, true, false, false, true, true, true, false, true};
        QCOMPARE(l.Do([&] { l.Client.WriteMultipleCoils(20, bits); }).Info.Reply, srNormalReply);
        QCOMPARE(l.Do([&] { l.Client.ReadCoils(20, 11); }).Bits, bits);
        QCOMPARE(l.Do([&] { l.Client.WriteMultipleRegisters(10, {1, 2, 3, 65535}); }).Info.Reply, srNormalReply);
        QCOMPARE(l.Do([&] { l.Client.ReadHoldingRegisters(10, 4); }).Regs, TRegValues({1, 2, 3, 65535}));
        // (v AND and) OR (or AND NOT and)
        QCOMPARE(l.Do([&] { l.Client.MaskWriteSingleRegister(12, 0x00F2, 0x0025); }).Info.Reply, srNormalReply);
        QCOMPARE(l.Do([&] { l.Client.ReadHoldingRegisters(12, 1); }).Regs, TRegValues({Word((3 & 0xF2) | (0x25 & ~0xF2))}));
        // Read/write multiple: the write happens first, the read sees it.
        TResult r = l.Do([&] { l.Client.ReadWriteMultipleRegisters(30, 3, 31, {777, 888}); });
        QCOMPARE(r.Info.Reply, srNormalReply);
        QCOMPARE(r.Regs, TRegValues({1030, 777, 888}));
    }

    void exceptions()
    {
        TLibmodbusLine l;
        QVERIFY(l.Start());
        TResult r = l.Do([&] { l.Client.ReadHoldingRegisters(200, 1); });
        QCOMPARE(r.Info.Reply, srExceptionReply);
        QCOMPARE(r.Info.Exception, seIllegalDataAddress);
        QCOMPARE(r.Info.ExceptionCode, Byte(2));
        QCOMPARE(r.Regs, TRegValues({0}));
        r = l.Do([&] { l.Client.WriteSingleRegister(100, 1); });
        QCOMPARE(r.Info.Reply, srExceptionReply);
        QCOMPARE(r.Info.ExceptionCode, Byte(2));
        r = l.Do([&] { l.Client.ReadCoils(95, 10); });
        QCOMPARE(r.Info.Reply, srExceptionReply);
        QCOMPARE(r.Info.Exception, seIllegalDataAddress);
        QCOMPARE(l.Client.ExceptionCodeToStr(r.Info.ExceptionCode), QStringLiteral("Illegal data address"));
        // A function libmodbus does not know (but can frame): an illegal function, after its
        // 500 ms pause.
        QList<TTransactionInfo> custom;
        l.Client.OnCustomTransactionComplete = [&](TModbusClient *, TModbusTransaction *t, Byte) { custom << t->Info; };
        l.Client.InitCustomTransaction(0x0C, QByteArray(), false); // get comm event log
        QVERIFY(WaitFor([&] { return custom.size() == 1; }));
        QCOMPARE(custom[0].Reply, srExceptionReply);
        QCOMPARE(custom[0].Exception, seIllegalCommand);
    }

    // A wrong station stays silent: srNone after MaxRetries receive time-outs.  (libmodbus then
    // takes the next frame for that station's reply and drops it, so this line is not reused.)
    void silence()
    {
        TLibmodbusLine l;
        QVERIFY(l.Start());
        l.Conn.SetReceiveTimeout(150);
        l.Conn.SetMaxRetries(3);
        l.Client.SetServerAddress(2);
        QElapsedTimer t;
        t.start();
        const TResult r = l.Do([&] { l.Client.ReadHoldingRegisters(0, 10); });
        QCOMPARE(r.Info.Reply, srNone);
        QCOMPARE(r.Info.Retries, 3u);
        QVERIFY2(t.elapsed() >= 3 * 150 - 5, qPrintable(QString::number(t.elapsed())));
    }

    // Many transactions back to back on an unpaced line: every one answered.
    void backToBack()
    {
        TLibmodbusLine l;
        QVERIFY(l.Start());
        l.Conn.SetMinimumSilentInterval(10);
        int normal = 0, done = 0;
        QStringList others;
        l.Client.OnTransactionProcessed = [&](TModbusClient *c, const TTransactionInfo &i, Byte, bool) {
            normal += i.Reply == srNormalReply;
            if (i.Reply != srNormalReply)
                others << QString::fromLatin1(ServerReplyName(i.Reply));
            if (++done < 100)
                c->ReadHoldingRegisters(Word(done % 90), 10);
        };
        l.Client.ReadHoldingRegisters(0, 10);
        QVERIFY(WaitFor([&] { return done == 100; }, 60000));
        QVERIFY2(normal == 100, qPrintable(others.join(' ')));
    }

    // A 2-wire line at 9600: the client hears its own request before the reply.
    void echoLine()
    {
        TLibmodbusLine l;
        QVERIFY(l.Start({"-b", "9600"}, QStringLiteral("client:echo")));
        l.Conn.SetBaudRate(br9600);
        l.Conn.SetMinimumSilentInterval(20);
        l.Conn.SetEchoQueryBeforeReply(true);
        TResult r = l.Do([&] { l.Client.ReadHoldingRegisters(0, 10); });
        QCOMPARE(r.Info.Reply, srNormalReply);
        QCOMPARE(r.Regs.value(9), Word(1009));
        r = l.Do([&] { l.Client.WriteSingleRegister(3, 33); });
        QCOMPARE(r.Info.Reply, srNormalReply);
        // Without the setting the echo spoils every reply: taken with the reply it fails the
        // check, taken alone (a slow server) it is a request, not a reply.
        l.Conn.SetEchoQueryBeforeReply(false);
        r = l.Do([&] { l.Client.ReadHoldingRegisters(0, 10); });
        QVERIFY2(r.Info.Reply == srInvalidFrame || r.Info.Reply == srUnmatchedReply, ServerReplyName(r.Info.Reply));
    }

    // On a paced line a broadcast write reaches the server, fires no event, and a monitor on a
    // third port sees every frame.  libmodbus answers the moment a request is complete, with no
    // silent interval before its reply; the line's latency stands in for a device's turnaround
    // so that a monitor can tell request and reply apart.
    void broadcastAndMonitor()
    {
        TLibmodbusLine l;
        QVERIFY(l.Start({"-b", "19200", "--latency", "60"}, QStringLiteral("client"), {"monitor"}));
        TModbusConnection monitor;
        monitor.SetPort(l.Line.Path("monitor"));
        monitor.SetParity(psNone);
        monitor.SetConnectionMode(cmMonitor);
        monitor.SetMinimumSilentInterval(20);
        QStringList captured;
        monitor.OnInspectCapturedFrame = [&](TModbusConnection *, Byte a, Byte f, const TFrameData &d) {
            captured << QStringLiteral("%1 %2 %3").arg(a).arg(f).arg(QString::fromLatin1(d.toHex()));
        };
        monitor.Open();
        l.Conn.SetMinimumSilentInterval(20);
        l.Conn.SetTurnaroundDelay(50);
        int processed = 0;
        l.Client.OnTransactionProcessed = [&](TModbusClient *, const TTransactionInfo &, Byte, bool) { ++processed; };
        l.Conn.WriteSingleRegister(7, 4242);
        const TResult r = l.Do([&] { l.Client.ReadHoldingRegisters(7, 1); });
        QCOMPARE(r.Info.Reply, srNormalReply);
        QCOMPARE(r.Regs, TRegValues({4242}));
        QCOMPARE(processed, 1);
        QVERIFY(WaitFor([&] { return captured.size() >= 3; }));
        QCOMPARE(captured, QStringList({"0 6 00071092", "1 3 00070001", "1 3 021092"}));
    }

    void rodevadProgram()
    {
        TLibmodbusLine l;
        QVERIFY(l.Line.Start({"server", "client"}, {"-b", "0"}));
        QVERIFY(l.Server.StartReady(ProgramPath("libmodbus-peer"), {"server", l.Line.Path("server")}));
        const QString rodevad = ProgramPath("rodevad");
        QProcess p;
        p.start(rodevad, RodevadFrameEndArgs() + QStringList{"-P", "none", l.Line.Path("client"), "read-holding", "0", "10"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QStringList expected;
        for (int i = 0; i < 10; ++i)
            expected << QStringLiteral("[%1]:\t%2").arg(i).arg(1000 + i);
        QCOMPARE(QString::fromLatin1(p.readAllStandardOutput()).trimmed(), expected.join('\n'));

        p.start(rodevad, RodevadFrameEndArgs() + QStringList{"-P", "none", "-n", "20", "-q", l.Line.Path("client"), "read-holding", "0", "10"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        const QString summary = QString::fromLatin1(p.readAllStandardOutput());
        QVERIFY2(summary.contains("--- 20 transactions") && summary.contains("srNormalReply: 20") &&
                     summary.contains("latency: mean") && summary.contains("tx/s"),
                 qPrintable(summary));

        p.start(rodevad, RodevadFrameEndArgs() + QStringList{"-P", "none", "-a", "9", "-o", "150", "-r", "2", l.Line.Path("client"), "read-holding", "0", "10"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardOutput().contains("no reply within 150 ms (srNone, 2 attempts)"));

        p.start(rodevad, RodevadFrameEndArgs() + QStringList{"-P", "none", l.Line.Path("client"), "read-holding", "0", "126"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        QCOMPARE(p.readAllStandardError().trimmed(), QByteArray("rodevad: Register count must be between 1 and 125"));

        p.start(rodevad, {l.Line.Path("nothing-here"), "read-holding", "0", "1"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 3);
        QVERIFY(p.readAllStandardError().startsWith("rodevad: Could not open serial port"));
    }

    // The line goes away under a poll loop (the bus ends, the port hangs up): rodevad says so,
    // prints the summary of what it did and ends with the port's code, instead of waiting for a
    // completion that will never come.
    void rodevadEndsWhenTheLineFails()
    {
        TLibmodbusLine l;
        QVERIFY(l.Start({"-b", "19200", "--latency", "10"}));
        l.Conn.Close(); // the test's own connection stays out of the way
        QProcess p;
        p.start(ProgramPath("rodevad"), RodevadFrameEndArgs() + QStringList{"-P", "none", "-b", "19200", "-n", "0", "-l", "5", "-q", l.Line.Path("client"),
                                         "read-holding", "0", "10"});
        QVERIFY(p.waitForStarted());
        QTest::qWait(500); // a few transactions
        l.Line.Bus().Stop();
        QVERIFY2(WaitFor([&] { return p.state() == QProcess::NotRunning; }, 10000), "rodevad still polls a dead line");
        QCOMPARE(p.exitCode(), 3);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains("rodevad: the line failed: "), qPrintable(err));
        QVERIFY(p.readAllStandardOutput().contains(" transactions in "));
    }

    void rodevadMonitor()
    {
        TLibmodbusLine l;
        QVERIFY(l.Start({"-b", "19200", "--latency", "60"}, QStringLiteral("client"), {"monitor"}));
        QProcess mon;
        mon.start(ProgramPath("rodevad"), {"-P", "none", "-n", "2", "--min-silent", "20", l.Line.Path("monitor"), "monitor"});
        QVERIFY(mon.waitForStarted());
        // It says so once its port is open.
        QByteArray said;
        QVERIFY(WaitFor([&] {
            mon.waitForReadyRead(10);
            said += mon.readAllStandardError();
            return said.contains("monitoring");
        }, 10000));
        l.Conn.SetMinimumSilentInterval(20);
        QCOMPARE(l.Do([&] { l.Client.ReadHoldingRegisters(2, 1); }).Info.Reply, srNormalReply);
        // (It may have ended already while the client's reply was awaited.)
        if (mon.state() != QProcess::NotRunning && !mon.waitForFinished(5000)) {
            mon.terminate();
            mon.waitForFinished(3000);
            QFAIL(qPrintable(QStringLiteral("the monitor printed only: ") + QString::fromLatin1(mon.readAllStandardOutput())));
        }
        QCOMPARE(mon.exitCode(), 0);
        const QStringList lines = QString::fromLatin1(mon.readAllStandardOutput()).trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].endsWith("station 1  function 3 (read holding registers)  data: 00 02 00 01"), qPrintable(lines[0]));
        QVERIFY2(lines[1].endsWith("station 1  function 3 (read holding registers)  data: 02 03 ea"), qPrintable(lines[1]));
    }
};

QTEST_GUILESS_MAIN(TestInteropLibmodbus)
#include "tst_interop_libmodbus.moc"
