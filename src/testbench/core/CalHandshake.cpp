/*
 * Carries out the controller's write protocol and follows a tune from heating to its end. A
 * parameter write runs as unlock, write, relock, where each handshake step sends one write, waits
 * a fixed time and then looks at whether SingleRegisterWrite saw the matching reply. The owner can
 * be destroyed during such a wait, so methods hold a QPointer to it and return without touching
 * members once it is null. The tune moves on through the owner's polls: ProcessValue starts it,
 * TuneTick spaces the checks and TuneStateRead ends it.
 */
#include "testbench/core/CalHandshake.h"

#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

using namespace CalRegister;

double CalTemperature(Word raw)
{
    return double(raw) / 10.0;
}

// Tenths are rounded to whole degrees: 1234 gives 123, while the halves 1225 and 1235 give 122 and
// 124.
int CalLimit(Word raw)
{
    return int(Round(double(raw) / 10.0));
}

// Accepts what rounds to 0 to 65535, so 6553.5 degrees is the highest exact value; 25.04 becomes
// 250. On failure raw is left as it was.
bool CalRawTemperature(double degrees, Word &raw)
{
    if (!std::isfinite(degrees))
        return false;
    const qint64 v = Round(degrees * 10.0);
    if (v < 0 || v > 65535)
        return false;
    raw = Word(v);
    return true;
}

// The limits come first, so the maximum is known when the set point is read. Tags outside -7 to -1
// give the process value.
Word CalStartupRegister(int tag)
{
    switch (tag) {
    case -7: return UpperLimit;
    case -6: return LowerLimit;
    case -5: return SetPoint;
    case -4: return Band;
    case -3: return Integral;
    case -2: return Derivative;
    case -1: return Cycle;
    default: return ProcessValue;
    }
}

TCalHandshake::TCalHandshake(TDeviceModel *owner, TModbusClient *client) : FOwner(owner), FClient(client) {}

void TCalHandshake::SingleRegisterWrite(const TTransactionInfo &info)
{
    // FAwaited is 0 when no step is waiting. An error reply leaves the flag false, so the step
    // counts as not acknowledged.
    if (info.Reply == srNormalReply && FAwaited != 0 && info.ID == FAwaited) {
        FSecurityAck = true;
        FAwaited = 0;
    }
}

// FAwaited is not set here, so the reply to such a write cannot pass for a handshake
// acknowledgement.
bool TCalHandshake::Write(Word reg, Word value)
{
    return GuardedCall([&] { FClient->WriteSingleRegister(reg, value); });
}

// Issues one handshake write and waits for its own acknowledgement; false also when the owner
// went away during the wait (the caller must then touch nothing).
bool TCalHandshake::HandshakeStep(Word reg, Word value, int waitMs)
{
    QPointer<TDeviceModel> guard(FOwner);
    // Cleared before the write so that an earlier acknowledgement cannot count. If the write is
    // refused, FAwaited stays 0 and no reply can match.
    FSecurityAck = false;
    FAwaited = 0;
    GuardedCall([&] { FAwaited = FClient->WriteSingleRegister(reg, value); });
    Delay(waitMs);
    return bool(guard);
}

// FTcLocked is true from here until RelockController has finished, or until the unlock fails.
// False can also mean that the owner is gone, so callers check their own guard before using
// members.
bool TCalHandshake::UnlockController()
{
    FTcLocked = true;
    if (!HandshakeStep(Handshake, 5, 500))
        return false;
    if (FSecurityAck) {
        if (!HandshakeStep(OpenConfirm, 0, 500))
            return false;
        if (FSecurityAck) {
            FSecurityAck = false;
            FAwaited = 0;
            return true;
        }
    }
    FSecurityAck = false;
    FAwaited = 0;
    FTcLocked = false;
    return false;
}

bool TCalHandshake::RelockController()
{
    if (!HandshakeStep(Handshake, 6, 500))
        return false;
    bool ok = false;
    if (FSecurityAck) {
        // The closing confirmation gets 1000 ms, twice the wait of the other steps.
        if (!HandshakeStep(CloseConfirm, 0, 1000))
            return false;
        ok = FSecurityAck;
    }
    FSecurityAck = false;
    FAwaited = 0;
    FTcLocked = false;
    return ok;
}

