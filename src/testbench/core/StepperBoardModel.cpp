/*
 * Polls a stepper board one item at a time in a fixed turn: error flags, digital input, count.
 * Replies are told apart by their start register. Speed, dispense and switch settings stay in
 * memory until SetEnable sends them, and these writes share the client with the polls, which
 * TransactionProcessed has to allow for.
 */
#include "testbench/core/StepperBoardModel.h"

#include "platform/core/Prompts.h"

#include <algorithm>

QString StepperErrorText(Word flags, const QString &previous)
{
    // The stall bit is tested first, so flags of 3 report the stall. With neither known bit set,
    // as in 4, the previous text stays.
    if (flags == 0)
        return QStringLiteral("ERROR: NONE");
    if (flags & 2)
        return QStringLiteral("ERROR: MOTOR PUMP STALL");
    if (flags & 1)
        return QStringLiteral("ERROR: COM OVERFLOW");
    return previous;
}

quint32 StepperCount(Word high, Word low)
{
    // Widened before the shift, since a Word promoted to int would overflow from 32768 up. High 1
    // and low 2 give 65538.
    return (quint32(high) << 16) | low;
}

TStepperBoardModel::TStepperBoardModel(QObject *parent)
    : TDeviceModel(QStringLiteral("Stepper Interface Board"), 200, 500, 30000, parent), FClient(new TModbusClient)
{
    FClient->setObjectName(QStringLiteral("mcSIB"));
    AddClient(FClient);
    FClient->OnInputRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word,
                                           const TRegValues &values) { InputRegistersRead(info, start, values); };
}

void TStepperBoardModel::SetSpeed(int v)
{
    FSpeed = std::clamp(v, 0, MaxSpeed);
}

void TStepperBoardModel::SetDispenseRevolutions(int v)
{
    FDispense = std::clamp(v, 0, MaxDispense);
}

void TStepperBoardModel::SetSwitch(int index, bool on)
{
    if (index < 0 || index > 3 || FEnabled)
        return;
    FSwitches[index] = on;
    Changed();
}

void TStepperBoardModel::IssuePoll()
{
    // FTag runs 0, 1, 2 and gives 1000, 1001 and 1002; the last read takes two registers for the
    // two halves of the count.
    const Word start = Word(1000 + FTag);
    Track(FClient->ReadInputRegisters(start, FTag == 2 ? 2 : 1));
    FTag = (FTag + 1) % 3;
    // The switch set by ResetCount lasts until the next poll is issued, whether or not its write
    // has been answered.
    if (FReset) {
        FReset = false;
        Changed();
    }
}

void TStepperBoardModel::TransactionProcessed(TModbusClient *client, const TTransactionInfo &info, Byte command,
                                              bool custom)
{
    // A write's completion counts as a poll like every transaction, but must not start a second
    // poll beside the one still out.
    const auto out = Outstanding();
    // Set when the finished transaction is not among the outstanding ones but others still are; it
    // holds just for the base class call.
    FHoldTimer = out.count(info.ID) == 0 && !out.empty();
    TDeviceModel::TransactionProcessed(client, info, command, custom);
    FHoldTimer = false;
}

bool TStepperBoardModel::SetEnable(bool on)
{
    // The client refuses every request while the connection is closed, so the first write
    // tells whether the whole sequence goes out.
    const bool queued = GuardedCall([&] {
        if (on) {
            FClient->WriteSingleRegister(100, Word(FSpeed));
            FClient->WriteSingleRegister(101, Word(FDispense));
            FClient->WriteSingleCoil(3000, true);
            for (int i = 0; i < 4; ++i)
                FClient->WriteSingleCoil(Word(3001 + i), FSwitches[i]);
        } else {
            FClient->WriteSingleCoil(3000, false);
        }
    });
    // Follows the queueing, not the board's answer; a refused request leaves the old state.
    if (queued)
        FEnabled = on;
    Changed();
    return queued;
}

bool TStepperBoardModel::ResetCount()
{
    // Refused (connection closed), the switch must not stay set: no tick would clear it.
    const bool queued = GuardedCall([&] { FClient->WriteSingleCoil(3005, true); });
    FReset = queued;
    // The count shows 0 at once; the next good read of 1002 replaces it with the board's value.
    if (queued)
        SetCount(0);
    Changed();
    return queued;
}

void TStepperBoardModel::SetCount(quint32 v)
{
    FCount = v;
    ++FCountChanges;
}

void TStepperBoardModel::InputRegistersRead(const TTransactionInfo &info, Word start, const TRegValues &values)
{
    if (info.Reply == srNormalReply && !values.empty()) {
        CountReply();
        if (start == 1000)
            FErrorText = StepperErrorText(values[0], FErrorText);
        else if (start == 1001)
            FDigitalInput = QString::number(values[0]);
        else if (start == 1002 && values.size() >= 2)
            SetCount(StepperCount(values[0], values[1]));
    } else if (info.Reply == srNone) {
        // The three failures share FErrorText with the status text, so a message stays until
        // another failure or a status reply replaces it.
        if (start == 1000)
            FErrorText = QStringLiteral("ERROR READ ERROR");
        else if (start == 1001)
            FErrorText = QStringLiteral("DIGITALINPUT READ ERROR");
        else if (start == 1002)
            FErrorText = QStringLiteral("COUNT READ ERROR");
    }
    Changed();
}
