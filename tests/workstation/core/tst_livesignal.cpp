// The live signal: packets from a scripted line become the working signal - filtered, rescaled
// after an automatic gain step, recorded, accumulated in the windows, flagged over range.

#include "TestSupport.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Clock.h"
#include "platform/core/ScriptedComPort.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/LiveSignal.h"
#include "workstation/instrument/OVII.h"

#include <QtTest>

namespace {

// The signal travels in tenths as four hex digits: 12.3 becomes 123, so Packet(12.3, 'G', 0x40) is
// "007B,G40" and a carriage return. Finer values are rounded here, 42.25 going out as 42.3, and
// the expected numbers below allow for that.
QByteArray Packet(double signal, char letter, int byte)
{
    return QStringLiteral("%1,%2%3\r")
        .arg(qRound(signal * 10), 4, 16, QLatin1Char('0'))
        .arg(QLatin1Char(letter))
        .arg(byte, 2, 16, QLatin1Char('0'))
        .toUpper()
        .toLatin1();
}

// Counts the text changes that the live signal reports and ignores the view's other calls, so the
// tests need no window.
struct TTextsView : TRunView
{
    int texts = 0;
    void SetStatus(const QString &) override {}
    void SignalTextsChanged() override { ++texts; }
    void MeasuringChanged(bool, bool) override {}
    void SetCountDown(const QString &) override {}
    void SetControlsIdle(bool) override {}
    bool ShowBaselineCheck(float, float) override { return false; }
    void UpdateBaselineCheck(float, float) override {}
    void CloseBaselineCheck() override {}
};

// The live signal behind a link on a scripted line; the test plays the instrument.
struct Fixture
{
    // Members are built in this order and destroyed in reverse. live is given the state, link,
    // chart and grid, so they have to stand before it.
    TWorkstationState S;
    TScriptedComPort *port = new TScriptedComPort;
    TOVII link{nullptr, port};
    TChartModel chart;
    TStringGridModel results{24, 5};
    TLiveSignal live{S, &link, &chart, &results};
    TTextsView view;
    QList<float> working; // SignalValue after each packet

