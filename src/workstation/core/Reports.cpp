/*
 * Turns records, grids and prepared texts into TReportDocument values: lists of bands whose texts,
 * rules and charts sit at fixed positions in millimetres. The small helpers at the top build the
 * recurring bands (page header, heading, label with value), and each report adds its bands in
 * printing order, ending with the shared "Printed:" footer. The method and series reports are
 * plain functions of their input. The calibration and result details reports are objects with a
 * chart of their own, so their data must be copied in before Document is called. Each band is
 * filled completely before the next AddBand, which keeps the returned references from being used
 * after the document's list has grown.
 */
#include "workstation/core/Reports.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Formatting.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/CalibrationPage.h"
#include "workstation/core/SeriesAnalysis.h"

namespace {

// The reports' type faces and sizes.
TReportFont Body()
{
    return TReportFont{};
}
TReportFont Bold(double size = 10)
{
    TReportFont f;
    f.PointSize = size;
    f.Bold = true;
    return f;
}
TReportFont BoldItalic(double size = 10)
{
    TReportFont f = Bold(size);
    f.Italic = true;
    return f;
}
TReportFont Small()
{
    TReportFont f;
    f.PointSize = 8;
    return f;
}

// In this format "mm" is the month and "nn" the minutes, so 5 March at 14:07:09 prints its time as
// 14:07:09 and its day and month as 05/03.
const QString ShortDateLongTime = QStringLiteral("dd/mm/yyyy hh:nn:ss");

// Gives the text for a stored index, or the bare number when the index is outside the list. With
// {"Yes", "No"}, index 1 gives "No" and index 7 gives "7", so an odd value in a record shows on
// the page instead of reading past the list.
QString Pick(const QStringList &texts, int index)
{
    return index >= 0 && index < texts.size() ? texts[index] : QString::number(index);
}

// The page header: the report's name (bold italic), the file below it, a rule.
TReportBand &TitledHeader(TReportDocument &doc, const QString &title, const QString &fileName)
{
    // The three parts are stacked from the top: title at 0, file name at 9, rule at 15. The rest
    // of the 19 mm is the gap above the first band of the page.
    TReportBand &b = doc.AddBand(rbPageHeader, 19);
    b.AddText(title, 0, 0, BoldItalic(16));
    b.AddField(QStringLiteral("qrlFileName"), fileName, 0, 9, Small());
    b.Rules << TReportRule{0, 15, 0, 0.4};
    return b;
}

// A bold heading, kept with the line under it.
void Heading(TReportDocument &doc, TReportBandKind kind, const QString &text, double height = 9)
{
    TReportBand &b = doc.AddBand(kind, height);
    // The text is placed from the band's lower edge, so a larger height only adds space above the
    // heading: 9 puts it 2.5 mm down, 11 puts it 4.5 mm down and 12 puts it 5.5 mm down.
    b.AddText(text, 0, height - 6.5, Bold(11));
    b.KeepWithNext = true;
}

// "Label:" and its field on one line.
TReportBand &Row(TReportDocument &doc, TReportBandKind kind, const QString &label, const QString &name,
                 const QString &value, double valueLeft = 62)
{
    TReportBand &b = doc.AddBand(kind, 6);
    // The label ends 2 mm short of the value: 60 mm wide with the default column at 62, 68 mm wide
    // with the column at 70.
    b.AddText(label, 0, 0, Body()).Width = valueLeft - 2;
    b.AddField(name, value, valueLeft, 0, Body());
    return b;
}

} // namespace

// Without a band this adds a page footer of its own, 8 mm high. With one, it writes into the
// lowest 5 mm of that band, so the caller must keep that strip and the rule just above it free.
void AddPrintedFooter(TReportDocument &doc, TReportBand *band)
{
    TReportBand &b = band ? *band : doc.AddBand(rbPageFooter, 8);
    // Measured from the bottom so that both uses share one layout: an 8 mm band gets the line at 3
    // and the rule at 2, a 13 mm band gets them at 8 and 7.
    const double top = b.Height - 5;
    b.Rules << TReportRule{0, top - 1, 0, 0.3};
    // This text is given all its settings before the second AddText, because a reference into the
    // band's texts need not survive another append. Its width of 120 ends exactly where the page
    // number's text begins.
    TReportText &printed = b.AddText(QStringLiteral("Printed:"), 0, top, Small());
    printed.System = rsDateTime;
    printed.Width = 120;
    TReportText &page = b.AddText(QString(), 120, top, Small());
    page.System = rsPageNumber;
    page.Align = raRight;
}

