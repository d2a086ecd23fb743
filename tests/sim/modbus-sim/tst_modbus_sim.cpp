// modbus-sim's device models, its control channel, and its line in process: devices answering a
// client of the library over a pseudo-terminal, with every fault and refusal.

#include "ModbusSimBehaviours.h"
#include "ModbusSimControl.h"
#include "ModbusSimKinds.h"
#include "ModbusSimLine.h"
#include "TestSupport.h"

#include "modbus/ModbusClient.h"

#include <QtTest>

#include <cmath>
#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// A device of a kind of the catalogue, alone.
static std::unique_ptr<TSimDevice> Make(const char *kind, Byte address = 1, const QMap<QString, double> &initial = {})
{
    const TDeviceKind *k = FindDeviceKind(QLatin1String(kind));
    // QVERIFY returns without a value and so cannot be used in a function that returns one; a
    // misspelt kind ends the run here instead.
    if (!k)
        qFatal("no kind %s", kind);
    return std::make_unique<TSimDevice>(*k, address, 7, initial);
}

// A write as the line makes it: checked, then stored.
static TItemWriteStatus LineWrite(TSimDevice &d, TSimTable t, Word a, Word v)
{
    // A refused write never reaches the device. Callers that ignore the status therefore rely on
    // the values they read afterwards to show whether the write took effect.
    const TItemWriteStatus s = d.CanWrite(t, a, v);
    if (s == iwsAllowWrite)
        d.Write(t, a, v);
    return s;
}

// The simulated line on a fresh pseudo-terminal and a client of the library on its other end.
struct TSimFixture
{
    int Master = -1;
    // Stays open for the whole life of the fixture: on Linux, reading the master fails once no
    // descriptor of the slave is open, as would happen before Conn opens the port.
    int Slave = -1;
    TModbusSimLine Line{5};
    TModbusConnection Conn;
    // Declared after Conn and so destroyed before it, while the connection it was given still
    // exists.
    TModbusClient Client;
    QStringList Journal;
    // Outcome of the latest transaction; it belongs to the request just made only after Run has
    // returned true.
    TTransactionInfo Last;
    TRegValues Values;
    // Counts transactions that ended, whatever the outcome: a time-out with srNone counts as much
    // as a normal reply.
    int Done = 0;

    explicit TSimFixture(TTransmissionMode mode = tmRTU, std::uint32_t timeout = 1000)
    {
        char name[256] = {};
        termios t{};
        ::cfmakeraw(&t);
        // The raw settings go to the slave as it is created. In the usual terminal mode the driver
        // would echo input and translate or act on control bytes, which would corrupt binary RTU
        // frames.
        if (::openpty(&Master, &Slave, name, &t, nullptr) != 0)
            qFatal("openpty failed");
        Line.SetTransmissionMode(mode);
        Line.SetParity(psNone);
        Line.SetMinimumSilentInterval(5);
        Line.SetReceiveTimeout(1000);
        // The line does not open a port by name. It asks OnGetHookedPortHandle for a handle and
        // gets the master, while the client opens the slave by its path as it would a serial port.
        Line.SetHookExistingPort(true);
        const int fd = Master;
        Line.OnGetHookedPortHandle = [fd](TModbusConnection *, quintptr &h) { h = quintptr(fd); };
        Line.SetEchoHandle(Master);
        Line.OnJournal = [this](const QString &text) { Journal << text; };
        Conn.SetPort(QString::fromLocal8Bit(name));
        Conn.SetParity(psNone);
        Conn.SetTransmissionMode(mode);
        Conn.SetMinimumSilentInterval(20); // an echo and the reply behind it arrive as one
        Conn.SetReceiveTimeout(timeout);
        Client.SetConnection(&Conn);
        // Holding and input register reads share one handler, so a test finds the values in the
        // same place whichever table it read.
        Client.OnHoldingRegistersRead = Client.OnInputRegistersRead =
            [this](TModbusClient *, const TTransactionInfo &, Word, Word, const TRegValues &v) { Values = v; };
        Client.OnTransactionProcessed = [this](TModbusClient *, const TTransactionInfo &i, Byte, bool) {
            Last = i;
            ++Done;
        };
    }
    ~TSimFixture()
    {
        // Both connections close before the raw descriptors do, since the line works on Master and
        // must not be left holding a number that is already closed.
        Conn.Close();
        Line.Close();
        ::close(Master);
        ::close(Slave);
    }
    // Adds a device to the line, with no starting values of its own. The pointer is for looking at
    // and changing the device in a test; it is not for the caller to delete.
    TSimDevice *Add(const char *kind, Byte address)
    {
        QString error;
        TSimDevice *d = Line.AddDevice(*FindDeviceKind(QLatin1String(kind)), address, {}, error);
        if (!d)
            qFatal("%s", qPrintable(error));
        return d;
    }
    void Open()
    {
        // The simulated side opens first, so that a device is listening before the client can
        // send.
        Line.Open();
        Conn.Open();
    }
    // Issues a request to station and waits for its completion.
    bool Run(Byte station, const std::function<void()> &request, int ms = 5000)
    {
        Client.SetServerAddress(station);
        // Taken before the request is issued, so a completion that arrives while request() is
        // still running counts too.
        const int before = Done;
        // Without this, a request answered by an exception would leave the values of the previous
        // read in place and could pass for a good one.
        Values.clear();
        request();
        // The default of 5000 ms is well above the receive time-outs used here, at most 2000 ms. A
        // silent station therefore ends as a completed transaction with srNone, and false means
        // that no completion was reported at all.
        return WaitFor([&] { return Done > before; }, ms);
    }
};

