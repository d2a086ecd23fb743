// The workstation's PLC link as a Modbus RTU server against three independent clients: pymodbus,
// libmodbus (libmodbus-peer's request mode) and mbpoll, over a serial-bus line at 19200 8N1.
// The same steps and the same expected answers for each: the series registers and the alarm
// register as the workstation updates them, the items of every table, writes within and outside
// the limits, read-only items, holes, and an unsupported function.

#include "InteropSupport.h"
#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "platform/core/ScriptedPrompts.h"
#include "workstation/core/PlcLink.h"
#include "workstation/core/WorkstationState.h"

#include "modbus/ModbusConnection.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

TServerItem Item(const QString &name, TItemKind kind, quint16 addr, quint16 value, bool writeable, quint16 min = 0,
                 quint16 max = 65535)
{
    TServerItem i = TServerItem::New(kind);
    i.TagName = name;
    i.Addr = addr;
    i.Value = value;
    i.Writeable = writeable;
    i.MinValue = min;
    i.MaxValue = max;
    return i;
}

// The fixture's map: coil 7 on and read-only, coil 8 writable, discrete input 2 on, holding
// 1..4, 5 (writable 0..50) and 31, input register 10 = 1234.
QList<TServerItem> FixtureMap()
{
    return {Item("Relay", ikCoil, 7, 1, false),         Item("Purge", ikCoil, 8, 0, true),
            Item("Door", ikDiscreteInput, 2, 1, false), Item("S1 High", ikHoldingRegister, 1, 0, false),
            Item("S1 Low", ikHoldingRegister, 2, 0, false), Item("S2 High", ikHoldingRegister, 3, 0, false),
            Item("S2 Low", ikHoldingRegister, 4, 0, false), Item("Setpoint", ikHoldingRegister, 5, 0, true, 0, 50),
            Item("Alarms", ikHoldingRegister, 31, 0, false), Item("Count", ikInputRegister, 10, 1234, false)};
}

// The mbpoll form of a step, and its answer in the steps' words.
QString MbpollStep(const QString &program, const QString &port, const QString &step)
{
    const QStringList s = step.split(':');
    QStringList args{"-m", "rtu", "-b", "19200", "-P", "none", "-0", "-1", "-o", "2", "-a", "1"};
    const QString kind = s[0];
    if (kind == "rc" || kind == "ri" || kind == "rh" || kind == "rir") {
        const QString table = kind == "rc" ? "0" : kind == "ri" ? "1" : kind == "rh" ? "4" : "3";
        args << "-t" << table << "-r" << s[1] << "-c" << s[2] << port;
    } else if (kind == "wc" || kind == "wr") {
        args << "-t" << (kind == "wc" ? "0" : "4") << "-r" << s[1] << port << s[2];
    } else {
        return QStringLiteral("error no such step for mbpoll");
    }
    QProcess p;
    p.start(program, args);
    if (!WaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("error mbpoll hung");
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    for (const auto &[text, code] : {std::pair{"Illegal function", 1}, std::pair{"Illegal data address", 2},
                                     std::pair{"Illegal data value", 3}})
        if (out.contains(QLatin1String(text)))
            return QStringLiteral("exception %1").arg(code);
    if (kind.startsWith('w'))
        return p.exitCode() == 0 ? QStringLiteral("ok") : QStringLiteral("error ") + out.trimmed();
    QStringList values;
    static const QRegularExpression line(QStringLiteral("^\\[(\\d+)\\]:\\s+(\\S+)"), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(out); it.hasNext();)
        values << it.next().captured(2);
    return values.isEmpty() ? QStringLiteral("error ") + out.trimmed() : values.join(',');
}

} // namespace

class TestInteropPlc : public QObject
{
    Q_OBJECT

    struct TFixture
    {
        QTemporaryDir dir;
        TBusLine line;
        TWorkstationState state;
        std::unique_ptr<TPlcLink> link;

