// The calibration kit's calculator and the auto-calibration dialog's rules, without a display:
// the kit's arithmetic for both kinds of kit, the inverse calculation's limits, the settings,
// what a failed calculation leaves; the standards' volumes, times, marks and units.

#include "TestSupport.h"

#include "platform/core/Formatting.h"
#include "platform/core/IniFile.h"
#include "workstation/dialogs/AutoCalRules.h"
#include "workstation/dialogs/DorlinCalc.h"

#include <QTemporaryDir>
#include <QtTest>

// The calculator and the rules keep what their boxes show as plain texts and values, so the tests
// set them, calculate and read them without a window. A kit is chosen by the constructor's flag:
// false for the reservoir kit, true for the low-level kit. Results reach the caller only through
// Apply() for the kit, and through the list and the unit flag handed to the constructor for the
// standards.
class TestKitCalc : public QObject
{
    Q_OBJECT
private slots:
    void saturatedConcentration()
    {
        QCOMPARE(FloatToStrF(KitSaturatedConcentration(20), ffFixed, 15, 2), QString("13.17"));
        // 62.51 at 40 degrees is the computed value. The kit shows it with three digits as
        // 6.25E+01, and that difference matters in the next test.
        QCOMPARE(FloatToStrF(KitSaturatedConcentration(40), ffFixed, 15, 2), QString("62.51"));
        QCOMPARE(FloatToStrF(KitSaturatedConcentration(60), ffFixed, 15, 2), QString("244.26"));
    }

    // The saturated-vapour kit's defaults, each box as the window shows it: the reservoir output
    // follows the concentration as shown (62.5), not as computed (62.51).
    void reservoirKitDefaults()
    {
        TDorlinCalc c(false);
        c.Default();
        QVERIFY(c.Failure.isEmpty());
        QCOMPARE(c.SatConcText, QString("6.25E+01"));
        QCOMPARE(c.SatFlow.Text(), QString("2.349309"));
        // 62.5 * 2.349309 = 146.83. The computed 62.51 would give 146.86, so this text fails if
        // the unrounded concentration gets into the calculation.
        QCOMPARE(c.Saturator.Text(), QString("146.83"));
        QCOMPARE(c.UncorrectedOput.Text(), QString("9.17"));
        QCOMPARE(c.DilutedOput.Text(), QString("9.79"));
        QCOMPARE(c.Ratio.Text(), QString("1.07"));
        QVERIFY(c.ApplyEnabled);

        // The inverse from the output it gave comes back to the flow it started from.
        c.AllowConcInput = true;
        QString message;
        QVERIFY(c.Calculate(message));
        // The tolerance is wide because the way back starts from a rounded output. The flow comes
        // close to the default 2.2 but need not meet it exactly.
        QVERIFY2(std::abs(c.Flow.Value - 2.2) < 0.01, qPrintable(QString::number(c.Flow.Value)));
        QVERIFY(message.isEmpty());
    }

    void lowLevelKitAppliesNgPerLitre()
    {
        TDorlinCalc c(true);
        c.Default();
        // The permeation rate over the total flow: 0.06 / 6.015 * 1000 = 9.975 ng/m³. The total is
        // the dilution flow of 6 plus 0.015.
        QVERIFY2(std::abs(c.DilutedOput.Value - 0.06 / 6.015 * 1000) < 1e-12, qPrintable(QString::number(c.DilutedOput.Value, 'g', 17)));
        double output = 0;
        QString message;
        QVERIFY(c.Apply(output, message));
        QVERIFY(std::abs(output - 0.009975) < 1e-6); // 9.975 ng/m³ in ng/l
        // Applying uses up the result: it is not offered again until something new has been
        // calculated.
        QVERIFY(!c.ApplyEnabled);

        // The inverse moves the dilution flow: 0.06 * 1000 / 5 - 0.015 = 11.985 l/min.
        c.DilutedOput.Set(5);
        QVERIFY(c.CalcFlowForOutput(message));
        // The box rounds to one decimal and shows 12.0, while Value keeps the full 11.985. Code
        // that calculates further must know which of the two it takes.
        QCOMPARE(c.DilutionFlow.Text(), QString("12.0"));
        QVERIFY(std::abs(c.DilutionFlow.Value - 11.985) < 1e-9);
    }