// The cases climb from the inside out. First come devices on their own, written through LineWrite
// and moved on by Advance, so that minutes of simulated time take no real time. Then come control
// commands run against a line that is never opened. Last come real frames between the line and a
// client through TSimFixture, where time-outs and delays pass in real milliseconds.
class TestModbusSim : public QObject
{
    Q_OBJECT
private slots:
    // Every profile names kinds of the catalogue at distinct stations 1..247, with starting
    // values that exist; the bench has a device for every window of the test bench.
    void catalogue()
    {
        for (const TSimProfile &p : SimProfiles()) {
            // Started anew for each profile: a station may recur in different profiles but not
            // within one.
            QSet<int> stations;
            for (const TProfileDevice &d : p.Devices) {
                const TDeviceKind *k = FindDeviceKind(d.Kind);
                QVERIFY2(k, qPrintable(p.Name + QLatin1Char(' ') + d.Kind));
                QVERIFY(d.Address >= 1 && d.Address <= 247);
                QVERIFY2(!stations.contains(d.Address), qPrintable(QStringLiteral("%1: %2").arg(p.Name).arg(d.Address)));
                stations.insert(d.Address);
                TSimDevice dev(*k, d.Address, 1, d.Initial);
                // A bad starting value does not stop the construction; it is reported through
                // InitError, which therefore has to be asked.
                QVERIFY2(dev.InitError().isEmpty(), qPrintable(dev.InitError()));
            }
        }
        QStringList bench;
        for (const TProfileDevice &d : FindSimProfile(QStringLiteral("bench"))->Devices)
            bench << d.Kind;
        for (const char *k : {"adam4017", "acromag942", "acromag913", "mfc", "ostrel", "pressure", "r482k907", "tarvek",
                              "tarvek2", "stepper", "q71r284", "cal3300", "cal3300-oven"})
            QVERIFY2(bench.contains(QLatin1String(k)), k);
        // Named points do not overlap.
        for (const TDeviceKind &k : DeviceKinds()) {
            QSet<quint32> items;
            for (const TPointSpec &p : k.Points)
                for (int i = 0; i < PointWidth(p.Type); ++i) {
                    // The key joins table and address, so hr:33 and ir:33 do not collide. A point
                    // wider than one register claims a key for each: an f32 at hr:33128 takes
                    // 33128 and 33129.
                    const quint32 key = TSimDevice::Key(p.Table, Word(p.Address + i));
                    QVERIFY2(!items.contains(key), qPrintable(k.Name + QLatin1Char(' ') + p.Name));
                    items.insert(key);
                }
        }
    }

    // 32-bit values: the high word in the register with the lower address.
    void twoRegisterValues()
    {
        auto kit = Make("mfc", 10);
        // The capacity is 20.0, which as an IEEE single is 0x41A00000: 0x41A0 goes into the lower
        // register, 0x0000 into the next. A swapped word order would fail on this pair.
        QCOMPARE(kit->Raw(stHolding, 33128), Word(0x41A0));
        QCOMPARE(kit->Raw(stHolding, 33129), Word(0x0000));
        auto sample = Make("mfc-sample", 12);
        // 1.0 is 0x3F800000, split the same way.
        QCOMPARE(sample->Raw(stHolding, 33128), Word(0x3F80));
        QCOMPARE(sample->Raw(stHolding, 33129), Word(0x0000));
        auto pressure = Make("pressure", 6, {{QStringLiteral("pressure"), 2.5}});
        // 2.5 is 0x40200000, so its high word is 0x4020.
        QCOMPARE(pressure->Raw(stInput, 8), Word(0x4020));
        QCOMPARE(pressure->Value(QStringLiteral("pressure")), 2.5);
        auto stepper = Make("stepper", 200);
        TPointRef ref;
        QString error;
        QVERIFY(stepper->Resolve(QStringLiteral("ir:1002"), ref, error));
        // No type was asked for, so the reference takes the type of the point that lies at the
        // address.
        QCOMPARE(ref.Type, ptU32);
        // 65541 is 0x00010005: the high word 1 lands in 1002 and the low word 5 in 1003.
        stepper->SetValue(ref, 65536 + 5, true);
        QCOMPARE(stepper->Raw(stInput, 1002), Word(1));
        QCOMPARE(stepper->Raw(stInput, 1003), Word(5));
        QVERIFY(!stepper->Resolve(QStringLiteral("ir:1003:u32"), ref, error)); // runs past the point
        // The tables are separate: 1002 exists among the input registers but not among the holding
        // registers.
        QVERIFY(!stepper->Resolve(QStringLiteral("hr:1002"), ref, error));
        QVERIFY(error.contains(QLatin1String("no hr:1002")));
    }

    // The measured flow follows the set point; the slope ramps the set point; a held value stays.
    void massFlow()
    {
        auto mfc = Make("mfc", 10);
        // The set point ends at 32000, so 16000 asks for half the range and the 32001 below is one
        // step too many.
        QCOMPARE(LineWrite(*mfc, stHolding, 33, 16000), iwsAllowWrite);
        QCOMPARE(LineWrite(*mfc, stHolding, 33, 32001), iwsIllegalValue);
        QCOMPARE(LineWrite(*mfc, stHolding, 32, 5), iwsIllegalAddress); // measured: read only
        // Ten seconds are enough for the flow to settle. The check allows 60 of 32000, about 0.2
        // percent, since the flow only has to come close to the set point.
        mfc->Advance(10.0);
        QVERIFY2(std::abs(mfc->Value(QStringLiteral("flow")) - 16000) < 60, qPrintable(QString::number(mfc->Value(QStringLiteral("flow")))));
        // Slope 100: a full range in 10 s, so a step of half the range takes 5 s.
        QCOMPARE(LineWrite(*mfc, stHolding, 34, 100), iwsAllowWrite);
        // Written after the slope, so that this change of set point is ramped instead of taken as
        // a step.
        QCOMPARE(LineWrite(*mfc, stHolding, 33, 0), iwsAllowWrite);
        // Ten steps of 0.25 s are 2.5 s, half of the 5 s ramp, so the ramped set point is near
        // 8000. The flow lags behind on its way down, which is why the window reaches further
        // above 8000 than below it.
        for (int i = 0; i < 10; ++i)
            mfc->Advance(0.25);
        const double halfway = mfc->Value(QStringLiteral("flow"));
        QVERIFY2(halfway > 6500 && halfway < 11500, qPrintable(QString::number(halfway)));
        mfc->Advance(10.0);
        QVERIFY(mfc->Value(QStringLiteral("flow")) < 60);
        // Held, then released.
        TPointRef flow;
        QString error;
        QVERIFY(mfc->Resolve(QStringLiteral("flow"), flow, error));
        mfc->SetValue(flow, 1234, true);
        // Setting the value is not enough, because the next Advance would compute the flow again
        // from the set point, now 0. Holding it keeps 1234 through five seconds.
        mfc->Hold(flow, true);
        mfc->Advance(5.0);
        QCOMPARE(mfc->Value(QStringLiteral("flow")), 1234.0);
        // After the release the model takes over again and the flow falls back to the set point of
        // 0.
        mfc->Hold(flow, false);
        mfc->Advance(5.0);
        QVERIFY(mfc->Value(QStringLiteral("flow")) < 60);
    }

