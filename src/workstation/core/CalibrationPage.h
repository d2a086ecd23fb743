#pragma once
// The "Calibration" page, GUI-free: the calibration grid (one row per standard), the fit through
// its included rows (TCalibrationFit), the chart's point series and fit line or curve, the
// settings (mass unit, fit type, measurement mode) and the result boxes' texts, the ".cal" file
// rewritten after every change, and the commands of the page's tool bar.  It is the active
// calibration the rest of the workstation asks (TCalibration): the run sequencer records each
// calibration run's point through HandleCalibration and turns every peak into a mass through
// MassFromResponse.
//
// The main window owns one, installs it with TWorkstation::SetCalibration and shows what it
// says (TCalibrationView).  Messages and file choices go through Prompts(); the operator's
// dialogs (file name, syringe standard, trap standard) through the view.

#include "workstation/core/Calibration.h"
#include "workstation/core/CalibrationFit.h"

#include <QObject>
#include <QString>
#include <QVector>

class TWorkstation;
struct TWorkstationState;
class TStringGridModel;
class TChartModel;

// The calibration grid's columns.
namespace CalCol {
enum : int { Include = 1, Temperature, Volume, Mass, PeakHeight, PeakArea, ResidualPercent, Residual, DateTime };
} // namespace CalCol

// What the trap dialog hands back.
struct TTrapStandard
{
    int Choice = 1;      // 0 zero point, 1 mass from temperature and volume, 2 mass typed in
    QString TrapID;
    double Temperature = 0; // °C
    double Volume = 0;      // µl
    double Mass = 0;        // pg
};

// What the calibration page asks of the window.
class TCalibrationView
{
public:
    virtual ~TCalibrationView() = default;
    virtual bool AskNewFileName(const QString &caption, const QString &folder, const QString &extension,
                                QString &name) = 0;
    // The temperature and volume dialog on the workstation's standard (°C, µl, pg); OK gives the
    // values and the dialog's mass text.
    virtual bool EditSyringeStandard(double &temperature, double &volume, double &mass, QString &massText) = 0;
    // The trap temperature and volume dialog.
    virtual bool EditTrapStandard(TTrapStandard &standard) = 0;
    // The auto-calibration dialog, its unit preset (0 pg, 1 ng); OK gives the unit chosen.  The
    // standards are the workstation's AutoCalList.
    virtual bool EditAutoCalibration(int &unitIndex)
    {
        (void)unitIndex;
        return false;
    }
    virtual void SetCaption(const QString &caption) = 0;
    // Settings, result boxes, labels or headers changed: show them again.
    virtual void CalibrationChanged() = 0;
    virtual void SelectCalibrationRow(int row) = 0;
};

// The PLC link's calibration alarms (slope, intercept, correlation against the link's limits).
class TCalibrationAlarms
{
public:
    virtual ~TCalibrationAlarms() = default;
    virtual void CheckCalibration(float slope, float intercept, float cc) = 0;
};

class TCalibrationPage : public QObject, public TCalibration
{
    Q_OBJECT
public:
    static inline const QString CalibrationFilter = QStringLiteral("Calibration Files|*.cal");
    static inline const QString NoPointToDelete = QStringLiteral("There is no point to be Deleted");
    static inline const QString NoPointToIgnore = QStringLiteral("There is no point to Ignore");
    static inline const QString NoPointToRestore = QStringLiteral("There is no point to Restore");

    // Takes over the workstation's calibration grid and chart and its calibration-loaded hook.
    explicit TCalibrationPage(TWorkstation &ws, QObject *parent = nullptr);
    ~TCalibrationPage() override;

    void SetView(TCalibrationView *view) { FView = view; }
    void SetAlarms(TCalibrationAlarms *alarms) { FAlarms = alarms; }

    // ---- settings (the three boxes)
    static QStringList MassUnitItems();    // "pg (ng m-³)", "ng (µg m-³)"
    static QStringList FitTypeItems();     // "Least Squares", "Quadratic"
    static QStringList MeasureModeItems(); // "Peak Height", "Peak Area"
    int MassUnitIndex() const;
    TCalFitType FitType() const { return FFitType; }
    void SetMassUnit(int index);
    void SetFitType(int index);
    void SetMeasureMode(int index);
    QString MeasureModeText() const;
    QString CorrelationLabel() const; // "Correlation Coefficient (R):" or "Curvature:"

    // ---- the fit
    void Calibrate();
    const TCalibrationFitResult &Fit() const { return FFit; }
    float Intercept() const { return FIntercept; }
    float CC() const { return FCC; }
    float R2() const { return FR2; }
    QString R2Text() const { return FR2Text; }
    // The grid row of each point of the chart's point series.
    QVector<int> PointRows() const { return FPointRows; }
    // Included rows of the grid ("YES" in any case).
    int IncludedCount() const;

