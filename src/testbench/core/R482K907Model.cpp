/*
 * Writes a one-bit mask for each valve selection and runs the soak test as a loop between a timer
 * and the completion of writes. A tick stops the timer and selects the next item;
 * TransactionProcessed starts the timer again once a transaction is done.
 */
#include "testbench/core/R482K907Model.h"

#include "platform/core/Prompts.h"

#include <algorithm>

Word ValveMask(int itemIndex)
{
    // Valve 1 gives 1 and valve 16 gives 32768, the top bit of a Word; the range test also keeps
    // the shift count from going negative.
    return itemIndex >= 1 && itemIndex <= TR482K907Model::LastItem ? Word(1u << (itemIndex - 1)) : Word(0);
}

// The board has no scan rate: its poll timer never ticks.
TR482K907Model::TR482K907Model(QObject *parent)
    : TDeviceModel(QStringLiteral("R482K907"), 246, 0, 0, parent), FClient(new TModbusClient), FSoakTimer(60000)
{
    FClient->setObjectName(QStringLiteral("ModbusClient1"));
    AddClient(FClient);
    FClient->OnSingleRegisterWrite = [this](TModbusClient *, const TTransactionInfo &info, Word, Word) {
        if (info.Reply == srNormalReply)
            CountReply();
        Changed();
    };
    FSoakTimer.OnTimer = [this] { TimerSoakTestTimer(); };
}

void TR482K907Model::InitState()
{
    FSetUp = true;
}

void TR482K907Model::SelectValve(int itemIndex)
{
    FItemIndex = std::clamp(itemIndex, -1, LastItem);
    Changed();
    GuardedCall([&] { Track(FClient->WriteSingleRegister(1000, ValveMask(FItemIndex))); });
}

void TR482K907Model::TransactionProcessed(TModbusClient *client, const TTransactionInfo &info, Byte command,
                                          bool custom)
{
    TDeviceModel::TransactionProcessed(client, info, command, custom);
    if (FSoakRunning)
        FSoakTimer.SetEnabled(true);
}

void TR482K907Model::SetIntervalSeconds(int s)
{
    FIntervalSeconds = std::clamp(s, 10, 3600);
}

void TR482K907Model::StartSoakTest()
{
    if (!FSetUp)
        return;
    FCounter = 0;
    FSoakRunning = true;
    // The interval is taken over only here, so a change during a run counts from the next start.
    // The first step comes one interval later and goes on from the current selection.
    FSoakTimer.SetInterval(FIntervalSeconds * 1000);
    FSoakTimer.SetEnabled(true);
    Changed();
}

void TR482K907Model::StopSoakTest()
{
    FSoakTimer.SetEnabled(false);
    FSoakRunning = false;
    Changed();
}

void TR482K907Model::TimerSoakTestTimer()
{
    FSoakTimer.SetEnabled(false);
    if (FItemIndex != LastItem) {
        SelectValve(FItemIndex + 1);
    } else {
        ++FCounter;
        SelectValve(0);
    }
}

void TR482K907Model::Close()
{
    FSoakTimer.SetEnabled(false);
    // Cleared before the base class closes, so a completion arriving from then on cannot start the
    // timer again.
    FSoakRunning = false;
    TDeviceModel::Close();
}
