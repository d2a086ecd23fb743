#pragma once
// The workstation behind its main window, GUI-free: start-up, the instrument port and its
// connection, the settings file, the reactions to the instrument link's events, help, and the
// orderly exit.  The main window (TfrmOVMain) owns one TWorkstation, shows what it says through
// TWorkstationView, and forwards its handlers here.  Tests drive it without a display.
//
// Operator texts go through Prompts(); waits through Delay().  Everything runs on the
// user-interface thread, and every wait lets events run: the start-up sequence and a connection
// attempt are guarded against being started again from an event handled during their waits.

#include "workstation/core/WorkstationState.h"
#include "workstation/instrument/OVII.h"

#include <QObject>
#include <QStringList>
#include <functional>

class QTimer;
class TPlcLink;
class TAccessories;
class TDorlinCalc;
class TChartModel;
class TLiveSignal;
class TRunSequencer;
class TServiceTests;
class TSeriesAnalysis;
class TCalibration;
class TNoCalibration;
class TSampleAnalysis;
class TComPort;
class TDM;
class TIniFile;
class TStringGridModel;

// What the workstation asks of its window.
class TWorkstationView
{
public:
    virtual ~TWorkstationView() = default;
    // The "Searching For Instrument...." window: shown without waiting, closed by the caller.
    virtual void ShowInstrumentSearch() = 0;
    virtual void CloseInstrumentSearch() = 0;
    // The shut-down notice: modal, closes itself after 2 s.
    virtual void ShowShutDown() = 0;
    virtual void SetCaption(const QString &caption) = 0;
    virtual void SetStatus(const QString &text) = 0;
    virtual void SetHourglass(bool on) = 0;
    // The options were read: menus, panels and actions follow them.
    virtual void SettingsApplied() = 0;
};

class TWorkstation : public QObject
{
    Q_OBJECT
public:
    static inline const QString AppTitle = QStringLiteral("OVv3");

    // port: the instrument's line (tests give a scripted one); without it a serial port.
    explicit TWorkstation(TDM *dm, TComPort *port = nullptr, QObject *parent = nullptr);
    ~TWorkstation() override;

    void SetView(TWorkstationView *view) { FView = view; }

    TWorkstationState State;
    TOVII *OVIIinstrument = nullptr;
    TDM *DM = nullptr;
    QTimer *TimerDispatcher = nullptr;

    // The grids and charts of the four pages.
    TStringGridModel *sgResults = nullptr;
    TStringGridModel *sgCalibration = nullptr;
    TStringGridModel *sgDetectorTest = nullptr;
    TStringGridModel *sgSpikingTest = nullptr;
    TStringGridModel *sgSeriesReports = nullptr;
    TChartModel *SignalChart = nullptr;
    TChartModel *CalibrationChart = nullptr;

    // The live signal and the method run sequencer (their hooks below are wired to them).
    TLiveSignal *LiveSignal = nullptr;
    TRunSequencer *Sequencer = nullptr;
    // Sample analysis and the results page: the sequencer's results hand-off.
    TSampleAnalysis *SampleAnalysis = nullptr;
    TServiceTests *ServiceTests = nullptr; // the detector test (and the spiking test's hand-off)
    TSeriesAnalysis *SeriesAnalysis = nullptr; // a "Zel Series" (the sequencer's series hand-off)

    // The active calibration: the sequencer's calibration hand-off and what sample analysis
    // asks.  nullptr installs the built-in "not calibrated" one (the default).
    TCalibration *Calibration() const { return FCalibration; }
    void SetCalibration(TCalibration *calibration);

    // ---- life cycle
    // Data folder := dataFolder (the working folder at start-up), state initialised, missing
    // sub-folders created, settings read, the logs loaded into their grids.
    void FormCreate(const QString &dataFolder);
    // The start-up sequence, once the window is shown.
    void StartUp();
    bool StartingUp() const { return FStartingUp; }
    // Exit: asks "Exit OVv3"; true when the program may close (settings written, the
    // instrument's outputs off and its port closed).
    bool FormCloseQuery();
    void FormDestroy();

    // ---- settings
    QString IniFileName() const;
    void Read_IniFile();
    void Write_IniFile();
    void LoadColumnWidths();
    void SaveColumnWidths();

    // ---- the instrument
    void SelectInstrumentPort(bool force);
    void ConnectInstrument();
    bool Connecting() const { return FConnecting; }
    // "Instrument Not Present on COM <port>..." (warning).
    void ShowInstrumentNotPresent();
    QString InstrumentNotPresentText() const;
    // "Orvane Com port": a new port for the instrument.
    void OrvaneComPortExecute();

    // ---- the link's events (the main window's handlers)
    void OVIIinstrumentOVAction(TInstActions action, bool success);
    void OVIIinstrumentNoData();
    void OVIIinstrumentVersionNumber(const QString &version);
    void OVIIinstrumentInstrumentType(TOrvaneType type);
    void OVIIinstrumentGasCheck(int gas);
    void OVIIinstrumentSignalReady(const QString &packet, float signal);
    // A heater switched off through the safety path was not confirmed before the link went:
    // status "Heat Off Not Confirmed" and a warning.
    void OVIIinstrumentSafetyNotConfirmed(const QString &command);
    static QString HeatOffNotConfirmedText(const QString &command);

