// The stepper interface board without its window: the polled read cycle and its decoding, the
// enable and reset writes, against a scripted register and coil device on a pseudo-terminal.

#include "OutputDevice66.h"
#include "platform/core/ScriptedPrompts.h"
#include "testbench/core/StepperBoardModel.h"

#include <QtTest>


template <typename M> static void StartManual(M &m, TModbusConnection *c, int id)
{
    m.PollTimer().SetManual(true);
    m.SetConnection(c);
    m.SetDeviceID(id);
    m.Start();
}

template <typename M> static bool Tick(M &m)
{
    const int polls = m.PollsCounter();
    if (!m.PollTimer().Fire())
        return false;
    return WaitFor([&] { return m.PollsCounter() == polls + 1; }, 3000);
}

class TestRegtrixPanels66 : public QObject
{
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void stepperErrorText_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        const QString prev = QStringLiteral("previous");
        QTest::newRow("0") << 0 << "ERROR: NONE";
        QTest::newRow("1 overflow") << 1 << "ERROR: COM OVERFLOW";
        QTest::newRow("2 stall") << 2 << "ERROR: MOTOR PUMP STALL";
        QTest::newRow("3 both: stall") << 3 << "ERROR: MOTOR PUMP STALL";
        QTest::newRow("4 unknown") << 4 << "previous";
        QTest::newRow("5 overflow+unknown") << 5 << "ERROR: COM OVERFLOW";
    }
    void stepperErrorText()
    {
        QFETCH(int, flags);
        QFETCH(QString, text);
        QCOMPARE(StepperErrorText(Word(flags), QStringLiteral("previous")), text);
    }

    void stepperCount_data()
    {
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::addColumn<quint32>("count");
        QTest::newRow("0001 0000") << 1 << 0 << quint32(65536);
        QTest::newRow("0000 FFFF") << 0 << 0xFFFF << quint32(65535);
        QTest::newRow("FFFF FFFF") << 0xFFFF << 0xFFFF << quint32(4294967295u);
        QTest::newRow("0005 F5E1 = 99999969") << 0x05F5 << 0xE0E1 << quint32(99999969);
    }
    void stepperCount()
    {
        QFETCH(int, high);
        QFETCH(int, low);
        QFETCH(quint32, count);
        QCOMPARE(StepperCount(Word(high), Word(low)), count);
    }

    // The ticks read errors, digital input and count in turn; the replies are decoded into the
    // error text, the input text and the count; silence shows the read error of that block and
    // counts as a poll only.
    void stepperPollCycle()
    {
        TLine line;
        TStepperBoardModel m;
        QCOMPARE(m.DefaultDeviceID(), 200);
        QCOMPARE(m.DefaultScanRate(), 500);
        QCOMPARE(m.MaxScanRate(), 30000);
        QCOMPARE(m.ErrorText(), QString("ERROR: NONE"));
        StartManual(m, &line.Conn, 200);
        line.Device.SetInput(1000, 1);
        line.Device.SetInput(1001, 37);
        line.Device.SetInput(1002, 1);
        line.Device.SetInput(1003, 0);
        QVERIFY(Tick(m));
        QCOMPARE(m.ErrorText(), QString("ERROR: COM OVERFLOW"));
        QVERIFY(Tick(m));
        QCOMPARE(m.DigitalInputText(), QString("37"));
        QVERIFY(Tick(m));
        QCOMPARE(m.Count(), quint32(65536));
        line.Device.SetInput(1000, 4);
        QVERIFY(Tick(m));
        QCOMPARE(m.ErrorText(), QString("ERROR: COM OVERFLOW")); // bit 2 alone changes nothing
        QCOMPARE(line.Device.TakeRequests(),
                 QStringList({"4 1000 1", "4 1001 1", "4 1002 2", "4 1000 1"}));
        QCOMPARE(m.RepliesCounter(), 4);

        line.Device.Silent = true;
        const char *errors[] = {"DIGITALINPUT READ ERROR", "COUNT READ ERROR", "ERROR READ ERROR"};
        for (const char *e : errors) {
            QVERIFY(Tick(m));
            QCOMPARE(m.ErrorText(), QString(e));
        }
        QCOMPARE(m.PollsCounter(), 7);
        QCOMPARE(m.RepliesCounter(), 4);
        QCOMPARE(m.Count(), quint32(65536)); // silence keeps the odometer
    }

    // "Enable" with all switches clear writes speed, revolutions and coils 3000..3004 as
    // 1, 0, 0, 0, 0 and locks the switches; off writes coil 3000 = 0 and unlocks them; switches
    // changed meanwhile are written at the next enable.
    void stepperEnable()
    {
        TLine line;
        TStepperBoardModel m;
        StartManual(m, &line.Conn, 200);
        m.SetSpeed(1500); // clamped
        m.SetDispenseRevolutions(250);
        QVERIFY(m.SetEnable(true));
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 7; }));
        QCOMPARE(line.Device.TakeRequests(), QStringList({"6 100 1200", "6 101 250", "5 3000 1", "5 3001 0",
                                                          "5 3002 0", "5 3003 0", "5 3004 0"}));
        QVERIFY(m.Enabled());
        QVERIFY(!m.SwitchesEnabled());
        m.SetSwitch(0, true); // locked
        QVERIFY(!m.Switch(0));

        QVERIFY(m.SetEnable(false));
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 8; }));
        QCOMPARE(line.Device.TakeRequests(), QStringList({"5 3000 0"}));
        QVERIFY(m.SwitchesEnabled());
        m.SetSwitch(0, true);
        m.SetSwitch(3, true);
        QVERIFY(line.Device.TakeRequests().isEmpty()); // only the next enable writes them
        QVERIFY(m.SetEnable(true));
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 15; }));
        QCOMPARE(line.Device.TakeRequests().mid(2), QStringList({"5 3000 1", "5 3001 1", "5 3002 0",
                                                                 "5 3003 0", "5 3004 1"}));
    }

    // "Reset Count" writes coil 3005, zeroes the count at once and stays set until the next
    // tick has issued its read.
    void stepperResetCount()
    {
        TLine line;
        TStepperBoardModel m;
        StartManual(m, &line.Conn, 200);
        line.Device.SetInput(1002, 0);
        line.Device.SetInput(1003, 500);
        QVERIFY(Tick(m));
        QVERIFY(Tick(m));
        QVERIFY(Tick(m));
        QCOMPARE(m.Count(), quint32(500));
        line.Device.TakeRequests();
        QVERIFY(m.ResetCount());
        QCOMPARE(m.Count(), quint32(0));
        QVERIFY(m.ResetSwitch());
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 4; }));
        QVERIFY(m.ResetSwitch());
        QVERIFY(Tick(m));
        QVERIFY(!m.ResetSwitch());
        QCOMPARE(line.Device.TakeRequests(), QStringList({"5 3005 1", "4 1000 1"}));
    }

    // A write's completion while a poll is still out must not start a second poll.
    void stepperWriteDoesNotDoublePoll()
    {
        TLine line;
        TStepperBoardModel m;
        StartManual(m, &line.Conn, 200);
        QVERIFY(m.SetEnable(false));
        QVERIFY(m.PollTimer().Fire());
        QVERIFY(WaitFor([&] { return m.PollsCounter() >= 1; }));
        if (m.PollsCounter() == 1) // the write completed, the poll is still out
            QVERIFY(!m.PollTimer().Enabled());
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 2; }));
        QVERIFY(m.PollTimer().Enabled());
        QVERIFY(!m.Waiting());
    }

    // With the line closed the client refuses the writes: one error box, and neither the motor
    // state nor the reset switch pretends that something happened.
    void stepperWithoutConnection()
    {
        TPromptsGuard prompts;
        TModbusConnection conn;
        TStepperBoardModel m;
        m.PollTimer().SetManual(true);
        m.SetConnection(&conn);
        m.Start();
        prompts->ExpectError("There is no active connection");
        QVERIFY(!m.SetEnable(true));
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!m.Enabled());
        QVERIFY(m.SwitchesEnabled());
        prompts->ExpectError("There is no active connection");
        QVERIFY(!m.ResetCount());
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!m.ResetSwitch());
        QVERIFY(prompts->UnexpectedPrompts().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRegtrixPanels66)
#include "tst_regtrix_panels66.moc"
