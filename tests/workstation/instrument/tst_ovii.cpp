// The instrument link's protocol against a scripted line: the test plays the instrument.

#include "platform/core/Clock.h"
#include "platform/core/ScriptedComPort.h"
#include "workstation/instrument/ControlPanelModel.h"
#include "workstation/instrument/DMunit.h"
#include "workstation/instrument/OVII.h"

#include "TestSupport.h"

#include <QTimer>
#include <QtTest>

// Drives a TOVII link over a TScriptedComPort: a test sends commands, feeds the packets an
// instrument would return, and checks the lines written, the events raised and the link's own
// fields. Fixture wires the link's callbacks into plain lists, and its Open runs the opening reset
// and then clears what that left behind, so assertions start from a quiet, active link. Time comes
// from a manual clock installed around each test, and packets that must arrive in the middle of a
// wait are fed from a zero-delay timer, a queued call or the port's write callback. The later
// tests attach a schematic recorder, a TDM or a control panel to the same link to check what
// passes between them.
Q_DECLARE_METATYPE(TOrvaneType)
Q_DECLARE_METATYPE(TSamplingCondition)

namespace {

// Builds one well-formed packet: four hex digits of signal in tenths, a comma, the letter, two hex
// digits of data and a CR. Packet(500, 'G', 0x08) gives "01F4,G08\r", which the link reports as
// 50.0 because 0x01F4 is 500.
QByteArray Packet(int tenths, char letter, int byte)
{
    // arg() writes hex digits in lower case, so toUpper is what makes the text match the
    // "01F4,V0A" form that the tests compare with.
    return QStringLiteral("%1,%2%3\r")
        .arg(tenths, 4, 16, QLatin1Char('0'))
        .arg(QLatin1Char(letter))
        .arg(byte, 2, 16, QLatin1Char('0'))
        .toUpper()
        .toLatin1();
}

// Keeps what the link tells its schematic, in call order, so a test can check both the last
// picture and that nothing was reported twice. Signal text and lights are ignored here because the
// tests read those from the link itself.
struct TRecordingSchematic : TOVIISchematic
{
    QStringList gasUnit;
    QList<TSamplingCondition> sampling;
    // Each entry pairs the picture number with the argon flag, the same values the link holds in
    // BitmapNo and ArgonOn.
    QList<QPair<int, bool>> flow;
    TOrvaneType type = gtOV2;
    void SignalTextChanged(const QString &) override {}
    void LightChanged(TOVIILight, bool) override {}
    void TypeChanged(TOrvaneType t) override { type = t; }
    void GasUnitCommand(const QString &c) override { gasUnit << c; }
    void SamplingChanged(TSamplingCondition s) override { sampling << s; }
    void FlowPathChanged(int b, bool a) override { flow.append({b, a}); }
};

// One link on a scripted line, the events it raised, and the instrument's reset banner.
struct Fixture
{
    // Must stay declared before link: members are initialised in declaration order and link's
    // initialiser takes this pointer.
    TScriptedComPort *port = new TScriptedComPort;
    TOVII link{nullptr, port};
    // The trailing underscore keeps the name clear of Qt's "signals" keyword macro.
    QList<QPair<QString, float>> signals_;
    int noData = 0;
    QList<int> gas;
    QStringList versions;
    QList<TOrvaneType> types;
    QList<QPair<TInstActions, bool>> actions;
    // Has to be set to false before the port is opened, because the reset and its answer both
    // happen inside SetPortOpen(true).
    bool answerReset = true;