    // The sample MFC's counter integrates the flow in ml; writing 0 resets it; it wraps.
    void sampleCounter()
    {
        auto mfc = Make("mfc-sample", 12);
        LineWrite(*mfc, stHolding, 33, 32000); // 1 l/min = 16.67 ml/s
        mfc->Advance(5.0);                     // settle
        LineWrite(*mfc, stHolding, 3329, 0);
        QCOMPARE(mfc->Value(QStringLiteral("counter")), 0.0);
        // 240 steps of 0.25 s make 60 s, and 60 times 16.67 ml/s is 1000 ml. Many small steps also
        // show that no fractions are lost on the way, which a counter rounded at each step would
        // do.
        for (int i = 0; i < 240; ++i)
            mfc->Advance(0.25); // one minute
        const double ml = mfc->Value(QStringLiteral("counter"));
        QVERIFY2(std::abs(ml - 1000.0) < 15.0, qPrintable(QString::number(ml)));
        LineWrite(*mfc, stHolding, 3329, 0);
        // 0.03 s adds about 0.5 ml, so a value under 2 proves that the write cleared the counter
        // and that it counts on from there.
        mfc->Advance(0.03);
        QVERIFY(mfc->Value(QStringLiteral("counter")) < 2.0);
        // One second adds 16.67: 65530 becomes 65546.67, and less 65536 that leaves 10.67, inside
        // the window of 10 to 12.
        mfc->SetValue(QStringLiteral("counter"), 65530);
        mfc->Advance(1.0);
        const double wrapped = mfc->Value(QStringLiteral("counter"));
        QVERIFY2(wrapped >= 10 && wrapped <= 12, qPrintable(QString::number(wrapped)));
        // Writes the workstation makes at initialisation are stored.
        QCOMPARE(LineWrite(*mfc, stHolding, 3330, 9), iwsAllowWrite);
        QCOMPARE(LineWrite(*mfc, stHolding, 3336, 1), iwsAllowWrite);
        QCOMPARE(mfc->Raw(stHolding, 3330), Word(9));
    }

    // The security handshake guards parameter writes; the temperature follows the set point.
    void cal3300Handshake()
    {
        // Parameter writes open in two steps, 5 to register 768 and then a write to 5376, and
        // close in two, 6 to 768 and then a write to 5632. The set point at 127 serves as the
        // probe after each step, so the order of these lines is the test.
        auto tc = Make("cal3300", 20);
        QCOMPARE(LineWrite(*tc, stHolding, 127, 450), iwsIllegalValue); // not open
        QCOMPARE(LineWrite(*tc, stHolding, 5376, 0), iwsIllegalValue);  // out of turn
        QCOMPARE(LineWrite(*tc, stHolding, 768, 7), iwsIllegalValue);
        QCOMPARE(LineWrite(*tc, stHolding, 768, 5), iwsAllowWrite);
        QCOMPARE(LineWrite(*tc, stHolding, 127, 450), iwsIllegalValue); // not confirmed yet
        QCOMPARE(LineWrite(*tc, stHolding, 5376, 0), iwsAllowWrite);
        // The lock is open by now, so this refusal and the next come from the limits of the set
        // point and not from the handshake.
        QCOMPARE(LineWrite(*tc, stHolding, 127, 601), iwsIllegalValue); // above the upper limit
        QCOMPARE(LineWrite(*tc, stHolding, 127, 299), iwsIllegalValue); // below the lower limit
        QCOMPARE(LineWrite(*tc, stHolding, 127, 450), iwsAllowWrite);
        QCOMPARE(LineWrite(*tc, stHolding, 768, 6), iwsAllowWrite);
        QCOMPARE(LineWrite(*tc, stHolding, 127, 460), iwsIllegalValue); // closing
        QCOMPARE(LineWrite(*tc, stHolding, 5632, 0), iwsAllowWrite);
        QCOMPARE(LineWrite(*tc, stHolding, 127, 460), iwsIllegalValue); // locked again
        QCOMPARE(LineWrite(*tc, stHolding, 400, 101), iwsIllegalValue);
        QCOMPARE(LineWrite(*tc, stHolding, 400, 80), iwsAllowWrite);    // PL.1 needs no handshake
        // Register 393 is judged by the value: 0 aborts a tune and passes while locked, but 3,
        // which starts one, needs the handshake.
        QCOMPARE(LineWrite(*tc, stHolding, 393, 0), iwsAllowWrite);     // nor an abort
        QCOMPARE(LineWrite(*tc, stHolding, 393, 3), iwsIllegalValue);
        // None of the refused writes changed the set point; it still holds the one value that was
        // accepted.
        QCOMPARE(tc->Value(QStringLiteral("setpoint")), 450.0);
        // Fifteen simulated minutes give the heater time to bring the temperature within 3 of the
        // set point, and it must still be switching on to hold it there.
        tc->Advance(900.0);
        const double pv = tc->Value(QStringLiteral("temperature"));
        QVERIFY2(std::abs(pv - 450) <= 3, qPrintable(QString::number(pv)));
        QVERIFY(tc->Value(QStringLiteral("sp1-on-time")) > 0);
        // No power: it cools towards the room.
        LineWrite(*tc, stHolding, 400, 0);
        // Register 400 now limits the power to nothing, so the temperature drops from about 450 to
        // below 260 although the set point is unchanged.
        tc->Advance(900.0);
        QVERIFY2(tc->Value(QStringLiteral("temperature")) < 260, qPrintable(QString::number(tc->Value(QStringLiteral("temperature")))));
        QCOMPARE(tc->Value(QStringLiteral("sp1-on-time")), 0.0);
    }

