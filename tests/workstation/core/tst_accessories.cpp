// The accessories without windows against modbus-sim's "accessories" profile (kit MFCs at 10 and
// 11, temperature controller at 20, sample MFC at 12) on its pseudo-terminal: the start-up's
// requests in order and what they leave, the poll in turns, the readings and colours, a device
// that stops answering, the kit's set points with the keypad handshake, "Set Flow", the counter,
// a port that refuses the parity, and the waits.  The simulator's journal shows what went out.
// The clock runs five times as fast as real time (the waits of the start-up and the handshake).

#include "ModbusSimProcess.h"
#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "workstation/core/Accessories.h"
#include "workstation/core/WorkstationState.h"
#include "workstation/instrument/DMunit.h"

#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "REQ 12 write-register hr:3336=1 -> normal" -> "12 write-register hr:3336=1".
QStringList Sent(const QStringList &requests)
{
    QStringList out;
    for (const QString &r : requests) {
        if (!r.startsWith("REQ "))
            continue;
        out << r.mid(4).section(" -> ", 0, 0);
    }
    return out;
}

struct TBench
{
    QTemporaryDir dir;
    TModbusSimProcess sim{dir.path()};
    TWorkstationState state;
    TDM dm;
    TAccessories acc{dm, state};
    QHash<int, QString> shown;       // display -> text
    QHash<int, bool> lime;           // display -> colour
    double sampleFlow = -1;
    bool sampleLime = true;
    QList<double> counters;

    bool Start(bool kit, bool mfc, const QStringList &extra = {})
    {
        if (!sim.Start(QStringList{"--profile", "accessories"} + extra))
            return false;
        state.DorlinUsed = kit;
        state.MBusMfcUsed = mfc;
        state.MbusPort = sim.Link();
        state.MbusParity = "None"; // a pseudo-terminal takes no parity
        acc.ApplySettings();
        dm.mbConnection->SetMinimumSilentInterval(10);
        acc.OnReading = [this](TAccessoryDisplay d, const QString &t) { shown[d] = t; };
        acc.OnFlowColour = [this](TAccessoryDisplay d, bool l) { lime[d] = l; };
        acc.OnSampleFlow = [this](double v) {
            sampleFlow = v;
            acc.SampleFlowShown(v); // the widget's update
        };
        acc.OnSampleColour = [this](bool l) { sampleLime = l; };
        acc.OnCounterValue = [this](double c) { counters << c; };
        acc.InitialiseModbus();
        return acc.LineOpen() && acc.A.ModbusPollReady;
    }
    // One dispatcher tick, and the answers to what it asked: the line is quiet again (nothing
    // pending, no completion and no request at the simulator for 150 ms, far above a reply's time
    // on the pseudo-terminal), so nothing of this tick is left over for the next.
    void Tick()
    {
        int done = 0;
        QList<TModbusClient *> clients{dm.mcDorlin1RF, dm.mcDorlin1DF, dm.mcDorlin1TC, dm.mcMfcSF};
        QList<TModbusClient::TTransactionProcessedEvent> saved;
        for (TModbusClient *c : clients) {
            saved << c->OnTransactionProcessed;
            c->OnTransactionProcessed = [&, i = saved.size() - 1](TModbusClient *s, const TTransactionInfo &info, Byte cmd, bool b) {
                if (saved[i])
                    saved[i](s, info, cmd, b);
                ++done;
            };
        }
        acc.DispatcherPoll();
        QElapsedTimer quiet;
        quiet.start();
        int lastDone = -1;
        qsizetype lastSeen = -1;
        WaitFor([&] {
            const qsizetype seen = sim.Requests().size();
            if (done != lastDone || seen != lastSeen || dm.mbConnection->CountPendingTransactions(nullptr) > 0) {
                lastDone = done;
                lastSeen = seen;
                quiet.restart();
            }
            return quiet.hasExpired(150);
        }, 5000);
        for (int i = 0; i < clients.size(); ++i)
            clients[i]->OnTransactionProcessed = saved[i];
    }
};

} // namespace

