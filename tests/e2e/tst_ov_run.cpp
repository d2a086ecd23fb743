// Sample analysis end to end, in real time: OV against orvane-sim on its pseudo-terminal, the
// operator's windows (the new-file-name dialog, the sequence input dialog) filled and confirmed
// as a person would, the simulator told how much mercury its trap holds.  Without a calibration
// "&Analyse" refuses; with a straight line of slope 0.1 and intercept 1 a "Remote" sample runs
// through the real sequencer into the results grid and the result file (with its trace), which
// reopens to the same values; three "Remote Clean" runs add their rows and the average row.
// Set OV_SCREENSHOT=<file.png> to keep a picture of the Results page after the two analyses.

#include "../workstation/core/StubCalibration.h"
#include "OvSession.h"

#include "platform/core/ChartModel.h"
#include "platform/core/StringGridModel.h"
#include "workstation/ui/MainForm.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/core/SampleAnalysis.h"
#include "workstation/data/MyRecords.h"
#include "workstation/ui/NewFileNameDlg.h"
#include "workstation/ui/SequenceDlg.h"
#include "workstation/ui/ResDetailsDlg.h"
#include "platform/core/ChartModel.h"
#include "workstation/instrument/DMunit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

// The operator fills the sequence input dialog and presses "Analyse" once it is enabled.
void EnterSample(const QString &name, const QString &id, const QString &type, bool *done)
{
    WhenShown<TSequenceInputDlg>([=](TSequenceInputDlg *d) {
        d->SampleNameEdit->clear();
        QTest::keyClicks(d->SampleNameEdit, name);
        d->SampleIDEdit->clear();
        QTest::keyClicks(d->SampleIDEdit, id);
        const int i = d->SampleMethodCB->findText(type);
        d->SampleMethodCB->setCurrentIndex(i);
        emit d->SampleMethodCB->activated(i);
        d->UnitCB->setCurrentIndex(0); // "pg"
        emit d->UnitCB->activated(0);
        auto *poll = new QTimer(d);
        poll->setInterval(50);
        QObject::connect(poll, &QTimer::timeout, d, [d, poll, done] {
            if (d->BtnAnalyse->isEnabled()) {
                poll->stop();
                *done = true;
                d->BtnAnalyse->click();
            }
        });
        poll->start();
    });
}

} // namespace

class TestOVRun : public QObject, protected TOvSession
{
    Q_OBJECT
    TStubCalibration cal;

    TStringGridModel *Grid() const { return w->Workstation->sgResults; }
    QString Cell(int col, int row) const { return Grid()->Cells(col, row); }

private slots:
    void initTestCase()
    {
        // Remote runs: the remote part to 9 s, baseline 9-10 s, heat at 11 s, the peak window
        // to 17 s, the end at 18 s.
        StartOv("5");
    }

    void cleanupTestCase()
    {
        StopOv();
    }

    void withoutCalibrationNothingRuns()
    {
        QVERIFY(w->actAnalyse->isEnabled());
        (*prompts)->ExpectMessage("System not calibrated", mtInformation, mrOk);
        w->actAnalyse->trigger();
        QCOMPARE((*prompts)->PendingExpectations(), 0);
        QVERIFY(!S().RunActive);
        QVERIFY(S().resultFile.isEmpty());
    }

    void remoteSampleToTheResultFile()
    {
        w->Workstation->SetCalibration(&cal);
        QVERIFY(sim->Control("collect 100").startsWith("ok collection-trap"));
        // No result file yet: the name is asked for first.
        WhenShown<TfrmNewFilename>([](TfrmNewFilename *d) {
            QCOMPARE(d->windowTitle(), QString("New Result File"));
            QTest::keyClicks(d->edtFileName, "River");
            d->btnOK->click();
        });
        bool entered = false;
        QTimer::singleShot(0, [&] { EnterSample("Tap", "T1", "Remote", &entered); });
        w->actAnalyse->trigger();
        QVERIFY(entered);
        const QString file = dir.filePath("Results/River.res");
        QCOMPARE(S().resultFile, file);
        QCOMPARE(w->windowTitle(), "OVv3 - " + file);
        QVERIFY(S().RunActive);
        QCOMPARE(w->PanelStatus->text(), QString("Executing Remote Method Sequence"));
        QCOMPARE(Cell(ResultCol::Type, 1), QString("Remote"));
        QCOMPARE(Cell(ResultCol::Runs, 1), QString("1 of 1"));
        QVERIFY(WaitFor([&] { return !S().RunActive; }, 60000));
        QCOMPARE(w->PanelStatus->text(), QString("End Of \"Remote\" Method Sequence"));
        QCOMPARE(reports.size(), 1);

        // The row: the mass of the stub calibration in pg, the peak, the calibration's boxes.
        const TPeakReport &p = reports.first();
        const QString figures = QString("height %1 area %2 mass %3").arg(p.PeakHt).arg(p.PeakArea).arg(p.Mass);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(std::abs(p.PeakArea - 200) < 20, qPrintable(figures)); // 2 per pg at gain 1000 "Ratio"
        QVERIFY2(std::abs(p.Mass - (p.PeakHt - 1) / 0.1) < 1e-3 * p.Mass, qPrintable(figures));
        QCOMPARE(Cell(ResultCol::Concentration, 1), F5(p.Mass));
        QCOMPARE(Cell(ResultCol::HgMass, 1), F5(p.Mass));
        QCOMPARE(Cell(ResultCol::PeakHt, 1), F5(p.PeakHt));
        QCOMPARE(Cell(ResultCol::Baseline, 1), F5(p.Baseline));
        QCOMPARE(Cell(ResultCol::Signal, 1), F5(p.Signal));
        QCOMPARE(Cell(ResultCol::PeakArea, 1), F5(p.PeakArea));
        QCOMPARE(Cell(ResultCol::Slope, 1), QString("    0.10000"));
        QCOMPARE(Cell(ResultCol::Intercept, 1), QString("    1.00000"));
        QCOMPARE(Cell(ResultCol::Flag, 1), QString("PH"));
        QCOMPARE(Cell(ResultCol::Units, 1), QString("pg"));
        QCOMPARE(Cell(ResultCol::Name, 1), QString("Tap"));
        QCOMPARE(Cell(ResultCol::ID, 1), QString("T1"));
        QCOMPARE(Cell(ResultCol::Method, 1), QString("Default.msf"));

        // The entry with its trace.
        const TResultEntry e = ReadResultEntry(file, 1);
        QVERIFY(e.Found);
        QCOMPARE(e.Points.size(), p.LastPoint + 1);
        QVERIFY(e.Points.size() > 250); // 20 packets a second for about 17 s
        QCOMPARE(e.Rec.R_Slope, double(0.1f));
        QVERIFY(!ReadResultEntry(file, 2).Found);

        // Reopened ("&Open"), the row reads as the file's reading formats give it.
        const QStringList shown = Grid()->Row(1);
        (*prompts)->ExpectOpenFile(file);
        w->actResultsOpen->trigger();
        QCOMPARE((*prompts)->PendingExpectations(), 0);
        QCOMPARE(S().CurrentResultRow, 2);
        for (int c = 1; c <= 23; ++c) {
            if ((c >= 10 && c <= 15) || (c >= 19 && c <= 21))
                QCOMPARE(Cell(c, 1), FixedFiveDecimals(StrToFloat(shown[c]), '.'));
            else if (c == ResultCol::RSquared)
                QCOMPARE(Cell(c, 1), QString("0.99974"));
            else
                QCOMPARE(Cell(c, 1), shown[c]);
        }
    }