    void cal3300Tune()
    {
        auto oven = Make("cal3300-oven", 29);
        // The two opening steps come first, since starting a tune is refused while the parameters
        // are locked. The lock is not closed again, so the second tune below needs no new
        // handshake.
        LineWrite(*oven, stHolding, 768, 5);
        LineWrite(*oven, stHolding, 5376, 0);
        QCOMPARE(LineWrite(*oven, stHolding, 393, 3), iwsAllowWrite);
        // The tune register reads 3 while the tune runs and 0 when it is over. It is still running
        // after 10 s and has ended by 35 s.
        oven->Advance(10.0);
        QCOMPARE(oven->Value(QStringLiteral("tune")), 3.0);
        oven->Advance(25.0);
        QCOMPARE(oven->Value(QStringLiteral("tune")), 0.0);
        // A finished tune writes its own control terms, here 85 and 34.
        QCOMPARE(oven->Value(QStringLiteral("band")), 85.0);
        QCOMPARE(oven->Value(QStringLiteral("integral")), 34.0);
        // An abort ends it at once: the terms stay as they were.
        oven->SetValue(QStringLiteral("band"), 50);
        // The band was set to 50 beforehand, a value the tune does not produce, so that any
        // overwriting can be told from the value kept.
        LineWrite(*oven, stHolding, 393, 3);
        oven->Advance(1.0);
        LineWrite(*oven, stHolding, 393, 0);
        // Longer than the 35 s in which the first tune ended: one that had survived the abort
        // would be over by now and would have put 85 in the band.
        oven->Advance(40.0);
        QCOMPARE(oven->Value(QStringLiteral("tune")), 0.0);
        QCOMPARE(oven->Value(QStringLiteral("band")), 50.0);
    }

    // The 70.318: start-up, ready, the automatic cycle with the phase times, manual mode.
    void preconcentrationUnit()
    {
        auto unit = Make("tarvek", 247);
        QCOMPARE(unit->Value(QStringLiteral("state")), 0.0);
        unit->Advance(2.5);
        QCOMPARE(unit->Value(QStringLiteral("state")), 2.0); // ovens hot already: ready
        QVERIFY(int(unit->Value(QStringLiteral("status"))) & (1 << 3));
        QCOMPARE(LineWrite(*unit, stHolding, 1005, 4), iwsIllegalValue); // not in manual mode
        // Short phase times of 2 let the whole cycle fit into the 15 s that the loop below runs.
        for (Word a : {Word(1016), Word(1017), Word(1018), Word(1019)})
            LineWrite(*unit, stHolding, a, 2);
        LineWrite(*unit, stHolding, 1006, 1);
        QList<int> states;
        // Steps of 0.25 s are much shorter than a phase, so no phase slips by between two looks.
        // Repeats are dropped, which leaves the order of the states alone.
        for (int i = 0; i < 60; ++i) {
            unit->Advance(0.25);
            const int s = int(unit->Value(QStringLiteral("state")));
            if (states.isEmpty() || states.last() != s)
                states << s;
            // The status word is checked in the same step as the state, so each output must be on
            // throughout its phase and not merely at some time during the cycle.
            if (s == 6)
                QVERIFY(int(unit->Value(QStringLiteral("status"))) & (1 << 8)); // fan while cooling
            if (s == 5)
                QVERIFY(int(unit->Value(QStringLiteral("status"))) & (1 << 9)); // coil while desorbing
            if (s >= 3 && s <= 6)
                QVERIFY(int(unit->Value(QStringLiteral("status"))) & 1); // running
        }
        // The parentheses keep the macro from taking the commas in the braces as separate
        // arguments. The list starts at 3 because the first step already leaves ready.
        QCOMPARE(states, (QList<int>{3, 4, 5, 6, 7, 2}));
        // The unit clears the start register itself at the end of the cycle, so another cycle
        // needs a new write of 1.
        QCOMPARE(unit->Value(QStringLiteral("auto")), 0.0);
        // A stop during the cycle goes back to ready.
        LineWrite(*unit, stHolding, 1006, 1);
        unit->Advance(0.5);
        QCOMPARE(unit->Value(QStringLiteral("state")), 3.0);
        LineWrite(*unit, stHolding, 1006, 0);
        // No time passes between the write and this check: a stop takes effect within the write,
        // as does the change to manual mode below.
        QCOMPARE(unit->Value(QStringLiteral("state")), 2.0);
        // Manual mode: the state and the outputs come from the line.
        LineWrite(*unit, stHolding, 1001, 1);
        QCOMPARE(unit->Value(QStringLiteral("state")), 10.0);
        // The same write was refused earlier in automatic operation; now the mode allows it, while
        // 8 is still outside the accepted states.
        QCOMPARE(LineWrite(*unit, stHolding, 1005, 4), iwsAllowWrite);
        QCOMPARE(LineWrite(*unit, stHolding, 1005, 8), iwsIllegalValue);
        LineWrite(*unit, stHolding, 1032, 2);
        LineWrite(*unit, stHolding, 1034, 1);
        // Thirty seconds are far longer than the phase times set above. State 4 must stay, since
        // nothing but the line moves the unit on in manual mode.
        unit->Advance(30.0);
        QCOMPARE(unit->Value(QStringLiteral("state")), 4.0); // the window times manual phases
        const int status = int(unit->Value(QStringLiteral("status")));
        // The 2 written to 1032 shows as bit 6 set and bit 5 clear, the pattern of 2 shifted left
        // by five. Bit 8 follows the 1 written to 1034.
        QVERIFY(status & (1 << 6));
        QVERIFY(!(status & (1 << 5)));
        QVERIFY(status & (1 << 8));
        LineWrite(*unit, stHolding, 1001, 0);
        QCOMPARE(unit->Value(QStringLiteral("state")), 2.0);
        // TTL inputs from the analyser show in status bits 10..12.
        unit->SetValue(QStringLiteral("ttl-in"), 5);
        unit->Advance(0.1);
        // 5 is binary 101, so bits 10 and 12 are set and bit 11 is clear; shifting by ten and
        // masking with 7 gives the 5 back.
        QCOMPARE((int(unit->Value(QStringLiteral("status"))) >> 10) & 7, 5);
        // Protection temperature: model 1 scaled into 0..255, MK2 in degrees.
        auto mk2 = Make("tarvek2", 245);
        unit->Advance(1.0);
        mk2->Advance(1.0);
        // Read from the MK2 but used for both checks below, so the second one also relies on the
        // two elements being equally warm.
        const double element = mk2->Value(QStringLiteral("element-temperature"));
        QVERIFY(std::abs(mk2->Value(QStringLiteral("protection-temperature")) - (element - 20)) <= 2);
        // The 400 degrees above 20 are spread over 255 steps: an element at 220 would give 200 *
        // 255 / 400 = 127.5. The tolerance of 2 takes up rounding.
        QVERIFY(std::abs(unit->Value(QStringLiteral("protection-temperature")) - (element - 20) * 255 / 400) <= 2);
        QCOMPARE(LineWrite(*mk2, stHolding, 1058, 150), iwsIllegalValue);
        QCOMPARE(LineWrite(*mk2, stHolding, 1058, 600), iwsAllowWrite);
        // A short step lets the new threshold reach the status word before bit 2 is read.
        mk2->Advance(0.5);
        QVERIFY(!(int(mk2->Value(QStringLiteral("status"))) & (1 << 2))); // gas 1 below its threshold
    }

