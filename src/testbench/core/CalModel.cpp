#include "testbench/core/CalModel.h"

#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {
constexpr Word RegProcessValue = 28;
constexpr Word RegSetPoint = 127;
constexpr Word RegBand = 133;
constexpr Word RegUpperLimit = 148;
constexpr Word RegLowerLimit = 150;
constexpr Word RegAutoTune = 393;
constexpr Word RegIntegral = 395;
constexpr Word RegDerivative = 396;
constexpr Word RegCycle = 397;
constexpr Word RegHandshake = 768;
constexpr Word RegOpenConfirm = 5376;
constexpr Word RegCloseConfirm = 5632;

QString General(double v)
{
    return FloatToStrF(v, ffGeneral, 15, 0);
}
} // namespace

double CalTemperature(Word raw)
{
    return double(raw) / 10.0;
}

int CalLimit(Word raw)
{
    return int(Round(double(raw) / 10.0));
}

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

TCalModel::TCalModel(QObject *parent)
    : TDeviceModel(QStringLiteral("Cal"), 1, 500, 30000, parent), FClient(new TModbusClient)
{
    FClient->setObjectName(QStringLiteral("mcCal"));
    AddClient(FClient);
    FClient->OnHoldingRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word,
                                             const TRegValues &values) { HoldingRegistersRead(info, start, values); };
    FClient->OnSingleRegisterWrite = [this](TModbusClient *, const TTransactionInfo &info, Word reg, Word) {
        SingleRegisterWrite(info, reg);
    };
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
    Word reg = RegProcessValue;
    switch (FTag) {
    case -7: reg = RegUpperLimit; break;
    case -6: reg = RegLowerLimit; break;
    case -5: reg = RegSetPoint; break;
    case -4: reg = RegBand; break;
    case -3: reg = RegIntegral; break;
    case -2: reg = RegDerivative; break;
    case -1: reg = RegCycle; break;
    default:
        // While the controller tunes, every eleventh tick asks whether it has finished.
        if (FTuneStarted) {
            if (FTuneCounter >= TuneCheckTicks) {
                reg = RegAutoTune;
                FTuneCounter = 0;
            } else {
                ++FTuneCounter;
            }
        }
        break;
    }
    Track(FClient->ReadHoldingRegisters(reg, 1));
    if (FTag < 0)
        ++FTag;
}

void TCalModel::TransactionProcessed(TModbusClient *client, const TTransactionInfo &info, Byte command, bool custom)
{
    // A handshake write's late completion must not start a second poll beside the one out.
    const auto out = Outstanding();
    FHoldTimer = out.count(info.ID) == 0 && !out.empty();
    TDeviceModel::TransactionProcessed(client, info, command, custom);
    FHoldTimer = false;
}

void TCalModel::HoldingRegistersRead(const TTransactionInfo &info, Word start, const TRegValues &values)
{
    QPointer<TCalModel> self(this);
    if (info.Reply == srNormalReply && !values.empty()) {
        CountReply();
        const Word raw = values[0];
        switch (start) {
        case RegProcessValue:
            FValue = CalTemperature(raw);
            FValueShown = true;
            if (FTunning && !FTuneStarted && FValue >= FSetPoint) {
                FTuneStarted = true;
                StartAutoTune();
                if (!self)
                    return;
            }
            Plot(FValue, FSetPoint);
            break;
        case RegSetPoint:
            FSetPoint = std::min(CalTemperature(raw), double(FSetPointMax));
            ++FSetPointReads;
            break;
        case RegBand: FBandText = General(CalTemperature(raw)); break;
        case RegIntegral: FIntegralText = General(CalTemperature(raw)); break;
        case RegCycle: FCycleText = General(CalTemperature(raw)); break;
        case RegDerivative: FDerivativeText = QString::number(raw); break;
        case RegUpperLimit:
            FSetPointMax = CalLimit(raw);
            ++FSetPointReads;
            break;
        case RegLowerLimit:
            FSetPointMin = CalLimit(raw);
            ++FSetPointReads;
            break;
        case RegAutoTune:
            if (FTuneStarted && raw == 0) {
                EndTune();
                FTag = -5;
            }
            break;
        default: break;
        }
    } else if (info.Reply == srNone) {
        Blank();
    }
    Changed();
}