class TestAccessories : public QObject
{
    Q_OBJECT
    TScaledClock clock{5};

private slots:
    void initTestCase() { SetClock(&clock); }
    void cleanupTestCase() { SetClock(nullptr); }

    void rawSetPoints()
    {
        Word raw = 0;
        QVERIFY(TAccessories::RawSetPoint(0.2, 1.0, raw));
        QCOMPARE(raw, Word(6400));
        QVERIFY(TAccessories::RawSetPoint(2.2, 20.0, raw));
        QCOMPARE(raw, Word(3520));
        QVERIFY(TAccessories::RawSetPoint(99, 20.0, raw));
        QCOMPARE(raw, Word(32000)); // clamped
        QVERIFY(TAccessories::RawSetPoint(-1, 20.0, raw));
        QCOMPARE(raw, Word(0));
        QVERIFY(!TAccessories::RawSetPoint(std::nan(""), 20.0, raw));
        QVERIFY(!TAccessories::RawSetPoint(0.2, 0.0, raw));
    }

    // 100 ms per pending request, of whole seconds at most one.
    void waitForPendingTransactions_data()
    {
        QTest::addColumn<int>("pending");
        QTest::addColumn<qint64>("waited");
        QTest::newRow("12") << 12 << qint64(1200);
        QTest::newRow("25") << 25 << qint64(1500);
    }
    void waitForPendingTransactions()
    {
        QFETCH(int, pending);
        QFETCH(qint64, waited);
        TBench b;
        QVERIFY(b.sim.Start({"--profile", "accessories"}));
        QVERIFY(b.sim.Control("fault 10 silent").startsWith("ok"));
        b.state.MbusPort = b.sim.Link();
        b.state.MbusParity = "None";
        b.acc.ApplySettings();
        b.dm.mbConnection->Open();
        for (int i = 0; i <= pending; ++i)
            b.dm.mcDorlin1RF->ReadHoldingRegisters(32, 1);
        // The first is on the line (its time-out is long), the rest wait.
        QVERIFY(WaitFor([&] { return b.dm.mbConnection->CountPendingTransactions(nullptr) == pending; }));
        TManualClock manual;
        SetClock(&manual);
        b.acc.A.ModbusPollReady = true;
        b.acc.WaitForPendingTransactions();
        SetClock(&clock);
        QCOMPARE(manual.WaitedMs(), waited);
        QVERIFY(!b.acc.A.ModbusPollReady);
        QCOMPARE(b.dm.mbConnection->CountPendingTransactions(nullptr), 0);
    }

    void startUp()
    {
        TBench b;
        QVERIFY2(b.Start(true, true), qPrintable(b.sim.Error()));
        const QStringList want = {"12 write-register hr:3336=1", "12 write-register hr:3330=9", "12 read-holding hr:33128x2",
                                  "12 read-holding hr:33x1",     "10 read-holding hr:33128x2",  "11 read-holding hr:33128x2",
                                  "20 read-holding hr:148x1",    "20 read-holding hr:150x1",    "10 read-holding hr:33x1",
                                  "11 read-holding hr:33x1",     "20 read-holding hr:127x1",    "10 write-register hr:34=400",
                                  "11 write-register hr:34=400"};
        QCOMPARE(Sent(b.sim.Requests()), want);
        QCOMPARE(b.sim.Control("get 12 counter-unit"), QString("ok 9"));
        QCOMPARE(b.sim.Control("get 10 slope"), QString("ok 400"));
        QCOMPARE(b.sim.Control("get 11 slope"), QString("ok 400"));
        QCOMPARE(b.acc.A.RFFullScale, 20.0f);
        QCOMPARE(b.acc.A.SFFullScale, 1.0f);
        QCOMPARE(b.acc.A.TCSetPointMax, 60.0);
        QCOMPARE(b.acc.A.TCSetPointMin, 30.0);
        QCOMPARE(b.acc.A.TCSetPoint, 40.0);
        QCOMPARE(b.acc.A.SFSetPoint, 0.0);
    }

