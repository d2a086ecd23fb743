// The single-value, valve board and mass-flow controller panels without windows: the two-register
// IEEE conversion, the Ostrel's and the pressure transmitter's readings, the MFC's read sequence,
// scaling and writes, the valve masks and the soak test, all against a scripted register device
// on a pseudo-terminal.

#include "PtyPeer.h"
#include "TestSupport.h"
#include "modbus/ModbusConnection.h"
#include "platform/core/ScriptedPrompts.h"
#include "platform/core/IEEEMath.h"
#include "testbench/core/MfcModel.h"
#include "testbench/core/PanelModels.h"
#include "testbench/core/R482K907Model.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

// Holding registers (functions 3 and 6) and input registers (function 4) per station; silent
// on demand; every request recorded as "<station> <fn> <start> <count-or-value>".
struct TRegisterDevice
{
    // Being the first member, the peer is destroyed last, after the mutex and maps its callback
    // uses. That is why the destructor has to stop it explicitly.
    TPtyPeer Peer;
    // The peer's thread answers from the members below: it stops before they go.
    ~TRegisterDevice() { Peer.Stop(); }
    // Guards the register maps and Requests, which the peer's callback and the test both touch.
    // Silent and DelayMs are atomics instead, so a test can flip them without taking the lock.
    std::mutex Lock;
    // Keyed by station, then by register address. Lookups go through operator[], so a register
    // that was never set reads as 0 instead of failing.
    std::map<int, std::map<int, Word>> Holding, Inputs;
    std::atomic<bool> Silent{false};
    std::atomic<int> DelayMs{0};
    QStringList Requests;

    TRegisterDevice()
    {
        // Answers one request frame: station, function, two big-endian words and two trailing
        // bytes that are not examined here. An empty list means no reply, so the master runs into
        // its time-out.
        Peer.Start([this](const QByteArray &f) -> QList<TPeerAction> {
            if (f.size() < 8)
                return {};
            const int station = quint8(f[0]), fn = quint8(f[1]);
            // The quint8 casts stop bytes above 127 from being sign-extended. Bytes 04 2E give 4 *
            // 256 + 46 = 1070.
            const int a = (quint8(f[2]) << 8) | quint8(f[3]), b = (quint8(f[4]) << 8) | quint8(f[5]);
            std::lock_guard<std::mutex> g(Lock);
            // Recorded before the Silent check, so requests that time out still show up in
            // TakeRequests; mfcTimeouts counts on this.
            Requests << QStringLiteral("%1 %2 %3 %4").arg(station).arg(fn).arg(a).arg(b);
            if (Silent)
                return {};
            QByteArray reply;
            reply.append(char(station)).append(char(fn));
            if (fn == 3 || fn == 4) {
                auto &regs = fn == 3 ? Holding[station] : Inputs[station];
                // The byte count is a single byte, two per register, so it holds for up to 127
                // registers in one read.
                reply.append(char(2 * b));
                for (int i = 0; i < b; ++i) {
                    const Word v = regs[a + i];
                    reply.append(char(v >> 8)).append(char(v & 0xFF));
                }
            } else if (fn == 6) {
                // The register changes before the reply goes out, so with DelayMs set a test can
                // see the new value while the write is still pending for the model. The reply
                // echoes the address and value of the request.
                Holding[station][a] = Word(b);
                reply.append(f.mid(2, 4));
            } else {
                return {};
            }
            return {TPeerAction{DelayMs, WithCrc(reply)}};
        });
    }
    void SetHolding(int station, int reg, Word v)
    {
        std::lock_guard<std::mutex> g(Lock);
        Holding[station][reg] = v;
    }
    void SetInput(int station, int reg, Word v)
    {
        std::lock_guard<std::mutex> g(Lock);
        Inputs[station][reg] = v;
    }
    Word HoldingValue(int station, int reg)
    {
        std::lock_guard<std::mutex> g(Lock);
        return Holding[station][reg];
    }
    // Returns the record and empties it, so the next comparison sees just the requests made since
    // this call.
    QStringList TakeRequests()
    {
        std::lock_guard<std::mutex> g(Lock);
        QStringList r = Requests;
        Requests.clear();
        return r;
    }
};

