#include "platform/core/ChartModel.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StringGridModel.h"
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
    QProcess p;
    p.start("/usr/bin/python3", {"-c", "import sys,zipfile;sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())",
                                 file, member});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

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
    void init() { QLocale::setDefault(QLocale::c()); }

    void seriesReportAppendsAndResets()
    {
        TChartModel m;
        TChartSeries *s = m.AddSeries("Signal", skLine, 0xFFFF0000);
        QSignalSpy appended(s, &TChartSeries::appended);
        QSignalSpy reset(s, &TChartSeries::reset);
        s->AddXY(0, 1);
        s->AddXY(0.5, 2);
        QCOMPARE(appended.size(), 2);
        QCOMPARE(appended.at(1).at(0).toInt(), 1);
        QCOMPARE(s->Count(), 2);
        QCOMPARE(s->YValue(1), 2.0);
        m.ClearAll();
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

    void gridToXlsx()
    {
        TStringGridModel g(3, 2);
        g.SetRow(0, {"#", "Name", "Conc"});
        g.SetRow(1, {"1", "Sample, A", "   48.00000"});
        const QString x = dir.filePath("grid.xlsx");
        g.SaveToXlsx(x, TCsvRange{0, 1});
        QVERIFY(XlsxPart(x, "xl/sharedStrings.xml").contains("Sample, A"));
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
        for (int i = 0; i < 1000; ++i)
            s->AddXY(i / 60.0, i % 7);
        auto *graph = v.Plot()->graph(0);
        QCOMPARE(graph->dataCount(), 1000);
        QCOMPARE(v.Plot()->xAxis->label(), QString("Time (min)"));
        m.SetBottomRange(0, 2.5);
        QCOMPARE(v.Plot()->xAxis->range().upper, 2.5);
        s->Clear();
        QCOMPARE(graph->dataCount(), 0);
    }

    void clickOnAPointReportsItsIndex()
    {
        TChartModel m;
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
        const QPoint at(int(v.Plot()->xAxis->coordToPixel(100)), int(v.Plot()->yAxis->coordToPixel(11)));
        QTest::mouseClick(v.Plot(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).toInt(), 0);
        QCOMPARE(clicked.at(0).at(1).toInt(), 1);
    }

    void pictures()
    {
        TChartModel m;
        m.AddSeries("S", skLine, 0xFF00FF00)->AddXY(1, 1);
        TChartView v;
        v.resize(320, 200);
        v.SetModel(&m);
        const QString bmp = dir.filePath("chart.BMP"), jpg = dir.filePath("chart.jpg");
        v.SaveBitmap(bmp);
        v.SaveJpeg(jpg, 50);
        QCOMPARE(Head(bmp, 2), QByteArray("BM"));
        QCOMPARE(Head(jpg, 2), QByteArray("\xFF\xD8"));
        QVERIFY_THROWS_EXCEPTION(EInOutError, v.SaveBitmap(dir.filePath("missing/chart.bmp")));
    }
};

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
