// The run on the main window: the texts, check boxes and count-down it shows, the commands a
// run disables and "Abort" enables, the baseline check window, and "&Analyse"'s checks.

#include "TestSupport.h"

#include "platform/core/ScriptedComPort.h"
#include "workstation/core/LiveSignal.h"
#include "workstation/ui/MainForm.h"
#include "workstation/core/RunSequencer.h"
#include "platform/core/StringGridModel.h"
#include "platform/ui/StringGridView.h"
#include "workstation/ui/BaselineCheckDlg.h"
#include "workstation/ui/TrapCleanDlg.h"
#include "workstation/instrument/DMunit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QProgressBar>
#include <QStatusBar>
#include <QtTest>

// Each test that needs the main window builds its own, with a scripted port in place of a serial
// one; the tests share only the temporary folder.
class TestRunWindow : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString oldCurrent;

private slots:
    // Runs before every test, not once. Moving to the temporary folder keeps files with relative
    // paths out of the folder the test was started from.
    void init()
    {
        QLocale::setDefault(QLocale::c());
        oldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
    }
    // Also runs after a failed test. Leaving the folder matters at the end, as some systems will
    // not remove a current directory.
    void cleanup() { QDir::setCurrent(oldCurrent); }

    void baselineCheckWindow()
    {
        TBaseLineCheckFrm f;
        QCOMPARE(f.windowTitle(), QString("Warning"));
        // Shown with two decimals and padded to eight characters: 80.456 is rounded to "   80.46".
        f.SetValues(70, 80.456f);
        QCOMPARE(f.ebTBaseline->text(), QString("   70.00"));
        QCOMPARE(f.ebSignalValue->text(), QString("   80.46"));
        QStringList labels;
        for (QLabel *l : f.findChildren<QLabel *>())
            labels << l->text();
        // The two spaces before "target" are part of the window's text, and the match is exact.
        for (const char *t : {"Target Baseline :", "Current Signal Value :",
                              "This will clear when  target value is reached.", "To Override Press Ok"})
            QVERIFY2(labels.contains(t), t);

        // Escape does not end the warning; OK does.
        QTimer::singleShot(0, &f, [&] {
            // exec() blocks in its own event loop, so these steps are queued beforehand and run
            // once the window is open.
            QTest::keyClick(&f, Qt::Key_Escape);
            QVERIFY(f.isVisible());
            f.btnOK->click();
        });
        QCOMPARE(f.exec(), int(QDialog::Accepted));
        // Closed by the sequencer once the baseline is back.
        TBaseLineCheckFrm g;
        QTimer::singleShot(0, &g, [&] { g.CloseByProgram(); });
        // The result tells the two endings apart: Accepted is the operator's override, Rejected a
        // close by the program.
        QCOMPARE(g.exec(), int(QDialog::Rejected));
    }

    void runStateOnTheWindow()
    {
        TPromptsGuard prompts;
        // Declared before the window, which holds a pointer to it, so that it is destroyed after
        // the window.
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        QVERIFY(w.ControlsIdle());
        QVERIFY(!w.actAbort->isEnabled());
        QVERIFY(w.mnuTools->isEnabled());
        QVERIFY(w.actAnalyse->isEnabled());
        w.cbxMassUnit->setEnabled(true); // as the calibration page will have it

        w.SetControlsIdle(false);
        QVERIFY(w.actAbort->isEnabled());
        QVERIFY(!w.mnuTools->isEnabled());
        QVERIFY(!w.mnuSetup->isEnabled());
        QVERIFY(!w.cbxMassUnit->isEnabled());
        // A command bound during the run stays disabled until the run ends.
        QVERIFY(!w.actAnalyse->isEnabled());
        // Binding a handler must not enable the command in mid-run; it becomes available only when
        // the controls go idle again, as checked below.
        w.Bind(w.actSeries, [] {});
        QVERIFY(!w.actSeries->isEnabled());
        QVERIFY(w.actOrvaneHelp->isEnabled()); // not a run's business
        w.SetControlsIdle(true);
        QVERIFY(w.actAnalyse->isEnabled());
        QVERIFY(w.actSeries->isEnabled());
        QVERIFY(!w.actAbort->isEnabled());
        QVERIFY(w.cbxMassUnit->isEnabled());
        QVERIFY(w.mnuSetup->isEnabled());

        TWorkstationState &s = w.Workstation->State;
        s.GainEditText = "1000";
        s.BaselineText = "    5.02";
        s.PeakText = "   41.90";
        // The state is filled first, then this call copies its three texts to the edits, padding
        // included.
        w.SignalTextsChanged();
        QCOMPARE(w.gainEdit->text(), QString("1000"));
        QCOMPARE(w.ebBaseline->text(), QString("    5.02"));
        QCOMPARE(w.ebPeak->text(), QString("   41.90"));
        // The first argument is the baseline's box, the second the signal's.
        w.MeasuringChanged(true, false);
        QVERIFY(w.cbMeasuringBaseline->isChecked());
        QVERIFY(!w.cbMeasuringSignal->isChecked());
        w.SetCountDown("2:48");
        QCOMPARE(w.CountDownPanel->text(), QString("2:48"));
        // The progress bar beside the count-down.
        QVERIFY(w.statusBar()->isAncestorOf(w.pbRunProgress));
        // Position first, then the total: 57 of 171.
        w.SetRunProgress(57, 171);
        QCOMPARE(w.pbRunProgress->maximum(), 171);
        QCOMPARE(w.pbRunProgress->value(), 57);
        // The dispatcher's idle tick mirrors the flags, shows 0:00 and empties the bar.
        s.MeasureBaseline = false;
        // Called directly instead of waiting for the timer. The box was still checked from
        // MeasuringChanged, so its clearing shows that the tick reads the state's flag.
        w.Workstation->TimerDispatcherTimer();
        QVERIFY(!w.cbMeasuringBaseline->isChecked());
        QCOMPARE(w.CountDownPanel->text(), QString("0:00"));
        QCOMPARE(w.pbRunProgress->value(), 0);
    }

    void baselineCheckThroughTheWindow()
    {
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        // The sequencer updates and then closes the open window.
        QTimer::singleShot(0, &w, [&] {
            // The window exists only while ShowBaselineCheck is waiting, so it has to be fetched
            // in here; afterwards the getter gives null.
            TBaseLineCheckFrm *f = w.BaselineCheckWindow();
            QVERIFY(f && f->isVisible());
            QCOMPARE(f->ebTBaseline->text(), QString("   70.00"));
            QCOMPARE(f->ebSignalValue->text(), QString("   80.00"));
            w.UpdateBaselineCheck(70, 75);
            QCOMPARE(f->ebSignalValue->text(), QString("   75.00"));
            w.CloseBaselineCheck();
        });
        // Blocks until the window ends: false when CloseBaselineCheck ended it, true when the
        // operator pressed OK.
        QVERIFY(!w.ShowBaselineCheck(70, 80));
        QVERIFY(!w.BaselineCheckWindow());
        // The operator's OK.
        QTimer::singleShot(0, &w, [&] { w.BaselineCheckWindow()->btnOK->click(); });
        QVERIFY(w.ShowBaselineCheck(70, 80));
    }

    void analyseChecks()
    {
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        // The answer has to be queued before the command is triggered, because the message comes
        // up while trigger() is running.
        prompts->ExpectMessage("", mtWarning, mrOk); // the instrument-not-present message
        w.actAnalyse->trigger();
        // Only the start is compared, which leaves the port number open.
        QVERIFY(prompts->Records().last().Text.startsWith("Instrument Not Present on COM"));
        // The checks go in order: instrument, method, calibration. Each step satisfies the one
        // before, so the next message is the one to appear.
        w.Workstation->State.InstrumentActive = true;
        w.Workstation->State.MethodLoaded = false;
        prompts->ExpectMessage("Please Load a method and try again", mtInformation, mrOk);
        w.actAnalyse->trigger();
        w.Workstation->State.MethodLoaded = true;
        w.Workstation->State.CurrentMethod.Method_Name = "Default.msf";
        prompts->ExpectMessage("System not calibrated", mtInformation, mrOk);
        w.actAnalyse->trigger();
        // Nothing pending means that all three messages were really shown.
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!w.Workstation->State.RunActive);
        QVERIFY(w.ControlsIdle());
        // "View Signal" on a row without a stored result opens nothing.
        QVERIFY(w.actViewSignal->isEnabled());
        w.actViewSignal->trigger();
        QVERIFY(!QApplication::activeModalWidget());
    }

    void flaggedRowsArePainted()
    {
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        TStringGridModel *g = w.Workstation->sgResults;
        for (int row = 1; row <= 3; ++row)
            g->SetCells(1, row, "Remote");
        // Cells take the column first, then the row. "PH" alone leaves a row plain; the added "O"
        // or "E" colours it.
        g->SetCells(18, 1, "PH");
        g->SetCells(18, 2, "PH,O");
        g->SetCells(18, 3, "PH,E");
        // Keeps the selection off rows 2 and 3, whose own colours are read first.
        w.SelectResultRow(1);
        w.resize(1200, 800);
        // Shown, the window starts up: no port chosen, no method there.
        prompts->ExpectPort("", false);
        prompts->ExpectMessage("Method File Access Error", mtWarning, mrOk);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Start-up may go on after the window is exposed, so its end is waited for before any
        // pixel is read.
        QVERIFY(WaitFor([&] { return w.StartUpDone(); }));
        auto pixel = [&](int row) {
            // An empty cell has no text at its centre to hide the background. Each call grabs the
            // view anew, so a changed selection is seen.
            const QRect cell = w.sgResultsView->visualRect(g->index(row, 7)); // an empty cell
            return w.sgResultsView->viewport()->grab().toImage().pixelColor(cell.center());
        };
        QCOMPARE(pixel(2), QColor(Qt::red));  // over range
        QCOMPARE(pixel(3), QColor(Qt::blue)); // above the highest standard
        // Selected, the red row shows the selection with its text in red.
        w.SelectResultRow(2);
        QVERIFY(pixel(2) != QColor(Qt::red));
        // Opaque red as alpha, red, green, blue.
        QCOMPARE(g->FontColor(2, 2), 0xFFFF0000u);
        QCOMPARE(pixel(1), QColor(Qt::white)); // row 1 is plain again
        // A picture is saved only when this variable names a folder; an ordinary run writes none.
        const QString folder = qEnvironmentVariable("OV_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(w.grab().save(QDir(folder).filePath("flagged-rows.png")));
        // Closing asks first, and without a yes close() would not succeed.
        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
        QVERIFY(w.close());
    }

    void trapCleanFromTheWindow()
    {
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        bool seen = false;
        QTimer::singleShot(0, &w, [&] {
            QVERIFY(WaitFor([&] { return w.TrapCleanWindow() && w.TrapCleanWindow()->isVisible(); }));
            // Read while the window is open, since the flag is cleared once it closes. It also
            // proves that this queued step ran.
            seen = w.Workstation->State.TrapCleanShown;
            w.Workstation->OnCloseRunDialogs(); // the instrument stopped answering
        });
        // Does not return until the window is closed, which the queued step above does through the
        // callback.
        w.RunTrapClean();
        QVERIFY(seen);
        QVERIFY(!w.Workstation->State.TrapCleanShown);
        QVERIFY(!w.TrapCleanWindow());
    }

    void columnChooser()
    {
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        QVERIFY(w.actColumnChooser->isEnabled());
        QCOMPARE(w.ColumnItems.size(), 23);
        // Items count from 0 but start at grid column 1, so item 6 stands for column 7 and item 21
        // for column 22.
        QCOMPARE(w.ColumnItems.at(6)->text(), QString("Temp"));
        w.ColumnItems.at(6)->trigger(); // checks "Temp": column 7 hidden
        w.ColumnItems.at(21)->trigger();
        QVERIFY(w.sgResultsView->isColumnHidden(7));
        QVERIFY(w.sgResultsView->isColumnHidden(22));
        w.actUnhideAll->trigger();
        QVERIFY(!w.sgResultsView->isColumnHidden(7));
        QVERIFY(!w.sgResultsView->isColumnHidden(22));
        // Showing the columns again must also clear the check marks, or the menu and the grid
        // would disagree.
        for (QAction *a : w.ColumnItems)
            QVERIFY(!a->isChecked());
        // The menu's text leaves out the unit; the grid's heading keeps it.
        QCOMPARE(w.Workstation->sgResults->Cells(7, 0), QString("Temp (°C)"));
    }
};

// Real widgets are shown and painted here, so a full QApplication is needed.
QTEST_MAIN(TestRunWindow)
#include "tst_runwindow.moc"
