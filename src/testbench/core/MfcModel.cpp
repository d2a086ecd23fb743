/*
 * Polls a mass-flow controller and converts between its 0..32000 register scale and capacity
 * units. FTag climbs from -4 to 0 and selects the register read on each tick; replies are
 * recognised by their start address, since FTag has moved on by then. FMaxVol, read first, scales
 * the flows and set points in both directions.
 */
#include "testbench/core/MfcModel.h"

#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"
#include "platform/core/IEEEMath.h"

#include <algorithm>
#include <cmath>

namespace {
const char *const UnitNames[10] = {"ln min", "mln h", "mln min", "ln h", "m3n h",
                                   "mls min", "mls h", "ls min", "ls h", "m3s h"};

// Full scale in display units. At capacity 1 it is 100, so raw 16000 gives 50; at capacity 20 the
// same raw value gives 10.
double Scale(float maxVol)
{
    return maxVol == 1.0f ? double(maxVol) * 100.0 : double(maxVol);
}
} // namespace

QString MfcUnitName(int index)
{
    return index >= 0 && index <= 9 ? QString::fromLatin1(UnitNames[index]) : QString();
}

QString MfcUnitSuffix(int index)
{
    return QStringLiteral(" (") + MfcUnitName(index) + QChar(0x00AD) + QChar(0x00B9) + QStringLiteral(")");
}

double MfcFlow(Word raw, float maxVol)
{
    return double(raw) / 32000.0 * Scale(maxVol);
}

qint64 MfcSetPoint(Word raw, float maxVol)
{
    return Round(double(raw) / 32000.0 * Scale(maxVol));
}

bool MfcRawSetPoint(double setPoint, float maxVol, Word &raw)
{
    if (maxVol == 0.0f || !std::isfinite(maxVol))
        return false;
    // In percent mode 50 becomes 50 / 100 * 32000 = 16000; at capacity 20 a set point of 5 becomes
    // 5 * 32000 / 20 = 8000.
    const double v = maxVol == 1.0f ? setPoint / 100.0 * 32000.0 / double(maxVol) : setPoint * 32000.0 / double(maxVol);
    // Checked before the cast, because a negative or too large value has no valid 16-bit form.
    if (!std::isfinite(v) || v < 0 || v >= 65536.0)
        return false;
    raw = Word(Trunc(v));
    return true;
}

TMfcModel::TMfcModel(QObject *parent)
    : TDeviceModel(QStringLiteral("MFC"), 1, 500, 30000, parent), FClient(new TModbusClient)
{
    FClient->setObjectName(QStringLiteral("ModbusClient1"));
    AddClient(FClient);
    FClient->OnHoldingRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word count,
                                             const TRegValues &values) { HoldingRegistersRead(info, start, count, values); };
}

void TMfcModel::InitState()
{
    FTag = -4;
}

void TMfcModel::Blank()
{
    FFlowShown = false;
}

void TMfcModel::IssuePoll()
{
    switch (FTag) {
    case -4: Track(FClient->ReadHoldingRegisters(33128, 2)); break;
    case -3: Track(FClient->ReadHoldingRegisters(47, 1)); break;
    case -2: Track(FClient->ReadHoldingRegisters(33, 1)); break;
    case -1: Track(FClient->ReadHoldingRegisters(34, 1)); break;
    default: Track(FClient->ReadHoldingRegisters(32, 1)); break;
    }
    // Reached only if the read was issued. When the call above throws, FTag stays where it is and
    // the next tick repeats the step.
    if (FTag < 0)
        ++FTag;
    FSetSlopeEnabled = true;
}

void TMfcModel::HoldingRegistersRead(const TTransactionInfo &info, Word start, Word, const TRegValues &values)
{
    if (info.Reply == srNormalReply) {
        CountReply();
        if (start == 33128 && values.size() >= 2) {
            FMaxVol = HexToSingle(RegistersToHex(values[0], values[1]));
            FSetPointMax = FMaxVol == 1.0f ? 100.0 : double(Round(double(FMaxVol)));
        } else if (start == 47 && !values.empty() && values[0] <= 9) {
            // Built from the name each time, so a second unit read does not append twice.
            FCaptionSuffix = QStringLiteral(": ") + FloatToStrF(double(FMaxVol), ffGeneral, 7, 0) + MfcUnitSuffix(values[0]);
        } else if (start == 33 && !values.empty()) {
            FSetPoint = double(MfcSetPoint(values[0], FMaxVol));
            ++FSetPointReads;
        } else if (start == 34 && !values.empty()) {
            FSlopeText = QString::number(values[0]);
        } else if (start == 32 && !values.empty()) {
            FFlow = float(MfcFlow(values[0], FMaxVol));
            FFlowShown = true;
            Plot(double(FFlow), FSetPoint);
        }
    } else if (info.Reply == srNone) {
        // A flow read without a reply blanks the display. A capacity read without one restarts the
        // sequence, because the later values are scaled by the capacity.
        if (start == 32)
            Blank();
        else if (start == 33128)
            FTag = -4;
    }
    Changed();
}

void TMfcModel::SetFlow(double setPoint)
{
    if (!ConnectionOpen())
        return;
    Word raw = 0;
    if (!MfcRawSetPoint(setPoint, FMaxVol, raw)) {
        Prompts().Error(FMaxVol == 0.0f
                            ? QStringLiteral("The set point was not sent: the capacity of the MFC has not been read yet.")
                            : QStringLiteral("The set point was not sent: %1 is out of range for this MFC.")
                                  .arg(FloatToStrF(setPoint, ffGeneral, 7, 0)));
        return;
    }
    PollTimer().SetEnabled(false);
    GuardedCall([&] { Track(FClient->WriteSingleRegister(33, raw)); });
    FSetPoint = setPoint;
    PollTimer().SetEnabled(true);
    Changed();
}

void TMfcModel::SetSlope(double slope)
{
    if (!ConnectionOpen())
        return;
    FSetSlopeEnabled = false;
    PollTimer().SetEnabled(false);
    // Clamped before the cast, so -5 is sent as 0 and 40000 as 30000.
    const double v = std::clamp(slope, 0.0, 30000.0);
    GuardedCall([&] { Track(FClient->WriteSingleRegister(34, Word(Trunc(v)))); });
    // Steps back to the slope read, so the next tick fetches the slope the device now holds. That
    // same tick enables the button again in IssuePoll.
    FTag = -1;
    PollTimer().SetEnabled(true);
    Changed();
}
