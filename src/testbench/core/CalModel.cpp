/*
 * Polls one register per tick, first the controller's settings and then its process value. FTag is
 * the position in that sequence: it counts from -7 up to 0 and stays there until a finished or
 * aborted tune sets it back. Replies are sorted by start register into the shown value, the set
 * point, the tune state or the settings. Set-point writes and tuning go through FHandshake, whose
 * waits can outlive this object, hence the QPointer checks after those calls.
 */
#include "testbench/core/CalModel.h"

#include "platform/core/Formatting.h"

#include <QPointer>
#include <algorithm>

using namespace CalRegister;


TCalModel::TCalModel(QObject *parent)
    : TDeviceModel(QStringLiteral("Cal"), 1, 500, 30000, parent), FClient(new TModbusClient),
      FHandshake(this, FClient)
{
    FClient->setObjectName(QStringLiteral("mcCal"));
    AddClient(FClient);
    FClient->OnHoldingRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word,
                                             const TRegValues &values) { HoldingRegistersRead(info, start, values); };
    FClient->OnSingleRegisterWrite = [this](TModbusClient *, const TTransactionInfo &info, Word, Word) {
        FHandshake.SingleRegisterWrite(info);
    };
    FHandshake.OnChanged = [this] { Changed(); };
}

void TCalModel::InitState()
{
    FTag = -7;
}

void TCalModel::Blank()
{
    FValueShown = false;
}

void TCalModel::IssuePoll()
{
    Word reg = CalStartupRegister(FTag);
    // The set point read takes precedence over the tune check, and TuneTick is then not called, so
    // its counter stands still for that tick.
    if (FTag >= 0 && FReadSetPoint) {
        // The first tick after a set point shows what the controller took.
        FReadSetPoint = false;
        reg = CalRegister::SetPoint;
    } else if (FTag >= 0 && FHandshake.TuneTick()) {
        // While the controller tunes, every eleventh tick asks whether it has finished.
        reg = AutoTune;
    }
    Track(FClient->ReadHoldingRegisters(reg, 1));
    // The tag moves on when the read is sent, not when it is answered, so a start-up read without
    // a reply is not repeated.
    if (FTag < 0)
        ++FTag;
}

void TCalModel::TransactionProcessed(TModbusClient *client, const TTransactionInfo &info, Byte command, bool custom)
{
    // A handshake write's late completion must not start a second poll beside the one out.
    const auto out = Outstanding();
    // True when the finished transaction is not a tracked poll while a poll is still out. It holds
    // only during the base call, so the set must be examined before that.
    FHoldTimer = out.count(info.ID) == 0 && !out.empty();
    TDeviceModel::TransactionProcessed(client, info, command, custom);
    FHoldTimer = false;
}

void TCalModel::HoldingRegistersRead(const TTransactionInfo &info, Word start, const TRegValues &values)
{
    if (info.Reply == srNormalReply && !values.empty()) {
        CountReply();
        const Word raw = values[0];
        switch (start) {
        case ProcessValue:
            FValue = CalTemperature(raw);
            FValueShown = true;
            // False means this object was destroyed during the auto-tune's waits; no member may be
            // touched after it.
            if (!FHandshake.ProcessValue(FValue, FSetPoint))
                return;
            Plot(FValue, FSetPoint);
            break;
        case CalRegister::SetPoint:
            // The upper limit caps the value: a raw 3000 with a maximum of 250 gives 250.
            FSetPoint = std::min(CalTemperature(raw), double(FSettings.SetPointMax));
            ++FSettings.SetPointReads;
            break;
        case AutoTune:
            // Going back to -5 reads the set point and tuning parameters again but skips the two
            // limits.
            if (FHandshake.TuneStateRead(raw))
                FTag = -5;
            break;
        default: FSettings.Take(start, raw); break;
        }
    } else if (info.Reply == srNone) {
        Blank();
    }
    Changed();
}

void TCalModel::SetTemperature(double setPoint)
{
    if (!ConnectionOpen())
        return;
    QPointer<TCalModel> self(this);
    FSetPoint = setPoint;
    // Flushing stops the poll timer and empties the queue, so old requests do not delay the
    // handshake replies, which have fixed waits.
    FHandshake.FlushPendingTransactions();
    if (!self)
        return;
    FHandshake.WriteSetPoint(setPoint);
    if (!self)
        return;
    // Set whether or not the write succeeded; the value read back then replaces the requested
    // FSetPoint.
    FReadSetPoint = true;
    PollTimer().SetEnabled(true);
    Changed();
}

void TCalModel::TuneClick(double setPoint)
{
    QPointer<TCalModel> self(this);
    // A click that aborts leaves the set point in use unchanged.
    if (FHandshake.TuneCaption() != QLatin1String("Abort Tune"))
        FSetPoint = setPoint;
    const bool aborted = FHandshake.TuneClick(setPoint);
    if (!self)
        return;
    if (aborted)
        FTag = -5;
    Changed();
}
