// A series' arithmetic: the corrected volume in every unit, the total in every unit, the average
// flow, and each run's blank-corrected line.

#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "workstation/core/SeriesMath.h"

#include <QtTest>

class TestSeriesMath : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test. Numbers formatted or read through the default
    // QLocale then use a decimal point, whatever the machine's own settings are.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Qt Test runs this first and then correctedVolume once per row. QFETCH finds a column by its
    // name and type, so a change here must be repeated there.
    void correctedVolume_data()
    {
        QTest::addColumn<QString>("volume");
        QTest::addColumn<double>("avg");
        QTest::addColumn<QString>("avgUnit");
        QTest::addColumn<double>("ref");
        QTest::addColumn<QString>("refUnit");
        QTest::addColumn<double>("act");
        QTest::addColumn<QString>("actUnit");
        QTest::addColumn<double>("refP");
        QTest::addColumn<QString>("refPUnit");
        QTest::addColumn<QString>("vc");
        // 86 °F is 303.15 K and 68 °F is 293.15 K, so 50 * 293.15 / 303.15 = 48.351; the equal
        // pressures cancel.
        QTest::newRow("86/68 °F, 1/1 bar") << "50" << 86.0 << "°F" << 68.0 << "°F" << 1.0 << "bar" << 1.0 << "bar" << "48.351";
        QTest::newRow("760 mmHg / 1 atm") << "100" << 20.0 << "°C" << 20.0 << "°C" << 760.0 << "mmHg" << 1.0 << "atm" << "100.000";
        QTest::newRow("1013.25 mbar / 1.01325 bar") << "100" << 20.0 << "°C" << 20.0 << "°C" << 1013.25 << "mbar (hPa)" << 1.01325 << "bar" << "100.000";
        QTest::newRow("0/20 °C, 14.50377 psi / 1 bar") << "200" << 0.0 << "°C" << 20.0 << "°C" << 14.50377 << "psi" << 1.0 << "bar" << "214.644";
        // Both corrections act: 100 * 293.15 / 303.15 = 96.701, and 29 inHg is 0.98205 bar, which
        // brings it to 94.966.
        QTest::newRow("30/20 °C, 29 inHg / 1 bar") << "100" << 30.0 << "°C" << 20.0 << "°C" << 29.0 << "inHg" << 1.0 << "bar" << "94.966";
        QTest::newRow("volume no number") << "abc" << 20.0 << "°C" << 20.0 << "°C" << 1.0 << "bar" << 1.0 << "bar" << "0.000";
        // The reference pressure is a divisor, so zero has to be caught; the result is 0, as for a
        // volume that is not a number.
        QTest::newRow("reference pressure 0") << "100" << 20.0 << "°C" << 20.0 << "°C" << 1.0 << "bar" << 0.0 << "bar" << "0.000";
    }
    void correctedVolume()
    {
        QFETCH(QString, volume);
        TSeriesConditions c;
        QFETCH(double, avg);
        QFETCH(QString, avgUnit);
        QFETCH(double, ref);
        QFETCH(QString, refUnit);
        QFETCH(double, act);
        QFETCH(QString, actUnit);
        QFETCH(double, refP);
        QFETCH(QString, refPUnit);
        QFETCH(QString, vc);
        c.AvgTemp = avg;
        c.AvgTempUnit = avgUnit;
        c.RefTemp = ref;
        c.RefTempUnit = refUnit;
        c.ActPressure = act;
        c.AAP_Unit = actUnit;
        c.RefPressure = refP;
        c.RAP_Unit = refPUnit;
        QCOMPARE(SeriesNumber(CorrectedVolume(volume, c)), vc);
    }

    // The amount goes in as picograms and the volume as litres. 1500 pg / 48.351 l = 31.023 pg/l,
    // which is the same number in ng/m³; 5000 pg in 100 l is 50 ng/m³, or 0.050 µg/m³. A zero
    // volume gives 0.
    void totals()
    {
        QCOMPARE(SeriesNumber(SeriesTotal(1500, "pg", 48.351)), QString("1500.000"));
        QCOMPARE(SeriesNumber(SeriesTotal(1500, "ng", 48.351)), QString("1.500"));
        QCOMPARE(SeriesNumber(SeriesTotal(1500, "ng/m³", 48.351)), QString("31.023"));
        QCOMPARE(SeriesNumber(SeriesTotal(5000, "µg/m³", 100)), QString("0.050"));
        QCOMPARE(SeriesNumber(SeriesTotal(1500, "ng/m³", 0)), QString("0.000"));
        // Seven significant digits survive before the three decimals are written: 123456.789
        // becomes 123456.8, then "123456.800".
        QCOMPARE(SeriesNumber(123456.789), QString("123456.800"));
    }

    void averageFlow()
    {
        const TDateTime start = EncodeDateTime(2026, 12, 15, 10, 0, 0);
        // 100 minutes for 48.351 l gives 0.484 l/min. An empty, a reversed and a 20 s interval
        // each give an empty text.
        QCOMPARE(AverageFlowText(start, EncodeDateTime(2026, 12, 15, 11, 40, 0), 48.351), QString("0.484 (l/min)"));
        QCOMPARE(AverageFlowText(start, start, 48.351), QString());
        QCOMPARE(AverageFlowText(start, start - 0.01, 48.351), QString());
        QCOMPARE(AverageFlowText(start, EncodeDateTime(2026, 12, 15, 10, 0, 20), 48.351), QString());
    }

    void runs()
    {
        TSeriesRun r = AccumulateRun(150, "pg", "20", 1, 3, false);
        QCOMPARE(r.Line, QString("Run 1:\t150.000\t - 20\t = 130.000"));
        QCOMPARE(r.Value, 130.0);
        // The blank is in picograms, so 0.25 ng is first turned into 250 pg and then gives 250 -
        // 20 = 230.
        r = AccumulateRun(0.25, "ng", "20", 1, 3, false);
        QCOMPARE(r.Line, QString("Run 1:\t250.000\t - 20\t = 230.000"));
        // 15 - 20 would be negative, so the value stops at 0. With the last argument true, that
        // also ends the tube, unless this is already run 3 of 3.
        r = AccumulateRun(15, "pg", "20", 1, 3, true);
        QCOMPARE(r.Value, 0.0);
        QVERIFY(r.EndTube);
        QVERIFY(!AccumulateRun(15, "pg", "20", 3, 3, true).EndTube); // the last run ends anyway
        QVERIFY(!AccumulateRun(15, "pg", "20", 1, 3, false).EndTube);
        QCOMPARE(AccumulateRun(150, "pg", "x", 2, 3, false).Value, 0.0);
    }
};

QTEST_GUILESS_MAIN(TestSeriesMath)
#include "tst_seriesmath.moc"
