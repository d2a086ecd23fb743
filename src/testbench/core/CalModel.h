#pragma once
// The CAL 3300 PID temperature controller panel.  A new window reads the set-point limits (148,
// 150), the set point (127) and the PID terms (133, 395, 396, 397), one per tick, then the
// process value (28) on every tick.  Parameter writes, the queue flush and the tune are the
// controller's shared steps (TCalHandshake).  After a set point the window reads 127 again, so
// it shows what the controller holds, not what was typed.

#include "testbench/core/CalHandshake.h"
#include "testbench/core/DeviceModel.h"

class TCalModel : public TDeviceModel
{
    Q_OBJECT
public:
    static constexpr int TuneCheckTicks = TCalHandshake::TuneCheckTicks;

    explicit TCalModel(QObject *parent = nullptr);
    TModbusClient *Client() const { return FClient; }
    TCalHandshake &Handshake() { return FHandshake; }

    // The read-sequence step: -7 upper limit ... -1 cycle time, 0 and above the process value.
    int Tag() const { return FTag; }
    int TuneCounter() const { return FHandshake.TuneCounter(); }
    bool SecurityAck() const { return FHandshake.SecurityAck(); }
    bool Tunning() const { return FHandshake.Tunning(); }
    bool TuneStarted() const { return FHandshake.TuneStarted(); }
    bool TcLocked() const { return FHandshake.TcLocked(); }

    // The measured temperature; ValueShown false while the display is blank.
    double Value() const { return FValue; }
    bool ValueShown() const { return FValueShown; }
    // The set point the window's widget holds (read from 127 or entered).
    double SetPoint() const { return FSetPoint; }
    void SetSetPoint(double v) { FSetPoint = v; }
    // Bumped on every read of 127, 148 or 150, so the window copies them into the widget only then.
    int SetPointReads() const { return FSettings.SetPointReads; }
    int SetPointMin() const { return FSettings.SetPointMin; }
    int SetPointMax() const { return FSettings.SetPointMax; }
    QString BandText() const { return FSettings.BandText; }
    QString IntegralText() const { return FSettings.IntegralText; }
    QString DerivativeText() const { return FSettings.DerivativeText; }
    QString CycleText() const { return FSettings.CycleText; }
    // "Tune" or "Abort Tune".
    QString TuneCaption() const { return FHandshake.TuneCaption(); }
    // Whether the widget's set-point controls are enabled (off while tuning).
    bool ControlsEnabled() const { return FHandshake.ControlsEnabled(); }

    // The handshake and the queue flush (public so that the window and tests can run them).
    bool UnlockController() { return FHandshake.UnlockController(); }
    bool RelockController() { return FHandshake.RelockController(); }
    void FlushPendingTransactions() { FHandshake.FlushPendingTransactions(); }
    void StartAutoTune() { FHandshake.StartAutoTune(); }

    // The widget's "Set Temp" (only while the connection is open).
    void SetTemperature(double setPoint);
    // "Tune" clicked: starts heating to the set point, or asks to abort a running tune.
    void TuneClick(double setPoint);

protected:
    void IssuePoll() override;
    void Blank() override;
    void InitState() override;
    bool CanRestartPollTimer() const override { return !FHandshake.TcLocked() && !FHoldTimer; }
    void TransactionProcessed(TModbusClient *client, const TTransactionInfo &info, Byte command,
                              bool custom) override;

private:
    void HoldingRegistersRead(const TTransactionInfo &info, Word start, const TRegValues &values);

    TModbusClient *FClient;
    TCalHandshake FHandshake;
    int FTag = -7;
    bool FHoldTimer = false;
    bool FReadSetPoint = false;
    double FValue = 0;
    bool FValueShown = false;
    double FSetPoint = 20;
    TCalSettings FSettings{30, 60};
};
