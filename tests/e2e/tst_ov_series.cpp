// A "Zel Series" end to end: OV against orvane-sim with a calibration that reads the simulator's
// peaks back as their mass.  Tube 1 (blank 10 pg, two runs) holds 100 then 60 pg, tube 2 (blank
// 5 pg, one run) 40 pg, each collected on the remote trap before its run; the series ends with a
// row of the series grid and its log, and its report saved as "Reports/<name>.pdf" (read back with
// pdftotext) and previewed over the main window.  OV_SCREENSHOT_DIR=<dir> keeps the report's page.

#include "../workstation/core/StubCalibration.h"
#include "OvSession.h"

#include "platform/core/StringGridModel.h"
#include "platform/ui/PrintDialogs.h"
#include "workstation/core/SeriesAnalysis.h"
#include "workstation/ui/NewFileNameDlg.h"
#include "workstation/ui/SeriesDlg.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QtTest>

// One slot drives the whole series. Handlers for the modal dialogs are armed first, then the
// action is triggered, and the run is followed by polling. The results are then checked where they
// surface: the peak reports, the series grid, the log, the results grid and the PDF. All masses
// trace back to what the handlers told the simulator to collect, so changing one of those numbers
// changes the expected values further down.
class TestOVSeries : public QObject, protected TOvSession
{
    Q_OBJECT
    TStubCalibration cal;

private slots:
    void initTestCase()
    {
        StartOv("31");
        // A mass m gives a peak of area 2m and height 2m / (0.5 e), about 1.4715m. Dividing that
        // height by this slope gives m again, so 100 pg peaks near 147 and reads as 100.
        cal.slope = float(2.0 / (0.5 * std::exp(1.0))); // see tst_ov_service
        cal.intercept = 0;
        // The workstation is handed the address of cal, which is a member so that it outlives
        // every slot, cleanupTestCase() included.
        w->Workstation->SetCalibration(&cal);
    }

    void cleanupTestCase() { StopOv(); }

