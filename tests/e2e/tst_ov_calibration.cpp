// Calibration end to end, in real time: OV against orvane-sim on its pseudo-terminal.  Three
// syringe standards through "Add with Syringe" (the temperature and volume dialog filled as an
// operator would; the simulator's trap takes the saturated-vapour mass the dialog works out),
// then a "Remote" sample of a known mass whose reported Hg mass must lie within 5 % of what the
// simulator released, its concentration in the sample's unit; then a trap zero point through
// "Add with Trap", which runs twice ("Calibrating Zero Run 2") and records mass 0.
// Set OV_SCREENSHOT=<file.png> to keep a picture of the Calibration page at the end.

#include "OvSession.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Formatting.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/CalibrationPage.h"
#include "workstation/ui/MainForm.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/core/SampleAnalysis.h"
#include "workstation/data/MyRecords.h"
#include "workstation/ui/NewFileNameDlg.h"
#include "workstation/ui/SequenceDlg.h"
#include "workstation/ui/TempVolDlg.h"
#include "workstation/ui/TrapTempVolDlg.h"
#include "workstation/instrument/DMunit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

// The new-file-name dialogs in turn: each caption with the name typed into it.
void NameFiles(QList<QPair<QString, QString>> files, QStringList *seen)
{
    // Ends the chain: with the list used up no further dialog is awaited.
    if (files.isEmpty())
        return;
    // The lambda is mutable because takeFirst() shortens its own captured copy. Each call types
    // one name, then arms the next with the rest only after OK has been clicked, so the names go
    // in by list order. `seen` is written later, from the event loop, and must outlive the last
    // dialog.
    WhenShown<TfrmNewFilename>([files, seen](TfrmNewFilename *d) mutable {
        const auto [caption, name] = files.takeFirst();
        *seen << d->windowTitle();
        QTest::keyClicks(d->edtFileName, name);
        d->btnOK->click();
        NameFiles(files, seen);
    });
}

} // namespace

// Qt Test runs the slots in declaration order, and they share one session: the syringe standards
// build the calibration, the remote sample is evaluated with its slope, and the zero point is
// added to it as a fourth point. Reordering the slots, or running one alone, breaks the row
// numbers and counts they expect.
class TestOVCalibration : public QObject, protected TOvSession
{
    Q_OBJECT
    QList<double> standards; // pg, as the dialog worked them out

    TCalibrationPage *Page() const { return w->CalibrationPage; }
    QString Cal(int col, int row) const { return w->Workstation->sgCalibration->Cells(col, row); }
    QString Result(int col, int row) const { return w->Workstation->sgResults->Cells(col, row); }

private slots:
    void initTestCase()
    {
        // Qt Test's check macros return only from the function they stand in, so a failure inside
        // StartOv() would carry on here; the test below keeps `w` from being used after a failed
        // start.
        StartOv("11");
        if (!QTest::currentTestFailed())
            w->Pager->setCurrentIndex(1);
    }

    void cleanupTestCase()
    {
        StopOv();
    }

