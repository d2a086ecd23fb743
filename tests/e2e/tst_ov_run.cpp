// A method run of OV against orvane-sim in real time: the simulator is told how much mercury
// its trap collected, OV runs a short method from the sequencer's test entry, and the peaks it
// measures grow in proportion to the mass.

#include "OrvaneSimProcess.h"
#include "TestSupport.h"

#include "platform/core/ChartModel.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/MainForm.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/data/MyRecords.h"
#include "workstation/instrument/DMunit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

class TestOVRun : public QObject
{
    Q_OBJECT
private slots:
    void peaksGrowWithTheCollectedMass()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir().mkpath(dir.filePath("Methods")));
        // A short method: baseline 4-5 s, heat at 6 s, the peak window to 12 s, the end at 14 s.
        TMethodRec m = DefaultMethod(false, Now());
        m.C_mode = TCmode{2, 1, 4};
        SaveMethodFile(dir.filePath("Methods/Default.msf"), m);
        QDir::setCurrent(dir.path());
        const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });

        TOrvaneSimProcess sim(dir.path());
        QVERIFY(sim.Start({"--rate", "20", "--seed", "5"}));
        QCOMPARE(sim.Control("peak-width 0.5"), QString("ok peak-width 0.5"));
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm);
        QList<TPeakReport> reports;
        w.Workstation->Sequencer->OnPeakEvaluated = [&](const TPeakReport &r) { reports << r; };
        prompts->ExpectPort(sim.Link());
        w.resize(1100, 760);
        w.show();
        QVERIFY(WaitFor([&] { return w.StartUpDone(); }, 30000));
        QVERIFY(w.Workstation->State.MethodLoaded);
        QVERIFY(w.Workstation->State.InstrumentActive);

        const QList<double> masses{100, 300};
        for (double pg : masses) {
            QVERIFY(sim.Control(QStringLiteral("collect %1").arg(pg)).startsWith("ok collection-trap"));
            const int before = int(reports.size());
            QVERIFY(w.actTestRunDirect->isEnabled());
            w.actTestRunDirect->trigger();
            QVERIFY(w.Workstation->State.RunActive);
            QVERIFY(w.actAbort->isEnabled());
            QCOMPARE(w.PanelStatus->text(), QString("Executing TestRun Method Sequence"));
            QVERIFY(WaitFor([&] { return !w.Workstation->State.RunActive; }, 40000));
            QCOMPARE(reports.size(), before + 1);
            QCOMPARE(w.PanelStatus->text(), QString("End Of \"TestRun\" Method Sequence"));
            QVERIFY(w.ControlsIdle());
        }
        QCOMPARE(prompts->PendingExpectations(), 0);

        const TPeakReport &a = reports[0], &b = reports[1];
        const QString figures = QStringLiteral("heights %1 %2 areas %3 %4 baselines %5 %6")
                                    .arg(a.PeakHt).arg(b.PeakHt).arg(a.PeakArea).arg(b.PeakArea)
                                    .arg(a.Baseline).arg(b.Baseline);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(std::abs(b.PeakArea / a.PeakArea - 3.0) < 0.15, qPrintable(figures));
        QVERIFY2(std::abs(b.PeakHt / a.PeakHt - 3.0) < 0.15, qPrintable(figures));
        // The sensitivity of 2 per pg at the method's gain 1000 "Ratio".
        QVERIFY2(std::abs(a.PeakArea - 200) < 20, qPrintable(figures));

        // What the instrument was told, and what the window shows.
        const QStringList rx = sim.Received();
        for (const char *c : {"!BC0", "!G3H", "!G0H", "!G0L", "!G5H", "!G5L", "?D", "!G4C"})
            QVERIFY2(rx.count(c) >= 2, c);
        const TStringGridModel *grid = w.Workstation->sgResults;
        QCOMPARE(grid->Cells(1, 1), QString("TestRun"));
        QCOMPARE(grid->Cells(11, 2).trimmed(), QString::number(b.PeakHt, 'f', 5));
        QCOMPARE(grid->Cells(14, 2).trimmed(), QString::number(b.PeakArea, 'f', 5));
        QCOMPARE(w.ebPeak->text(), w.Workstation->State.PeakText);
        QVERIFY(w.Workstation->SignalChart->Series(0)->Count() > 200);
        QCOMPARE(w.CountDownPanel->text(), QString("0:00"));

        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
        QVERIFY(w.close());
    }
};

QTEST_MAIN(TestOVRun)
#include "tst_ov_run.moc"
