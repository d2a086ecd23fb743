/*
 * Keeps a calibration as rows of grid text, fits a line or a quadratic through the included rows
 * and turns peak responses into masses. Adding a standard fills its grid row and its results row,
 * then starts a run; the peak arrives later through HandleCalibration, which refits and saves. The
 * grid cells are the store the fit reads back, and NextCalRow in the shared workstation state is
 * the first free row, so NextCalRow - 1 points are recorded. An auto-calibration chains such runs:
 * AutoCalCounterValue supplies the metered mass during a run and AutoCalRunEnded starts the next
 * one. Code that changes the unit, the mode or NextCalRow must do so before Calibrate, ShowPoints
 * or a save, which read them.
 */
#include "workstation/core/CalibrationPage.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Clock.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/Accessories.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/core/SampleAnalysis.h"
#include "workstation/core/Workstation.h"
#include "workstation/data/MyRecords.h"
#include "workstation/dialogs/TempVolRules.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

// Masses and peaks live in the grid as this text and are parsed back for the fit, so five decimals
// is also the precision the fit works with.
const QString Fixed5 = QStringLiteral("%11.5f");
const QString Fixed2 = QStringLiteral("%6.2f");
const QString NA = QStringLiteral("N/A");
const QString Yes = QStringLiteral("YES");
// Seconds are part of the text because UpdateType finds a point's results row by comparing this
// stamp.
const QString DateTimePattern = QStringLiteral("dd/mm/yy  hh:nn:ss");

// Blank or unreadable text counts as 0, so a row without a peak yet has response 0 and does not
// stop the caller.
double CellValue(const QString &text)
{
    return StrToFloatDef(text.trimmed(), 0);
}