    void inverseCalculationLimits_data()
    {
        QTest::addColumn<bool>("lowLevel");
        QTest::addColumn<double>("wanted");
        QTest::addColumn<QString>("message");
        QTest::newRow("reservoir: needs more than full scale") << false << 100.0 << TDorlinCalc::AboveLimit + "20";
        QTest::newRow("reservoir: 0") << false << 0.0 << TDorlinCalc::InvalidConcentration;
        // A negative output asks for a negative flow.
        QTest::newRow("reservoir: below 0") << false << -5.0 << TDorlinCalc::BelowLimit + "0";
        QTest::newRow("low level: 0") << true << 0.0 << TDorlinCalc::InvalidConcentration;
        // An output of 1 would need 0.06 * 1000 / 1 - 0.015 = 59.985 l/min of dilution, far above
        // the bound of 20 that the test sets.
        QTest::newRow("low level: needs more dilution") << true << 1.0 << TDorlinCalc::AboveLimit + "20";
    }
    void inverseCalculationLimits()
    {
        QFETCH(bool, lowLevel);
        QFETCH(double, wanted);
        QFETCH(QString, message);
        TDorlinCalc c(lowLevel);
        c.Default();
        // The 20 at the end of the "above limit" messages is the bound given here for the flows.
        // It is the same for both kits, so both rows expect the same text.
        c.SetBounds(30, 60, 20, 20);
        const QString flow = c.Flow.Text(), dilution = c.DilutionFlow.Text();
        // Starts from false, so that the check further down shows that a refused calculation does
        // not switch it on.
        c.ApplyEnabled = false;
        c.AllowConcInput = true;
        c.DilutedOput.Set(wanted);
        QString got;
        QVERIFY(!c.Calculate(got));
        QCOMPARE(got, message);
        // Nothing moved, and nothing may be applied.
        QCOMPARE(c.Flow.Text(), flow);
        QCOMPARE(c.DilutionFlow.Text(), dilution);
        QVERIFY(!c.ApplyEnabled);
        // No calculation gives -1, so the value shows whether Apply() wrote to its argument in
        // spite of refusing.
        double output = -1;
        QVERIFY(!c.Apply(output, got));
        QCOMPARE(output, -1.0);
    }

    // Settings that divide by zero give blank results, no infinity, and nothing to apply.
    void zeroDivisorsLeaveNothingToApply_data()
    {
        QTest::addColumn<bool>("lowLevel");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("no flow at all") << false << "Flow" << "0";
        QTest::newRow("pressure 0") << false << "Pbar" << "0";
        // -273.15 degrees is 0 kelvin, and a correction that divides by the reference temperature
        // has nothing to divide by.
        QTest::newRow("reference at absolute zero") << false << "RefTemp" << "-273.15";
        QTest::newRow("low level, no flow") << true << "Flow" << "0";
    }
    void zeroDivisorsLeaveNothingToApply()
    {
        QFETCH(bool, lowLevel);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        TIniFile ini(dir.filePath("Orvane.ini"));
        ini.WriteString("Dorlin", key, value);
        // With Flow alone at 0 the dilution flow would still leave a total to divide by, so both
        // are set to 0.
        if (key == "Flow")
            ini.WriteString("Dorlin", "DilutionFlow", "0");
        TDorlinCalc c(lowLevel);
        c.Load(ini);
        // Load() calculates at once, so the failure is there without a call of Calculate().
        // Apply() later hands out the same text as its message.
        QVERIFY(!c.Failure.isEmpty());
        QVERIFY(c.ResultsBlank());
        QCOMPARE(c.DilutedOput.Text(), QString());
        double output = -1;
        QString message;
        QVERIFY(!c.Apply(output, message));
        QCOMPARE(message, c.Failure);
        QCOMPARE(output, -1.0);
    }

