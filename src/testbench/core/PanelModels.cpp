/*
 * Turns register readings into display text for two one-value panels. On each poll IssuePoll sends
 * one tracked read through the model's own Modbus client; the reply comes back through the
 * callback set in the constructor, which formats the value and calls Changed. A normal reply with
 * enough values updates the text, no reply at all blanks it, and anything else leaves the last
 * text standing.
 */
#include "testbench/core/PanelModels.h"

#include "platform/core/Formatting.h"
#include "platform/core/IEEEMath.h"

double OstrelDegrees(Word raw)
{
    // Raw 65486 gives (65486 - 65536) / 10 = -5.0 and raw 235 gives 23.5; 60000 itself still
    // counts as positive.
    return raw > 60000 ? (double(raw) - 65536.0) / 10.0 : double(raw) / 10.0;
}

// --- Ostrel --------------------------------------------------------------------------------------

TOstrelModel::TOstrelModel(QObject *parent)
    : TDeviceModel(QStringLiteral("Ostrel"), 1, 500, 30000, parent), FClient(new TModbusClient)
{
    FClient->setObjectName(QStringLiteral("ModbusClient1"));
    AddClient(FClient);
    FClient->OnHoldingRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word count,
                                             const TRegValues &values) { HoldingRegistersRead(info, start, count, values); };
}

void TOstrelModel::IssuePoll()
{
    Track(FClient->ReadHoldingRegisters(1070, 1));
}

void TOstrelModel::HoldingRegistersRead(const TTransactionInfo &info, Word, Word, const TRegValues &values)
{
    if (info.Reply == srNormalReply && !values.empty()) {
        CountReply();
        FText = FormatFloat(QStringLiteral("#.##"), OstrelDegrees(values[0]));
    } else if (info.Reply == srNone) {
        Blank();
    }
    Changed();
}

// --- Pressure transmitter ------------------------------------------------------------------------

TPressureTransmitterModel::TPressureTransmitterModel(QObject *parent)
    : TDeviceModel(QStringLiteral("Pressure Transmitter"), 1, 500, 30000, parent), FClient(new TModbusClient)
{
    FClient->setObjectName(QStringLiteral("ModbusClient1"));
    AddClient(FClient);
    FClient->OnInputRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word count,
                                           const TRegValues &values) { InputRegistersRead(info, start, count, values); };
}

void TPressureTransmitterModel::IssuePoll()
{
    Track(FClient->ReadInputRegisters(8, 2));
}

void TPressureTransmitterModel::InputRegistersRead(const TTransactionInfo &info, Word, Word, const TRegValues &values)
{
    // Both halves of the float are needed, so a shorter reply is ignored. Registers 3F80 and 0000
    // (hex) join to 3F800000, the IEEE single 1.0, shown as 1.00000.
    if (info.Reply == srNormalReply && values.size() >= 2) {
        CountReply();
        const float bar = HexToSingle(RegistersToHex(values[0], values[1]));
        FText = Format(QStringLiteral("%6.5f"), {double(bar)});
    } else if (info.Reply == srNone) {
        Blank();
    }
    Changed();
}