    void stepperBoard()
    {
        auto board = Make("stepper", 200);
        QCOMPARE(LineWrite(*board, stHolding, 100, 1201), iwsIllegalValue);
        LineWrite(*board, stHolding, 100, 600); // 10 rev/s
        // The amount to dispense has no effect yet: the pump runs freely for 2 s at 10 rev/s and
        // counts 20, until coil 3002 switches dispense mode on.
        LineWrite(*board, stHolding, 101, 25);
        LineWrite(*board, stCoil, 3000, 1);
        board->Advance(2.0);
        QCOMPARE(board->Value(QStringLiteral("revolutions")), 20.0);
        // Dispense mode stops after 25 revolutions from the enable.
        LineWrite(*board, stCoil, 3002, 1);
        // Writing 1 again, though the pump is already enabled, starts the count of the dispensed
        // amount afresh. It stops at 20 + 25 = 45, where ten seconds of free running would have
        // reached 120.
        LineWrite(*board, stCoil, 3000, 1);
        board->Advance(10.0);
        QCOMPARE(board->Value(QStringLiteral("revolutions")), 45.0);
        // A count reset, and a self-clearing reset coil.
        LineWrite(*board, stCoil, 3005, 1);
        // The reset works within the write, and the coil is back at 0 at once, so a client need
        // not clear it.
        QCOMPARE(board->Value(QStringLiteral("revolutions")), 0.0);
        QCOMPARE(board->Raw(stCoil, 3005), Word(0));
        // A stall stops the pump.
        LineWrite(*board, stCoil, 3002, 0);
        // Dispense mode is switched off first, so that a finished amount cannot be what keeps the
        // count at 0. Without the error, three seconds would add 30 revolutions.
        board->SetValue(QStringLiteral("errors"), 2);
        board->Advance(3.0);
        QCOMPARE(board->Value(QStringLiteral("revolutions")), 0.0);
    }

    void pulseCounter()
    {
        auto c = Make("acromag942", 2);
        c->Advance(5.0);
        QCOMPARE(c->Value(QStringLiteral("counter")), 10.0); // two per event, one event a second
        // Writing 1 clears the counter at once and the register returns to 0. Counting then goes
        // on from zero, two for the next second.
        QCOMPARE(LineWrite(*c, stHolding, 15, 1), iwsAllowWrite);
        QCOMPARE(c->Value(QStringLiteral("counter")), 0.0);
        QCOMPARE(c->Raw(stHolding, 15), Word(0));
        c->Advance(1.0);
        QCOMPARE(c->Value(QStringLiteral("counter")), 2.0);
    }

