// The simulator's detector with mercury: peaks released by heating a gold trap, their area
// proportional to the mass collected, scaled by gain and mode, clipped at saturation.

#include "InstrumentModel.h"
#include "MercuryDetector.h"
#include "SimControl.h"

#include <QtTest>
#include <cmath>

namespace {

// The peak part integrated over [from, to] (signal x seconds), in 1 ms steps.
double Area(const TMercuryDetector &d, double from, double to)
{
    // A left-hand sum: its step error is far below the tolerances used here, but the window has to
    // reach many peak widths past the onset, or the tail is missing from the area.
    double sum = 0;
    for (double t = from; t < to; t += 0.001)
        sum += d.PeakSignal(t) * 0.001;
    return sum;
}

double Top(const TMercuryDetector &d, double from, double to)
{
    // Sampling can miss the true top by up to half a step. Near a flat maximum with a width of 2 s
    // that costs only a few parts in 10^8, well inside the caller's 1e-6.
    double top = 0;
    for (double t = from; t < to; t += 0.001)
        top = std::max(top, d.PeakSignal(t));
    return top;
}

} // namespace

class TestMercuryDetector : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // per row, so the column names and types have to match its QFETCH lines.
    void areaIsProportionalToTheMass_data()
    {
        QTest::addColumn<double>("pg");
        QTest::newRow("10 pg") << 10.0;
        QTest::newRow("100 pg") << 100.0;
        QTest::newRow("350 pg") << 350.0;
    }
    void areaIsProportionalToTheMass()
    {
        QFETCH(double, pg);
        TMercuryDetector d;
        // A heater acts when its bit goes from off to on, so the outputs are set once with the
        // heater bits clear. 0xC0 has a response factor of 1, which leaves the area at Sensitivity
        // times the mass.
        d.OutputsChanged(0, 0, 0xC0, 0); // gain 1000, "Ratio"
        d.CollectionTrapPg = pg;
        d.OutputsChanged(0x01, 0, 0xC0, 10); // trap 1 heat on
        QCOMPARE(d.CollectionTrapPg, 0.0);   // all of it released
        QCOMPARE(d.PeakSignal(10.4), 0.0);   // the release lag
        const double area = Area(d, 10, 100);
        // With a sensitivity of 2, 10 pg gives an area of 20. The window ends some 45 widths after
        // the onset, so practically the whole tail is counted.
        QVERIFY2(std::abs(area - d.Sensitivity * pg) < 1e-3 * area, qPrintable(QString::number(area)));
        // The height follows from the fixed shape, one width after the onset.
        const double height = d.Sensitivity * pg / (d.PeakWidth * std::exp(1.0));
        QVERIFY(std::abs(Top(d, 10, 100) - height) < 1e-6 * height + 1e-9);
        // Checks when the top comes, not just how high it is: heated at 10, with a lag of 0.5 and
        // a width of 2, the peak is highest at 12.5.
        QVERIFY(std::abs(d.PeakSignal(10 + d.ReleaseLag + d.PeakWidth) - height) < 1e-9);
    }

    void gainAndModeScale_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<double>("response");
        QTest::addColumn<double>("baseline");
        // The top two bits of the byte select the gain, 11 for 1000 down to 00 for 1, and each
        // step down divides both the response and the baseline by ten.
        QTest::newRow("1000 Ratio") << 0xC0 << 1.0 << 5.0;
        QTest::newRow("100 Ratio") << 0x80 << 0.1 << 0.5;
        QTest::newRow("10 Ratio") << 0x40 << 0.01 << 0.05;
        QTest::newRow("1 Ratio") << 0x00 << 0.001 << 0.005;
        // The mode sits in bits 4 and 5. It scales the peak but not the baseline, which stays at 5
        // for every mode at gain 1000.
        QTest::newRow("1000 Emission") << 0xE0 << 0.8 << 5.0;
        QTest::newRow("1000 Reference") << 0xF0 << 0.1 << 5.0;
    }
    void gainAndModeScale()
    {
        QFETCH(int, byte);
        QFETCH(double, response);
        QFETCH(double, baseline);
        TMercuryDetector d;
        // Signal adds noise to the baseline and the peak, so exact comparisons need it switched
        // off.
        d.Noise = 0;
        d.OutputsChanged(0, 0, byte, 0);
        QCOMPARE(d.Signal(1), baseline);
        d.CollectionTrapPg = 100;
        d.OutputsChanged(0x01, 0, byte, 1);
        // 100 pg at sensitivity 2 is an area of 200, and with a width of 2 the top is 200 / 2e,
        // about 36.8. Heated at 1, it is reached at 1 + 0.5 + 2 = 3.5.
        const double top = 200 / (2 * std::exp(1.0));
        // For "100 Ratio" this expects 0.5 + 36.8 * 0.1, about 4.18.
        QVERIFY(std::abs(d.Signal(3.5) - (baseline + top * response)) < 1e-9);
    }

    void saturationClips()
    {
        TMercuryDetector d;
        d.Noise = 0;
        d.OutputsChanged(0, 0, 0xC0, 0);
        d.CollectionTrapPg = 10000; // a top of 3679
        d.OutputsChanged(0x01, 0, 0xC0, 0);
        // Unclipped, this would be about 3684, the top plus a baseline of 5. The default limit
        // holds it at 999.9.
        QCOMPARE(d.Signal(2.5), 999.9);
        // The limit is applied when the signal is read, so raising it shows more of the peak
        // already released.
        d.Saturation = 1999.9;
        QVERIFY(d.Signal(2.5) > 1999.8);
        QVERIFY(d.Signal(2.5) <= 1999.9);
    }

    void heatersByInstrumentType()
    {
        // OV2: trap 1's heater (bit 0) releases; trap 2's (bit 7) hands its mercury on.
        TMercuryDetector ov2;
        ov2.OutputsChanged(0, 0, 0xC0, 0);
        ov2.RemoteTrapPg = 40;
        ov2.OutputsChanged(0x80, 0, 0xC0, 1);
        QCOMPARE(ov2.RemoteTrapPg, 0.0);
        QCOMPARE(ov2.CollectionTrapPg, 40.0);
        ov2.OutputsChanged(0x80, 0, 0xC0, 2); // still on: nothing more
        // Bit 7 stays on while bit 0 rises, so only trap 1 acts. It releases the 40 pg handed over
        // before, an area of 80, and that is the only peak so far.
        ov2.OutputsChanged(0x81, 0, 0xC0, 3);
        QCOMPARE(ov2.PeaksReleased(), 1);
        QVERIFY(std::abs(Area(ov2, 3, 100) - 80) < 0.1);
        ov2.OutputsChanged(0x80, 0, 0xC0, 100);
        ov2.OutputsChanged(0x81, 0, 0xC0, 101); // heated again, empty: no peak
        QCOMPARE(ov2.PeakSignal(104), 0.0);

        // DUD Vantrel: bit 7 heats the collection trap, the H byte's bit 0 the remote trap.
        TMercuryDetector dud;
        dud.Vantrel = true;
        dud.OutputsChanged(0, 0, 0xC0, 0);
        dud.RemoteTrapPg = 25;
        dud.OutputsChanged(0x01, 0, 0xC0, 1); // bit 0 is a valve here
        QCOMPARE(dud.PeaksReleased(), 0);
        // Bit 0 of the H byte rises and moves the 25 pg to the collection trap, but releases
        // nothing yet.
        dud.OutputsChanged(0x01, 0x01, 0xC0, 2);
        QCOMPARE(dud.CollectionTrapPg, 25.0);
        // Bit 7 rises while both other bits stay on, giving a single release of 25 pg, an area of
        // 50.
        dud.OutputsChanged(0x81, 0x01, 0xC0, 3);
        QVERIFY(std::abs(Area(dud, 3, 100) - 50) < 0.1);
    }

    void controlCommands_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reply");
        QTest::newRow("collect") << "collect 120" << "ok collection-trap 120 pg";
        QTest::newRow("collect remote") << "collect 7.5 remote" << "ok remote-trap 7.5 pg";
        // 1 ng/m3 equals 1 pg/l, so the mass in pg is simply the product: 2.5 * 40 = 100.
        QTest::newRow("sample") << "sample 2.5 40" << "ok collection-trap 100 pg";
        QTest::newRow("negative mass") << "collect -3" << "error collect PG [remote]";
        QTest::newRow("bad trap") << "collect 3 other" << "error collect PG [remote]";
        QTest::newRow("sample without volume") << "sample 2" << "error sample CONC(ng/m3) VOLUME(l) [remote]";
        QTest::newRow("clear") << "clear-traps" << "ok clear-traps";
        QTest::newRow("sensitivity") << "sensitivity 4" << "ok sensitivity 4";
        QTest::newRow("peak width") << "peak-width 0.5" << "ok peak-width 0.5";
        QTest::newRow("zero width") << "peak-width 0" << "error peak-width needs a number > 0";
        QTest::newRow("baseline still works") << "baseline 7" << "ok baseline 7";
    }
    void controlCommands()
    {
        QFETCH(QString, line);
        QFETCH(QString, reply);
        TMercuryDetector d;
        // The instrument and the controller both work on this same detector, so a control command
        // and a protocol command can act on the same traps.
        TSimInstrument instrument(d, {});
        TSimController control(instrument, d, 10);
        QCOMPARE(control.Execute(line), reply);
    }

    void collectedMassAddsUpUntilReleased()
    {
        TMercuryDetector d;
        TSimInstrument instrument(d, {});
        TSimController control(instrument, d, 10);
        control.Execute("collect 30");
        QCOMPARE(control.Execute("collect 20"), QString("ok collection-trap 50 pg"));
        QVERIFY(control.Execute("status").contains("collection-trap 50 remote-trap 0"));
        // The workstation's "!G0H" heats trap 1: the packets carry the peak.
        instrument.Command("!BC0", 0);
        instrument.Command("!G0H", 1);
        QCOMPARE(d.CollectionTrapPg, 0.0);
        // Read at the top of the peak: 1 + 0.5 + 2 = 3.5.
        const QByteArray packet = instrument.StatusPacket(1 + d.ReleaseLag + d.PeakWidth);
        // The first four characters are the signal in tenths, as hex.
        const double signal = packet.left(4).toInt(nullptr, 16) / 10.0;
        // 50 pg gives a top of about 18.4 over the baseline of 5. The 1.5 leaves room for the
        // noise, which is on here, and for rounding to tenths.
        QVERIFY2(signal > 5 + 100 / (2 * std::exp(1.0)) - 1.5, packet.constData());
        control.Execute("clear-traps");
        QCOMPARE(d.CollectionTrapPg + d.RemoteTrapPg, 0.0);
    }
};

QTEST_GUILESS_MAIN(TestMercuryDetector)
#include "tst_mercury_detector.moc"