    // "View Signal" on the analysed row shows the trace stored with it.
    void viewSignalShowsTheStoredTrace()
    {
        const TResultEntry e = ReadResultEntry(S().resultFile, 1);
        QVERIFY(e.Found);
        bool same = false;
        WhenShown<TfrmResDetails>([&](TfrmResDetails *d) {
            same = d->EditName->text() == "Tap" && d->Series1->Count() == e.Points.size();
            for (int i = 0; same && i < e.Points.size(); ++i)
                same = d->Series1->XValue(i) == double(e.Points[i].XValues) && d->Series1->YValue(i) == double(e.Points[i].YValues);
            d->reject();
        });
        S().SelectedGridRow = 1;
        w->actViewSignal->trigger();
        QVERIFY(same);
    }

    void threeRemoteCleanRunsAndTheirAverage()
    {
        // The trap is loaded before each run (each run heats out what it holds).
        QVERIFY(sim->Control("collect 60").startsWith("ok collection-trap"));
        const int first = int(reports.size());
        w->Workstation->Sequencer->OnPeakEvaluated = [this](const TPeakReport &r) {
            reports << r;
            QTimer::singleShot(0, [this] { sim->Control("collect 60"); });
        };
        bool entered = false;
        QTimer::singleShot(0, [&] { EnterSample("Stack", "C3", "Remote Clean", &entered); });
        w->actAnalyse->trigger();
        QVERIFY(entered);
        QCOMPARE(S().SampleRepeat, 3);
        QCOMPARE(w->PanelStatus->text(), QString("Executing RemoteClean Method Sequence"));
        QVERIFY(WaitFor([&] { return !S().RunActive && reports.size() == first + 3; }, 120000));
        QVERIFY(WaitFor([&] { return !S().RunActive && Cell(ResultCol::Runs, 5) == "Avr"; }, 5000));
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            const int row = 2 + k;
            QCOMPARE(Cell(ResultCol::Type, row), QString("Remote Clean"));
            QCOMPARE(Cell(ResultCol::Runs, row), QString("%1 of 3").arg(k + 1));
            QCOMPARE(Cell(ResultCol::Concentration, row), F5(reports[first + k].Mass));
            QVERIFY2(reports[first + k].PeakArea > 80, qPrintable(QString::number(reports[first + k].PeakArea)));
            sum += reports[first + k].Mass;
        }
        QCOMPARE(Cell(ResultCol::Type, 5), QString("Average Remote Clean"));
        QCOMPARE(Cell(ResultCol::Name, 5), QString("Stack"));
        QCOMPARE(StrToFloat(Cell(ResultCol::Concentration, 5)), StrToFloat(F5(sum / 3)));
        QCOMPARE(S().CurrentResultRow, 6);
        // The file holds the five rows as entries 1..5.
        const TResultFileRows read = OpenResultFile(S().resultFile);
        QCOMPARE(read.Rows.size(), 5);
        QCOMPARE(read.Rows[4][ResultCol::Runs], QString("Avr"));
        QCOMPARE(read.Rows[3][ResultCol::Runs], QString("3 of 3"));
        QVERIFY(w->ControlsIdle());

        const QString picture = qEnvironmentVariable("OV_SCREENSHOT");
        if (!picture.isEmpty()) {
            w->Workstation->SampleAnalysis->SetSelectedRow(5);
            QTest::qWait(300);
            QVERIFY(w->grab().save(picture));
        }
        QCOMPARE((*prompts)->PendingExpectations(), 0);
    }
};

QTEST_MAIN(TestOVRun)
#include "tst_ov_run.moc"