struct TLine
{
    // Must stay ahead of Conn: the constructor needs the pseudo-terminal's path to open the port,
    // and on destruction the connection goes before the device does.
    TRegisterDevice Device;
    TModbusConnection Conn;
    // The time-out in milliseconds is what a poll of a silent device costs. It has to stay well
    // below the 3000 ms that Tick waits, or silent polls would be taken for hung ones.
    explicit TLine(int receiveTimeout = 300)
    {
        Conn.SetPort(Device.Peer.Path());
        Conn.SetParity(psNone);
        Conn.SetMinimumSilentInterval(5);
        Conn.SetReceiveTimeout(std::uint32_t(receiveTimeout));
        Conn.Open();
    }
};

// The timer is made manual before Start, so no poll runs on its own and the request lists stay
// exact.
template <typename M> static void StartManual(M &m, TModbusConnection *c, int id)
{
    m.PollTimer().SetManual(true);
    m.SetConnection(c);
    m.SetDeviceID(id);
    m.Start();
}

// One poll tick, waiting for its completion.
template <typename M> static bool Tick(M &m)
{
    // Read before firing, so a quick completion cannot be missed. A time-out also counts as a
    // poll, which lets Tick succeed against a silent device; RepliesCounter tells the two apart.
    const int polls = m.PollsCounter();
    if (!m.PollTimer().Fire())
        return false;
    return WaitFor([&] { return m.PollsCounter() == polls + 1; }, 3000);
}

// Stores the high word at reg and the low word at reg + 1: 2.0f is 0x40000000, giving 0x4000 and
// 0x0000. The two halves are set under separate locks, so call this before polling starts, or a
// read could mix old and new halves.
static void SetFloat(TRegisterDevice &d, int station, int reg, float v, bool input)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    if (input) {
        d.SetInput(station, reg, Word(bits >> 16));
        d.SetInput(station, reg + 1, Word(bits & 0xFFFF));
    } else {
        d.SetHolding(station, reg, Word(bits >> 16));
        d.SetHolding(station, reg + 1, Word(bits & 0xFFFF));
    }
}

