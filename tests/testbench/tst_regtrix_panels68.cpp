// The CAL 3300 temperature controller panel without its window: conversions, the polled read
// sequence and its decoding, the security handshake around every parameter write, the queue
// flush before a set point, and the tune cycle, against a scripted controller on a pseudo-terminal.

#include "CalDevice68.h"
#include "platform/core/Clock.h"
#include "platform/core/ChartModel.h"
#include "platform/core/ScriptedPrompts.h"
#include "testbench/core/CalModel.h"

#include <QtTest>

static void StartManual(TCalModel &m, TModbusConnection *c, int id)
{
    m.PollTimer().SetManual(true);
    m.SetConnection(c);
    m.SetDeviceID(id);
    m.Start();
}

static bool Tick(TCalModel &m)
{
    const int polls = m.PollsCounter();
    if (!m.PollTimer().Fire())
        return false;
    return WaitFor([&] { return m.PollsCounter() == polls + 1; }, 3000);
}

static const QStringList Handshake{"6 768 5", "6 5376 0"};
static const QStringList Relock{"6 768 6", "6 5632 0"};

class TestRegtrixPanels68 : public QObject
{
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void conversions()
    {
        QCOMPARE(CalTemperature(1234), 123.4);
        QCOMPARE(CalLimit(605), 60); // 60.5 halves to even
        QCOMPARE(CalLimit(615), 62);
        QCOMPARE(CalLimit(604), 60);
        Word raw = 0;
        QVERIFY(CalRawTemperature(45.25, raw));
        QCOMPARE(raw, Word(452)); // 452.5 halves to even
        QVERIFY(CalRawTemperature(45.35, raw));
        QCOMPARE(raw, Word(454));
        QVERIFY(!CalRawTemperature(-1, raw));
        QVERIFY(!CalRawTemperature(6553.6, raw));
        QVERIFY(!CalRawTemperature(qQNaN(), raw));
    }

    // Limits, set point and PID terms once, one per tick, then the process value on every tick;
    // silence blanks the reading and counts as a poll only.
    void pollSequence()
    {
        TCalLine line;
        line.Device.Set(148, 605);
        line.Device.Set(150, 295);
        line.Device.Set(127, 452);
        line.Device.Set(133, 15);
        line.Device.Set(395, 32);
        line.Device.Set(396, 45);
        line.Device.Set(397, 200);
        line.Device.Set(28, 1234);
        TCalModel m;
        QCOMPARE(m.DefaultDeviceID(), 1);
        QCOMPARE(m.DefaultScanRate(), 500);
        QCOMPARE(m.MaxScanRate(), 30000);
        StartManual(m, &line.Conn, 8);
        QCOMPARE(m.Tag(), -7);
        for (int i = 0; i < 9; ++i)
            QVERIFY(Tick(m));
        QCOMPARE(line.Device.TakeRequests(), QStringList({"3 148 1", "3 150 1", "3 127 1", "3 133 1", "3 395 1",
                                                          "3 396 1", "3 397 1", "3 28 1", "3 28 1"}));
        QCOMPARE(m.SetPointMax(), 60);
        QCOMPARE(m.SetPointMin(), 30); // 29.5 halves to even
        QCOMPARE(m.SetPoint(), 45.2);
        QCOMPARE(m.BandText(), QString("1.5"));
        QCOMPARE(m.IntegralText(), QString("3.2"));
        QCOMPARE(m.DerivativeText(), QString("45"));
        QCOMPARE(m.CycleText(), QString("20"));
        QVERIFY(m.ValueShown());
        QCOMPARE(m.Value(), 123.4);
        QCOMPARE(m.RepliesCounter(), 9);
        // Each process value goes to the chart recorder with the set point beside it.
        TChartRecorder recorder;
        m.SetChartRecorder(&recorder);
        QVERIFY(Tick(m));
        QCOMPARE(recorder.Measure()->Count(), 1);
        QCOMPARE(recorder.Measure()->YValue(0), 123.4);
        QCOMPARE(recorder.Setpoint()->YValue(0), 45.2);
        line.Device.Silent = true;
        QVERIFY(Tick(m));
        QVERIFY(!m.ValueShown());
        QCOMPARE(m.PollsCounter(), 11);
        QCOMPARE(m.RepliesCounter(), 10);
        QCOMPARE(recorder.Measure()->Count(), 1);
    }