// ------------------------------------------------------------------------------------------
// Method report

TReportDocument MethodReport(const QString &fileName, const TMethodRec &m)
{
    TReportDocument doc;
    doc.Title = QStringLiteral("Method Report");
    TitledHeader(doc, QStringLiteral("Method Report"), fileName);
    Row(doc, rbDetail, QStringLiteral("Method Name:"), QStringLiteral("qrlDefaultName"), m.Method_Name);
    Row(doc, rbDetail, QStringLiteral("Last Modified:"), QStringLiteral("qrlLastModified"),
        FormatDateTime(ShortDateLongTime, m.Last_Mod));
    // The stored value is a position in this list, not a truth value: 0 prints "Yes" and 1 prints
    // "No".
    Row(doc, rbDetail, QStringLiteral("Allow AutoRange:"), QStringLiteral("qrlAARange"),
        Pick({QStringLiteral("Yes"), QStringLiteral("No")}, m.AutoRange));
    // The record keeps the gain as a decade index 0..3, so a stored 2 prints "100".
    Row(doc, rbDetail, QStringLiteral("Gain:"), QStringLiteral("qrlGain"),
        Pick({QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("1000")}, m.Gain));
    Row(doc, rbDetail, QStringLiteral("Mode:"), QStringLiteral("qrlMode"),
        Pick({QStringLiteral("Emission"), QStringLiteral("Ratio"), QStringLiteral("Reference")}, m.Mode));
    Row(doc, rbDetail, QStringLiteral("BaseLine Check Type:"), QStringLiteral("qrlBaseLineCType"),
        Pick({QStringLiteral("None"), QStringLiteral("% Signal"), QStringLiteral("Units")}, m.BaseLine_checkType));
    Row(doc, rbDetail, QStringLiteral("BaseLine Check Value:"), QStringLiteral("qrlBaseLineCValue"),
        QString::number(m.BaseLine_checkValue));
    Row(doc, rbDetail, QStringLiteral("Filter Factor:"), QStringLiteral("qrlFilterFactor"), QString::number(m.Filter_F));
    Heading(doc, rbDetail, QStringLiteral("Continuous Mode"), 11);
    Row(doc, rbDetail, QStringLiteral("Delay:"), QStringLiteral("qrlDelay"), QString::number(m.C_mode.Delay));
    Row(doc, rbDetail, QStringLiteral("Heat:"), QStringLiteral("qrlHeat"), QString::number(m.C_mode.Heat));
    Row(doc, rbDetail, QStringLiteral("Cool:"), QStringLiteral("qrlCool"), QString::number(m.C_mode.Cool));
    Heading(doc, rbDetail, QStringLiteral("Remote Mode"), 11);
    Row(doc, rbDetail, QStringLiteral("Delay:"), QStringLiteral("qrlDelayR"), QString::number(m.R_mode.Delay));
    Row(doc, rbDetail, QStringLiteral("Heat:"), QStringLiteral("qrlHeatR"), QString::number(m.R_mode.Heat));
    Row(doc, rbDetail, QStringLiteral("Cool:"), QStringLiteral("qrlCoolR"), QString::number(m.R_mode.Cool));
    Row(doc, rbDetail, QStringLiteral("Transfer Delay:"), QStringLiteral("qrlTDelayR"), QString::number(m.R_mode.TDelay));
    Heading(doc, rbDetail, QStringLiteral("Notes"), 11);
    // The record keeps its lines separated by CR LF.
    QString notes = m.Notes;
    // The pairs must go first. "a", CR, LF, "b" becomes two lines this way; replacing the single
    // CR first would turn the pair into two line feeds and print an empty line between them. The
    // second replacement then catches any CR that stood alone.
    notes.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    TReportBand &n = doc.AddBand(rbDetail, 6);
    n.AddField(QStringLiteral("qrlNotes"), notes, 0, 0, Body()).WordWrap = true;
    AddPrintedFooter(doc);
    return doc;
}

