#pragma once
// The workstation's main window: the tool-bar pager with its four pages ("Results",
// "Calibration", "Service", "Series Analysis"), the panel of each page, the application menu,
// and the status and count-down panels.  It shows what TWorkstation says and forwards its
// handlers there.  An action whose handler is not bound stays disabled, whatever the settings
// allow: the parts of the workstation that are not there yet show as disabled actions.

#include "workstation/core/CalibrationPage.h"
#include "workstation/core/RunHandOffs.h"
#include "workstation/core/SampleAnalysis.h"
#include "workstation/core/Workstation.h"
#include "workstation/ui/AutoCalDlg.h"
#include "workstation/ui/DorlinCalcDlg.h"

#include <QPointer>
#include <QHash>
#include <QMainWindow>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLCDNumber;
class TLEDNumber;
class TELflowMfc;
class TFloatSpinEdit;
class QProgressBar;
class QPushButton;
class QLineEdit;
class QListWidget;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class TBaseLineCheckFrm;
class TfrmTrapClean;
class TChartView;
class TDM;
class TInstrumentSearch;
class TOVIIPanel;
class TStringGridView;
class TExportCommands;
class TfrmModbusConnection;

class TfrmOVMain : public QMainWindow,
                   public TWorkstationView,
                   public TRunView,
                   public TSampleAnalysisView,
                   public TCalibrationView
{
    Q_OBJECT
public:
    // Creates the window and runs FormCreate with the working folder as the data folder.
    explicit TfrmOVMain(TDM *dm, TComPort *port = nullptr, QWidget *parent = nullptr);
    ~TfrmOVMain() override;

    TWorkstation *Workstation = nullptr;
    TOVII *OVIIinstrument = nullptr;

    // ---- the pager, the panels and the task bar
    QTabBar *Pager = nullptr;
    QStackedWidget *PagerPages = nullptr;
    QToolButton *btnAppMenu = nullptr;
    QStackedWidget *Panels = nullptr;
    QWidget *pnlResults = nullptr;
    QWidget *pnlCalibration = nullptr;
    QWidget *pnlService = nullptr;
    QWidget *pnlSeries = nullptr;
    QLabel *PanelStatus = nullptr;
    QLabel *CountDownPanel = nullptr;
    QProgressBar *pbRunProgress = nullptr; // beside the count-down: elapsed of the run's length

    // Results page: the instrument panel, the signal chart and the results grid.
    QWidget *pnlInstrument = nullptr;
    QLineEdit *gainEdit = nullptr;
    QCheckBox *cbMeasuringBaseline = nullptr;
    QLineEdit *ebBaseline = nullptr;
    QCheckBox *cbMeasuringSignal = nullptr;
    QLineEdit *ebPeak = nullptr;
    TOVIIPanel *OVIIinstrumentPanel = nullptr;
    QGroupBox *gbSampleMFC = nullptr;
    QGroupBox *gbDigitalDorlin = nullptr;
    TLEDNumber *ledDilutionFlow = nullptr;
    TLEDNumber *ledReservoirFlow = nullptr;
    TLEDNumber *ledTemperature = nullptr;
    TELflowMfc *ELflowMfcSF = nullptr;
    TFloatSpinEdit *edtSampleFlow = nullptr;
    QPushButton *btnSetSFlow = nullptr;
    TChartView *chtSignal = nullptr;
    TStringGridView *sgResultsView = nullptr;

    // Calibration page (its logic: CalibrationPage, the active calibration).
    TCalibrationPage *CalibrationPage = nullptr;
    TChartView *chtCalibration = nullptr;
    QLabel *lblCorrelation = nullptr;
    QComboBox *cbxMassUnit = nullptr;
    QComboBox *cbxFitType = nullptr;
    QComboBox *cbxMeasureMode = nullptr;
    QLineEdit *edtSlope = nullptr;
    QLineEdit *edtIntercept = nullptr;
    QLineEdit *edtCorrelation = nullptr;
    QLineEdit *edtRSquared = nullptr;
    TStringGridView *sgCalibrationView = nullptr;

    // Service and series pages.
    QTabBar *TabSet1 = nullptr;
    QStackedWidget *ServiceGrids = nullptr;
    TStringGridView *sgDetectorTestView = nullptr;
    TStringGridView *sgSpikingTestView = nullptr;
    QTabBar *TabSet2 = nullptr;
    TStringGridView *sgSeriesReportsView = nullptr;
    QListWidget *FileListBoxEx1 = nullptr;

    // ---- the application menu
    QAction *actOrvaneComPort = nullptr;
    QAction *actDorlinComPort = nullptr;
    QAction *actPLCModbusLink = nullptr;
    QAction *actMethodCreate = nullptr;
    QAction *actMethodSelect = nullptr;
    QAction *actMethodSettings = nullptr;
    QAction *actMethodPrint = nullptr;
    QAction *actMethodPrintPreview = nullptr;
    QAction *actResetInstrument = nullptr;
    QAction *actCalibratorSetup = nullptr;
    QAction *miEnableSampleMFC = nullptr;
    QAction *miEnableCalibrator = nullptr;
    QAction *miEnablePLCModbusLink = nullptr;
    QAction *actOrvaneHelp = nullptr;
    QAction *actHomePage = nullptr;
    QAction *actAbout = nullptr;
    QAction *actExit = nullptr;
    QMenu *mnuSetup = nullptr;
    QMenu *mnuTools = nullptr;

    // ---- the pages' tool-bar commands
    QAction *actResultsNew = nullptr, *actResultsSaveAs = nullptr, *actResultsOpen = nullptr;
    QAction *actResultsExport = nullptr, *actResultsPrint = nullptr, *actColumnChooser = nullptr;
    QAction *actAnalyse = nullptr, *actAbort = nullptr, *actSeries = nullptr;
    QAction *actCalIgnore = nullptr, *actCalDelete = nullptr, *actCalAddSyringe = nullptr;
    QAction *actCalRestore = nullptr, *actAutoCal = nullptr, *actCalAddTrap = nullptr;
    QAction *actCalPrint = nullptr, *actCalNew = nullptr, *actCalSaveAs = nullptr, *actCalOpen = nullptr;
    QAction *actSpiking = nullptr, *actDetectorTest = nullptr, *actInstrument = nullptr;
    QAction *actServicePrint = nullptr, *actServiceExport = nullptr;
    QAction *actSeriesPrint = nullptr, *actSeriesRefresh = nullptr, *actSeriesExport = nullptr;
    QMenu *ExportMenu = nullptr;
    // The column chooser ("Hide Column": one check item per column 1..23, "Unhide All"); it
    // stays open while items are checked.
    QMenu *ColumnMenu = nullptr;
    QList<QAction *> ColumnItems; // index 0 = column 1
    QAction *actUnhideAll = nullptr;
    // The results grid's popup; "View Signal" waits for the result details dialog.
    QMenu *ResultsPopup = nullptr;
    QAction *actViewSignal = nullptr;

    // Binds a handler to an action (enabling it where its rule allows) and sets the rule.
    void Bind(QAction *action, std::function<void()> handler);
    void SetActionAllowed(QAction *action, bool allowed);
    bool HasHandler(QAction *action) const { return FHandlers.contains(action); }

    // ---- handlers
    void FormShow();
    void StartUp();
    void FormDestroy();
    void PagerChange(int page);
    void TabSet1Change(int tab);
    void TabSet2Change(int tab);
    void FileListBoxEx1DblClick();
    void btnRefreshClick();
    void actOrvaneComPortExecute();
    void actOrvaneHelpExecute();
    void actAboutExecute();
    void actExitExecute();
    void btnAbortClick();
    void btnAnalyseClick();
    void btnResultsNewClick();
    void btnResultsOpenClick();
    void btnResultsSaveAsClick();
    void ColumnItemClick(int col, bool hidden);
    void UnhideAllClick();
    // The trap clean's progress window, modal until the clean ends or is aborted; StopTrapClean
    // closes it (the instrument stopped answering).
    void RunTrapClean();
    void StopTrapClean();
    TfrmTrapClean *TrapCleanWindow() const { return FTrapClean; }
    // "View Signal" (and a double click on a results row): the result details of the row,
    // when its Date/Time cell is not blank.
    void ViewSignal(int row);
    TExportCommands *Exports = nullptr;
    // The accessories: their commands, menu items and displays.
    void BindAccessories();
    void AccessoryItemsChanged();
    // The PLC link's window, created on first use with the link.
    TfrmModbusConnection *PlcWindow();
    TfrmModbusConnection *PlcWindowIfCreated() const { return FPlcWindow; }
    // The instrument is gone: the trap clean stops, and the sequence input dialog and the
    // temperature and volume dialogs close as cancelled, so no run can be started from them.
    void CloseRunDialogs();
    // "Calibrator Setup": the kit calculator (while the kit item is checked).
    void CalibratorSetupExecute();
    TfrmDorlinCalc *DorlinCalcWindow() const { return FDorlinCalc; }
    TfrmAutoCal *AutoCalWindow() const { return FAutoCal; }

    // ---- TWorkstationView
    void ShowInstrumentSearch() override;
    void CloseInstrumentSearch() override;
    void ShowShutDown() override;
    void SetCaption(const QString &caption) override;
    void SetStatus(const QString &text) override;
    void SetHourglass(bool on) override;
    void SettingsApplied() override;

    // ---- TRunView
    void SignalTextsChanged() override;
    void MeasuringChanged(bool baseline, bool signal) override;
    void SetCountDown(const QString &text) override;
    void SetRunProgress(int elapsedSeconds, int totalSeconds) override;
    void SetControlsIdle(bool idle) override;
    bool ShowBaselineCheck(float target, float signal) override;
    void UpdateBaselineCheck(float target, float signal) override;
    void CloseBaselineCheck() override;
    bool ControlsIdle() const { return FIdle; }
    TBaseLineCheckFrm *BaselineCheckWindow() const { return FBaselineCheck; }

    // ---- TSampleAnalysisView
    bool AskNewFileName(const QString &caption, const QString &folder, const QString &extension,
                        QString &name) override;
    bool EditSequenceDetails(TSequenceDetails &details) override;
    void SelectResultRow(int row) override;

    // ---- TCalibrationView
    bool EditSyringeStandard(double &temperature, double &volume, double &mass, QString &massText) override;
    bool EditTrapStandard(TTrapStandard &standard) override;
    bool EditAutoCalibration(int &unitIndex) override;
    void CalibrationChanged() override;
    void SelectCalibrationRow(int row) override;

    TInstrumentSearch *InstrumentSearch() const { return FSearch; }
    int ShutDownsShown() const { return FShutDowns; }
    bool StartUpDone() const { return FStartUpDone; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    QAction *NewAction(const QString &name, const QString &text, const QString &hint = QString());
    QWidget *BuildPager();
    QWidget *BuildResultsPanel();
    QWidget *BuildCalibrationPanel();
    QWidget *BuildServicePanel();
    QWidget *BuildSeriesPanel();
    void BuildMenu();
    void BuildColumnMenu();
    void ResultsGridClicked(const QModelIndex &index);
    QToolButton *PageButton(QWidget *page, QAction *action);
    bool ActionEnabled(QAction *action) const;

    QHash<QAction *, std::function<void()>> FHandlers;
    QHash<QAction *, bool> FAllowed;
    QList<QAction *> FIdleActions; // enabled only while no run is in progress
    bool FIdle = true;
    bool FMassUnitHeld = false;   // the mass unit box was enabled when a run began
    TBaseLineCheckFrm *FBaselineCheck = nullptr;
    TfrmTrapClean *FTrapClean = nullptr;
    TfrmModbusConnection *FPlcWindow = nullptr;
    // The run's dialogs while they are open (each lives on the stack of its exec()).
    QPointer<QDialog> FSequenceDlg, FSyringeDlg, FTrapStandardDlg;
    QPointer<TfrmAutoCal> FAutoCal;
    QPointer<TfrmDorlinCalc> FDorlinCalc;
    TInstrumentSearch *FSearch = nullptr;
    int FShutDowns = 0;
    int FHourglass = 0;
    bool FShown = false;
    bool FStartUpDone = false;
    bool FCloseAllowed = false;
};

// The splash window: caption-less, centred, "Loading..." over the picture; its timer fires once
// after 3 s and disables itself.
class TfrmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *parent = nullptr);
    bool TimerFired() const { return FFired; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool FFired = false;
};