    // The callbacks capture this, so a Fixture must stay where it was built and not be copied or
    // moved.
    Fixture()
    {
        link.SetPortName(QStringLiteral("/dev/scripted"));
        link.OnSignalReady = [this](TOVII *, const QString &p, float s) { signals_.append({p, s}); };
        link.OnNoData = [this](TOVII *) { ++noData; };
        link.OnGasCheck = [this](TOVII *, int g) { gas << g; };
        link.OnVersionNumber = [this](TOVII *, const QString &v) { versions << v; };
        link.OnInstrumentType = [this](TOVII *, TOrvaneType t) { types << t; };
        link.OnOVAction = [this](TOVII *, TInstActions a, bool ok) { actions.append({a, ok}); };
        // Answers the reset from inside the write, so the banner is there when the link starts
        // waiting for it. A test that assigns its own OnWritten replaces this answer and therefore
        // does so after Open, otherwise the opening reset would time out.
        port->OnWritten = [this](const QByteArray &b) {
            if (b == "!Z00\r" && answerReset)
                port->Feed("OV RESET V1.0\r");
        };
    }
    // Clears only the written lines, actions and signals. Anything a schematic recorded during the
    // opening reset stays, and the schematic tests count on that. A failing QVERIFY here leaves
    // this helper only, not the test that called it.
    void Open()
    {
        link.SetPortOpen(true);
        QVERIFY(link.FActive);
        Settle();
        port->ClearWritten();
        actions.clear();
        signals_.clear();
    }
    // Delivers bytes and lets the event loop run, so the decoder has finished before the next
    // assertion. Code that is already inside a wait or a callback feeds the port directly instead,
    // leaving the event processing to the link.
    void Feed(const QByteArray &b)
    {
        port->Feed(b);
        Settle();
    }
    static void Settle()
    {
        // Several passes, because handling one event may post another that only a later pass picks
        // up.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace

class TestOVII : public QObject
{
    Q_OBJECT
    TManualClock clock;
    // The clock that was installed before the test, put back by cleanup so that the manual one
    // does not outlive its use.
    TClock *previous = nullptr;

private slots:
    // Qt Test runs init and cleanup around every test function and every data row. The manual
    // clock is a member and keeps its time between tests, so tests measure from a start value they
    // read themselves, not from zero.
    void init() { previous = SetClock(&clock); }
    void cleanup() { SetClock(previous); }

    // An echo is accepted when it shows every bit the link has set for that letter, and extra bits
    // do no harm. "!G4C" needs 0x40, 0x08 and 0x04: 0x48 lacks 0x04, 0x44 lacks 0x08 and 0x0C
    // lacks 0x40, so all three are refused, while 0xFF passes for "!G3H". A packet of another
    // letter is not held against the H byte.
    void echoVerification_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<char>("letter");
        QTest::addColumn<int>("echo");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("!G3H echo 08") << "!G3H" << 'G' << 0x08 << true;
        QTest::newRow("!G3H echo 00") << "!G3H" << 'G' << 0x00 << false;
        QTest::newRow("!G3H echo FF") << "!G3H" << 'G' << 0xFF << true;
        QTest::newRow("!G4C echo 4C") << "!G4C" << 'G' << 0x4C << true;
        QTest::newRow("!G4C echo 48") << "!G4C" << 'G' << 0x48 << false;
        QTest::newRow("!G4C echo 44") << "!G4C" << 'G' << 0x44 << false;
        QTest::newRow("!G4C echo 0C") << "!G4C" << 'G' << 0x0C << false;
        QTest::newRow("!H01 echo 01") << "!H01" << 'H' << 0x01 << true;
        QTest::newRow("!H01 echo 00") << "!H01" << 'H' << 0x00 << false;
        QTest::newRow("!H01 answered by a G packet") << "!H01" << 'G' << 0x00 << true;
    }
    void echoVerification()
    {
        QFETCH(QString, command);
        QFETCH(char, letter);
        QFETCH(int, echo);
        QFETCH(bool, accepted);
        Fixture f;
        f.Open();
        f.link.SetCommand(command);
        QVERIFY(f.link.FBusy);
        f.Feed(Packet(500, letter, echo));
        // An accepted echo frees the link and reports its signal: 500 tenths become 50.0, and the
        // command has gone out once.
        if (accepted) {
            QVERIFY(!f.link.FBusy);
            QCOMPARE(f.signals_.size(), 1);
            QCOMPARE(f.signals_[0].second, 50.0f);
            QCOMPARE(f.port->Lines(), QStringList{command});
        } else {
            // A refused echo is not reported as a signal. The link sends the same command again,
            // stays busy and counts one retry.
            QVERIFY(f.link.FBusy);
            QVERIFY(f.signals_.isEmpty());
            QCOMPARE(f.port->Lines(), (QStringList{command, command}));
            QCOMPARE(f.link.GCommandCounter, 1);
        }
        QCOMPARE(f.noData, 0);
    }

    // Follows the retry counter to its end. "!G3H" needs bit 0x08 and each echo shows 0x00, so
    // five echoes cause five resends and six lines in all. The sixth echo raises no-data instead
    // of a seventh line.
    void sixthUnconfirmedEchoRaisesNoDataOnce()
    {
        Fixture f;
        f.Open();
        f.link.SetCommand("!G3H");
        for (int i = 0; i < 5; ++i)
            f.Feed(Packet(10, 'G', 0x00));
        QCOMPARE(f.port->Lines().size(), 6); // the first transmission and five resends
        QCOMPARE(f.noData, 0);
        f.Feed(Packet(10, 'G', 0x00));
        QCOMPARE(f.noData, 1);
        QCOMPARE(f.port->Lines().size(), 6); // no further resend
        QVERIFY(f.signals_.isEmpty());
        // Past the counter the verification no longer applies: decoded normally.
        f.Feed(Packet(10, 'G', 0x00));
        QCOMPARE(f.noData, 1);
        QCOMPARE(f.signals_.size(), 1);
        QVERIFY(!f.link.FBusy);
        QCOMPARE(f.port->Lines().size(), 6);
    }

    // A packet is eight characters before the CR, with hex digits in the signal and data fields.
    // Each row breaks that form in one way, and the last has no CR at all and far more characters
    // than the packet buffer holds.
    void malformedPacketsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("input");
        // The explicit QByteArray matters: Qt Test stores a bare string literal as a QString,
        // which would not match the column's type.
        QTest::newRow("7 characters") << QByteArray("01F4,G4\r");
        QTest::newRow("9 characters") << QByteArray("01F4,G400\r");
        QTest::newRow("comma after 3 characters") << QByteArray("1F4,G40\r");
        QTest::newRow("non-hex signal") << QByteArray("01X4,G40\r");
        QTest::newRow("non-hex data byte") << QByteArray("01F4,G4Z\r");
        QTest::newRow("just a CR") << QByteArray("\r");
        QTest::newRow("noise without CR") << QByteArray(200, 'x');
    }
    void malformedPacketsAreDropped()
    {
        QFETCH(QByteArray, input);
        Fixture f;
        f.Open();
        // The pending query makes the link busy, which lets the test see that a bad packet neither
        // frees it nor counts as the answer.
        f.link.SetCommand("?V");
        f.Feed(input);
        QVERIFY(f.link.FBusy);
        QVERIFY(f.signals_.isEmpty());
        QVERIFY(f.versions.isEmpty());
        // The next good packet is decoded whole and frees the link.
        f.Feed("\r" + Packet(0x1F4, 'V', 10));
        QCOMPARE(f.signals_.size(), 1);
        QCOMPARE(f.signals_[0].first, QString("01F4,V0A"));
        QVERIFY(!f.link.FBusy);
    }

    // A signal read before noise overran the packet buffer belongs to nothing: the next packet,
    // without a comma of its own, reports 0 (found by the instrument_packets fuzz target).
    void noiseDropsTheSignalItFollowed()
    {
        Fixture f;
        f.Open();
        f.link.SetCommand("?V");
        f.Feed("01F4," + QByteArray(28, 'x')); // 33 characters: the buffer is dropped
        // This text has the right length but an x where the comma belongs, and it is at the comma
        // that the decoder takes the signal. Had the value from "01F4," survived the overrun, this
        // packet would be reported with 50.0.
        f.Feed("0010xV0A\r");
        QCOMPARE(f.signals_.size(), 1);
        QCOMPARE(f.signals_[0], (QPair<QString, float>{"0010xV0A", 0.0f}));
    }

    // The link must collect a packet over any number of reads and report it once, at the CR.
    void packetSplitAcrossReadsIsDecodedOnce()
    {
        Fixture f;
        f.Open();
        f.link.SetCommand("!G40");
        f.Feed("01");
        f.Feed("F4,");
        // The signal is decoded as soon as the comma arrives, before the letter and the data byte:
        // "01F4" is 500 tenths, shown as "50.0". No packet has been reported at this point.
        QCOMPARE(f.link.SignalText(), QString("50.0"));
        f.Feed("G4");
        f.Feed("0\r");
        QCOMPARE(f.signals_.size(), 1);
        QCOMPARE(f.signals_[0], (QPair<QString, float>{"01F4,G40", 50.0f}));
        QVERIFY(f.link.Light(olActive));
    }

    // The version turns at 10: 9 and below give SPINOFF, 10 and above give COAX. The byte travels
    // in hex, so 10 is sent as "0A". The 0 and 255 rows check both ends of the range.
    void versionByte_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("version");
        QTest::newRow("9") << 9 << "SPINOFF";
        QTest::newRow("10") << 10 << "COAX";
        QTest::newRow("0") << 0 << "SPINOFF";
        QTest::newRow("255") << 255 << "COAX";
    }
    void versionByte()
    {
        QFETCH(int, byte);
        QFETCH(QString, version);
        Fixture f;
        f.Open();
        f.link.CheckVersion();
        QCOMPARE(f.port->Lines(), QStringList{"?V"});
        f.Feed(Packet(0, 'V', byte));
        QCOMPARE(f.versions, QStringList{version});
    }

