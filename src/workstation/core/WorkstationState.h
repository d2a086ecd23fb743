#pragma once
// The workstation-wide state: every value the main window's parts share (folders and current
// files, instrument flags, options read from "Orvane.ini", the signal and run values that the
// live signal, the sequencer, the calibration and the results read and write).  One object,
// owned by TWorkstation; each part that needs more adds its fields here, with their initial
// values, rather than keeping globals of its own.

#include "platform/core/Clock.h"
#include "workstation/data/MyRecords.h"
#include "workstation/dialogs/AutoCalRules.h"

#include <QString>
#include <QStringList>

struct TSeriesSettings
{
    QString AvgTempUnit = QStringLiteral("°C");
    QString RefTempUnit = QStringLiteral("°C");
    QString AAP_Unit = QStringLiteral("mbar (hPa)");
    QString RAP_Unit = QStringLiteral("bar");
    double AvgTemp = 0;
    double RefTemp = 20;
    double ActPressure = 1013.25;
    double RefPressure = 1.01325;
    bool StopSeriesRuns = false;
};

// The accessory settings that are only read (never written back).
struct TAccessorySettings
{
    int RFServerAddress = 10;
    int DFServerAddress = 11;
    int TCServerAddress = 20;
    bool LowLevel = false;
    double DilutedOput = 9.79;
    int SFServerAddress = 12;
};

struct TWorkstationState
{
    // Folders and files.  The data folder has no trailing separator; paths below it use '/'.
    QString DataFolder;
    QString CurrentMethodFile;
    TMethodRec CurrentMethod;
    bool MethodLoaded = false;       // CurrentMethod holds a method read from CurrentMethodFile
    QString MethodGainText;          // gain factor text of the loaded method ("1000")
    QString resultFile;
    QString calFile;
    TDateTime lastDate = 0;

    // The instrument.
    QString InstrumentPort;          // device path of the instrument's serial port ("" = none)
    bool InstrumentActive = false;   // a packet has arrived since the last failure
    bool InstrumentReset = false;    // the operator asked for a new port
    bool versionChecked = false;
    bool GasAbsent1stTime = true;
    bool VantrelFlag = false;

    // Options ("Orvane.ini").
    bool UsePlcLink = false;
    bool DorlinUsed = false;         // "MBusDorlin"
    bool MBusMfcUsed = false;
    QString MbusPort;
    QString MbusParity = QStringLiteral("Even"); // "None", "Even", "Odd": pseudo-terminals take none
    TSeriesSettings Series;
    TAccessorySettings Accessories;
    QString ManualPattern = QStringLiteral("*"); // the operator manual in "Help": first match + ".pdf"

    // Grids and calibration.
    int CurrentResultRow = 1;
    int NextCalRow = 1;
    int SelectedGridRow = 1;
    int MeasureModeIndex = 0;
    QString MeasureFlag = QStringLiteral("PH");
    bool CalibrationModified = false;
    int CalibrationType = -1;
    // The auto-calibration: the standards of the last "Check" (kept for the program's run, so
    // the next opening offers them), their unit, and the run through them.
    QList<TAutoCal> AutoCalList;
    bool AutoCalMassesInNg = false;
    int acCount = 0;
    int acTotal = 0;
    bool autoCalibrating = false;
    QString calibrationUnit = QStringLiteral("pg");

    // The live signal (the processor's own filter window lives in TLiveSignal).
    float SignalValue = 0;           // last working signal (raw at entry, filtered at exit)
    float RawSignal = 0;             // the raw signal of the last packet
    int FilterFactor = 1;            // moving-average length 1..64
    bool autoRangeOn = false;        // automatic gain step-down allowed in this run
    int gainAR = 1000;               // the method's gain factor
    int gainChange = 0;              // gain factor after a step-down (0 = none yet)
    int GainMultiplier = 1;          // keeps the raw signal on the method's gain scale
    int GainPart = 0;                // gain bits of the gain-mode byte
    int ModePart = 0;                // mode bits of the gain-mode byte
    int AxisLeftMax = 1100;          // signal axis maximum at factor 1 (2100 "SPINOFF")
    int MaxSignal = 998;             // saturation of the raw signal (1996 "SPINOFF")
    bool RecordRawData = false;      // every working signal goes onto the signal chart
    bool MeasureBaseline = false;    // the baseline window is open
    bool MeasurePeak = false;        // the peak window is open
    float BaselineAccum = 0;
    int BaselineCount = 0;
    float PeakAccum = 0;
    int PeakCount = 0;
    float PeakMaximum = 0;
    bool DetectorTestActive = false; // the raw signal goes to the detector test instead
    int testNum = 1;                 // the detector test's step: its signal goes to column testNum + 1
    // The spiking test: the blank run (spk_Test) and the spike run (spk_EndTest) under way; the
    // masses in the calibration unit.
    bool spk_Test = false;
    bool spk_EndTest = false;
    float spk_Blank = 0;
    float spk_MassExp = 0;
    float spk_MassCalc = 0;
    bool TempVolDlgVisible = false;
    // The texts of gainEdit, ebBaseline ("%8.2f" mean) and ebPeak ("%8.2f" maximum).  The
    // sequencer reads the peak height back from them, so they keep their rounding.
    QString GainEditText;
    QString BaselineText;
    QString PeakText;

    // The run (the sequencer's shared values; its own progress lives in TRunSequencer).
    bool RunActive = false;
    QString MethodFileName;          // run kind: "FlowTime", "Remote", "Calibration", ...
    TDateTime MethodStart = 0;       // start of the running sequence (wall time)
    qint64 MethodStartMs = 0;        // the same on the monotonic clock: steps and chart x
    int repeatCount = 1;
    int SampleRepeat = 1;
    bool TrapCalZeroRun1 = false;    // first of the two runs of a trap zero point
    bool BaselineCheckOn = false;    // the end-of-run baseline check is pending
    float TargetBaseline = 0;
    float CheckedSignal = 0;
    bool ModbusPollReady = false;    // an accessory poll may be issued
    int flowTime = 0;                // length of the flow-time count-down, seconds

    // The sample being analysed (the sequence input dialog fills these; kept as defaults).
    QString SampleMethod;            // sample type: "Flow Time", "Remote Clean", ...
    QString SampleName;
    QString SampleID;
    QString SampleUnit = QStringLiteral("pg");
    QString SampleFlowRate;
    QString SampleTime;              // minutes
    QString SampleVolume = QStringLiteral("N/A");
    QString SampleBlank = QStringLiteral("N/A");
    QStringList SampleNotes;
    // The 70.318 accessory (minutes, seconds, seconds, seconds) and the 80.227 injections.
    int tarvekVaporisationTime = 5;
    int tarvekFlushTime = 45;
    int tarvekDesorbTime = 15;
    int tarvekCoolTime = 60;
    int _80227InjTime = 45;
    int _80227ReloadTime = 35;
    int _80227NumOfInj = 1;

    // The syringe standard of the temperature and volume dialog (°C, µl, pg), offered again the
    // next time; the auto-calibration writes them too.
    double StandardTemperature = 0;
    double StandardVolume = 0;
    double StandardMass = 0;

    // Trap clean and the PLC alarms.
    bool TrapCleanShown = false;
    bool GasQuestionPending = false;
    bool PlcGas1Alarm = false;
    bool PlcGas2Alarm = false;
    bool PlcCommAlarm = false;
    // The calibration's alarms against the PLC link's limits (bits 3..5 of register 31).
    bool PlcCCAlarm = false;
    bool PlcInterceptAlarm = false;
    bool PlcSlopeAlarm = false;
};
