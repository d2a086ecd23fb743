// The 70.318 and 70.318 MK2 models without windows: the per-model map and its decoding, the scan
// rotation, the auto and manual modes with the window's own phase timer, the TTL Out mask and the
// MK2 gas thresholds, against a scripted register device on a pseudo-terminal.

#include "OutputDevice66.h"
#include "testbench/core/TarvekModel.h"

#include <QtTest>

using K = TTarvekKind;
Q_DECLARE_METATYPE(TTarvekKind)

static void StartManual(TTarvekModel &m, TModbusConnection *c, int id = 247)
{
    m.PollTimer().SetManual(true);
    m.PhaseTimer().SetManual(true);
    m.EditLockTimer().SetManual(true);
    m.SetConnection(c);
    m.SetDeviceID(id);
    m.Start();
}

// One poll tick, waiting for as many completions as it issued requests.
static bool Tick(TTarvekModel &m, int requests = 1)
{
    const int polls = m.PollsCounter();
    if (!m.PollTimer().Fire())
        return false;
    return WaitFor([&] { return m.PollsCounter() == polls + requests; }, 3000);
}

// The device's requests once it has seen n of them.
static QStringList Requests(TLine &line, int n)
{
    QStringList all;
    WaitFor([&] {
        all << line.Device.TakeRequests();
        return all.size() >= n;
    }, 3000);
    QTest::qWait(20);
    all << line.Device.TakeRequests();
    return all;
}

