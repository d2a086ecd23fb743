// The preconcentrator setup without its window, and the CAL 3300 steps it shares with the Cal
// window: the poll tags over the oven (29), the monitor (8) and the 70.318 (247), the texts, the
// latched over-temperature shutdown, the set point read back after a write, PL.1 and protection
// writes, the minute log, its clearing and its CSV; and the handshake that counts only the reply
// to the write just issued.  Against scripted controllers on one pseudo-terminal.

#include "CalDevice68.h"
#include "testbench/core/CalModel.h"
#include "testbench/core/PreconcentratorModel.h"

#include <QTemporaryDir>
#include <QtTest>

template <typename M> static void StartManual(M &m, TModbusConnection *c, int id)
{
    m.PollTimer().SetManual(true);
    m.SetConnection(c);
    m.SetDeviceID(id);
    m.Start();
}

// One tick of n requests.
template <typename M> static bool Tick(M &m, int n = 1)
{
    const int polls = m.PollsCounter();
    if (!m.PollTimer().Fire())
        return false;
    return WaitFor([&] { return m.PollsCounter() >= polls + n; }, 5000);
}

// The requests of the tags -7..3 (and 1 again).
static const int TickRequests[] = {1, 1, 1, 1, 1, 1, 1, 3, 2, 1, 2, 2};

// Runs the start-up ticks up to and including tag `last` (0..3).
static bool RunTo(TPreconcentratorModel &m, int last)
{
    for (int i = 0; i <= 7 + last; ++i)
        if (!Tick(m, TickRequests[i]))
            return false;
    return true;
}

static void Stations(TCalDevice &d)
{
    d.Set(148, 3000, 29);
    d.Set(150, 0, 29);
    d.Set(127, 1500, 29);
    d.Set(28, 1495, 29);
    d.Set(98, 25, 29);
    d.Set(120, 50, 29);
    d.Set(400, 60, 29);
    d.Set(28, 2001, 8);
    d.Set(1004, 450, 247);
    d.SetInput(1003, 250, 247);
}

static bool WaitRequest(TCalDevice &d, const QString &r, QStringList &seen, int ms = 8000)
{
    return WaitFor([&] {
        seen << d.TakeStationRequests();
        return seen.contains(r);
    }, ms);
}

class TestRegtrixPanels67 : public QObject
{
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    // Tags -7..-1 read the oven's start-up registers, 0 the set point, PL.1 and protection, then
    // 1, 2, 3 round and round; the replies fill the displays.
    void pollSequence()
    {
        TCalLine line;
        Stations(line.Device);
        TPreconcentratorModel m;
        QCOMPARE(m.DesignCaption(), QString("Preconcentrator Setup (70.442 +70.318)"));
        QCOMPARE(m.DefaultDeviceID(), 1);
        QCOMPARE(m.DefaultScanRate(), 500);
        StartManual(m, &line.Conn, 8);
        QCOMPARE(m.DeviceIDText(), QString("8,29 & 247"));
        QVERIFY(RunTo(m, 3));
        QVERIFY(Tick(m, 2));
        QCOMPARE(line.Device.TakeStationRequests(),
                 QStringList({"29 3 148 1", "29 3 150 1", "29 3 127 1", "29 3 133 1", "29 3 395 1", "29 3 396 1",
                              "29 3 397 1", "29 3 127 1", "29 3 400 1", "247 3 1004 1", "29 3 28 1", "8 3 28 1",
                              "247 4 1003 1", "29 3 98 1", "29 3 120 1", "29 3 28 1", "8 3 28 1"}));
        QCOMPARE(m.Tag(), 2);
        QCOMPARE(m.SetPointMax(), 300);
        QCOMPARE(m.OvenSetPoint(), 150.0);
        QCOMPARE(m.OvenText(), QString("149.5"));
        QCOMPARE(m.MonitorText(), QString("200.1"));
        QCOMPARE(m.SP1PText(), QString("50"));
        QCOMPARE(m.PL1Text(), QString("60"));
        QCOMPARE(m.OPTText(), QString("450"));
        QCOMPARE(m.OETText(), QString("250"));
        QVERIFY(!m.StartEnabled());
        QVERIFY(!m.Tripped());
    }