// ------------------------------------------------------------------------------------------
// Calibration report

namespace {

// The columns of a point line: left edge and width (mm); numbers are right-aligned.
struct TCalColumn
{
    double Left, Width;
    TReportAlign Align;
    const char *Name;
};
// The order is that of the grid columns from Include to DateTime, which FillList copies and
// Document matches by index along with the titles. Neighbours are 1 mm apart, except for 3 mm
// before the last column: there a right-aligned number ending at 149 meets a left-aligned date
// starting at 152.
const TCalColumn CalColumns[9] = {
    {0, 13, raLeft, "qrlInclude"},    {14, 16, raRight, "qrlTemperature"}, {31, 19, raRight, "qrlVolume"},
    {51, 19, raRight, "qrlMass"},     {71, 19, raRight, "qrlPkht"},        {91, 19, raRight, "qrlPkArea"},
    {111, 18, raRight, "qrlRes"},     {130, 19, raRight, "qrlResConc"},    {152, 28, raLeft, "qrlDateTime"}};

} // namespace

// Builds an empty chart with fixed titles and two series. CopySeries later fills the series and
// changes only the ranges of the axes, so the titles and the increment set here stay.
TCalibrationRpt::TCalibrationRpt() : Chart(QSharedPointer<TChartModel>::create())
{
    Chart->SetTitle(QStringLiteral("Calibration"));
    Chart->SetLegendVisible(false);
    Chart->SetView3D(false);
    TChartAxis bottom;
    bottom.Title = QStringLiteral("Mass");
    Chart->SetBottomAxis(bottom);
    TChartAxis left;
    left.Title = QStringLiteral("Signal");
    left.Increment = 500;
    left.IncrementAtLeast = true;
    Chart->SetLeftAxis(left);
    rptPointSeries = Chart->AddSeries(QStringLiteral("rptPointSeries"), skPoint, 0xFFFF0000u);
    rptPointSeries->SetShowMarks(true);
    rptLineSeries = Chart->AddSeries(QStringLiteral("rptLineSeries"), skLine, 0xFF0000FFu);
}

// Copies the calibration page's chart by position: series 0 holds the points, series 1 the fitted
// line. A series the source lacks is skipped, and the report's own series then keeps whatever it
// held before.
void TCalibrationRpt::CopySeries(const TChartModel &calibrationChart)
{
    if (calibrationChart.SeriesCount() > 0) {
        const TChartSeries *points = calibrationChart.Series(0);
        // One mark per point, in the same order as the X values, so each standard is labelled with
        // its mass.
        QStringList marks;
        for (double x : points->XValues())
            marks << FloatToStr(x);
        rptPointSeries->SetData(points->XValues(), points->YValues(), marks);
    }
    if (calibrationChart.SeriesCount() > 1)
        rptLineSeries->SetData(calibrationChart.Series(1)->XValues(), calibrationChart.Series(1)->YValues());
    // The page's ranges too (from 0, room above the largest standard): fitted to the data
    // alone, the largest standard would sit on the frame with its mass cut off.
    const auto range = [](TChartAxis axis, const TChartAxis &from) {
        // The axis arrives by value as the report's own, and just these three members are taken
        // from the page's axis before the copy is returned.
        axis.Automatic = from.Automatic;
        axis.Minimum = from.Minimum;
        axis.Maximum = from.Maximum;
        return axis;
    };
    Chart->SetBottomAxis(range(Chart->BottomAxis(), calibrationChart.BottomAxis()));
    Chart->SetLeftAxis(range(Chart->LeftAxis(), calibrationChart.LeftAxis()));
}

// Flattens the grid into one list, row after row, for NeedData to read back nine texts at a time.
// The columns from Include to DateTime must therefore stay nine; one more or fewer would shift
// every row after the first. With nine, the texts of grid row 3 start at index 18.
void TCalibrationRpt::FillList(const TStringGridModel &grid)
{
    SomeList.clear();
    // Row 0 holds the column titles, so the points start at 1.
    for (int row = 1; row < grid.RowCount(); ++row) {
        // An empty Include cell ends the list of standards. Rows below it are left out even if
        // they are filled.
        if (grid.Cells(CalCol::Include, row).isEmpty())
            break;
        for (int col = CalCol::Include; col <= CalCol::DateTime; ++col)
            SomeList << grid.Cells(col, row);
    }
}