    // Both kinds in use: the kit on one tick, the sample MFC on the next; readings, colours.
    void pollAndReadings()
    {
        TBench b;
        QVERIFY(b.Start(true, true));
        QVERIFY(b.sim.Control("hold 10 flow 16000").startsWith("ok"));
        QVERIFY(b.sim.Control("hold 20 temperature 402").startsWith("ok"));
        QVERIFY(b.sim.Control("hold 11 flow 160").startsWith("ok"));
        QVERIFY(b.sim.Control("hold 12 flow 6400").startsWith("ok"));
        int seen = int(b.sim.Requests().size());
        b.Tick();
        QCOMPARE(Sent(b.sim.Requests().mid(seen)),
                 QStringList({"10 read-holding hr:32x1", "11 read-holding hr:32x1", "20 read-holding hr:28x1"}));
        seen = int(b.sim.Requests().size());
        b.Tick();
        QCOMPARE(Sent(b.sim.Requests().mid(seen)), QStringList({"12 read-holding hr:32x1"}));
        QCOMPARE(b.shown.value(adReservoirFlow), QString("10.00"));
        QCOMPARE(b.shown.value(adTemperature), QString("40.2"));
        QCOMPARE(b.shown.value(adDilutionFlow), QString("0.10"));
        QCOMPARE(TAccessories::FlowText(b.sampleFlow), QString("0.20"));
        QVERIFY(b.sampleLime);
        b.Tick(); // the colours follow the flows read by the kit's last tick
        QCOMPARE(b.lime.value(adDilutionFlow, true), false);
        QCOMPARE(b.lime.value(adReservoirFlow, true), true);
        // 320 is 0.2, compared as a Single: neither below nor above, it stays red.
        QVERIFY(b.sim.Control("hold 11 flow 320").startsWith("ok"));
        b.Tick();
        b.Tick();
        b.Tick();
        QCOMPARE(b.lime.value(adDilutionFlow), false);
        QVERIFY(b.sim.Control("hold 11 flow 16000").startsWith("ok"));
        b.Tick();
        b.Tick();
        b.Tick();
        QCOMPARE(b.lime.value(adDilutionFlow), true);
        // The sample MFC: below 0.05 red and alarmed; exactly 0.05 changes nothing.
        QVERIFY(b.sim.Control("hold 12 flow 640").startsWith("ok"));
        b.Tick();
        b.Tick();
        QVERIFY(!b.sampleLime);
        QVERIFY(b.acc.SampleAlarmed);
        QVERIFY(b.sim.Control("hold 12 flow 1600").startsWith("ok"));
        b.Tick();
        b.Tick();
        QCOMPARE(b.sampleFlow, 0.05);
        QVERIFY(!b.sampleLime);
        QVERIFY(b.acc.SampleAlarmed);
        // Exception replies are ignored: readings and counters stay.
        QVERIFY(b.sim.Control("refuse 10 flow 4").startsWith("ok"));
        b.Tick();
        b.Tick();
        QCOMPARE(b.shown.value(adReservoirFlow), QString("10.00"));
        QCOMPARE(b.acc.A.RFNoReply, 0);
    }

    // A device that stops answering: after the 31st unanswered poll its display blanks and the
    // kit's item is unchecked; checking it again resumes the polls.
    void deviceStopsAnswering()
    {
        TBench b;
        QVERIFY(b.Start(true, false));
        b.dm.mbConnection->SetReceiveTimeout(40); // the wait for each silent reply
        QVERIFY(b.sim.Control("fault 11 silent").startsWith("ok"));
        for (int poll = 1; poll <= 31; ++poll) {
            QVERIFY(b.acc.KitChecked());
            b.acc.DispatcherPoll();
            QVERIFY2(WaitFor([&] { return b.acc.A.DFNoReply == poll; }, 3000), qPrintable(QString::number(poll)));
        }
        QVERIFY(!b.acc.KitChecked());
        QCOMPARE(b.acc.A.DFNoReply, 31);
        QCOMPARE(b.shown.value(adDilutionFlow, "x"), QString());
        // The others still answer, but the item stays unchecked and the kit is not read.
        const int seen = int(b.sim.Requests().size());
        b.acc.DispatcherPoll();
        b.acc.DispatcherPoll();
        QTest::qWait(150);
        QCOMPARE(Sent(b.sim.Requests().mid(seen)).filter("hr:32x1").size(), 0);
        QVERIFY(b.sim.Control("fault 11 none").startsWith("ok"));
        const int before = int(b.sim.Requests().size());
        b.acc.SetKitChecked(true);
        QCOMPARE(b.acc.A.DFNoReply, 0);
        // Checked on the open line, the kit's limits are read again first.
        const QStringList limits = Sent(b.sim.Requests().mid(before));
        QVERIFY2(limits.contains("11 read-holding hr:33128x2") && limits.contains("20 read-holding hr:148x1"),
                 qPrintable(limits.join(", ")));
        b.Tick();
        QVERIFY(Sent(b.sim.Requests()).last().startsWith("20 read-holding hr:28x1"));
    }