    // ---- the instrument control panel ("Instrument" on the Service page)
    // With the instrument active the panel opens (OnShowControlPanel, modal); otherwise the
    // instrument-not-present warning.
    void actInstrumentExecute();
    std::function<void()> OnShowControlPanel;

    // ---- methods, results, calibration
    // Loads CurrentMethodFile into CurrentMethod; false (and "Method File Access Error") when
    // it cannot be read.
    bool LoadCurrentMethod();
    // The files of the last session, offered again at start-up.
    void OpenResultFileIntoGrid(const QString &fileName);
    void LoadCalibrationFile(const QString &fileName);

    // ---- where the other parts of the workstation join in (each may stay unassigned)
    std::function<void()> OnBuildDefaultSteps;    // the sequencer's default step tables
    std::function<void()> OnMethodLoaded;         // CurrentMethod was (re)loaded: retime the steps
    std::function<void()> OnCalibrationLoaded;    // a calibration file was loaded: refit it
    std::function<void(bool Idle)> OnSetControlsIdle;
    std::function<void()> OnCloseRunDialogs;      // the run's dialogs close when the instrument is lost
    std::function<void()> OnAbortSequence;        // the operator declined to go on without gas
    std::function<void()> OnStartPlcLink;         // the PLC link is about to be initialised (its window)
    std::function<void(TPlcLink *)> OnPlcLinkCreated;

    // ---- the PLC link (created on first use; its files in PlcFolder, empty: the per-user
    // settings folder)
    QString PlcFolder;
    TPlcLink *Plc();
    TPlcLink *PlcLinkIfCreated() const { return FPlcLink; }
    // MbusInitialise; "Failed to open Modbus connection" is shown, the start-up goes on.
    void InitialisePlcLink();
    // The Enable item: stored; on creates and initialises the link; off only stops the updates.
    void SetUsePlcLink(bool on);
    // ---- the accessories (the calibration kit and the sample MFC; none without a data module)
    TAccessories *Accessories = nullptr;
    // The MFC's counter was read (ml; -1: no answer).  "FlowTimeMFC" runs take it as their volume;
    // a "Calibration" run hands it to OnCalibrationCounterValue.
    void MfcCounterValueCallBack(double counter);
    // The kit calculator: its settings and the kit's limits when it opens; "Apply" (the kit's
    // set points, the diluted output, the settings).  A failed calculation applies nothing.
    void OpenDorlinCalc(TDorlinCalc &calc) const;
    bool ApplyDorlinCalc(TDorlinCalc &calc, QString &message);
    std::function<void(double counter)> OnCalibrationCounterValue;

    // Register 31 anew (when the link exists).
    void RefreshPlcAlarms();
    // The series' total of a sample ("Sample 1", "Sample 2" reach registers 1..4).
    void PlcSeriesResult(float total, const QString &sampleName);
    std::function<void()> OnInitialiseModbus;     // start-up with the kit or the sample MFC in use
    std::function<void(const QString &Packet, float Signal)> OnSignalProcessing; // the live signal

    // ---- help and the report list
    // "Orvane Help": the manual in the data folder's "Help" folder, else the one installed with
    // the program (InstalledHelpFolder); without either, the shell's "not found" message.
    void ShowHelp();
    static QString HelpErrorText(int shellCode);
    // Where the build or the package puts the manual: <program folder>/../share/orvane/Help.
    QString InstalledHelpFolder;
    // Data folder + "/Reports", absolute, made when missing (ready: whether it exists now).
    QString ReportsFolder(bool *ready = nullptr) const;
    QStringList ReportFiles() const;
    void OpenReportFile(const QString &fileName);
    // The dispatcher tick (runs from creation to exit): the sequencer's.
    void TimerDispatcherTimer();

    // ---- the trap clean (the sequence input dialog's "Trap Clean")
    // A trap-clean command to the instrument: sent once the link is free (the "!B" it starts
    // with makes the link ask for the gain 3 s later, just when the next command is due).  A
    // gas check re-arms the gas question first, as a run's "?A" step does.
    void SendTrapCleanCommand(const QString &command);
    // The gas word of the last gas check: 1 gas 1 absent + 2 gas 2 absent.
    int GasAbsentWord() const;

    // What a series or a spiking test needs before it starts: a method, a calibration and a
    // result file (asked for when there is none); the operator is told what is missing.
    bool MethodCalibrationAndResultFile();
    // A file of the data folder.
    QString Path(const QString &relative) const;

private:
    bool OpenInstrumentLink();
    void LoadLog(TStringGridModel *grid, const QString &fileName);

    TWorkstationView *FView = nullptr;
    TNoCalibration *FNoCalibration = nullptr;
    TCalibration *FCalibration = nullptr;
    bool FStartingUp = false;
    bool FConnecting = false;
    bool FClosing = false;
    TPlcLink *FPlcLink = nullptr;
};
