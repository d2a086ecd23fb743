// The main window: what its options show and enable, its pages, and its closing.

#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/ScriptedComPort.h"
#include "workstation/core/MainForm.h"
#include "workstation/dialogs/SmallDialogs.h"
#include "workstation/instrument/DMunit.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

class TestMainForm : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString oldCurrent;

private slots:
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
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        QCOMPARE(w.windowTitle(), QString("OVv3"));
        QCOMPARE(w.Workstation->State.DataFolder, QDir(dir.path()).absolutePath());
        QVERIFY(w.miEnablePLCModbusLink->isChecked());
        QVERIFY(w.miEnableCalibrator->isChecked());
        QVERIFY(w.miEnableSampleMFC->isChecked());
        QVERIFY(w.gbDigitalDorlin->isVisibleTo(&w));
        QVERIFY(w.gbSampleMFC->isVisibleTo(&w));
        QCOMPARE(w.pnlInstrument->width(), 367);
        // Allowed by the options, but nothing behind them yet: disabled.
        for (QAction *a : {w.actPLCModbusLink, w.actDorlinComPort, w.actCalibratorSetup, w.actAutoCal,
                           w.actMethodPrint, w.actMethodPrintPreview, w.actResetInstrument,
                           w.actHomePage, w.actSeries, w.actInstrument})
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        for (QAction *a : {w.actOrvaneComPort, w.actOrvaneHelp, w.actAbout, w.actExit, w.actSeriesRefresh,
                           w.actAnalyse, w.actResultsNew, w.actResultsOpen, w.actResultsSaveAs,
                           w.actMethodCreate, w.actMethodSelect, w.actMethodSettings})
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        // A handler bound later enables the action where the options allow it.
        w.Bind(w.actDorlinComPort, [] {});
        QVERIFY(w.actDorlinComPort->isEnabled());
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
        w.Bind(w.actCalibratorSetup, [] {});
        QVERIFY(!w.actCalibratorSetup->isEnabled());
    }

    void pagesBringTheirPanelsToFront()
    {
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        QCOMPARE(w.Panels->currentWidget(), w.pnlResults);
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
        QCOMPARE(w.windowTitle(), QString("OVv3 - "));

        QFile f(w.Workstation->ReportsFolder() + "/Series 1.csv");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        w.actSeriesRefresh->trigger();
        QCOMPARE(w.FileListBoxEx1->count(), 1);
        QCOMPARE(w.FileListBoxEx1->item(0)->text(), QString("Series 1.csv"));
    }

    void searchWindowAndStatus()
    {
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        w.ShowInstrumentSearch();
        QVERIFY(w.InstrumentSearch());
        QVERIFY(w.InstrumentSearch()->isVisible());
        QCOMPARE(w.InstrumentSearch()->Text(), QString("Searching For Instrument...."));
        QCOMPARE(w.InstrumentSearch()->windowTitle(), QString("Orvane"));
        w.CloseInstrumentSearch();
        QVERIFY(!w.InstrumentSearch());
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
        prompts->ExpectMessage("Method File Access Error", mtWarning, mrOk);
        w.show();
        QVERIFY(WaitFor([&] { return w.StartUpDone(); }, 10000));
        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrNo);
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(QFile::exists(dir.filePath("Orvane.ini")));
    }

    void aboutBox()
    {
        TfrmAbout about;
        QCOMPARE(about.windowTitle(), QString("About OVv3"));
        QVERIFY(about.ProgramName().startsWith("OVv3 version "));
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