void TCalHandshake::FlushPendingTransactions()
{
    QPointer<TDeviceModel> guard(FOwner);
    FOwner->PollTimer().SetEnabled(false);
    TModbusConnection *connection = FOwner->Connection();
    if (!connection)
        return;
    const int n = connection->CountPendingTransactions(nullptr);
    if (n > 0) {
        // Whole seconds are capped at 1 and the rest is added: 7 requests wait 700 ms, 15 wait
        // 1500 ms and 35 also 1500 ms, so the wait stays below 2 s.
        const qint64 ms = std::min<qint64>(qint64(n) * 100 / 1000, 1) * 1000 + qint64(n) * 100 % 1000;
        Delay(ms);
        // The connection may have been closed during the wait, so it is fetched again.
        if (!guard || !FOwner->Connection())
            return;
    }
    TDeviceModel::DiscardPendingRequests(FOwner->Connection());
    // The discard told the owner too and may have re-armed its timer: the caller decides.
    FOwner->PollTimer().SetEnabled(false);
}

bool TCalHandshake::WriteSetPoint(double setPoint)
{
    QPointer<TDeviceModel> guard(FOwner);
    Word raw = 0;
    // The range check comes first: a value that does not fit never opens the handshake.
    if (!CalRawTemperature(setPoint, raw) || !UnlockController())
        return false;
    Write(SetPoint, raw);
    RelockController();
    return bool(guard);
}

void TCalHandshake::StartAutoTune()
{
    QPointer<TDeviceModel> guard(FOwner);
    FOwner->PollTimer().SetEnabled(false);
    if (UnlockController()) {
        Write(AutoTune, 3);
        RelockController();
    }
    if (!guard)
        return;
    // Polling resumes even when the unlock failed.
    FOwner->PollTimer().SetEnabled(true);
}

bool TCalHandshake::TuneTick()
{
    if (!FTuneStarted)
        return false;
    // Ten calls raise the counter from 0 to 10; the eleventh returns true and starts over.
    if (FTuneCounter >= TuneCheckTicks) {
        FTuneCounter = 0;
        return true;
    }
    ++FTuneCounter;
    return false;
}

bool TCalHandshake::ProcessValue(double value, double setPoint)
{
    if (FTunning && !FTuneStarted && value >= setPoint) {
        QPointer<TDeviceModel> guard(FOwner);
        // Set before StartAutoTune, because replies handled during its waits could otherwise start
        // the tune a second time.
        FTuneStarted = true;
        StartAutoTune();
        return bool(guard);
    }
    return true;
}

bool TCalHandshake::TuneStateRead(Word raw)
{
    // A 0 read before the auto-tune was started does not count as its end.
    if (FTuneStarted && raw == 0) {
        EndTune();
        return true;
    }
    return false;
}

void TCalHandshake::EndTune()
{
    FTuneStarted = false;
    FTunning = false;
    FTuneCounter = 0;
    FControlsEnabled = true;
    FTuneCaption = QStringLiteral("Tune");
}

bool TCalHandshake::TuneClick(double setPoint)
{
    QPointer<TDeviceModel> guard(FOwner);
    // The caption doubles as the state: it decides whether a click starts or aborts.
    if (FTuneCaption == QLatin1String("Abort Tune")) {
        if (Prompts().MessageDlg(QStringLiteral("Are you sure you want to abort tunning?"), mtWarning, mbYesNo)
            != mrYes)
            return false;
        // The owner may have gone while the question was open.
        if (!guard)
            return false;
        EndTune();
        Write(AutoTune, 0);
        return true;
    }
    if (!FOwner->ConnectionOpen())
        return false;
    FOwner->PollTimer().SetEnabled(false);
    FTuneCaption = QStringLiteral("Abort Tune");
    FTunning = true;
    FTuneStarted = false;
    FControlsEnabled = false;
    if (OnChanged)
        OnChanged();
    Word raw = 0;
    if (CalRawTemperature(setPoint, raw) && UnlockController()) {
        // A raw 1 is 0.1 in the tenths that TCalSettings shows for both registers.
        Write(Band, 1);
        Write(Cycle, 1);
        Write(SetPoint, raw);
        RelockController();
    }
    if (!guard)
        return false;
    FOwner->PollTimer().SetEnabled(true);
    return false;
}

bool TCalSettings::Take(Word reg, Word raw)
{
    using namespace CalRegister;
    // Up to 15 significant digits without padding: a raw 25 gives 2.5. The derivative alone is
    // shown unscaled.
    auto general = [](double v) { return FloatToStrF(v, ffGeneral, 15, 0); };
    switch (reg) {
    case Band: BandText = general(CalTemperature(raw)); return true;
    case Integral: IntegralText = general(CalTemperature(raw)); return true;
    case Cycle: CycleText = general(CalTemperature(raw)); return true;
    case Derivative: DerivativeText = QString::number(raw); return true;
    case UpperLimit:
        SetPointMax = CalLimit(raw);
        ++SetPointReads;
        return true;
    case LowerLimit:
        SetPointMin = CalLimit(raw);
        ++SetPointReads;
        return true;
    default: return false;
    }
}
