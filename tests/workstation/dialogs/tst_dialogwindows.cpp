// The operator dialogs' windows (offscreen): they show their rules, drop refused keys, show the
// checks' messages and hand back what was entered.

#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "workstation/ui/KeyFilter.h"
#include "workstation/ui/NewFileNameDlg.h"
#include "workstation/ui/SequenceDlg.h"
#include "workstation/ui/TempVolDlg.h"
#include "workstation/ui/TrapCleanDlg.h"
#include "workstation/ui/TrapTempVolDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// With OV_SCREENSHOT_DIR set, a picture of the window for a person to look at.
void Shot(QWidget *w, const QString &name)
{
    // An unset and an empty variable both read as an empty string, so an ordinary run takes no
    // pictures. A folder that is set must already exist, because saving a pixmap creates no
    // folders.
    const QString folder = qEnvironmentVariable("OV_SCREENSHOT_DIR");
    // QVERIFY returns from Shot alone. A picture that cannot be saved marks the test as failed,
    // while the test that called Shot goes on to its next line.
    if (!folder.isEmpty())
        QVERIFY(w->grab().save(QDir(folder).filePath(name + ".png")));
}

} // namespace

// Each test builds its own dialog and its own prompts guard, on which a message is announced
// before the step that brings it up. The sequence dialog is driven from outside. The dialogs run
// with exec() are driven by a lambda on a zero timer: exec() blocks, so the lambda is queued first
// and runs inside the dialog's own event loop. Such a lambda has to end by closing its dialog,
// since exec() returns only then.
class TestDialogWindows : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test. The expected texts have a point as decimal separator, which the C
    // locale gives whatever the PC is set to.
    void init() { QLocale::setDefault(QLocale::c()); }

    void sequenceDialogFollowsItsRules()
    {
        TPromptsGuard prompts;
        TSequenceInputDlg dlg;
        QCOMPARE(dlg.windowTitle(), QString("Sequence Details Input"));
        TSequenceDetails d;
        d.Name = "Stack";
        d.ID = "7";
        d.SampleType = "Remote";
        d.Unit = "pg";
        d.CalibrationUnit = "pg";
        dlg.Fill(d);
        dlg.show();
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg)); // focus moves only in the active window
        QCOMPARE(dlg.SampleMethodCB->currentText(), QString("Remote"));
        // A "Remote" sample takes no typed volume, so the box shows "N/A" instead of a number.
        QCOMPARE(dlg.SampleVolumeEdit->text(), QString("N/A"));
        QCOMPARE(dlg.Label9->text(), QString("Blank (pg):"));
        QVERIFY(!dlg.gbTarvek->isEnabled());

        // "Flow Time" in ng/m³: typed flow and time make the volume; refused keys are dropped.
        dlg.SampleMethodCB->setCurrentIndex(0);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user. The test emits it by hand so that the dialog's handler runs.
        emit dlg.SampleMethodCB->activated(0);
        dlg.UnitCB->setCurrentIndex(2);
        emit dlg.UnitCB->activated(2);
        QCOMPARE(dlg.SampleVolumeEdit->text(), QString("1"));
        // Two keys are dropped here: the "x", and the second point, because the text already holds
        // one. What is left is "2.5".
        QTest::keyClicks(dlg.SampleFlowRateEdit, "2.x5.");
        QCOMPARE(dlg.SampleFlowRateEdit->text(), QString("2.5"));
        QTest::keyClicks(dlg.SampleTimeEdit, "1a0");
        QCOMPARE(dlg.SampleTimeEdit->text(), QString("10"));
        // Flow times time: 2.5 * 10 = 25.00. The volume is a result in this mode, which is why its
        // edit is locked.
        QCOMPARE(dlg.SampleVolumeEdit->text(), QString("25.00"));
        QVERIFY(!dlg.SampleVolumeEdit->isEnabled());
        // The state of the Analyse button is brought up to date by the timer's handler. Calling it
        // directly spares the test a wait for the next tick.
        dlg.TimerTimer();
        QVERIFY(dlg.BtnAnalyse->isEnabled());
        Shot(&dlg, "sequence-flow-time");

        // "Sample Volume": leaving the volume with 0 empties it and says why.
        dlg.SampleMethodCB->setCurrentIndex(1);
        emit dlg.SampleMethodCB->activated(1);
        QVERIFY(dlg.SampleVolumeEdit->isEnabled());
        // The volume is judged when the edit loses the focus, so the edit must have the focus
        // before Tab can take it away.
        dlg.SampleVolumeEdit->setFocus();
        QTest::keyClicks(dlg.SampleVolumeEdit, "0");
        prompts->ExpectMessage("Your entered Value is not acceptable!", mtError, mrOk);
        QTest::keyClick(dlg.SampleVolumeEdit, Qt::Key_Tab);
        // The message need not have come up by the time keyClick() returns, so the test waits
        // until the announced message has been used.
        QVERIFY(WaitFor([&] { return prompts->PendingExpectations() == 0; }));
        QCOMPARE(dlg.SampleVolumeEdit->text(), QString());
        // The emptied volume is what holds the button back: this type needs a volume before the
        // analysis can start.
        dlg.TimerTimer();
        QVERIFY(!dlg.BtnAnalyse->isEnabled());

        // "Remote Clean": repeat 3, unit pg only.
        dlg.SampleMethodCB->setCurrentIndex(4);
        emit dlg.SampleMethodCB->activated(4);
        QCOMPARE(dlg.SampleRepeatCB->currentText(), QString("3"));
        QCOMPARE(dlg.UnitCB->count(), 1);
        // The volume was emptied in the step before, yet the button comes back, so this type does
        // not wait for a typed volume.
        dlg.TimerTimer();
        QVERIFY(dlg.BtnAnalyse->isEnabled());
        dlg.BtnMemo->click();
        QVERIFY(dlg.Memo->isVisible());
        QCOMPARE(dlg.BtnMemo->toolTip(), QString("Hide Memo"));
        dlg.Memo->setPlainText("bottle 4\nrinsed");
        dlg.BtnAnalyse->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const TSequenceDetails out = dlg.Details();
        QCOMPARE(out.SampleType, QString("Remote Clean"));
        QCOMPARE(out.Repeat, 3);
        // The memo comes back as one list entry for each line, split at the line break.
        QCOMPARE(out.Memo, (QStringList{"bottle 4", "rinsed"}));
    }

    void trapCleanButtonAsksTheSecondTime()
    {
        TPromptsGuard prompts;
        TSequenceInputDlg dlg;
        int runs = 0;
        bool timerStopped = false;
        dlg.OnTrapClean = [&] {
            ++runs;
            // The timer has to be looked at from inside the callback. It stands still only while
            // the clean runs and is active again once click() has returned.
            timerStopped = !dlg.Timer->isActive();
        };
        dlg.BtnTrapClean->click();
        // The first click runs the clean without a question. From then on the tool tip tells that
        // the trap was cleaned, and each further click asks first: No leaves the count at 1, Yes
        // takes it to 2.
        QCOMPARE(runs, 1);
        QVERIFY(timerStopped);
        QVERIFY(dlg.Timer->isActive());
        QCOMPARE(dlg.BtnTrapClean->toolTip(), QString("Trap Cleaned"));
        const QString again = "The Trap have been cleaned.\r\nDo you want to run the \"Trap Clean\" method again ?";
        prompts->ExpectMessage(again, mtInformation, mrNo);
        dlg.BtnTrapClean->click();
        QCOMPARE(runs, 1);
        prompts->ExpectMessage(again, mtInformation, mrYes);
        dlg.BtnTrapClean->click();
        QCOMPARE(runs, 2);
    }

    void syringeDialog()
    {
        TPromptsGuard prompts;
        // The form takes these three as its start values and writes them back on OK, which is why
        // they are compared after exec().
        double t = 20, v = 10, m = 0;
        TTempVolumeForm f(t, v, m);
        QCOMPARE(f.windowTitle(), QString("Temperature & Volume Input"));
        QTimer::singleShot(0, &f, [&] {
            // The numbers are padded to six characters, so a value below 100 starts with a space.
            QCOMPARE(f.TemperatureEdit->text(), QString(" 20.00"));
            QCOMPARE(f.VolumeEdit->text(), QString(" 10.00"));
            QCOMPARE(f.ConcentrationLabel->text(), QString("131.65010"));
            // 61 is refused as soon as it is typed; the edit returns to "0.00".
            f.TemperatureEdit->selectAll();
            prompts->ExpectMessage("Invalid Value\n\rPlease Enter a value between 0 - 60", mtError, mrOk);
            // The "6" passes, as 6 lies within 0 - 60; the "1" makes it 61 and brings up the
            // message. The mass then follows the reset edit and is the one for 0 degrees,
            // 21.90988.
            QTest::keyClicks(f.TemperatureEdit, "61");
            QCOMPARE(f.TemperatureEdit->text(), QString("0.00"));
            QCOMPARE(f.ConcentrationLabel->text(), QString("21.90988"));
            // With "0.00" selected the typed keys replace it; otherwise they would be added to it.
            f.TemperatureEdit->selectAll();
            QTest::keyClicks(f.TemperatureEdit, "25.5");
            Shot(&f, "syringe");
            f.btnOK->click();
        });
        QCOMPARE(f.exec(), int(QDialog::Accepted));
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(t, 25.5);
        QCOMPARE(v, 10.0);
        // Both masses are compared as the text the operator sees, so differences beyond the shown
        // digits do not count.
        QCOMPARE(HgMassText(m), HgMassText(SaturatedHgMass(25.5, 10)));
        QCOMPARE(f.CalculatedMass(), HgMassText(m));
    }

    void trapDialog()
    {
        TPromptsGuard prompts;
        TfrmTrapTempVol f;
        QCOMPARE(f.windowTitle(), QString("Trap Temperature & Volume Input"));
        QTimer::singleShot(0, &f, [&] {
            QCOMPARE(f.cbCalWithTrap->currentText(), QString("Calculated mass entry"));
            QCOMPARE(f.TemperatureEdit->text(), QString("0.00"));
            f.TemperatureEdit->setText("20");
            f.VolumeEdit->setText("10");
            QCOMPARE(f.ConcEdit->text(), QString("131.65010"));
            // Here the dialog follows the index itself, so no activated() is needed, unlike in the
            // sequence dialog.
            f.cbCalWithTrap->setCurrentIndex(0);
            QCOMPARE(f.TemperatureEdit->text(), QString("N/A"));
            QVERIFY(!f.TemperatureEdit->isEnabled());
            QVERIFY(!f.VolumeEdit->isEnabled());
            QCOMPARE(f.ConcEdit->text(), QString("0.00000"));
            QCOMPARE(f.Label2->text(), QString("Mass (pg) :"));
            QTest::keyClicks(f.edtTrapID, "Trap-0123456789-ABCDEFG");
            Shot(&f, "trap");
            f.btnOK->click();
        });
        QCOMPARE(f.exec(), int(QDialog::Accepted));
        QCOMPARE(f.Choice(), 0);
        // Choice 0 hands back no mass, although 131.65010 had been calculated before the switch.
        QCOMPARE(f.TrapMass(), 0.0);
        QCOMPARE(f.TrapID(), QString("Trap-0123456789-ABCD")); // at most 20 characters
    }

    void newFileNameDialog()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        QFile existing(dir.filePath("River.res"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        TfrmNewFilename f(dir.path(), ".res");
        f.setWindowTitle("New Result File");
        QTimer::singleShot(0, &f, [&] {
            // The "?" and the "<" are dropped as they are typed, which leaves "River", the name of
            // the file made above once ".res" is added.
            QTest::keyClicks(f.edtFileName, "Ri?v<er");
            QCOMPARE(f.edtFileName->text(), QString("River"));
            prompts->ExpectMessage("The filename: \"River\" already exists\n\rPlease specify a new filename", mtError, mrOk);
            f.btnOK->click();
            QVERIFY(f.isVisible());
            QCOMPARE(f.edtFileName->text(), QString());
            // A pasted path gets past the key filter, not past OK.
            f.edtFileName->setText("../Methods/Default");
            prompts->ExpectMessage("", mtError, mrOk);
            f.btnOK->click();
            QVERIFY(f.isVisible());
            f.cbTimeFormat->setChecked(true);
            QVERIFY(!f.edtFileName->isEnabled());
            // The name is made from the time of day, so only its length can be foretold: 4 + 1 + 2
            // + 1 + 2 + 1 + 4 = 15.
            QCOMPARE(f.edtFileName->text().size(), 15); // YYYY_MM_DD_hhnn
            f.cbTimeFormat->setChecked(false);
            QCOMPARE(f.edtFileName->text(), QString());
            f.btnOK->click(); // empty: nothing happens
            QVERIFY(f.isVisible());
            QTest::keyClicks(f.edtFileName, "Lake");
            Shot(&f, "new-file");
            f.btnOK->click();
        });
        QCOMPARE(f.exec(), int(QDialog::Accepted));
        QCOMPARE(f.FileName(), QString("Lake"));
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    void trapCleanWindow()
    {
        TPromptsGuard prompts;
        TfrmTrapClean w(false);
        QCOMPARE(w.windowTitle(), QString("Orvane"));
        QCOMPARE(w.lblProgress->text(), QString("Trap Clean in  Progress"));
        QCOMPARE(w.Gauge->maximum(), 172);
        QStringList sent;
        // Stands in for the instrument: the commands are collected and nothing goes out.
        w.Sequence->OnSend = [&](const QString &c) { sent << c; };
        QTimer::singleShot(0, &w, [&] {
            // The first command comes from the event loop some time after the window opens, so the
            // test waits for it before it looks at the interval.
            QVERIFY(WaitFor([&] { return !sent.isEmpty(); }));
            QCOMPARE(w.Sequence->CommandTimer->interval(), 3000);
            QTest::keyClick(&w, Qt::Key_Escape); // does not end the clean
            QVERIFY(w.isVisible());
            Shot(&w, "trap-clean");
            w.StopTrapClean(); // the instrument stopped answering
        });
        QCOMPARE(w.exec(), int(QDialog::Rejected));
        QVERIFY(w.Aborted());
        QVERIFY(!w.Sequence->Running());
        // The stop comes before the next command is due, so the first one is all that was sent.
        QCOMPARE(sent, QStringList{"!B40"});
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates. The .moc is included below because the
// class with Q_OBJECT stands in a .cpp file.
QTEST_MAIN(TestDialogWindows)
#include "tst_dialogwindows.moc"