    // ---- TCalibration
    bool Calibrated() const override { return FCalibrated; }
    QString SlopeText() const override { return FSlopeText; }
    QString InterceptText() const override { return FInterceptText; }
    QString CorrelationText() const override { return FCorrelationText; }
    TResultCalibration ResultFigures() const override;
    void HandleCalibration(float peakHt, float peakArea) override;
    float Slope() const override { return FSlope; }
    // The mass of a response; a quadratic without a real root marks the current results row
    // with ",O".
    double MassFromResponse(float response) override;
    float HighStdPkHt() const override { return FHighStdPkHt; }
    bool AutoCalibrating() const override;
    void AutoCalRunEnded() override;
    void StopAutoCalibration() override;

    // ---- the page's commands
    void ClearCalibration();
    void btnCalNewClick();
    void btnCalOpenClick();
    void btnCalSaveAsClick();
    void btnAddWithSyringeClick();
    void btnAddWithTrapClick();
    // "Auto Cal": the standards of the auto-calibration dialog, metered from the calibration
    // kit through the sample MFC, one run each.
    void btnAutoCalClick();
    static inline const QString AutoCalSetUp = QStringLiteral(
        "Auto-calibration Set-up\n\r\n\r1. Connect Sample MFC to Orvane\n\r2. Turn on Sample Pump\n\r3. Turn on Calibration Gas and "
        "connect to Orvane");
    static inline const QString AutoCalAborted =
        QStringLiteral("Auto-calibration aborted, please check:\n\r\n\r1. Sample MFC/Pump\n\r2. Calibration Gas Generator");
    static inline const QString AutoCalComplete = QStringLiteral(
        "Auto-calibration Complete\n\r\n\r1. Disconnect Sample MFC from Orvane\n\r2. Turn off Sample Pump\n\r3. Turn off Calibration "
        "Gas and disconnect from Orvane");
    // The sample MFC's counter after a standard's metering (ml; -1: it never answered).
    void AutoCalCounterValue(double counter);
    void btnCalDeleteClick();
    void btnCalIgnoreClick();
    void btnCalRestoreClick();
    // The grid's selection (mouse-up) and a click on a point of the chart's point series.
    void SelectRow(int row);
    void PointClicked(int series, int point);
    // Writes the calibration file (nothing without one); a failure is shown, never thrown.
    void SaveCalibrationFile();
    QString CalibrationFolder() const;
    // A calibration file was read into the grid (start-up or "&Open"): boxes, axes, the fit.
    void CalibrationLoaded();

private:
    TWorkstationState &S() const;
    void SetTitles();
    void SetAxisTitles();
    bool StartChecks();
    void GrowGrid();
    void UpdateType(const QString &letter);
    bool HasSelectedPoint() const;
    void ClearFit();
    // The grid's included points (mass, response of the measurement mode) and their rows.
    QVector<TCalPoint2D> IncludedPoints(QVector<int> &rows) const;
    // The point and fit series, and axes that cover both.
    void DrawChart(const QVector<TCalPoint2D> &points, const QVector<QPointF> &curve);
    // The points without a fit (fewer than two recorded).
    void ShowPoints();
    void Changed();
    QString MassText(double pg, const QString &pgText) const;
    void FillResultsRow(const QList<QPair<int, QString>> &cells);
    void Send(const QString &command);
    // The checks before a standard, and the valve byte of the injection port ("!G12"/"!G48").
    bool BeginInjectedStandard();
    void StartAutoCalPoint(int index);
    // A point's calibration row and results row: the kit's temperature, the volume metered (µl)
    // and the mass in the calibration's unit.
    void FillAutoCalPoint(int n, double microlitres, double massInUnit);
    // A standard's calibration row and results row (the peak comes at the run's end).
    void FillStandardPoint(int n, const QString &name, const QString &id, const QString &temperature,
                           const QString &volume, const QString &volMass, const QString &mass);
    // A standard that cannot be metered: stopped as Abort stops a run, and the operator told.
    void AbortAutoCalibration();
    // Takes a recorded point out of the grid (the rows below move up) and fits again.
    void RemovePoint(int row);

    TWorkstation &FWs;
    TStringGridModel *FGrid;
    TChartModel *FChart;
    TCalibrationView *FView = nullptr;
    TCalibrationAlarms *FAlarms = nullptr;
    TCalFitType FFitType = cfLeastSquares;
    TCalibrationFitResult FFit;
    QVector<int> FPointRows;
    float FSlope = 0, FIntercept = 0, FCC = 0, FR2 = 0, FHighStdPkHt = 0;
    bool FCalibrated = false;
    QString FSlopeText, FInterceptText, FCorrelationText, FR2Text;
    double FAutoCalTemperature = 0; // the kit's temperature when the point started
    // A standard's counter value is awaited for this calibration row; a late value (after the
    // run ended) belongs to nothing.
    bool FAutoCalCounterPending = false;
    int FAutoCalRow = 0;
};
