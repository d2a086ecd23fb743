// The operator dialogs' rules without a display: the sequence input dialog's type and unit
// rules, volume, key filters, checks and hand-back; the saturated mercury mass and the change
// checks of the temperature and volume dialogs; the new-file-name check; the trap clean's
// command sequence and gas question.

#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "workstation/dialogs/NewFileNameRules.h"
#include "workstation/dialogs/SequenceRules.h"
#include "workstation/dialogs/TempVolRules.h"
#include "workstation/dialogs/TrapClean.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Builds the smallest sample the dialog can be filled with. Everything but these four fields keeps
// its default, so a test sets only what it is about. The name is given because Analyse stays
// disabled without one.
TSequenceDetails Details(const QString &type, const QString &unit)
{
    TSequenceDetails d;
    d.Name = "Stack";
    d.ID = "S1";
    d.SampleType = type;
    d.Unit = unit;
    return d;
}

// Joins the commands with spaces so that a whole sequence compares as one string, which shows a
// missing or swapped command at once.
QString Sent(const QStringList &l)
{
    return l.join(' ');
}

} // namespace

// Each private slot is a test that builds its own rule objects, so no state passes from one to the
// next. A slot ending in _data fills the table for the slot of the same name, which then runs once
// per row and reads its columns with QFETCH.
class TestDialogRules : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this before each test and each data row. The C locale fixes the dot as decimal
    // separator; texts such as "2.50" and the key filter rows for dot and comma depend on it.
    void init() { QLocale::setDefault(QLocale::c()); }

    // ---- sequence input dialog

    void listsInTheirOrder()
    {
        // The order is part of the contract: tests below choose types by position, 0 for "Flow
        // Time", 1 for "Sample Volume", 2 for "Remote" and 4 for "Remote Clean". Inserting a type
        // in the middle would shift them.
        QCOMPARE(SequenceSampleTypes(false), (QStringList{"Flow Time", "Sample Volume", "Remote", "70.318", "Remote Clean",
                                                           "70.318+80.227", "Remote+70.318"}));
        QCOMPARE(SequenceSampleTypes(true).last(), QString("Flow Time MFC"));
        QCOMPARE(StandardSampleUnits(), (QStringList{"pg", "ng", "ng/m³", "µg/m³"}));
        QCOMPARE(TarvekSampleUnits().size(), 9);
        // Nothing has been filled in, so these are the values the rules start with by themselves.
        TSequenceRules r;
        QCOMPARE(r.Type(), QString("Flow Time"));
        QCOMPARE(r.Unit(), QString("pg"));
        QCOMPARE(r.RepeatIndex(), 0);
        TSequenceDetails initial = r.Result();
        QCOMPARE(initial.Vaporisation, 5);
        QCOMPARE(initial.Flush, 45);
        QCOMPARE(initial.Desorb, 15);
        QCOMPARE(initial.Cool, 60);
        QCOMPARE(initial.InjectionTime, 45);
        QCOMPARE(initial.ReloadTime, 35);
        QCOMPARE(initial.InjectionCount, 1);
        QVERIFY(!r.AnalyseEnabled()); // no name yet
    }

    void flowTimeVolumeFromFlowAndTime()
    {
        TSequenceRules r;
        // Starting from "Remote" makes the selection of type 0 a real change of type.
        r.Fill(Details("Remote", "pg"));
        r.SelectType(0);
        r.SelectUnit(r.Units().indexOf("ng/m³"));
        // With neither flow nor time given the volume reads "1", without decimals. The form with
        // two decimals appears once one of them is set.
        QCOMPARE(r.Volume(), QString("1"));
        QVERIFY(!r.VolumeEnabled());
        QCOMPARE(r.Blank(), QString("N/A"));
        r.SetFlowRate("2.5");
        // The time has not been set and counts as 1, so the volume is 2.5 × 1.
        QCOMPARE(r.Volume(), QString("2.50"));
        r.SetTime("10");
        QCOMPARE(r.Volume(), QString("25.00"));
        // Texts that are not numbers count as 1.
        r.SetFlowRate("");
        r.SetTime("x");
        QCOMPARE(r.Volume(), QString("1.00"));
        r.SetFlowRate("2.5");
        r.SetTime("10");
        QVERIFY(r.AnalyseEnabled());
        // The check reports the edit to go to through this argument. It starts as the name edit,
        // so that the values expected below can only come from the check.
        TSequenceRules::TEdit focus = TSequenceRules::eName;
        // An empty text means that there is nothing to object to: flow 2.5, time 10, volume 25.00.
        QCOMPARE(r.CheckBeforeAnalyse(focus), QString());
        // A flow of 0 gives a volume of 0: the concentration cannot be worked out.
        r.SetFlowRate("0");
        QCOMPARE(r.Volume(), QString("0.00"));
        // The time is still a valid 10, so the focus must go to the flow, the edit that made the
        // volume 0.
        QCOMPARE(r.CheckBeforeAnalyse(focus), TSequenceRules::NotAcceptable);
        QCOMPARE(focus, TSequenceRules::eFlowRate);
        // The time must hold whole minutes: the count-down runs on them.
        r.SetFlowRate("2");
        r.SetTime("0");
        // Flow and time have changed places: the flow of 2 is fine and the time of 0 is not, so
        // the focus must move on from the flow rate edit.
        QCOMPARE(r.CheckBeforeAnalyse(focus), TSequenceRules::NotAcceptable);
        QCOMPARE(focus, TSequenceRules::eTime);
        // A failed check does not stop the hand-back: the result holds what the edits hold, the
        // flow of 2 included.
        const TSequenceDetails out = r.Result();
        QCOMPARE(out.SampleType, QString("Flow Time"));
        QCOMPARE(out.Unit, QString("ng/m³"));
        QCOMPARE(out.FlowRate, QString("2"));
    }

    // Each row is one change of type, followed by an optional choice of unit. The type decides the
    // list of units; type and unit together decide which edits are open and which read "N/A".
    void typeChanges_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("unit"); // selected after the change ("" keeps the first)
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<QStringList>("texts"); // flow, time, volume, blank
        QTest::addColumn<QString>("enabled");   // f t v b as 1/0
        QTest::addColumn<QString>("label");
        // The standard list is written out here, so a change to it shows up in these rows. The
        // longer list is taken from its function, so for it the rows check only that the right
        // list is on offer.
        const QStringList std{"pg", "ng", "ng/m³", "µg/m³"};
        const QStringList tv = TarvekSampleUnits();
        QTest::newRow("Remote, a mass") << "Flow Time" << "Remote" << "pg" << std
                                        << QStringList{"N/A", "N/A", "N/A", "N/A"} << "0000" << "Volume (l)";
        // The same change as in the row above, but with a concentration: now volume and blank are
        // needed, so both are emptied and enabled.
        QTest::newRow("Remote, a concentration") << "Flow Time" << "Remote" << "ng/m³" << std
                                                 << QStringList{"N/A", "N/A", "", ""} << "0011" << "Volume (l)";
        // Differs from "Remote" with a concentration in the blank, which stays "N/A" and disabled
        // here.
        QTest::newRow("Sample Volume, a concentration")
            << "Flow Time" << "Sample Volume" << "µg/m³" << std << QStringList{"N/A", "N/A", "", "N/A"} << "0010"
            << "Volume (l)";
        QTest::newRow("Remote to 70.318") << "Remote" << "70.318" << "pg/µl" << tv << QStringList{"N/A", "N/A", "", ""}
                                          << "0011" << "Volume (µl)";
        // With a unit per gram the same edit takes a mass instead of a volume; only its label
        // tells the two apart.
        QTest::newRow("70.318 in ng/g") << "Remote" << "70.318" << "ng/g" << tv << QStringList{"N/A", "N/A", "", ""}
                                        << "0011" << "Mass/Inj. (g)";
        // The list of units changes with the type and no unit is picked afterwards, so the first
        // entry, "pg", must be selected.
        QTest::newRow("70.318 back to Remote") << "70.318" << "Remote" << "" << std
                                               << QStringList{"N/A", "N/A", "N/A", "N/A"} << "0000" << "Volume (l)";
        QTest::newRow("Remote Clean: pg only") << "Remote" << "Remote Clean" << "" << QStringList{"pg"}
                                               << QStringList{"N/A", "N/A", "N/A", "N/A"} << "0000" << "Volume (l)";
        QTest::newRow("70.318 to Remote+70.318 keeps the list")
            << "70.318" << "Remote+70.318" << "ng/ml" << tv << QStringList{"N/A", "N/A", "", ""} << "0011"
            << "Volume (µl)";
        // For a mass only flow and time are open. With a concentration the volume would be worked
        // out from them instead of reading "N/A".
        QTest::newRow("Flow Time, a mass") << "Remote Clean" << "Flow Time" << "ng" << std
                                           << QStringList{"", "", "N/A", "N/A"} << "1100" << "Volume (l)";
    }
    void typeChanges()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, unit);
        QFETCH(QStringList, units);
        QFETCH(QStringList, texts);
        QFETCH(QString, enabled);
        QFETCH(QString, label);
        TSequenceRules r;
        r.Fill(Details(from, "pg"));
        // The type is looked up by name, so the rows do not depend on positions in the list.
        r.SelectType(r.Types().indexOf(to));
        QCOMPARE(r.Units(), units);
        if (!unit.isEmpty())
            r.SelectUnit(r.Units().indexOf(unit));
        QCOMPARE(r.Unit(), unit.isEmpty() ? units.first() : unit);
        QCOMPARE((QStringList{r.FlowRate(), r.Time(), r.Volume(), r.Blank()}), texts);
        // The four flags become one text in the order flow, time, volume, blank; "0011" means that
        // only volume and blank are open.
        const QString e = QString("%1%2%3%4")
                              .arg(int(r.FlowRateEnabled()))
                              .arg(int(r.TimeEnabled()))
                              .arg(int(r.VolumeEnabled()))
                              .arg(int(r.BlankEnabled()));
        QCOMPARE(e, enabled);
        QCOMPARE(r.VolumeLabel(), label);
        // "Remote+70.318" shares the units of "70.318" but not its times, so the times cannot be
        // enabled by the list of units alone.
        QCOMPARE(r.TarvekTimesEnabled(), to == "70.318" || to == "70.318+80.227");
        QCOMPARE(r.InjectionsEnabled(), to == "70.318+80.227");
    }

    void remoteCleanRunsAtLeastThreeTimes()
    {
        TSequenceRules r;
        TSequenceDetails d = Details("Remote Clean", "pg");
        d.Repeat = 1;
        r.Fill(d);
        // The index counts from 0 while the list starts at "1", so index 2 is a repeat of 3. The
        // repeat of 1 in the sample was raised on filling.
        QCOMPARE(r.RepeatIndex(), 2); // "3"
        QCOMPARE(r.Units(), QStringList{"pg"});
        QCOMPARE(r.Result().Repeat, 3);
        d.Repeat = 5;
        r.Fill(d);
        // The minimum only raises: 5 is above 3 and stays.
        QCOMPARE(r.Result().Repeat, 5);
        // Choosing it in the list lifts a repeat of 1 to 3 as well.
        TSequenceRules s;
        s.Fill(Details("Remote", "pg"));
        s.SelectType(4);
        QCOMPARE(s.Result().Repeat, 3);
    }

    void fillRestoresTheLastSample()
    {
        TSequenceDetails d = Details("Remote", "ng/m³");
        d.FlowRate = d.Time = "N/A"; // as a "Remote" sample hands them back
        d.Volume = "120";
        d.Blank = "4.5";
        d.Repeat = 2;
        d.Memo = {"line one", "line two"};
        d.CalibrationUnit = "ng";
        d.Vaporisation = 10;
        d.InjectionCount = 3;
        TSequenceRules r;
        r.Fill(d);
        // The type is on offer, so it is kept and the values stored with it are restored.
        QVERIFY(!r.TypeFellBack());
        QCOMPARE(r.Volume(), QString("120"));
        QCOMPARE(r.Blank(), QString("4.5"));
        QVERIFY(r.VolumeEnabled());
        QVERIFY(r.BlankEnabled());
        // The blank is labelled with the calibration unit, "ng", and not with the sample's own
        // unit, "ng/m³".
        QCOMPARE(r.BlankLabel(), QString("Blank (ng):"));
        const TSequenceDetails out = r.Result();
        QCOMPARE(out.Repeat, 2);
        QCOMPARE(out.Memo, (QStringList{"line one", "line two"}));
        QCOMPARE(out.Vaporisation, 10);
        QCOMPARE(out.InjectionCount, 3);
        QVERIFY(r.AnalyseEnabled());

        // A remembered type the list does not offer: "Flow Time", volume and blank "N/A".
        TSequenceDetails m = Details("Flow Time MFC", "ng/m³");
        m.FlowRate = "3";
        m.Time = "5";
        m.Volume = "15.00";
        TSequenceRules f;
        f.Fill(m);
        // The sample MFC is not on offer here, so the type cannot be kept. The flow of 3, the time
        // of 5 and the volume of 15.00 belonged to it and are dropped with it.
        QVERIFY(f.TypeFellBack());
        QCOMPARE(f.Type(), QString("Flow Time"));
        QCOMPARE(f.FlowRate(), QString());
        QCOMPARE(f.Time(), QString());
        QCOMPARE(f.Volume(), QString("N/A"));
        QCOMPARE(f.Blank(), QString("N/A"));
        // With the sample MFC on offer it is kept, its flow preset from the MFC's box.
        m.OfferFlowTimeMfc = true;
        m.MfcFlowRate = "1.7";
        TSequenceRules g;
        g.Fill(m);
        // The same sample again, now with the type on offer. The flow is the MFC's 1.7 and not the
        // remembered 3, and it cannot be edited; the time still can.
        QCOMPARE(g.Type(), QString("Flow Time MFC"));
        QCOMPARE(g.FlowRate(), QString("1.7"));
        QVERIFY(!g.FlowRateEnabled());
        QVERIFY(g.TimeEnabled());
    }

    void vantrelRunsOnlyRemoteTypes()
    {
        TSequenceDetails d = Details("Flow Time", "pg");
        d.Vantrel = true;
        // Flow and time are filled in so that only the type can be what keeps Analyse disabled.
        d.FlowRate = "1";
        d.Time = "10";
        TSequenceRules r;
        r.Fill(d);
        // The positions are those of the type list: 0 is "Flow Time", 2 "Remote" and 4 "Remote
        // Clean".
        QVERIFY(!r.TypeAllowed(0));
        QVERIFY(r.TypeAllowed(2));
        QVERIFY(r.TypeAllowed(4));
        QVERIFY(!r.AnalyseEnabled());
        r.SelectType(2);
        QVERIFY(r.AnalyseEnabled());
        r.SelectType(4);
        QVERIFY(r.AnalyseEnabled());
        r.SelectType(1);
        // "Sample Volume" gets a volume, so a missing one cannot be the reason for the refusal.
        r.SetVolume("10");
        QVERIFY(!r.AnalyseEnabled());
    }

    // The last column is the text left in the edit: a refused volume is cleared, an accepted one
    // stays as typed. An empty edit passes without a message, so the operator can leave it again.
    void volumeExitCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("left");
        QTest::newRow("zero") << "0" << TSequenceRules::NotAcceptable << "";
        // The volume is judged by its value, not by its text: "0.000" is refused just as "0" is.
        QTest::newRow("zero with decimals") << "0.000" << TSequenceRules::NotAcceptable << "";
        QTest::newRow("not a number") << "." << TSequenceRules::Invalid << "";
        QTest::newRow("a volume") << "12.5" << "" << "12.5";
        QTest::newRow("nothing entered") << "" << "" << "";
    }
    void volumeExitCheck()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, left);
        TSequenceRules r;
        r.Fill(Details("Sample Volume", "ng/m³"));
        r.SetVolume(text);
        // The check must run before the volume is read, because the check itself clears a refused
        // text.
        QCOMPARE(r.VolumeExitCheck(), message);
        QCOMPARE(r.Volume(), left);
    }

    void keyFilters_data()
    {
        // The text is what the edit holds before the key arrives. The number filter needs it to
        // tell a first separator from a second one; the digit filter looks at the key alone.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("number");
        QTest::addColumn<bool>("digit");
        QTest::newRow("digit") << "1" << QChar('7') << true << true;
        // Both filters must let backspace through, or a typed character could not be erased.
        QTest::newRow("backspace") << "1.5" << QChar('\b') << true << true;
        QTest::newRow("first separator") << "12" << QChar('.') << true << false;
        QTest::newRow("second separator") << "1.2" << QChar('.') << false << false;
        QTest::newRow("minus") << "" << QChar('-') << false << false;
        QTest::newRow("letter") << "" << QChar('e') << false << false;
        QTest::newRow("comma in the C locale") << "" << QChar(',') << false << false;
        // Unicode counts U+0663 as a digit, so a filter built on QChar::isDigit alone would accept
        // it. Only 0 to 9 may pass.
        QTest::newRow("arabic digit") << "" << QChar(0x0663) << false << false;
    }
    void keyFilters()
    {
        QFETCH(QString, text);
        QFETCH(QChar, key);
        QFETCH(bool, number);
        QFETCH(bool, digit);
        QCOMPARE(TSequenceRules::AcceptNumberKey(text, key), number);
        QCOMPARE(TSequenceRules::AcceptDigitKey(key), digit);
        // The temperature and volume dialog is held to the same answers as the number edits of the
        // sequence dialog.
        QCOMPARE(TVapourRules::AcceptKey(text, key), number);
    }

    void checksBeforeAnalyse()
    {
        TSequenceRules r;
        r.Fill(Details("70.318", "pg/µl"));
        r.SetVolume("0.25");
        // The volume of 0.25 is valid, so the blank is the only edit that can be objected to.
        r.SetBlank("x");
        TSequenceRules::TEdit focus = TSequenceRules::eName;
        QCOMPARE(r.CheckBeforeAnalyse(focus), TSequenceRules::Invalid);
        QCOMPARE(focus, TSequenceRules::eBlank);
        r.SetBlank("2");
        QCOMPARE(r.CheckBeforeAnalyse(focus), QString());
        // A mass unit needs no volume.
        r.SelectUnit(0);
        // The volume turns into "N/A", which is not a number; the check below must skip it and not
        // report it as invalid.
        QCOMPARE(r.Volume(), QString("N/A"));
        QCOMPARE(r.CheckBeforeAnalyse(focus), QString());
        // The memo keeps at most 255 characters.
        r.SetMemo(QString(300, 'a'));
        QCOMPARE(r.Memo().size(), 255);
    }

    // ---- temperature and volume

    void saturatedMercury_data()
    {
        // The concentrations are in pg per µl and are compared as texts with five decimals, so a
        // change in the formula or its constants shows as soon as it reaches the fifth decimal.
        QTest::addColumn<double>("celsius");
        QTest::addColumn<QString>("concentration");
        QTest::newRow("0 °C") << 0.0 << "2.19099";
        QTest::newRow("20 °C") << 20.0 << "13.16501";
        QTest::newRow("25 °C") << 25.0 << "19.83696";
        QTest::newRow("40 °C") << 40.0 << "62.63708";
        QTest::newRow("60 °C") << 60.0 << "246.17364";
    }
    void saturatedMercury()
    {
        QFETCH(double, celsius);
        QFETCH(QString, concentration);
        QCOMPARE(HgMassText(SaturatedHgConcentration(celsius)), concentration);
    }

    void syringeMass()
    {
        // The rules write back into these three variables. The mass starts at -1, which no
        // calculation here gives, so a mass that was never stored would be noticed.
        double t = 0, v = 0, m = -1;
        TVapourRules rules(t, v, m);
        QString error;
        QVERIFY(rules.TemperatureChanged("20", error));
        QVERIFY(rules.VolumeChanged("10", error));
        // 13.16501 pg/µl at 20 °C times 10 µl gives 131.6501 pg.
        QCOMPARE(rules.MassText(), QString("131.65010"));
        QCOMPARE(m, SaturatedHgMass(20, 10));
        // A volume of 0 is inside the range here, unlike in the sequence dialog, and gives a mass
        // of 0.
        QVERIFY(rules.VolumeChanged("0", error));
        QCOMPARE(rules.MassText(), QString("0.00000"));
        // An empty temperature counts as 0 °C.
        QVERIFY(rules.VolumeChanged("1", error));
        QVERIFY(rules.TemperatureChanged("", error));
        QCOMPARE(rules.MassText(), QString("2.19099"));
        QCOMPARE(t, 0.0);
    }

    // Both limits belong to the range: 60 and 1000000 are accepted, the next whole number is not.
    void rangeChecks_data()
    {
        QTest::addColumn<bool>("temperature");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("60 °C") << true << "60" << true;
        QTest::newRow("61 °C") << true << "61" << false;
        QTest::newRow("1000000 µl") << false << "1000000" << true;
        QTest::newRow("1000001 µl") << false << "1000001" << false;
        // Just above the limit: the value must not be rounded or cut to 60 before it is compared.
        QTest::newRow("60.001 °C") << true << "60.001" << false;
    }
    void rangeChecks()
    {
        QFETCH(bool, temperature);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // The starting values differ from the texts in the rows, so a stored value can be told
        // from an untouched one.
        double t = 20, v = 10, m = 0;
        TVapourRules rules(t, v, m);
        QString error;
        const bool ok = temperature ? rules.TemperatureChanged(text, error) : rules.VolumeChanged(text, error);
        QCOMPARE(ok, accepted);
        if (!accepted) {
            QCOMPARE(error, temperature ? QString("Invalid Value\n\rPlease Enter a value between 0 - 60")
                                        : QString("Invalid Value\n\rPlease Enter a value between 0 - 1000000"));
            QCOMPARE(t, 20.0); // a refused value is not stored
            QCOMPARE(v, 10.0);
        } else {
            QCOMPARE(temperature ? t : v, StrToFloat(text));
        }
        // The trap dialog puts "0.00" back after a refused value.
        TTrapTempVolRules trap;
        temperature ? trap.SetTemperatureText(text, error) : trap.SetVolumeText(text, error);
        // An accepted text stays exactly as typed and is not reformatted: "60" does not become
        // "60.00".
        QCOMPARE(temperature ? trap.TemperatureText() : trap.VolumeText(), accepted ? text : QString("0.00"));
        QCOMPARE(error.isEmpty(), accepted);
    }

    void trapPoints()
    {
        TTrapTempVolRules r;
        // Choice 1 works the mass out from temperature and volume and is the one the dialog starts
        // with. Choice 0 is a zero point, choice 2 a mass entered directly.
        QCOMPARE(r.Choice(), 1);
        QCOMPARE(r.MassLabel(), QString("Calculated Mass (pg) ="));
        QString error;
        r.SetTemperatureText("20", error);
        r.SetVolumeText("10", error);
        QCOMPARE(HgMassText(r.MassBox()), QString("131.65010"));
        // Accept takes what the dialog shows over into the trap fields, so these are read only
        // after it.
        r.Accept();
        QCOMPARE(r.TrapTemp, 20.0);
        QCOMPARE(HgMassText(r.TrapMass), QString("131.65010"));

        // A zero point: "N/A" in both edits, both disabled, mass 0.
        r.SelectChoice(0);
        QCOMPARE(r.TemperatureText(), QString("N/A"));
        QCOMPARE(r.VolumeText(), QString("N/A"));
        QVERIFY(!r.EditsEnabled());
        QVERIFY(!r.MassEnabled());
        QCOMPARE(r.MassBox(), 0.0);
        QCOMPARE(r.MassLabel(), QString("Mass (pg) :"));
        // Accepting again must replace the 131.65010 left by the first point with 0.
        r.Accept();
        QCOMPARE(r.TrapMass, 0.0);

        // A direct mass is the mass box; from there straight to a zero point clears it.
        r.SelectChoice(2);
        QVERIFY(r.MassEnabled());
        r.SetMassBox(250.5);
        r.Accept();
        QCOMPARE(r.TrapMass, 250.5);
        // The mass box must be cleared on the way to a zero point, or the 250.5 would be accepted
        // as the mass of a zero.
        r.SelectChoice(0);
        QCOMPARE(r.MassBox(), 0.0);
        r.Accept();
        QCOMPARE(r.TrapMass, 0.0);
        r.SelectChoice(1);
        // Coming back from "N/A" the edit starts at "0.00"; the earlier 20 is not brought back.
        QCOMPARE(r.TemperatureText(), QString("0.00"));
        QVERIFY(r.EditsEnabled());
    }

    // ---- new file name

    void newFileNameKeys_data()
    {
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("accepted");
        // These nine characters cannot be part of a Windows file name. Each gets a row named after
        // itself, so a failure tells which one got through.
        for (const char c : QByteArray("\\/:*?\"<>|"))
            QTest::newRow(QByteArray(1, c).constData()) << QChar(c) << false;
        QTest::newRow("letter") << QChar('a') << true;
        QTest::newRow("underscore") << QChar('_') << true;
        QTest::newRow("dot") << QChar('.') << true;
    }
    void newFileNameKeys()
    {
        QFETCH(QChar, key);
        QFETCH(bool, accepted);
        QCOMPARE(TNewFileNameRules::AcceptKey(key), accepted);
    }

    void newFileNameCheck()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("Results")));
        QVERIFY(QDir().mkpath(dir.filePath("Calibration")));
        // The check looks at the disk, so it needs a real file to run into. An empty one is
        // enough, since only its existence counts.
        QFile existing(dir.filePath("Results/River.res"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        // Folder and extension are fixed here; the operator types the bare name, and FilePath puts
        // the three together.
        const TNewFileNameRules results(dir.filePath("Results"), ".res");
        QString message;
        // An empty name is neither accepted nor refused, and a name of spaces only counts as
        // empty.
        QCOMPARE(results.Check("", message), TNewFileNameRules::onNothing);
        QCOMPARE(results.Check("   ", message), TNewFileNameRules::onNothing);
        QCOMPARE(results.Check("River", message), TNewFileNameRules::onRefuse);
        // The message shows the name as typed, without folder or extension.
        QCOMPARE(message, QString("The filename: \"River\" already exists\n\rPlease specify a new filename"));
        QCOMPARE(results.Check("Lake", message), TNewFileNameRules::onAccept);
        QCOMPARE(results.FilePath("Lake"), dir.filePath("Results/Lake.res"));
        // Pasted names that would leave the folder.
        for (const char *bad : {"../Methods/Default", "a/b", "..", "x\\y", "tab\there"}) {
            QCOMPARE(results.Check(bad, message), TNewFileNameRules::onRefuse);
            QVERIFY2(message.startsWith(QString("The filename: \"") + bad + "\" is not allowed"), bad);
        }
        // A calibration name is checked against the calibration files.
        const TNewFileNameRules cal(dir.filePath("Calibration"), ".cal");
        // "River" exists as a result but not yet as a calibration, so it is free here. Once
        // River.cal has been written the same object refuses it, so the check must look at the
        // disk on each call.
        QCOMPARE(cal.Check("River", message), TNewFileNameRules::onAccept);
        QFile calFile(dir.filePath("Calibration/River.cal"));
        QVERIFY(calFile.open(QIODevice::WriteOnly));
        calFile.close();
        QCOMPARE(cal.Check("River", message), TNewFileNameRules::onRefuse);

        // Month, day and hour are padded to two digits. The 59 seconds are dropped and not rounded
        // up, so 9:05:59 gives "0905".
        QCOMPARE(TNewFileNameRules::TimeStampName(EncodeDateTime(2026, 3, 7, 9, 5, 59)), QString("2026_03_07_0905"));
    }

    // ---- trap clean

    void trapCleanSequence_data()
    {
        // The gauge's end is the sum of the intervals in seconds: 3 + 1 + 30 + 15 + 1 + 120 + 1 +
        // 1 = 172 for the first row and 161 for the second. A changed interval therefore changes
        // the gauge too. There is one interval fewer than commands, as nothing is waited for after
        // the last.
        QTest::addColumn<bool>("vantrel");
        QTest::addColumn<int>("gauge");
        QTest::addColumn<QString>("commands");
        QTest::addColumn<QList<int>>("intervals");
        QTest::newRow("OV2") << false << 172 << "!B40 !G3H ?A !G0H !G0L !G5H !G5L ?D ?D"
                             << QList<int>{3000, 1000, 30000, 15000, 1000, 120000, 1000, 1000};
        QTest::newRow("DUD Vantrel") << true << 161 << "!B40 !G4H !G22 ?A !G7H !G7L !G0H !G0L !G5L ?D"
                                     << QList<int>{2000, 7000, 23000, 1000, 5000, 1000, 120000, 1000, 1000};
    }
    void trapCleanSequence()
    {
        QFETCH(bool, vantrel);
        QFETCH(int, gauge);
        QFETCH(QString, commands);
        QFETCH(QList<int>, intervals);
        TPromptsGuard prompts;
        TTrapCleanSequence seq(vantrel);
        QStringList sent, status;
        // Both flags start opposite to what is expected, so the checks at the end fail unless
        // OnFinished was called with false.
        bool finished = false, aborted = true;
        seq.OnSend = [&](const QString &c) { sent << c; };
        seq.OnStatus = [&](const QString &t) { status << t; };
        seq.OnFinished = [&](bool a) {
            finished = true;
            aborted = a;
        };
        QCOMPARE(seq.GaugeMax(), gauge);
        seq.Start();
        // Start arms the timer with 1 ms. No event loop runs here, so the timers do not fire by
        // themselves; the test calls their handlers, and the minutes of waiting take no time.
        QCOMPARE(seq.CommandTimer->interval(), 1);
        QList<int> seen;
        // The limit of 20 ends the loop should the sequence never finish; the longer row has 10
        // commands.
        while (!finished && sent.size() < 20) {
            seq.CommandTimerTimer();
            if (!finished) {
                // After a command the timer holds the wait until the next one. The last command
                // ends the sequence, so no interval is recorded for it.
                seen << seq.CommandTimer->interval();
                // Each command sets the gauge to the mark of its own step, whose index is the
                // number of commands sent less one.
                QCOMPARE(seq.Progress(), TrapCleanSteps(vantrel).at(sent.size() - 1).T);
                // The gauge creeps on between commands, never to its end.
                for (int i = 0; i < 400; ++i)
                    seq.ProgressTimerTimer();
                QVERIFY(seq.Progress() <= gauge - 1 || sent.size() == TrapCleanSteps(vantrel).size() - 1);
            }
        }
        QVERIFY(finished);
        QVERIFY(!aborted);
        QCOMPARE(Sent(sent), commands);
        QCOMPARE(seen, intervals);
        QCOMPARE(status, QStringList{"End Of \" TrapClean \" Method Sequence"});
        QVERIFY(!seq.Running());
    }

    void trapCleanGasQuestion_data()
    {
        // The word says which gases are absent: 1 for gas 1, 2 for gas 2 and 3 for both. The
        // leading spaces of the single-gas texts belong to the message.
        QTest::addColumn<bool>("vantrel");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("goOn");
        QTest::newRow("gas 2, no") << false << 2 << "      Gas2 Absent." << false;
        QTest::newRow("gas 1, yes") << false << 1 << "      Gas1 Absent." << true;
        QTest::newRow("both, no, Vantrel") << true << 3 << "Gas1 and Gas2 are absent." << false;
    }
    void trapCleanGasQuestion()
    {
        QFETCH(bool, vantrel);
        QFETCH(int, word);
        QFETCH(QString, text);
        QFETCH(bool, goOn);
        TPromptsGuard prompts;
        TTrapCleanSequence seq(vantrel);
        QStringList sent, status;
        // Here an abort is what the "no" rows expect, so the flag starts as false.
        bool finished = false, aborted = false;
        bool pending = false;
        seq.OnSend = [&](const QString &c) { sent << c; };
        seq.OnStatus = [&](const QString &t) { status << t; };
        seq.OnFinished = [&](bool a) {
            finished = true;
            aborted = a;
        };
        // The handlers capture by reference, so changing the variable between two ticks is enough
        // to make the question due.
        seq.GasQuestionPending = [&] { return pending; };
        seq.GasWord = [&] { return word; };
        seq.Start();
        seq.CommandTimerTimer();
        seq.ProgressTimerTimer(); // nothing pending: no question
        // The flag stays set until the question has really been asked; a tick with nothing pending
        // must not use it up.
        QVERIFY(seq.firstTime);
        pending = true;
        // The expectation has to be in place before the tick, because the question is asked from
        // inside the timer handler and is answered there with yes or no.
        prompts->ExpectMessage(text + "\r\nDo you want to continue?", mtInformation, goOn ? mrYes : mrNo);
        seq.ProgressTimerTimer();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!seq.firstTime);
        if (goOn) {
            QVERIFY(!finished);
            QVERIFY(seq.ProgressTimer->isActive());
            // The question is still pending at this point, so only the cleared flag keeps it from
            // being asked again.
            seq.ProgressTimerTimer(); // asked once only
            QCOMPARE(sent, QStringList{"!B40"});
        } else {
            QVERIFY(finished);
            QVERIFY(aborted);
            // A "no" sends one more command before the end, and which one depends on the
            // instrument. The rest of the sequence is not sent.
            QCOMPARE(sent, (QStringList{"!B40", vantrel ? "!G02" : "!G40"}));
            QCOMPARE(status, QStringList{"\" TrapClean \" Method Sequence Aborted"});
            QVERIFY(!seq.Running());
        }
    }
};

// The QTimer objects need an application object, which this macro creates before it runs the
// tests. The moc file is included after it because the class with Q_OBJECT is declared in this
// source file and not in a header.
QTEST_MAIN(TestDialogRules)
#include "tst_dialogrules.moc"
