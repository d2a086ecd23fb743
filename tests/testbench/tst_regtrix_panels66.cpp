// The stepper interface board and the Q71R284 current output module without windows: the polled
// read cycle and its decoding, the enable and reset writes, and the module's refresh, read-back
// and writes, against a scripted register and coil device on a pseudo-terminal.

#include "OutputDevice66.h"
#include "platform/core/Clock.h"
#include "platform/core/ScriptedPrompts.h"
#include "testbench/core/Q71R284Model.h"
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
    void q71Current_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 = 4 mA") << 0 << "4";
        QTest::newRow("20000 = 20 mA") << 20000 << "20";
        QTest::newRow("10000") << 10000 << "12";
        QTest::newRow("12345") << 12345 << "13.88";
        QTest::newRow("-5000 = 0 mA, empty") << (65536 - 5000) << "";
        QTest::newRow("-6000 = -0.8 mA") << (65536 - 6000) << "-.8";
    }
    void q71Current()
    {
        QFETCH(int, raw);
        QFETCH(QString, text);
        TLine line;
        line.Device.SetHolding(9, Word(raw));
        TQ71R284Model m;
        StartManual(m, &line.Conn, 1);
        m.RefreshAll();
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 14; }));
        QCOMPARE(m.ChannelText(2), text);
    }

    // "&Refresh" queues thirteen one-register reads and one read of four coils, in order, and
    // the replies fill the displays, the grid, the scale and the relay boxes; silence blanks
    // them and clears the relays.  Nothing is read while the connection is closed.
    void q71Refresh()
    {
        TLine line;
        for (int i = 0; i < 4; ++i) {
            line.Device.SetHolding(20 + i, Word(800 + i));
            line.Device.SetHolding(30 + i, Word(4000 + i));
        }
        line.Device.SetHolding(40, 1000);
        line.Device.SetHolding(6, 20000);
        line.Device.SetCoil(1, true);
        line.Device.SetCoil(3, true);
        TQ71R284Model m;
        QCOMPARE(m.DefaultDeviceID(), 1);
        StartManual(m, &line.Conn, 1);
        QVERIFY(!m.PollTimer().Fire()); // never polls
        m.RefreshAll();
        QVERIFY(m.RefreshEnabled());
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 14; }));
        QCOMPARE(line.Device.TakeRequests(),
                 QStringList({"3 20 1", "3 21 1", "3 22 1", "3 23 1", "3 30 1", "3 31 1", "3 32 1", "3 33 1",
                              "3 40 1", "3 6 1", "3 9 1", "3 12 1", "3 15 1", "1 0 4"}));
        QCOMPARE(m.RepliesCounter(), 14);
        QCOMPARE(m.CalText(1, 1), QString("800"));
        QCOMPARE(m.CalText(4, 2), QString("4003"));
        QCOMPARE(m.ScaleText(), QString("1000"));
        QCOMPARE(m.ChannelText(1), QString("20"));
        QCOMPARE(m.ChannelText(2), QString("4"));
        QVERIFY(!m.Relay(1) && m.Relay(2) && !m.Relay(3) && m.Relay(4));
        QVERIFY(!m.PollTimer().Enabled() || m.PollTimer().Interval() == 0);

        line.Device.Silent = true;
        m.RefreshAll();
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 28; }, 10000));
        QCOMPARE(m.CalText(1, 1), QString());
        QCOMPARE(m.CalText(4, 2), QString());
        QCOMPARE(m.ScaleText(), QString());
        QCOMPARE(m.ChannelText(1), QString());
        QVERIFY(!m.Relay(2) && !m.Relay(4));
        QCOMPARE(m.RepliesCounter(), 14);

        line.Conn.Close();
        line.Device.TakeRequests();
        m.RefreshAll();
        QTest::qWait(100);
        QVERIFY(line.Device.TakeRequests().isEmpty());
    }

    // Ticking a box selects its channel and unticks the others; unticking keeps the selection.
    void q71ChannelBoxes()
    {
        TQ71R284Model m;
        m.ChannelBoxClicked(2, true);
        QCOMPARE(m.ChTag(), 2);
        m.ChannelBoxClicked(4, true);
        QCOMPARE(m.ChTag(), 4);
        QVERIFY(!m.ChannelBox(2) && m.ChannelBox(4));
        m.ChannelBoxClicked(4, false);
        QCOMPARE(m.ChTag(), 4);
        QVERIFY(!m.ChannelBox(4));
    }

    // Slider at 10000 shows 12.00 mA; "Apply Current" on channel 3 writes 10000 to register 12
    // and reads it back; without a channel or a connection it does nothing.
    void q71ApplyCurrent()
    {
        TLine line;
        TQ71R284Model m;
        StartManual(m, &line.Conn, 1);
        m.SetSliderPosition(10000);
        QCOMPARE(m.SliderText(), QString("12.00"));
        m.SetSliderPosition(0);
        QCOMPARE(m.SliderText(), QString("4.00"));
        m.SetSliderPosition(10000);
        m.ApplyCurrent(); // no channel
        QTest::qWait(50);
        QVERIFY(line.Device.TakeRequests().isEmpty());
        m.ChannelBoxClicked(3, true);
        const qint64 t0 = MonotonicMs();
        m.ApplyCurrent();
        QVERIFY(MonotonicMs() - t0 >= 100);
        QVERIFY(m.ApplyEnabled());
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 2; }));
        QCOMPARE(line.Device.TakeRequests(), QStringList({"6 12 10000", "3 12 1"}));
        QCOMPARE(m.ChannelText(3), QString("12"));
        line.Conn.Close();
        m.ApplyCurrent();
        QTest::qWait(50);
        QVERIFY(line.Device.TakeRequests().isEmpty());
    }

    // "Calibrate" writes both values of its row; a value that is not a register value is refused
    // with an error box and nothing is written; relays and scale write what they show.
    void q71Writes()
    {
        TPromptsGuard prompts;
        TLine line;
        TQ71R284Model m;
        StartManual(m, &line.Conn, 1);
        m.SetCalText(2, 1, "812");
        m.SetCalText(2, 2, "4010");
        QVERIFY(m.Calibrate(2));
        QVERIFY(m.SetRelay(4, true));
        m.SetScaleText("1200");
        QVERIFY(m.SetScale());
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 4; }));
        QCOMPARE(line.Device.TakeRequests(), QStringList({"6 21 812", "6 31 4010", "5 3 1", "6 40 1200"}));

        m.SetCalText(1, 1, "70000");
        m.SetCalText(1, 2, "4000");
        prompts->ExpectError("70000 is not a register value (0 to 65535)");
        QVERIFY(!m.Calibrate(1));
        m.SetCalText(3, 1, "100");
        m.SetCalText(3, 2, "");
        prompts->ExpectError("'' is not a valid integer value");
        QVERIFY(!m.Calibrate(3));
        QCOMPARE(prompts->PendingExpectations(), 0);
        QTest::qWait(50);
        QVERIFY(line.Device.TakeRequests().isEmpty());

        // With the line closed the client refuses the writes with its own message.
        line.Conn.Close();
        prompts->ExpectError("There is no active connection");
        QVERIFY(!m.SetScale());
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(prompts->UnexpectedPrompts().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRegtrixPanels66)
#include "tst_regtrix_panels66.moc"