    void kitSetPoints()
    {
        TBench b;
        QVERIFY(b.Start(true, false));
        int seen = int(b.sim.Requests().size());
        b.acc.ApplyDorlinSetPoints("2.2", "15", "40.3");
        QVERIFY(WaitFor([&] { return b.acc.A.TCSetPoint == 40.3; }, 3000));
        QCOMPARE(Sent(b.sim.Requests().mid(seen)),
                 QStringList({"10 write-register hr:33=3520", "11 write-register hr:33=24000", "20 write-register hr:768=5",
                              "20 write-register hr:5376=0", "20 write-register hr:127=403", "20 write-register hr:768=6",
                              "20 write-register hr:5632=0"}));
        QCOMPARE(b.sim.Control("get 20 setpoint"), QString("ok 403"));
        QCOMPARE(b.acc.A.RFSetPoint, 2.2);
        QCOMPARE(b.acc.A.DFSetPoint, 15.0);
        // The same texts again write nothing.
        seen = int(b.sim.Requests().size());
        b.acc.ApplyDorlinSetPoints("2.2", "15", "40.3");
        QTest::qWait(100);
        QCOMPARE(Sent(b.sim.Requests().mid(seen)), QStringList());
    }

    // A controller that answers late: the lock is not acknowledged in time, twice, and the late
    // answer of the first call opens nothing for the second.
    void kitKeypadLate()
    {
        TBench b;
        QVERIFY(b.Start(true, false));
        QVERIFY(b.sim.Control("fault 20 late 700").startsWith("ok"));
        b.dm.mbConnection->SetReceiveTimeout(2000);
        b.acc.ApplyDorlinSetPoints("0", "0", "41.0");
        b.acc.ApplyDorlinSetPoints("0", "0", "41.0");
        QTest::qWait(800);
        QCOMPARE(Sent(b.sim.Requests()).filter("20 write-register hr:768=5").size(), 2);
        QCOMPARE(Sent(b.sim.Requests()).filter("hr:127=").size(), 0);
        QCOMPARE(b.acc.A.TCSetPoint, 40.0);
        QCOMPARE(b.sim.Control("get 20 setpoint"), QString("ok 400"));
    }

