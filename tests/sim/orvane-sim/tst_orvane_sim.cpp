// The simulated instrument's protocol and control commands, without a line.

#include "InstrumentModel.h"
#include "SimControl.h"

#include <QtTest>

// Each test calls the instrument directly and passes the time as an argument, so no test waits on
// a clock or an event loop.
class TestOrvaneSim : public QObject
{
    Q_OBJECT
private slots:
    void repliesFollowTheProtocol_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("absent");
        QTest::addColumn<int>("dropBits");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("lastReply"); // after the signal: ",<letter><byte>\r"
        // The version is sent as a hex byte, so 0A is version 10.
        QTest::newRow("version") << "ov2" << 0 << 0 << QStringList{"?V"} << ",V0A";
        QTest::newRow("type OV2") << "ov2" << 0 << 0 << QStringList{"?O"} << ",O64";
        QTest::newRow("type Vantrel") << "vantrel" << 0 << 0 << QStringList{"?O"} << ",O78";
        // Bits 2 and 3 stand for the two gases, and 0C means that both are present.
        QTest::newRow("gases OV2") << "ov2" << 0 << 0 << QStringList{"?A"} << ",A0C";
        // On the OV2 gas 2 is bit 2, so losing it leaves 08. On the Vantrel that same bit is gas
        // 1, as the next row shows.
        QTest::newRow("gas 2 absent OV2") << "ov2" << 2 << 0 << QStringList{"?A"} << ",A08";
        QTest::newRow("gas 1 absent Vantrel") << "vantrel" << 1 << 0 << QStringList{"?A"} << ",A08";
        QTest::newRow("G bit") << "ov2" << 0 << 0 << QStringList{"!G3H"} << ",G08";
        // Single-bit commands add up in one output byte: bit 3 on, bit 6 on, bit 3 off leaves 40.
        QTest::newRow("G bits") << "ov2" << 0 << 0 << QStringList{"!G3H", "!G6H", "!G3L"} << ",G40";
        // The last character tells the two forms apart: H or L sets one bit, while a hex digit
        // makes it a whole byte. Neither H nor L is a hex digit, so they cannot be confused.
        QTest::newRow("G byte") << "ov2" << 0 << 0 << QStringList{"!G4C"} << ",G4C";
        // The dropped bits are masked out of the echo: 4C without 08 is 44.
        QTest::newRow("G bit dropped") << "ov2" << 0 << 0x08 << QStringList{"!G4C"} << ",G44";
        QTest::newRow("H byte") << "ov2" << 0 << 0 << QStringList{"!H01"} << ",H01";
        QTest::newRow("gain") << "ov2" << 0 << 0 << QStringList{"!BE0"} << ",BE0";
        QTest::newRow("gain query") << "ov2" << 0 << 0 << QStringList{"!BB0", "?B"} << ",BB0";
        QTest::newRow("end of direct run") << "ov2" << 0 << 0 << QStringList{"?D"} << ",D00";
        // Without the clearing the answer would be 4D, the old 4C plus bit 0.
        QTest::newRow("reset clears outputs") << "ov2" << 0 << 0 << QStringList{"!G4C", "!Z00", "!G0H"} << ",G01";
    }
    void repliesFollowTheProtocol()
    {
        QFETCH(QString, type);
        QFETCH(int, absent);
        QFETCH(int, dropBits);
        QFETCH(QStringList, commands);
        QFETCH(QString, lastReply);
        TDetectorModel detector(7);
        TSimSettings s;
        // ParseType writes the type byte through its second argument, so its result is checked
        // before the settings are used.
        QVERIFY(TSimController::ParseType(type, s.TypeByte));
        s.AbsentGases = absent;
        s.DropBits = dropBits;
        TSimInstrument sim(detector, s);
        QByteArray reply;
        // Only the last reply is kept; the earlier commands are there for the state they leave
        // behind.
        for (const QString &c : commands)
            reply = sim.Command(c, 0);
        // Four hex digits, a comma, a letter, two hex digits and the CR make 9 characters.
        QCOMPARE(reply.size(), 9);
        QVERIFY(reply.endsWith('\r'));
        QCOMPARE(QString::fromLatin1(reply.mid(4, 4)), lastReply);
        // The stream repeats the echo of the last command.
        QCOMPARE(QString::fromLatin1(sim.StatusPacket(1).mid(4, 4)), lastReply);
    }

    void resetIsAnsweredWithAV()
    {
        TDetectorModel detector;
        TSimInstrument sim(detector, {});
        const QByteArray banner = sim.Command("!Z00", 0);
        QVERIFY(banner.contains('V'));
        QVERIFY(banner.endsWith('\r'));
        // An ordinary packet has its comma before the letter, as in ",V0A". Having none before the
        // "V" is what tells the banner from a version reply.
        QVERIFY(!banner.left(banner.indexOf('V')).contains(','));
    }

    void signalIsTheBaselineInTenths()
    {
        TDetectorModel detector(3);
        detector.Noise = 0;
        detector.Baseline = 50.0;
        TSimInstrument sim(detector, {});
        // 50.0 is 500 tenths, or 1F4 in hex. Before any command the echo is G with a zero byte.
        QCOMPARE(sim.StatusPacket(0), QByteArray("01F4,G00\r"));
        detector.Baseline = 9999; // beyond four hex digits: clipped
        QCOMPARE(sim.StatusPacket(0).left(4), QByteArray("FFFF"));
        // Negative signals have no form in the packet and are sent as zero.
        QCOMPARE(TSimInstrument::FormatPacket(-3, 'A', 0x0C), QByteArray("0000,A0C\r"));
        // Noise moves it, from the seed.
        TDetectorModel a(11), b(11);
        // Equal seeds give equal noise, which keeps a run repeatable.
        QCOMPARE(a.Signal(0), b.Signal(0));
        QVERIFY(a.Signal(0) != 5.0);
    }

    void faults()
    {
        TDetectorModel detector;
        TSimSettings s;
        s.Silent = true;
        TSimInstrument sim(detector, s);
        QVERIFY(sim.Command("?V", 0).isEmpty());
        // Silence covers the reset too, which otherwise answers with its banner.
        QVERIFY(sim.Command("!Z00", 0).isEmpty());
        QVERIFY(sim.StatusPacket(0).isEmpty());
        // Changed through the instrument, this takes effect from the next call without building a
        // new one.
        sim.Settings().Silent = false;
        sim.Settings().MalformedRate = 1;
        // Every malformed packet is one the link must drop: not 8 characters before the CR,
        // or not hex where hex belongs.
        for (int i = 0; i < 8; ++i) {
            const QByteArray p = sim.StatusPacket(0);
            QVERIFY(p.endsWith('\r'));
            // Removing one character is valid because the line above has established that a CR is
            // there.
            const QByteArray body = p.chopped(1);
            static const QRegularExpression good("^[0-9A-F]{4},[A-Z][0-9A-F]{2}$");
            QVERIFY2(!good.match(QString::fromLatin1(body)).hasMatch(), p.constData());
        }
    }

    void controlCommands_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reply");
        QTest::newRow("silent") << "silent on" << "ok silent on";
        QTest::newRow("silent bad") << "silent maybe" << "error silent on|off";
        QTest::newRow("drop") << "drop-bits 08" << "ok drop-bits 08";
        // 1FF is valid hex but more than one byte, so it is refused rather than cut down to FF.
        QTest::newRow("drop bad") << "drop-bits 1FF" << "error drop-bits needs a hex byte";
        QTest::newRow("gas") << "gas-absent 3" << "ok gas-absent 3";
        QTest::newRow("gas bad") << "gas-absent 4" << "error gas-absent needs 0..3";
        QTest::newRow("version") << "version spinoff" << "ok version 9";
        // The reply gives the type byte in decimal: 120 is the 78 that "?O" sends in hex.
        QTest::newRow("type") << "type vantrel" << "ok type 120";
        QTest::newRow("rate") << "rate 20" << "ok rate 20";
        QTest::newRow("baseline") << "baseline 12.5" << "ok baseline 12.5";
        QTest::newRow("noise bad") << "noise -1" << "error noise needs a number >= 0";
        // This detector has no traps. The same command succeeds when the controller is given a
        // TMercuryDetector.
        QTest::newRow("unknown") << "collect 500" << "error unknown command collect";
        QTest::newRow("quit") << "quit" << "ok quit";
    }
    void controlCommands()
    {
        QFETCH(QString, line);
        QFETCH(QString, reply);
        TDetectorModel detector;
        TSimInstrument sim(detector, {});
        TSimController control(sim, detector, 10);
        QCOMPARE(control.Execute(line), reply);
    }

    void controlChangesTheInstrument()
    {
        TDetectorModel detector;
        TSimInstrument sim(detector, {});
        TSimController control(sim, detector, 10);
        control.Execute("gas-absent 1");
        // Gas 1 is bit 3 on the default type, so 0C becomes 04.
        QCOMPARE(sim.Command("?A", 0).mid(4, 4), QByteArray(",A04"));
        control.Execute("version 9");
        QCOMPARE(sim.Command("?V", 0).mid(4, 4), QByteArray(",V09"));
        control.Execute("drop-bits 08");
        // Bit 3 is the only one set and also the one dropped, so the echo reads as if nothing had
        // been switched on.
        QCOMPARE(sim.Command("!G3H", 0).mid(4, 4), QByteArray(",G00"));
        control.Execute("rate 2.5");
        QCOMPARE(control.Rate(), 2.5);
        QVERIFY(!control.QuitRequested());
        QVERIFY(control.Execute("status").contains("drop-bits 08"));
    }
};

QTEST_GUILESS_MAIN(TestOrvaneSim)
#include "tst_orvane_sim.moc"