// Hands out the next row's nine texts and moves CurrentIndex past them; false, with labels empty,
// once the list is used up. The caller sets CurrentIndex to 0 before the first call.
bool TCalibrationRpt::NeedData(QStringList &labels)
{
    labels.clear();
    // This also catches an empty list, where 0 >= 0 holds, and so keeps the division further down
    // from having a size of 0.
    if (CurrentIndex >= SomeList.size()) {
        Progress = 100;
        return false;
    }
    // value(i) gives an empty text past the end of the list, so labels has nine entries even for a
    // short last row, and Document can index all nine.
    for (int i = CurrentIndex; i < CurrentIndex + 9; ++i)
        labels << SomeList.value(i);
    // The share done counts the row being returned, in whole percent rounded down. Three rows are
    // 27 texts: the calls give 900 / 27 = 33, then 1800 / 27 = 66, then 100.
    Progress = int((CurrentIndex + 9) * 100 / SomeList.size());
    CurrentIndex += 9;
    return true;
}

// Lays out the fit's details from rec, the standards from the list FillList made, and the chart as
// CopySeries left it. FillList and CopySeries must therefore run first, or the table and the chart
// show old data or none.
TReportDocument TCalibrationRpt::Document(const QString &fileName, const TCalibrationRec &rec)
{
    TReportDocument doc;
    doc.Title = QStringLiteral("Calibration Report");
    TitledHeader(doc, QStringLiteral("Calibration Report"), fileName);
    // Decides the label of the coefficient ("Curvature" or the correlation), its decimals and the
    // title of the eighth column. Ten decimals matter for pg: a curvature of 0.0000012345 would
    // print as 0.00000 with five. A fit type other than 0 or 1 is laid out like a straight line
    // and shown as its number.
    const bool quadratic = rec.F_Type == 1;
    Heading(doc, rbTitle, QStringLiteral("General Details"));
    Row(doc, rbTitle, QStringLiteral("Fit Type :"), QStringLiteral("qrlFitType"),
        Pick({QStringLiteral("Least Squares"), QStringLiteral("Quadratic")}, rec.F_Type));
    Row(doc, rbTitle, QStringLiteral("Measurement Mode :"), QStringLiteral("qrlMeasureMode"),
        Pick({QStringLiteral("Peak Height"), QStringLiteral("Peak Area")}, rec.M_Mode));
    Row(doc, rbTitle, QStringLiteral("Mass Unit :"), QStringLiteral("qrlUnit"),
        Pick({QStringLiteral("pg (ng m-³)"), QStringLiteral("ng (µg m-³)")}, rec.M_Unit));
    // The format pads to 11 characters, so 1.5 becomes four spaces and "1.50000". The padding is
    // kept in this field, unlike in the table below, where texts are trimmed.
    Row(doc, rbTitle, QStringLiteral("Slope :"), QStringLiteral("qrlSlope"), Format(QStringLiteral("%11.5f"), {rec.C_Slope}));
    Row(doc, rbTitle, QStringLiteral("Y Intercept :"), QStringLiteral("qrlYintercept"),
        Format(QStringLiteral("%11.5f"), {rec.C_Intercept}));
    // A quadratic's x² coefficient in pg is small: ten decimals.
    Row(doc, rbTitle, quadratic ? QStringLiteral("Curvature") : QStringLiteral("Correlation Coefficient (R) :"),
        QStringLiteral("qrlCC"),
        Format(quadratic && rec.M_Unit == 0 ? QStringLiteral("%11.10f") : QStringLiteral("%11.5f"), {rec.C_Coefficient}));
    Row(doc, rbTitle, QStringLiteral("R Squared :"), QStringLiteral("qrlR2"), Format(QStringLiteral("%11.5f"), {rec.C_Rsquared}));
    Heading(doc, rbTitle, QStringLiteral("Definition of Standards"), 11);

    // Nine titles, one for each entry of CalColumns; the loop below pairs them by index.
    const QStringList titles = {QStringLiteral("Include"),  QStringLiteral("Temp(°C)"), QStringLiteral("Volume(µl)"),
                                QStringLiteral("Mass"),     QStringLiteral("Pk Ht"),    QStringLiteral("Pk Area"),
                                QStringLiteral("Res %"),
                                quadratic ? QStringLiteral("Y Residual") : QStringLiteral("Res Conc."),
                                QStringLiteral("Date/Time")};
    TReportBand &head = doc.AddBand(rbColumnHeader, 7);
    TReportFont headFont = BoldItalic(8);
    for (int i = 0; i < 9; ++i) {
        TReportText &t = head.AddText(titles[i], CalColumns[i].Left, 0.5, headFont);
        t.Width = CalColumns[i].Width;
        t.Align = CalColumns[i].Align;
    }
    head.Rules << TReportRule{0, 6, 0, 0.3};

    // Rewinds the reader, so that calling Document again prints the whole table and not an empty
    // one.
    CurrentIndex = 0;
    QStringList labels;
    while (NeedData(labels)) {
        TReportBand &b = doc.AddBand(rbDetail, 5);
        for (int i = 0; i < 9; ++i) {
            // Trimmed because blanks around a cell's text would push right-aligned numbers out of
            // line. The field names repeat from row to row, so a name such as "qrlMass" identifies
            // a column here and not a single field.
            TReportText &t = b.AddField(QString::fromLatin1(CalColumns[i].Name), labels[i].trimmed(), CalColumns[i].Left, 0.5, Small());
            t.Width = CalColumns[i].Width;
            t.Align = CalColumns[i].Align;
        }
    }

    TReportBand &summary = doc.AddBand(rbSummary, 105);
    // The document shares the chart object instead of receiving a snapshot: it stays alive after
    // this report object is gone, but a later CopySeries would also show in a document built
    // earlier.
    summary.Charts << TReportChart{Chart, 0, 5, 0, 100};
    AddPrintedFooter(doc);
    return doc;
}

