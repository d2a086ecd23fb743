#pragma once
// One CAL 3300 driven by a device model through one client: the security handshake that must
// surround every parameter write (5 to 768 and 0 to 5376 open it, 6 to 768 and 0 to 5632 close
// it, each acknowledged by a normal reply within its wait), the queue flush before a set point,
// and the tune (heat to the set point with a narrow band and short cycle, then the controller's
// auto-tune, 3 to 393, watched until 393 reads 0).  The Cal window and the preconcentrator's oven
// share it.
//
// Only the reply to the handshake write just issued (its transaction ID) acknowledges it: a late
// reply to an earlier handshake write must not satisfy the next step.

#include "testbench/core/DeviceModel.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace CalRegister {
constexpr Word ProcessValue = 28;
constexpr Word SP1OnTime = 98;
constexpr Word SP1CycleTime = 120;
constexpr Word SetPoint = 127;
constexpr Word Band = 133;
constexpr Word UpperLimit = 148;
constexpr Word LowerLimit = 150;
constexpr Word AutoTune = 393;
constexpr Word Integral = 395;
constexpr Word Derivative = 396;
constexpr Word Cycle = 397;
constexpr Word PL1 = 400;
constexpr Word Handshake = 768;
constexpr Word OpenConfirm = 5376;
constexpr Word CloseConfirm = 5632;
} // namespace CalRegister

// Register value (tenths of a degree) -> degrees.
double CalTemperature(Word raw);
// A limit register (148, 150) -> whole degrees, halves to even.
int CalLimit(Word raw);
// Degrees -> register value, halves to even; false when it does not fit a register.
bool CalRawTemperature(double degrees, Word &raw);
// The start-up read of poll tag -7..-1 (148, 150, 127, 133, 395, 396, 397).
Word CalStartupRegister(int tag);

// The controller's set-point limits and tuning parameters as the windows show them.
struct TCalSettings
{
    explicit TCalSettings(int setPointMin, int setPointMax) : SetPointMin(setPointMin), SetPointMax(setPointMax) {}
    int SetPointReads = 0; // limit and set-point reads so far
    int SetPointMin, SetPointMax;
    QString BandText, IntegralText, DerivativeText, CycleText;
    // Takes a read of one of these registers; false for any other register.
    bool Take(Word reg, Word raw);
};

class TCalHandshake
{
public:
    static constexpr int TuneCheckTicks = 10;

    // owner: the model whose poll timer the steps stop and restart; client: the controller's.
    TCalHandshake(TDeviceModel *owner, TModbusClient *client);

    bool SecurityAck() const { return FSecurityAck; }
    bool TcLocked() const { return FTcLocked; }
    bool Tunning() const { return FTunning; }
    bool TuneStarted() const { return FTuneStarted; }
    int TuneCounter() const { return FTuneCounter; }
    // "Tune" or "Abort Tune", and whether the widget's set-point controls are enabled.
    QString TuneCaption() const { return FTuneCaption; }
    bool ControlsEnabled() const { return FControlsEnabled; }

    // The client's OnSingleRegisterWrite.
    void SingleRegisterWrite(const TTransactionInfo &info);

    // A write outside the handshake; false when the client refused it (error box shown).
    bool Write(Word reg, Word value);
    bool UnlockController();
    bool RelockController();
    // Stops the owner's poll timer, waits 100 ms per queued request (at most about 2 s), then
    // discards every queued request of the connection; the timer stays stopped.
    void FlushPendingTransactions();
    // Writes the set point inside the handshake; false when nothing was written.
    bool WriteSetPoint(double setPoint);
    void StartAutoTune();

    // A poll tick at tag 0 or above while the auto-tune runs: true when this tick reads 393.
    bool TuneTick();
    // A process value read: starts the auto-tune once the heating has reached the set point.
    // False when the owner went away meanwhile.
    bool ProcessValue(double value, double setPoint);
    // A 393 read: true when the tune has finished (the owner re-reads from tag -5).
    bool TuneStateRead(Word raw);
    // "Tune" clicked: heating to the set point starts, or (asked first) the running tune is
    // aborted.  True when a tune was aborted (the owner re-reads from tag -5).
    bool TuneClick(double setPoint);

    // Something the window shows changed during a step (the owner refreshes its window).
    std::function<void()> OnChanged;

private:
    bool HandshakeStep(Word reg, Word value, int waitMs);
    void EndTune();

    TDeviceModel *FOwner;
    TModbusClient *FClient;
    std::uint32_t FAwaited = 0;
    bool FSecurityAck = false;
    bool FTcLocked = false;
    bool FTunning = false;
    bool FTuneStarted = false;
    int FTuneCounter = 0;
    QString FTuneCaption = QStringLiteral("Tune");
    bool FControlsEnabled = true;
};