    void twoTubes()
    {
        WhenShown<TfrmNewFilename>([](TfrmNewFilename *d) {
            QTest::keyClicks(d->edtFileName, "Series");
            d->btnOK->click();
        });
        // The zero timer fires only once an event loop runs, which first happens inside trigger()
        // below, so this handler is armed after the one for the file name.
        QTimer::singleShot(0, [] {
            WhenShown<TfrmZelSeries>([](TfrmZelSeries *d) {
                d->edtSampleName->setText("Stack");
                d->edtVolume->setText("50");
                d->edtAvgTemp->setText("20");
                d->edtRefTemp->setText("20");
                // 1013.25 mbar equals 1.01325 bar and both temperatures are 20, so the volume
                // correction is 1 and the report must show 50.000 l as the corrected volume too.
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
                // click() does nothing on a disabled button, so the form's check runs first, after
                // the last field is filled.
                d->CheckAnalyse();
                d->btnAnalyse->click();
            });
        });
        // Each tube's prompt: the tube's mercury goes onto the remote trap, then OK.
        QStringList prompts;
        // A std::function rather than auto, because the handler names itself to arm the second
        // prompt. It captures locals by reference, so it relies on twoTubes() still running when
        // it is called.
        std::function<void(TfrmSeriesConfirmation *)> answer = [&](TfrmSeriesConfirmation *d) {
            prompts << d->lblPrompt->text();
            // The trap is loaded before OK lets the tube's run go ahead. The prompt just appended
            // is counted, so size 1 means tube 1 and 100 pg, size 2 means tube 2 and 40 pg.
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
            // The count stays at before + 1 for many 20 ms ticks while run 2 is under way; the
            // flag makes the 60 pg go in once. Feeding earlier could add it to the 100 pg of run
            // 1.
            if (!second && reports.size() == before + 1) {
                second = true;
                sim->Control("collect 60 remote");
            }
        });
        feeder.start(20);
        // The report's preview (Qt's), where it is and what it shows.
        QRect preview;
        int previewPages = 0;
        // A default QRect is invalid, so preview also serves as the sign that the dialog appeared.
        // Geometry and page count are read before reject() closes it.
        WhenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog *d) {
            preview = d->frameGeometry();
            if (auto *view = d->findChild<QPrintPreviewWidget *>())
                previewPages = view->pageCount();
            d->reject();
        });
        w->actSeries->trigger();
        QVERIFY(w->Workstation->SeriesAnalysis->Active());
        // Between runs RunActive alone may not tell that the series is over, so both flags have to
        // be down.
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
        // (100 - 10) + (60 - 10) + (40 - 5) = 175 pg; over 50 l that is 3.5 pg/l, which is the
        // same figure in ng/m³.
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

        // The report: saved under its name into the data folder's "Reports", previewed (one page)
        // centred over the main window, and listed.
        QVERIFY(WaitFor([&] { return preview.isValid(); }, 10000));
        QCOMPARE(previewPages, 1);
        QCOMPARE(preview, TQtPrintDialogs::PreviewGeometry(w.get(), TQtPrintDialogs::PreviewSize));
        const QString pdf = dir.filePath("Reports/Stack1.pdf");
        QVERIFY(QFile::exists(pdf));
        KeepPages(pdf, "e2e-series-report", 100);
        const QString text = PdfText(pdf);
        // Returns -1 when the line is missing, which no expected value here comes near. The
        // multiline option lets $ match at each line end of the extracted text.
        auto number = [&](const QString &pattern, int group = 1) {
            const QRegularExpressionMatch m = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text);
            return m.hasMatch() ? m.captured(group).toDouble() : -1.0;
        };
        QVERIFY2(text.contains("Zel Series Sampling Report"), qPrintable(text));
        QVERIFY(text.contains(QRegularExpression("Name\\s+Stack$", QRegularExpression::MultilineOption)));
        QVERIFY(text.contains(QRegularExpression("Measured Sample Volume:\\s+50 \\(l\\)$", QRegularExpression::MultilineOption)));
        QCOMPARE(number("Corrected Sample Volume:\\s+(\\d+\\.\\d{3}) \\(l\\)$"), 50.0);
        QVERIFY(text.contains(QRegularExpression("Actual Atmospheric Pressure:\\s+1013\\.25 \\(mbar \\(hPa\\)\\)$",
                                                 QRegularExpression::MultilineOption)));
        // Under half a unit of the third decimal, so report and grid have to agree as printed.
        QVERIFY(std::abs(number("Result:\\s+(\\d+\\.\\d{3}) ng/m³$") - perVolume) < 0.0005);
        // Each run's line: the mass collected within 5 %, less the tube's blank.
        const struct
        {
            const char *Run;
            const char *Blank;
            double Collected;
        } lines[] = {{"1", "10", 100}, {"2", "10", 60}, {"1", "5", 40}};
        // "Run 1" is printed for both tubes, so each search resumes where the last match ended;
        // this also checks that the lines come in order.
        int from = 0;
        for (const auto &l : lines) {
            const QRegularExpression re(QString("Run %1:\\s+(\\d+\\.\\d{3})\\s+-\\s*%2\\s+= (\\d+\\.\\d{3})$").arg(l.Run, l.Blank),
                                        QRegularExpression::MultilineOption);
            const QRegularExpressionMatch m = re.match(text, from);
            QVERIFY2(m.hasMatch(), qPrintable(QString("Run %1 after %2:\n%3").arg(l.Run).arg(from).arg(text)));
            from = int(m.capturedEnd());
            const double mass = m.captured(1).toDouble(), value = m.captured(2).toDouble();
            QVERIFY2(std::abs(mass - l.Collected) < 0.05 * l.Collected, qPrintable(m.captured(0)));
            // Both figures are rounded to three decimals, so they may differ by one last digit:
            // 0.001 passes, 0.002 does not.
            QVERIFY2(std::abs(value - (mass - QString(l.Blank).toDouble())) < 0.0015, qPrintable(m.captured(0)));
        }
        const double tube1 = number("First Tube Blank Subtracted Result:\\s+(\\d+\\.\\d{3}) \\(pg\\)$");
        const double tube2 = number("Second Tube Blank Subtracted Result:\\s+(\\d+\\.\\d{3}) \\(pg\\)$");
        // The tolerances follow from the 5 % per run: 5 + 3 = 8 pg for tube 1, and 2 pg, with some
        // room, for tube 2. This check also rules out -1 for tube1 before the next line compares
        // against it.
        QVERIFY2(std::abs(tube1 - 140) < 8 && std::abs(tube2 - 35) < 3, qPrintable(text));
        QCOMPARE(number("First Tube Total = (\\d+\\.\\d{3}) \\(pg\\)$"), tube1);
        const double totalHg = number("Total Hg = (\\d+\\.\\d{3}) \\(pg\\)$");
        QVERIFY2(std::abs(totalHg - 175) < 10, qPrintable(text));
        QVERIFY(std::abs(totalHg - (tube1 + tube2)) < 0.0015);
        QVERIFY(!w->FileListBoxEx1->findItems("Stack1.pdf", Qt::MatchExactly).isEmpty());
    }
};

QTEST_MAIN(TestOVSeries)
#include "tst_ov_series.moc"
