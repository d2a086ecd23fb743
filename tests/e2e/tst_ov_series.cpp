// A "Zel Series" end to end: OV against orvane-sim with a calibration that reads the simulator's
// peaks back as their mass.  Tube 1 (blank 10 pg, two runs) holds 100 then 60 pg, tube 2 (blank
// 5 pg, one run) 40 pg, each collected on the remote trap before its run; the series ends with a
// row of the series grid and its log.

#include "../workstation/core/StubCalibration.h"
#include "OvSession.h"

#include "platform/core/StringGridModel.h"
#include "workstation/core/SeriesAnalysis.h"
#include "workstation/ui/NewFileNameDlg.h"
#include "workstation/ui/SeriesDlg.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QtTest>

class TestOVSeries : public QObject, protected TOvSession
{
    Q_OBJECT
    TStubCalibration cal;

private slots:
    void initTestCase()
    {
        StartOv("31");
        cal.slope = float(2.0 / (0.5 * std::exp(1.0))); // see tst_ov_service
        cal.intercept = 0;
        w->Workstation->SetCalibration(&cal);
    }

    void cleanupTestCase() { StopOv(); }

    void twoTubes()
    {
        WhenShown<TfrmNewFilename>([](TfrmNewFilename *d) {
            QTest::keyClicks(d->edtFileName, "Series");
            d->btnOK->click();
        });
        QTimer::singleShot(0, [] {
            WhenShown<TfrmZelSeries>([](TfrmZelSeries *d) {
                d->edtSampleName->setText("Stack");
                d->edtVolume->setText("50");
                d->edtAvgTemp->setText("20");
                d->edtRefTemp->setText("20");
                d->edtActPressure->setText("1013.25");
                d->cmbActPressureU->setCurrentText("mbar (hPa)");
                d->edtRefPressure->setText("1.01325");
                d->cmbRefPressureU->setCurrentText("bar");
                d->edtSampleID1->setText("T1");
                d->edtBlank1->setText("10");
                d->cmbRuns1->setValue(2);
                d->edtSampleID2->setText("T2");
                d->edtBlank2->setText("5");
                d->cmbRuns2->setValue(1);
                d->edtReportName->setText("Stack1");
                d->dtpStopTime->setTime(QTime(1, 0));
                d->CheckAnalyse();
                d->btnAnalyse->click();
            });
        });
        // Each tube's prompt: the tube's mercury goes onto the remote trap, then OK.
        QStringList prompts;
        std::function<void(TfrmSeriesConfirmation *)> answer = [&](TfrmSeriesConfirmation *d) {
            prompts << d->lblPrompt->text();
            sim->Control(prompts.size() == 1 ? "collect 100 remote" : "collect 40 remote");
            d->btnOK->click();
            if (prompts.size() == 1)
                QTimer::singleShot(0, [&] { WhenShown<TfrmSeriesConfirmation>(answer); });
        };
        WhenShown<TfrmSeriesConfirmation>(answer);
        // The second run of tube 1 finds what is collected after the first.
        const int before = int(reports.size());
        bool second = false;
        QTimer feeder;
        QObject::connect(&feeder, &QTimer::timeout, [&] {
            if (!second && reports.size() == before + 1) {
                second = true;
                sim->Control("collect 60 remote");
            }
        });
        feeder.start(20);
        w->actSeries->trigger();
        QVERIFY(w->Workstation->SeriesAnalysis->Active());
        QVERIFY(WaitFor([&] { return !w->Workstation->SeriesAnalysis->Active() && !S().RunActive; }, 30000));
        QCOMPARE(prompts, QStringList({TSeriesAnalysis::TubePrompt(1), TSeriesAnalysis::TubePrompt(2)}));
        QCOMPARE(int(reports.size()) - before, 3);
        const double expected[] = {100, 60, 40};
        for (int i = 0; i < 3; ++i)
            QVERIFY2(std::abs(reports[before + i].Mass - expected[i]) < 0.05 * expected[i], qPrintable(QString::number(reports[before + i].Mass)));
        TStringGridModel *grid = w->Workstation->sgSeriesReports;
        QCOMPARE(grid->Cells(2, 1), QString("Stack"));
        QCOMPARE(grid->Cells(4, 1), QString("ng/m³"));
        QCOMPARE(grid->Cells(5, 1), QString("50.000"));
        QCOMPARE(grid->Cells(8, 1), QString("Stack1"));
        // 175 pg over 50 l, within 10 pg.
        const double perVolume = StrToFloat(grid->Cells(3, 1));
        QVERIFY2(std::abs(perVolume * 50 - 175) < 10, qPrintable(grid->Cells(3, 1)));
        const QString total = SeriesNumber(w->Workstation->SeriesAnalysis->Sum(1) + w->Workstation->SeriesAnalysis->Sum(2));
        QVERIFY2(std::abs(StrToFloat(total) - 175) < 10, qPrintable(total));
        QFile log(dir.filePath("SeriesTest.csv"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString first = QString::fromUtf8(log.readLine());
        QVERIFY2(first.contains("Stack") && first.contains("ng/m³") && first.contains("50.000"), qPrintable(first));
        // Three results rows of the series' runs.
        int rows = 0;
        for (int r = 1; r < w->Workstation->sgResults->RowCount(); ++r)
            rows += w->Workstation->sgResults->Cells(ResultCol::Type, r) == "Zel Series";
        QCOMPARE(rows, 3);
    }
};

QTEST_MAIN(TestOVSeries)
#include "tst_ov_series.moc"
