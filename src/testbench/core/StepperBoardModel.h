#pragma once
// The stepper motor interface board of the dispensing pump: speed and dispense revolutions in
// holding registers 100 and 101, enable/direction/mode/output/synchronisation in coils 3000 to
// 3004, a count reset through coil 3005, and three polled input blocks (error flags, digital
// input, 32-bit revolution count) read one per tick in turn.

#include "testbench/core/DeviceModel.h"

// The error text the flags of input 1000 leave on the display, or the previous text when no
// known bit is set (the stall text wins when both are).
QString StepperErrorText(Word flags, const QString &previous);
// Inputs 1002 (high word) and 1003.
quint32 StepperCount(Word high, Word low);

class TStepperBoardModel : public TDeviceModel
{
    Q_OBJECT
public:
    static constexpr int MaxSpeed = 1200;
    static constexpr int MaxDispense = 65000;

    explicit TStepperBoardModel(QObject *parent = nullptr);
    TModbusClient *Client() const { return FClient; }

    // The next tick's read: 0 errors, 1 digital input, 2 count.
    int PollTag() const { return FTag; }

    // "Speed" and "Dispense Revolution" (clamped to their ranges).
    int Speed() const { return FSpeed; }
    void SetSpeed(int v);
    int DispenseRevolutions() const { return FDispense; }
    void SetDispenseRevolutions(int v);
    // Switch1..Switch4: direction (set = anti-clockwise), dispense mode, digital output,
    // asynchronous.  They act at the next enable.
    bool Switch(int index) const { return FSwitches[index]; }
    void SetSwitch(int index, bool on);
    // Switch1..Switch4 can be changed only while the motor is disabled.
    bool SwitchesEnabled() const { return !FEnabled; }

    // "Enable" switched on or off.  True when the writes were queued; with the connection
    // closed the client refuses them (error box) and the motor stays as it was.
    bool Enabled() const { return FEnabled; }
    bool SetEnable(bool on);
    // "Reset Count" clicked.
    bool ResetSwitch() const { return FReset; }
    bool ResetCount();

    QString ErrorText() const { return FErrorText; }
    QString DigitalInputText() const { return FDigitalInput; }
    quint32 Count() const { return FCount; }
    // Bumped whenever the count is set (by a reply or a reset), so the odometer follows.
    int CountChanges() const { return FCountChanges; }

protected:
    void IssuePoll() override;
    bool CanRestartPollTimer() const override { return !FHoldTimer; }
    void TransactionProcessed(TModbusClient *client, const TTransactionInfo &info, Byte command,
                              bool custom) override;

private:
    void InputRegistersRead(const TTransactionInfo &info, Word start, const TRegValues &values);
    void SetCount(quint32 v);

    TModbusClient *FClient;
    int FTag = 0;
    int FSpeed = 0;
    int FDispense = 0;
    bool FSwitches[4] = {false, false, false, false};
    bool FEnabled = false;
    bool FReset = false;
    bool FHoldTimer = false;
    QString FErrorText = QStringLiteral("ERROR: NONE");
    QString FDigitalInput;
    quint32 FCount = 0;
    int FCountChanges = 0;
};