// Tests that use the line build their own TLine and model, so registers, recorded requests and
// counters do not carry over from one test or data row to the next.
class TestRegtrixPanels : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and data row; the C locale fixes the decimal point that the
    // expected texts contain.
    void init() { QLocale::setDefault(QLocale::c()); }

    void hexToSingle_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<double>("value");
        QTest::newRow("one") << "3F800000" << 1.0;
        QTest::newRow("two") << "40000000" << 2.0;
        // The expected value is the float nearest to -pi widened to double, not -pi in double
        // precision, because a single cannot hold more.
        QTest::newRow("lower-case digits") << "c0490fdb" << double(-3.14159274f);
        QTest::newRow("zero") << "00000000" << 0.0;
        QTest::newRow("infinity") << "7F800000" << double(INFINITY);
    }
    void hexToSingle()
    {
        QFETCH(QString, hex);
        QFETCH(double, value);
        QCOMPARE(double(HexToSingle(hex)), value);
    }

    void hexToSingleRefuses_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::newRow("7 characters") << "3F80000";
        QTest::newRow("9 characters") << "3F8000000";
        QTest::newRow("empty") << "";
        // This row and the two below have exactly eight characters, so a length check alone would
        // let them through. A lenient number parser might also accept the sign or the blank.
        QTest::newRow("not hex") << "3F80000G";
        QTest::newRow("sign") << "-3F80000";
        QTest::newRow("blank") << "3F80 000";
    }
    void hexToSingleRefuses()
    {
        QFETCH(QString, hex);
        try {
            HexToSingle(hex);
            QFAIL("no exception");
        } catch (const EIEEEMath &e) {
            QCOMPARE(e.Message(), QString("Invalid hex string for HexToSingle"));
        }
        // The low word must keep its leading zeros: "3F80A" would have five characters and
        // HexToSingle would refuse it.
        QCOMPARE(RegistersToHex(0x3F80, 0x000A), QString("3F80000A"));
    }

    // The Ostrel's two's complement tenths over the line, "#.##"; a silent device blanks.
    void ostrel_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("215") << 215 << "21.5";
        // The sign changes after 60000, not at 32768 as in plain 16-bit two's complement. So 60000
        // gives 6000, while 60001 - 65536 = -5535 tenths gives -553.5.
        QTest::newRow("60000 still positive") << 60000 << "6000";
        QTest::newRow("60001 negative") << 60001 << "-553.5";
        QTest::newRow("65526") << 65526 << "-1";
        QTest::newRow("65535") << 65535 << "-.1";
        // "#.##" prints no digit for zero, so a valid 0 looks the same as a failed read; the reply
        // counter shows that an answer came.
        QTest::newRow("0 shows nothing") << 0 << "";
    }
    void ostrel()
    {
        QFETCH(int, raw);
        QFETCH(QString, text);
        TLine line;
        line.Device.SetHolding(5, 1070, Word(raw));
        // A different value in the neighbouring register, so that reading one address too low
        // would show 123.4 and fail.
        line.Device.SetHolding(5, 1069, 1234);
        TOstrelModel m;
        QCOMPARE(m.DefaultDeviceID(), 1);
        QCOMPARE(m.DefaultScanRate(), 500);
        QCOMPARE(m.MaxScanRate(), 30000);
        StartManual(m, &line.Conn, 5);
        QVERIFY(Tick(m));
        QCOMPARE(line.Device.TakeRequests(), QStringList{"5 3 1070 1"});
        QCOMPARE(m.RepliesCounter(), 1);
        QCOMPARE(m.TemperatureText(), text);
        // With 215 in the register a read that got through would show "21.5", so the blank text
        // must come from the time-out, in the zero row too.
        line.Device.SetHolding(5, 1070, 215);
        line.Device.Silent = true;
        QVERIFY(Tick(m));
        QCOMPARE(m.TemperatureText(), QString());
        QCOMPARE(m.RepliesCounter(), 1);
        QCOMPARE(m.PollsCounter(), 2);
    }

    // Input registers 8 (high) and 9 as an IEEE single, "%6.5f"; a silent device blanks.
    void pressure_data()
    {
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::addColumn<QString>("text");
        QTest::newRow("3F80 0000") << 0x3F80 << 0x0000 << "1.00000";
        QTest::newRow("1.013 bar") << 0x3F81 << 0xA9FC << "1.01300";
        // 0x4148 holds exponent 130 and fraction 0.5625, so the value is 1.5625 * 2^3 = 12.5.
        QTest::newRow("12.5 bar") << 0x4148 << 0x0000 << "12.50000";
        QTest::newRow("-0.25 bar") << 0xBE80 << 0x0000 << "-0.25000";
    }
    void pressure()
    {
        QFETCH(int, high);
        QFETCH(int, low);
        QFETCH(QString, text);
        TLine line;
        line.Device.SetInput(6, 8, Word(high));
        line.Device.SetInput(6, 9, Word(low));
        TPressureTransmitterModel m;
        StartManual(m, &line.Conn, 6);
        QVERIFY(Tick(m));
        QCOMPARE(line.Device.TakeRequests(), QStringList{"6 4 8 2"});
        QCOMPARE(m.PressureText(), text);
        QCOMPARE(m.RepliesText(), QString("1"));
        line.Device.Silent = true;
        QVERIFY(Tick(m));
        QCOMPARE(m.PressureText(), QString());
        QCOMPARE(m.PollsText(), QString("2"));
    }

    // Full scale is 32000 counts. Flow is raw / 32000 * capacity, as in 8000 / 32000 * 20 = 5,
    // except that capacity 1 means percent: 16000 / 32000 * 100 = 50.
    void mfcScaling_data()
    {
        QTest::addColumn<double>("capacity");
        QTest::addColumn<int>("raw");
        QTest::addColumn<double>("flow");
        QTest::addColumn<int>("setPoint");
        QTest::newRow("percent mode, half") << 1.0 << 16000 << 50.0 << 50;
        QTest::newRow("capacity 2, full") << 2.0 << 32000 << 2.0 << 2;
        // Both halves are needed: 1.5 becomes 2 under ordinary rounding as well, and it is 0.5
        // becoming 0 in the next row that shows rounding to even.
        QTest::newRow("capacity 2, 1.5 rounds to even") << 2.0 << 24000 << 1.5 << 2;
        QTest::newRow("capacity 2, 0.5 rounds to even") << 2.0 << 8000 << 0.5 << 0;
        QTest::newRow("capacity 20, quarter") << 20.0 << 8000 << 5.0 << 5;
    }
    void mfcScaling()
    {
        QFETCH(double, capacity);
        QFETCH(int, raw);
        QFETCH(double, flow);
        QFETCH(int, setPoint);
        QCOMPARE(MfcFlow(Word(raw), float(capacity)), flow);
        QCOMPARE(MfcSetPoint(Word(raw), float(capacity)), qint64(setPoint));
    }

    void mfcRawSetPoint()
    {
        // Starts at a value no case expects, so the first comparison proves the function wrote its
        // result.
        Word raw = 1;
        QVERIFY(MfcRawSetPoint(50, 1.0f, raw));
        QCOMPARE(raw, Word(16000));
        QVERIFY(MfcRawSetPoint(1.5, 2.0f, raw));
        QCOMPARE(raw, Word(24000));
        QVERIFY(MfcRawSetPoint(0.33333, 1.5f, raw)); // 7111.04 truncates
        QCOMPARE(raw, Word(7111));
        QVERIFY(!MfcRawSetPoint(10, 0.0f, raw));  // no capacity yet
        // 10 / 0.000001 * 32000 is about 3.2e11, far above 65535; it has to be refused, not cut
        // down to some arbitrary 16-bit set point.
        QVERIFY(!MfcRawSetPoint(10, 1e-6f, raw)); // would not fit a register
        QVERIFY(!MfcRawSetPoint(-1, 2.0f, raw));
        QCOMPARE(MfcUnitSuffix(0), QString::fromUtf8(" (ln min\u00AD\u00B9)"));
        // Index 9 still has a name, and 10 gives an empty string, so an odd index from the device
        // cannot read past the table.
        QCOMPARE(MfcUnitName(9), QString("m3s h"));
        QCOMPARE(MfcUnitName(10), QString());
    }

    // Capacity, unit, set point and slope once, one per tick, then the flow on every tick; the
    // caption suffix, the widget's maximum and set point; Set Flow and the slope's Set write and
    // the slope is read back before the flow resumes.
    void mfcSequenceAndWrites()
    {
        TLine line;
        // The capacity is a single in registers 33128 and 33129. Below, 47 is the unit index, 33
        // the set point, 34 the slope and 32 the measured flow.
        SetFloat(line.Device, 4, 33128, 2.0f, false);
        line.Device.SetHolding(4, 47, 4);
        line.Device.SetHolding(4, 33, 24000);
        line.Device.SetHolding(4, 34, 400);
        line.Device.SetHolding(4, 32, 16000);
        TMfcModel m;
        StartManual(m, &line.Conn, 4);
        // The tag is the step of the read sequence: -4 capacity, -3 unit, -2 set point, -1 slope,
        // 0 flow. It moves up with the replies and then stays at 0.
        QCOMPARE(m.Tag(), -4);
        QCOMPARE(m.MaxVol(), 0.0f);
        // Four set-up reads and two flow reads, the second showing that the sequence stays on the
        // flow.
        for (int i = 0; i < 6; ++i)
            QVERIFY(Tick(m));
        QCOMPARE(line.Device.TakeRequests(),
                 (QStringList{"4 3 33128 2", "4 3 47 1", "4 3 33 1", "4 3 34 1", "4 3 32 1", "4 3 32 1"}));
        QCOMPARE(m.Tag(), 0);
        QCOMPARE(m.MaxVol(), 2.0f);
        QCOMPARE(m.SetPointMax(), 2.0);
        QCOMPARE(m.CaptionSuffix(), QString::fromUtf8(": 2 (m3n h\u00AD\u00B9)"));
        // 24000 / 32000 * 2 = 1.5, which rounds to the even 2. The flow below is not rounded:
        // 16000 / 32000 * 2 = 1.0.
        QCOMPARE(m.SetPoint(), 2.0);
        QCOMPARE(m.SlopeText(), QString("400"));
        QVERIFY(m.FlowShown());
        QCOMPARE(m.Flow(), 1.0f);
        QCOMPARE(m.RepliesCounter(), 6);

        m.SetFlow(1.5);
        QVERIFY(m.PollTimer().Enabled());
        // Register 33 held 24000 from the start, so it is the counter that shows the write has
        // completed. Writes count as polls, hence 7 after six ticks.
        QVERIFY(WaitFor([&] { return line.Device.HoldingValue(4, 33) == 24000 && m.PollsCounter() == 7; }));
        line.Device.SetHolding(4, 33, 0);
        // 0.25 / 2 * 32000 = 4000. No tick is fired for it: SetFlow sends the write itself.
        m.SetFlow(0.25);
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 8; }));
        QCOMPARE(line.Device.TakeRequests(), (QStringList{"4 6 33 24000", "4 6 33 4000"}));

        // The fraction is cut off, so 1234 is written. Setting the tag back to -1 makes the next
        // tick read the slope again, and the one after that returns to the flow.
        m.SetSlope(1234.9);
        QVERIFY(!m.SetSlopeEnabled());
        QCOMPARE(m.Tag(), -1);
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 9; }));
        QVERIFY(Tick(m));
        QVERIFY(m.SetSlopeEnabled()); // every tick enables "Set" again
        QCOMPARE(m.SlopeText(), QString("1234"));
        QVERIFY(Tick(m));
        QCOMPARE(line.Device.TakeRequests(), (QStringList{"4 6 34 1234", "4 3 34 1", "4 3 32 1"}));
        QCOMPARE(m.Tag(), 0);
    }

    // Capacity 1 is percent mode: flow and set points in % of full scale.
    void mfcPercentMode()
    {
        TLine line;
        SetFloat(line.Device, 1, 33128, 1.0f, false);
        line.Device.SetHolding(1, 47, 0);
        line.Device.SetHolding(1, 33, 8000);
        line.Device.SetHolding(1, 32, 16000);
        TMfcModel m;
        StartManual(m, &line.Conn, 1);
        // Four set-up reads and one flow read. At capacity 1 the set point is 8000 / 32000 * 100 =
        // 25 and the flow 50.
        for (int i = 0; i < 5; ++i)
            QVERIFY(Tick(m));
        QCOMPARE(m.SetPointMax(), 100.0);
        QCOMPARE(m.SetPoint(), 25.0);
        QCOMPARE(m.Flow(), 50.0f);
        QCOMPARE(m.CaptionSuffix(), QString::fromUtf8(": 1 (ln min\u00AD\u00B9)"));
        // Drops the set-up reads, so the last comparison sees nothing but the write.
        line.Device.TakeRequests();
        m.SetFlow(50);
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 6; }));
        QCOMPARE(line.Device.TakeRequests(), QStringList{"1 6 33 16000"});
    }

    // No capacity reply: the capacity is asked again on the next tick; Set Flow before a
    // capacity is known is refused with a message and writes nothing; a silent flow read blanks;
    // a unit index beyond the table leaves the caption.
    void mfcTimeouts()
    {
        TLine line;
        TPromptsGuard prompts;
        SetFloat(line.Device, 2, 33128, 20.0f, false);
        line.Device.SetHolding(2, 47, 12);
        line.Device.SetHolding(2, 32, 8000);
        TMfcModel m;
        StartManual(m, &line.Conn, 2);
        line.Device.Silent = true;
        QVERIFY(Tick(m));
        QCOMPARE(m.Tag(), -4);
        QCOMPARE(m.MaxVol(), 0.0f);
        // The expectation must be queued before SetFlow, which shows its message before it
        // returns; the pending count is checked straight afterwards without waiting.
        prompts->ExpectMessage("The set point was not sent: the capacity of the MFC has not been read yet.", mtError,
                               mrOk);
        m.SetFlow(10);
        QCOMPARE(prompts->PendingExpectations(), 0);
        line.Device.Silent = false;
        QVERIFY(Tick(m));
        QCOMPARE(m.MaxVol(), 20.0f);
        QCOMPARE(m.SetPointMax(), 20.0);
        QVERIFY(Tick(m));
        QCOMPARE(m.CaptionSuffix(), QString()); // index 12 is no unit
        // Set point, slope, then the first flow read: 8000 / 32000 * 20 = 5.
        QVERIFY(Tick(m));
        QVERIFY(Tick(m));
        QVERIFY(Tick(m));
        QVERIFY(m.FlowShown());
        QCOMPARE(m.Flow(), 5.0f);
        line.Device.Silent = true;
        QVERIFY(Tick(m));
        QVERIFY(!m.FlowShown());
        QCOMPARE(m.Tag(), 0); // a flow time-out does not restart the set-up reads
        // The capacity request appears twice because the first went unanswered, and the absence of
        // any function 6 entry shows that the refused Set Flow wrote nothing.
        QCOMPARE(line.Device.TakeRequests(),
                 (QStringList{"2 3 33128 2", "2 3 33128 2", "2 3 47 1", "2 3 33 1", "2 3 34 1", "2 3 32 1",
                              "2 3 32 1"}));
        QVERIFY(prompts->UnexpectedPrompts().isEmpty());
    }

    // Item n sets bit n - 1, so 5 gives 1 << 4 = 16, and Reset clears the whole word. Item 16 uses
    // the top bit, so the mask must be treated as unsigned.
    void valveMasks_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("mask");
        QTest::newRow("Reset") << 0 << 0;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("5") << 5 << 16;
        QTest::newRow("16") << 16 << 32768;
    }
    void valveMasks()
    {
        QFETCH(int, item);
        QFETCH(int, mask);
        TLine line;
        // A non-zero start value, so that the Reset row proves 0 was really written and that a
        // selection replaces the old mask instead of adding to it.
        line.Device.SetHolding(246, 1000, 0x5555);
        TR482K907Model m;
        QCOMPARE(m.DefaultDeviceID(), 246);
        QCOMPARE(int(m.Client()->ServerAddress()), 246);
        m.SetConnection(&line.Conn);
        m.Start();
        m.SelectValve(item);
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 1; }));
        QCOMPARE(line.Device.TakeRequests(), QStringList{QStringLiteral("246 6 1000 %1").arg(mask)});
        QCOMPARE(int(line.Device.HoldingValue(246, 1000)), mask);
        QCOMPARE(m.RepliesCounter(), 1);
        QCOMPARE(m.ItemIndex(), item);
    }

    // The soak test walks Reset, 1 .. 16 and counts one on the way back to Reset; each write's
    // completion restarts the soak timer; stopping while a write is out does not restart it.
    void soakTest()
    {
        TLine line;
        TR482K907Model m;
        m.SoakTimer().SetManual(true);
        m.SetConnection(&line.Conn);
        QVERIFY(!m.SoakTestEnabled());
        m.StartSoakTest();
        QVERIFY(!m.SoakTestRunning()); // not before the window is set up
        m.Start();
        QVERIFY(m.SoakTestEnabled());
        m.SetIntervalSeconds(10);
        m.StartSoakTest();
        QVERIFY(m.SoakTestRunning());
        QCOMPARE(m.SoakTimer().Interval(), 10000);
        QStringList expected;
        // Reset and 1 to 16 make 17 positions, so the eighteenth step, 17 % 17 = 0, is the return
        // to Reset that raises the counter to 1.
        for (int step = 0; step < 18; ++step) {
            QVERIFY(m.SoakTimer().Fire());
            QVERIFY(!m.SoakTimer().Enabled()); // held until the write completes
            QVERIFY(WaitFor([&] { return m.PollsCounter() == step + 1; }));
            // Checked without another wait: the timer must already be running again when the new
            // poll count becomes visible.
            QVERIFY(m.SoakTimer().Enabled());
            expected << QStringLiteral("246 6 1000 %1").arg(ValveMask(step % 17));
        }
        QCOMPARE(line.Device.TakeRequests(), expected);
        QCOMPARE(m.ItemIndex(), 0);
        QCOMPARE(m.Counter(), quint32(1));

        // Keeps the reply back long enough for StopSoakTest to run while the write is out, yet
        // stays under the line's 300 ms time-out, so the write still completes with a reply.
        line.Device.DelayMs = 150;
        QVERIFY(m.SoakTimer().Fire());
        m.StopSoakTest();
        QVERIFY(WaitFor([&] { return m.PollsCounter() == 19; }));
        QVERIFY(!m.SoakTimer().Enabled());
        // The interrupted step was already taken: step 18 % 17 = 1, so valve 1 stays selected
        // after the stop.
        QCOMPARE(m.ItemIndex(), 1);

        // A new start counts from 0 again.
        m.StartSoakTest();
        QCOMPARE(m.Counter(), quint32(0));
        m.Close();
        QVERIFY(!m.SoakTimer().Enabled());
    }

    // With the line closed the client refuses the write: the error box shows why, and the soak
    // test stops stepping because no completion restarts its timer.
    void soakTestWithoutConnection()
    {
        TPromptsGuard prompts;
        // Never opened, so the refusal comes from the client before anything is sent, and the poll
        // counter stays at 0.
        TModbusConnection conn;
        TR482K907Model m;
        m.SoakTimer().SetManual(true);
        m.SetConnection(&conn);
        m.Start();
        m.StartSoakTest();
        prompts->ExpectError("There is no active connection");
        QVERIFY(m.SoakTimer().Fire());
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!m.SoakTimer().Enabled());
        // Firing a disabled timer does nothing and returns false, which is how the test shows that
        // the soak test has come to a halt.
        QVERIFY(!m.SoakTimer().Fire());
        QCOMPARE(m.PollsCounter(), 0);
    }
};

// Runs the tests without a GUI application object. The moc include below is needed because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRegtrixPanels)
#include "tst_regtrix_panels.moc"
