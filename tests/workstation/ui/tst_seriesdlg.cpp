// The series dialog and the tube prompt, offscreen: when "Analyse" is allowed, the report name's
// key filter, what the dialog hands over, the presets, and the prompt's labels and flashing.

#include "TestSupport.h"

#include "workstation/ui/SeriesDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Everything "Analyse" needs but the report name and the period.
static void FillAllButTheName(TfrmZelSeries &d)
{
    // Leaves the button as it was: a caller still has to set a report name and a stop later than
    // the start, then run CheckAnalyse or wait for the dialog's own check.
    d.edtSampleName->setText("Stack");
    d.edtVolume->setText("50");
    d.edtAvgTemp->setText("20");
    d.edtSampleID1->setText("T1");
    d.edtSampleID2->setText("T2");
    d.edtBlank1->setText("10");
    d.edtBlank2->setText("5");
}

// QtTest calls initTestCase first and then the other private slots in order of declaration. Each
// test builds its own dialogs, so none depends on what another left behind.
class TestSeriesDlg : public QObject
{
    Q_OBJECT
private slots:
    // The expected texts, such as "0.484 (l/min)" and "86.000", use a decimal point, so the
    // default locale must not come from the machine running the test.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void analyseRuleAndRequest()
    {
        TfrmZelSeries d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.windowTitle(), QString("Zel Series"));
        QCOMPARE(d.cmbUnit->currentText(), QString("ng/m³"));
        QCOMPARE(d.cmbRuns1->value(), 3);
        QVERIFY(!d.btnAnalyse->isEnabled());
        FillAllButTheName(d);
        d.edtReportName->setFocus();
        // Real key events are needed to reach the filter. "?" is dropped and counted while "S" and
        // "1" pass, which gives "S1" and one refused key.
        QTest::keyClicks(d.edtReportName, "S?1");
        QCOMPARE(d.edtReportName->text(), QString("S1"));
        QCOMPARE(d.RefusedKeys, 1);
        // Start and stop still equal.
        d.CheckAnalyse();
        QVERIFY(!d.btnAnalyse->isEnabled());
        d.dtpStartTime->setTime(QTime(10, 0));
        d.dtpStopTime->setTime(QTime(11, 40));
        // Nothing calls CheckAnalyse here. The macro keeps the event loop running and polls, so
        // the dialog's own timer has to enable the button.
        QTRY_VERIFY(d.btnAnalyse->isEnabled()); // the 500 ms check
        d.edtReportName->setText("S1");
        d.CheckAnalyse();
        const TSeriesRequest r = d.Request();
        QCOMPARE(r.SampleName, QString("Stack"));
        QCOMPARE(r.SampleBlank2, QString("5"));
        QCOMPARE(r.ZelSeriesUnit, QString("ng/m³"));
        QCOMPARE(r.Conditions.ActPressure, 1013.25);
        QCOMPARE(r.Conditions.AAP_Unit, QString("mbar (hPa)"));
        // 10:00 to 11:40 is 100 minutes, and 48.351 / 100 = 0.48351, shown to three decimals as
        // 0.484.
        QCOMPARE(AverageFlowText(r.Start, r.Stop, 48.351), QString("0.484 (l/min)"));
        // A picture is written only when OV_SCREENSHOT names a folder; a normal run skips this.
        if (!qEnvironmentVariable("OV_SCREENSHOT").isEmpty())
            d.grab().save(qEnvironmentVariable("OV_SCREENSHOT") + "/zel-series.png");
        // click() does nothing on a disabled button, so acceptance also depends on the check above
        // having enabled it.
        d.btnAnalyse->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // "Analyse" checks the report name as a new file of the reports folder: a pasted name that
    // would leave it is refused with the new-file dialog's message (the edit emptied); an
    // existing "<name>.pdf" is overwritten only after a yes.
    void reportNameOnAnalyse()
    {
        QTemporaryDir reports;
        // An empty file is enough, since the overwrite question depends on the name being taken,
        // not on the content.
        QFile old(reports.filePath("Old.pdf"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        TPromptsGuard prompts;
        TfrmZelSeries d;
        d.ReportsFolder = reports.path();
        FillAllButTheName(d);
        // Only the stop moves. The start keeps its initial value, and 01:00 is enough to make the
        // period valid.
        d.dtpStopTime->setTime(QTime(1, 0));
        for (const char *pasted : {"../x", "..\\x", "a:b"}) {
            // setText sends no key events, so these characters get past the key filter just as a
            // paste would, and the check on click has to catch them.
            d.edtReportName->setText(pasted);
            // Needed on every pass, because the previous refusal emptied the name.
            d.CheckAnalyse();
            QVERIFY(d.btnAnalyse->isEnabled());
            prompts->ExpectMessage(QString("The filename: \"%1\" is not allowed\n\rPlease specify a name without \\ / : * ? \" < > | or ..")
                                       .arg(pasted),
                                   mtError, mrOk);
            d.btnAnalyse->click();
            QCOMPARE(prompts->PendingExpectations(), 0);
            // Rejected is also the initial result of a QDialog, so this shows that the click did
            // not accept the dialog.
            QCOMPARE(d.result(), int(QDialog::Rejected));
            QCOMPARE(d.edtReportName->text(), QString());
        }
        d.edtReportName->setText("Old");
        d.CheckAnalyse();
        const QString question = "File " + reports.filePath("Old.pdf") + " already exists\rOk to overwrite ?";
        // The expectation is queued before the click, because the question is asked and answered
        // while click() runs.
        prompts->ExpectMessage(question, mtConfirmation, mrNo);
        d.btnAnalyse->click();
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // Unlike a refused name, a declined overwrite keeps the text, so the second click below
        // needs no retyping.
        QCOMPARE(d.edtReportName->text(), QString("Old"));
        prompts->ExpectMessage(question, mtConfirmation, mrYes);
        d.btnAnalyse->click();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.Request().SeriesReportName, QString("Old"));
        // A new name: no question.
        TfrmZelSeries e;
        e.ReportsFolder = reports.path();
        FillAllButTheName(e);
        e.edtReportName->setText("New");
        e.dtpStopTime->setTime(QTime(1, 0));
        e.CheckAnalyse();
        e.btnAnalyse->click();
        QCOMPARE(e.result(), int(QDialog::Accepted));
    }

    void presetsAndTubePrompt()
    {
        TSeriesRequest last;
        // The values are matched to the fields by position, so reordering TSeriesConditions would
        // change what this preset means.
        last.Conditions = TSeriesConditions{86, 68, "°F", "°F", 14.5, 1, "psi", "bar"};
        last.StopSeriesRuns = true;
        TfrmZelSeries d;
        d.Fill(last);
        QCOMPARE(d.cmbAvgTempU->currentText(), QString("°F"));
        QCOMPARE(d.cmbActPressureU->currentText(), QString("psi"));
        // The preset is shown in its own unit, with three decimals: 86 °F stays 86.000 and is not
        // converted.
        QCOMPARE(d.edtAvgTemp->text(), QString("86.000"));
        QVERIFY(d.chkStopSeriesRuns->isChecked());
        last.SampleID2 = "T2";
        TfrmSeriesConfirmation c(last, 2, TSeriesAnalysis::TubePrompt(2));
        QCOMPARE(c.windowTitle(), QString("Tube Info"));
        QCOMPARE(c.lblPrompt->text(), QString("Please insert second tube and press Ok when ready ..."));
        QCOMPARE(c.lblAvgTemp->text(), QString("Average Temp (°F):"));
        QCOMPARE(c.lblActPressure->text(), QString("Actual Atmospheric Pressure (psi):"));
        QCOMPARE(c.Timer->interval(), 500);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        if (!qEnvironmentVariable("OV_SCREENSHOT").isEmpty())
            c.grab().save(qEnvironmentVariable("OV_SCREENSHOT") + "/tube-info.png");
        // Either starting colour will do, as only a change is awaited. The 2000 ms limit covers
        // four intervals of the 500 ms timer, leaving room for a slow machine.
        const bool before = c.Lime();
        QTRY_VERIFY_WITH_TIMEOUT(c.Lime() != before, 2000);

    }
};

QTEST_MAIN(TestSeriesDlg)
#include "tst_seriesdlg.moc"