    // An SP1 cycle time of 0 leaves "SP1.P (%)" blank; a silent controller or unit blanks its
    // displays only.
    void blanks()
    {
        TCalLine line;
        Stations(line.Device);
        line.Device.Set(120, 0, 29);
        TPreconcentratorModel m;
        StartManual(m, &line.Conn, 8);
        QVERIFY(RunTo(m, 3));
        QCOMPARE(m.SP1PText(), QString());
        line.Device.SilentStations = {29, 247};
        QVERIFY(Tick(m, 2)); // oven and monitor
        QVERIFY(Tick(m));    // unit 1003
        QCOMPARE(m.OvenText(), QString());
        QCOMPARE(m.MonitorText(), QString("200.1"));
        QCOMPARE(m.OETText(), QString());
        QCOMPARE(m.OPTText(), QString("450")); // not read since
    }

    // Monitor 324.9 does nothing; 325.0 with the oven at 150 writes 0 to 127 inside the handshake,
    // turns the monitor red and offers "Start"; once 127 reads 0 no further write.
    void trip_data()
    {
        QTest::addColumn<int>("monitor");
        QTest::addColumn<bool>("trips");
        QTest::newRow("324.9") << 3249 << false;
        QTest::newRow("325.0") << 3250 << true;
    }
    void trip()
    {
        QFETCH(int, monitor);
        QFETCH(bool, trips);
        TCalLine line;
        Stations(line.Device);
        TPreconcentratorModel m;
        StartManual(m, &line.Conn, 8);
        QVERIFY(RunTo(m, 0));
        line.Device.TakeStationRequests();
        line.Device.Set(28, Word(monitor), 8);
        QVERIFY(Tick(m, 2));
        QCOMPARE(m.Tripped(), trips);
        QCOMPARE(m.MonitorRed(), trips);
        QCOMPARE(m.StartEnabled(), trips);
        const QStringList seen = line.Device.TakeStationRequests();
        QCOMPARE(seen.contains("29 6 127 0"), trips);
        if (!trips)
            return;
        QCOMPARE(m.OvenSetPoint(), 0.0);
        QCOMPARE(m.Tag(), 0);
        QVERIFY(seen.indexOf("29 6 768 5") < seen.indexOf("29 6 127 0"));
        // 127 reads 0 again: the next readings write nothing.
        line.Device.Set(28, 4000, 8);
        for (int tag = 0; tag <= 3; ++tag)
            QVERIFY(Tick(m, TickRequests[7 + tag]));
        QVERIFY(Tick(m, 2));
        QCOMPARE(line.Device.TakeStationRequests().filter(" 6 ").size(), 0);
    }

    // A trip whose handshake is refused is retried at every monitor reading until the oven
    // takes it; then no further handshake.
    void tripRetried()
    {
        TCalLine line;
        Stations(line.Device);
        line.Device.SetDeaf(5376);
        TPreconcentratorModel m;
        StartManual(m, &line.Conn, 8);
        QVERIFY(RunTo(m, 0));
        line.Device.Set(28, 3300, 8);
        QVERIFY(Tick(m, 2));
        QVERIFY(m.Tripped());
        QStringList seen = line.Device.TakeStationRequests();
        QVERIFY(seen.contains("29 6 768 5"));
        QVERIFY(!seen.filter("29 6 127").size());
        QCOMPARE(m.Tag(), 0);
        // Tag 0 reads the set point (still 150), tag 1 the monitor: the shutdown again.
        QVERIFY(Tick(m, 3));
        QCOMPARE(m.OvenSetPoint(), 150.0);
        line.Device.ClearDeaf();
        QVERIFY(Tick(m, 2));
        seen = line.Device.TakeStationRequests();
        QVERIFY(seen.contains("29 6 127 0"));
        QCOMPARE(line.Device.Get(127, 29), Word(0));
        QVERIFY(Tick(m, 3));
        QCOMPARE(m.OvenSetPoint(), 0.0);
        QVERIFY(Tick(m, 2));
        QVERIFY(!line.Device.TakeStationRequests().filter("29 6 768").size());
    }

