// Our server, through modbus-sim, against independent clients: mbpoll (libmodbus, RTU) and
// pymodbus (RTU and ASCII); and a bus monitor of ours that must see, frame for frame, what
// socat's hex dump shows between a libmodbus client and our server on a serial-bus line.

#include "InteropSupport.h"
#include "ModbusSimProcess.h"
#include "TestSupport.h"
#include "modbus/ModbusBuffer.h"

#include <QtTest>

struct TRun
{
    int Code = -1;
    QString Out;
    QString Err;
};

static TRun Run(const QString &program, const QStringList &args, int timeoutMs = 20000)
{
    QProcess p;
    p.start(program, args);
    TRun r;
    if (!p.waitForStarted(5000)) {
        r.Err = QStringLiteral("%1 did not start").arg(program);
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.Err = QStringLiteral("%1 did not finish").arg(program);
        return r;
    }
    r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// mbpoll once, RTU 19200 8N1, protocol addresses (-0); values to write follow the device.
static TRun Mbpoll(const TModbusSimProcess &sim, int station, const QStringList &options, const QStringList &values = {})
{
    return Run(QStringLiteral("/usr/bin/mbpoll"), QStringList{"-m", "rtu", "-b", "19200", "-P", "none", "-0", "-1", "-o", "2",
                                                              "-a", QString::number(station)} +
                                                      options + QStringList{sim.Link()} + values);
}

// The "[N]: value" lines mbpoll printed.
static QStringList Values(const TRun &r)
{
    QStringList out;
    // mbpoll adds the signed reading of a large register: "[32]: 65535 (-1)".
    static const QRegularExpression line(QStringLiteral("^\\[(\\d+)\\]:\\s+(\\S+)( \\(-\\d+\\))?\\s*$"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(r.Out);
    while (it.hasNext()) {
        const auto m = it.next();
        out << m.captured(1) + QLatin1Char('=') + m.captured(2);
    }
    return out;
}

// socat -x: "> date length=N from=A to=B" then the bytes in hex; consecutive chunks in the same
// direction make one frame (the line paces the bytes, so socat reads a frame in pieces).
static QList<QPair<char, QByteArray>> SocatFrames(const QString &dump)
{
    QList<QPair<char, QByteArray>> frames;
    char direction = 0;
    for (const QString &line : dump.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('>')) || line.startsWith(QLatin1Char('<'))) {
            if (!line.contains(QLatin1String("length=")))
                continue;
            const char d = line.at(0).toLatin1();
            if (frames.isEmpty() || d != direction)
                frames.append({d, QByteArray()});
            direction = d;
        } else if (line.startsWith(QLatin1Char(' ')) && !frames.isEmpty() && direction) {
            frames.last().second += QByteArray::fromHex(line.trimmed().toLatin1());
        } else if (line.startsWith(QLatin1String("--"))) {
            continue;
        }
    }
    return frames;
}

class TestInteropModbusSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(QStringLiteral("/usr/bin/mbpoll")), "mbpoll is missing (scripts/setup installs it)");
        QVERIFY2(QFileInfo::exists(QStringLiteral("/usr/bin/socat")), "socat is missing (scripts/setup installs it)");
    }

    // mbpoll reads all four tables, writes coils and holding registers (single and multiple)
    // and reads back what it wrote; holes and unsupported functions get their exceptions.
    void mbpoll()
    {
        QTemporaryDir dir;
        TModbusSimProcess sim(dir.path());
        QVERIFY2(sim.Start({"--profile", "bank"}), qPrintable(sim.Error()));

        QCOMPARE(Values(Mbpoll(sim, 1, {"-t", "0", "-r", "0", "-c", "7"})),
                 QStringList({"0=1", "1=0", "2=0", "3=1", "4=0", "5=0", "6=1"}));
        QCOMPARE(Values(Mbpoll(sim, 1, {"-t", "1", "-r", "110", "-c", "3"})), QStringList({"110=0", "111=1", "112=0"}));
        QCOMPARE(Values(Mbpoll(sim, 2, {"-t", "4", "-r", "0", "-c", "3"})), QStringList({"0=1000", "1=1001", "2=1002"}));
        QCOMPARE(Values(Mbpoll(sim, 2, {"-t", "3", "-r", "197", "-c", "3"})), QStringList({"197=2197", "198=2198", "199=2199"}));

        QCOMPARE(Mbpoll(sim, 1, {"-t", "0", "-r", "1"}, {"1"}).Code, 0);
        QCOMPARE(Mbpoll(sim, 1, {"-t", "0", "-r", "40"}, {"1", "1", "0", "1", "0", "0", "0", "1", "1"}).Code, 0);
        QCOMPARE(Mbpoll(sim, 1, {"-t", "4", "-r", "5"}, {"4321"}).Code, 0);
        QCOMPARE(Mbpoll(sim, 2, {"-t", "4", "-r", "30"}, {"7", "8", "65535"}).Code, 0);
        QCOMPARE(Values(Mbpoll(sim, 1, {"-t", "0", "-r", "0", "-c", "2"})), QStringList({"0=1", "1=1"}));
        QCOMPARE(Values(Mbpoll(sim, 1, {"-t", "0", "-r", "40", "-c", "9"})),
                 QStringList({"40=1", "41=1", "42=0", "43=1", "44=0", "45=0", "46=0", "47=1", "48=1"}));
        QCOMPARE(Values(Mbpoll(sim, 1, {"-t", "4", "-r", "5", "-c", "1"})), QStringList({"5=4321"}));
        QCOMPARE(Values(Mbpoll(sim, 2, {"-t", "4", "-r", "29", "-c", "5"})),
                 QStringList({"29=1029", "30=7", "31=8", "32=65535", "33=1033"}));
        // The server saw single and multiple writes as such.
        const QStringList requests = sim.Requests();
        for (const char *r : {"REQ 1 write-coil co:1=1 -> normal", "REQ 1 write-coils co:40x9=1,1,0,1,0,0,0,1,1 -> normal",
                              "REQ 1 write-register hr:5=4321 -> normal",
                              "REQ 2 write-registers hr:30x3=7,8,65535 -> normal"})
            QVERIFY2(requests.contains(QLatin1String(r)), qPrintable(r + QStringLiteral("\n") + requests.join(QLatin1Char('\n'))));

        // A hole: exception 2.  Report server ID (function 17): exception 1.
        const TRun hole = Mbpoll(sim, 1, {"-t", "4", "-r", "99", "-c", "2"});
        QVERIFY2((hole.Out + hole.Err).contains(QLatin1String("Illegal data address")), qPrintable(hole.Out + hole.Err));
        const TRun id = Mbpoll(sim, 2, {"-u"});
        QVERIFY2((id.Out + id.Err).contains(QLatin1String("Illegal function")), qPrintable(id.Out + id.Err));
        QVERIFY(sim.Requests().contains(QStringLiteral("REQ 2 function-17 (no data) -> exception 1")));
    }

    // The workstation's full scale as mbpoll reads a float with the high word first (-B).
    void mbpollFloat()
    {
        QTemporaryDir dir;
        TModbusSimProcess sim(dir.path());
        QVERIFY2(sim.Start({"--profile", "accessories"}), qPrintable(sim.Error()));
        QCOMPARE(Values(Mbpoll(sim, 11, {"-t", "4:float", "-B", "-r", "33128"})), QStringList({"33128=20"}));
        QCOMPARE(Values(Mbpoll(sim, 12, {"-t", "4:float", "-B", "-r", "33128"})), QStringList({"33128=1"}));
    }

    // pymodbus in RTU and ASCII: the same reads, writes, exceptions and broadcasts.
    void pymodbus_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("rtu") << "rtu";
        QTest::newRow("ascii") << "ascii";
    }
    void pymodbus()
    {
        QFETCH(QString, mode);
        QTemporaryDir dir;
        TModbusSimProcess sim(dir.path());
        QVERIFY2(sim.Start({"--profile", "bank", "--mode", mode}), qPrintable(sim.Error()));
        const TRun r = Run(QStringLiteral("/usr/bin/python3"), {ScriptPath(QStringLiteral("pymodbus_client.py")), sim.Link(), "--mode", mode});
        QVERIFY2(r.Code == 0, qPrintable(r.Out + r.Err));
        const QStringList expected = {
            "read-coils 1 0x10: 1,0,0,1,0,0,1,0,0,1",
            "read-inputs 1 0x10: 0,1,0,1,0,1,0,1,0,1",
            "read-holding 1 0x5: 1000,1001,1002,1003,1004",
            "read-input-registers 2 195x5: 2195,2196,2197,2198,2199",
            "write-coil 1 7=1: ok",
            "read-coils 1 6x3: 1,1,0",
            "write-coils 1 20x9: ok",
            "read-coils 1 20x9: 1,0,1,1,0,0,1,0,1",
            "write-register 1 5=4321: ok",
            "write-registers 1 30x4: ok",
            "read-holding 1 4x2: 1004,4321",
            "read-holding 1 30x4: 1,2,3,65535",
            "read-holding 1 99x2: exception 2",
            "write-register 1 105=1: exception 2",
            "diagnostics 1: exception 1",
            "read-exception-status 2: exception 1",
            "write-register 0 40=777: broadcast",
            "write-registers 0 41x2: broadcast",
            "write-coil 0 61=1: broadcast",
            "read-holding 1 40x3: 777,8,9",
            "read-coils 1 60x2: 1,1",
            "read-holding 2 40x3: 777,8,9",
            "read-coils 2 60x2: 1,1",
        };
        QCOMPARE(r.Out.trimmed().split(QLatin1Char('\n')), expected);
        // Every broadcast was stored by both stations and answered by none.
        const QStringList requests = sim.Requests();
        for (const char *b : {"REQ 0 write-register hr:40=777 -> broadcast (stations 1,2)",
                              "REQ 0 write-registers hr:41x2=8,9 -> broadcast (stations 1,2)",
                              "REQ 0 write-coil co:61=1 -> broadcast (stations 1,2)"})
            QVERIFY2(requests.contains(QLatin1String(b)), qPrintable(requests.join(QLatin1Char('\n'))));
        QCOMPARE(sim.Control(QStringLiteral("get 2 hr:41")), QStringLiteral("ok 8"));
    }

    // A monitor of ours on a serial-bus line sees, frame for frame, the traffic between a
    // libmodbus client and our server that socat's hex dump shows between the client and the
    // line.  The line adds latency before each frame and the monitor's minimum silent interval
    // is below every gap, so back-to-back frames stay apart.
    void monitor()
    {
        TBusLine line;
        QVERIFY2(line.Start({"sim", "tap", "monitor"}, {"-b", "9600", "--latency", "50"}), qPrintable(line.Bus().Error()));
        QTemporaryDir dir;
        TModbusSimProcess sim(dir.path());
        QVERIFY2(sim.Start({"--profile", "bank", "--baud", "9600", "--min-silent", "20", "--port", line.Path("sim")}),
                 qPrintable(sim.Error()));

        QProcess monitor;
        monitor.start(ProgramPath(QStringLiteral("rodevad")), {"-P", "none", "-b", "9600", "--min-silent", "20", "-n", "6",
                                                               line.Path("monitor"), "monitor"});
        QVERIFY(monitor.waitForStarted(5000));
        QVERIFY(WaitFor([&] { return monitor.readAllStandardError().contains("monitoring") || monitor.state() != QProcess::Running; }));
        QCOMPARE(monitor.state(), QProcess::Running);

        const QString client = line.Path(QStringLiteral("client"));
        QProcess socat;
        socat.start(QStringLiteral("/usr/bin/socat"), {"-x", "-d", QStringLiteral("pty,raw,echo=0,link=%1").arg(client),
                                                       QStringLiteral("%1,raw,echo=0").arg(line.Path("tap"))});
        QVERIFY(WaitFor([&] { return QFileInfo::exists(client); }));

        const TRun peer = Run(ProgramPath(QStringLiteral("libmodbus-peer")), {"client", client, "-a", "1", "-b", "9600", "-n", "3"});
        QVERIFY2(peer.Code == 0, qPrintable(peer.Out + peer.Err));
        QVERIFY(monitor.waitForFinished(10000));
        const QString seen = QString::fromUtf8(monitor.readAllStandardOutput());
        socat.terminate();
        QVERIFY(socat.waitForFinished(5000));
        const QString dump = QString::fromUtf8(socat.readAllStandardError());

        const auto frames = SocatFrames(dump);
        QCOMPARE(frames.size(), 6);
        QStringList expected;
        for (int i = 0; i < frames.size(); ++i) {
            const QByteArray &f = frames[i].second;
            QCOMPARE(frames[i].first, i % 2 == 0 ? '>' : '<'); // request from the client, reply from the line
            QVERIFY(f.size() >= 4);
            const QByteArray data = f.mid(2, f.size() - 4); // without address, function and CRC
            expected << QStringLiteral("station %1  function %2 (read holding registers)  data: %3")
                            .arg(int(Byte(f[0])))
                            .arg(int(Byte(f[1])))
                            .arg(QString::fromLatin1(data.toHex(' ')));
        }
        QStringList printed;
        for (const QString &l : seen.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const int at = l.indexOf(QLatin1String("station "));
            printed << (at >= 0 ? l.mid(at) : l);
        }
        QCOMPARE(printed, expected);
        // And they are whole frames of what was asked and answered.
        for (const auto &f : frames) {
            const Byte *b = reinterpret_cast<const Byte *>(f.second.constData());
            const int n = int(f.second.size());
            QCOMPARE(ModbusCRC16(b, n - 2), Word(b[n - 2] | (b[n - 1] << 8)));
        }
        QVERIFY(expected[0].endsWith(QLatin1String("data: 00 00 00 0a")));
        QVERIFY(expected[1].endsWith(QLatin1String("data: 14 03 e8 03 e9 03 ea 03 eb 03 ec 03 ed 03 ee 03 ef 03 f0 03 f1")));
    }
};

QTEST_GUILESS_MAIN(TestInteropModbusSim)
#include "tst_interop_modbus_sim.moc"