    void control_data()
    {
        // Each row runs against a new line with an mfc at station 10 and a cal3300 at 20, so no
        // row depends on another. Replies are compared word for word, the error texts included.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reply");
        QTest::newRow("devices") << "devices" << "ok 10:mfc 20:cal3300";
        QTest::newRow("get by name") << "get 10 capacity" << "ok 20";
        // Without a type the address is read as the point lying there, an f32. The next row forces
        // u16 and gets just the high word, 0x41A0, which is 16800.
        QTest::newRow("get by address") << "get 10 hr:33128" << "ok 20";
        QTest::newRow("get words") << "get 10 hr:33128:u16" << "ok 16800";
        QTest::newRow("set then get") << "set 20 temperature 415" << "ok";
        // 0x3E80 is 16000; the check on the device in control() depends on this number.
        QTest::newRow("hex value") << "set 10 hr:33 0x3E80" << "ok";
        QTest::newRow("hold") << "hold 10 flow 77" << "ok";
        QTest::newRow("release") << "release 10 flow" << "ok";
        QTest::newRow("fault") << "fault 10 late 300" << "ok late 300";
        QTest::newRow("fault share") << "fault 10 silent@0.25" << "ok silent @0.25";
        QTest::newRow("fault cleared") << "fault 10 none" << "ok none";
        QTest::newRow("refuse") << "refuse 20 setpoint 6" << "ok";
        QTest::newRow("requests") << "requests 10" << "ok 0";
        QTest::newRow("last") << "last 10" << "ok (none)";
        QTest::newRow("advance") << "advance 2.5" << "ok";
        QTest::newRow("time") << "time" << "ok 0.000";
        QTest::newRow("freeze") << "freeze on" << "ok";
        QTest::newRow("time scale") << "time-scale 50" << "ok";
        QTest::newRow("no station") << "get 11 flow" << "error no device at station 11";
        // Other kinds have a point called pressure, but names are looked up in the kind at the
        // station addressed.
        QTest::newRow("no point") << "get 10 pressure" << "error \"pressure\" is neither a point of mfc nor TABLE:ADDRESS[:TYPE] (co, di, hr, ir; u16, s16, u32, f32)";
        QTest::newRow("missing item") << "get 10 ir:3" << "error mfc has no ir:3";
        QTest::newRow("bad number") << "set 10 setpoint ten" << "error \"ten\" is not a number";
        QTest::newRow("too few words") << "set 10 setpoint" << "error set takes STATION POINT VALUE";
        QTest::newRow("bad fault") << "fault 10 sleepy" << "error unknown fault \"sleepy\": none, silent, bad-crc, wrong-address [N], exception CODE, late MS, echo";
        QTest::newRow("bad share") << "fault 10 silent@2" << "error the share after @ must be between 0 and 1, not \"2\"";
        QTest::newRow("bad freeze") << "freeze maybe" << "error freeze takes on or off";
        QTest::newRow("bad scale") << "time-scale 0" << "error the time scale must be above 0 and at most 10000";
        QTest::newRow("advance a day") << "advance 86400" << "error advance takes 0..3600 seconds (send more for longer)";
        // Comparisons with nan are false, so a test for below 0 or above 3600 alone would let it
        // through; it must get the same refusal as a number out of range.
        QTest::newRow("advance nan") << "advance nan" << "error advance takes 0..3600 seconds (send more for longer)";
        QTest::newRow("unknown") << "jump 3" << "error unknown command \"jump\" (help lists them)";
        QTest::newRow("quit") << "quit" << "ok";
    }
    void control()
    {
        QFETCH(QString, command);
        QFETCH(QString, reply);
        // The line is never opened, since commands work on the devices directly and need no port.
        TModbusSimLine line;
        QString error;
        QVERIFY(line.AddDevice(*FindDeviceKind(QStringLiteral("mfc")), 10, {}, error));
        QVERIFY(line.AddDevice(*FindDeviceKind(QStringLiteral("cal3300")), 20, {}, error));
        TModbusSimControl control(line);
        QCOMPARE(control.Execute(command), reply);
        // Quit only sets a flag for the caller to act on, and no other command may set it.
        QCOMPARE(control.QuitRequested(), command == QLatin1String("quit"));
        // A refused command ends the test with its error text. For the accepted ones, an ok alone
        // would not show that anything happened, so the effects are checked below by the start of
        // the command.
        if (!reply.startsWith(QLatin1String("ok")))
            return;
        // What the accepted commands did.
        TSimDevice *mfc = line.Device(10);
        if (command.startsWith(QLatin1String("set 20")))
            QCOMPARE(control.Execute(QStringLiteral("get 20 temperature")), QStringLiteral("ok 415"));
        if (command.startsWith(QLatin1String("set 10 hr:33")))
            QCOMPARE(mfc->Value(QStringLiteral("setpoint")), 16000.0);
        if (command.startsWith(QLatin1String("hold"))) {
            // Three seconds of the flow model would move an unheld value away from 77.
            line.Advance(3.0);
            QCOMPARE(mfc->Value(QStringLiteral("flow")), 77.0);
        }
        // Dropping the three characters of "ok " leaves the text of the fault, which must match
        // what the device now carries.
        if (command.startsWith(QLatin1String("fault")))
            QCOMPARE(SimFaultText(mfc->Fault), reply.mid(3));
        // The name was resolved to its register: the set point of the cal3300 is holding register
        // 127, and 6 is the exception code it will answer with.
        if (command.startsWith(QLatin1String("refuse")))
            QCOMPARE(line.Device(20)->Refusal(stHolding, 127), 6);
        if (command.startsWith(QLatin1String("advance")))
            QCOMPARE(control.Execute(QStringLiteral("time")), QStringLiteral("ok 2.500"));
        if (command == QLatin1String("freeze on"))
            QVERIFY(line.Frozen());
        if (command.startsWith(QLatin1String("time-scale")))
            QCOMPARE(line.TimeScale(), 50.0);
    }

    void describe()
    {
        TModbusSimLine line;
        QString error;
        QVERIFY(line.AddDevice(*FindDeviceKind(QStringLiteral("mfc-sample")), 12, {}, error));
        TModbusSimControl control(line);
        const QString d = control.Execute(QStringLiteral("describe 12"));
        // Each point reads name=table:address/type/access=value. Scripts can split the reply on
        // these marks, so the order and the separators are part of what is tested.
        QVERIFY2(d.startsWith(QLatin1String("ok mfc-sample flow=hr:32/u16/ro=0; setpoint=hr:33/u16/rw=0;")), qPrintable(d));
        QVERIFY(d.contains(QLatin1String("capacity=hr:33128/f32/ro=1;")));
        QVERIFY(d.contains(QLatin1String("counter=hr:3329/u16/rw=0")));
        // Stations: none twice, none outside 1..247; moves happen together.
        QVERIFY(!line.AddDevice(*FindDeviceKind(QStringLiteral("mfc")), 12, {}, error));
        QCOMPARE(error, QStringLiteral("two devices at station 12"));
        QVERIFY(!line.AddDevice(*FindDeviceKind(QStringLiteral("mfc")), 248, {}, error));
        QVERIFY(line.AddDevice(*FindDeviceKind(QStringLiteral("mfc")), 10, {}, error));
        // The two stations swap in one call. Done one after the other, the first move would run
        // into the device still at 12, as the single move further down does.
        QVERIFY(line.Readdress({{10, 12}, {12, 10}}, error));
        QCOMPARE(line.Device(10)->Kind().Name, QStringLiteral("mfc-sample"));
        QCOMPARE(line.Device(12)->Kind().Name, QStringLiteral("mfc"));
        QVERIFY(!line.Readdress({{10, 12}}, error));
        QCOMPARE(error, QStringLiteral("two devices at station 12"));
        QVERIFY(!line.Readdress({{11, 13}}, error));
        QCOMPARE(error, QStringLiteral("no device at station 11"));
        // An unknown starting value makes AddDevice refuse the device, so the problem does not
        // have to be looked up through InitError afterwards.
        QVERIFY(!line.AddDevice(*FindDeviceKind(QStringLiteral("mfc")), 30, {{QStringLiteral("nothing"), 1}}, error));
    }

