// The printed reports on the main window (offscreen), read back from their PDFs by pdftotext:
// the method report printed and previewed from the Method menu and the method dialog, the
// calibration report of the Calibration page's "&Print", the series report saved into the one
// reports folder (which is made when missing, or the operator is told) and previewed, the
// painter's pages (footer, page numbers, the column header on every page), and the preview
// window centred over the main window.
// OV_SCREENSHOT_DIR=<dir> keeps every report's pages as PNG and a picture of the preview window;
// OV_PREVIEW_HOLD_MS=<ms> keeps Qt's preview window up that long (a screenshot of the display).

#include "MainWindowBench.h"

#include "platform/core/ScriptedComPort.h"
#include "platform/core/StringGridModel.h"
#include "platform/ui/PrintDialogs.h"
#include "platform/ui/ReportPainter.h"
#include "workstation/core/CalibrationPage.h"
#include "workstation/core/Reports.h"
#include "workstation/core/SeriesAnalysis.h"
#include "workstation/instrument/DMunit.h"
#include "workstation/ui/MainForm.h"
#include "workstation/ui/MethodSetupDlg.h"
#include "workstation/ui/Reports.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Lines of a PDF's text that match the pattern (one line of the page, as -layout keeps it).
int Lines(const QString &text, const QString &pattern)
{
    int n = 0;
    const QRegularExpression re(pattern);
    for (const QString &line : text.split(QLatin1Char('\n')))
        n += re.match(line).hasMatch();
    return n;
}

bool Has(const QString &text, const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).hasMatch();
}

// Runs check on the next modal window of type T once it is shown (from inside its exec()).
template <typename T> void WhenShown(std::function<void(T *)> check)
{
    QTimer::singleShot(0, [check] {
        T *d = nullptr;
        if (!WaitFor([&] { return (d = qobject_cast<T *>(QApplication::activeModalWidget())) != nullptr; }, 5000)) {
            QTest::qFail("the window did not come", __FILE__, __LINE__);
            return;
        }
        check(d);
    });
}

TSeriesReport Series(const QString &name)
{
    TSeriesReport s;
    s.Name = "Stack";
    s.SampleDateTime = "14/12/2026 10:00:00 - 14/12/2026 11:40:00";
    s.Result = "31.023 ng/m³";
    s.Volume = "50 (l)";
    s.CorrectedVolume = "48.351 (l)";
    s.AvgTemp = "86 (°F)";
    s.RefTemp = "68 (°F)";
    s.ActPressure = "1 (bar)";
    s.RefPressure = "1 (bar)";
    s.AverageFlow = "0.484 (l/min)";
    s.CalibrationUnit = "(pg)";
    s.Equation = "y =     0.08000 x     1.00000 ,     r =     0.99987";
    s.Tube1Result = "1000.000 (pg)";
    s.Tube2Result = "500.000 (pg)";
    s.Tube1ID = "T1";
    s.Tube2ID = "T2";
    s.Tube1Blank = "20";
    s.Tube2Blank = "5";
    s.Tube1Runs = "3";
    s.Tube2Runs = "1";
    s.Tube1Lines = {"Run 1:\t150.000\t - 20\t = 130.000", "Run 2:\t890.000\t - 20\t = 870.000", "",
                    "First Tube Total = 1000.000 (pg)"};
    s.Tube2Lines = {"Run 1:\t505.000\t - 5\t = 500.000", "", "Second Tube Total = 500.000 (pg)"};
    s.TotalHg = "Total Hg = 1500.000 (pg)";
    s.Notes = {"windy", "second note"};
    s.ReportName = name;
    return s;
}

} // namespace

class TestReports : public QObject, protected TMainWindowBench
{
    Q_OBJECT
    QString Out(const QString &name) const { return dir.filePath("out/" + name); }

