#pragma once
// The CAL 3300 PID temperature controller panel.  A new window reads the set-point limits (148,
// 150), the set point (127) and the PID terms (133, 395, 396, 397), one per tick, then the
// process value (28) on every tick.  Every parameter write is wrapped in the controller's security
// handshake: 5 to 768 and 0 to 5376 open it, 6 to 768 and 0 to 5632 close it, each acknowledged
// by a normal reply within the wait.  Tuning first heats to the set point with a narrow band and
// short cycle, then starts the controller's auto-tune (3 to 393) and watches 393 until it reads 0.

#include "testbench/core/DeviceModel.h"

// Register value (tenths of a degree) -> degrees.
double CalTemperature(Word raw);
// A limit register (148, 150) -> whole degrees, halves to even.
int CalLimit(Word raw);
// Degrees -> register value, halves to even; false when it does not fit a register.
bool CalRawTemperature(double degrees, Word &raw);

class TCalModel : public TDeviceModel
{
    Q_OBJECT
public:
    static constexpr int TuneCheckTicks = 10;

    explicit TCalModel(QObject *parent = nullptr);
    TModbusClient *Client() const { return FClient; }

    // The read-sequence step: -7 upper limit ... -1 cycle time, 0 and above the process value.
    int Tag() const { return FTag; }
    int TuneCounter() const { return FTuneCounter; }
    bool SecurityAck() const { return FSecurityAck; }
    bool Tunning() const { return FTunning; }
    bool TuneStarted() const { return FTuneStarted; }
    bool TcLocked() const { return FTcLocked; }

    // The measured temperature; ValueShown false while the display is blank.
    double Value() const { return FValue; }
    bool ValueShown() const { return FValueShown; }
    // The set point the window's widget holds (read from 127 or entered).
    double SetPoint() const { return FSetPoint; }
    void SetSetPoint(double v) { FSetPoint = v; }
    // Bumped on every read of 127, 148 or 150, so the window copies them into the widget only then.
    int SetPointReads() const { return FSetPointReads; }
    int SetPointMin() const { return FSetPointMin; }
    int SetPointMax() const { return FSetPointMax; }
    QString BandText() const { return FBandText; }
    QString IntegralText() const { return FIntegralText; }
    QString DerivativeText() const { return FDerivativeText; }
    QString CycleText() const { return FCycleText; }
    // "Tune" or "Abort Tune".
    QString TuneCaption() const { return FTuneCaption; }
    // Whether the widget's set-point controls are enabled (off while tuning).
    bool ControlsEnabled() const { return FControlsEnabled; }

    // The handshake and the queue flush (public so that the window and tests can run them).
    bool UnlockController();
    bool RelockController();
    void FlushPendingTransactions();
    void StartAutoTune();

    // The widget's "Set Temp" (only while the connection is open).
    void SetTemperature(double setPoint);
    // "Tune" clicked: starts heating to the set point, or asks to abort a running tune.
    void TuneClick(double setPoint);

protected:
    void IssuePoll() override;
    void Blank() override;
    void InitState() override;
    bool CanRestartPollTimer() const override { return !FTcLocked && !FHoldTimer; }
    void TransactionProcessed(TModbusClient *client, const TTransactionInfo &info, Byte command,
                              bool custom) override;

private:
    void HoldingRegistersRead(const TTransactionInfo &info, Word start, const TRegValues &values);
    void SingleRegisterWrite(const TTransactionInfo &info, Word reg);
    void Write(Word reg, Word value);
    void EndTune();

    TModbusClient *FClient;
    int FTag = -7;
    int FTuneCounter = 0;
    bool FSecurityAck = false;
    bool FTunning = false;
    bool FTuneStarted = false;
    bool FTcLocked = false;
    bool FHoldTimer = false;
    double FValue = 0;
    bool FValueShown = false;
    double FSetPoint = 20;
    int FSetPointReads = 0;
    int FSetPointMin = 30;
    int FSetPointMax = 60;
    QString FBandText, FIntegralText, FDerivativeText, FCycleText;
    QString FTuneCaption = QStringLiteral("Tune");
    bool FControlsEnabled = true;
};