    // Set temperature: the new set point goes out inside the handshake; a controller that
    // acknowledges 768 but not 5376 gets no write, and polling goes on unlocked.
    void setTemperature_data()
    {
        QTest::addColumn<int>("deaf");
        QTest::addColumn<QStringList>("writes");
        QTest::newRow("acknowledged") << 0 << (Handshake + QStringList{"6 127 452"} + Relock);
        QTest::newRow("5376 unanswered") << 5376 << Handshake;
        QTest::newRow("768 unanswered") << 768 << QStringList{"6 768 5"};
    }
    void setTemperature()
    {
        QFETCH(int, deaf);
        QFETCH(QStringList, writes);
        TCalLine line;
        if (deaf)
            line.Device.SetDeaf(deaf);
        TCalModel m;
        StartManual(m, &line.Conn, 1);
        QVERIFY(Tick(m));
        line.Device.TakeRequests();
        m.SetTemperature(45.25);
        QVERIFY(!m.TcLocked());
        QVERIFY(!m.SecurityAck());
        QVERIFY(m.PollTimer().Enabled());
        QVERIFY(WaitFor([&] { return line.Conn.CountPendingTransactions(nullptr) == 0; }, 3000));
        QTest::qWait(300);
        QCOMPARE(line.Device.TakeRequests(), writes);
        // Polling resumes where it was.
        QVERIFY(Tick(m));
        QCOMPARE(line.Device.TakeRequests(), QStringList{"3 150 1"});
    }

    void setTemperatureNeedsConnection()
    {
        TPromptsGuard prompts;
        TModbusConnection conn;
        TCalModel m;
        StartManual(m, &conn, 1);
        m.SetTemperature(40);
        QVERIFY(!m.TcLocked());
        QCOMPARE(prompts->Records().size(), 0);
    }

    // Before a set point the queue of the whole connection is given time to drain, then dropped:
    // 25 waiting requests wait 1.5 s, 5 wait 0.5 s.
    void flushWaits_data()
    {
        QTest::addColumn<int>("queued");
        QTest::addColumn<qint64>("waited");
        QTest::newRow("25") << 25 << qint64(1500);
        QTest::newRow("5") << 5 << qint64(500);
        QTest::newRow("0") << 0 << qint64(0);
    }
    void flushWaits()
    {
        QFETCH(int, queued);
        QFETCH(qint64, waited);
        TCalLine line;
        line.Device.Silent = true;
        line.Conn.SetReceiveTimeout(10000);
        TCalModel m;
        StartManual(m, &line.Conn, 1);
        TModbusClient other;
        other.SetConnection(&line.Conn);
        other.SetServerAddress(2);
        other.ReadHoldingRegisters(1, 1); // in flight, no longer queued
        QVERIFY(WaitFor([&] { return line.Conn.CountPendingTransactions(nullptr) == 0; }, 3000));
        for (int i = 0; i < queued; ++i)
            other.ReadHoldingRegisters(1, 1);
        QCOMPARE(line.Conn.CountPendingTransactions(nullptr), queued);
        TManualClock clock;
        TClock *previous = SetClock(&clock);
        m.FlushPendingTransactions();
        SetClock(previous);
        QCOMPARE(clock.WaitedMs(), waited);
        QCOMPARE(line.Conn.CountPendingTransactions(nullptr), 0);
        QVERIFY(!m.PollTimer().Enabled());
        line.Conn.Close();
    }