// Collects the page's current fit in the form the calibration report reads. The measurement mode
// comes in as an argument, 0 for peak height and 1 for peak area in the report's wording. Members
// not set here keep their defaults.
TCalibrationRec CalibrationRecord(const TCalibrationPage &page, int measureModeIndex)
{
    TCalibrationRec rec;
    rec.NumberOfPoints = page.IncludedCount();
    rec.C_Slope = page.Slope();
    rec.C_Intercept = page.Intercept();
    // For a quadratic fit the report prints this same member as the curvature.
    rec.C_Coefficient = page.CC();
    rec.C_Rsquared = page.R2();
    rec.M_Unit = page.MassUnitIndex();
    rec.M_Mode = measureModeIndex;
    // The same coding as in Document: 1 for a quadratic and 0 for every other fit.
    rec.F_Type = page.FitType() == cfQuadratic ? 1 : 0;
    return rec;
}

// ------------------------------------------------------------------------------------------
// Result details report

TResultDetailsRpt::TResultDetailsRpt() : Chart(QSharedPointer<TChartModel>::create())
{
    // No titles or axes are set here, since CopyChart takes them whole from the trace.
    Chart->SetLegendVisible(false);
    Chart->SetView3D(false);
    Chart->SetColors(0xFFFFFFFFu, 0xFF000000u);
    rptLineSeries = Chart->AddSeries(QStringLiteral("rptLineSeries"), skLine, 0xFFFF0000u);
}

// Makes the report's chart look like the displayed trace: title, complete axes, line colour and
// points. Just the first series is taken. If the trace has none, the title and axes still change
// but the line keeps its earlier points.
void TResultDetailsRpt::CopyChart(const TChartModel &trace)
{
    Chart->SetTitle(trace.Title());
    Chart->SetBottomAxis(trace.BottomAxis());
    Chart->SetLeftAxis(trace.LeftAxis());
    if (trace.SeriesCount() > 0) {
        rptLineSeries->SetColor(trace.Series(0)->Color());
        rptLineSeries->SetData(trace.Series(0)->XValues(), trace.Series(0)->YValues());
    }
}