    // The handlers are in place before the port opens, so a "!Z00" written on opening finds its
    // answer.
    Fixture()
    {
        chart.AddSeries("Signal", skLine, 0xFFFF0000);
        live.SetView(&view);
        link.SetPortName("/dev/scripted");
        // live takes the packet first; read any earlier, SignalValue would still be the previous
        // packet's.
        link.OnSignalReady = [this](TOVII *, const QString &p, float s) {
            live.OVIIinstrumentSignalReady(p, s);
            working << S.SignalValue;
        };
        port->OnWritten = [this](const QByteArray &b) {
            if (b == "!Z00\r")
                port->Feed("OV RESET V1.0\r");
        };
        link.SetPortOpen(true);
        Settle();
        // Forgets what opening the port wrote, so that a test can compare Lines() with its own
        // commands alone.
        port->ClearWritten();
    }
    void Feed(const QByteArray &b)
    {
        port->Feed(b);
        Settle();
    }
    // A run in progress with the given method gain and mode, its "!B" confirmed.
    void Running(int gain, int mode, bool autoRange)
    {
        // The gain is an index, not a factor: 0 to 3 mean 1, 10, 100 and 1000. Modes 0, 1 and 2
        // are "Emission", "Ratio" and "Reference".
        live.DecodeGainMode(gain, mode);
        S.RunActive = true;
        S.RecordRawData = true;
        S.autoRangeOn = autoRange;
        S.GainMultiplier = 1;
        // Takes the place of the instrument's confirmation. While GainSet is false a saturated
        // packet sends no step down.
        link.GainSet = true;
    }
    static void Settle()
    {
        // Several passes give events posted by earlier handlers their turn before the test checks
        // anything.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace

class TestLiveSignal : public QObject
{
    Q_OBJECT
    TManualClock clock;
    TClock *previous = nullptr;

private slots:
    void init()
    {
        previous = SetClock(&clock);
        // The expected texts, such as "5.83", need a decimal point whatever the machine's own
        // locale is.
        QLocale::setDefault(QLocale::c());
    }
    // The manual clock is a member of this object, so the earlier clock has to be back before the
    // object goes.
    void cleanup() { SetClock(previous); }

    void movingAverage_data()
    {
        QTest::addColumn<int>("factor");
        QTest::addColumn<QList<float>>("in");
        QTest::addColumn<QList<float>>("out");
        // Until the window is full the sum is divided by the values seen so far: 10, 30/2, 60/3,
        // 100/4. The fifth value pushes out the first: (20+30+40+50)/4 = 35.
        QTest::newRow("F=4") << 4 << QList<float>{10, 20, 30, 40, 50} << QList<float>{10, 15, 20, 25, 35};
        QTest::newRow("F=1 passes its input") << 1 << QList<float>{7, 3, 9} << QList<float>{7, 3, 9};
        QTest::newRow("F=2") << 2 << QList<float>{2, 4, 8, 16} << QList<float>{2, 3, 6, 12};
        // A method's filter above 64 cannot run past the window.
        QTest::newRow("F=100 counts as 64") << 100 << QList<float>{64, 0} << QList<float>{64, 32};
    }
    void movingAverage()
    {
        QFETCH(int, factor);
        QFETCH(QList<float>, in);
        QFETCH(QList<float>, out);
        Fixture f;
        f.S.FilterFactor = factor;
        // The rows expect the first output to equal the first input, so the average has to start
        // from an empty window.
        f.live.ResetFilter();
        for (double v : in)
            f.Feed(Packet(v, 'G', 0));
        QCOMPARE(f.working, out);
        QVERIFY(f.live.ViewPointer() <= std::min(factor, 64));
        // Without a run nothing is recorded.
        QCOMPARE(f.chart.Series(0)->Count(), 0);
    }

    // One complete step down, from 1000 to 100: saturation sends the new gain, the old scale holds
    // until the instrument confirms, and then signal and axis are multiplied by ten.
    void autoRangeStepsDownOnceAndRescalesAfterConfirmation()
    {
        Fixture f;
        f.S.AxisLeftMax = 1100;
        f.S.MaxSignal = 998;
        f.Running(3, 1, true); // gain 1000, "Ratio"
        f.live.SetGainText("1000");
        f.Feed(Packet(998, 'G', 0)); // saturated
        // The gain index sits in the top two bits of the byte: 1000 in "Ratio" is 0xC0, so one
        // decade down is 0x80.
        QCOMPARE(f.port->Lines(), QStringList{"!B80"});
        QCOMPARE(f.S.gainChange, 100);
        QCOMPARE(f.S.GainEditText, QString("100"));
        QVERIFY(!f.link.GainSet);
        QVERIFY(f.link.AutoRangeTimer->isActive());
        // Until the instrument confirms, further saturation sends nothing more.
        f.Feed(Packet(998, 'B', 0x80)); // the echo of "!B80"
        f.Feed(Packet(998, 'B', 0x80));
        QCOMPARE(f.port->Lines(), QStringList{"!B80"});
        // The scale must not change yet: until the confirmation a packet may still have been
        // measured at the old gain.
        QCOMPARE(f.S.GainMultiplier, 1);

        // The timer's handler is called directly, so the test need not wait for the interval. It
        // asks for the byte with "?B".
        f.link.AutoRangeTimerTimer();
        QCOMPARE(f.port->Lines(), (QStringList{"!B80", "?B"}));
        f.Feed(Packet(50, 'B', 0x80)); // the answer confirms the byte
        QVERIFY(f.link.GainSet);
        // The packet before this one set GainSet; the new scale is checked with one more packet
        // behind it.
        f.Feed(Packet(50, 'B', 0x80));
        // The method's gain over the new one: 1000 / 100 = 10. The raw 50 then works as 500, and
        // the axis maximum goes from 1100 to 11000.
        QCOMPARE(f.S.GainMultiplier, 10);
        QCOMPARE(f.working.last(), 500.0f);
        QCOMPARE(f.chart.Series(0)->YValues().last(), 500.0);
        QCOMPARE(f.chart.LeftAxis().Maximum, 11000.0);
        QVERIFY(f.S.autoRangeOn); // 100 is not the last decade
        QCOMPARE(f.port->Lines(), (QStringList{"!B80", "?B"}));
    }

    // "Emission" adds 0x20 and "Reference" 0x30 to the gain bits. So 100 in "Emission" steps down
    // to 10 as 0x40 + 0x20 = 0x60, and 1000 in "Reference" to 100 as 0x80 + 0x30 = 0xB0.
    void stepDownCommands_data()
    {
        QTest::addColumn<int>("gain");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("gainText");
        QTest::newRow("10 Ratio") << 1 << 1 << QStringList{"!B00"} << "1";
        QTest::newRow("100 Emission") << 2 << 0 << QStringList{"!B60"} << "10";
        QTest::newRow("1000 Reference") << 3 << 2 << QStringList{"!BB0"} << "100";
        QTest::newRow("1 never steps down") << 0 << 1 << QStringList{} << "1";
    }
    void stepDownCommands()
    {
        QFETCH(int, gain);
        QFETCH(int, mode);
        QFETCH(QStringList, sent);
        QFETCH(QString, gainText);
        Fixture f;
        f.Running(gain, mode, true);
        // The row that does not step down expects this text to be left as it is.
        f.live.SetGainText("1");
        f.Feed(Packet(1000, 'G', 0));
        QCOMPARE(f.port->Lines(), sent);
        QCOMPARE(f.S.GainEditText, gainText);
        QCOMPARE(f.S.gainAR, (QList<int>{1, 10, 100, 1000}).at(gain)); // the method's gain stays
    }

    void noStepDownWithoutAutoRangeOrRun()
    {
        Fixture f;
        f.Running(3, 1, false); // auto-range "NO"
        f.Feed(Packet(999, 'G', 0));
        // Now the other condition is the missing one: auto-range is on, but there is no run.
        f.S.autoRangeOn = true;
        f.S.RunActive = false;
        f.Feed(Packet(999, 'G', 0));
        QVERIFY(f.port->Lines().isEmpty());
    }

    void confirmedGainBeforeAnyStepDownLeavesTheScale()
    {
        // Every auto-ranged run's own "!B" is confirmed 3 s in, long before any saturation:
        // gainChange is still 0 then and there is nothing to rescale (no division by it).
        Fixture f;
        f.Running(3, 1, true);
        f.Feed(Packet(50, 'B', 0xC0));
        QCOMPARE(f.S.GainMultiplier, 1);
        QCOMPARE(f.working, QList<float>{50});
        QVERIFY(f.S.autoRangeOn);
    }

    void lastDecadeEndsAutoRanging()
    {
        Fixture f;
        f.Running(1, 1, true); // gain 10
        f.Feed(Packet(999, 'G', 0));
        QCOMPARE(f.port->Lines(), QStringList{"!B00"});
        // Sets by hand what the "?B" query and its answer would have brought about, so the next
        // packet meets a confirmed gain.
        f.link.FBusy = false;
        f.link.GainSet = true;
        f.Feed(Packet(20, 'B', 0x00));
        // 10 / 1 = 10. With gain 1 reached there is no lower decade, so auto-ranging switches
        // itself off.
        QCOMPARE(f.S.GainMultiplier, 10);
        QVERIFY(!f.S.autoRangeOn);
        f.Feed(Packet(999, 'G', 0)); // saturated again: nothing more to step down
        QCOMPARE(f.port->Lines(), QStringList{"!B00"});
    }

    void windowsAccumulateAndShowTheirTexts()
    {
        Fixture f;
        f.S.RunActive = true;
        f.S.RecordRawData = true;
        f.S.MeasureBaseline = true;
        for (double v : {5.0, 6.0, 6.5})
            f.Feed(Packet(v, 'G', 0));
        QCOMPARE(f.S.BaselineCount, 3);
        // The baseline shows its mean, 17.5 / 3 = 5.83, padded to eight characters.
        QCOMPARE(f.S.BaselineText, QString("    5.83"));
        f.S.MeasureBaseline = false;
        f.S.MeasurePeak = true;
        for (double v : {10.0, 42.25, 30.0})
            f.Feed(Packet(v, 'G', 0));
        QCOMPARE(f.S.PeakCount, 3);
        QVERIFY(qAbs(f.S.PeakMaximum - 42.3) < 1e-4); // packets carry tenths
        QCOMPARE(f.S.PeakText, QString("   42.30"));
        // The accumulator holds the plain sum, 10 + 42.3 + 30, not the mean.
        QVERIFY(qAbs(f.S.PeakAccum - 82.3) < 1e-3);
        QCOMPARE(f.S.BaselineText, QString("    5.83")); // closed window: unchanged
        QVERIFY(f.view.texts >= 6);
        QCOMPARE(f.chart.Series(0)->Count(), 6);
    }

    void overRangeFlagComparesTheWorkingSignal()
    {
        Fixture f;
        f.S.CurrentResultRow = 2;
        f.S.MeasureFlag = "PA";
        f.results.SetCells(18, 2, "PA");
        f.S.RunActive = true;
        f.S.MeasurePeak = true;
        f.S.MaxSignal = 998;
        f.Feed(Packet(997.9, 'G', 0));
        QCOMPARE(f.results.Cells(18, 2), QString("PA"));
        // After a step-down the raw 99.8 is within range but its working signal is not.
        f.S.GainMultiplier = 10;
        // 99.8 times 10 is 998, which equals MaxSignal: reaching the limit already counts as over
        // range. The "O" joins the flag that stands in the cell, in the current row alone.
        f.Feed(Packet(99.8, 'G', 0));
        QCOMPARE(f.results.Cells(18, 2), QString("PA,O"));
        QCOMPARE(f.results.Cells(18, 1), QString());
    }

    void chartTimeIsMinutesSinceTheRunStartOnTheMonotonicClock()
    {
        Fixture f;
        f.S.RunActive = true;
        f.S.RecordRawData = true;
        f.S.MethodStartMs = clock.MonotonicMs();
        // 90000 ms are 1.5 minutes, the x value expected below.
        clock.Advance(90000);
        clock.SetNow(clock.Now() - 1.0); // the wall clock goes back a day: the trace does not
        f.Feed(Packet(12, 'G', 0));
        QCOMPARE(f.chart.Series(0)->XValue(0), 1.5);
        QCOMPARE(f.chart.Series(0)->YValue(0), 12.0);
    }

    // During a detector test the packet goes to the two callbacks instead of the run: nothing is
    // accumulated or recorded, although the run, the recording and the peak window are all
    // switched on.
    void detectorTestTakesTheRawSignal()
    {
        Fixture f;
        QList<float> raw;
        QStringList panel;
        f.live.OnDetectorTestSignal = [&](float s) { raw << s; };
        f.live.OnControlPanelSignal = [&](const QString &p, float) { panel << p; };
        f.S.DetectorTestActive = true;
        f.S.RunActive = true;
        f.S.RecordRawData = true;
        f.S.MeasurePeak = true;
        f.Feed(Packet(12.3, 'G', 0x40));
        QCOMPARE(raw, QList<float>{12.3f});
        QCOMPARE(panel, QStringList{"007B,G40"});
        QCOMPARE(f.S.PeakCount, 0);
        QCOMPARE(f.chart.Series(0)->Count(), 0);
    }
};

// No window system is needed here, but Settle() does need the core application that this main
// creates.
QTEST_GUILESS_MAIN(TestLiveSignal)
#include "tst_livesignal.moc"