    // The settings round trip; unreadable numbers fall back to the defaults.
    void settings()
    {
        QTemporaryDir dir;
        TIniFile ini(dir.filePath("Orvane.ini"));
        ini.WriteString("Dorlin", "Temp", "45");
        ini.WriteString("Dorlin", "Flow", "abc");
        ini.WriteBool("Dorlin", "AllowConcInput", true);
        TDorlinCalc c(false);
        c.Load(ini);
        QCOMPARE(c.Temp.Text(), QString("45.0"));
        QCOMPARE(c.Flow.Text(), QString("2.2"));
        QVERIFY(c.AllowConcInput);
        // Loaded settings are calculated but not offered for applying, unlike after Default(),
        // which leaves ApplyEnabled set.
        QVERIFY(!c.ApplyEnabled);
        c.Save(ini);
        const TIniFile back(dir.filePath("Orvane.ini"));
        // Save() writes the value in use, so the unreadable "abc" in the settings is replaced by
        // the default.
        QCOMPARE(back.ReadString("Dorlin", "Flow", ""), QString("2.2"));
        QCOMPARE(back.ReadString("Dorlin", "DilutedOput", ""), c.DilutedOput.Text());
        QCOMPARE(back.ReadString("Dorlin", "ReservoirOput", ""), c.SatConcText);
        // Each kit writes its own keys. The reservoir kit leaves no permeation rate behind, so the
        // low-level kit loaded next starts from its default and saves it as 0.06000.
        QVERIFY(!back.ValueExists("Dorlin", "PermeationRate"));
        TDorlinCalc low(true);
        low.Load(back);
        low.Save(ini);
        QCOMPARE(TIniFile(dir.filePath("Orvane.ini")).ReadString("Dorlin", "PermeationRate", ""), QString("0.06000"));
    }

    // ---- the auto-calibration's standards

    void standardsAtTheirTimes_data()
    {
        QTest::addColumn<QString>("mass");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("passes");
        QTest::newRow("zero point") << "0" << "0" << "0" << true;
        // The volume is the mass over the output and over 1000, rounded to two decimals, and the
        // time is that volume over the flow in seconds. Here 500 / 9.79 / 1000 gives 0.05, and
        // 0.05 / 0.2 * 60 = 15 s, which is just too short.
        QTest::newRow("15 s is not above 15") << "500" << "0.05" << "15" << false;
        QTest::newRow("1000") << "1000" << "0.1" << "30" << true;
        // Shows that the time follows the rounded volume: 0.31 / 0.2 * 60 = 93 s, where the
        // unrounded 0.3064 would give about 92 s.
        QTest::newRow("3000") << "3000" << "0.31" << "93" << true;
        QTest::newRow("19000") << "19000" << "1.94" << "582" << true;
        QTest::newRow("20000: 612 s") << "20000" << "2.04" << "612" << false;
        QTest::newRow("empty") << "" << "" << "" << false;
        QTest::newRow("only the separator") << "." << "" << "" << false;
        QTest::newRow("pasted letters") << "12ab" << "" << "" << false;
    }
    void standardsAtTheirTimes()
    {
        QFETCH(QString, mass);
        QFETCH(QString, volume);
        QFETCH(QString, time);
        QFETCH(bool, passes);
        QList<TAutoCal> list;
        bool ng = false;
        TAutoCalRules r(list, ng);
        // Comes before SetCount(1): with the trap clean on, the count would not go below 3.
        r.SetTrapClean(false);
        r.SetCount(1);
        r.SetMass(1, mass);
        QString message;
        QCOMPARE(r.Check(9.79, 0.2, message), passes);
        // A standard that fails by its mass or time is told by its mark alone. The message stays
        // empty, as it is kept for the case where nothing can be metered at all.
        QVERIFY(message.isEmpty());
        QCOMPARE(r.Volume(1), volume);
        QCOMPARE(r.Time(1), time);
        QCOMPARE(r.Mark(1), passes ? TAutoCalRules::mkOk : TAutoCalRules::mkNotOk);
        QCOMPARE(r.StartEnabled(), passes);
        QCOMPARE(list.size(), 1);
        if (!volume.isEmpty()) {
            // The list holds the mass as a float, so the expected value is narrowed in the same
            // way before the two are compared.
            QCOMPARE(list[0].acMass, float(StrToFloat(mass)));
            QCOMPARE(list[0].acTime, time.toInt());
        }
    }

