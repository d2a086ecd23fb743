#pragma once
// The preconcentrator setup: the oven of a 70.442 preconcentrator (a CAL 3300 at 29), a second
// CAL 3300 that monitors it (at the entered address) and the 70.318 unit at 247 (oven element
// and protection temperatures) on the shared connection.  The oven's set point and tune go
// through the controller's shared steps (TCalHandshake); its power limit PL.1 (400) and the
// unit's protection temperature (holding 1004) are written directly.  A monitor reading of
// 325.0 degrees or more shuts the oven down; a minute log of the readings fills a grid that is
// saved as CSV.
//
// Poll tags: -7..-1 the oven's limits, set point and PID terms once; 0 oven 127, oven 400 and the
// unit's 1004 (again after every PL.1, protection or set-point write); then 1 (oven and monitor
// 28), 2 (unit input 1003), 3 (oven 98 and 120) round and round.
//
// The over-temperature trip is latched: once tripped, every monitor reading retries the shutdown
// until the oven's set point reads back 0, so a refused handshake cannot leave the oven heating.

#include "platform/core/StringGridModel.h"
#include "testbench/core/CalHandshake.h"
#include "testbench/core/DeviceModel.h"

class TPreconcentratorModel : public TDeviceModel
{
    Q_OBJECT
public:
    static constexpr int OvenAddress = 29;
    static constexpr int UnitAddress = 247;
    static constexpr Word TripRaw = 3250;
    static constexpr int LogColumns = 7;
    static constexpr int LogRows = 120;

    explicit TPreconcentratorModel(QObject *parent = nullptr);
    TModbusClient *mcCal1() const { return FOven; }
    TModbusClient *mcCal2() const { return FMonitor; }
    TModbusClient *mcTVK() const { return FUnit; }
    TCalHandshake &Handshake() { return FHandshake; }

    void SetDeviceID(int id) override;
    QString DeviceIDText() const override;

    int Tag() const { return FTag; }

    // The oven widget: reading (blank when not shown), set point and its limits.
    double OvenValue() const { return FOvenValue; }
    bool OvenShown() const { return FOvenShown; }
    QString OvenText() const;
    double OvenSetPoint() const { return FOvenSetPoint; }
    void SetOvenSetPoint(double v) { FOvenSetPoint = v; }
    int SetPointReads() const { return FSettings.SetPointReads; }
    int SetPointMin() const { return FSettings.SetPointMin; }
    int SetPointMax() const { return FSettings.SetPointMax; }
    // The monitor widget, and whether it is lit red (after a trip, for good).
    double MonitorValue() const { return FMonitorValue; }
    bool MonitorShown() const { return FMonitorShown; }
    QString MonitorText() const;
    bool MonitorRed() const { return FMonitorRed; }
    bool Tripped() const { return FTripped; }

    // "SP1.P (%)", "PL.1", "Oven Element Temp", "Oven Protection Temp".
    QString SP1PText() const { return FSP1PText; }
    QString PL1Text() const { return FPL1Text; }
    QString OETText() const { return FOETText; }
    QString OPTText() const { return FOPTText; }
    int TcPL1() const { return FTcPL1; }
    int OvenProtTemp() const { return FOvenProtTemp; }
    QString BandText() const { return FSettings.BandText; }
    QString IntegralText() const { return FSettings.IntegralText; }
    QString DerivativeText() const { return FSettings.DerivativeText; }
    QString CycleText() const { return FSettings.CycleText; }
    // "Tune" or "Abort Tune", and whether the oven widget's set-point controls are enabled.
    QString TuneCaption() const { return FHandshake.TuneCaption(); }
    bool ControlsEnabled() const { return FHandshake.ControlsEnabled(); }

    // The oven widget's "Set Temp" (only while the connection is open).
    void SetTemperature(double setPoint);
    void ShutDownOven();
    void TuneClick(double setPoint);
    // PL.1 and protection "Set": ask for the value (0..100, 0..500), then write it.
    void SetPL1Click();
    void SetOPTClick();
    // The value dialog of those (title, prompt, in-out value, maximum, minimum; false on
    // Cancel); unset, the value is asked through Prompts().InputQuery.
    std::function<bool(const QString &, const QString &, int &, int, int)> OnInputSpinValue;

    // Recording.
    bool Recording() const { return FRecording; }
    bool StartEnabled() const { return FStartEnabled; }
    bool StopEnabled() const { return FStopEnabled; }
    void StartClick();
    void StopClick();
    TPollTimer &LogTimer() { return FLogTimer; }
    void LogTimerTimer();
    TStringGridModel &Grid() { return FGrid; }
    int ARow() const { return FARow; }
    int SelectedRow() const { return FSelectedRow; }
    void ClearClick();
    // "Save to Disk": the header and the logged rows.
    void SaveClick();

    void Close() override;

protected:
    void IssuePoll() override;
    void Blank() override;
    void InitState() override;
    bool CanRestartPollTimer() const override { return !FHandshake.TcLocked() && !FHoldTimer; }
    void TransactionProcessed(TModbusClient *client, const TTransactionInfo &info, Byte command,
                              bool custom) override;

private:
    void OvenRead(const TTransactionInfo &info, Word start, const TRegValues &values);
    void MonitorRead(const TTransactionInfo &info, const TRegValues &values);
    void UnitHoldingRead(const TTransactionInfo &info, Word start, const TRegValues &values);
    void UnitInputRead(const TTransactionInfo &info, Word start, const TRegValues &values);
    // Asks for a whole number in min..max; false on Cancel or a refused entry (message shown).
    bool InputSpinValue(const QString &title, const QString &prompt, int &value, int max, int min);
    void UpdateSP1P();

    TModbusClient *FOven, *FMonitor, *FUnit;
    TCalHandshake FHandshake;
    int FTag = -7;
    bool FHoldTimer = false;
    bool FSettingTemperature = false;
    double FOvenValue = 0, FMonitorValue = 0;
    bool FOvenShown = false, FMonitorShown = false, FMonitorRed = false;
    bool FTripped = false;
    // The oven's set point as last read (-1 until read, and again after every set temperature).
    int FOvenSetPointRaw = -1;
    double FOvenSetPoint = 20;
    TCalSettings FSettings{0, 200};
    int FTcSP1OnTime = -1, FTcSP1PropTime = -1;
    int FTcPL1 = 0, FOvenProtTemp = 0;
    QString FSP1PText, FPL1Text, FOETText, FOPTText;
    bool FRecording = false, FStartEnabled = false, FStopEnabled = false;
    TPollTimer FLogTimer;
    TStringGridModel FGrid;
    int FARow = 1;
    int FSelectedRow = 1;
};
