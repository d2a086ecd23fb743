/*
 * Tests the chart model, its view, the editor dialog and the xlsx and picture exports, from the
 * data put in to what comes out. Most tests fill a TChartModel, some then attach a TChartView with
 * SetModel, and results are read from signals, from the QCustomPlot object inside the view or from
 * the files written. Workbooks are opened with a Python process, so the export is checked by a
 * reader other than the code that wrote it. Files go into one temporary directory shared by the
 * whole test object, hence the different file name in each test that writes.
 */
#include "platform/core/ChartModel.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StringGridModel.h"
#include "platform/ui/ChartEditorDialog.h"
#include "platform/ui/ChartView.h"

#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <qcustomplot.h>

// The text of one member of an .xlsx (zip) file, read with Python's standard library.
static QString XlsxPart(const QString &file, const QString &member)
{
    // Path and member travel as separate arguments, not through a shell, so blanks in them need no
    // quoting. With -c, Python's sys.argv[0] is "-c" itself, which is why the script reads 1 and
    // 2.
    QProcess p;
    p.start("/usr/bin/python3", {"-c", "import sys,zipfile;sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())",
                                 file, member});
    // If the member is missing, Python raises and writes nothing to standard output; the empty
    // string returned then fails the caller's contains() check.
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A file that is missing or shorter than n gives fewer bytes, so comparing the result with a
// signature fails without a separate check.
static QByteArray Head(const QString &file, int n)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.read(n);
}