    // Faults as a client of the library sees them.
    void faults_data()
    {
        // The reply and code are what the client sees, stored is whether the device took the
        // value, and journal is what the line logged. The columns are separate because a client
        // can see a failure although the write was carried out.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("clientEcho");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("journal");
        QTest::newRow("none") << "none" << false << 1000 << int(srNormalReply) << 0 << true << "REQ 10 write-register hr:33=1234 -> normal";
        // Silent and exception faults act before the device is asked, so nothing is stored. The
        // other faults spoil or delay the reply of a write that has already been made.
        QTest::newRow("silent") << "silent" << false << 300 << int(srNone) << 0 << false << "REQ 10 write-register hr:33=1234 -> fault silent";
        QTest::newRow("bad crc") << "bad-crc" << false << 1000 << int(srInvalidFrame) << 0 << true << "REQ 10 write-register hr:33=1234 -> normal, fault bad-crc";
        QTest::newRow("wrong address") << "wrong-address 99" << false << 300 << int(srNone) << 0 << true << "REQ 10 write-register hr:33=1234 -> normal, fault wrong-address 99";
        QTest::newRow("exception") << "exception 6" << false << 1000 << int(srExceptionReply) << 6 << false << "REQ 10 write-register hr:33=1234 -> fault exception 6";
        // The reply leaves after 600 ms, but the client gives up at 200 ms; the 150 ms row below
        // stays well inside its 2000 ms.
        QTest::newRow("late beyond the time-out") << "late 600" << false << 200 << int(srNone) << 0 << true << "REQ 10 write-register hr:33=1234 -> normal, fault late 600 ms";
        QTest::newRow("late within the time-out") << "late 150" << false << 2000 << int(srNormalReply) << 0 << true << "REQ 10 write-register hr:33=1234 -> normal, fault late 150 ms";
        QTest::newRow("echo, client expects it") << "echo" << true << 1000 << int(srNormalReply) << 0 << true << "REQ 10 write-register hr:33=1234 -> normal, fault echo";
        // A client that does not expect the echo: framing by silence runs echo and reply into one
        // frame; framing by length takes the echo of a register write, which is the very frame
        // its reply is, and drops the rest.
        QTest::newRow("echo, client does not, silence") << "echo" << false << 1000 << int(srInvalidFrame) << 0 << true << "REQ 10 write-register hr:33=1234 -> normal, fault echo";
        QTest::newRow("echo, client does not, length") << "echo" << false << 1000 << int(srNormalReply) << 0 << true << "REQ 10 write-register hr:33=1234 -> normal, fault echo";
    }
    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(bool, clientEcho);
        QFETCH(int, timeout);
        QFETCH(int, reply);
        QFETCH(int, code);
        QFETCH(bool, stored);
        QFETCH(QString, journal);
        TSimFixture f(tmRTU, std::uint32_t(timeout));
        TSimDevice *mfc = f.Add("mfc", 10);
        TSimFault parsed;
        QString error;
        QVERIFY(ParseSimFault(fault.split(QLatin1Char(' ')), parsed, error));
        mfc->Fault = parsed;
        f.Conn.SetEchoQueryBeforeReply(clientEcho);
        // The framing is chosen by the name of the data row: a tag ending in "silence" turns off
        // framing by length. Renaming such a row changes what it tests.
        f.Conn.SetFrameEndByLength(!QByteArray(QTest::currentDataTag()).endsWith("silence"));
        f.Open();
        QVERIFY(f.Run(10, [&] { f.Client.WriteSingleRegister(33, 1234); }));
        QCOMPARE(int(f.Last.Reply), reply);
        QCOMPARE(int(f.Last.ExceptionCode), code);
        QCOMPARE(mfc->Value(QStringLiteral("setpoint")) == 1234, stored);
        // value(0) gives an empty string when nothing was logged, so a missing entry fails the
        // comparison instead of reading past the list.
        QCOMPARE(f.Journal.value(0), journal);
        // Exactly one request arrived, so the client did not repeat it after a time-out or a bad
        // frame.
        QCOMPARE(mfc->Requests, 1);
        QCOMPARE(mfc->LastRequest, journal);
    }

    // Every spelling of a fault with a share, as --fault (words split at ':') and as the fault
    // command (split at blanks) take it; the form the help shows, STATION:KIND:ARG@P, among them.
    void faultSyntax_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("text"); // SimFaultText, or "error ..." for a refusal
        QTest::newRow("--fault kind:arg@p") << "late:300@0.1" << ":" << "late 300 @0.1";
        QTest::newRow("--fault kind:arg:@p") << "late:300:@0.1" << ":" << "late 300 @0.1";
        QTest::newRow("--fault kind@p") << "silent@0.5" << ":" << "silent @0.5";
        QTest::newRow("--fault exception") << "exception:4@0.25" << ":" << "exception 4 @0.25";
        // A share of 1 means every request, the same as giving none, so the text leaves it out.
        QTest::newRow("--fault wrong-address") << "wrong-address:9@1" << ":" << "wrong-address 9";
        QTest::newRow("--fault no share") << "late:300" << ":" << "late 300";
        QTest::newRow("command arg@p") << "late 300@0.1" << " " << "late 300 @0.1";
        QTest::newRow("command @p word") << "late 300 @0.1" << " " << "late 300 @0.1";
        QTest::newRow("bad share") << "late:300@1.5" << ":" << "error the share after @ must be between 0 and 1, not \"1.5\"";
        // Once the share is taken off "@0.1" nothing remains for the delay, and the error quotes
        // that empty text.
        QTest::newRow("share without a delay") << "late:@0.1" << ":" << "error the delay in ms must be between 1 and 60000, not \"\"";
        QTest::newRow("bad delay") << "late:0@0.1" << ":" << "error the delay in ms must be between 1 and 60000, not \"0\"";
    }
    void faultSyntax()
    {
        QFETCH(QString, spec);
        QFETCH(QString, separator);
        QFETCH(QString, text);
        TSimFault parsed;
        QString error;
        const bool ok = ParseSimFault(spec.split(separator), parsed, error);
        // One column serves both outcomes: a parsed fault is written back in its normal form, a
        // refusal becomes "error " and the message.
        QCOMPARE(ok ? SimFaultText(parsed) : QStringLiteral("error ") + error, text);
    }

    // A share of the requests: deterministic for a seed, and neither none nor all of them.
    void faultShare()
    {
        // Every silent request costs a full time-out, so it is kept to 150 ms; even 16 of them
        // take under three seconds.
        TSimFixture f(tmRTU, 150);
        TSimDevice *mfc = f.Add("mfc", 10);
        mfc->Fault.Kind = sfSilent;
        mfc->Fault.Probability = 0.5;
        f.Open();
        int silent = 0;
        for (int i = 0; i < 16; ++i) {
            QVERIFY(f.Run(10, [&] { f.Client.ReadHoldingRegisters(32, 1); }));
            silent += f.Last.Reply == srNone;
        }
        // Half of 16 is 8. The wide window from 3 to 13 does not pin down the sequence, but it
        // rejects a share that is ignored or applied to each request.
        QVERIFY2(silent >= 3 && silent <= 13, qPrintable(QString::number(silent)));
    }

    // Refusals set on the control channel, answered through the server's own paths.
    void refusals()
    {
        TSimFixture f;
        TSimDevice *tc = f.Add("cal3300", 20);
        f.Add("bank", 1);
        f.Open();
        TModbusSimControl control(f.Line);
        // The refusal is set on a point by name, yet it meets a write to register 768, where the
        // handshake lies.
        QCOMPARE(control.Execute(QStringLiteral("refuse 20 handshake 3")), QStringLiteral("ok"));
        QVERIFY(f.Run(20, [&] { f.Client.WriteSingleRegister(768, 5); }));
        QCOMPARE(f.Last.Reply, srExceptionReply);
        QCOMPARE(f.Last.ExceptionCode, Byte(3));
        QCOMPARE(tc->Value(QStringLiteral("handshake")), 0.0);
        // Code 0 takes the refusal away, and the same write now succeeds.
        control.Execute(QStringLiteral("refuse 20 handshake 0"));
        QVERIFY(f.Run(20, [&] { f.Client.WriteSingleRegister(768, 5); }));
        QCOMPARE(f.Last.Reply, srNormalReply);
        // 5376 acknowledged with exception 6 (busy): the device stores nothing.
        control.Execute(QStringLiteral("refuse 20 open-confirm 6"));
        QVERIFY(f.Run(20, [&] { f.Client.WriteSingleRegister(5376, 0); }));
        QCOMPARE(f.Last.ExceptionCode, Byte(6));
        // Asks the device directly, without storing. Had the refused confirmation been carried
        // out, 450 would be allowed, as it is in cal3300Handshake.
        QCOMPARE(tc->CanWrite(stHolding, 127, 450), iwsIllegalValue); // the handshake did not open
        // Reads: 2 by the check, 4 by a failing fetch, others by EmitExceptionReply.
        control.Execute(QStringLiteral("refuse 1 hr:5 2"));
        control.Execute(QStringLiteral("refuse 1 hr:6 4"));
        control.Execute(QStringLiteral("refuse 1 ir:7 11"));
        // Registers 4 and 5 are read together, and the refusal of 5 alone fails the whole request.
        QVERIFY(f.Run(1, [&] { f.Client.ReadHoldingRegisters(4, 2); }));
        QCOMPARE(f.Last.ExceptionCode, Byte(2));
        QVERIFY(f.Run(1, [&] { f.Client.ReadHoldingRegisters(6, 1); }));
        QCOMPARE(f.Last.ExceptionCode, Byte(4));
        // Items 0 to 9 include the refused 7. The read after it takes seven items, 0 to 6, and so
        // stops just short of it.
        QVERIFY(f.Run(1, [&] { f.Client.ReadInputRegisters(0, 10); }));
        QCOMPARE(f.Last.ExceptionCode, Byte(11));
        QVERIFY(f.Run(1, [&] { f.Client.ReadInputRegisters(0, 7); }));
        QCOMPARE(f.Last.Reply, srNormalReply);
        QCOMPARE(f.Values, (TRegValues{2000, 2001, 2002, 2003, 2004, 2005, 2006}));
        // In the journal "0x7" is not hexadecimal: it is the start address 0 and a count of 7,
        // followed by the values that were sent.
        QCOMPARE(f.Journal.last(), QStringLiteral("REQ 1 read-input-registers ir:0x7 -> normal 2000,2001,2002,2003,2004,2005,2006"));
    }

    // The line in ASCII, the journal of unknown stations and of broadcasts, values through the
    // line as the device holds them.
    void asciiLine()
    {
        TSimFixture f(tmASCII);
        f.Add("mfc-sample", 12);
        f.Add("mfc", 10);
        f.Open();
        QVERIFY(f.Run(12, [&] { f.Client.ReadHoldingRegisters(33128, 2); }));
        QCOMPARE(f.Values, (TRegValues{0x3F80, 0x0000}));
        QVERIFY(f.Run(10, [&] { f.Client.ReadHoldingRegisters(33128, 2); }));
        QCOMPARE(f.Values, (TRegValues{0x41A0, 0x0000}));
        // Register 35 does not exist on the mfc, and the device itself answers with exception 2,
        // unlike the missing station below, which stays silent.
        QVERIFY(f.Run(10, [&] { f.Client.ReadHoldingRegisters(35, 1); }));
        QCOMPARE(f.Last.ExceptionCode, Byte(2));
        // Nobody answers at station 77, so the wait is shortened before asking it.
        f.Conn.SetReceiveTimeout(200);
        QVERIFY(f.Run(77, [&] { f.Client.ReadHoldingRegisters(0, 1); }));
        QCOMPARE(f.Last.Reply, srNone);
        QCOMPARE(f.Journal.last(), QStringLiteral("REQ 77 read-holding hr:0x1 -> no device"));
        f.Conn.WriteSingleRegister(33, 8000); // the connection's own broadcast
        // A broadcast gets no reply and is sent here on the connection itself, past Client, so
        // Done cannot signal its end; the journal entry does.
        QVERIFY(WaitFor([&] { return f.Journal.last().startsWith(QLatin1String("REQ 0")); }));
        // The stations are listed in the order in which they were added, 12 before 10, and both
        // devices must have stored the value.
        QCOMPARE(f.Journal.last(), QStringLiteral("REQ 0 write-register hr:33=8000 -> broadcast (stations 12,10)"));
        QCOMPARE(f.Line.Device(10)->Value(QStringLiteral("setpoint")), 8000.0);
        QCOMPARE(f.Line.Device(12)->Value(QStringLiteral("setpoint")), 8000.0);
    }
};

// Runs with a core application: the connections get their event loop, and no display is needed.
QTEST_GUILESS_MAIN(TestModbusSim)
#include "tst_modbus_sim.moc"