// Prints Fields as they stand, without converting or checking them. Fields, CoefficientLabel and
// RSquaredVisible must be set, and CopyChart called, beforehand.
TReportDocument TResultDetailsRpt::Document(const QString &fileName) const
{
    TReportDocument doc;
    doc.Title = QStringLiteral("Result Details Report");
    TReportBand &header = doc.AddBand(rbPageHeader, 14);
    header.AddText(QStringLiteral("Result Details Report"), 0, 0, BoldItalic(16));
    header.Rules << TReportRule{0, 10, 0, 0.4};

    // Two columns of "label value": the sample on the left, its result on the right.
    const TResultDetails::TFields &f = Fields;
    struct TPair
    {
        // The caption, the name of the field and its text. A pair with an empty Label stands for
        // an empty place.
        QString Label, Name, Value;
    };
    const double labelWidth = 50; // "Correlation Coefficient (R):" on one line
    auto twoColumns = [&doc, labelWidth](const QList<TPair> &left, const QList<TPair> &right) {
        // Runs to the longer list, so the columns may differ in length. The sample has ten entries
        // and the result nine, which leaves "# Runs:" alone on the tenth line.
        for (int i = 0; i < std::max(left.size(), right.size()); ++i) {
            TReportBand &b = doc.AddBand(rbTitle, 6);
            auto put = [&b, labelWidth](const TPair &p, double x) {
                // Skips this half of the line but keeps the band, so the entries below stay on
                // their lines.
                if (p.Label.isEmpty())
                    return;
                b.AddText(p.Label, x, 0, Body()).Width = labelWidth;
                // On the left the value covers 51 to 91, clear of the right-hand column at 100.
                b.AddField(p.Name, p.Value, x + labelWidth + 1, 0, Body()).Width = 40;
            };
            if (i < left.size())
                put(left[i], 0);
            if (i < right.size())
                put(right[i], 100);
        }
    };
    twoColumns({{QStringLiteral("Name:"), QStringLiteral("qrlName"), f.Name},
                {QStringLiteral("ID:"), QStringLiteral("qrlID"), f.ID},
                {QStringLiteral("Type :"), QStringLiteral("qrlType"), f.Type},
                {QStringLiteral("Method :"), QStringLiteral("qrlMethod"), f.Method},
                {QStringLiteral("Time (min) :"), QStringLiteral("qrlTime"), f.Time},
                {QStringLiteral("Flow Rate (L):"), QStringLiteral("qrlFlowRate"), f.FlowRate},
                {QStringLiteral("Temperature (°C) :"), QStringLiteral("qrlTemp"), f.Temperature},
                {QStringLiteral("Sample Volume:"), QStringLiteral("qrlSampleVol"), f.Volume},
                {QStringLiteral("Unit :"), QStringLiteral("qrlUnit"), f.Unit},
                {QStringLiteral("# Runs:"), QStringLiteral("qrlRuns"), f.Repeat}},
               {{QStringLiteral("Peak Ht :"), QStringLiteral("qrlPeakHt"), f.PkHt},
                {QStringLiteral("Peak Area:"), QStringLiteral("qrlArea"), f.PkArea},
                {QStringLiteral("Baseline:"), QStringLiteral("qrlBaseline"), f.Baseline},
                {QStringLiteral("Signal :"), QStringLiteral("qrlSignal"), f.Signal},
                {QStringLiteral("Mass:"), QStringLiteral("qrlMass"), f.Mass},
                {QStringLiteral("Concentration:"), QStringLiteral("qrlConc"), f.Concentration},
                {QStringLiteral("Blank:"), QStringLiteral("qrlBlank"), f.Blank},
                {QStringLiteral("Flag:"), QStringLiteral("qrlFlag"), f.Flag},
                {QStringLiteral("Date/Time:"), QStringLiteral("qrlDateTime"), f.DateTime}});
    doc.AddBand(rbTitle, 4).Rules << TReportRule{0, 2, 0, 0.2};
    // The calibration the result was computed with; R squared only where the file keeps it.
    const TPair r2 = RSquaredVisible ? TPair{QStringLiteral("R Squared :"), QStringLiteral("qrlR2"), f.Rsquared} : TPair{};
    // r2 is passed even when it is empty: it holds the place beside the slope, so the fit type
    // stays beside the intercept and the measurement mode beside the coefficient whether or not R
    // squared is shown.
    twoColumns({{QStringLiteral("Slope :"), QStringLiteral("qrlSlope"), f.Slope},
                {QStringLiteral("Y Intercept :"), QStringLiteral("qrlYintercept"), f.Intercept},
                {CoefficientLabel, QStringLiteral("qrlCC"), f.CC}},
               {r2,
                {QStringLiteral("Fit Type :"), QStringLiteral("qrlFitType"), f.FitType},
                {QStringLiteral("Measurement Mode :"), QStringLiteral("qrlMeasureMode"), f.MeasureMode}});

    Heading(doc, rbDetail, QStringLiteral("Notes"), 11);
    TReportBand &notes = doc.AddBand(rbDetail, 6);
    notes.AddField(QStringLiteral("qrmNotes"), f.Memo.join(QLatin1Char('\n')), 0, 0, Body()).WordWrap = true;

    TReportBand &summary = doc.AddBand(rbSummary, 100);
    summary.Charts << TReportChart{Chart, 0, 4, 0, 95};

    TReportBand &footer = doc.AddBand(rbPageFooter, 13);
    // Room for the label in a face wider than Arial too (DejaVu Sans needs about 16 mm).
    footer.AddText(QStringLiteral("Filename :"), 0, 0, Small()).Width = 18;
    footer.AddField(QStringLiteral("qrlFileName"), fileName, 18, 0, Small());
    // Passing the band puts the file name and the "Printed:" line in one footer. At 13 mm high,
    // the file name is at 0, the rule at 7 and the printed line at 8.
    AddPrintedFooter(doc, &footer);
    return doc;
}