// NaN and infinity become 0 so the figures and texts stay printable. Because a 0 no longer shows
// that the fit failed, Calibrate tests the raw values for FCalibrated.
float Finite(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

TCalibrationPage::TCalibrationPage(TWorkstation &ws, QObject *parent)
    : QObject(parent), FWs(ws), FGrid(ws.sgCalibration), FChart(ws.CalibrationChart)
{
    SetTitles();
    SetAxisTitles();
    // Widths that show whole texts; the settings file's widths, read later, take precedence.
    const int widths[] = {32, 60, 130, 90, 90, 90, 90, 90, 100, 140};
    // The bound of 10 is the length of widths; a grid with more columns keeps its own widths for
    // the rest.
    for (int c = 0; c < FGrid->ColCount() && c < 10; ++c)
        FGrid->SetColWidth(c, widths[c]);
    // The hook holds a bare this, so it must not outlive the page; the destructor takes it out.
    FWs.OnCalibrationLoaded = [this] { CalibrationLoaded(); };
}

TCalibrationPage::~TCalibrationPage()
{
    FWs.OnCalibrationLoaded = nullptr;
    // Checked first so that another calibration installed in the meantime is left in place.
    if (FWs.Calibration() == this)
        FWs.SetCalibration(nullptr);
}

// Hands out a modifiable reference even from const methods, since FWs is a reference; constness of
// a method here does not protect the workstation state.
TWorkstationState &TCalibrationPage::S() const
{
    return FWs.State;
}

QStringList TCalibrationPage::MassUnitItems()
{
    return {QStringLiteral("pg (ng m-³)"), QStringLiteral("ng (µg m-³)")};
}

QStringList TCalibrationPage::FitTypeItems()
{
    return {QStringLiteral("Least Squares"), QStringLiteral("Quadratic")};
}

QStringList TCalibrationPage::MeasureModeItems()
{
    return {QStringLiteral("Peak Height"), QStringLiteral("Peak Area")};
}

int TCalibrationPage::MassUnitIndex() const
{
    // Whatever is not exactly "pg" counts as ng, the same reading as in SetAxisTitles and
    // MassText.
    return S().calibrationUnit == QLatin1String("pg") ? 0 : 1;
}

QString TCalibrationPage::MeasureModeText() const
{
    // Any index but 1 means peak height. This text is also passed to SaveCalibration, so changing
    // the wording changes what the file is given.
    return MeasureModeItems().value(S().MeasureModeIndex == 1 ? 1 : 0);
}

QString TCalibrationPage::CorrelationLabel() const
{
    // FCC carries a different figure for each fit type, the curvature for a quadratic and R for a
    // line, so the label has to follow FFitType.
    return FFitType == cfQuadratic ? QStringLiteral("Curvature:") : QStringLiteral("Correlation Coefficient (R):");
}

QString TCalibrationPage::CalibrationFolder() const
{
    return S().DataFolder + QStringLiteral("/Calibration");
}

void TCalibrationPage::SetTitles()
{
    const QStringList titles = {QString(),
                                QStringLiteral("Include"),
                                QStringLiteral("Temperature (°C)"),
                                QStringLiteral("Volume (µl)"),
                                QStringLiteral("Mass"),
                                QStringLiteral("Peak Height"),
                                QStringLiteral("Peak Area"),
                                QStringLiteral("Residual %"),
                                FFitType == cfQuadratic ? QStringLiteral("Y Residual") : QStringLiteral("Residual Conc"),
                                QStringLiteral("Date/Time")};
    // Column 0 has no title here and is skipped. The header of the residual column depends on the
    // fit type, which is why SetFitType calls this again.
    for (int c = 1; c < titles.size() && c < FGrid->ColCount(); ++c)
        FGrid->SetCells(c, 0, titles[c]);
}

void TCalibrationPage::SetAxisTitles()
{
    // The axis is copied, given its title and set back, so its other settings are kept.
    TChartAxis bottom = FChart->BottomAxis();
    bottom.Title = S().calibrationUnit == QLatin1String("pg") ? QStringLiteral("Mass (pg)") : QStringLiteral("Mass (ng)");
    FChart->SetBottomAxis(bottom);
    TChartAxis left = FChart->LeftAxis();
    left.Title = MeasureModeText();
    FChart->SetLeftAxis(left);
}

void TCalibrationPage::Changed()
{
    // The view is optional: without one the page still calculates and saves.
    if (FView)
        FView->CalibrationChanged();
}

// ------------------------------------------------------------------------------------------
// The fit

int TCalibrationPage::IncludedCount() const
{
    int n = 0;
    for (int r = 1; r < FGrid->RowCount(); ++r) {
        const QString include = FGrid->Cells(CalCol::Include, r);
        // A blank Include cell ends the list, so used rows must stay contiguous from row 1.
        // Ignored rows hold "NO" and are passed over without ending it.
        if (include.isEmpty())
            break;
        if (include.compare(Yes, Qt::CaseInsensitive) == 0)
            ++n;
    }
    return n;
}

QVector<TCalPoint2D> TCalibrationPage::IncludedPoints(QVector<int> &rows) const
{
    const int mode = S().MeasureModeIndex == 1 ? 1 : 0;
    QVector<TCalPoint2D> points;
    rows.clear();
    for (int r = 1; r < FGrid->RowCount(); ++r) {
        const QString include = FGrid->Cells(CalCol::Include, r);
        if (include.isEmpty())
            break;
        if (include.compare(Yes, Qt::CaseInsensitive) != 0)
            continue;
        TCalPoint2D p;
        p.X = CellValue(FGrid->Cells(CalCol::Mass, r));
        // Only the column of the current measurement mode is read; the other peak figure stays in
        // the grid, so switching the mode needs no new run.
        p.Y = CellValue(FGrid->Cells(mode == 0 ? CalCol::PeakHeight : CalCol::PeakArea, r));
        points << p;
        // points and rows grow together: index i in the fit's residuals and in the chart's point
        // series belongs to grid row rows[i].
        rows << r;
    }
    return points;
}

void TCalibrationPage::DrawChart(const QVector<TCalPoint2D> &points, const QVector<QPointF> &curve)
{
    // The points (the series' point i is grid row FPointRows[i]) and the fit.
    QVector<double> px, py, cx, cy;
    // Starting from 0 keeps the origin inside the axes even when all values lie on one side of it.
    double maxX = 0, maxY = 0, minY = 0;
    for (const TCalPoint2D &p : points) {
        px << p.X;
        py << p.Y;
        maxX = std::max(maxX, p.X);
        maxY = std::max(maxY, p.Y);
        minY = std::min(minY, p.Y);
    }
    for (const QPointF &q : curve) {
        cx << q.x();
        cy << q.y();
        maxY = std::max(maxY, q.y());
        minY = std::min(minY, q.y());
    }
    // Series 0 is the points and series 1 the fit; PointClicked relies on that order.
    if (FChart->SeriesCount() >= 2) {
        FChart->Series(0)->SetData(px, py);
        FChart->Series(1)->SetData(cx, cy);
    }
    // Mass from 0, the response from 0 (or below, for a negative intercept), a little room above.
    FChart->SetBottomRange(0, maxX > 0 ? maxX * 1.05 : 1.0);
    // With responses up to 200 and a curve going down to -20 the axis runs from -21 to 210. If
    // nothing lies above 0 the top is 1.0, so the range never has zero height.
    FChart->SetLeftRange(minY < 0 ? minY * 1.05 : 0, maxY > 0 ? maxY * 1.05 : 1.0);
}

void TCalibrationPage::ShowPoints()
{
    // Before there is a fit the points are still drawn, and the axes take them in: the first
    // standard is seen where it lies, not off a chart left at its last range.
    ClearFit();
    // Must come after ClearFit, which empties FPointRows; the other way round the drawn points
    // could not be clicked.
    const QVector<TCalPoint2D> points = IncludedPoints(FPointRows);
    DrawChart(points, {});
}

void TCalibrationPage::Calibrate()
{
    const QVector<TCalPoint2D> points = IncludedPoints(FPointRows);
    // The same step in either unit, as 10 pg is 0.01 ng, so a curve is drawn equally fine after a
    // unit change.
    const double curveStep = S().calibrationUnit == QLatin1String("pg") ? 10 : 0.01;
    FFit = TCalibrationFit::Calibrate(points, FFitType, curveStep);
    FSlope = Finite(FFit.Slope);
    FIntercept = Finite(FFit.Intercept);
    FCC = Finite(FFit.CC);
    FR2 = Finite(FFit.R2);
    FHighStdPkHt = Finite(FFit.HighStdPkHt);
    // Uses the fit's own values, since Finite has already turned a failed slope or intercept into
    // a plausible 0 in the members.
    FCalibrated = FFit.Calibrated && std::isfinite(FFit.Slope) && std::isfinite(FFit.Intercept);
    DrawChart(points, FFit.Curve);

    FSlopeText = Format(Fixed5, {double(FSlope)});
    FInterceptText = Format(Fixed5, {double(FIntercept)});
    for (int i = 0; i < FPointRows.size(); ++i) {
        // value(i) gives 0 where the fit returned fewer residuals than there are points, so a fit
        // without residuals does not read past the end.
        FGrid->SetCells(CalCol::ResidualPercent, FPointRows[i], Format(Fixed5, {FFit.ResidualPercent.value(i)}));
        FGrid->SetCells(CalCol::Residual, FPointRows[i], Format(Fixed5, {FFit.Residual.value(i)}));
    }
    // A curvature per pg² is a millionth of the one per ng²: 0.5 per ng² is 0.0000005 per pg²,
    // which five decimals would show as 0.00000.
    FCorrelationText = FFitType == cfQuadratic && S().calibrationUnit == QLatin1String("pg")
                           ? Format(QStringLiteral("%11.10f"), {double(FCC)})
                           : Format(Fixed5, {double(FCC)});
    FR2Text = Format(Fixed5, {double(FR2)});

    // Runs on each refit, whatever caused it, and gets the cleaned figures, so the alarms see 0
    // and not NaN when a fit fails.
    if (S().UsePlcLink && FAlarms)
        FAlarms->CheckCalibration(FSlope, FIntercept, FCC);
    Changed();
}

void TCalibrationPage::ClearFit()
{
    // Leaves the grid alone and does not tell the view; the paths that lead here finish with
    // Changed.
    FFit = TCalibrationFitResult{};
    FPointRows.clear();
    for (int i = 0; i < FChart->SeriesCount(); ++i)
        FChart->Series(i)->Clear();
    FSlope = FIntercept = FCC = FR2 = FHighStdPkHt = 0;
    FCalibrated = false;
    FSlopeText.clear();
    FInterceptText.clear();
    FCorrelationText.clear();
    FR2Text.clear();
}

TResultCalibration TCalibrationPage::ResultFigures() const
{
    TResultCalibration f;
    f.Slope = FSlope;
    f.Intercept = FIntercept;
    // For a quadratic this is the curvature; FType tells the reader of the figures which meaning
    // applies.
    f.Coefficient = FCC;
    f.Rsquared = FR2;
    f.MMode = S().MeasureModeIndex;
    f.FType = int(FFitType);
    return f;
}

double TCalibrationPage::MassFromResponse(float response)
{
    const TCalMass m = TCalibrationFit::MassFromResponse(response, FFitType, FSlope, FIntercept, FCC);
    if (m.NoRoot) {
        TStringGridModel *results = FWs.sgResults;
        const int row = S().CurrentResultRow;
        // The flag is rebuilt from MeasureFlag, so "PH" becomes "PH,O" and a second call adds no
        // second letter; letters added earlier are replaced. Row 0 is the header and is never
        // marked.
        if (row >= 1 && row < results->RowCount())
            results->SetCells(ResultCol::Flag, row, S().MeasureFlag + QStringLiteral(",O"));
    }
    return m.Mass;
}

// ------------------------------------------------------------------------------------------
// Settings

void TCalibrationPage::SetFitType(int index)
{
    // The type is set before SetTitles and Calibrate because both read it. No save follows:
    // SaveCalibration is passed the unit and the measurement mode but no fit type.
    FFitType = index == 1 ? cfQuadratic : cfLeastSquares;
    SetTitles();
    Calibrate();
}

void TCalibrationPage::SetMeasureMode(int index)
{
    TWorkstationState &s = S();
    s.MeasureModeIndex = index == 1 ? 1 : 0;
    // MeasureFlag must change together with the index, as it is written into the results row of
    // later standards.
    s.MeasureFlag = s.MeasureModeIndex == 0 ? QStringLiteral("PH") : QStringLiteral("PA");
    SetAxisTitles();
    Calibrate();
    // The file names the mode its fit was made in: a reload gives the same fit.
    if (s.NextCalRow > 1)
        SaveCalibrationFile();
}

void TCalibrationPage::SetMassUnit(int index)
{
    TWorkstationState &s = S();
    const QString unit = index == 1 ? QStringLiteral("ng") : QStringLiteral("pg");
    // Nothing is converted when the unit stays the same; a second pass would scale the masses by
    // 1000 again. The view is still told, so its box shows the unit in force.
    if (unit == s.calibrationUnit) {
        Changed();
        return;
    }
    s.calibrationUnit = unit;
    SetAxisTitles();
    const bool toNg = unit == QLatin1String("ng");
    // 2500 pg is rewritten as 2.50000 ng and goes back to 2500.00000. The cell text is the only
    // store, so each switch rounds to five decimals.
    auto convert = [&](int col, int row) {
        const double v = CellValue(FGrid->Cells(col, row));
        FGrid->SetCells(col, row, Format(Fixed5, {toNg ? v / 1000 : v * 1000}));
    };
    // NextCalRow is the free row, so 3 means two recorded points, the number from which a fit is
    // made here.
    const int points = s.NextCalRow - 1;
    if (points >= 2) {
        for (int r = 1; r <= points; ++r)
            for (int col : {int(CalCol::Mass), int(CalCol::ResidualPercent), int(CalCol::Residual)})
                convert(col, r);
        // The new unit and the converted masses must both be in place by now, because Calibrate
        // reads the cells and picks the curve step by the unit.
        Calibrate();
    } else if (points == 1) {
        convert(CalCol::Mass, 1);
        ShowPoints();
    }
    if (points >= 1) {
        SaveCalibrationFile();
        s.CalibrationModified = true;
    }
    Changed();
}

// ------------------------------------------------------------------------------------------
// Points recorded by runs

void TCalibrationPage::GrowGrid()
{
    // Keeps a spare row behind the next point's row: with NextCalRow 9 and 10 rows (0 to 9) the
    // grid grows to 11, leaving row 10 empty.
    if (S().NextCalRow + 1 >= FGrid->RowCount())
        FGrid->SetRowCount(S().NextCalRow + 2);
}

void TCalibrationPage::HandleCalibration(float peakHt, float peakArea)
{
    TWorkstationState &s = S();
    GrowGrid();
    // The same row FillStandardPoint filled when the run was started; only the two peak cells are
    // still to come.
    const int row = s.NextCalRow;
    FGrid->SetCells(CalCol::PeakHeight, row, Format(Fixed5, {double(peakHt)}));
    FGrid->SetCells(CalCol::PeakArea, row, Format(Fixed5, {double(peakArea)}));
    SetAxisTitles();
    // Advanced before the fit and the save, which both go by it. After the first point it is 2 and
    // the point is only drawn; after the second it is 3 and the fit begins.
    s.NextCalRow += 1;
    if (s.NextCalRow > 2)
        Calibrate();
    else
        ShowPoints();
    SaveCalibrationFile();
    // Needed a second time because NextCalRow has moved on by one since the first call.
    GrowGrid();
    // -1 means no trap standard is under way; btnAddWithTrapClick sets 0 to 2.
    s.CalibrationType = -1;
    s.TrapCalZeroRun1 = false;
    Changed();
}

void TCalibrationPage::SaveCalibrationFile()
{
    const QString file = S().calFile;
    if (file.isEmpty())
        return;
    try {
        ::SaveCalibration(file, *FGrid, S().NextCalRow, S().calibrationUnit, MeasureModeText());
    } catch (const std::exception &e) {
        // Often called from the dispatcher tick: the run goes on while the operator reads it.
        const QString text = QString::fromUtf8(e.what());
        QString message = text;
        if (const auto *ex = dynamic_cast<const Exception *>(&e))
            message = ex->Message();
        // The text is captured by value because the exception is gone when the queued call runs.
        // With this as context, Qt drops the call if the page is destroyed first.
        QMetaObject::invokeMethod(this, [message] { Prompts().ErrorBox(message); }, Qt::QueuedConnection);
    }
}

// ------------------------------------------------------------------------------------------
// Files

void TCalibrationPage::ClearCalibration()
{
    TWorkstationState &s = S();
    // Both are tested because a standard whose run has not finished already has its Include cell
    // set while NextCalRow is still 1.
    if (FGrid->Cells(CalCol::Include, 1).isEmpty() && s.NextCalRow <= 1)
        return;
    // Asked before anything is wiped, since saving reads the grid. Clearing goes on whatever the
    // answer, also after a cancelled file dialog.
    if (s.CalibrationModified
        && Prompts().MessageDlg(QStringLiteral("Do you want to save the calibration ?"), mtInformation, mbYesNo) == mrYes)
        btnCalSaveAsClick();
    // Row 0 and column 0 are kept. calFile is kept as well; the callers decide which file comes
    // next.
    for (int r = 1; r < FGrid->RowCount(); ++r)
        for (int c = 1; c < FGrid->ColCount(); ++c)
            FGrid->SetCells(c, r, QString());
    ClearFit();
    s.NextCalRow = 1;
    s.SelectedGridRow = 1;
    s.CalibrationModified = false;
    s.CalibrationType = -1;
    s.TrapCalZeroRun1 = false;
    if (FView)
        FView->SelectCalibrationRow(1);
    Changed();
}

void TCalibrationPage::btnCalNewClick()
{
    // Runs while calFile still names the old file, which the save dialog inside it proposes.
    ClearCalibration();
    QString name;
    if (FView && FView->AskNewFileName(QStringLiteral("New Calibration File"), CalibrationFolder(), QStringLiteral(".cal"), name))
        S().calFile = CalibrationFolder() + QLatin1Char('/') + name + QStringLiteral(".cal");
    else
        // Cancelled: the next point must not be written over the calibration just cleared.
        S().calFile.clear();
    if (FView)
        FView->SetCaption(TWorkstation::AppTitle + QStringLiteral(" - ") + S().calFile);
}

void TCalibrationPage::btnCalOpenClick()
{
    QString file;
    // The file is chosen first, so cancelling here leaves the present calibration untouched,
    // unlike btnCalNewClick, which clears before it asks.
    if (!Prompts().OpenFileName(QStringLiteral("Load a Calibration"), CalibrationFolder(), CalibrationFilter, file))
        return;
    ClearCalibration();
    // Set after ClearCalibration, whose save may itself put another name into calFile.
    S().calFile = file;
    FWs.LoadCalibrationFile(file); // calls CalibrationLoaded
    if (FView)
        FView->SetCaption(TWorkstation::AppTitle + QStringLiteral(" - ") + S().calFile);
}

void TCalibrationPage::btnCalSaveAsClick()
{
    // Works on a copy: calFile takes the new name only once the file is written, and a failed
    // write leaves the modified flag standing.
    QString file = S().calFile;
    if (!Prompts().SaveFileName(QStringLiteral("Save Calibration To Disk"), CalibrationFolder(), CalibrationFilter, file))
        return;
    // "run3" becomes "run3.cal", while a name that already has a suffix, such as "run3.txt", is
    // kept.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".cal");
    try {
        ::SaveCalibration(file, *FGrid, S().NextCalRow, S().calibrationUnit, MeasureModeText());
    } catch (const Exception &e) {
        Prompts().MessageDlg(e.Message(), mtError, mbOK);
        return;
    } catch (const std::exception &e) {
        Prompts().MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        return;
    }
    S().calFile = file;
    S().CalibrationModified = false;
    if (FView)
        FView->SetCaption(TWorkstation::AppTitle + QStringLiteral(" - ") + S().calFile);
}

void TCalibrationPage::CalibrationLoaded()
{
    TWorkstationState &s = S();
    // Rows the file did not fill (a shorter file than the grid held) hold nothing.
    for (int r = std::max(s.NextCalRow, 1); r < FGrid->RowCount(); ++r)
        for (int c = 1; c < FGrid->ColCount(); ++c)
            FGrid->SetCells(c, r, QString());
    // Comes after the loop above, which blanks old rows: a leftover Include cell behind the loaded
    // points would carry the previous calibration's rows into the fit.
    GrowGrid();
    SetAxisTitles();
    if (s.NextCalRow > 2)
        Calibrate();
    else
        ShowPoints();
    s.CalibrationModified = false;
    Changed();
}

// ------------------------------------------------------------------------------------------
// Adding points

void TCalibrationPage::Send(const QString &command)
{
    TOVII *link = FWs.OVIIinstrument;
    // A command the link already holds is not queued again.
    if (link->Command() != command)
        link->SendWhenFree(command);
}

bool TCalibrationPage::StartChecks()
{
    TWorkstationState &s = S();
    TRunSequencer *seq = FWs.Sequencer;
    // Refused without a message, before any prompt is opened.
    if (seq->Busy() || seq->InTick())
        return false;
    if (!s.InstrumentActive) {
        FWs.ShowInstrumentNotPresent();
        return false;
    }
    if (!s.MethodLoaded || s.CurrentMethod.Method_Name.isEmpty()) {
        Prompts().MessageDlg(QStringLiteral("Please Load a method and try again"), mtInformation, mbOK);
        return false;
    }
    // The file name is asked for only when there is none; cancelling that question refuses the
    // standard.
    if (s.resultFile.isEmpty() && !FWs.SampleAnalysis->AskResultFileName())
        return false;
    // The point's results row goes into the result file: one that cannot take it is refused now.
    const QString problem = ResultFileAppendProblem(s.resultFile);
    if (!problem.isEmpty()) {
        Prompts().MessageDlg(problem, mtError, mbOK);
        return false;
    }
    // SaveCalibrationFile does nothing without a name, so one is demanded before the run;
    // otherwise the new point would exist only in the grid.
    if (s.calFile.isEmpty()) {
        QString name;
        if (!FView
            || !FView->AskNewFileName(QStringLiteral("New Calibration File"), CalibrationFolder(), QStringLiteral(".cal"), name))
            return false;
        s.calFile = CalibrationFolder() + QLatin1Char('/') + name + QStringLiteral(".cal");
        if (FView)
            FView->SetCaption(TWorkstation::AppTitle + QStringLiteral(" - ") + s.calFile);
    }
    return true;
}

QString TCalibrationPage::MassText(double pg, const QString &pgText) const
{
    // In pg the dialog's own text is used unchanged. In ng the value is scaled, so 2500 pg gives
    // 2.50000.
    if (S().calibrationUnit == QLatin1String("pg"))
        return pgText;
    return Format(Fixed5, {pg / 1000});
}

void TCalibrationPage::FillResultsRow(const QList<QPair<int, QString>> &cells)
{
    TStringGridModel *results = FWs.sgResults;
    const int row = S().CurrentResultRow;
    FWs.SampleAnalysis->GrowTo(row);
    // Emptied first because the row may hold an earlier entry, and columns missing from cells
    // would otherwise keep it.
    for (int col = 1; col < results->ColCount(); ++col)
        results->SetCells(col, row, QString());
    for (const auto &[col, text] : cells)
        results->SetCells(col, row, text);
    FWs.SampleAnalysis->SetSelectedRow(row);
}

// On success the valve command has already gone out, before the caller has shown its dialog. A
// caller that then gives up has to send the closing one: "!G06" goes with "!G12", "!G44" with
// "!G48".
bool TCalibrationPage::BeginInjectedStandard()
{
    if (!StartChecks())
        return false;
    GrowGrid();
    Send(S().VantrelFlag ? QStringLiteral("!G12") : QStringLiteral("!G48"));
    S().CalibrationType = -1;
    return true;
}

void TCalibrationPage::btnAddWithSyringeClick()
{
    if (!BeginInjectedStandard())
        return;
    TWorkstationState &s = S();
    const bool vantrel = s.VantrelFlag;
    s.MethodFileName = QStringLiteral("Calibration");
    // The dialog edits copies, so cancelling leaves the workstation's standard as it was.
    double temperature = s.StandardTemperature, volume = s.StandardVolume, mass = s.StandardMass;
    QString massText;
    const bool ok = FView && FView->EditSyringeStandard(temperature, volume, mass, massText);
    if (!ok) {
        Send(vantrel ? QStringLiteral("!G06") : QStringLiteral("!G44"));
        return;
    }
    s.StandardTemperature = temperature;
    s.StandardVolume = volume;
    s.StandardMass = mass;
    if (massText.isEmpty())
        massText = HgMassText(mass);
    // The instrument may have gone while the dialog was open: no run without it.
    if (!s.InstrumentActive) {
        FWs.ShowInstrumentNotPresent();
        return;
    }

    TRunSequencer *seq = FWs.Sequencer;
    seq->SetControlsIdle(false);
    seq->PrepareRun();
    // NextCalRow is read but not advanced; HandleCalibration does that when the peak is in. A
    // standard whose run records nothing therefore leaves its row to the next one.
    const int n = s.NextCalRow;
    const QString volumeText = Format(Fixed2, {volume});
    FillStandardPoint(n, QStringLiteral("Standard%1").arg(n), QStringLiteral("Cal%1").arg(n), Format(Fixed2, {temperature}),
                      volumeText, volumeText + QStringLiteral(" (µl)"), MassText(mass, massText));
    seq->SetRunLength(false);
    seq->StartRun();
    s.CalibrationModified = true;
}

void TCalibrationPage::btnAddWithTrapClick()
{
    if (!StartChecks())
        return;
    TWorkstationState &s = S();
    const bool vantrel = s.VantrelFlag;
    GrowGrid();
    Send(vantrel ? QStringLiteral("!G02") : QStringLiteral("!G40"));
    s.MethodFileName = QStringLiteral("Calibration");
    TTrapStandard t;
    if (!FView || !FView->EditTrapStandard(t)) {
        Send(vantrel ? QStringLiteral("!G06") : QStringLiteral("!G44"));
        // Put back because a kind left from an earlier choice would otherwise stay in force with
        // no run behind it.
        s.CalibrationType = -1;
        return;
    }
    if (!s.InstrumentActive) {
        s.CalibrationType = -1;
        FWs.ShowInstrumentNotPresent();
        return;
    }
    // A choice outside 0 to 2 is pulled to the nearest one. For a zero point the dialog's mass is
    // disregarded and 0 is recorded.
    const int type = std::clamp(t.Choice, 0, 2);
    s.CalibrationType = type;
    const double mass = type == 0 ? 0.0 : t.Mass;

    TRunSequencer *seq = FWs.Sequencer;
    seq->SetControlsIdle(false);
    seq->PrepareRun();
    const int n = s.NextCalRow;
    const QString massCell = MassText(mass, HgMassText(mass));
    // Only choice 1 derives its mass from temperature and volume; for a zero point or a typed mass
    // those cells read "N/A".
    const bool calculated = type == 1;
    const QString temperature = calculated ? Format(Fixed2, {t.Temperature}) : NA;
    const QString volume = calculated ? Format(Fixed2, {t.Volume}) : NA;
    FillStandardPoint(n, QStringLiteral("RStandard%1").arg(n), t.TrapID, temperature, volume,
                      calculated ? volume + QStringLiteral(" (µl)") : NA, massCell);
    // Marks the run as a trap zero point until HandleCalibration or ClearCalibration takes the
    // mark away.
    s.TrapCalZeroRun1 = type == 0;
    seq->SetRunLength(true);
    seq->StartRun();
    s.CalibrationModified = true;
}

// ------------------------------------------------------------------------------------------
// Delete, Ignore, Restore

void TCalibrationPage::SelectRow(int row)
{
    // A click on the header, row 0, or on no row selects row 1.
    S().SelectedGridRow = row > 0 ? row : 1;
}

void TCalibrationPage::PointClicked(int series, int point)
{
    // The chart's point i was drawn from grid row FPointRows[i], whichever column it shows.
    if (series != 0 || point < 0 || point >= FPointRows.size())
        return;
    const int row = FPointRows[point];
    S().SelectedGridRow = row;
    if (FView)
        FView->SelectCalibrationRow(row);
}

bool TCalibrationPage::HasSelectedPoint() const
{
    const int row = S().SelectedGridRow;
    // The test against NextCalRow keeps out the row of a standard still running: its Include cell
    // is already "YES" but it has no peak yet.
    return S().NextCalRow > 1 && row >= 1 && row < S().NextCalRow && row < FGrid->RowCount()
           && !FGrid->Cells(CalCol::Include, row).isEmpty();
}

void TCalibrationPage::UpdateType(const QString &letter)
{
    // FillStandardPoint writes one and the same stamp into the grid row and the results row, which
    // makes it the link between them. An empty stamp is refused because it would match any results
    // row without a date.
    const QString stamp = FGrid->Cells(CalCol::DateTime, S().SelectedGridRow);
    if (stamp.isEmpty())
        return;
    TStringGridModel *results = FWs.sgResults;
    for (int r = 1; r <= S().CurrentResultRow && r < results->RowCount(); ++r) {
        if (results->Cells(ResultCol::DateTime, r) != stamp)
            continue;
        const QString flag = results->Cells(ResultCol::Flag, r);
        // "PH" becomes "PH,I" when ignored and "PH,I,R" when restored; a letter already there is
        // not added again, so the flag does not grow with repeated clicks.
        if (!flag.contains(letter))
            results->SetCells(ResultCol::Flag, r, flag + QLatin1Char(',') + letter);
        return;
    }
}

void TCalibrationPage::btnCalDeleteClick()
{
    if (!HasSelectedPoint()) {
        Prompts().MessageDlg(NoPointToDelete, mtInformation, mbOK);
        return;
    }
    if (Prompts().MessageDlg(QStringLiteral("Are you sure you want to Delete the Selected Point ?"), mtConfirmation,
                             mbYesNo)
        != mrYes)
        return;
    // Must precede RemovePoint, which overwrites the selected row and with it the stamp UpdateType
    // searches by.
    UpdateType(QStringLiteral("D"));
    RemovePoint(S().SelectedGridRow);
}

void TCalibrationPage::RemovePoint(int row)
{
    TWorkstationState &s = S();
    // Rows move up so that no blank Include cell is left in the middle. Deleting row 2 of 4 puts
    // row 3 into 2, row 4 into 3 and the blank row 5 into 4.
    for (int r = row; r + 1 < FGrid->RowCount(); ++r)
        for (int c = 1; c < FGrid->ColCount(); ++c)
            FGrid->SetCells(c, r, FGrid->Cells(c, r + 1));
    for (int c = 1; c < FGrid->ColCount(); ++c)
        FGrid->SetCells(c, FGrid->RowCount() - 1, QString());
    // Lowered before the save, which is given NextCalRow as the extent of the points.
    s.NextCalRow -= 1;
    Calibrate();
    SaveCalibrationFile();
    s.CalibrationModified = true;
}

void TCalibrationPage::btnCalIgnoreClick()
{
    if (!HasSelectedPoint()) {
        Prompts().MessageDlg(NoPointToIgnore, mtInformation, mbOK);
        return;
    }
    // "NO" and not a blank: a blank cell would end the scan in IncludedPoints and drop the points
    // below as well.
    FGrid->SetCells(CalCol::Include, S().SelectedGridRow, QStringLiteral("NO"));
    UpdateType(QStringLiteral("I"));
    // With none left the series empty and the calibration goes; otherwise the rest is refitted.
    Calibrate();
    if (IncludedCount() > 0)
        S().CalibrationModified = true;
    SaveCalibrationFile();
}

void TCalibrationPage::btnCalRestoreClick()
{
    if (!HasSelectedPoint()) {
        Prompts().MessageDlg(NoPointToRestore, mtInformation, mbOK);
        return;
    }
    FGrid->SetCells(CalCol::Include, S().SelectedGridRow, Yes);
    // Restoring does not ask whether the point was ignored; an included one is marked and refitted
    // too.
    UpdateType(QStringLiteral("R"));
    Calibrate();
    // The file follows every restore, also of the only point left.
    SaveCalibrationFile();
    S().CalibrationModified = true;
}

// ------------------------------------------------------------------------------------------
// The auto-calibration

bool TCalibrationPage::AutoCalibrating() const
{
    return S().autoCalibrating;
}

void TCalibrationPage::StopAutoCalibration()
{
    TWorkstationState &s = S();
    // With this false a counter value still on its way is dropped by AutoCalCounterValue. The run
    // itself is not stopped here; AbortAutoCalibration does that beforehand.
    FAutoCalCounterPending = false;
    s.autoCalibrating = false;
    s.acCount = 0;
    s.acTotal = 0;
}

void TCalibrationPage::btnAutoCalClick()
{
    if (!BeginInjectedStandard())
        return;
    TWorkstationState &s = S();
    const bool vantrel = s.VantrelFlag;
    const QString closeValve = vantrel ? QStringLiteral("!G06") : QStringLiteral("!G44");
    if (!Prompts().ConfirmOKCancel(AutoCalSetUp)) {
        Send(closeValve);
        return;
    }
    TAccessories *acc = FWs.Accessories;
    // Missing accessories count as no flow. SFFlow only has to be above 0, while RFFlow and DFFlow
    // need 0.2 each, so an RFFlow of 0.1 refuses the start.
    const bool flows = acc && acc->A.SFFlow > 0 && acc->A.RFFlow >= 0.2f && acc->A.DFFlow >= 0.2f;
    if (!flows) {
        Prompts().Warning(AutoCalAborted);
        Send(closeValve); // the valve is not left open on a calibration that never starts
        return;
    }
    int unit = s.calibrationUnit == QLatin1String("ng") ? 1 : 0;
    if (!FView || !FView->EditAutoCalibration(unit)) {
        Send(closeValve);
        return;
    }
    if (!s.InstrumentActive) {
        FWs.ShowInstrumentNotPresent();
        return;
    }
    if (s.AutoCalList.isEmpty())
        return;
    // Done before the first standard because it rescales the points already recorded, and the new
    // masses are written in the unit then in force.
    if (MassUnitIndex() != unit)
        SetMassUnit(unit);
    s.acTotal = int(s.AutoCalList.size());
    // StartAutoCalPoint counts the standard itself, so the count starts from 0 and not 1.
    s.acCount = 0;
    s.autoCalibrating = true;
    StartAutoCalPoint(0);
}

void TCalibrationPage::StartAutoCalPoint(int index)
{
    TWorkstationState &s = S();
    if (index < 0 || index >= s.AutoCalList.size())
        return;
    const TAutoCal point = s.AutoCalList.at(index);
    const bool vantrel = s.VantrelFlag;
    TAccessories *acc = FWs.Accessories;
    TRunSequencer *seq = FWs.Sequencer;
    s.acCount += 1;
    s.MethodFileName = QStringLiteral("Calibration");
    // Remembered now because a metered standard's row is filled only when the counter value
    // arrives.
    FAutoCalTemperature = acc ? double(acc->A.TCTemperature) : 0;
    seq->SetControlsIdle(false);
    seq->PrepareRun();
    s.CalibrationModified = true;
    // acMass only decides between a metered standard and a zero point; the mass recorded for a
    // metered one is calculated from the counter.
    if (point.acMass != 0) {
        Send(vantrel ? QStringLiteral("!G02") : QStringLiteral("!G40"));
        // Without an MFC that meters, the standard would be a run of unknown mass.
        if (!acc || !acc->SampleMfcReady()) {
            AbortAutoCalibration();
            return;
        }
        // Reset before the metering so that the value read afterwards belongs to this standard
        // alone.
        acc->ResetSampleMfcCounter();
        FAutoCalCounterPending = true;
        // The row is fixed here because NextCalRow moves on once the peak is recorded;
        // AutoCalRunEnded compares the two.
        FAutoCalRow = s.NextCalRow;
        s.SampleMethod = QStringLiteral("Flow Time");
        seq->StartFlowTimeSeconds(point.acTime);
        return;
    }
    // A zero point: nothing is metered, the run starts at once.
    Send(vantrel ? QStringLiteral("!G12") : QStringLiteral("!G48"));
    FillAutoCalPoint(s.NextCalRow, 0, 0);
    seq->SetRunLength(false);
    seq->StartRun();
}

void TCalibrationPage::FillStandardPoint(int n, const QString &name, const QString &id, const QString &temperature,
                                         const QString &volume, const QString &volMass, const QString &mass)
{
    const TWorkstationState &s = S();
    // Taken once and used for both rows; two calls could fall in different seconds and break the
    // match UpdateType needs.
    const QString now = FormatDateTime(DateTimePattern, Now());
    GrowGrid();
    // The row counts as included from the start of the run, although the peak cells are left to
    // HandleCalibration.
    FGrid->SetCells(CalCol::Include, n, Yes);
    FGrid->SetCells(CalCol::Temperature, n, temperature);
    FGrid->SetCells(CalCol::Volume, n, volume);
    FGrid->SetCells(CalCol::Mass, n, mass);
    FGrid->SetCells(CalCol::DateTime, n, now);
    FillResultsRow({
        {ResultCol::Type, QStringLiteral("Calibration")},
        {ResultCol::Name, name},
        {ResultCol::ID, id},
        {ResultCol::Method, s.CurrentMethod.Method_Name},
        {ResultCol::Time, NA},
        {ResultCol::Flow, NA},
        {ResultCol::Temp, temperature},
        {ResultCol::VolMass, volMass},
        {ResultCol::Units, s.calibrationUnit},
        {ResultCol::Concentration, mass},
        {ResultCol::Blank, NA},
        {ResultCol::Runs, QStringLiteral("1")},
        {ResultCol::Flag, s.MeasureFlag},
        {ResultCol::DateTime, now},
    });
    if (FView)
        FView->SelectCalibrationRow(n);
}

void TCalibrationPage::FillAutoCalPoint(int n, double microlitres, double massInUnit)
{
    const QString volume = Format(Fixed2, {microlitres});
    FillStandardPoint(n, QStringLiteral("Standard%1").arg(n), QStringLiteral("Cal%1").arg(n), Format(Fixed2, {FAutoCalTemperature}),
                      volume, volume + QStringLiteral(" (µl)"), Format(Fixed5, {massInUnit}));
}

void TCalibrationPage::AutoCalCounterValue(double counter)
{
    TWorkstationState &s = S();
    if (!s.autoCalibrating || !FAutoCalCounterPending)
        return;
    // Cleared before the value is judged, so a second value is ignored and AutoCalRunEnded does
    // not take the point for one without a mass.
    FAutoCalCounterPending = false;
    if (counter < 0) {
        AbortAutoCalibration();
        return;
    }
    TAccessories *acc = FWs.Accessories;
    const double dilutedOutput = acc ? acc->A.DilutedOutput : s.Accessories.DilutedOput;
    // The counter is in ml. With a DilutedOutput of 8, 250 ml gives 0.25 * 8 = 2 ng, written as
    // 2000.00000 in a pg calibration, and the volume cell shows 250000.00 µl.
    const double ng = counter / 1000 * dilutedOutput;
    // The run is still on: its row is the point's.
    FillAutoCalPoint(FAutoCalRow, counter * 1000, s.calibrationUnit == QLatin1String("pg") ? ng * 1000 : ng);
}

void TCalibrationPage::AutoCalRunEnded()
{
    TWorkstationState &s = S();
    if (FAutoCalCounterPending) {
        // The run ended before the MFC told how much was metered: the point has a peak and no
        // mass.  It is taken out again and the auto-calibration stops as for a silent MFC.
        FAutoCalCounterPending = false;
        // Removes the point only if the run recorded it. With FAutoCalRow 4, NextCalRow 5 means
        // the peak went in and row 4 is taken out; NextCalRow 4 means nothing was recorded and the
        // points stay as they are.
        if (FAutoCalRow >= 1 && FAutoCalRow == s.NextCalRow - 1)
            RemovePoint(FAutoCalRow);
        StopAutoCalibration();
        QMetaObject::invokeMethod(this, [] { Prompts().Warning(AutoCalAborted); }, Qt::QueuedConnection);
        return;
    }
    // acCount is the number of standards started and so also the index of the next. With three
    // standards the first run ends at 1 and starts index 1, the second starts index 2, and the
    // third ends at 3, which completes the series.
    if (s.acCount < s.acTotal) {
        StartAutoCalPoint(s.acCount);
        return;
    }
    StopAutoCalibration();
    // Posted: the dispatcher's ticks go on while the operator reads it.
    QMetaObject::invokeMethod(this, [] { Prompts().MessageDlg(AutoCalComplete, mtConfirmation, mbOK); }, Qt::QueuedConnection);
}

void TCalibrationPage::AbortAutoCalibration()
{
    // As "Abort": the point's rows cleared, the calibration kind reset, the counters 0, idle.
    FWs.Sequencer->AbortSequence();
    StopAutoCalibration();
    // Posted because this is reached from within StartAutoCalPoint and AutoCalCounterValue, which
    // can then return before the operator answers.
    QMetaObject::invokeMethod(this, [] { Prompts().Warning(AutoCalAborted); }, Qt::QueuedConnection);
}
