// The four reports as documents, without painting them: the fixed texts and what fills each
// field, the calibration report's point list (nine texts per point up to the first empty
// "Include", its progress), the coefficient's format by fit type and unit, "R Squared" only
// where the result keeps it, and the series report's figures.

#include "TestSupport.h"

#include "platform/core/ChartModel.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/CalibrationPage.h"
#include "workstation/core/Reports.h"
#include "workstation/core/SeriesAnalysis.h"

#include <QtTest>

namespace {

// Looks a field up by name and gives a marker when the document has none, so a failed comparison
// reads "<missing qrlGain>" instead of the test crashing on a null pointer. Checks that a field is
// absent call Field() directly and expect null.
QString Text(const TReportDocument &d, const char *field)
{
    const TReportText *t = d.Field(QString::fromLatin1(field));
    return t ? t->Text : QStringLiteral("<missing %1>").arg(QString::fromLatin1(field));
}

// A calibration grid with the points (mass, peak height) from row 1.
void FillPoints(TStringGridModel &g, const QList<QPair<double, double>> &points)
{
    // Row 0 is left alone for the headings, so the first point lands in row 1, where FillList is
    // expected to start.
    int row = 1;
    for (const auto &p : points) {
        // Ten texts, column 0 being the row number. "%11.5f" pads to eleven characters, so 100
        // becomes "  100.00000", and asprintf ignores the locale. The area is twice the height so
        // that swapped columns would show. The minute takes a single digit from the row (row 3
        // gives "10:03:00"), so the times are well formed for rows 1 to 9 only.
        g.SetRow(row, {QString::number(row), "YES", "N/A", "N/A", QString::asprintf("%11.5f", p.first),
                       QString::asprintf("%11.5f", p.second), QString::asprintf("%11.5f", p.second * 2), "    0.00000",
                       "    0.00000", QString("14/12/26  10:0%1:00").arg(row)});
        ++row;
    }
}

} // namespace