    // Tune: band and cycle narrowed and the set point written inside the handshake; once the
    // temperature reaches the set point the auto-tune starts (3 to 393); then 393 is read every
    // eleventh tick and its 0 ends the tune and re-reads set point and terms.
    void tuneCycle()
    {
        TCalLine line;
        line.Device.Set(148, 600);
        line.Device.Set(150, 300);
        line.Device.Set(127, 400);
        line.Device.Set(28, 300);
        TCalModel m;
        StartManual(m, &line.Conn, 1);
        for (int i = 0; i < 8; ++i)
            QVERIFY(Tick(m));
        line.Device.TakeRequests();
        m.TuneClick(45.25);
        QCOMPARE(m.TuneCaption(), QString("Abort Tune"));
        QVERIFY(m.Tunning());
        QVERIFY(!m.ControlsEnabled());
        QVERIFY(WaitFor([&] { return line.Conn.CountPendingTransactions(nullptr) == 0; }, 3000));
        QTest::qWait(300);
        QCOMPARE(line.Device.TakeRequests(),
                 Handshake + QStringList({"6 133 1", "6 397 1", "6 127 452"}) + Relock);
        QVERIFY(Tick(m));
        QVERIFY(!m.TuneStarted()); // 30.0 is below 45.25
        line.Device.Set(28, 453);
        // The handshake's writes count as polls too, so this tick is not one poll.
        QVERIFY(m.PollTimer().Fire());
        QVERIFY(WaitFor([&] { return m.TuneStarted() && m.PollTimer().Enabled(); }, 8000));
        QTest::qWait(300);
        QCOMPARE(line.Device.TakeRequests(),
                 QStringList({"3 28 1", "3 28 1"}) + Handshake + QStringList{"6 393 3"} + Relock);
        line.Device.Set(393, 1);
        for (int i = 0; i < 11; ++i)
            QVERIFY(Tick(m));
        QStringList expected(10, "3 28 1");
        expected << "3 393 1";
        QCOMPARE(line.Device.TakeRequests(), expected);
        QVERIFY(m.TuneStarted());
        QCOMPARE(m.TuneCounter(), 0);
        line.Device.Set(393, 0);
        for (int i = 0; i < 11; ++i)
            QVERIFY(Tick(m));
        QVERIFY(!m.TuneStarted());
        QVERIFY(!m.Tunning());
        QCOMPARE(m.TuneCaption(), QString("Tune"));
        QVERIFY(m.ControlsEnabled());
        QCOMPARE(m.Tag(), -5);
        line.Device.TakeRequests();
        QVERIFY(Tick(m));
        QCOMPARE(line.Device.TakeRequests(), QStringList{"3 127 1"});
    }

    // Abort: No leaves the tune running; Yes ends it and stops the auto-tune without handshake.
    void abortTune()
    {
        TPromptsGuard prompts;
        TCalLine line;
        line.Device.Set(28, 100);
        TCalModel m;
        StartManual(m, &line.Conn, 1);
        QVERIFY(Tick(m));
        m.TuneClick(40);
        QVERIFY(m.Tunning());
        line.Device.TakeRequests();
        const QString question("Are you sure you want to abort tunning?");
        prompts->ExpectMessage(question, mtWarning, mrNo);
        m.TuneClick(40);
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(m.Tunning());
        QCOMPARE(m.TuneCaption(), QString("Abort Tune"));
        prompts->ExpectMessage(question, mtWarning, mrYes);
        m.TuneClick(40);
        QVERIFY(!m.Tunning());
        QCOMPARE(m.TuneCaption(), QString("Tune"));
        QVERIFY(m.ControlsEnabled());
        QCOMPARE(m.Tag(), -5);
        QVERIFY(WaitFor([&] { return line.Conn.CountPendingTransactions(nullptr) == 0; }, 3000));
        QTest::qWait(200);
        QCOMPARE(line.Device.TakeRequests(), QStringList{"6 393 0"});
    }

    // The abort write goes out even after the line closed: the client's refusal is an error box,
    // not the end of the program, and the tune is reset all the same.
    void abortTuneWithoutConnection()
    {
        TPromptsGuard prompts;
        TCalLine line;
        TCalModel m;
        StartManual(m, &line.Conn, 1);
        m.TuneClick(40);
        QVERIFY(m.Tunning());
        line.Conn.Close();
        prompts->ExpectMessage("Are you sure you want to abort tunning?", mtWarning, mrYes);
        prompts->ExpectError("There is no active connection");
        m.TuneClick(40);
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!m.Tunning());
        QCOMPARE(m.TuneCaption(), QString("Tune"));
    }
};

QTEST_MAIN(TestRegtrixPanels68)
#include "tst_regtrix_panels68.moc"