    void FillCalibration(const QList<QPair<double, double>> &points)
    {
        TStringGridModel *g = Ws().sgCalibration;
        g->ClearNormalCells();
        int row = 1;
        for (const auto &p : points) {
            g->SetRow(row, {"YES", "N/A", "N/A", QString::asprintf("%11.5f", p.first), QString::asprintf("%11.5f", p.second),
                            QString::asprintf("%11.5f", p.second * 3), "", "", QString("14/12/26  10:%1:00").arg(row, 2, 10, QChar('0'))},
                      1);
            ++row;
        }
        S().NextCalRow = row;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir(dir.path()).mkpath("out"));
        StartMainWindow(QSize(1005, 695));
    }
    void cleanupTestCase() { StopMainWindow(); }

    // The defaults' report: the fixed texts with their fields on one line each, the footer's
    // "Printed:" with the time of printing and the page number.
    void methodReportOfTheDefaults()
    {
        TManualClock clock(EncodeDateTime(2026, 12, 14, 10, 0, 0));
        TClock *previous = SetClock(&clock);
        TMethodRec m = DefaultMethod(false, Now());
        m.Method_Name = "Default.msf";
        const TReportDocument doc = MethodReport(dir.filePath("Methods/Default.msf"), m);
        clock.Advance(90 * 60 * 1000);
        TReportPainter(doc).SavePdf(Out("method.pdf"));
        SetClock(previous);
        const QString text = PdfText(Out("method.pdf"));
        KeepPages(Out("method.pdf"), "report-method", 100);
        QCOMPARE(PdfPages(Out("method.pdf")), 1);
        QVERIFY2(Has(text, "^\\s*Method Report"), qPrintable(text));
        QVERIFY(Has(text, QRegularExpression::escape(dir.filePath("Methods/Default.msf"))));
        for (const char *line : {"Method Name:\\s+Default\\.msf$", "Last Modified:\\s+14/12/2026 10:00:00$",
                                 "Allow AutoRange:\\s+No$", "Gain:\\s+1000$", "Mode:\\s+Ratio$",
                                 "BaseLine Check Type:\\s+None$", "BaseLine Check Value:\\s+1$", "Filter Factor:\\s+1$",
                                 "Transfer Delay:\\s+60$", "This is the Default Orvane Method\\.",
                                 "Use this section for your notes\\."})
            QVERIFY2(Lines(text, line) == 1, line);
        QCOMPARE(Lines(text, "^\\s*(Continuous Mode|Remote Mode|Notes)$"), 3);
        QCOMPARE(Lines(text, "^\\s*Delay:\\s+30$"), 2);
        QCOMPARE(Lines(text, "^\\s*Printed: 14/12/2026 11:30:00\\s+1$"), 1);
    }

    // "&Print" and "&Print Preview" of the Method menu: without a method the message; with one
    // the print dialog then the report printed, or the preview over the main window.
    void methodMenuPrints()
    {
        const int prints = printing.PrintCalls, previews = printing.PreviewCalls;
        S().MethodLoaded = false;
        for (QAction *a : {w->actMethodPrint, w->actMethodPrintPreview}) {
            QVERIFY(a->isEnabled());
            P().ExpectMessage("Please Select a Method to continue", mtInformation, mrOk);
            a->trigger();
            QCOMPARE(P().PendingExpectations(), 0);
        }
        QCOMPARE(printing.PrintCalls, prints);
        QCOMPARE(printing.PreviewCalls, previews);

        S().CurrentMethod = DefaultMethod(false, Now());
        S().CurrentMethod.Method_Name = "River.msf";
        S().CurrentMethod.Gain = 1;
        S().CurrentMethodFile = dir.filePath("Methods/River.msf");
        S().MethodLoaded = true;
        printing.OutputFile = Out("menu-print.pdf");
        w->actMethodPrint->trigger();
        QCOMPARE(printing.PrintCalls, prints + 1);
        QCOMPARE(printing.ProposedMin, 1);
        QCOMPARE(printing.ProposedMax, 1);
        const QString printed = PdfText(Out("menu-print.pdf"));
        QVERIFY(Has(printed, "Method Name:\\s+River\\.msf$"));
        QVERIFY(Has(printed, "Gain:\\s+10$"));
        QVERIFY(Has(printed, QRegularExpression::escape(dir.filePath("Methods/River.msf"))));

        printing.PreviewFile = Out("menu-preview.pdf");
        w->actMethodPrintPreview->trigger();
        QCOMPARE(printing.PreviewCalls, previews + 1);
        QCOMPARE(printing.PreviewParent, w.get());
        QVERIFY(Has(PdfText(Out("menu-preview.pdf")), "Method Name:\\s+River\\.msf$"));

        // Cancelled in the print dialog: nothing printed.
        printing.Cancel = true;
        printing.OutputFile = Out("cancelled.pdf");
        w->actMethodPrint->trigger();
        QCOMPARE(printing.PrintCalls, prints + 2);
        QVERIFY(!QFile::exists(Out("cancelled.pdf")));
        printing.Cancel = false;
        printing.PreviewFile.clear();
    }

    // The method dialog's "&Print" prints its record as last opened or saved (printer set-up
    // first); a method without a name is not printed.
    void methodDialogPrints()
    {
        const int prints = printing.PrintCalls;
        printing.OutputFile = Out("dialog-print.pdf");
        bool checked = false;
        WhenShown<TfrmMethodSetup>([&](TfrmMethodSetup *d) {
            QVERIFY(d->btnPrint->isEnabled());
            d->btnPrint->click();
            checked = true;
            d->btnCancel->click();
        });
        w->actMethodSettings->trigger();
        QVERIFY(checked);
        QCOMPARE(printing.PrintCalls, prints + 1);
        QVERIFY(Has(PdfText(Out("dialog-print.pdf")), "Method Name:\\s+River\\.msf$"));

        checked = false;
        WhenShown<TfrmMethodSetup>([&](TfrmMethodSetup *d) {
            P().ExpectMessage("Please Select a Method to continue", mtInformation, mrOk);
            d->btnPrint->click(); // the defaults have no name yet
            checked = P().PendingExpectations() == 0;
            d->btnCancel->click();
        });
        w->actMethodCreate->trigger();
        QVERIFY(checked);
        QCOMPARE(printing.PrintCalls, prints + 1);
    }

    // The Calibration page's "&Print": the calibration report previewed with the page's file,
    // figures, points and chart.
    void calibrationReport_data()
    {
        QTest::addColumn<int>("fit");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("coefficient"); // the line's pattern
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("residual");
        QTest::addColumn<QString>("unitText");
        QTest::newRow("quadratic pg") << 1 << 0 << "Curvature\\s+(0\\.\\d{10})$" << 0.0003 << "Y Residual" << "pg \\(ng m-³\\)";
        QTest::newRow("quadratic ng") << 1 << 1 << "Curvature\\s+(\\d+\\.\\d{5})$" << 300.0 << "Y Residual"
                                      << "ng \\(µg m-³\\)";
        QTest::newRow("straight pg") << 0 << 0 << "Correlation Coefficient \\(R\\) :\\s+(\\d\\.\\d{5})$" << 0.99 << "Res Conc\\."
                                     << "pg \\(ng m-³\\)";
    }
    void calibrationReport()
    {
        QFETCH(int, fit);
        QFETCH(int, unit);
        QFETCH(QString, coefficient);
        QFETCH(double, value);
        QFETCH(QString, residual);
        QFETCH(QString, unitText);
        TCalibrationPage &page = *w->CalibrationPage;
        S().calibrationUnit = "pg";
        FillCalibration({{100, 12}, {200, 29}, {300, 52}});
        page.SetMeasureMode(0);
        page.SetFitType(fit);
        page.SetMassUnit(unit);
        S().calFile = dir.filePath("Calibration/Q.cal");
        const int previews = printing.PreviewCalls;
        const QString file = Out(QString("calibration-%1-%2.pdf").arg(fit).arg(unit));
        printing.PreviewFile = file;
        QVERIFY(w->actCalPrint->isEnabled());
        w->actCalPrint->trigger();
        QCOMPARE(printing.PreviewCalls, previews + 1);
        QCOMPARE(printing.PreviewParent, w.get());
        const QString text = PdfText(file);
        KeepPages(file, QString("report-calibration-%1-%2").arg(fit).arg(unit), 100);
        QVERIFY2(Has(text, "^\\s*Calibration Report"), qPrintable(text));
        QVERIFY(Has(text, QRegularExpression::escape(dir.filePath("Calibration/Q.cal"))));
        QVERIFY(Has(text, "Fit Type :\\s+" + QString(fit ? "Quadratic" : "Least Squares") + "$"));
        QVERIFY(Has(text, "Measurement Mode :\\s+Peak Height$"));
        QVERIFY(Has(text, "Mass Unit :\\s+" + unitText + "$"));
        const QRegularExpressionMatch cc = QRegularExpression(coefficient, QRegularExpression::MultilineOption).match(text);
        QVERIFY2(cc.hasMatch(), qPrintable(text));
        if (fit)
            QVERIFY2(std::abs(cc.captured(1).toDouble() - value) < value * 1e-4, qPrintable(cc.captured(1)));
        else
            QVERIFY2(cc.captured(1).toDouble() > value, qPrintable(cc.captured(1)));
        QVERIFY(Has(text, fit ? "R Squared :\\s+1\\.00000$" : "R Squared :\\s+0\\.99\\d{3}$"));
        QVERIFY(Has(text, "Include\\s+Temp\\(°C\\)\\s+Volume\\(µl\\)\\s+Mass\\s+Pk Ht\\s+Pk Area\\s+Res %\\s+" + residual
                              + "\\s+Date/Time"));
        // Three point lines with the grid's texts.
        QCOMPARE(Lines(text, "^\\s*YES\\s+N/A\\s+N/A\\s+[0-9.]+\\s+[0-9.]+\\s+[0-9.]+\\s+-?[0-9.]+\\s+-?[0-9.]+\\s+14/12/26\\s+10:0[123]:00$"), 3);
        QVERIFY(Has(text, unit ? "0\\.20000\\s+29\\.00000\\s+87\\.00000" : "200\\.00000\\s+29\\.00000\\s+87\\.00000"));
        // The chart, as vectors: its title and axes; the largest standard inside the frame, its
        // mass marked above it (a line of its own, under the title).
        QVERIFY2(Has(text, unit ? "^\\s*0\\.3$" : "^\\s*300$"), qPrintable(text));
        QVERIFY(Has(text, "^\\s*Calibration$"));
        QVERIFY(Has(text, "^\\s*Mass$"));
        QVERIFY(Has(text, "Signal"));
        printing.PreviewFile.clear();
        page.SetMassUnit(0);
    }

    // Sixty points take more than a page: the column header heads every page, the footer and
    // the page number close each.
    void calibrationReportOverPages()
    {
        QList<QPair<double, double>> points;
        for (int i = 1; i <= 60; ++i)
            points << qMakePair(10.0 * i, 1.0 * i + 1);
        Ws().sgCalibration->SetRowCount(70);
        FillCalibration(points);
        w->CalibrationPage->SetFitType(0);
        TfrmCalibrationRpt report(w.get());
        report.CopySeries(*Ws().CalibrationChart);
        report.FillList(*Ws().sgCalibration);
        const TReportDocument doc = report.Document("many.cal", CalibrationRecord(*w->CalibrationPage, 0));
        TReportPainter(doc).SavePdf(Out("calibration-many.pdf"));
        KeepPages(Out("calibration-many.pdf"), "report-calibration-many");
        const int pages = PdfPages(Out("calibration-many.pdf"));
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        const QStringList pageTexts = PdfText(Out("calibration-many.pdf")).split(QChar('\f'), Qt::SkipEmptyParts);
        QCOMPARE(int(pageTexts.size()), pages);
        int lines = 0;
        for (int p = 0; p < pages; ++p) {
            QVERIFY(Has(pageTexts[p], "^\\s*Calibration Report"));
            QVERIFY2(Has(pageTexts[p], "^\\s*Include\\s+Temp"), qPrintable(pageTexts[p]));
            QVERIFY(Has(pageTexts[p], QString("^\\s*Printed: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\s+%1$").arg(p + 1)));
            lines += Lines(pageTexts[p], "^\\s*YES\\s+N/A\\s+N/A");
            // "General Details" only on the first.
            QCOMPARE(Has(pageTexts[p], "General Details"), p == 0);
        }
        QCOMPARE(lines, 60);
        Ws().sgCalibration->ClearNormalCells();
        S().NextCalRow = 1;
    }

    // The series report: saved by its name with ".pdf" into data folder + "/Reports" (made
    // when missing), the current directory unchanged, listed, and previewed.
    void seriesReportSavedAndListed()
    {
        const QString current = QDir::currentPath();
        QDir(Ws().ReportsFolder()).removeRecursively();
        QVERIFY(!QFileInfo::exists(dir.filePath("Reports")));
        TfrmSeriesReport form(Ws(), w.get());
        form.Fill(Series("A"));
        QVERIFY(form.SaveReport("A"));
        QCOMPARE(form.SavedFile(), QDir(dir.path()).absoluteFilePath("Reports/A.pdf"));
        QCOMPARE(QDir::currentPath(), current);
        const QString text = PdfText(dir.filePath("Reports/A.pdf"));
        KeepPages(dir.filePath("Reports/A.pdf"), "report-series", 100);
        QVERIFY2(Has(text, "^\\s*Zel Series Sampling Report$"), qPrintable(text));
        for (const char *line : {"Name\\s+Stack$", "Result:\\s+31\\.023 ng/m³$",
                                 "Sample Date/Time\\s+14/12/2026 10:00:00 - 14/12/2026 11:40:00$",
                                 "Measured Sample Volume:\\s+50 \\(l\\)$", "Corrected Sample Volume:\\s+48\\.351 \\(l\\)$",
                                 "Average Temperature:\\s+86 \\(°F\\)$", "Reference Atmospheric Pressure:\\s+1 \\(bar\\)$",
                                 "Average Sampling Flow Rate:\\s+0\\.484 \\(l/min\\)$",
                                 "Calibration Equation:\\s+y\\s*=\\s+0\\.08000 x\\s+1\\.00000 ,\\s+r\\s*=\\s+0\\.99987\\s+\\(pg\\)$",
                                 "First Tube Blank Subtracted Result:\\s+1000\\.000 \\(pg\\)$",
                                 "Second Tube Blank Subtracted Result:\\s+500\\.000 \\(pg\\)$",
                                 "Run 1:\\s+150\\.000\\s+- 20\\s+= 130\\.000$", "Run 2:\\s+890\\.000\\s+- 20\\s+= 870\\.000$",
                                 "Run 1:\\s+505\\.000\\s+-\\s*5\\s+= 500\\.000$", "First Tube Total = 1000\\.000 \\(pg\\)$",
                                 "Second Tube Total = 500\\.000 \\(pg\\)$", "^\\s*Notes:$", "^\\s*windy$",
                                 "Total Hg = 1500\\.000 \\(pg\\)$", "^\\s*Printed: .*\\s1$"})
            QVERIFY2(Lines(text, line) == 1, line);
        QCOMPARE(Lines(text, "^\\s*ID\\s+Blank \\(pg\\)\\s+# Runs$"), 2);
        QCOMPARE(Lines(text, "^\\s*T1\\s+20\\s+3$"), 1);

        // The end of a series on the main window: saved, previewed over it, and listed beside
        // what else the folder holds (only the PDFs).
        QFile notes(dir.filePath("Reports/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        const int previews = printing.PreviewCalls;
        printing.PreviewFile = Out("series-preview.pdf");
        Ws().SeriesAnalysis->OnSeriesReport(Series("B"));
        QCOMPARE(printing.PreviewCalls, previews + 1);
        QCOMPARE(printing.PreviewParent, w.get());
        QVERIFY(Has(PdfText(Out("series-preview.pdf")), "Total Hg = 1500\\.000 \\(pg\\)$"));
        QVERIFY(QFileInfo::exists(dir.filePath("Reports/B.pdf")));
        QStringList listed;
        for (int i = 0; i < w->FileListBoxEx1->count(); ++i)
            listed << w->FileListBoxEx1->item(i)->text();
        QCOMPARE(listed, QStringList({"A.pdf", "B.pdf"}));
        QCOMPARE(QDir::currentPath(), current);
        printing.PreviewFile.clear();
    }

    // A reports folder that cannot be made (a file holds its name): the warning, then the
    // write's error; no PDF anywhere, and the preview still comes.
    void seriesReportWithoutAFolder()
    {
        QTemporaryDir other;
        QFile blocker(other.filePath("Reports"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString data = S().DataFolder;
        S().DataFolder = other.path();
        P().ExpectMessage("Cannot find \"Reports\" directory", mtWarning, mrOk);
        P().ExpectError("");
        const int previews = printing.PreviewCalls;
        Ws().SeriesAnalysis->OnSeriesReport(Series("C"));
        S().DataFolder = data;
        QCOMPARE(P().PendingExpectations(), 0);
        QVERIFY2(P().Records().last().Text.contains("Cannot create file"), qPrintable(P().Records().last().Text));
        QVERIFY(P().Records().last().Text.contains(other.filePath("Reports/C.pdf")));
        QCOMPARE(printing.PreviewCalls, previews + 1);
        for (const QString &root : {other.path(), dir.path(), QDir::currentPath()}) {
            QDirIterator it(root, {"C.pdf", ".C.*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            QVERIFY2(!it.hasNext(), qPrintable(root));
        }
    }

    // Qt's preview window, placed by the rule: left = the main window's left + (its width - the
    // preview's width) / 2, top likewise; moved onto the screen where the rule leaves it off.
    void previewIsCentredOverTheMainWindow()
    {
        TQtPrintDialogs qt;
        SetPrintDialogs(&qt);
        S().CurrentMethod = DefaultMethod(false, Now());
        S().CurrentMethod.Method_Name = "River.msf";
        S().MethodLoaded = true;
        const QRect avail = w->screen()->availableGeometry();
        const QPoint old = w->pos();
        // The rule's rectangle, and where it is kept on the screen.
        auto expected = [&](const QRect &main, const QSize &frame) {
            QPoint at(main.left() + (main.width() - frame.width()) / 2, main.top() + (main.height() - frame.height()) / 2);
            at.setX(std::clamp(at.x(), avail.left(), avail.right() + 1 - frame.width()));
            at.setY(std::clamp(at.y(), avail.top(), avail.bottom() + 1 - frame.height()));
            return QRect(at, frame);
        };
        for (const QPoint at : {QPoint(40, 30), QPoint(-200, 150)}) {
            w->move(at);
            QRect where, main;
            WhenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog *d) {
                QVERIFY(QTest::qWaitForWindowExposed(d));
                where = d->frameGeometry();
                main = w->frameGeometry();
                const QString folder = qEnvironmentVariable("OV_SCREENSHOT_DIR");
                if (!folder.isEmpty() && at.x() > 0)
                    d->grab().save(QDir(folder).filePath("report-preview.png"));
                // OV_PREVIEW_HOLD_MS keeps it up for a screenshot of the display.
                if (at.x() > 0)
                    QTest::qWait(qEnvironmentVariableIntValue("OV_PREVIEW_HOLD_MS"));
                d->reject();
            });
            w->actMethodPrintPreview->trigger();
            QVERIFY(where.isValid());
            QCOMPARE(where.size(), TQtPrintDialogs::PreviewSize.boundedTo(avail.size() - (main.size() - w->size()))
                                       + (main.size() - w->size()));
            QCOMPARE(where, expected(main, where.size()));
        }
        // Where the screen allows it, exactly the rule: a small preview over the main window.
        w->move(100, 100);
        const QRect small = TQtPrintDialogs::PreviewGeometry(w.get(), QSize(300, 200));
        const QRect main = w->frameGeometry();
        QCOMPARE(small.left(), main.left() + (main.width() - small.width()) / 2);
        QCOMPARE(small.top(), main.top() + (main.height() - small.height()) / 2);
        QCOMPARE(small.size(), QSize(300, 200) + (main.size() - w->size()));
        w->move(old);
        SetPrintDialogs(&printing);
    }
};

QTEST_MAIN(TestReports)
#include "tst_reports.moc"