    // Bytes 112 to 128, both included, mean gtDUDVantrel and anything outside means gtOV2. The
    // four rows sit on either side of the two edges.
    void typeByte_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<TOrvaneType>("type");
        QTest::newRow("111") << 111 << gtOV2;
        QTest::newRow("112") << 112 << gtDUDVantrel;
        QTest::newRow("128") << 128 << gtDUDVantrel;
        QTest::newRow("129") << 129 << gtOV2;
    }
    void typeByte()
    {
        QFETCH(int, byte);
        QFETCH(TOrvaneType, type);
        Fixture f;
        TRecordingSchematic view;
        f.link.SetSchematic(&view);
        f.Open();
        f.link.WhoAreYou();
        f.Feed(Packet(0, 'O', byte));
        QCOMPARE(f.types, QList<TOrvaneType>{type});
        QCOMPARE(f.link.GType(), type);
        QCOMPARE(view.type, type);
        // view is declared after the fixture and so is destroyed first; detaching it keeps the
        // link from holding a pointer to a dead object.
        f.link.SetSchematic(nullptr);
    }

    // The two hex digits after "!B" combine gain and mode. Gain sits in the top two bits, and mode
    // adds 0x20 for 0, nothing for 1 and 0x30 for 2. Gain 3 with mode 0 is 0xC0 + 0x20 = 0xE0, and
    // gain 2 with mode 2 is 0x80 + 0x30 = 0xB0. An index out of range gives an empty command, and
    // nothing is sent.
    void modeGainCommands_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("gain");
        QTest::addColumn<QString>("command");
        QTest::newRow("emission, 1000") << 0 << 3 << "!BE0";
        QTest::newRow("ratio, 1") << 1 << 0 << "!B00";
        QTest::newRow("reference, 100") << 2 << 2 << "!BB0";
        QTest::newRow("ratio, 10") << 1 << 1 << "!B40";
        QTest::newRow("gain out of range") << 1 << 4 << "";
        QTest::newRow("mode out of range") << 3 << 0 << "";
    }
    void modeGainCommands()
    {
        QFETCH(int, mode);
        QFETCH(int, gain);
        QFETCH(QString, command);
        QCOMPARE(TOVII::ModeGainCommand(mode, gain), command);
        Fixture f;
        f.Open();
        // Echoes the very byte that was sent: mid(2, 2) of "!BE0\r" is "E0". It answers within the
        // write, because the assertions follow SetModeGain directly with no further feeding.
        f.port->OnWritten = [&](const QByteArray &b) {
            if (b.startsWith("!B"))
                f.port->Feed(Packet(10, 'B', QString(b.mid(2, 2)).toInt(nullptr, 16)));
        };
        f.link.SetModeGain(mode, gain);
        if (command.isEmpty()) {
            QVERIFY(f.port->Lines().isEmpty());
            return;
        }
        QCOMPARE(f.port->Lines(), QStringList{command});
        // GMCommand keeps the command without its "!", the form in which it is compared here.
        QCOMPARE(f.link.GMCommand, command.mid(1));
        QVERIFY(f.link.AutoRangeTimer->isActive());
        QCOMPARE(f.link.AutoRangeTimer->interval(), 3000);
    }

    // Confirming a gain takes two exchanges. The echo of "!BE0" only starts the timer; the timer's
    // handler then sends "?B", and GainSet becomes true only when that answer carries the byte
    // that was commanded, 0xE0.
    void gainIsConfirmedByTheQueryAfterTheTimer()
    {
        Fixture f;
        f.Open();
        f.link.SetCommand("!BE0");
        f.Feed(Packet(10, 'B', 0xE0));
        QVERIFY(!f.link.GainSet); // the echo of "!B" itself does not confirm
        QVERIFY(f.link.AutoRangeTimer->isActive());
        // The handler is called by hand so the test need not wait out the interval; it also has to
        // stop the timer, or the query would be repeated.
        f.link.AutoRangeTimerTimer();
        QVERIFY(!f.link.AutoRangeTimer->isActive());
        QCOMPARE(f.port->Lines(), (QStringList{"!BE0", "?B"}));
        f.Feed(Packet(10, 'B', 0xC0)); // another byte: not confirmed
        QVERIFY(!f.link.GainSet);
        // Freed by hand so that the second query goes out whatever the unconfirmed answer did to
        // the busy state.
        f.link.FBusy = false;
        f.link.SetCommand("?B");
        f.Feed(Packet(10, 'B', 0xE0));
        QVERIFY(f.link.GainSet);
    }

    // The link keeps a copy of each output byte and changes it as commands are sent. "!G3H" sets
    // 0x08, "!G7H" makes it 0x88 and "!G3L" leaves 0x80. Two hex digits replace the whole byte, in
    // either case. A command that names no valid bit or byte leaves the copy as it was.
    void outputBytesFollowTheCommands_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("h");
        QTest::newRow("bit on") << QStringList{"!G3H"} << 0x08 << 0;
        QTest::newRow("bit on and off") << QStringList{"!G3H", "!G7H", "!G3L"} << 0x80 << 0;
        QTest::newRow("whole byte") << QStringList{"!G3H", "!G4C"} << 0x4C << 0;
        QTest::newRow("whole byte lower case") << QStringList{"!G4c"} << 0x4C << 0;
        QTest::newRow("H byte") << QStringList{"!H01", "!H3H"} << 0 << 0x09;
        QTest::newRow("bit 9 is no bit") << QStringList{"!G40", "!G9H"} << 0x40 << 0;
        QTest::newRow("not hex") << QStringList{"!G40", "!Gzz"} << 0x40 << 0;
        QTest::newRow("too short") << QStringList{"!G40", "!G"} << 0x40 << 0;
    }
    void outputBytesFollowTheCommands()
    {
        QFETCH(QStringList, commands);
        QFETCH(int, g);
        QFETCH(int, h);
        Fixture f;
        f.Open();
        for (const QString &c : commands) {
            // No echo is fed in this test, so the link would still be busy and ignore the next
            // command.
            f.link.FBusy = false;
            f.link.SetCommand(c);
        }
        QCOMPARE(f.link.GCommand, g);
        QCOMPARE(f.link.HCommand, h);
        // Commands that do not change the byte, such as "!Gzz", are written to the line all the
        // same and exactly as given.
        QCOMPARE(f.port->Lines(), commands);
    }

    // A refused command must leave no trace. If "!G4H" had still entered GCommand, the byte would
    // be 0x18 and a correct 0x08 echo of "!G3H" would be refused.
    void aCommandWhileBusyIsIgnored()
    {
        Fixture f;
        f.Open();
        f.link.SetCommand("!G3H");
        f.link.SetCommand("!G4H");
        QCOMPARE(f.port->Lines(), QStringList{"!G3H"});
        QCOMPARE(f.link.Command(), QString("!G3H"));
        QCOMPARE(f.link.GCommand, 0x08);
        QVERIFY(f.port->DTR());
        QVERIFY(!f.port->RTS());
    }

    void waitingUntilTheLinkIsFree()
    {
        Fixture f;
        f.Open();
        f.link.SetCommand("?A");
        // The timer can only fire once WaitUntilFree runs the event loop, so the packet arrives
        // during the wait and not before it.
        QTimer::singleShot(0, [&] { f.port->Feed(Packet(10, 'A', 0x0C)); });
        QVERIFY(f.link.WaitUntilFree(54));
        f.link.SetCommand("!BE0");
        QCOMPARE(f.port->Lines(), (QStringList{"?A", "!BE0"}));
        // No packet: gives up after its ticks, on the clock.
        const qint64 start = clock.MonotonicMs();
        // "!BE0" is still unanswered, so this wait must fail. The test does not advance the manual
        // clock itself: the wait has to move it by at least 18 ticks.
        QVERIFY(!f.link.WaitUntilFree(18));
        QVERIFY(clock.MonotonicMs() - start >= ComTicksToMs(18));
    }

    // SendWhenFree returns true when the command went out at once. False here means it was queued,
    // not refused. Waiting commands leave in the order they came, one for each packet that frees
    // the link, and a command already in the queue is not added twice.
    void sendWhenFreeWaitsForThePacket()
    {
        Fixture f;
        f.Open();
        QVERIFY(f.link.SendWhenFree("!G3H")); // free: at once
        QVERIFY(!f.link.SendWhenFree("?B"));  // busy: after the packet
        QVERIFY(!f.link.SendWhenFree("!H00"));
        QVERIFY(!f.link.SendWhenFree("?B"));  // already waiting: kept once
        QCOMPARE(f.link.PendingCommands(), (QStringList{"?B", "!H00"}));
        QCOMPARE(f.port->Lines(), QStringList{"!G3H"});
        f.Feed(Packet(10, 'G', 0x08));
        QCOMPARE(f.port->Lines(), (QStringList{"!G3H", "?B"})); // one per packet, in order
        f.Feed(Packet(10, 'B', 0xC0));
        QCOMPARE(f.port->Lines(), (QStringList{"!G3H", "?B", "!H00"}));
        QVERIFY(f.link.PendingCommands().isEmpty());
    }

    void sendWhenFreeGivesUpAndForgetsOnReset()
    {
        Fixture f;
        f.Open();
        f.link.SetCommand("!G3H");
        QVERIFY(!f.link.SendWhenFree("?B", 18));
        // "?B" was allowed 18 ticks, so one millisecond more makes it stale. The next packet skips
        // it and sends "!G40", which was queued later and is still within its time.
        clock.Advance(ComTicksToMs(18) + 1); // no packet for longer than it may wait
        QVERIFY(!f.link.SendWhenFree("!G40"));
        f.Feed(Packet(10, 'G', 0x08));
        QCOMPARE(f.port->Lines(), (QStringList{"!G3H", "!G40"}));
        // A reset drops what waits: it was meant for the instrument as it was.
        QVERIFY(!f.link.SendWhenFree("!H00"));
        // The link is still busy with "!G40", so this reset takes the failing path that writes no
        // "!Z00". The queue has to be emptied there too.
        f.link.SetResetCommunications(true);
        QVERIFY(f.link.PendingCommands().isEmpty());
        QVERIFY(!f.port->Lines().contains("!H00"));
    }

    void commandFromASignalHandlerWaitsForItsOwnPacket()
    {
        // The live signal's gain step is sent from the packet handler; that packet is not its
        // answer, so the link stays busy until the next one.
        Fixture f;
        f.Open();
        // The second packet calls the handler again. Without this guard another "!B80" would be
        // sent and the link would still be busy at the end.
        bool sent = false;
        f.link.OnSignalReady = [&](TOVII *, const QString &, float) {
            if (!sent) {
                sent = true;
                f.link.SendWhenFree("!B80");
            }
        };
        // Signal 998.0, sent as hex 26FC. The link is idle when this arrives, so the handler's
        // command is written at once from inside the decoding.
        f.Feed(Packet(9980, 'G', 0));
        QCOMPARE(f.port->Lines(), QStringList{"!B80"});
        QVERIFY(f.link.FBusy);
        f.link.SetCommand("!G3H");
        QCOMPARE(f.port->Lines(), QStringList{"!B80"}); // refused: still busy
        f.Feed(Packet(9980, 'B', 0x80));
        QVERIFY(!f.link.FBusy);
    }

    // When the timer fires on a busy link its "?B" must not be lost, or GainSet would never become
    // true. It waits behind "!G3H" and goes out after that command's echo.
    void gainQueryAfterTheTimerWaitsForAFreeLink()
    {
        Fixture f;
        f.Open();
        f.link.SetCommand("!BC0");
        f.Feed(Packet(10, 'B', 0xC0));
        f.link.SetCommand("!G3H"); // a run's step holds the link when the timer fires
        f.link.AutoRangeTimerTimer();
        QCOMPARE(f.port->Lines(), (QStringList{"!BC0", "!G3H"}));
        f.Feed(Packet(10, 'G', 0x08));
        QCOMPARE(f.port->Lines(), (QStringList{"!BC0", "!G3H", "?B"}));
        f.Feed(Packet(10, 'B', 0xC0));
        QVERIFY(f.link.GainSet);
    }

    // In the reported word, bit 0 means gas 1 is absent and bit 1 means gas 2 is absent. On the
    // line a set bit means present, and the two types swap them: 0x08 is gas 1 on gtOV2 but gas 2
    // on gtDUDVantrel. So 0x04 gives word 1 on the first and word 2 on the second.
    void gasStatus_data()
    {
        QTest::addColumn<TOrvaneType>("type");
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("word");
        QTest::newRow("OV2 both present") << gtOV2 << 0x0C << 0;
        QTest::newRow("OV2 gas 1 absent") << gtOV2 << 0x04 << 1;
        QTest::newRow("OV2 gas 2 absent") << gtOV2 << 0x08 << 2;
        QTest::newRow("OV2 both absent") << gtOV2 << 0x00 << 3;
        QTest::newRow("Vantrel gas 1 absent") << gtDUDVantrel << 0x08 << 1;
        QTest::newRow("Vantrel gas 2 absent") << gtDUDVantrel << 0x04 << 2;
    }
    void gasStatus()
    {
        QFETCH(TOrvaneType, type);
        QFETCH(int, byte);
        QFETCH(int, word);
        Fixture f;
        // Set after the constructor has chosen the port and before opening. The Vantrel rows
        // depend on the type surviving the reset that opening performs.
        f.link.SetGType(type);
        f.Open();
        f.port->OnWritten = [&](const QByteArray &b) {
            if (b == "?A\r")
                f.port->Feed(Packet(10, 'A', byte));
        };
        f.link.Check(); // its wait takes the reply up to "A"
        // What the wait leaves of the first packet is too short to decode, so no gas event can
        // come from it.
        QVERIFY(f.gas.isEmpty());
        f.Feed(Packet(10, 'A', byte)); // the instrument repeats it
        QCOMPARE(f.gas, QList<int>{word});
        QCOMPARE(f.link.GasWord(), word);
        QCOMPARE(f.link.Light(olGas1), !(word & 1));
        QCOMPARE(f.link.Light(olGas2), !(word & 2));
    }

    // A reply wait takes characters up to the end of its text and leaves the rest to the decoder.
    // The first packet is spelled out with signal 0010 so that its first A is the letter;
    // Packet(10, ...) would already have put one into "000A".
    void replyWaitConsumesUpToItsTextOnly()
    {
        Fixture f;
        f.Open();
        f.port->OnWritten = [&](const QByteArray &b) {
            if (b == "?A\r")
                f.port->Feed("0010,A0C\r" + Packet(20, 'A', 0x0C));
        };
        f.link.Check();
        QVERIFY(!f.link.ReadPort);
        // "0C" and the CR of the first packet remain: a 2-character packet, dropped; the
        // second packet is decoded.
        Fixture::Settle();
        QCOMPARE(f.signals_.size(), 1);
        QCOMPARE(f.signals_[0].first, QString("0014,A0C"));
        QCOMPARE(f.gas, QList<int>{0});
    }

    void replyWaitTimesOutOnTheClock()
    {
        Fixture f;
        f.Open();
        const qint64 start = clock.MonotonicMs();
        QVERIFY(!f.link.WaitForReply("A", 54));
        QVERIFY(clock.MonotonicMs() - start >= ComTicksToMs(54));
        // The upper limit checks that the wait ends soon after its time, overshooting by less than
        // 50 ms.
        QVERIFY(clock.MonotonicMs() - start < ComTicksToMs(54) + 50);
        f.link.SetPortOpen(false);
        QVERIFY(!f.link.WaitForReply("A", 54)); // closed: at once
    }

    // While one wait reads the line, a second one must fail at once and take nothing, or it would
    // steal characters the first is waiting for.
    void decoderStaysAwayFromAWaitAndWaitsDoNotNest()
    {
        Fixture f;
        f.Open();
        bool nestedResult = true;
        int nested = 0;
        // A timer (say the dispatcher) fires during the wait and starts a wait of its own.
        QTimer::singleShot(0, [&] {
            ++nested;
            // Tried before any input is fed, so the outer wait is certainly still running. The
            // feed that follows is what lets the outer one end.
            nestedResult = f.link.WaitForReply("B", 10);
            f.port->Feed(Packet(10, 'G', 0) + "xxA");
        });
        QVERIFY(f.link.WaitForReply("A", 100));
        QCOMPARE(nested, 1);
        QVERIFY(!nestedResult);
        QVERIFY(f.signals_.isEmpty()); // the packet before "A" was the wait's, not the decoder's
    }

    // A handler may run the event loop, as a dialog does. Packets that arrive meanwhile must wait
    // until the handler returns and then be reported in order. A maxDepth of 2 would mean that the
    // decoder had been entered again.
    void handlersThatPumpEventsDoNotReenterTheDecoder()
    {
        Fixture f;
        f.Open();
        int depth = 0, maxDepth = 0;
        QStringList order;
        f.link.OnSignalReady = [&](TOVII *, const QString &p, float) {
            ++depth;
            maxDepth = qMax(maxDepth, depth);
            order << p;
            if (order.size() == 1) {
                // A modal question: events keep running and more packets arrive meanwhile.
                f.port->Feed(Packet(2, 'G', 0) + Packet(3, 'G', 0));
                for (int i = 0; i < 5; ++i)
                    Delay(10);
            }
            --depth;
        };
        f.Feed(Packet(1, 'G', 0));
        Fixture::Settle();
        QCOMPARE(maxDepth, 1);
        QCOMPARE(order, (QStringList{"0001,G00", "0002,G00", "0003,G00"}));
    }

    // Opening the port includes the reset. An answer gives the action iaDeltaDSR with true and an
    // active link with its triggers registered. Silence for 180 ticks gives the same action with
    // false and leaves the port closed, inactive and not busy.
    void resetLinkSucceedsOrClosesTheLine()
    {
        Fixture ok;
        ok.link.SetPortOpen(true);
        QCOMPARE(ok.port->Lines(), QStringList{"!Z00"});
        QCOMPARE(ok.actions, (QList<QPair<TInstActions, bool>>{{iaDeltaDSR, true}}));
        QVERIFY(ok.link.FActive);
        QVERIFY(!ok.link.FBusy);
        QVERIFY(ok.link.TrigMS != 0);
        QVERIFY(ok.link.TrigDSR != 0);
        QVERIFY(ok.port->StatusTriggerArmed());

        Fixture silent;
        silent.answerReset = false;
        const qint64 start = clock.MonotonicMs();
        silent.link.SetPortOpen(true);
        QVERIFY(clock.MonotonicMs() - start >= ComTicksToMs(180));
        QCOMPARE(silent.actions, (QList<QPair<TInstActions, bool>>{{iaDeltaDSR, false}}));
        QVERIFY(!silent.link.PortOpen());
        QVERIFY(!silent.link.FActive);
        QVERIFY(!silent.link.FBusy);
    }

    // A reset does not cut into an unanswered command. "!Z00" is not written, the failure is
    // reported and the line is closed, which also clears the busy flag.
    void resetWhileACommandIsPendingSendsNothingAndFails()
    {
        Fixture f;
        f.Open();
        f.link.SetCommand("?V"); // no packet yet
        f.link.SetResetCommunications(true);
        QCOMPARE(f.port->Lines(), QStringList{"?V"});
        QCOMPARE(f.actions, (QList<QPair<TInstActions, bool>>{{iaDeltaDSR, false}}));
        QVERIFY(!f.link.PortOpen());
        QVERIFY(!f.link.FBusy);
    }

    void resetAskedForDuringAResetIsIgnored()
    {
        Fixture f;
        f.answerReset = false;
        int inner = 0;
        // Runs while the outer reset is waiting for its answer. The inner request must not write a
        // second "!Z00". The bare "V" fed after it is enough to end the outer wait, and one
        // successful action is reported.
        QTimer::singleShot(0, [&] {
            ++inner;
            f.link.SetResetCommunications(true);
            f.port->Feed("V\r");
        });
        f.link.SetPortOpen(true);
        QCOMPARE(inner, 1);
        QCOMPARE(f.port->Lines(), QStringList{"!Z00"});
        QCOMPARE(f.actions, (QList<QPair<TInstActions, bool>>{{iaDeltaDSR, true}}));
    }

    void dsrLossAfterEighteenTicks()
    {
        Fixture f;
        f.port->SetModemLinesSupported(true);
        // In these flags the second is DSR and the third is DCD. They are set before opening so
        // that the link starts with both lines high.
        f.port->SetModemLines({true, true, true, false});
        f.Open();
        f.link.SetCommand("?A");
        // Lights the gas lamps first; otherwise finding them off after the loss would prove
        // nothing.
        f.Feed(Packet(10, 'A', 0x0C));
        QVERIFY(f.link.Light(olGas1));

        // DCD drops while DSR is high: reported, nothing lost.
        f.port->SetModemLines({true, true, false, false});
        QCOMPARE(f.actions, (QList<QPair<TInstActions, bool>>{{iaDeltaDCD, true}}));
        f.actions.clear();
        // DSR drops with DCD low: the timer is armed for 18 ticks.
        f.port->SetModemLines({true, false, false, false});
        QVERIFY(f.port->TimerArmed(f.link.TrigDSR));
        QCOMPARE(f.port->TimerMs(f.link.TrigDSR), ComTicksToMs(18));
        // Back before it expires: nothing happens when it does.
        f.port->SetModemLines({true, true, false, false});
        // When the timer expires the link looks at DSR again. The line has returned by then, so a
        // short drop costs nothing.
        f.port->FireTimer(f.link.TrigDSR);
        QVERIFY(f.actions.isEmpty());
        QVERIFY(f.link.FActive);
        // Gone for good.
        f.port->SetModemLines({true, false, false, false});
        // DSR is still low this time, so the instrument counts as lost: the link turns inactive,
        // the signal text is cleared and the lamps go out.
        f.port->FireTimer(f.link.TrigDSR);
        QCOMPARE(f.actions, (QList<QPair<TInstActions, bool>>{{iaDeltaDSR, false}}));
        QVERIFY(!f.link.FActive);
        QVERIFY(f.link.SignalText().isEmpty());
        QVERIFY(!f.link.Light(olActive));
        QVERIFY(!f.link.Light(olGas1));
        QVERIFY(!f.link.Light(olGas2));
    }

    // A hang-up in the middle of a command must also release the busy flag, or the link would wait
    // for an echo that cannot come. Afterwards the same link object can open the port again and
    // reset as usual.
    void hangUpIsTheLossOfTheInstrument()
    {
        Fixture f;
        f.Open();
        f.link.SetCommand("!G3H");
        f.port->HangUp();
        Fixture::Settle();
        QCOMPARE(f.actions, (QList<QPair<TInstActions, bool>>{{iaDeltaDSR, false}}));
        QVERIFY(!f.link.PortOpen());
        QVERIFY(!f.link.FActive);
        QVERIFY(!f.link.FBusy);
        // The instrument is back: the link opens and resets again.
        f.actions.clear();
        f.link.SetPortOpen(true);
        QCOMPARE(f.actions, (QList<QPair<TInstActions, bool>>{{iaDeltaDSR, true}}));
        QCOMPARE(f.port->OpenCount(), 2);
    }

    void portThatCannotBeOpened()
    {
        Fixture f;
        f.port->SetOpenError("No such file or directory");
        // The port's failure reaches the caller as an exception and is not reported as an action
        // as well.
        QVERIFY_THROWS_EXCEPTION(EComPortError, f.link.SetPortOpen(true));
        QVERIFY(f.actions.isEmpty());
        // Without a port nothing happens at all.
        Fixture none;
        none.link.SetPortName(QString());
        none.link.SetPortOpen(true);
        QCOMPARE(none.port->OpenCount(), 0);
        // With no port there will be no packet to free the link, so the command must not make it
        // busy.
        none.link.SetCommand("?V");
        QVERIFY(!none.link.FBusy);
    }

    // COM numbers count from 1 and the serial devices from 0, so /dev/ttyS2 is number 3. Any other
    // path has number 0 and is shown in full.
    void portNumbersAndDevicePaths_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("shown");
        QTest::newRow("COM1") << "/dev/ttyS0" << 1 << "1";
        QTest::newRow("COM3") << "/dev/ttyS2" << 3 << "3";
        QTest::newRow("USB") << "/dev/ttyUSB0" << 0 << "/dev/ttyUSB0";
        QTest::newRow("link") << "/tmp/x/ov-link" << 0 << "/tmp/x/ov-link";
    }
    void portNumbersAndDevicePaths()
    {
        QFETCH(QString, device);
        QFETCH(int, number);
        QFETCH(QString, shown);
        TOVII link(nullptr, new TScriptedComPort);
        link.SetPortName(device);
        QCOMPARE(link.PortNumber(), number);
        QCOMPARE(link.PortDisplayName(), shown);
        QVERIFY(link.PortAssigned());
        // Only numbered ports can be set back by number. Reading 0 means that the device has no
        // COM number, whereas setting 0 removes the assignment.
        if (number) {
            link.SetPortNumber(number);
            QCOMPARE(link.PortName(), device);
        }
        link.SetPortNumber(0);
        QVERIFY(!link.PortAssigned());
    }

    void schematicFollowsAcceptedCommandsOnOV2()
    {
        Fixture f;
        TRecordingSchematic view;
        f.link.SetSchematic(&view);
        f.Open();
        // Sends a command and feeds its echo. The echo must show all bits set so far, not just the
        // new one: after "!G4H" (0x10), "!G3H" needs 0x18 and "!G2H" needs 0x1C.
        auto accept = [&](const QString &cmd, int echo) {
            f.link.SetCommand(cmd);
            f.Feed(Packet(10, 'G', echo));
            QVERIFY2(!f.link.FBusy, qPrintable(cmd));
        };
        accept("!G4H", 0x10);
        QCOMPARE(f.link.FGCommand, QString("!G4H"));
        // In these steps the picture number follows two bits, with bit 4 counting 2 and bit 3
        // counting 1: 0x10 gives 2, 0x18 gives 3 and 0x0C gives 1. Bit 2 switches ArgonOn off and
        // does not change the number.
        QCOMPARE(f.link.BitmapNo, 2);
        accept("!G3H", 0x18);
        QCOMPARE(f.link.BitmapNo, 3);
        accept("!G2H", 0x1C);
        QVERIFY(!f.link.ArgonOn);
        QCOMPARE(view.flow.last(), (QPair<int, bool>{3, false}));
        accept("!G4L", 0x0C);
        QCOMPARE(f.link.BitmapNo, 1);
        // The reset at opening showed the idle unit first.
        QCOMPARE(view.gasUnit, (QStringList{"!G40", "!G4H", "!G3H", "!G2H", "!G4L"}));
        // Set by hand so that the test can see "!G40" clear it.
        f.link.GainSet = true;
        accept("!G40", 0x40);
        QCOMPARE(f.link.BitmapNo, 0);
        QVERIFY(f.link.ArgonOn);
        QVERIFY(!f.link.GainSet);
        QCOMPARE(f.link.FLastGCommand, QString("!G3L"));
        QCOMPARE(view.gasUnit.last(), QString("!G40"));
        QCOMPARE(view.flow.last(), (QPair<int, bool>{0, true}));
        // After the idle picture a change of argon does not bring back a flush valve.
        accept("!G2H", 0x44);
        QCOMPARE(f.link.BitmapNo, 0);
        // The same command again is not news.
        const int n = view.gasUnit.size();
        accept("!G2H", 0x44);
        QCOMPARE(view.gasUnit.size(), n);
        f.link.SetSchematic(nullptr);
    }

    // Each row is one step from scHeatR. Every row except "!G1H" ends in a different condition, so
    // an ignored command would show; "!G1H" checks that a command with no condition of its own
    // leaves the current one.
    void schematicOfTheVantrel_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("echo");
        QTest::addColumn<TSamplingCondition>("sampling");
        QTest::newRow("!G4L") << "!G4L" << 0x00 << scNotSampling;
        QTest::newRow("!G3H") << "!G3H" << 0x08 << scPreSampling;
        QTest::newRow("!G6H") << "!G6H" << 0x40 << scCoolR;
        QTest::newRow("!G6L") << "!G6L" << 0x00 << scPreSampling;
        QTest::newRow("!G7H") << "!G7H" << 0x80 << scHeatC;
        QTest::newRow("!G7L") << "!G7L" << 0x00 << scSampling;
        QTest::newRow("!G0H") << "!G0H" << 0x01 << scCoolC;
        QTest::newRow("!G5H") << "!G5H" << 0x20 << scSampling;
        QTest::newRow("!G5L") << "!G5L" << 0x00 << scNotSampling;
        QTest::newRow("!G1H unchanged") << "!G1H" << 0x02 << scHeatR;
        QTest::newRow("!G00 reset") << "!G00" << 0x00 << scNotSampling;
    }
    void schematicOfTheVantrel()
    {
        QFETCH(QString, command);
        QFETCH(int, echo);
        QFETCH(TSamplingCondition, sampling);
        Fixture f;
        f.link.SetGType(gtDUDVantrel);
        f.Open();
        // Brings the link to scHeatR, the common starting point for the rows.
        f.link.SetCommand("!H01");
        f.Feed(Packet(10, 'H', 0x01));
        QCOMPARE(f.link.Sampling, scHeatR);
        f.link.SetCommand(command);
        f.Feed(Packet(10, 'G', echo));
        QCOMPARE(f.link.Sampling, sampling);
    }

    // A reset starts as an OV2 until the instrument tells its type again (the port selection
    // sets gtOV2): the Vantrel picture must not come back showing what "!Z00" switched off.
    void resetShowsTheResetStateOfBothPictures()
    {
        Fixture f;
        TRecordingSchematic view;
        f.link.SetSchematic(&view);
        f.link.SetGType(gtDUDVantrel);
        f.Open();
        f.link.SetCommand("!H01");
        f.Feed(Packet(10, 'H', 0x01));
        QCOMPARE(f.link.Sampling, scHeatR);
        // Repeats what choosing a port does, so the reset runs as gtOV2 although the Vantrel
        // picture was the one in use.
        f.link.SetGType(gtOV2);
        view.gasUnit.clear();
        f.link.SetResetCommunications(true);
        QCOMPARE(view.gasUnit, QStringList{"!G40"});
        f.link.SetGType(gtDUDVantrel);
        QCOMPARE(f.link.Sampling, scNotSampling);
        QCOMPARE(view.sampling.last(), scNotSampling);
        f.link.SetSchematic(nullptr);
    }

    // ---- the safety path (a heater switched off)

    void safetyBits_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("safety");
        QTest::addColumn<char>("letter");
        QTest::addColumn<int>("mask");
        QTest::newRow("!G0L") << "!G0L" << true << 'G' << 0x01;
        QTest::newRow("!G7L") << "!G7L" << true << 'G' << 0x80;
        QTest::newRow("!H00") << "!H00" << true << 'H' << 0xFF;
        QTest::newRow("!H0L") << "!H0L" << true << 'H' << 0x01;
        QTest::newRow("!G40 clears all but 6") << "!G40" << true << 'G' << 0xBF;
        QTest::newRow("!G0H switches on") << "!G0H" << false << 'G' << 0;
        QTest::newRow("!GFF clears nothing") << "!GFF" << false << 'G' << 0;
        QTest::newRow("?A") << "?A" << false << 'A' << 0;
        QTest::newRow("!B00") << "!B00" << false << 'B' << 0;
    }
    void safetyBits()
    {
        QFETCH(QString, command);
        QFETCH(bool, safety);
        QFETCH(char, letter);
        QFETCH(int, mask);
        QChar l;
        int m = 0;
        QCOMPARE(TOVII::SafetyBits(command, l, m), safety);
        // Letter and mask are compared only when the command switches something off.
        if (safety) {
            QCOMPARE(l, QLatin1Char(letter));
            QCOMPARE(m, mask);
        }
    }

    // The trap safety's tick falls while "?A" waits for its packet: the heat-off goes right after
    // it, again on every echo still showing the heater's bit, and no more once one shows it clear.
    void safetyTickWhileTheLinkIsBusy()
    {
        Fixture f;
        f.Open();
        TDM dm;
        dm.SetInstrument(&f.link);
        dm.SetTrapSafetyIntervals(gtOV2);
        QVERIFY(dm.HeatSwitchClicked(1, true));
        f.Feed(Packet(0, 'G', 0x01));
        QVERIFY(!f.link.FBusy);
        f.link.SetCommand("?A");
        f.port->ClearWritten();
        // Moves the clock far enough for the trap safety's tick. The link is busy with "?A", so
        // the heat-off is kept in SafetyCommands and nothing is written yet.
        clock.Advance(30000);
        QCOMPARE(f.port->Lines(), QStringList());
        QCOMPARE(f.link.SafetyCommands(), QStringList{"!G0L"});
        f.Feed(Packet(10, 'A', 0x0C));
        QCOMPARE(f.port->Lines(), QStringList{"!G0L"});
        // The ordinary check takes this echo (it only looks for set bits); the heater is on still.
        QCOMPARE(Packet(0, 'G', 0x01), QByteArray("0000,G01\r"));
        // After "!G0L" the link's own byte is 0, so the ordinary check has no bit to miss and
        // accepts this echo. The heat-off also requires its masked bit to be clear. Bit 0 still
        // shows, so the command is sent again.
        f.Feed(Packet(0, 'G', 0x01));
        QCOMPARE(f.port->Lines(), (QStringList{"!G0L", "!G0L"}));
        QVERIFY(f.link.FBusy);
        f.Feed(Packet(0, 'G', 0x00));
        QVERIFY(!f.link.FBusy);
        QVERIFY(f.link.SafetyCommands().isEmpty());
        f.Feed(Packet(0, 'G', 0x01)); // a stream packet: nothing is waiting any more
        QCOMPARE(f.port->Lines(), (QStringList{"!G0L", "!G0L"}));
        QCOMPARE(f.noData, 0);
        // The same command sent plainly is taken with the bit still showing.
        f.port->ClearWritten();
        f.link.SetCommand("!G0L");
        f.Feed(Packet(0, 'G', 0x01));
        QVERIFY(!f.link.FBusy);
        QCOMPARE(f.port->Lines(), QStringList{"!G0L"});
    }

    // Heat-off commands have their own queue: they go before ordinary ones, do not expire and stay
    // until a packet of their own letter shows the bits clear. Queuing one also removes waiting
    // commands that would set the same bit again, so "!G0H" goes and "!G3H" stays.
    void safetyGoesFirstAndNeverExpires()
    {
        Fixture f;
        f.Open();
        f.link.SetCommand("?A");
        f.link.SendWhenFree("!G3H");
        f.link.SendWhenFree("!G0H"); // would heat again: dropped by the heat-off below
        QVERIFY(!f.link.SendSafe("!G0L"));
        QCOMPARE(f.link.PendingCommands(), QStringList{"!G3H"});
        clock.Advance(10000); // longer than any ordinary command waits
        f.port->ClearWritten();
        f.Feed(Packet(10, 'A', 0x0C));
        QCOMPARE(f.port->Lines(), QStringList{"!G0L"});
        // A packet of another letter frees the link but confirms nothing: sent again.
        f.Feed(Packet(10, 'A', 0x0C));
        QCOMPARE(f.port->Lines(), (QStringList{"!G0L", "!G0L"}));
        f.Feed(Packet(10, 'G', 0x00));
        // The flush command waited too long and went; the heat-off did not.
        QCOMPARE(f.port->Lines(), (QStringList{"!G0L", "!G0L"}));
        QVERIFY(f.link.PendingCommands().isEmpty());
        QVERIFY(!f.link.FBusy);
    }

    void wholeByteHeatOffOfTheHPort()
    {
        Fixture f;
        f.Open();
        QVERIFY(f.link.SendSafe("!H00"));
        // The mask of "!H00" is the whole byte, so one bit still set is enough to have it sent
        // again.
        f.Feed(Packet(10, 'H', 0x01));
        QCOMPARE(f.port->Lines(), (QStringList{"!H00", "!H00"}));
        f.Feed(Packet(10, 'H', 0x00));
        QVERIFY(f.link.SafetyCommands().isEmpty());
        QVERIFY(!f.link.FBusy);
    }

    // The manual-control window's wait for the echo counts that letter only: a packet whose letter
    // has the eighth bit set as well (noise a pseudo-terminal passes) is not its echo (found by
    // the safety_echoes fuzz target).
    void echoWaitTakesItsLetterOnly_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("echoed");
        QTest::newRow("G") << Packet(0, 'G', 0x00) << true;
        // 0xC7 is the letter G (0x47) with the top bit set. The literal is split because a hex
        // escape takes every hex digit that follows, so "\xC700" would be read as one character.
        QTest::newRow("G with the eighth bit") << QByteArray("0000,\xC7" "00\r") << false;
        QTest::newRow("another letter") << Packet(0, 'A', 0x0C) << false;
    }
    void echoWaitTakesItsLetterOnly()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, echoed);
        Fixture f;
        f.Open();
        QVERIFY(f.link.SendSafe("!G0L"));
        // The packets come while the window waits.
        QMetaObject::invokeMethod(f.port, [&] { f.port->Feed(input); }, Qt::QueuedConnection);
        QCOMPARE(f.link.WaitForEcho(QLatin1Char('G'), 18), echoed);
        // The heat-off is confirmed in the same case in which the wait succeeds: a G packet with
        // bit 0 clear.
        QCOMPARE(f.link.SafetyCommands().isEmpty(), echoed);
    }

    void safetyNotConfirmedWhenTheLinkIsLost()
    {
        Fixture f;
        f.Open();
        QStringList told;
        // Echoes that still show the heater's bit only cause resends. This event is raised when
        // the link is lost with a heat-off outstanding, or when one is requested on a line already
        // lost.
        f.link.OnSafetyNotConfirmed = [&](TOVII *, const QString &c) { told << c; };
        QVERIFY(f.link.SendSafe("!G7L"));
        f.Feed(Packet(10, 'G', 0x80));
        f.Feed(Packet(10, 'G', 0x80));
        QCOMPARE(told, QStringList());
        f.port->HangUp();
        Fixture::Settle();
        QCOMPARE(told, QStringList{"!G7L"});
        QVERIFY(f.link.SafetyCommands().isEmpty());
        // On the lost line: nothing written, told at once.
        f.port->ClearWritten();
        // False here does not mean queued: nothing is kept for a lost line, and the handler is
        // told during the call.
        QVERIFY(!f.link.SendSafe("!G0L"));
        QCOMPARE(told, (QStringList{"!G7L", "!G0L"}));
        QCOMPARE(f.port->Lines(), QStringList());
    }

    // The panel is destroyed while its heat-on is still unanswered, so the link alone has to carry
    // the heat-off. The late echo 0x80 frees the link and "!G7L" goes out, and the echo 0x00 then
    // confirms it.
    void closingThePanelWithTrapTwoHeating()
    {
        Fixture f;
        f.Open();
        TDM dm;
        dm.SetInstrument(&f.link);
        {
            TControlPanelModel panel(&dm);
            panel.SwitchClicked(psT2Heat);
            QCOMPARE(f.port->Lines(), QStringList{"!G7H"}); // its echo has not come yet
            panel.Close();
        }
        f.Feed(Packet(10, 'G', 0x80));
        QCOMPARE(f.port->Lines(), (QStringList{"!G7H", "!G7L"}));
        f.Feed(Packet(10, 'G', 0x00));
        QVERIFY(f.link.SafetyCommands().isEmpty());
        QVERIFY(dm.Trap2Cooling);
    }

    // "!Z00" switches every output off: a heater bit left in GCommand would make the next
    // flush command's echo "miss" it, resent five times and then no data.
    void resetClearsTheOutputBytes()
    {
        Fixture f;
        f.Open();
        f.link.SetCommand("!G0H");
        f.Feed(Packet(10, 'G', 0x01));
        f.link.SetCommand("!H01");
        f.Feed(Packet(10, 'H', 0x01));
        QCOMPARE(f.link.GCommand, 0x01);
        f.link.SetResetCommunications(true);
        QCOMPARE(f.link.GCommand, 0);
        QCOMPARE(f.link.HCommand, 0);
        f.port->ClearWritten();
        f.link.SetCommand("!G3H");
        // This echo is complete only if GCommand was cleared. With the old heater bit the link
        // would expect 0x09 and refuse 0x08.
        f.Feed(Packet(10, 'G', 0x08));
        QVERIFY(!f.link.FBusy);
        QCOMPARE(f.port->Lines(), QStringList{"!G3H"});
        QCOMPARE(f.noData, 0);
        // And the first "!G0H" after it is news again for the schematic.
        TRecordingSchematic view;
        f.link.SetSchematic(&view);
        f.link.SetCommand("!G0H");
        f.Feed(Packet(10, 'G', 0x09));
        QCOMPARE(view.gasUnit, QStringList{"!G0H"});
    }

    // ShowOvControl counts the window as open for as long as its handler runs. A call from inside
    // the handler returns false and does not open a second window, and once the handler returns
    // the window counts as closed.
    void manualControlWindowOpensOnce()
    {
        Fixture f;
        QVERIFY(!f.link.ShowOvControl()); // no window supplied
        int shown = 0;
        bool nested = true;
        f.link.OnShowOvControl = [&](TOVII *link) {
            ++shown;
            QVERIFY(link->OvControlOpen());
            nested = link->ShowOvControl();
        };
        QVERIFY(f.link.ShowOvControl());
        QCOMPARE(shown, 1);
        QVERIFY(!nested);
        QVERIFY(!f.link.OvControlOpen());
    }

    // TDM passes a command on only while the link is active, so the first "!G40" writes nothing.
    // The caption goes to its handler and does not involve the link.
    void dataModuleRelaysOnlyToAnActiveLink()
    {
        Fixture f;
        TDM dm;
        dm.SetInstrument(&f.link);
        dm.SendOvCommand("!G40");
        QVERIFY(f.port->Lines().isEmpty());
        f.Open();
        dm.SendOvCommand("!G40");
        QCOMPARE(f.port->Lines(), QStringList{"!G40"});
        QString caption;
        dm.OnCaption = [&](const QString &t) { caption = t; };
        dm.SetCaption("Ready");
        QCOMPARE(caption, QString("Ready"));
    }
};

// The tests need an event loop for timers and queued calls but no windows, so a QCoreApplication
// is enough. The include below supplies the meta-object code that a Q_OBJECT class defined in a
// source file requires.
QTEST_GUILESS_MAIN(TestOVII)
#include "tst_ovii.moc"
