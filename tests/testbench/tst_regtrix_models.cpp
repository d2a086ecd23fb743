// The test bench without windows: the analog modules' scaling and "#.##" texts, the device
// frame's poll cycle against a scripted peer on a pseudo-terminal (counters, blanking, the data
// log grid, scan rate), the Acromag 942's counting window, the discard of pending requests, the
// log lines and the chart recorder's time axis.

#include "PtyPeer.h"
#include "TestSupport.h"
#include "modbus/ModbusConnection.h"
#include "platform/core/ChartModel.h"
#include "platform/core/Clock.h"
#include "testbench/core/AnalogInputModels.h"
#include "testbench/core/ChartRecorder.h"
#include "testbench/core/RegtrixBench.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <map>
#include <mutex>

// A small register device on the far end of the pty: answers function 4 from its input
// registers and function 6 by storing and echoing, at any station in Stations; it can be made
// silent or slow.  Every request is recorded as "<station> <fn> <start> <count-or-value>".
struct TFakeModules
{
    TPtyPeer Peer;
    // The peer's thread answers from the members below: it stops before they go.
    ~TFakeModules() { Peer.Stop(); }
    std::mutex Lock;
    std::map<int, std::map<int, Word>> Inputs; // station -> register -> value
    std::map<int, std::map<int, Word>> Holding;
    std::atomic<bool> Silent{false};
    std::atomic<int> DelayMs{0};
    QStringList Requests;

    TFakeModules()
    {
        Peer.Start([this](const QByteArray &f) -> QList<TPeerAction> {
            if (f.size() < 8)
                return {};
            const int station = quint8(f[0]), fn = quint8(f[1]);
            const int a = (quint8(f[2]) << 8) | quint8(f[3]), b = (quint8(f[4]) << 8) | quint8(f[5]);
            std::lock_guard<std::mutex> g(Lock);
            Requests << QStringLiteral("%1 %2 %3 %4").arg(station).arg(fn).arg(a).arg(b);
            if (Silent)
                return {};
            QByteArray reply;
            reply.append(char(station)).append(char(fn));
            if (fn == 4) {
                reply.append(char(2 * b));
                for (int i = 0; i < b; ++i) {
                    const Word v = Inputs[station][a + i];
                    reply.append(char(v >> 8)).append(char(v & 0xFF));
                }
            } else if (fn == 6) {
                Holding[station][a] = Word(b);
                reply.append(f.mid(2, 4));
            } else {
                return {};
            }
            return {TPeerAction{DelayMs, WithCrc(reply)}};
        });
    }
    void SetInput(int station, int reg, Word v)
    {
        std::lock_guard<std::mutex> g(Lock);
        Inputs[station][reg] = v;
    }
    QStringList TakeRequests()
    {
        std::lock_guard<std::mutex> g(Lock);
        QStringList r = Requests;
        Requests.clear();
        return r;
    }
    int RequestCount()
    {
        std::lock_guard<std::mutex> g(Lock);
        return int(Requests.size());
    }
};

struct TLine
{
    TFakeModules Peer;
    TModbusConnection Conn;
    explicit TLine(int receiveTimeout = 400)
    {
        Conn.SetPort(Peer.Peer.Path());
        Conn.SetParity(psNone);
        Conn.SetMinimumSilentInterval(5);
        Conn.SetReceiveTimeout(std::uint32_t(receiveTimeout));
        Conn.Open();
    }
};

// Starts a model as the window does after the Device Details dialog, with a manual poll timer.
template <typename M> static void StartManual(M &m, TModbusConnection &c, int id)
{
    m.PollTimer().SetManual(true);
    m.SetConnection(&c);
    m.SetDeviceID(id);
    m.Start();
}