    void defaultListUnitsAndCount()
    {
        QList<TAutoCal> list;
        bool ng = false;
        {
            TAutoCalRules r(list, ng);
            QCOMPARE(r.Count(), 5);
            QStringList masses;
            for (int i = 1; i <= 5; ++i)
                masses << r.Mass(i);
            QCOMPARE(masses, QStringList({"0", "0", "1000", "2000", "3000"}));
            QString message;
            QVERIFY(r.Check(9.79, 0.2, message));
            QVERIFY(r.StartEnabled());
            // Kept for the comparison after the change of unit: 1000 pg and 1 ng are the same
            // amount and must be metered for the same time.
            const QStringList times = {r.Time(3), r.Time(4), r.Time(5)};

            r.SetUnit(1);
            QVERIFY(ng);
            QCOMPARE(QStringList({r.Mass(3), r.Mass(4), r.Mass(5)}), QStringList({"1", "2", "3"}));
            // A change of unit rewrites the masses, so the earlier check no longer counts and the
            // start is locked until the next one.
            QVERIFY(!r.StartEnabled());
            QVERIFY(r.Check(9.79, 0.2, message));
            QCOMPARE(QStringList({r.Time(3), r.Time(4), r.Time(5)}), times);
            r.SetUnit(0);
            QCOMPARE(QStringList({r.Mass(3), r.Mass(4), r.Mass(5)}), QStringList({"1000", "2000", "3000"}));

            // An edit after "Check" waits for the next one; so does a new set point.
            QVERIFY(r.Check(9.79, 0.2, message));
            r.SetMass(3, "1500");
            QVERIFY(!r.StartEnabled());
            // The edited row loses its mark as well, so it does not show the result for a mass
            // that has since changed.
            QCOMPARE(r.Mark(3), TAutoCalRules::mkNone);
            QVERIFY(r.Check(9.79, 0.2, message));
            r.Invalidate();
            QVERIFY(!r.StartEnabled());

            // With the trap clean off the count goes down to 1; on again it comes back to 3.
            QCOMPARE(r.MinCount(), 3);
            // A count below the minimum is raised to it and not refused. The same goes for the
            // top: 11 becomes 10.
            r.SetCount(1);
            QCOMPARE(r.Count(), 3);
            r.SetTrapClean(false);
            r.SetCount(1);
            QCOMPARE(r.Count(), 1);
            r.SetTrapClean(true);
            QCOMPARE(r.Count(), 3);
            r.SetCount(11);
            QCOMPARE(r.Count(), 10);
            r.SetCount(4);
            QVERIFY(r.Check(9.79, 0.2, message)); // row 4 kept its mass while hidden
            QCOMPARE(list.size(), 4);
        }
        // The next opening offers the list's masses.
        TAutoCalRules again(list, ng);
        QCOMPARE(again.Count(), 4);
        QCOMPARE(again.Mass(3), QString("1500"));
    }

    // No flow or no output: the standards cannot be metered and the operator is told why.
    void nothingToMeterWith()
    {
        QList<TAutoCal> list;
        bool ng = false;
        TAutoCalRules r(list, ng);
        QString message;
        // The output is the first argument and the sample flow the second. Each has its own
        // message, so the operator learns which of them is 0.
        QVERIFY(!r.Check(9.79, 0, message));
        QVERIFY(message.contains("sample MFC"));
        QCOMPARE(r.Mark(1), TAutoCalRules::mkOk); // the zero points need nothing
        QCOMPARE(r.Mark(3), TAutoCalRules::mkNotOk);
        QCOMPARE(r.Time(3), QString());
        QVERIFY(!r.Check(0, 0.2, message));
        QVERIFY(message.contains("diluted output"));
    }

    void massKeys()
    {
        // The separator is asked for at run time, since no locale is set in this test and it may
        // be a comma.
        const QChar sep = DecimalSeparator();
        QVERIFY(TAutoCalRules::AcceptKey("12", '3'));
        // QChar(8) is Backspace. It reaches the filter like any other key and must pass, or the
        // operator could not correct a mass.
        QVERIFY(TAutoCalRules::AcceptKey("12", QChar(8)));
        QVERIFY(TAutoCalRules::AcceptKey("12", sep));
        QVERIFY(!TAutoCalRules::AcceptKey(QString("1") + sep + "2", sep));
        QVERIFY(!TAutoCalRules::AcceptKey("12", 'e'));
        QVERIFY(!TAutoCalRules::AcceptKey("12", '-'));
        // Qt's own isDigit() says yes to this character, so the filter has to compare with '0' to
        // '9' to refuse it.
        QVERIFY(!TAutoCalRules::AcceptKey("12", QChar(0x0663))); // an Arabic-Indic three
    }
};

// Creates a QCoreApplication without widgets, so these classes have to stay free of window code.
QTEST_GUILESS_MAIN(TestKitCalc)
#include "tst_kitcalc.moc"