class TestRegtrixPanels65 : public QObject
{
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void stateText_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        const char *texts[] = {"STARTUP", "WAITING FOR OVENS", "READY", "VAPORISATION", "FLUSH", "DESORP",
                               "COOL", "FINISHED", "ERROR STATE", "PROGRAMMING", "MANUAL MODE"};
        for (int i = 0; i <= 10; ++i)
            QTest::addRow("%d", i) << i << QString(texts[i]);
        QTest::newRow("11 leaves the text") << 11 << "previous";
        QTest::newRow("65535 leaves the text") << 65535 << "previous";
    }
    void stateText()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QCOMPARE(TarvekStateText(Word(state), QStringLiteral("previous")), text);
    }

    void statusCaption_data()
    {
        QTest::addColumn<TTarvekKind>("kind");
        QTest::addColumn<int>("bit");
        QTest::addColumn<QString>("caption");
        QTest::newRow("1: 0") << K::Model1 << 0 << "Running";
        QTest::newRow("1: 1") << K::Model1 << 1 << "Air Present";
        QTest::newRow("1: 2") << K::Model1 << 2 << "Argon Present";
        QTest::newRow("MK2: 1") << K::MK2 << 1 << "Gas 2 Present";
        QTest::newRow("MK2: 2") << K::MK2 << 2 << "Gas 1 Present";
        QTest::newRow("MK2: 3") << K::MK2 << 3 << "Ovens at Temp";
        QTest::newRow("1: 13") << K::Model1 << 13 << "Status of Argon";
        QTest::newRow("1: 14 not shown") << K::Model1 << 14 << "";
    }
    void statusCaption()
    {
        QFETCH(TTarvekKind, kind);
        QFETCH(int, bit);
        QFETCH(QString, caption);
        QCOMPARE(TarvekStatusCaption(kind, bit), caption);
    }

    void ovenProtection_data()
    {
        QTest::addColumn<TTarvekKind>("kind");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("1: 255") << K::Model1 << 255 << "Oven Protection Temp: 400";
        QTest::newRow("1: 147") << K::Model1 << 147 << "Oven Protection Temp: 231";
        QTest::newRow("1: 0") << K::Model1 << 0 << "Oven Protection Temp: 0";
        QTest::newRow("MK2: 255") << K::MK2 << 255 << "Oven Protection Temp: 255";
        QTest::newRow("MK2: 230") << K::MK2 << 230 << "Oven Protection Temp: 230";
    }
    void ovenProtection()
    {
        QFETCH(TTarvekKind, kind);
        QFETCH(int, raw);
        QFETCH(QString, text);
        QCOMPARE(TarvekOvenProtectionText(kind, Word(raw)), text);
    }

    void ttlOutMask_data()
    {
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<int>("mask");
        QTest::newRow("none") << QList<int>{} << 0;
        QTest::newRow("0 and 15") << QList<int>{0, 15} << 32769;
        QTest::newRow("1 2 3") << QList<int>{1, 2, 3} << 14;
        QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15} << 65535;
    }
    void ttlOutMask()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(int, mask);
        QCOMPARE(int(TarvekTtlOutMask(ticked)), mask);
    }

    // The gas registers belong to the MK2's map only, and 1004 is the input register in both.
    void perModelMap()
    {
        using T = TTarvekTable;
        const auto &m1 = TarvekMap(K::Model1);
        const auto &m2 = TarvekMap(K::MK2);
        QCOMPARE(m1.size(), size_t(5));
        QCOMPARE(m2.size(), size_t(9));
        for (Word reg : {Word(1058), Word(1059), Word(1060), Word(1061)}) {
            QVERIFY(!m1.count({T::Input, reg}) && !m1.count({T::Holding, reg}));
            QVERIFY(m2.count({T::Input, reg}) || m2.count({T::Holding, reg}));
        }
        QVERIFY(m1.at({T::Input, 1004}) == TTarvekItem::OvenProtection);
        QVERIFY(!m1.count({T::Holding, 1004}) && !m2.count({T::Holding, 1004}));
        QVERIFY(m2.at({T::Holding, 1058}) == TTarvekItem::Gas1Threshold);
        QVERIFY(m2.at({T::Input, 1061}) == TTarvekItem::Gas2Reading);
    }

    // The default scan list reads every item in turn; the MK2's gas tick reads the thresholds
    // only the first time (or after an Apply) and then the readings.
    void rotation_data()
    {
        QTest::addColumn<TTarvekKind>("kind");
        QTest::newRow("70.318") << K::Model1;
        QTest::newRow("MK2") << K::MK2;
    }
    void rotation()
    {
        QFETCH(TTarvekKind, kind);
        TLine line;
        TTarvekModel m(kind);
        QCOMPARE(m.DefaultDeviceID(), 247);
        QCOMPARE(m.DefaultScanRate(), 400);
        StartManual(m, &line.Conn);
        const QStringList first = {"4 1002 1", "3 1005 1", "4 1048 1", "3 1049 1", "4 1004 1"};
        for (int i = 0; i < 5; ++i)
            QVERIFY(Tick(m));
        QCOMPARE(line.Device.TakeRequests(), first);
        if (kind == K::Model1) {
            QVERIFY(Tick(m));
            QCOMPARE(line.Device.TakeRequests(), QStringList{"4 1002 1"});
            return;
        }
        QVERIFY(Tick(m, 4));
        QCOMPARE(line.Device.TakeRequests(), QStringList({"3 1058 1", "3 1059 1", "4 1060 1", "4 1061 1"}));
        QVERIFY(!m.GetGasThreshold());
        for (int i = 0; i < 5; ++i)
            QVERIFY(Tick(m));
        QCOMPARE(line.Device.TakeRequests(), first);
        QVERIFY(Tick(m, 2));
        QCOMPARE(line.Device.TakeRequests(), QStringList({"4 1060 1", "4 1061 1"}));
    }

    // Scan "Apply" keeps the tag: the item chosen before is read, then the new list from its
    // second entry; with nothing ticked nothing is polled.
    void scanApply()
    {
        TLine line;
        TTarvekModel m(K::Model1);
        StartManual(m, &line.Conn);
        for (int i = 0; i < 3; ++i)
            QVERIFY(Tick(m));
        QCOMPARE(m.Tag(), 3);
        line.Device.TakeRequests();
        m.ApplyScan(250.4, {0, 1});
        QCOMPARE(m.PollTimer().Interval(), 250);
        for (int i = 0; i < 4; ++i)
            QVERIFY(Tick(m));
        QCOMPARE(line.Device.TakeRequests(), QStringList({"3 1049 1", "3 1005 1", "4 1002 1", "3 1005 1"}));
        m.ApplyScan(400, {});
        m.PollTimer().Fire();
        QTest::qWait(50);
        QCOMPARE(line.Device.TakeRequests(), QStringList());
    }

    // Replies light the lamps from their bits and put texts on the LED display; silence shows
    // each read error, turns the lamps off and empties the MK2 readings; polls count, replies do
    // not; a device answering again recovers.
    void decodeAndReadErrors()
    {
        TLine line;
        line.Device.SetInput(1002, 0x0009);
        line.Device.SetHolding(1005, 2);
        line.Device.SetInput(1048, 0x8001);
        line.Device.SetHolding(1049, 0x0006);
        line.Device.SetInput(1004, 230);
        line.Device.SetHolding(1058, 300);
        line.Device.SetHolding(1059, 310);
        line.Device.SetInput(1060, 120);
        line.Device.SetInput(1061, 130);
        TTarvekModel m(K::MK2);
        StartManual(m, &line.Conn, 245);
        QVERIFY(Tick(m));
        for (int b = 0; b < TTarvekModel::StatusLamps; ++b)
            QCOMPARE(m.StatusLamp(b), b == 0 || b == 3);
        QVERIFY(Tick(m));
        QCOMPARE(m.LedText(), QString("READY"));
        QVERIFY(Tick(m));
        QVERIFY(m.TtlIn(0) && m.TtlIn(15) && !m.TtlIn(1));
        QVERIFY(Tick(m));
        QVERIFY(m.TtlOut(1) && m.TtlOut(2) && !m.TtlOut(0));
        QVERIFY(Tick(m));
        QCOMPARE(m.LedText(), QString("Oven Protection Temp: 230"));
        QVERIFY(Tick(m, 4));
        QCOMPARE(QStringList({m.GasText(1), m.GasText(2), m.GasText(3), m.GasText(4)}),
                 QStringList({"300", "310", "120", "130"}));
        QCOMPARE(m.RepliesCounter(), 9);

        line.Device.Silent = true;
        QVERIFY(Tick(m));
        QCOMPARE(m.LedText(), QString("STATUS READ ERROR"));
        QVERIFY(!m.StatusLamp(0) && !m.StatusLamp(3));
        QVERIFY(Tick(m));
        QCOMPARE(m.LedText(), QString("STATE READ ERROR"));
        QVERIFY(Tick(m));
        QCOMPARE(m.LedText(), QString("TTL IN READ ERROR"));
        QVERIFY(!m.TtlIn(0) && !m.TtlIn(15));
        QVERIFY(Tick(m));
        QCOMPARE(m.LedText(), QString("TTL OUT READ ERR"));
        QVERIFY(!m.TtlOut(1));
        QVERIFY(Tick(m));
        QCOMPARE(m.LedText(), QString("TTL OUT READ ERR")); // oven temperature: nothing
        QVERIFY(Tick(m, 2));
        QCOMPARE(m.GasText(3), QString());
        QCOMPARE(m.GasText(4), QString());
        QCOMPARE(m.GasText(1), QString("300"));
        QCOMPARE(m.PollsCounter(), 9 + 7);
        QCOMPARE(m.RepliesCounter(), 9);

        line.Device.Silent = false;
        QVERIFY(Tick(m));
        QVERIFY(m.StatusLamp(0) && m.StatusLamp(3));
        QCOMPARE(m.RepliesCounter(), 10);
    }

    // Auto mode: Start writes 1006=1 and locks "Apply" and "Manual Mode"; READY with "Repeat"
    // starts the next cycle; without it, READY ends auto mode without a write, but only once the
    // unit has been read out of READY since the start; Stop writes 0.
    void autoMode()
    {
        TLine line;
        TTarvekModel m(K::Model1);
        StartManual(m, &line.Conn);
        m.ApplyScan(400, {1});
        QVERIFY(Tick(m)); // the tag chosen before: status
        line.Device.SetHolding(1005, 2);
        line.Device.TakeRequests();
        QCOMPARE(m.StartStopCaption(), QString("Start Auto Mode"));
        m.StartStopClick();
        QVERIFY(m.AutoMode());
        QCOMPARE(m.StartStopCaption(), QString("Stop Auto Mode"));
        QVERIFY(!m.ApplyTimesEnabled());
        QVERIFY(!m.ManualModeEnabled());
        QCOMPARE(Requests(line, 1), QStringList{"6 1006 1"});

        // Still READY just after the start: the unit has not begun its cycle yet.
        QVERIFY(Tick(m));
        QVERIFY(m.AutoMode());
        line.Device.SetHolding(1005, 3);
        QVERIFY(Tick(m));
        line.Device.SetHolding(1005, 2);
        m.SetRepeat(true);
        QVERIFY(Tick(m));
        QVERIFY(m.AutoMode());
        QCOMPARE(Requests(line, 4), QStringList({"3 1005 1", "3 1005 1", "3 1005 1", "6 1006 1"}));
        m.SetRepeat(false);
        QVERIFY(Tick(m));
        QVERIFY(!m.AutoMode());
        QCOMPARE(m.StartStopCaption(), QString("Start Auto Mode"));
        QVERIFY(m.ApplyTimesEnabled());
        QVERIFY(m.ManualModeEnabled());
        QCOMPARE(Requests(line, 1), QStringList{"3 1005 1"});

        m.StartStopClick();
        m.StartStopClick();
        QVERIFY(!m.AutoMode());
        QCOMPARE(Requests(line, 2), QStringList({"6 1006 1", "6 1006 0"}));
    }

    // Manual mode: 1001=1, the start button locked, the controls write at once; the coil switches
    // itself off after the desorption time.
    void manualMode()
    {
        TLine line;
        TTarvekModel m(K::Model1);
        StartManual(m, &line.Conn);
        QVERIFY(!m.ManualControlsEnabled());
        m.SetManualMode(true);
        QVERIFY(m.ManualControlsEnabled());
        QVERIFY(!m.StartStopEnabled());
        m.SetSwitchValve(1);
        m.SetArgonValve(1);
        m.SetFan(0);
        m.SetDesorpCoil(1);
        QCOMPARE(m.PhaseTimer().Interval(), 15000);
        QCOMPARE(m.PhaseTag(), int(TTarvekModel::PhaseCoil));
        QVERIFY(m.PhaseTimer().Enabled());
        m.ResetCycle();
        QCOMPARE(Requests(line, 6),
                 QStringList({"6 1001 1", "6 1032 2", "6 1033 1", "6 1034 0", "6 1035 1", "6 1006 0"}));
        QVERIFY(m.PhaseTimer().Fire());
        QCOMPARE(m.DesorpCoil(), 0);
        QVERIFY(!m.PhaseTimer().Enabled());
        QCOMPARE(Requests(line, 1), QStringList{"6 1035 0"});
        m.SetManualMode(false);
        QVERIFY(m.StartStopEnabled());
        QCOMPARE(Requests(line, 1), QStringList{"6 1001 0"});
    }

    // Phase-time defaults and the manual states: each timed state arms the phase timer with its
    // duration and the firing selects "Finish" (7); a coil action replaces a timing state.
    void phaseTimes_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("ms");
        QTest::newRow("Vaporisation") << int(TTarvekModel::StateVaporisation) << 3 << 300000;
        QTest::newRow("Flush") << int(TTarvekModel::StateFlush) << 4 << 45000;
        QTest::newRow("Desorp") << int(TTarvekModel::StateDesorp) << 5 << 15000;
        QTest::newRow("Cool") << int(TTarvekModel::StateCool) << 6 << 60000;
    }
    void phaseTimes()
    {
        QFETCH(int, item);
        QFETCH(int, state);
        QFETCH(int, ms);
        TLine line;
        TTarvekModel m(K::Model1);
        StartManual(m, &line.Conn);
        QVERIFY(m.ApplyPhaseTimes());
        QCOMPARE(Requests(line, 4), QStringList({"6 1016 300", "6 1017 45", "6 1018 15", "6 1019 60"}));
        m.SetManualMode(true);
        m.SetManualState(item);
        QCOMPARE(m.PhaseTimer().Interval(), ms);
        QCOMPARE(m.PhaseTag(), int(TTarvekModel::PhaseState));
        QVERIFY(m.PhaseTimer().Fire());
        QCOMPARE(m.ManualState(), int(TTarvekModel::StateFinish));
        QVERIFY(!m.PhaseTimer().Enabled());
        QCOMPARE(Requests(line, 3), QStringList({"6 1001 1", QStringLiteral("6 1005 %1").arg(state), "6 1005 7"}));

        // The coil taking over: its firing switches the coil off and completes no state.
        m.SetManualState(item);
        m.SetDesorpCoil(1);
        QVERIFY(m.PhaseTimer().Fire());
        QCOMPARE(Requests(line, 3),
                 QStringList({QStringLiteral("6 1005 %1").arg(state), "6 1035 1", "6 1035 0"}));
    }

    // Phase-time "Apply" and the threshold "Apply" send nothing while the connection is closed.
    void closedConnection()
    {
        TPromptsGuard prompts;
        TModbusConnection conn;
        TTarvekModel m(K::MK2);
        StartManual(m, &conn);
        QVERIFY(!m.ApplyPhaseTimes());
        QVERIFY(m.SetThresholdText(1, "250"));
        QVERIFY(!m.ApplyThreshold(1));
        QCOMPARE(m.CanEditRows(), (std::set<int>{1, 2}));
    }

    // Threshold edits: whole numbers 200..600 are taken, anything else keeps the old value with
    // the message; "Apply" writes, locks the rows for 5 s and re-reads the thresholds.
    void thresholds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::newRow("150") << "150" << false;
        QTest::newRow("199") << "199" << false;
        QTest::newRow("200") << "200" << true;
        QTest::newRow("600") << "600" << true;
        QTest::newRow("601") << "601" << false;
        QTest::newRow("70000") << "70000" << false;
        QTest::newRow("abc") << "abc" << false;
        QTest::newRow("2.5e2") << "2.5e2" << false;
        QTest::newRow("empty") << "" << false;
    }
    void thresholds()
    {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        TPromptsGuard prompts;
        TLine line;
        line.Device.SetHolding(1058, 300);
        TTarvekModel m(K::MK2);
        StartManual(m, &line.Conn, 245);
        m.ApplyScan(400, {5});
        m.PollTimer().Fire(); // tag 0 still: status
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 1; }));
        QVERIFY(Tick(m, 4));
        QCOMPARE(m.GasText(1), QString("300"));
        line.Device.TakeRequests();
        if (!taken)
            prompts->ExpectMessage("Invalid or Out of Range value entered");
        QCOMPARE(m.SetThresholdText(1, text), taken);
        QCOMPARE(m.GasText(1), taken ? text : QString("300"));
        QVERIFY(m.ApplyThreshold(1));
        QVERIFY(m.CanEditRows().empty());
        QVERIFY(m.GetGasThreshold());
        QVERIFY(!m.SetThresholdText(1, "400")); // locked: not taken, no message
        QCOMPARE(Requests(line, 1), QStringList{QStringLiteral("6 1058 %1").arg(taken ? text : "300")});
        QVERIFY(m.EditLockTimer().Enabled());
        QCOMPARE(m.EditLockTimer().Interval(), 5000);
        QVERIFY(m.EditLockTimer().Fire());
        QCOMPARE(m.CanEditRows(), (std::set<int>{1, 2}));
        QVERIFY(!m.EditLockTimer().Enabled());
        QVERIFY(Tick(m, 4));
        QCOMPARE(line.Device.TakeRequests(), QStringList({"3 1058 1", "3 1059 1", "4 1060 1", "4 1061 1"}));
        QCOMPARE(prompts->PendingExpectations(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRegtrixPanels65)
#include "tst_regtrix_panels65.moc"