void TCalModel::SingleRegisterWrite(const TTransactionInfo &info, Word reg)
{
    if (info.Reply == srNormalReply && (reg == RegHandshake || reg == RegOpenConfirm || reg == RegCloseConfirm))
        FSecurityAck = true;
}

void TCalModel::Write(Word reg, Word value)
{
    GuardedCall([&] { FClient->WriteSingleRegister(reg, value); });
}

bool TCalModel::UnlockController()
{
    QPointer<TCalModel> self(this);
    FTcLocked = true;
    Write(RegHandshake, 5);
    Delay(500);
    if (!self)
        return false;
    if (FSecurityAck) {
        FSecurityAck = false;
        Write(RegOpenConfirm, 0);
        Delay(500);
        if (!self)
            return false;
        if (FSecurityAck) {
            FSecurityAck = false;
            return true;
        }
    }
    FTcLocked = false;
    return false;
}

bool TCalModel::RelockController()
{
    QPointer<TCalModel> self(this);
    Write(RegHandshake, 6);
    Delay(500);
    if (!self)
        return false;
    bool ok = false;
    if (FSecurityAck) {
        FSecurityAck = false;
        Write(RegCloseConfirm, 0);
        Delay(1000);
        if (!self)
            return false;
        ok = FSecurityAck;
        FSecurityAck = false;
    }
    FTcLocked = false;
    return ok;
}

void TCalModel::FlushPendingTransactions()
{
    QPointer<TCalModel> self(this);
    PollTimer().SetEnabled(false);
    TModbusConnection *connection = Connection();
    if (!connection)
        return;
    const int n = connection->CountPendingTransactions(nullptr);
    if (n > 0) {
        const qint64 ms = std::min<qint64>(qint64(n) * 100 / 1000, 1) * 1000 + qint64(n) * 100 % 1000;
        Delay(ms);
        if (!self || !Connection())
            return;
    }
    TDeviceModel::DiscardPendingRequests(Connection());
    // The discard told this model too and may have re-armed its timer: the caller decides.
    PollTimer().SetEnabled(false);
}

void TCalModel::StartAutoTune()
{
    QPointer<TCalModel> self(this);
    PollTimer().SetEnabled(false);
    if (UnlockController()) {
        Write(RegAutoTune, 3);
        RelockController();
    }
    if (!self)
        return;
    PollTimer().SetEnabled(true);
}

void TCalModel::SetTemperature(double setPoint)
{
    if (!ConnectionOpen())
        return;
    QPointer<TCalModel> self(this);
    FSetPoint = setPoint;
    FlushPendingTransactions();
    if (!self)
        return;
    Word raw = 0;
    if (CalRawTemperature(setPoint, raw) && UnlockController()) {
        Write(RegSetPoint, raw);
        RelockController();
    }
    if (!self)
        return;
    PollTimer().SetEnabled(true);
    Changed();
}

void TCalModel::EndTune()
{
    FTuneStarted = false;
    FTunning = false;
    FTuneCounter = 0;
    FControlsEnabled = true;
    FTuneCaption = QStringLiteral("Tune");
}

void TCalModel::TuneClick(double setPoint)
{
    QPointer<TCalModel> self(this);
    if (FTuneCaption == QLatin1String("Abort Tune")) {
        if (Prompts().MessageDlg(QStringLiteral("Are you sure you want to abort tunning?"), mtWarning, mbYesNo)
            != mrYes)
            return;
        if (!self)
            return;
        EndTune();
        Write(RegAutoTune, 0);
        FTag = -5;
        Changed();
        return;
    }
    if (!ConnectionOpen())
        return;
    PollTimer().SetEnabled(false);
    FTuneCaption = QStringLiteral("Abort Tune");
    FTunning = true;
    FTuneStarted = false;
    FControlsEnabled = false;
    FSetPoint = setPoint;
    Changed();
    Word raw = 0;
    if (CalRawTemperature(setPoint, raw) && UnlockController()) {
        Write(RegBand, 1);
        Write(RegCycle, 1);
        Write(RegSetPoint, raw);
        RelockController();
    }
    if (!self)
        return;
    PollTimer().SetEnabled(true);
    Changed();
}