    void threeSyringeStandards()
    {
        QStringList named;
        // Armed once, before the loop: the first standard needs both files and the later ones
        // reuse them. The check of `named` after the loop proves that exactly two dialogs came, in
        // this order.
        NameFiles({{"New Result File", "Cal"}, {"New Calibration File", "Syringe"}}, &named);
        for (const char *volume : {"5", "10", "20"}) {
            // Read before the run starts, because recording the standard moves NextCalRow on.
            const int row = S().NextCalRow;
            WhenShown<TTempVolumeForm>([this, volume](TTempVolumeForm *d) {
                d->TemperatureEdit->clear();
                QTest::keyClicks(d->TemperatureEdit, "20");
                d->VolumeEdit->clear();
                QTest::keyClicks(d->VolumeEdit, volume);
                // The dialog's own figure serves twice: as the mass given to the simulator and as
                // the value the grid must show.
                const QString mass = d->CalculatedMass();
                standards << StrToFloat(mass);
                // The operator injects the standard: the simulator's trap takes its mass.
                QVERIFY(sim->Control("collect " + mass).startsWith("ok collection-trap"));
                // OK comes after the trap has been loaded, since confirming the dialog starts the
                // run.
                d->btnOK->click();
            });
            // The dialog is filled in and closed while trigger() is still executing, so its
            // handler has to be armed beforehand and the run is already active on return.
            w->actCalAddSyringe->trigger();
            QVERIFY(S().RunActive);
            QCOMPARE(w->PanelStatus->text(), QString("Calibrating"));
            QCOMPARE(Cal(CalCol::Include, row), QString("YES"));
            QVERIFY(WaitFor([&] { return !S().RunActive; }, 40000));
            QCOMPARE(S().NextCalRow, row + 1);
            QCOMPARE(Cal(CalCol::Mass, row), HgMassText(standards.last()));
            QCOMPARE(Cal(CalCol::PeakHeight, row), F5(reports.last().PeakHt));
            // The calibration row also indexes the results grid here, as both began empty and each
            // standard adds one row to each.
            QCOMPARE(Result(ResultCol::Type, row), QString("Calibration"));
            QCOMPARE(Result(ResultCol::Name, row), QString("Standard%1").arg(row));
        }
        QCOMPARE(named, QStringList({"New Result File", "New Calibration File"}));
        QCOMPARE(S().calFile, dir.filePath("Calibration/Syringe.cal"));
        QCOMPARE(standards.size(), 3);
        // The standard of volume 10 at 20 degrees: 13.16501 pg per unit of volume times 10.
        QVERIFY(std::abs(standards[1] - 131.6501) < 1e-3);
        QVERIFY(Page()->Calibrated());
        qInfo("standards %s pg, heights %s %s %s; slope %s intercept %s r %s R2 %s",
              qPrintable(QString("%1 %2 %3").arg(standards[0]).arg(standards[1]).arg(standards[2])),
              qPrintable(Cal(CalCol::PeakHeight, 1)), qPrintable(Cal(CalCol::PeakHeight, 2)),
              qPrintable(Cal(CalCol::PeakHeight, 3)), qPrintable(Page()->SlopeText()),
              qPrintable(Page()->InterceptText()), qPrintable(Page()->CorrelationText()), qPrintable(Page()->R2Text()));
        QVERIFY2(Page()->R2() > 0.998, qPrintable(Page()->R2Text()));
        // SlopeText() is padded for the grid; the edit box shows it without the spaces.
        QCOMPARE(w->edtSlope->text(), Page()->SlopeText().trimmed());
        // The file after the third point.
        QFile f(S().calFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The leading 4 is not the number of standards, which is three, but equals NextCalRow
        // after them. Lines end in CR LF and the numbers are padded to six characters.
        QVERIFY(bytes.startsWith("4\r\nYES\t 20.00\t  5.00\t"));
        QVERIFY(bytes.endsWith("\t\r\npg,Peak Height\r\n"));
        QCOMPARE(w->Workstation->CalibrationChart->Series(0)->Count(), 3);
    }

    void remoteSampleOfKnownMass()
    {
        // In pg, a little above the middle standard (131.65), so the mass is interpolated and not
        // extrapolated.
        const double truth = 150;
        QVERIFY(sim->Control(QString("collect %1 remote").arg(truth)).startsWith("ok remote-trap"));
        bool entered = false;
        WhenShown<TSequenceInputDlg>([&entered](TSequenceInputDlg *d) {
            d->SampleNameEdit->clear();
            QTest::keyClicks(d->SampleNameEdit, "Stack");
            d->SampleIDEdit->clear();
            QTest::keyClicks(d->SampleIDEdit, "S1");
            const int type = d->SampleMethodCB->findText("Remote");
            d->SampleMethodCB->setCurrentIndex(type);
            // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so
            // it is emitted by hand to reach the dialog's handler.
            emit d->SampleMethodCB->activated(type);
            const int unit = d->UnitCB->findText("ng/m³");
            d->UnitCB->setCurrentIndex(unit);
            emit d->UnitCB->activated(unit);
            d->SampleVolumeEdit->clear();
            QTest::keyClicks(d->SampleVolumeEdit, "20");
            d->SampleBlankEdit->clear();
            QTest::keyClicks(d->SampleBlankEdit, "0"); // a concentration unit asks for the blank
            // The button is polled from the event loop because it need not be enabled at once. The
            // timer belongs to the dialog and goes with it.
            auto *poll = new QTimer(d);
            poll->setInterval(50);
            QObject::connect(poll, &QTimer::timeout, d, [d, poll, &entered] {
                if (d->BtnAnalyse->isEnabled()) {
                    // Stopped before the click so that the timer cannot click a second time.
                    poll->stop();
                    entered = true;
                    d->BtnAnalyse->click();
                }
            });
            poll->start();
        });
        const int row = S().CurrentResultRow;
        w->actAnalyse->trigger();
        QVERIFY(entered);
        QVERIFY(S().RunActive);
        QVERIFY(WaitFor([&] { return !S().RunActive; }, 60000));
        const TPeakReport &p = reports.last();
        // Signed, in per cent: 153 pg reported for 150 gives +2.
        const double error = (p.Mass - truth) / truth * 100;
        qInfo("remote sample of %.1f pg: height %.2f area %.2f, mass %.3f pg (%+.2f %%)", truth, p.PeakHt, p.PeakArea,
              p.Mass, error);
        QVERIFY2(std::abs(error) < 5, qPrintable(QString::number(error)));
        QCOMPARE(Result(ResultCol::Type, row), QString("Remote"));
        QCOMPARE(Result(ResultCol::Units, row), QString("ng/m³"));
        QCOMPARE(Result(ResultCol::HgMass, row), F5(p.Mass));
        // With a blank of 0 nothing is subtracted: 150 pg over 20 gives 7.5.
        QCOMPARE(Result(ResultCol::Concentration, row), F5(p.Mass / 20)); // pg over 20 l = ng/m³
        QCOMPARE(Result(ResultCol::Slope, row), Page()->SlopeText());
        QCOMPARE(Result(ResultCol::Flag, row), QString("PH"));
        const TResultEntry e = ReadResultEntry(S().resultFile, row);
        QVERIFY(e.Found);
        // The file must hold the slope exactly, not as the rounded text of the grid.
        QCOMPARE(e.Rec.R_Slope, double(Page()->Slope()));
    }

    void trapZeroPointRunsTwice()
    {
        // Mercury left on the remote trap: the first of the two runs takes it away.
        QVERIFY(sim->Control("collect 40 remote").startsWith("ok remote-trap"));
        const int row = S().NextCalRow;
        const int before = int(reports.size());
        WhenShown<TfrmTrapTempVol>([](TfrmTrapTempVol *d) {
            d->cbCalWithTrap->setCurrentIndex(0);
            emit d->cbCalWithTrap->activated(0);
            QTest::keyClicks(d->edtTrapID, "Z-1");
            d->btnOK->click();
        });
        w->actCalAddTrap->trigger();
        QVERIFY(S().RunActive);
        QCOMPARE(S().CalibrationType, 0);
        QCOMPARE(w->PanelStatus->text(), QString("Calibrating"));
        QVERIFY(WaitFor([&] { return w->PanelStatus->text() == "Calibrating Zero Run 2"; }, 40000));
        QCOMPARE(reports.size(), before + 1);
        QVERIFY(reports.last().Discarded);
        QCOMPARE(S().NextCalRow, row); // nothing recorded by the first run
        QVERIFY(WaitFor([&] { return !S().RunActive; }, 40000));
        QCOMPARE(reports.size(), before + 2);
        QVERIFY(!reports.last().Discarded);
        qInfo("zero point: first run area %.2f (discarded), second run area %.2f", reports[before].PeakArea,
              reports.last().PeakArea);
        QVERIFY(reports[before].PeakArea > 40);
        // The absolute value is taken because an empty trap's area can fall below zero.
        QVERIFY(std::abs(reports.last().PeakArea) < 20);
        QCOMPARE(S().NextCalRow, row + 1);
        QCOMPARE(Cal(CalCol::Mass, row), QString("0.00000"));
        QCOMPARE(Cal(CalCol::Temperature, row), QString("N/A"));
        // The remote sample took a results row but no calibration row, so the two grids no longer
        // line up: the result is found through CurrentResultRow, while its name still carries the
        // calibration row.
        QCOMPARE(Result(ResultCol::Name, S().CurrentResultRow - 1), QString("RStandard%1").arg(row));
        QCOMPARE(Result(ResultCol::ID, S().CurrentResultRow - 1), QString("Z-1"));
        QCOMPARE(S().CalibrationType, -1);
        QVERIFY(Page()->Calibrated());
        // Three syringe standards and the zero point.
        QCOMPARE(w->Workstation->CalibrationChart->Series(0)->Count(), 4);

        const QString picture = qEnvironmentVariable("OV_SCREENSHOT");
        if (!picture.isEmpty()) {
            // Lets pending repaints finish before the window is grabbed.
            QTest::qWait(300);
            QVERIFY(w->grab().save(picture));
        }
        QCOMPARE((*prompts)->PendingExpectations(), 0);
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestOVCalibration)
#include "tst_ov_calibration.moc"
