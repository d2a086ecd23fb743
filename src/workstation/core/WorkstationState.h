#pragma once
// The workstation-wide state: every value the main window's parts share (folders and current
// files, instrument flags, options read from "Orvane.ini", the signal and run values that the
// live signal, the sequencer, the calibration and the results read and write).  One object,
// owned by TWorkstation; each part that needs more adds its fields here, with their initial
// values, rather than keeping globals of its own.

#include "platform/core/Clock.h"
#include "workstation/data/MyRecords.h"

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
    QString calibrationUnit = QStringLiteral("pg");

    // Runs and the live signal.
    bool RunActive = false;
    bool RecordRawData = false;
    float SignalValue = 0;
    int FilterFactor = 1;
    int AxisLeftMax = 1100;
    int MaxSignal = 998;
    int gainAR = 1000;
    int repeatCount = 1;
    int SampleRepeat = 1;
    QString SampleUnit = QStringLiteral("pg");
    QStringList SampleNotes;

    // Trap clean and the PLC alarms.
    bool TrapCleanShown = false;
    bool GasQuestionPending = false;
    bool PlcGas1Alarm = false;
    bool PlcGas2Alarm = false;
    bool PlcCommAlarm = false;
};
