// The step tables, their retiming from a method's durations, and the small conversions of the
// run: count-down texts, gain-mode bytes, the limits a loaded method is held to.

#include "platform/core/Formatting.h"
#include "workstation/core/GlobalProcedures.h"

#include <QtTest>

// QTest::addColumn and QFETCH carry this type inside a QVariant, which needs the declaration. It
// has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(TOrvaneType)

namespace {

// A time of 0 marks the end of a table, so the list stops there and its size is the number of
// steps in use.
QList<int> Times(const TStepTable &t)
{
    QList<int> out;
    for (const TMethodStep &s : t) {
        if (s.Time == 0)
            break;
        out << s.Time;
    }
    return out;
}

// Unlike Times, this skips entries with time 0 and goes on, so a step left behind a gap would show
// up in the text. The two-argument arg() fills both places in one pass, so a percent sign in a
// command is not taken for a place marker.
QString Describe(const TStepTable &t)
{
    QStringList out;
    for (const TMethodStep &s : t)
        if (s.Time != 0)
            out << QStringLiteral("%1 %2 %3").arg(s.Time).arg(s.Command, s.Description);
    return out.join(QStringLiteral("; "));
}

// Gives the time of the first entry with this description, or -1 when there is none, which no real
// step time equals.
int TimeOf(const TStepTable &t, const QString &description)
{
    for (const TMethodStep &s : t)
        if (s.Description == description)
            return s.Time;
    return -1;
}

} // namespace

class TestStepTables : public QObject
{
    Q_OBJECT
private slots:
    void defaultTablesEndWithAnEmptyEntry_data()
    {
        QTest::addColumn<TOrvaneType>("type");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<int>("steps");
        QTest::newRow("OV2 direct") << gtOV2 << false << 8;
        QTest::newRow("OV2 remote") << gtOV2 << true << 14;
        QTest::newRow("DUD Vantrel direct") << gtDUDVantrel << false << 9;
        QTest::newRow("DUD Vantrel remote") << gtDUDVantrel << true << 13;
    }
    void defaultTablesEndWithAnEmptyEntry()
    {
        QFETCH(TOrvaneType, type);
        QFETCH(bool, remote);
        QFETCH(int, steps);
        const TStepTable t = remote ? BuildRemoteSteps(type) : BuildDirectSteps(type);
        QCOMPARE(Times(t).size(), steps);
        // Times has only shown that entry number "steps" has time 0. The loop checks that
        // everything from there to MethodStepCount is blank as well, so no leftover step hides
        // behind the end.
        for (int i = steps; i < MethodStepCount; ++i) {
            QCOMPARE(t[i].Time, 0);
            QVERIFY(t[i].Command.isEmpty());
            QVERIFY(t[i].Description.isEmpty());
        }
        for (const TMethodStep &s : t) {
            // Commands are held to 4 characters and descriptions to 30; a longer text in a new
            // step fails here.
            QVERIFY(s.Command.size() <= 4);
            QVERIFY(s.Description.size() <= 30);
        }
        // A table without a peak stop fails too, because TimeOf then gives -1.
        QCOMPARE(TimeOf(t, StepText::PeakStop) > TimeOf(t, StepText::PeakStart), true);
    }