class TestChart : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Qt Test runs init() before each test function. The C locale keeps the decimal point in
    // exported text, whatever the machine is set to.
    void init() { QLocale::setDefault(QLocale::c()); }

    void seriesReportAppendsAndResets()
    {
        TChartModel m;
        TChartSeries *s = m.AddSeries("Signal", skLine, 0xFFFF0000);
        QSignalSpy appended(s, &TChartSeries::appended);
        QSignalSpy reset(s, &TChartSeries::reset);
        s->AddXY(0, 1);
        s->AddXY(0.5, 2);
        // The spies are read without running the event loop, so the signals have to arrive during
        // AddXY. Their first argument is the index of the new point: 1 for the second.
        QCOMPARE(appended.size(), 2);
        QCOMPARE(appended.at(1).at(0).toInt(), 1);
        QCOMPARE(s->Count(), 2);
        QCOMPARE(s->YValue(1), 2.0);
        m.ClearAll();
        // ClearAll empties the series but keeps the object, so s stays usable; the clearing is
        // announced by one reset.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(s->Count(), 0);
    }

    void seriesDataAsText()
    {
        TChartModel m;
        TChartSeries *pts = m.AddSeries("Points", skPoint, 0xFF0000FF);
        TChartSeries *line = m.AddSeries("Fit", skLine, 0xFF000000);
        pts->AddXY(100, 11, "100");
        pts->AddXY(200, 21, "200");
        line->AddXY(0, 1);
        // The longest series sets the number of rows. Fit has one point, so row 1 ends in two
        // empty cells after 21. Only Points was given labels, so only it gets a Label column.
        QCOMPARE(m.SeriesDataText(),
                 QString("Index,Points Label,Points X,Points Y,Fit X,Fit Y\r\n"
                         "0,100,100,11,0,1\r\n"
                         "1,200,200,21,,\r\n"));
        const QString x = dir.filePath("data.xlsx");
        m.SaveSeriesDataXlsx(x);
        QCOMPARE(Head(x, 2), QByteArray("PK"));
        const QString sheet = XlsxPart(x, "xl/worksheets/sheet1.xml");
        QVERIFY2(sheet.contains("<v>21</v>"), qPrintable(sheet)); // numbers stay numbers
        QVERIFY(XlsxPart(x, "xl/sharedStrings.xml").contains("Points Label"));
    }

    // The chart recorder's export: every series gets its colour and label columns.
    void seriesDataWithColoursAndLabels()
    {
        TChartModel m;
        TChartSeries *sp = m.AddSeries("Setpoint", skFastLine, 0xFFFF0000);
        TChartSeries *me = m.AddSeries("Measure", skFastLine, 0xFF00FF00);
        sp->AddXY(0.5, 40);
        me->AddXY(0.5, 38.25);
        me->AddXY(1, 39);
        TSeriesDataOptions o;
        // With the options on, the columns appear even though no point has a label. Setpoint has
        // no second point, so its four cells in row 1, the colour included, stay empty:
        // "1,,,,,#00FF00". Colours are written without their alpha byte, 0xFFFF0000 as #FF0000.
        o.Labels = o.Colors = true;
        QCOMPARE(m.SeriesDataText(',', o),
                 QString("Index,Setpoint Color,Setpoint Label,Setpoint X,Setpoint Y,Measure Color,Measure Label,Measure X,Measure Y\r\n"
                         "0,#FF0000,,0.5,40,#00FF00,,0.5,38.25\r\n"
                         "1,,,,,#00FF00,,1,39\r\n"));
        // Without options the table is as it always was.
        QVERIFY(m.SeriesDataText().startsWith("Index,Setpoint X,Setpoint Y,Measure X,Measure Y\r\n"));
    }

    // 3D draws each line as a ribbon (more lit pixels), grids follow the axes' flag, and with
    // axis scrolling on, dragging the bottom axis moves its range.
    void view3DGridsAndAxisScrolling()
    {
        TChartModel m;
        m.SetColors(0xFF000000, 0xFFFFFFFF);
        m.SetBottomRange(0, 60);
        m.SetLeftRange(0, 100);
        TChartSeries *s = m.AddSeries("Measure", skFastLine, 0xFF00FF00);
        for (int i = 0; i <= 60; ++i)
            s->AddXY(i, 50 + (i % 10));
        TChartView v;
        v.resize(400, 300);
        v.SetModel(&m);
        // Counts the pixels of the green line. Black fails the green limit and white or grey fails
        // the red one, so background, axes and texts don't count. The refresh comes first so that
        // the picture shows the latest model settings.
        auto litPixels = [&] {
            v.Refresh();
            const QImage img = v.Plot()->toPixmap(400, 300).toImage();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qGreen(img.pixel(x, y)) > 40 && qRed(img.pixel(x, y)) < 40)
                        ++n;
            return n;
        };
        const int flat = litPixels();
        m.SetView3D(true);
        const int ribbon = litPixels();
        // Asking for more than double keeps small differences in line smoothing from passing as a
        // ribbon.
        QVERIFY2(ribbon > flat * 2, qPrintable(QString("%1 vs %2").arg(ribbon).arg(flat)));

        // b is a copy of the axis settings; changing its Grid does nothing to the chart until
        // SetBottomAxis hands it back. The plot is then checked without a Refresh, so the view has
        // to follow the model by itself.
        TChartAxis b = m.BottomAxis();
        b.Grid = false;
        m.SetBottomAxis(b);
        QVERIFY(!v.Plot()->xAxis->grid()->visible());
        QVERIFY(v.Plot()->yAxis->grid()->visible());

        v.SetAxisScrolling(true);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        v.Refresh();
        // Five pixels below the plotting area lies the strip with the bottom axis, so the press
        // lands on the axis and not on the curve. x0 is the pixel of 30, the middle of 0 to 60.
        const int y = v.Plot()->axisRect()->bottom() + 5;
        const int x0 = int(v.Plot()->xAxis->coordToPixel(30));
        QTest::mousePress(v.Plot(), Qt::LeftButton, Qt::NoModifier, QPoint(x0, y));
        QTest::mouseMove(v.Plot(), QPoint(x0 - 60, y));
        QTest::mouseRelease(v.Plot(), Qt::LeftButton, Qt::NoModifier, QPoint(x0 - 60, y));
        // Dragging left brings higher values into view. The widget is 400 pixels wide for 60
        // units, so 60 pixels are worth at least 9 units if the axis keeps up with the mouse; a
        // limit of 1 leaves ample room for margins and drag thresholds.
        QVERIFY2(v.Plot()->xAxis->range().lower > 1, qPrintable(QString::number(v.Plot()->xAxis->range().lower)));
    }

    void editorAppliesOnlyOnOk()
    {
        TChartModel m;
        m.SetBottomRange(0, 60);
        TChartSeries *s = m.AddSeries("Measure", skFastLine, 0xFF00FF00);
        {
            // The inner block destroys this dialog without Apply(). Its edits live only in the
            // widgets, so title and maximum must still have their old values afterwards.
            TChartEditorDialog dlg(&m);
            dlg.edtTitle->setText("Oven");
            dlg.Bottom.Maximum->setValue(30);
            dlg.Series[0].Visible->setChecked(false);
            dlg.cb3D->setChecked(true);
            // Cancelled: nothing changes.
        }
        QCOMPARE(m.Title(), QString());
        QCOMPARE(m.BottomAxis().Maximum, 60.0);
        TChartEditorDialog dlg(&m);
        dlg.edtTitle->setText("Oven");
        dlg.Bottom.Maximum->setValue(30);
        dlg.Left.Grid->setChecked(false);
        dlg.Series[0].Visible->setChecked(false);
        dlg.cb3D->setChecked(true);
        // Called directly, without running the dialog, so no window or user input is needed. All
        // the edits above reach the model in this one step.
        dlg.Apply();
        QCOMPARE(m.Title(), QString("Oven"));
        QCOMPARE(m.BottomAxis().Maximum, 30.0);
        QVERIFY(!m.BottomAxis().Automatic);
        QVERIFY(!m.LeftAxis().Grid);
        QVERIFY(!s->Visible());
        QVERIFY(m.View3D());
    }

    void gridToXlsx()
    {
        // Three columns and two rows: each SetRow below passes three cells.
        TStringGridModel g(3, 2);
        g.SetRow(0, {"#", "Name", "Conc"});
        g.SetRow(1, {"1", "Sample, A", "   48.00000"});
        const QString x = dir.filePath("grid.xlsx");
        g.SaveToXlsx(x, TCsvRange{0, 1});
        QVERIFY(XlsxPart(x, "xl/sharedStrings.xml").contains("Sample, A"));
        // Cell text that reads as a number is stored as one: "   48.00000" loses its blanks and
        // trailing zeros and becomes 48. "Sample, A" stays a string with its comma.
        QVERIFY(XlsxPart(x, "xl/worksheets/sheet1.xml").contains("<v>48</v>"));
        QVERIFY_THROWS_EXCEPTION(EInOutError, g.SaveToXlsx(dir.filePath("no/dir/x.xlsx")));
    }

    void viewAppendsIncrementallyAndFollowsAxes()
    {
        TChartModel m;
        TChartAxis bottom;
        bottom.Title = "Time (min)";
        m.SetBottomAxis(bottom);
        TChartSeries *s = m.AddSeries("Signal", skLine, 0xFFFF0000);
        TChartView v;
        v.resize(400, 300);
        v.SetModel(&m);
        // The model is attached while the series is empty, so the points can reach the graph only
        // through the view's handling of each append. The count is checked without a Refresh.
        for (int i = 0; i < 1000; ++i)
            s->AddXY(i / 60.0, i % 7);
        auto *graph = v.Plot()->graph(0);
        QCOMPARE(graph->dataCount(), 1000);
        QCOMPARE(v.Plot()->xAxis->label(), QString("Time (min)"));
        m.SetBottomRange(0, 2.5);
        QCOMPARE(v.Plot()->xAxis->range().upper, 2.5);
        s->Clear();
        // The same graph object is emptied, not replaced, so the pointer taken earlier still
        // holds.
        QCOMPARE(graph->dataCount(), 0);
    }

    void clickOnAPointReportsItsIndex()
    {
        TChartModel m;
        // Fixed ranges keep the points away from the edges: 100 of 400 and 11 of 40 lie about a
        // quarter of the way in.
        m.SetBottomRange(0, 400);
        m.SetLeftRange(0, 40);
        TChartSeries *pts = m.AddSeries("Points", skPoint, 0xFF0000FF);
        // Added out of x order: the index reported is the order of adding.
        pts->AddXY(300, 31);
        pts->AddXY(100, 11);
        pts->AddXY(200, 21);
        TChartView v;
        v.resize(400, 300);
        v.SetModel(&m);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        v.Refresh();
        QSignalSpy clicked(&v, &TChartView::pointClicked);
        // Cutting to whole pixels puts the click up to one pixel beside the point, so the view has
        // to accept a near hit.
        const QPoint at(int(v.Plot()->xAxis->coordToPixel(100)), int(v.Plot()->yAxis->coordToPixel(11)));
        QTest::mouseClick(v.Plot(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).toInt(), 0);
        // The arguments are series 0 and point 1. The point at x = 100 was added second; counted
        // in order of x it would be 0.
        QCOMPARE(clicked.at(0).at(1).toInt(), 1);
    }

    void pictures()
    {
        TChartModel m;
        m.AddSeries("S", skLine, 0xFF00FF00)->AddXY(1, 1);
        TChartView v;
        v.resize(320, 200);
        v.SetModel(&m);
        // The capitals in "chart.BMP" check that the extension's case doesn't matter. The first
        // bytes prove the format: "BM" opens a bitmap, FF D8 a JPEG.
        const QString bmp = dir.filePath("chart.BMP"), jpg = dir.filePath("chart.jpg");
        v.SaveBitmap(bmp);
        v.SaveJpeg(jpg, 50);
        QCOMPARE(Head(bmp, 2), QByteArray("BM"));
        QCOMPARE(Head(jpg, 2), QByteArray("\xFF\xD8"));
        QVERIFY_THROWS_EXCEPTION(EInOutError, v.SaveBitmap(dir.filePath("missing/chart.bmp")));
    }
};

// The view and the dialog are widgets, so this main creates a full QApplication. The .moc include
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestChart)
#include "tst_chart.moc"