// Qt Test runs the private slots as tests in the order of their declaration.
// calibrationFigures_data is not a test itself: its name ties it to calibrationFigures, which runs
// once per row it adds.
class TestReportDocs : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before the first test. The C locale keeps decimal points and digits the same on
    // every machine for code that formats with the default locale.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void methodReportOfTheDefaults()
    {
        // The fixed date comes back below as the "Last Modified" text, so nothing here depends on
        // the clock.
        TMethodRec m = DefaultMethod(false, EncodeDateTime(2026, 12, 14, 10, 0, 0));
        m.Method_Name = "Default.msf";
        const TReportDocument d = MethodReport("/data/Methods/Default.msf", m);
        QCOMPARE(Text(d, "qrlFileName"), QString("/data/Methods/Default.msf"));
        QCOMPARE(Text(d, "qrlDefaultName"), QString("Default.msf"));
        QCOMPARE(Text(d, "qrlLastModified"), QString("14/12/2026 10:00:00"));
        QCOMPARE(Text(d, "qrlAARange"), QString("No"));
        QCOMPARE(Text(d, "qrlGain"), QString("1000"));
        QCOMPARE(Text(d, "qrlMode"), QString("Ratio"));
        QCOMPARE(Text(d, "qrlBaseLineCType"), QString("None"));
        QCOMPARE(Text(d, "qrlBaseLineCValue"), QString("1"));
        QCOMPARE(Text(d, "qrlFilterFactor"), QString("1"));
        // Joined so that one comparison covers a whole group and a failure shows all three times.
        // Heat and Cool differ between the two modes (15/120 against 60/200), so a mix-up of those
        // fields would be seen.
        QCOMPARE(Text(d, "qrlDelay") + "/" + Text(d, "qrlHeat") + "/" + Text(d, "qrlCool"), QString("30/15/120"));
        QCOMPARE(Text(d, "qrlDelayR") + "/" + Text(d, "qrlHeatR") + "/" + Text(d, "qrlCoolR"), QString("30/60/200"));
        QCOMPARE(Text(d, "qrlTDelayR"), QString("60"));
        // The middle line holds a single space; it is part of the default text and must survive
        // into the document.
        QCOMPARE(Text(d, "qrlNotes"), QString("This is the Default Orvane Method.\n \nUse this section for your notes."));
        const QStringList texts = d.Texts();
        // The list's contains() matches a whole entry, not part of one, so "Gain:" has to be a
        // text of its own. QVERIFY2 prints the label that was not found.
        for (const char *fixed : {"Method Report", "Method Name:", "Last Modified:", "Allow AutoRange:", "Gain:", "Mode:",
                                  "BaseLine Check Type:", "BaseLine Check Value:", "Filter Factor:", "Continuous Mode",
                                  "Delay:", "Heat:", "Cool:", "Remote Mode", "Transfer Delay:", "Notes"})
            QVERIFY2(texts.contains(fixed), fixed);
        // Bold italic title in the page header; "Printed:" and the page number in the footer.
        QCOMPARE(d.Bands[0].Kind, int(rbPageHeader));
        QVERIFY(d.Bands[0].Texts[0].Font.Bold && d.Bands[0].Texts[0].Font.Italic);
        // Position matters here: the footer has to be the last band, with "Printed:" as its first
        // text and the page number as its second.
        const TReportBand &foot = d.Bands.last();
        QCOMPARE(foot.Kind, int(rbPageFooter));
        QCOMPARE(foot.Texts[0].Text, QString("Printed:"));
        // Only the kind of system text is checked, not a date, as the value would change from run
        // to run. The cast gives QCOMPARE two operands of the same type.
        QCOMPARE(foot.Texts[0].System, int(rsDateTime));
        QCOMPARE(foot.Texts[1].System, int(rsPageNumber));
        QCOMPARE(foot.Texts[1].Align, int(raRight));
        // The other choices of each list.
        m.AutoRange = 0;
        // The stored numbers are choices, not the printed values: gain 0 prints "1", and AutoRange
        // 0, set just above, prints "Yes".
        m.Gain = 0;
        m.Mode = 2;
        m.BaseLine_checkType = 1;
        const TReportDocument e = MethodReport("", m);
        QCOMPARE(Text(e, "qrlAARange") + "," + Text(e, "qrlGain") + "," + Text(e, "qrlMode") + "," + Text(e, "qrlBaseLineCType"),
                 QString("Yes,1,Reference,% Signal"));
    }

    void calibrationPointList()
    {
        // Three filled rows out of 25: row 4 has an empty "Include", which is where the list must
        // stop.
        TStringGridModel g(10, 25);
        FillPoints(g, {{100, 12}, {200, 29}, {300, 52}});
        TCalibrationRpt r;
        r.FillList(g);
        // Three points of nine texts each. The grid's column 0, the row number, is not taken over,
        // so every point starts with its "Include".
        QCOMPARE(r.SomeList.size(), 27);
        QCOMPARE(r.SomeList.mid(0, 9), QStringList({"YES", "N/A", "N/A", "  100.00000", "   12.00000", "   24.00000",
                                                    "    0.00000", "    0.00000", "14/12/26  10:01:00"}));
        QStringList labels;
        QList<int> progress;
        // Each successful call hands out one point and moves Progress on; the call that finds no
        // more points returns false and ends the loop.
        while (r.NeedData(labels))
            progress << r.Progress;
        // Whole percentages, cut off and not rounded: 2 of 3 points is 66.67 and gives 66.
        QCOMPARE(progress, QList<int>({33, 66, 100}));
        QCOMPARE(r.Progress, 100);
        // The document takes the list from the start again: three point lines.
        TCalibrationRec rec;
        rec.F_Type = 1;
        rec.C_Coefficient = 0.0003;
        const TReportDocument d = r.Document("/data/Calibration/Q.cal", rec);
        // NeedData has used up the list by now, so a document that carried on from there would
        // have no point lines at all.
        int points = 0;
        // A point line is known by its first text, "qrlInclude"; other detail bands may have other
        // texts or none, hence the isEmpty() test before Texts[0] is read. Each true adds 1.
        for (const TReportBand &b : d.Bands)
            points += b.Kind == rbDetail && !b.Texts.isEmpty() && b.Texts[0].Name == "qrlInclude";
        QCOMPARE(points, 3);
        // The first point's line is the one found. The list holds the mass as "  100.00000", but
        // the document shows it without the padding, while the two spaces inside the date and time
        // below stay.
        QCOMPARE(Text(d, "qrlMass"), QString("100.00000"));
        QCOMPARE(Text(d, "qrlDateTime"), QString("14/12/26  10:01:00"));

        // A first row without "Include" ends the list at once, even with rows after it.
        TStringGridModel empty(10, 25);
        FillPoints(empty, {{100, 12}, {200, 29}});
        // Row 2 still says "YES", so this tells stopping at the first empty "Include" apart from
        // merely skipping such rows.
        empty.SetCells(CalCol::Include, 1, "");
        TCalibrationRpt none;
        none.FillList(empty);
        QVERIFY(none.SomeList.isEmpty());
        QVERIFY(!none.NeedData(labels));
        // With no points there is nothing to divide by; the progress must read as finished.
        QCOMPARE(none.Progress, 100);
        QVERIFY(!none.Document("", rec).Field("qrlInclude"));
    }

    // The coefficient's label and format, the residual column's title and the unit's text.
    void calibrationFigures_data()
    {
        // The column names and types must agree with the QFETCH lines of calibrationFigures, and
        // each row below gives its values in this order.
        QTest::addColumn<int>("fit");
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("cc");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("ccText");
        QTest::addColumn<QString>("residual");
        QTest::addColumn<QString>("unitText");
        // The quadratic coefficient in pg is tiny: five decimals would leave "0.00030", so it gets
        // ten and no padding.
        QTest::newRow("quadratic pg") << 1 << 0 << 0.0003 << "Curvature" << "0.0003000000" << "Y Residual" << "pg (ng m-³)";
        // The same curve as the row above in ng: the coefficient goes with the inverse square of
        // the mass, so 0.0003 × 1000² = 300, which fits the usual eleven characters with five
        // decimals.
        QTest::newRow("quadratic ng") << 1 << 1 << 300.0 << "Curvature" << "  300.00000" << "Y Residual" << "ng (µg m-³)";
        QTest::newRow("straight pg") << 0 << 0 << 0.99987 << "Correlation Coefficient (R) :" << "    0.99987" << "Res Conc."
                                     << "pg (ng m-³)";
    }
    void calibrationFigures()
    {
        QFETCH(int, fit);
        QFETCH(int, unit);
        QFETCH(double, cc);
        QFETCH(QString, label);
        QFETCH(QString, ccText);
        QFETCH(QString, residual);
        QFETCH(QString, unitText);
        TCalibrationRec rec;
        rec.F_Type = fit;
        rec.M_Unit = unit;
        rec.M_Mode = 1;
        rec.C_Slope = 0.08;
        rec.C_Intercept = 1;
        rec.C_Coefficient = cc;
        rec.C_Rsquared = 1;
        // FillList is not called, so the headings checked below ("Include", "Mass" and the others)
        // must be there even when the report has no points.
        TCalibrationRpt r;
        const TReportDocument d = r.Document("c.cal", rec);
        QCOMPARE(Text(d, "qrlCC"), ccText);
        QCOMPARE(Text(d, "qrlUnit"), unitText);
        QCOMPARE(Text(d, "qrlFitType"), QString(fit ? "Quadratic" : "Least Squares"));
        QCOMPARE(Text(d, "qrlMeasureMode"), QString("Peak Area"));
        // Slope and R squared keep their padding to eleven characters, unlike the texts of a point
        // line.
        QCOMPARE(Text(d, "qrlSlope"), QString("    0.08000"));
        QCOMPARE(Text(d, "qrlR2"), QString("    1.00000"));
        const QStringList texts = d.Texts();
        QVERIFY(texts.contains(label));
        QVERIFY(texts.contains(residual));
        for (const char *fixed : {"Calibration Report", "General Details", "Fit Type :", "Measurement Mode :", "Mass Unit :",
                                  "Slope :", "Y Intercept :", "R Squared :", "Definition of Standards", "Include",
                                  "Temp(°C)", "Volume(µl)", "Mass", "Pk Ht", "Pk Area", "Res %", "Date/Time"})
            QVERIFY2(texts.contains(fixed), fixed);
        // The chart: "Calibration", "Mass" and "Signal", no legend.
        QCOMPARE(r.Chart->Title(), QString("Calibration"));
        // No chart has been copied in this test, so these titles and the step come from the report
        // itself.
        QCOMPARE(r.Chart->BottomAxis().Title, QString("Mass"));
        QCOMPARE(r.Chart->LeftAxis().Title, QString("Signal"));
        QCOMPARE(r.Chart->LeftAxis().Increment, 500.0);
        QVERIFY(!r.Chart->LegendVisible());
    }

    // The chart's points (marked with their masses) and fit are copied into the report's.
    void calibrationChartCopy()
    {
        TChartModel chart;
        TChartSeries *points = chart.AddSeries("PointSeries1", skPoint, 0xFF000000);
        TChartSeries *line = chart.AddSeries("LineSeries1", skLine, 0xFF000000);
        // The line gets other x values than the points (0, 150, 300 against 100, 200, 300), so a
        // copy that mixed up the two series would fail below.
        points->SetData({100, 200, 300}, {12, 29, 52});
        line->SetData({0, 150, 300}, {1, 20, 52});
        // Both ranges end 5 % above the largest value: 300 × 1.05 = 315 and 52 × 1.05 = 54.6.
        chart.SetBottomRange(0, 315);
        chart.SetLeftRange(0, 54.6);
        TCalibrationRpt r;
        r.CopySeries(chart);
        // The page's ranges (room above the largest standard for its mark), the report's titles
        // and label step.
        QVERIFY(!r.Chart->LeftAxis().Automatic);
        QCOMPARE(r.Chart->LeftAxis().Maximum, 54.6);
        QCOMPARE(r.Chart->LeftAxis().Minimum, 0.0);
        QCOMPARE(r.Chart->BottomAxis().Maximum, 315.0);
        QCOMPARE(r.Chart->LeftAxis().Title, QString("Signal"));
        QCOMPARE(r.Chart->LeftAxis().Increment, 500.0);
        QCOMPARE(r.Chart->BottomAxis().Title, QString("Mass"));
        QCOMPARE(r.rptPointSeries->YValues(), QVector<double>({12, 29, 52}));
        // Labels count from 0, so this is the third point; its mark is the mass 300, not the peak
        // height 52.
        QCOMPARE(r.rptPointSeries->Label(2), QString("300"));
        QVERIFY(r.rptPointSeries->ShowMarks());
        QCOMPARE(r.rptLineSeries->XValues(), QVector<double>({0, 150, 300}));
    }

    void resultDetailsFields()
    {
        TResultDetailsRpt r;
        r.Fields.Name = "River";
        r.Fields.Rsquared = "0.99974";
        // The lines are joined with a line break between them and none after the last.
        r.Fields.Memo = QStringList{"first note", "second"};
        r.CoefficientLabel = "Curvature:";
        TReportDocument d = r.Document("/data/Results/River.res");
        QCOMPARE(Text(d, "qrlName"), QString("River"));
        QCOMPARE(Text(d, "qrlFileName"), QString("/data/Results/River.res"));
        QCOMPARE(Text(d, "qrmNotes"), QString("first note\nsecond"));
        QCOMPARE(Text(d, "qrlR2"), QString("0.99974"));
        QStringList texts = d.Texts();
        for (const char *fixed : {"Result Details Report", "Name:", "ID:", "Type :", "Method :", "Time (min) :",
                                  "Flow Rate (L):", "Temperature (°C) :", "Sample Volume:", "Unit :", "# Runs:",
                                  "Peak Ht :", "Peak Area:", "Baseline:", "Signal :", "Mass:", "Concentration:", "Blank:",
                                  "Flag:", "Date/Time:", "Slope :", "Y Intercept :", "Curvature:", "R Squared :",
                                  "Fit Type :", "Measurement Mode :", "Notes", "Filename :"})
            QVERIFY2(texts.contains(fixed), fixed);
        // "Filename :" is in the page footer, on every page.
        bool inFooter = false;
        // Looks through every band, because "Filename :" elsewhere would satisfy the check of the
        // texts above but not this one.
        for (const TReportBand &b : d.Bands)
            for (const TReportText &t : b.Texts)
                inFooter |= b.Kind == rbPageFooter && t.Text == "Filename :";
        QVERIFY(inFooter);
        // The older layout keeps no R squared: neither label nor field.
        r.RSquaredVisible = false;
        // The same report object is used again: the setting is read when Document is called, so
        // the first document had the R squared and this one has not.
        d = r.Document("old.res");
        QVERIFY(!d.Texts().contains("R Squared :"));
        QVERIFY(!d.Field("qrlR2"));
    }

    void seriesReportFields()
    {
        TSeriesReport s;
        s.Name = "Stack";
        // The figures arrive as finished texts with their units, and the document shows them as
        // they are.
        s.Result = "31.023 ng/m³";
        s.CorrectedVolume = "48.351 (l)";
        s.Tube1Result = "1000.000 (pg)";
        // The tabs separate the columns of a run line (150 - 20 = 130). The total is not the sum
        // of the one run given, which shows that the document does not calculate it.
        s.Tube1Lines = {"Run 1:\t150.000\t - 20\t = 130.000", "", "First Tube Total = 1000.000 (pg)"};
        s.Tube2Lines = {"", "Second Tube Total = 500.000 (pg)"};
        s.TotalHg = "Total Hg = 1500.000 (pg)";
        s.Notes = {"windy"};
        s.CalibrationUnit = "(pg)";
        const TReportDocument d = SeriesReportDocument(s);
        QCOMPARE(Text(d, "qrlName"), QString("Stack"));
        QCOMPARE(Text(d, "qrlResult"), QString("31.023 ng/m³"));
        QCOMPARE(Text(d, "qrlCvolume"), QString("48.351 (l)"));
        QCOMPARE(Text(d, "qrlTube1Res"), QString("1000.000 (pg)"));
        QCOMPARE(Text(d, "qrlCalUnit"), QString("(pg)"));
        QCOMPARE(Text(d, "qrlTotalHg"), QString("Total Hg = 1500.000 (pg)"));
        // Field can be used without a null check here: had it been missing, the comparison above
        // would already have left the test.
        QVERIFY(d.Field("qrlTotalHg")->Font.Bold);
        QCOMPARE(d.Bands[0].Texts[0].Text, QString("Zel Series Sampling Report"));
        QVERIFY(d.Bands[0].Texts[0].Font.Bold && d.Bands[0].Texts[0].Font.Underline);
        const QStringList texts = d.Texts();
        // The note, the run line and the tube total are each looked up as a whole entry, tabs
        // included, so they must not be merged into one text.
        for (const char *fixed : {"Name", "Result:", "Sample Date/Time", "Sampling Information", "Measured Sample Volume:",
                                  "Corrected Sample Volume:", "Average Temperature:", "Reference Temperature:",
                                  "Actual Atmospheric Pressure:", "Reference Atmospheric Pressure:",
                                  "Average Sampling Flow Rate:", "Calculations", "Calibration Equation:",
                                  "First Tube Blank Subtracted Result:", "Second Tube Blank Subtracted Result:", "ID",
                                  "Blank (pg)", "# Runs", "Notes:", "windy", "Run 1:\t150.000\t - 20\t = 130.000",
                                  "Second Tube Total = 500.000 (pg)"})
            QVERIFY2(texts.contains(fixed), fixed);
    }
};

// No widgets or windows are made, so the test runs without a GUI application. The moc file is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestReportDocs)
#include "tst_reportdocs.moc"