    // The three retimings the analyser's documentation works through.
    void retiming_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QList<int>>("rMode"); // delay, heat, cool, transfer delay
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<QString>("table");
        const QList<int> c{30, 15, 120};
        // Delay 30, heat 15 and cool 120 are applied in turn, with one second between a stop and
        // the next start: 3 + 30 = 33, start at 34, 34 + 15 = 49, cool from 50, 50 + 120 = 170,
        // end at 171.
        QTest::newRow("default OV2 direct") << false << QList<int>{30, 60, 200, 60}
                                            << QList<int>{3, 4, 33, 34, 49, 50, 170, 171}
                                            << "3 !G3H Start Flush; 4 ?A Baseline Measure Start; "
                                               "33 ?A Baseline Measure Stop; 34 !G0H Peak Measure Start; "
                                               "49 !G0L Heat Off; 50 !G5H Cool Start; 170 !G5L Peak Measure Stop; "
                                               "171 ?D Stop Flush";
        // The trap heats from 33 to 33 + 60 = 93 and cools from 94 to 94 + 200 = 294. The transfer
        // delay runs beside the cooling: 94 + 60 = 154 starts the flush, from which the direct
        // part follows with 184, 185, 200, 201, 321 and 322. In the next row the cooling ends at
        // 94 + 20 = 114, the fifth smallest time, so it lands on the fifth step and the steps from
        // "Start Flush" to "Finish Cool" each move up to the preceding time.
        QTest::newRow("remote R 30/60/200/60")
            << true << QList<int>{30, 60, 200, 60}
            << QList<int>{3, 33, 93, 94, 153, 154, 155, 184, 185, 200, 201, 294, 321, 322} << QString();
        // "Finish Cool" comes out at 114 s, before "Finish Stat": the sort hands the times out in
        // table order.
        QTest::newRow("remote with a short cool")
            << true << QList<int>{30, 60, 20, 60}
            << QList<int>{3, 33, 93, 94, 114, 153, 154, 155, 184, 185, 200, 201, 321, 322}
            << "3 !G4H Start Stat Argon on; 33 !G7H Stat Heat On; 93 !G7L Stat Heat Off; "
               "94 !G1H Stat Cool On; 114 !G4L Finish Stat; 153 !G3H Start Flush; "
               "154 ?A Baseline Measure Start; 155 ?A Baseline Measure Stop; 184 !G0H Peak Measure Start; "
               "185 !G0L Heat Off; 200 !G5H Cool Start; 201 !G1L Finish Cool; "
               "321 !G5L Peak Measure Stop; 322 ?D Stop Flush";
    }
    // A row without a table text is checked by its times alone. The direct case does not use
    // rMode, so its values there have no effect.
    void retiming()
    {
        QFETCH(bool, remote);
        QFETCH(QList<int>, rMode);
        QFETCH(QList<int>, times);
        QFETCH(QString, table);
        const TCmode c{30, 15, 120};
        const TRmode r{rMode[0], rMode[1], rMode[2], rMode[3]};
        TStepTable t = remote ? BuildRemoteSteps(gtOV2) : BuildDirectSteps(gtOV2);
        if (remote)
            RetimeRemoteSteps(t, r, c, false);
        else
            RetimeDirectPart(t, DirectRetimeFirst(false), 0, c, false);
        QCOMPARE(Times(t), times);
        if (!table.isEmpty())
            QCOMPARE(Describe(t), table);
        // Retiming is by command: doing it again changes nothing.
        TStepTable again = t;
        if (remote)
            RetimeRemoteSteps(again, r, c, false);
        else
            RetimeDirectPart(again, DirectRetimeFirst(false), 0, c, false);
        QCOMPARE(Times(again), times);
    }

    void directRetimingFollowsTheMethod()
    {
        TStepTable t = BuildDirectSteps(gtOV2);
        // Delay 2, heat 1, cool 2: 3 + 2 = 5, start at 6, 6 + 1 = 7, cool from 8, 8 + 2 = 10, end
        // at 11.
        RetimeDirectPart(t, DirectRetimeFirst(false), 0, TCmode{2, 1, 2}, false);
        // The baseline start (entry 1) keeps its 4 s whatever the delay.
        QCOMPARE(Times(t), (QList<int>{3, 4, 5, 6, 7, 8, 10, 11}));
        TStepTable offset = BuildDirectSteps(gtOV2);
        // Retiming begins at entry 3 and adds 100 s. Entries 0 to 2 keep 3, 4 and 33, while 34
        // becomes 134 and 171 becomes 271.
        RetimeDirectPart(offset, 3, 100, TCmode{30, 15, 120}, false);
        QCOMPARE(Times(offset), (QList<int>{3, 4, 33, 134, 149, 150, 270, 271}));
    }

    void vantrelHeatsAtMostFourSeconds()
    {
        TStepTable t = BuildDirectSteps(gtDUDVantrel);
        // The method asks for 10 s of heat but gets 4: the peak starts at 34, heat goes off at 38,
        // cooling runs from 39 to 39 + 120 = 159.
        RetimeDirectPart(t, DirectRetimeFirst(true), 0, TCmode{30, 10, 120}, true);
        QCOMPARE(TimeOf(t, QStringLiteral("Heat Off")) - TimeOf(t, StepText::PeakStart), 4);
        QCOMPARE(Times(t), (QList<int>{3, 9, 10, 33, 34, 38, 39, 159, 160}));

        // Its remote trap heats at most 40 s, and the direct part follows the "!G5H" marker.
        TStepTable r = BuildRemoteSteps(gtDUDVantrel);
        // The 60 s of heat are cut to 40, so heat runs from 33 to 73 and cooling from 74 to 74 +
        // 200 = 274. The marker falls at 74 + 60 = 134, and the direct part counts from it: 134 +
        // 30 = 164, 165 + 4 = 169, 170 + 120 = 290.
        RetimeRemoteSteps(r, TRmode{30, 60, 200, 60}, TCmode{30, 4, 120}, true);
        QCOMPARE(TimeOf(r, QStringLiteral("Stat Heat Off")) - TimeOf(r, QStringLiteral("Stat Heat On")), 40);
        QCOMPARE(Describe(r), QString("3 !G4H Start Stat Argon on; 33 !H01 Stat Heat On; 73 !H00 Stat Heat Off; "
                                      "74 !G6H Stat Cool On; 133 !G4L Close Valve 1; "
                                      "134 !G5H Baseline Measure Start; 164 ?A Baseline Measure Stop; "
                                      "165 !G7H Peak Measure Start; 169 !G7L Heat Off; 170 !G0H Cool Start; "
                                      "274 !G6L Stat Cool Off; 290 !G0L Finish Cool; 291 !G5L Peak Measure Stop"));

        // A method loaded for a DUD Vantrel is limited the same way.
        TMethodRec m = DefaultMethod(false, 0);
        m.C_mode.Heat = 10;
        m.R_mode.Heat = 60;
        // ClampMethod changes the record in place and returns one text per changed field. The
        // retiming applies the same two limits itself, so both places have to agree.
        const QStringList changes = ClampMethod(m, true);
        QCOMPARE(m.C_mode.Heat, 4);
        QCOMPARE(m.R_mode.Heat, 40);
        QCOMPARE(changes, (QStringList{"Continuous Heat 10 -> 4", "Remote Heat 60 -> 40"}));
    }

    void sortStopsAtTheFirstEmptyCommand()
    {
        TStepTable t{};
        t[0] = {5, "A", "a"};
        t[1] = {3, "B", "b"};
        t[2] = {4, "C", "c"};
        t[3] = {0, "", ""};
        t[4] = {1, "D", "d"}; // past the end: not part of the table
        // Only the times move; commands and descriptions stay in their rows. 5, 3, 4 becomes 3, 4,
        // 5, so "A" now runs at 3. The entry behind the blank one keeps its 1.
        SortStepTimes(t);
        QCOMPARE(t[0].Time, 3);
        QCOMPARE(t[1].Time, 4);
        QCOMPARE(t[2].Time, 5);
        QCOMPARE(t[0].Command, QString("A"));
        QCOMPARE(t[4].Time, 1);
        QCOMPARE(LastStepTime(t), 5);
    }

    void countDownTexts_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("65 s") << 65 << "1:05";
        QTest::newRow("605 s") << 605 << "10:05";
        QTest::newRow("59 s") << 59 << "0:59";
        QTest::newRow("120 s") << 120 << "2:00";
        QTest::newRow("0") << 0 << "0:00";
        // A count-down that has run past its end stays at zero instead of showing a negative time.
        QTest::newRow("past") << -3 << "0:00";
    }
    void countDownTexts()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(CountDownText(seconds), text);
    }

    // The factor is 10 to the power of the gain index. In the command, with the mode at 1, gain 0
    // gives 00 and gain 1 gives 40, so one gain step adds 40 hex; the mode part is added on top.
    void gainAndModeBytes_data()
    {
        QTest::addColumn<int>("gain");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("factor");
        QTest::newRow("1000 Emission") << 3 << 0 << "!BE0" << 1000;
        QTest::newRow("1 Ratio") << 0 << 1 << "!B00" << 1;
        QTest::newRow("100 Reference") << 2 << 2 << "!BB0" << 100;
        QTest::newRow("10 Ratio") << 1 << 1 << "!B40" << 10;
    }
    void gainAndModeBytes()
    {
        QFETCH(int, gain);
        QFETCH(int, mode);
        QFETCH(QString, command);
        QFETCH(int, factor);
        const TGainMode gm = GainModeOf(gain, mode);
        QCOMPARE(GainModeCommand(gm.GainPart + gm.ModePart), command);
        QCOMPARE(gm.gainAR, factor);
    }

    void methodFieldsOutOfRangeAreLimited()
    {
        TMethodRec m = DefaultMethod(false, 0);
        // The default method has to lie within the limits itself; otherwise each new method would
        // start with a list of corrections.
        QVERIFY(ClampMethod(m, false).isEmpty());
        m.Filter_F = 100;
        m.Gain = 7;
        m.Mode = -1;
        m.C_mode.Delay = 0; // would put the baseline stop before the start and end nothing early
        const QStringList changes = ClampMethod(m, false);
        // The texts come in the order of the checks, not in the order the fields were spoiled. A
        // delay of 2 is enough: the baseline stop falls at 3 + 2 = 5, after the start at 4.
        QCOMPARE(changes, (QStringList{"Gain 7 -> 3", "Mode -1 -> 0", "Filter Factor 100 -> 64", "Continuous Delay 0 -> 2"}));
        QCOMPARE(m.Filter_F, 64);
        QCOMPARE(m.Gain, 3);
        QCOMPARE(m.Mode, 0);
        QCOMPARE(MethodClampedText("Odd.msf", {"Gain 7 -> 3"}),
                 QString("The method \"Odd.msf\" holds values outside their ranges.\r\nThese values are used "
                         "instead:\r\nGain 7 -> 3"));
    }

    // The sample type loses its spaces to become the run kind, and one without spaces passes
    // through unchanged. "ZelSeries" counts as remote although its name does not say so.
    void runKinds()
    {
        QCOMPARE(RunKindOfSampleType("Flow Time"), QString("FlowTime"));
        QCOMPARE(RunKindOfSampleType("Flow Time MFC"), QString("FlowTimeMFC"));
        QCOMPARE(RunKindOfSampleType("Sample Volume"), QString("SampleVolume"));
        QCOMPARE(RunKindOfSampleType("Remote Clean"), QString("RemoteClean"));
        QCOMPARE(RunKindOfSampleType("70.318+80.227"), QString("70.318+80.227"));
        for (const char *k : {"Remote", "RemoteClean", "ZelSeries", "Remote+70.318"})
            QVERIFY2(IsRemoteRunKind(k), k);
        for (const char *k : {"FlowTime", "SampleVolume", "70.318", "Calibration", "TestRun"})
            QVERIFY2(!IsRemoteRunKind(k), k);
    }
};

QTEST_GUILESS_MAIN(TestStepTables)
#include "tst_steptables.moc"