class TestRegtrixModels : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void readings_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("adam 0") << "adam" << 0 << "4";
        QTest::newRow("adam 65535") << "adam" << 65535 << "20";
        QTest::newRow("adam 32768 (12.00012)") << "adam" << 32768 << "12";
        QTest::newRow("adam 4096") << "adam" << 4096 << "5";
        QTest::newRow("adam 4915 (5.2)") << "adam" << 4915 << "5.2";
        QTest::newRow("913 -1 (3.9992)") << "913" << 65535 << "4";
        QTest::newRow("913 0") << "913" << 0 << "4";
        QTest::newRow("913 20000") << "913" << 20000 << "20";
        QTest::newRow("913 -5000 is exactly 0") << "913" << (65536 - 5000) << "";
        QTest::newRow("913 32767") << "913" << 32767 << "30.21";
        QTest::newRow("913 -32768") << "913" << 32768 << "-22.21";
        QTest::newRow("913 -4375 (0.5)") << "913" << (65536 - 4375) << ".5";
        QTest::newRow("942 0") << "942" << 0 << "";
        QTest::newRow("942 3") << "942" << 3 << "1.5";
        QTest::newRow("942 65535") << "942" << 65535 << "32767.5";
    }
    void readings()
    {
        QFETCH(QString, module);
        QFETCH(int, raw);
        QFETCH(QString, text);
        const Word w = Word(raw);
        const long double v = module == "adam" ? Adam4017Milliamps(w)
                              : module == "913" ? Acromag913Milliamps(w)
                                                : static_cast<long double>(w) / 2.0L;
        QCOMPARE(FormatReading(v), text);
    }

    // One poll per tick, the timer stopped while it is out and restarted by its completion; a
    // normal reply counts, fills the LEDs and appends a timestamped row; a silent device blanks
    // the channels, counts the poll only and adds no row.
    void adamPollCycle()
    {
        TLine line;
        for (int ch = 0; ch < 8; ++ch)
            line.Peer.SetInput(5, ch, Word(ch * 4096));
        line.Peer.SetInput(5, 0, 0);
        line.Peer.SetInput(5, 1, 65535);
        line.Peer.SetInput(5, 2, 32768);
        TAdam4017Model m;
        StartManual(m, line.Conn, 5);
        QCOMPARE(m.PollsText(), QString("##"));
        QVERIFY(m.PollTimer().Enabled());

        QVERIFY(m.PollTimer().Fire());
        QVERIFY(!m.PollTimer().Enabled()); // one request outstanding
        QVERIFY(m.Waiting());
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 1; }));
        QVERIFY(m.PollTimer().Enabled());
        QCOMPARE(line.Peer.TakeRequests(), QStringList{"5 4 0 8"});
        QCOMPARE(m.RepliesCounter(), 1);
        QCOMPARE(m.PollsText(), QString("1"));
        QCOMPARE(m.RepliesText(), QString("1"));
        QCOMPARE(m.ChannelText(0), QString("4"));
        QCOMPARE(m.ChannelText(1), QString("20"));
        QCOMPARE(m.ChannelText(2), QString("12"));
        QCOMPARE(m.ChannelText(3), QString("7"));
        QCOMPARE(m.Grid().RowCount(), 3); // header, the reading, one empty row
        QCOMPARE(m.Grid().Row(0), (QStringList{"Date", "CH0", "CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7"}));
        QCOMPARE(m.Grid().Row(1).mid(1), (QStringList{"4", "20", "12", "7", "8", "9", "10", "11"}));
        QVERIFY(!m.Grid().Cells(0, 1).isEmpty());
        QCOMPARE(m.Grid().Row(2), QStringList(9, QString()));

        line.Peer.Silent = true;
        QVERIFY(m.PollTimer().Fire());
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 2; }, 3000));
        QCOMPARE(m.RepliesCounter(), 1);
        for (int ch = 0; ch < 8; ++ch)
            QCOMPARE(m.ChannelText(ch), QString());
        QCOMPARE(m.Grid().RowCount(), 3);
        QCOMPARE(m.NextRow(), 2);
        QVERIFY(m.PollTimer().Enabled()); // polling goes on at the scan rate

        m.ResetCounters();
        QCOMPARE(m.PollsText(), QString());
        QCOMPARE(m.RepliesText(), QString());
        QCOMPARE(m.PollsCounter(), 0);
    }

    // The Acromag 913 reads 2..9 and shows 2, 4, 6, 8; "Clear" sends the next reading to row 1;
    // "Save" writes the whole grid, header first.
    void acromag913GridClearAndSave()
    {
        TLine line;
        line.Peer.SetInput(1, 2, 20000);
        line.Peer.SetInput(1, 3, 999);
        line.Peer.SetInput(1, 4, Word(-5000));
        line.Peer.SetInput(1, 6, 32767);
        line.Peer.SetInput(1, 8, 0);
        TAcromag913Model m;
        StartManual(m, line.Conn, 1);
        for (int i = 1; i <= 2; ++i) {
            m.PollTimer().Fire();
            QVERIFY(WaitFor([&] { return m.RepliesCounter() == i; }));
        }
        QCOMPARE(line.Peer.TakeRequests(), (QStringList{"1 4 2 8", "1 4 2 8"}));
        QCOMPARE(m.Grid().ColCount(), 5);
        QCOMPARE(m.Grid().RowCount(), 4);
        QCOMPARE(m.Grid().Row(2).mid(1), (QStringList{"20", "", "30.21", "4"}));
        m.Clear();
        QCOMPARE(m.Grid().RowCount(), 2);
        QCOMPARE(m.Grid().Row(1), QStringList(5, QString()));
        QCOMPARE(m.Grid().Cells(1, 0), QString("CH0"));
        m.PollTimer().Fire();
        QVERIFY(WaitFor([&] { return m.RepliesCounter() == 3; }));
        QCOMPARE(m.NextRow(), 2);
        QCOMPARE(m.Grid().Cells(3, 1), QString("30.21"));

        const QString csv = dir.filePath("log.csv");
        m.SaveToCsv(csv);
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n");
        QCOMPARE(lines.value(0), QString("Date,CH0,CH1,CH2,CH3"));
        QVERIFY2(lines.value(1).endsWith(",20,,30.21,4"), qPrintable(lines.value(1)));
    }

    // A scan rate of 0 stops the timer's ticks until a rate is entered again.
    void scanRate()
    {
        TAdam4017Model m;
        m.PollTimer().SetManual(true);
        m.Start();
        m.SetScanRate(0);
        QVERIFY(!m.PollTimer().Fire());
        m.SetScanRate(249.6);
        QCOMPARE(m.PollTimer().Interval(), 250);
        QVERIFY(m.PollTimer().Enabled());
        // Ticks while the connection is closed do nothing and keep the timer running.
        QVERIFY(m.PollTimer().Fire());
        QVERIFY(m.PollTimer().Enabled());
        QCOMPARE(m.PollsCounter(), 0);
    }

    // "Event counter Reset" writes 1 to register 15 and opens the counting window; the next
    // tick enables the button again; the window's end stops polling, and a poll still out at
    // that moment neither changes the count shown nor restarts polling.
    void acromag942CountingWindow()
    {
        TLine line;
        line.Peer.SetInput(1, 10, 10);
        TAcromag942Model m;
        StartManual(m, line.Conn, 1);
        m.EventTimer().SetManual(true);
        m.PollTimer().Fire();
        QVERIFY(WaitFor([&] { return m.RepliesCounter() == 1; }));
        QCOMPARE(m.CountText(), QString("5"));

        m.SetEventRate(1500.4);
        QCOMPARE(m.EventTimer().Interval(), 1500);
        QVERIFY(!m.EventTimer().Enabled());
        m.EventCounterReset();
        QCOMPARE(m.State(), TAcromag942Model::csCounting);
        QVERIFY(!m.ResetEnabled());
        QVERIFY(!m.EventRateEnabled());
        QVERIFY(m.EventTimer().Enabled());
        QVERIFY(m.PollTimer().Enabled());
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 2; }));
        QCOMPARE(line.Peer.TakeRequests(), (QStringList{"1 4 10 1", "1 6 15 1"}));
        line.Peer.SetInput(1, 10, 3);
        m.PollTimer().Fire();
        QVERIFY(m.ResetEnabled());
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 3; }));
        QCOMPARE(m.CountText(), QString("1.5"));

        // A slow reply: the window ends while the poll is out.
        line.Peer.DelayMs = 200;
        line.Peer.SetInput(1, 10, 8);
        m.PollTimer().Fire();
        QVERIFY(m.Waiting());
        QVERIFY(m.EventTimer().Fire());
        QCOMPARE(m.State(), TAcromag942Model::csStopped);
        QVERIFY(!m.PollTimer().Enabled());
        QVERIFY(!m.EventTimer().Enabled());
        QVERIFY(m.EventRateEnabled());
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 4; }));
        QCOMPARE(m.CountText(), QString("1.5")); // the count reached at the end of the window
        QVERIFY(!m.PollTimer().Enabled());        // and polling stays stopped
        QCOMPARE(m.RepliesCounter(), 3); // the reset write is no read reply

        // A scan rate change resumes polling.
        line.Peer.DelayMs = 0;
        m.SetScanRate(500);
        QCOMPARE(m.State(), TAcromag942Model::csFreeRunning);
        m.PollTimer().Fire();
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 5; }));
        QCOMPARE(m.CountText(), QString("4"));
    }

    void acromag942ResetNeedsTheConnection()
    {
        TAcromag942Model m;
        m.PollTimer().SetManual(true);
        m.EventTimer().SetManual(true);
        m.Start();
        m.EventCounterReset();
        QCOMPARE(m.State(), TAcromag942Model::csFreeRunning);
        QVERIFY(m.ResetEnabled());
        QVERIFY(!m.EventTimer().Enabled());
    }

    // Discarding drops the queued poll of one model: without a completion it would wait for
    // ever.  Every model that was waiting re-arms its timer; a completion of the poll that was
    // on the line when the discard came counts, but does not start a second poll beside a newer
    // one; both models go on polling.
    void discardRearmsWaitingModels()
    {
        TLine line(1000);
        line.Peer.DelayMs = 150;
        TAdam4017Model a, b;
        StartManual(a, line.Conn, 1);
        StartManual(b, line.Conn, 2);
        a.PollTimer().Fire(); // on the line
        b.PollTimer().Fire(); // queued behind it
        QVERIFY(a.Waiting() && b.Waiting());
        QVERIFY(!a.PollTimer().Enabled() && !b.PollTimer().Enabled());
        QVERIFY(WaitFor([&] { return line.Peer.RequestCount() == 1; }));
        TDeviceModel::DiscardPendingRequests(&line.Conn);
        QCOMPARE(line.Conn.CountPendingTransactions(nullptr), 0);
        QVERIFY(a.PollTimer().Enabled());
        QVERIFY(b.PollTimer().Enabled());

        // a polls again before its old request completes: the old completion must not re-enable
        // the timer while the new request is out.
        a.PollTimer().Fire();
        QVERIFY(!a.PollTimer().Enabled());
        QVERIFY(WaitFor([&] { return a.PollsCounter() == 1; }));
        QVERIFY(!a.PollTimer().Enabled());
        QVERIFY(WaitFor([&] { return a.PollsCounter() == 2; }));
        QVERIFY(a.PollTimer().Enabled());
        b.PollTimer().Fire();
        QVERIFY(WaitFor([&] { return b.PollsCounter() == 1; }));
        QVERIFY(b.PollTimer().Enabled());
        QCOMPARE(line.Peer.TakeRequests(), (QStringList{"1 4 0 8", "1 4 0 8", "2 4 0 8"}));
    }

    void logLines()
    {
        QCOMPARE(FrameLogLine(true, QByteArray::fromHex("01040000000871cc")), QString("TX: 01 04 00 00 00 08 71 CC "));
        QCOMPARE(FrameLogLine(false, QByteArray()), QString("RX: <empty>"));
        QCOMPARE(LogWindowLeft(500, 1027, 300), 200);
        QCOMPARE(LogWindowLeft(100, 1027, 300), 827); // would be left of the screen
        QCOMPARE(LogWindowLeft(300, 1027, 300), 0);
        QCOMPARE(AboutTitle("Regtrix", "2.0.4.1"), QString("Regtrix 2.0.4.1"));
    }

    // The connection options command: OK opens the line; a failure is logged before it
    // propagates; the state line ends every run; nothing is written while logging is off.
    void connectionOptionsLogging()
    {
        TRegtrixBench bench;
        QStringList log;
        bench.OnLog = [&](const QString &t) { log << t; };
        QCOMPARE(bench.ModbusConnection1().BaudRate(), br9600);
        QVERIFY(!bench.ModbusConnection1().Active());
        auto editTo = [](const QString &port) {
            return [port](TModbusConnection *c, const QString &caption) {
                if (caption != "Modbus Connection Options")
                    return false;
                c->SetPort(port);
                c->SetParity(psNone);
                return true;
            };
        };
        QVERIFY_THROWS_EXCEPTION(std::exception, bench.ConnectionOptions(editTo(dir.filePath("no-such-port"))));
        QVERIFY(log.isEmpty()); // logging off

        bench.SetLogEnabled(true);
        bool raised = false;
        try {
            bench.ConnectionOptions(editTo(dir.filePath("no-such-port")));
        } catch (const std::exception &) {
            raised = true;
        }
        QVERIFY(raised);
        QCOMPARE(log, (QStringList{"Opening Modbus connection on " + dir.filePath("no-such-port") + "...",
                                   "Failed to open Modbus connection. Could not open serial port\r\n",
                                   "Modbus connection: Closed"}));
        log.clear();
        TPtyPeer peer;
        bench.ConnectionOptions(editTo(peer.Path()));
        QCOMPARE(log, (QStringList{"Opening Modbus connection on " + peer.Path() + "...",
                                   "Modbus connection has been successfully opened.\r\n",
                                   "Modbus connection: Opened [" + peer.Path() + "]"}));
        log.clear();
        bench.ConnectionOptions([](TModbusConnection *, const QString &) { return false; }); // Cancel
        QCOMPARE(log, QStringList{"Modbus connection: Opened [" + peer.Path() + "]"});
        log.clear();
        bench.DiscardPendingTransactions();
        QCOMPARE(log, (QStringList{"", "Pending Modbus transactions are being discarded...", ""}));
        log.clear();
        bench.ModbusConnection1().Close();
        QCOMPARE(log, (QStringList{"Closing Modbus connection...", "Modbus Connection has been closed.\r\n"}));
    }

    // The time axis counts minutes since the recorder opened on the monotonic clock: past
    // midnight it keeps growing.
    void chartRecorderTimeAxis()
    {
        TManualClock clock(EncodeDateTime(2026, 3, 1, 23, 59, 0));
        TClock *previous = SetClock(&clock);
        {
            TChartRecorder r;
            QCOMPARE(r.Setpoint()->Title(), QString("Setpoint"));
            QCOMPARE(r.Measure()->Title(), QString("Measure"));
            QCOMPARE(r.Chart()->BottomAxis().Title, QString("Time (min)"));
            QCOMPARE(r.Chart()->BottomAxis().Maximum, 60.0);
            QCOMPARE(r.Chart()->LeftAxis().Title, QString("%"));
            clock.Advance(30000);
            r.AddPoint(40, 45);
            clock.Advance(90000); // now past midnight
            clock.SetNow(EncodeDateTime(2026, 3, 2, 0, 1, 0));
            r.AddPoint(42, 45);
            QCOMPARE(r.Measure()->XValue(0), 0.5);
            QCOMPARE(r.Measure()->XValue(1), 2.0);
            QCOMPARE(r.Setpoint()->YValue(1), 45.0);
            const QString csv = dir.filePath("chart.csv");
            r.ExportData(csv);
            QFile f(csv);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            QVERIFY2(text.startsWith("Index,Setpoint Color,Setpoint Label,Setpoint X,Setpoint Y,Measure Color,"
                                     "Measure Label,Measure X,Measure Y\r\n0,#FF0000,,0.5,45,#00FF00,,0.5,40\r\n"),
                     qPrintable(text));
        }
        SetClock(previous);
    }
};

QTEST_MAIN(TestRegtrixModels)
#include "tst_regtrix_models.moc"