    // A set point shows what the controller holds afterwards: the typed value when it was taken,
    // the old one when the handshake was refused.
    void setTemperatureReadBack_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<double>("shown");
        QTest::newRow("taken") << false << 190.0;
        QTest::newRow("refused") << true << 180.0;
    }
    void setTemperatureReadBack()
    {
        QFETCH(bool, refused);
        QFETCH(double, shown);
        TCalLine line;
        Stations(line.Device);
        line.Device.Set(127, 1800, 29);
        TPreconcentratorModel m;
        StartManual(m, &line.Conn, 8);
        QVERIFY(RunTo(m, 1));
        if (refused)
            line.Device.SetDeaf(768);
        m.SetTemperature(190);
        QCOMPARE(m.OvenSetPoint(), 190.0);
        QVERIFY(m.StartEnabled());
        QCOMPARE(m.Tag(), 0);
        QVERIFY(Tick(m, 3));
        QCOMPARE(m.OvenSetPoint(), shown);
        QCOMPARE(line.Device.Get(127, 29), Word(qRound(shown * 10)));
    }

    // The same read-back in the Cal window's model.
    void calReadBack()
    {
        TCalLine line;
        line.Device.Set(148, 600);
        line.Device.Set(150, 300);
        line.Device.Set(127, 400);
        TCalModel m;
        StartManual(m, &line.Conn, 1);
        for (int i = 0; i < 8; ++i)
            QVERIFY(Tick(m));
        line.Device.SetDeaf(5376);
        m.SetTemperature(45);
        QCOMPARE(m.SetPoint(), 45.0);
        line.Device.TakeRequests();
        QVERIFY(Tick(m));
        QCOMPARE(line.Device.TakeRequests(), QStringList{"3 127 1"});
        QCOMPARE(m.SetPoint(), 40.0);
        QVERIFY(Tick(m));
        QCOMPARE(line.Device.TakeRequests(), QStringList{"3 28 1"});
    }

    // A reply to 768 that arrives after its wait does not open the next handshake: with the
    // next 768 unanswered, no 5376 and no set point go out.
    void staleAcknowledgement()
    {
        TCalLine line(1500);
        line.Device.Set(148, 600);
        line.Device.Set(150, 300);
        TCalModel m;
        StartManual(m, &line.Conn, 1);
        QVERIFY(Tick(m));
        line.Device.SetLate(768, 800);
        m.SetTemperature(45);
        QVERIFY(!m.TcLocked());
        QVERIFY(WaitFor([&] { return line.Conn.CountPendingTransactions(nullptr) == 0; }, 5000));
        QTest::qWait(900);
        QVERIFY(!m.SecurityAck());
        line.Device.SetLate(768, 0);
        line.Device.SetDeaf(768);
        line.Device.TakeRequests();
        m.SetTemperature(46);
        QVERIFY(WaitFor([&] { return line.Conn.CountPendingTransactions(nullptr) == 0; }, 5000));
        const QStringList seen = line.Device.TakeRequests();
        QVERIFY(seen.contains("6 768 5"));
        QVERIFY(!seen.contains("6 5376 0"));
        QVERIFY(seen.filter("6 127 ").isEmpty());
    }

    // PL.1 and protection: the value asked for is written and tag 0 reads them back; a value out
    // of range or not a number is refused with a message and nothing is written.
    void limits_data()
    {
        QTest::addColumn<bool>("pl1");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("write");
        QTest::newRow("PL.1 60") << true << "60" << "29 6 400 60";
        QTest::newRow("PL.1 101") << true << "101" << "";
        QTest::newRow("PL.1 abc") << true << "abc" << "";
        QTest::newRow("protection 400") << false << "400" << "247 6 1004 400";
        QTest::newRow("protection 501") << false << "501" << "";
        QTest::newRow("protection -1") << false << "-1" << "";
    }
    void limits()
    {
        QFETCH(bool, pl1);
        QFETCH(QString, entry);
        QFETCH(QString, write);
        TPromptsGuard prompts;
        TCalLine line;
        Stations(line.Device);
        TPreconcentratorModel m;
        StartManual(m, &line.Conn, 8);
        QVERIFY(RunTo(m, 2));
        line.Device.TakeStationRequests();
        prompts->ExpectInput(pl1 ? "Enter Value (0-100):" : "Enter Value (0-500):", entry);
        if (write.isEmpty())
            prompts->ExpectMessage("", mtError, mrOk);
        pl1 ? m.SetPL1Click() : m.SetOPTClick();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(m.PollTimer().Enabled());
        QTest::qWait(100);
        const QStringList seen = line.Device.TakeStationRequests();
        if (write.isEmpty()) {
            QCOMPARE(seen, QStringList());
            QCOMPARE(m.Tag(), 3);
        } else {
            QCOMPARE(seen, QStringList{write});
            QCOMPARE(m.Tag(), 0);
        }
    }

    // 150 log ticks make 150 rows (the grid grows past its 119), the newest selected; the CSV
    // holds the header and all of them; "Clear" answered No keeps them, Yes empties the grid.
    void logging()
    {
        TPromptsGuard prompts;
        TCalLine line;
        Stations(line.Device);
        TPreconcentratorModel m;
        m.LogTimer().SetManual(true);
        StartManual(m, &line.Conn, 8);
        QVERIFY(RunTo(m, 3));
        QCOMPARE(m.Grid().RowCount(), 120);
        QCOMPARE(m.Grid().Row(0), QStringList({"Date/Time", "Oven SP", "Oven Temp", "Oven SP1.P", "Oven PL.1",
                                               "Monitor Temp", "Watchdog Temp"}));
        m.StartClick();
        QVERIFY(m.Recording());
        QVERIFY(!m.StartEnabled());
        QVERIFY(m.StopEnabled());
        QCOMPARE(m.LogTimer().Interval(), 60000);
        for (int i = 0; i < 150; ++i)
            QVERIFY(m.LogTimer().Fire());
        QCOMPARE(m.ARow(), 151);
        QCOMPARE(m.Grid().RowCount(), 151);
        QCOMPARE(m.SelectedRow(), 150);
        const QStringList row = m.Grid().Row(150);
        QCOMPARE(row.mid(1), QStringList({"150.00", "149.5", "50", "60", "200.1", "250"}));
        QVERIFY(QRegularExpression("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d$").match(row[0]).hasMatch());

        QTemporaryDir dir;
        const QString file = dir.filePath("log.csv");
        prompts->ExpectSaveFile(file);
        m.SaveClick();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 151);
        QVERIFY(lines[0].startsWith("Date/Time,Oven SP"));

        prompts->ExpectMessage("Are you sure you want to clear the data?", mtWarning, mrNo);
        m.ClearClick();
        QCOMPARE(m.ARow(), 151);
        QCOMPARE(m.Grid().Cells(1, 150), QString("150.00"));
        prompts->ExpectMessage("Are you sure you want to clear the data?", mtWarning, mrYes);
        m.ClearClick();
        QCOMPARE(m.ARow(), 1);
        QCOMPARE(m.SelectedRow(), 1);
        QCOMPARE(m.Grid().Cells(1, 150), QString());
        QCOMPARE(m.Grid().Cells(0, 0), QString("Date/Time"));
        m.StopClick();
        QVERIFY(!m.LogTimer().Enabled());
        QVERIFY(m.StartEnabled());
        QCOMPARE(prompts->PendingExpectations(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRegtrixPanels67)
#include "tst_regtrix_panels67.moc"
