#pragma once
// Sample analysis and the results page, GUI-free: "&Analyse" with its checks, the sample details
// asked for through the sequence input dialog and kept as defaults, the pre-filled results row,
// each run started (DoAnalyseClick, also for repeats), the peak turned into a concentration in
// the sample's unit (UpdateSequenceGrid), the row appended with its trace to the result file,
// the row colours by flag, the column chooser, and "&New", "&Open", "&Save As" on result files.
//
// It is the run sequencer's results hand-off.  The mass of a peak comes from the active
// calibration (TCalibration), which the workstation hands in.  The windows it needs (the
// sequence input dialog, the new-file-name dialog) are asked for through TSampleAnalysisView;
// messages go through Prompts().

#include "workstation/core/RunHandOffs.h"
#include "workstation/dialogs/SequenceRules.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class TCalibration;
class TStringGridModel;
class TWorkstation;
struct TWorkstationState;

// The results grid's columns.
namespace ResultCol {
enum : int {
    Type = 1, Name, ID, Method, Time, Flow, Temp, VolMass, Units, Concentration, PeakHt, Baseline, Signal,
    PeakArea, HgMass, Blank, Runs, Flag, Slope, Intercept, RCurv, RSquared, DateTime
};
} // namespace ResultCol

// The titles of row 0 (index = column, 0 empty) and the column chooser's items for 1..23.
QStringList ResultGridTitles();
QStringList ResultColumnChooserItems();

// The "Vol / Mass" text of a sample: for the 70.318 types the volume x injections as "%7.3f"
// with " (g)" for "ng/g" and " (µl)" otherwise (a volume that is no number keeps its text);
// for the others the volume + " (l)"; "N/A" stays "N/A".
QString VolMassText(const QString &sampleType, const QString &unit, const QString &volume, int injections);

// The concentration of column 10 from the mass C (in the calibration unit), the blank (in the
// calibration unit; "N/A" or no number: none) and the volume (litres for the air units, µl or g
// for the liquid ones) over `injections` injections.
enum TConcentrationOutcome {
    coUnchanged, // a unit or calibration unit the table does not cover: column 10 is left alone
    coValue,     // value holds the concentration
    coNoVolume   // the unit divides by a volume that is no number or 0: nothing to show
};
TConcentrationOutcome SampleConcentration(const QString &sampleUnit, const QString &calibrationUnit, double mass,
                                          const QString &blank, const QString &volume, int injections, double &value);
// Column 15 for the concentration units: the mass in ng or in pg by unit; false for "pg", "ng"
// (they copy column 10) and the units the table does not cover (left alone).
bool SampleHgMass(const QString &sampleUnit, const QString &calibrationUnit, double mass, double &value);

// What sample analysis asks of the window.
class TSampleAnalysisView
{
public:
    virtual ~TSampleAnalysisView() = default;
    // The new-file-name dialog with `caption`, checking against `folder` and `extension`; OK
    // gives the name without folder and extension.
    virtual bool AskNewFileName(const QString &caption, const QString &folder, const QString &extension,
                                QString &name) = 0;
    // The sequence input dialog, filled from `details`; true ("Analyse") with the new values.
    virtual bool EditSequenceDetails(TSequenceDetails &details) = 0;
    // Selects a row of the results grid.
    virtual void SelectResultRow(int row) = 0;
    virtual void SetCaption(const QString &caption) = 0;
    virtual void SetHourglass(bool on) = 0;
};

class TSampleAnalysis : public QObject, public TResultsHandOff
{
    Q_OBJECT
public:
    static inline const QString ResultFilter = QStringLiteral("Result Files|*.res");
    static inline const quint32 OverRangeColour = 0xFFFF0000;  // red
    static inline const quint32 HighStandardColour = 0xFF0000FF; // blue
    static inline const quint32 White = 0xFFFFFFFF;

    explicit TSampleAnalysis(TWorkstation &ws, QObject *parent = nullptr);

    void SetView(TSampleAnalysisView *view) { FView = view; }
    void SetCalibration(TCalibration *calibration) { FCalibration = calibration; }
    TCalibration *Calibration() const { return FCalibration; }

    // The sample MFC (the accessories part assigns them): offered as "Flow Time MFC" while it is
    // used and its line is active; its flow box's text presets the flow rate.
    std::function<bool()> SampleMfcAvailable;
    std::function<QString()> SampleMfcFlowText;

    // ---- "&Analyse"
    // The checks (instrument, method, calibration, result file), then the sample details.
    void btnAnalyseClick();
    // The sequence input dialog; on "Analyse" the details are kept and the analysis starts.
    bool EnterSequenceDetails();
    // One run of the current sample: idle byte, PrepareRun, the count-down, the row, the start.
    void DoAnalyseClick() override;
    void AnalyseSample();

    // ---- the results hand-off
    void UpdateSequenceGrid(double mass, float signal, float baseline, float peakHt, float peakArea) override;
    void AppendResultRecord(int row) override;

    // ---- result files
    void btnResultsNewClick();
    void btnResultsOpenClick();
    void btnResultsSaveAsClick();
    // Copies the current result file to target, which becomes the result file; nothing when
    // they are the same file.  False (and the error shown) when the copy failed.
    bool SaveResultFileAs(const QString &target);
    // Reads a result file into the grid (a legacy text file is imported and converted first);
    // CurrentResultRow follows the rows read.
    void LoadResultFileIntoGrid(const QString &fileName, bool allowLegacy);
    QString ResultsFolder() const;
    // The "New Result File" dialog; OK makes its name the result file (calibration points ask
    // it too).
    bool AskResultFileName();

    // ---- the grid
    // Empties rows 1.. (titles and row numbers stay), CurrentResultRow 1.
    void ClearGrid();
    // Makes row `row` exist (the grid grows by what is needed).
    void GrowTo(int row);
    // Red rows for an over-range flag ("O"), blue for "E" without "O"; the selected row shows
    // the colour in its text instead.
    void SetSelectedRow(int row);
    int SelectedRow() const { return FSelectedRow; }
    void ColourRow(int row);
    quint32 RowColour(int row) const;
    // The column chooser: column 1..23 hidden or shown; "Unhide All".
    void SetColumnHidden(int col, bool hidden);
    void UnhideAll();

private:
    TWorkstationState &S();
    void ShowCaption();
    void ShowLater(const QString &error);

    TWorkstation &FWs;
    TStringGridModel *FGrid;
    TCalibration *FCalibration = nullptr;
    TSampleAnalysisView *FView = nullptr;
    int FSelectedRow = 1;
    bool FColouring = false;
    bool FAnalysing = false;
};