    void sampleFlowAndCounter()
    {
        TBench b;
        // A capacity of 0 is no full scale: the full scale stays 1.
        QVERIFY(b.sim.Start({"--profile", "accessories"}));
        QVERIFY(b.sim.Control("set 12 capacity 0").startsWith("ok"));
        b.state.MBusMfcUsed = true;
        b.state.MbusPort = b.sim.Link();
        b.state.MbusParity = "None";
        b.acc.ApplySettings();
        b.acc.OnCounterValue = [&](double c) { b.counters << c; };
        b.acc.InitialiseModbus();
        QCOMPARE(b.acc.A.SFFullScale, 1.0f);
        int seen = int(b.sim.Requests().size());
        b.acc.SetSampleFlow(0.2);
        QVERIFY(WaitFor([&] { return b.acc.A.SFSetPoint == 0.2 && b.sim.Requests().size() > seen; }, 3000));
        QCOMPARE(Sent(b.sim.Requests().mid(seen)), QStringList({"12 write-register hr:33=6400"}));
        // Reset, then read the counter.
        seen = int(b.sim.Requests().size());
        b.acc.ResetSampleMfcCounter();
        QVERIFY(WaitFor([&] { return b.sim.Requests().size() >= seen + 2; }, 3000));
        QCOMPARE(Sent(b.sim.Requests().mid(seen)),
                 QStringList({"12 write-register hr:3329=0", "12 write-register hr:3329=0"}));
        QVERIFY(b.sim.Control("hold 12 counter 200").startsWith("ok"));
        b.acc.ReadSampleMfcCounter();
        QVERIFY(WaitFor([&] { return !b.counters.isEmpty(); }, 3000));
        QCOMPARE(b.counters, QList<double>{200});
        QVERIFY(b.acc.A.ModbusPollReady);
        // Both reads unanswered: polling resumes and the run hears there is no value.
        b.counters.clear();
        b.dm.mbConnection->SetReceiveTimeout(100);
        QVERIFY(b.sim.Control("fault 12 silent").startsWith("ok"));
        b.acc.ReadSampleMfcCounter();
        QVERIFY(WaitFor([&] { return !b.counters.isEmpty(); }, 3000));
        QCOMPARE(b.counters, QList<double>{-1});
        QVERIFY(b.acc.A.ModbusPollReady);
        // The item unchecked: "Set Flow" says so and writes nothing.
        b.acc.SetMfcChecked(false);
        TPromptsGuard prompts;
        prompts->ExpectMessage("Please Enable MFC component", mtError, mrOk);
        b.acc.SetSampleFlow(0.3);
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    // No port, or a port that refuses the line settings: the error (with the refused parity),
    // then the port chooser; another simulator chosen there is initialised.
    void portChoice()
    {
        TBench b;
        QVERIFY(b.sim.Start({"--profile", "accessories"}));
        QTemporaryDir other;
        TModbusSimProcess second(other.path());
        QVERIFY(second.Start({"--profile", "accessories"}));
        b.state.MBusMfcUsed = true;
        TPromptsGuard prompts;
        // No port in the settings: the error, the chooser; cancelled, the ticks stay quiet.
        b.acc.ApplySettings();
        prompts->ExpectMessage(TAccessories::PortError + "\r\n" + "No port is chosen.", mtError, mrOk);
        prompts->ExpectPort("", false);
        b.acc.InitialiseModbus();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!b.acc.LineOpen());
        b.acc.DispatcherPoll();
        b.acc.SetSampleFlow(0.2);

        b.state.MbusPort = b.sim.Link();
        b.state.MbusParity = "Even";
        b.acc.ApplySettings();
        prompts->ExpectMessage(TAccessories::PortError + "\r\n"
                                   + "The port refused even parity at 9600 baud, 8 data bits (\"MbusParity\" in Orvane.ini chooses the parity).",
                               mtError, mrOk);
        prompts->ExpectPort("", false); // "Select Port", cancelled: the line stays closed
        b.acc.InitialiseModbus();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(prompts->Records()[3].Text, QString("Select Port"));
        QVERIFY(!b.acc.LineOpen());
        b.acc.DispatcherPoll(); // quiet
        QCOMPARE(Sent(b.sim.Requests()), QStringList());

        // "Modbus Com port": the other simulator, with parity none.
        b.dm.mbConnection->SetParity(psNone);
        prompts->ExpectPort(second.Link());
        b.acc.SCKPortExecute();
        QVERIFY(b.acc.LineOpen());
        QCOMPARE(b.state.MbusPort, second.Link());
        QVERIFY(Sent(second.Requests()).contains("12 write-register hr:3336=1"));
        // And back to the first while the line is open: closed, moved, opened, initialised.
        prompts->ExpectPort(b.sim.Link());
        b.acc.SCKPortExecute();
        QVERIFY(b.acc.LineOpen());
        QVERIFY(Sent(b.sim.Requests()).contains("12 write-register hr:3336=1"));
    }
};

QTEST_MAIN(TestAccessories)
#include "tst_accessories.moc"
