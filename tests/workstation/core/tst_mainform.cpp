// The main window: what its options show and enable, its pages, and its closing.

#include "InstrumentModel.h"
#include "StubCalibration.h"
#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/ScriptedComPort.h"
#include "workstation/ui/MainForm.h"
#include "workstation/ui/SequenceDlg.h"
#include "workstation/ui/SmallDialogs.h"
#include "workstation/core/MethodSetupHost.h"
#include "workstation/data/MyRecords.h"
#include "workstation/instrument/DMunit.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Drives the main window without hardware: the window tests put a TfrmOVMain over a TDM and a
// scripted serial line, act on its actions and pages, and compare widgets and workstation state.
// The window finds Orvane.ini and its data folder through the current directory, so a test writes
// its ini before it constructs the window. Qt Test runs the slots in the order they are declared,
// and the temporary folder is shared between them, so files from one test are still there for the
// next. Message boxes are answered by expectations queued on TPromptsGuard before the step that
// raises them.
class TestMainForm : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // Saved in init() and put back in cleanup(), so the process is not left standing in a folder
    // that QTemporaryDir deletes.
    QString oldCurrent;

private slots:
    // Runs before each test. Removing the ini matters because the folder outlives a single test:
    // options written by one would otherwise show accessories in the next.
    void init()
    {
        oldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QFile::remove(dir.filePath("Orvane.ini"));
    }
    void cleanup() { QDir::setCurrent(oldCurrent); }

    void optionsShowAndEnableWhatIsThere()
    {
        QFile ini(dir.filePath("Orvane.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Options]\nUsePlcLink=1\nMBusDorlin=1\nMBusMFC=1\n");
        ini.close();
        // Declared before the window here and in the other tests, so it is destroyed after it and
        // still answers prompts while the window is torn down. The same order keeps dm alive
        // longer than the window that points to it.
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        QCOMPARE(w.windowTitle(), QString("OVv3"));
        QCOMPARE(w.Workstation->State.DataFolder, QDir(dir.path()).absolutePath());
        QVERIFY(w.miEnablePLCModbusLink->isChecked());
        QVERIFY(w.miEnableCalibrator->isChecked());
        QVERIFY(w.miEnableSampleMFC->isChecked());
        // The window is never shown in this test, so isVisible() would be false for every child;
        // isVisibleTo() asks whether the box would appear if the window did.
        QVERIFY(w.gbDigitalDorlin->isVisibleTo(&w));
        QVERIFY(w.gbSampleMFC->isVisibleTo(&w));
        QCOMPARE(w.pnlInstrument->width(), 367);
        // Allowed by the options, but nothing behind them yet: disabled.
        for (QAction *a : {w.actResetInstrument, w.actHomePage})
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        for (QAction *a : {w.actInstrument, w.actSeries, w.actCalibratorSetup, w.actAutoCal, w.actDorlinComPort, w.miEnableCalibrator, w.miEnableSampleMFC, w.actPLCModbusLink, w.miEnablePLCModbusLink, w.actOrvaneComPort, w.actOrvaneHelp, w.actAbout, w.actExit, w.actSeriesRefresh,
                           w.actAnalyse, w.actResultsNew, w.actResultsOpen, w.actResultsSaveAs,
                           w.actMethodCreate, w.actMethodSelect, w.actMethodSettings, w.actMethodPrint,
                           w.actMethodPrintPreview, w.actCalPrint})
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        // A handler bound later enables the action where the options allow it.
        w.SetActionAllowed(w.actHomePage, true);
        // Still disabled after being allowed: an action needs both the permission and a bound
        // handler, and actHomePage has no handler until the next line.
        QVERIFY(!w.actHomePage->isEnabled());
        w.Bind(w.actHomePage, [] {});
        QVERIFY(w.actHomePage->isEnabled());
        QCOMPARE(w.actDorlinComPort->text(), QString("Modbus Com port"));
    }

    void withoutOptionsTheAccessoriesAreHidden()
    {
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        QVERIFY(!w.gbDigitalDorlin->isVisibleTo(&w));
        QVERIFY(!w.gbSampleMFC->isVisibleTo(&w));
        QCOMPARE(w.pnlInstrument->width(), 269);
        // The reverse of the actHomePage case: here a handler is bound but the options do not
        // allow the action, so it stays disabled.
        w.Bind(w.actCalibratorSetup, [] {});
        QVERIFY(!w.actCalibratorSetup->isEnabled());
    }

    // Pager index 0 is the results panel, 1 calibration, 2 service and 3 series; the stack and the
    // window title follow the index.
    void pagesBringTheirPanelsToFront()
    {
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        QCOMPARE(w.Panels->currentWidget(), w.pnlResults);
        // Set before the page changes, because the title is checked right after the switch. The
        // path is just text here; no such file is created.
        w.Workstation->State.calFile = "/data/Calibration/a.cal";
        w.Pager->setCurrentIndex(1);
        QCOMPARE(w.Panels->currentWidget(), w.pnlCalibration);
        QCOMPARE(w.windowTitle(), QString("OVv3 - /data/Calibration/a.cal"));
        w.Pager->setCurrentIndex(2);
        QCOMPARE(w.Panels->currentWidget(), w.pnlService);
        w.TabSet1->setCurrentIndex(1);
        QCOMPARE(w.ServiceGrids->currentIndex(), 1);
        w.Pager->setCurrentIndex(3);
        QCOMPARE(w.Panels->currentWidget(), w.pnlSeries);
        w.Pager->setCurrentIndex(0);
        // Page 0 has no file yet, so the title ends after the dash and the calibration path is
        // gone. A new window has no dash at all: "OVv3".
        QCOMPARE(w.windowTitle(), QString("OVv3 - "));

        // open() creates the file but no folders, so ReportsFolder() must already exist by now. An
        // empty file is enough, since the list is checked by name.
        QFile f(w.Workstation->ReportsFolder() + "/Series 1.pdf");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        w.actSeriesRefresh->trigger();
        QCOMPARE(w.FileListBoxEx1->count(), 1);
        QCOMPARE(w.FileListBoxEx1->item(0)->text(), QString("Series 1.pdf"));
    }

    void searchWindowAndStatus()
    {
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        w.ShowInstrumentSearch();
        // Must come first: a failed QVERIFY leaves the test, so the lines below do not dereference
        // a null pointer. After closing, the same accessor gives null.
        QVERIFY(w.InstrumentSearch());
        QVERIFY(w.InstrumentSearch()->isVisible());
        QCOMPARE(w.InstrumentSearch()->Text(), QString("Searching For Instrument...."));
        QCOMPARE(w.InstrumentSearch()->windowTitle(), QString("Orvane"));
        w.CloseInstrumentSearch();
        QVERIFY(!w.InstrumentSearch());
        // No event loop turns between this call and the check, so the caption has to reach the
        // panel synchronously.
        dm.SetCaption("Ready");
        QCOMPARE(w.PanelStatus->text(), QString("Ready"));
        QCOMPARE(w.CountDownPanel->text(), QString("0:00"));
        QCOMPARE(w.CountDownPanel->toolTip(), QString("Flow Time Count Down"));
    }

    void closingAsksFirst()
    {
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        prompts->ExpectPort("", false); // the start-up's port choice, cancelled
        // Expected because no earlier test has put a method file in the shared folder. The loss
        // test below writes Default.msf, so moving it ahead of this one would change what the
        // start-up finds.
        prompts->ExpectMessage("Method File Access Error", mtWarning, mrOk);
        w.show();
        // Turns the event loop until the start-up has finished, so its two prompts are used up
        // before the exit question is queued.
        QVERIFY(WaitFor([&] { return w.StartUpDone(); }, 10000));
        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrNo);
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        QCOMPARE(prompts->PendingExpectations(), 0);
        // init() removed the ini, so its presence shows that this session wrote it.
        QVERIFY(QFile::exists(dir.filePath("Orvane.ini")));
    }

    // The instrument stops answering while the sequence input dialog is open: the no-data path
    // closes the dialog (no "Analyse" after the loss), tells the operator, and afterwards nothing
    // reaches the line, which stays closed: neither the workstation's timers nor a command sent
    // anyway reopen it.
    void instrumentLossClosesTheSequenceDialog()
    {
        QFile ini(dir.filePath("Orvane.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Communication]\nPort=1\n");
        ini.close();
        QVERIFY(QDir(dir.path()).mkpath("Methods"));
        // Has to be on disk before StartUp(), which is expected to load it without a prompt.
        SaveMethodFile(dir.filePath("Methods/Default.msf"), DefaultMethod(false, Now()));
        TPromptsGuard prompts;
        auto *line = new TScriptedComPort;
        TDetectorModel detector{5};
        TSimInstrument instrument{detector, {}};
        line->OnWritten = [&](const QByteArray &bytes) {
            // Commands end in a carriage return, so splitting "!G3H\r" gives "!G3H" and an empty
            // piece, which is skipped.
            for (const QByteArray &l : bytes.split('\r')) {
                if (l.isEmpty())
                    continue;
                QByteArray reply = instrument.Command(QString::fromLatin1(l), 0);
                if (l != "!Z00")
                    reply += instrument.StatusPacket(0);
                line->Feed(reply);
            }
        };
        TDM dm;
        TfrmOVMain w(&dm, line);
        w.Workstation->StartUp();
        TWorkstationState &s = w.Workstation->State;
        QVERIFY(s.InstrumentActive);
        QVERIFY(s.MethodLoaded);
        // Declared after the window and therefore destroyed before it, which is why the test's
        // last line takes it out of the workstation again.
        TStubCalibration cal;
        w.Workstation->SetCalibration(&cal);
        QVERIFY(QDir(dir.path()).mkpath("Results"));
        s.resultFile = dir.filePath("Results/Loss.res");

        // No real count is -1, so the comparisons at the end fail if the timer callback never got
        // as far as filling these.
        int opened = -1;
        int written = -1;
        bool dialogSeen = false;
        bool leftOpen = false;
        // Queued before the action is triggered, because trigger() blocks in the dialog's own
        // event loop and this callback runs inside it. A failed check in here leaves only the
        // callback, hence the flags tested outside.
        QTimer::singleShot(0, &w, [&] {
            QVERIFY(WaitFor([] { return qobject_cast<TSequenceInputDlg *>(QApplication::activeModalWidget()); }));
            dialogSeen = true;
            // The instrument stops echoing its outputs: the sixth echo without the bit is no data.
            instrument.Settings().DropBits = 0xFF;
            prompts->ExpectMessage(w.Workstation->InstrumentNotPresentText(), mtWarning, mrOk);
            w.Workstation->OVIIinstrument->SetCommand("!G3H");
            QVERIFY(WaitFor([&] { return !w.Workstation->OVIIinstrument->PortOpen(); }));
            // Taken once the port has closed, as the baseline for the later checks that the line
            // was neither reopened nor written to.
            opened = line->OpenCount();
            written = line->Lines().size();
            // A dialog the loss left open is closed here, so the failure is reported, not a hang.
            QTimer::singleShot(3000, &w, [&] {
                // With the window as context, a timer still pending is dropped when the window is
                // destroyed.
                if (auto *d = qobject_cast<TSequenceInputDlg *>(QApplication::activeModalWidget())) {
                    leftOpen = true;
                    d->reject();
                }
            });
        });
        w.actAnalyse->trigger(); // returns once the dialog has closed
        QVERIFY(dialogSeen);
        QVERIFY(!leftOpen);
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!s.InstrumentActive);
        QVERIFY(!s.RunActive);
        // Takes the last six lines before the loss: with written at 20, entries 14 to 19.
        QCOMPARE(line->Lines().mid(written - 6, 6), QStringList(6, "!G3H")); // the command and five resends

        // Ticks of the dispatcher and a command sent anyway: the line stays closed and silent.
        QTest::qWait(1500);
        w.Workstation->OVIIinstrument->SetCommand("?A");
        prompts->ExpectMessage(w.Workstation->InstrumentNotPresentText(), mtWarning, mrOk);
        w.actAnalyse->trigger(); // refused before any dialog
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(line->OpenCount(), opened);
        QCOMPARE(line->Lines().size(), written);
        QVERIFY(w.Workstation->OVIIinstrument->Lost());
        w.Workstation->SetCalibration(nullptr);
    }

    void aboutBox()
    {
        TfrmAbout about;
        QCOMPARE(about.windowTitle(), QString("About OVv3"));
        // Checks the prefix alone, so a new version number does not break the test.
        QVERIFY(about.ProgramName().startsWith("OVv3 version "));
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