        bool Start()
        {
            if (!line.Start({"plc", "peer"}, {"-b", "19200"}))
                return false;
            TIniFile ini(dir.filePath("ovRodEvad.ini"));
            ini.WriteString("ModbusConnection1", "Port", line.Path("plc"));
            ini.WriteInteger("ModbusConnection1", "Parity", 0); // pseudo-terminals: 8N1 only
            TServerItemMap map;
            map.Assign(FixtureMap());
            QFile f(dir.filePath("ServerItems.dat"));
            if (!f.open(QIODevice::WriteOnly) || f.write(map.FileBytes()) != map.FileBytes().size())
                return false;
            f.close();
            link = std::make_unique<TPlcLink>(state, dir.path());
            // The 10 s of the initialisation pass at once on a manual clock.
            TManualClock clock;
            SetClock(&clock);
            try {
                link->MbusInitialise();
            } catch (...) {
            }
            SetClock(nullptr);
            return link->ModbusConnection1->Active();
        }
        QByteArray ItemsFile() const
        {
            QFile f(dir.filePath("ServerItems.dat"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }
        // Runs the peer over the steps (the event loop turns meanwhile: the server's handlers run
        // on it); returns each step's answer.
        QStringList Run(const QString &peer, const QStringList &steps)
        {
            if (peer == "mbpoll") {
                QStringList out;
                for (const QString &s : steps)
                    out << MbpollStep("/usr/bin/mbpoll", line.Path("peer"), s);
                return out;
            }
            QProcess p;
            if (peer == "pymodbus")
                p.start("/usr/bin/python3", QStringList{ScriptPath("pymodbus_requests.py"), line.Path("peer")} + steps);
            else
                p.start(ProgramPath("libmodbus-peer"), QStringList{"request", line.Path("peer")} + steps);
            if (!WaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000)) {
                p.kill();
                p.waitForFinished();
            }
            QHash<QString, QString> answers;
            for (const QString &l : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
                const int colon = l.indexOf(QLatin1String(": "));
                if (colon > 0)
                    answers.insert(l.left(colon), l.mid(colon + 2).trimmed());
            }
            QStringList out;
            for (const QString &s : steps)
                out << answers.value(s, QStringLiteral("no answer: ") + QString::fromUtf8(p.readAllStandardError()));
            return out;
        }
    };

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        QVERIFY2(QFileInfo::exists("/usr/bin/mbpoll"), "mbpoll is missing (scripts/setup installs it)");
    }

    void peers_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::newRow("pymodbus") << "pymodbus";
        QTest::newRow("libmodbus") << "libmodbus";
        QTest::newRow("mbpoll") << "mbpoll";
    }
    void peers()
    {
        QFETCH(QString, peer);
        TScriptedPrompts prompts; // an unexpected message would be a failure of its own
        TPrompts *old = SetPrompts(&prompts);
        TFixture f;
        QVERIFY(f.Start());
        TPlcLink &link = *f.link;

        // The workstation's updates: the series of "Sample 1" and "Sample 2" ("sample 1" is not
        // "Sample 1"), gas 2 absent and a slope outside its limits.
        link.UpdateModbusItems(1.0f, "Sample 1");
        link.UpdateModbusItems(-2.5f, "Sample 2");
        link.UpdateModbusItems(9.0f, "sample 1");
        f.state.PlcGas2Alarm = true;
        link.CheckCalibration(3.0f, 0.5f, 0.999f);
        const QStringList first = {"rh:1:4", "rh:1:2", "rh:31:1", "rc:7:2", "ri:2:1", "rir:10:1"};
        QCOMPARE(f.Run(peer, first), QStringList({"16256,0,49184,0", "16256,0", "34", "1,0", "1", "1234"}));

        // A fit inside the limits leaves gas 2 alone.
        link.CheckCalibration(1.5f, 0.5f, 0.999f);
        QCOMPARE(f.Run(peer, {"rh:31:1"}), QStringList({"2"}));

        // Writes: within the limits (kept, the file not rewritten), outside them, to read-only
        // items, to the alarm register, and reads of holes.
        const QByteArray file = f.ItemsFile();
        QStringList steps = {"wr:5:42", "rh:5:1", "wr:5:70", "wc:7:1", "wc:8:1", "rc:8:1", "wr:31:5", "rh:0:1", "rh:1:6"};
        QStringList want = {"ok", "42", "exception 3", "exception 2", "ok", "1", "exception 2", "exception 2", "exception 2"};
        if (peer == "pymodbus") {
            steps << "diag:0:0";
            want << "exception 1";
        }
        QCOMPARE(f.Run(peer, steps), want);
        QCOMPARE(f.ItemsFile(), file);
        QCOMPARE(link.Map.At(link.Map.Find(ikHoldingRegister, 5)).Value, quint16(42));

        const QString log = link.LogLines().join('\n');
        for (const char *line : {"] RX: 01 03 00 01 00 02 95 CB ", "] TX: 01 03 04 3F 80 00 00 F7 CF ",
                                 "] [Write Request Error] Illegal value (70) for holding register at local server address 5.",
                                 "] [Write Request Error] No writeable coil found at local server address 7.",
                                 "] [Write Request Error] No writeable holding register found at local server address 31.",
                                 "] [Read Request Error] No holding register found at local server address 0.",
                                 "] Modbus connection: Opened [", "] Local server address: 1"})
            QVERIFY2(log.contains(QLatin1String(line)), line);
        QCOMPARE(prompts.Records().size(), 0);
        SetPrompts(old);
    }
};

QTEST_MAIN(TestInteropPlc)
#include "tst_interop_plc.moc"