// ------------------------------------------------------------------------------------------
// Series sampling report

TReportDocument SeriesReportDocument(const TSeriesReport &r)
{
    // The values arrive as finished texts, so nothing is calculated or formatted below; an empty
    // text leaves its label with nothing beside it.
    TReportDocument doc;
    doc.Title = QStringLiteral("Zel Series Sampling Report");
    TReportBand &header = doc.AddBand(rbPageHeader, 14);
    TReportFont title = Bold(16);
    title.Underline = true;
    header.AddText(QStringLiteral("Zel Series Sampling Report"), 0, 0, title).Align = raCentre;

    // Further right than Row's default of 62, which gives long labels such as "Reference
    // Atmospheric Pressure:" 68 mm.
    const double v = 70; // the values' column
    Row(doc, rbTitle, QStringLiteral("Name"), QStringLiteral("qrlName"), r.Name, v);
    Row(doc, rbTitle, QStringLiteral("Result:"), QStringLiteral("qrlResult"), r.Result, v);
    Row(doc, rbTitle, QStringLiteral("Sample Date/Time"), QStringLiteral("qrlSampleDateTime"), r.SampleDateTime, v);

    Heading(doc, rbDetail, QStringLiteral("Sampling Information"), 12);
    Row(doc, rbDetail, QStringLiteral("Measured Sample Volume:"), QStringLiteral("qrlVolume"), r.Volume, v);
    Row(doc, rbDetail, QStringLiteral("Corrected Sample Volume:"), QStringLiteral("qrlCvolume"), r.CorrectedVolume, v);
    Row(doc, rbDetail, QStringLiteral("Average Temperature:"), QStringLiteral("qrlAvgTemp"), r.AvgTemp, v);
    Row(doc, rbDetail, QStringLiteral("Reference Temperature:"), QStringLiteral("qrlRefTemp"), r.RefTemp, v);
    Row(doc, rbDetail, QStringLiteral("Actual Atmospheric Pressure:"), QStringLiteral("qrlActPress"), r.ActPressure, v);
    Row(doc, rbDetail, QStringLiteral("Reference Atmospheric Pressure:"), QStringLiteral("qrlRefPress"), r.RefPressure, v);
    Row(doc, rbDetail, QStringLiteral("Average Sampling Flow Rate:"), QStringLiteral("qrlAvgFlowRate"), r.AverageFlow, v);

    Heading(doc, rbDetail, QStringLiteral("Calculations"), 12);
    TReportBand &eq = Row(doc, rbDetail, QStringLiteral("Calibration Equation:"), QStringLiteral("qrlEquation"), r.Equation, v);
    // The last text of the row is the value Row has just added. Limiting it to 88 mm ends it at
    // 158, before the unit at 160, so this must happen before the unit is added and becomes the
    // last text itself.
    eq.Texts.last().Width = 88;
    eq.AddField(QStringLiteral("qrlCalUnit"), r.CalibrationUnit, v + 90, 0, Body());

    // One child band per tube: its result, ID, blank and runs, then each run's line.
    auto tube = [&](const QString &caption, const QString &n, const QString &result, const QString &id,
                    const QString &blank, const QString &runs, const QStringList &lines) {
        TReportBand &res = doc.AddBand(rbDetail, 10);
        // The caption ends at 78 and the result starts at 80, further right than the other values
        // because the captions are long and bold.
        res.AddText(caption, 0, 3, Bold(10)).Width = v + 8;
        // The tube's number is built into the field names: "1" gives "qrlTube1Res", "qrlID1",
        // "qrlBlank1" and "qrlRuns1".
        res.AddField(QStringLiteral("qrlTube") + n + QStringLiteral("Res"), result, v + 10, 3, Bold(10));
        // With the same flag on the titles' band, this chains the result, the titles and the
        // values together across a page break. The values' band does not carry it, so the lines of
        // the runs may continue on the next page.
        res.KeepWithNext = true;
        TReportBand &cols = doc.AddBand(rbDetail, 6);
        // Columns 50 mm apart with texts 48 mm wide, which leaves a 2 mm gap; the titles and the
        // values share these positions.
        const double x[3] = {10, 60, 110};
        const QStringList titles = {QStringLiteral("ID"), QStringLiteral("Blank (pg)"), QStringLiteral("# Runs")};
        for (int i = 0; i < 3; ++i)
            cols.AddText(titles[i], x[i], 0, BoldItalic(10)).Width = 48;
        cols.KeepWithNext = true;
        TReportBand &vals = doc.AddBand(rbDetail, 7);
        vals.AddField(QStringLiteral("qrlID") + n, id, x[0], 0, Body()).Width = 48;
        vals.AddField(QStringLiteral("qrlBlank") + n, blank, x[1], 0, Body()).Width = 48;
        vals.AddField(QStringLiteral("qrlRuns") + n, runs, x[2], 0, Body()).Width = 48;
        // A tube without runs adds no band here, but its result, titles and values are still
        // printed.
        for (const QString &line : lines) {
            TReportBand &b = doc.AddBand(rbDetail, 5);
            b.AddText(line, 10, 0, Body()).TabStop = 25;
        }
    };
    // Both tubes are printed whatever their texts hold, so a series with an empty second tube
    // still shows its captions.
    tube(QStringLiteral("First Tube Blank Subtracted Result:"), QStringLiteral("1"), r.Tube1Result, r.Tube1ID,
         r.Tube1Blank, r.Tube1Runs, r.Tube1Lines);
    tube(QStringLiteral("Second Tube Blank Subtracted Result:"), QStringLiteral("2"), r.Tube2Result, r.Tube2ID,
         r.Tube2Blank, r.Tube2Runs, r.Tube2Lines);

    TReportBand &notesHead = doc.AddBand(rbSummary, 10);
    notesHead.AddText(QStringLiteral("Notes:"), 0, 3, Bold(10));
    notesHead.KeepWithNext = true;
    TReportBand &notes = doc.AddBand(rbSummary, 6);
    // The notes are joined with line feeds into one text, so their own line breaks are kept and
    // long lines wrap as well.
    notes.AddText(r.Notes.join(QLatin1Char('\n')), 10, 0, Body()).WordWrap = true;
    TReportBand &total = doc.AddBand(rbSummary, 12);
    total.AddField(QStringLiteral("qrlTotalHg"), r.TotalHg, 0, 4, Bold(12));
    AddPrintedFooter(doc);
    return doc;
}
