/*
 * Reads and commands the kit's three devices and the sample MFC over one Modbus line, and reports
 * readings through callbacks. Requests are queued and return an ID; ConnectClients routes the
 * replies to handlers that update A and match IDs against the pending sets. Exchanges start with
 * WaitForPendingTransactions, which clears A.ModbusPollReady to hold off DispatcherPoll and drops
 * what is still queued. The flag must be set again afterwards, by the command itself or, for the
 * counter read, by the reply's handler. ApplySettings comes before InitialiseModbus, since port
 * and parity are set on a closed line.
 */
#include "workstation/core/Accessories.h"

#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/IEEEMath.h"
#include "platform/core/Prompts.h"
#include "workstation/core/WorkstationState.h"
#include "workstation/instrument/DMunit.h"

#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

namespace {

const QString CrLf = QStringLiteral("\r\n");

double Round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

} // namespace

TAccessories::TAccessories(TDM &dm, TWorkstationState &state, QObject *parent) : QObject(parent), FDM(dm), S(state)
{
    ConnectClients();
}

bool TAccessories::LineOpen() const
{
    return FDM.mbConnection->Active();
}

bool TAccessories::SampleMfcReady() const
{
    return S.MBusMfcUsed && LineOpen() && FMfcChecked;
}

QString TAccessories::FlowText(double flow)
{
    return Format(QStringLiteral("%.2f"), {flow});
}

QString TAccessories::TemperatureText(double t)
{
    return Format(QStringLiteral("%.1f"), {t});
}

// Scales 0 to fullScale onto 0 to 32000, dropping the fraction: 5 of 20 gives 8000, 25 of 20 is
// held at 32000 and a negative flow at 0. On false, raw is left as it was, so callers must not
// send it.
bool TAccessories::RawSetPoint(double flow, double fullScale, Word &raw)
{
    if (!std::isfinite(flow) || !std::isfinite(fullScale) || fullScale <= 0)
        return false;
    const double v = std::trunc(flow * 32000.0 / fullScale);
    raw = Word(std::clamp(v, 0.0, 32000.0));
    return true;
}

void TAccessories::ApplySettings()
{
    const TAccessorySettings &a = S.Accessories;
    FDM.mcDorlin1RF->SetServerAddress(Byte(a.RFServerAddress));
    FDM.mcDorlin1DF->SetServerAddress(Byte(a.DFServerAddress));
    FDM.mcDorlin1TC->SetServerAddress(Byte(a.TCServerAddress));
    FDM.mcMfcSF->SetServerAddress(Byte(a.SFServerAddress));
    // In low-level mode the stored figure is divided by 1000: 500 becomes 0.5.
    A.DilutedOutput = a.LowLevel ? a.DilutedOput / 1000.0 : a.DilutedOput;
    A.RFFullScale = A.DFFullScale = 20;
    if (!LineOpen()) {
        FDM.mbConnection->SetPort(S.MbusPort.trimmed());
        // Any text other than None or Odd selects even parity, misspellings and empty text
        // included.
        FDM.mbConnection->SetParity(S.MbusParity == QLatin1String("None")  ? psNone
                                    : S.MbusParity == QLatin1String("Odd") ? psOdd
                                                                           : psEven);
    }
    // Both start from the settings, then go their own way: NoReply clears the checked flags
    // without touching S.
    FKitChecked = S.DorlinUsed;
    FMfcChecked = S.MBusMfcUsed;
}

// ------------------------------------------------------------------------------------------
// Replies

void TAccessories::ConnectClients()
{
    for (TModbusClient *c : {FDM.mcDorlin1RF, FDM.mcDorlin1DF, FDM.mcDorlin1TC, FDM.mcMfcSF}) {
        c->OnHoldingRegistersRead = [this](TModbusClient *client, const TTransactionInfo &info, Word start, Word,
                                           const TRegValues &v) { HoldingRegistersRead(client, info, start, v); };
        c->OnSingleRegisterWrite = [this](TModbusClient *client, const TTransactionInfo &info, Word addr, Word value) {
            SingleRegisterWrite(client, info, addr, value);
        };
        c->OnTransactionProcessed = [this](TModbusClient *, const TTransactionInfo &info, Byte, bool) {
            FStartUp.remove(info.ID);
            // Drops a set point whose write failed, so it never becomes the current one; a normal
            // reply leaves the entry for SingleRegisterWrite, whichever callback comes first.
            if (info.Reply != srNormalReply)
                FPendingSetPoints.remove(info.ID);
            // Both counter reads unanswered: polling resumes, and the run learns there is no
            // counter value instead of taking the dialog's flow for a volume.
            if (FCounterReads.remove(info.ID) && info.Reply != srNormalReply && FCounterReads.isEmpty()
                && A.MfcCounter < 0 && !A.ModbusPollReady) {
                A.ModbusPollReady = true;
                if (OnCounterValue)
                    OnCounterValue(-1);
            }
        };
    }
}

// Joins two registers into one single-precision number. On false (too few registers, an exception
// or an unusable number) the output keeps its former value, so flows go on being scaled by the
// last good range.
bool TAccessories::FullScale(const TRegValues &v, float &fullScale) const
{
    if (v.size() < 2)
        return false;
    try {
        const float f = HexToSingle(RegistersToHex(v[0], v[1]));
        // A full scale that is no number or not above 0 would turn every flow into nonsense.
        if (!std::isfinite(f) || f <= 0)
            return false;
        fullScale = f;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Sorts a reply by client, then by the register asked for, and stores it in A before calling back.
// Silence counts towards NoReply; other failures are ignored and leave the count alone.
void TAccessories::HoldingRegistersRead(TModbusClient *c, const TTransactionInfo &info, Word start, const TRegValues &v)
{
    if (info.Reply == srNone) {
        NoReply(c, info);
        return;
    }
    if (info.Reply != srNormalReply || v.isEmpty())
        return;
    const double raw = v[0];
    if (c == FDM.mcDorlin1RF || c == FDM.mcDorlin1DF) {
        const bool rf = c == FDM.mcDorlin1RF;
        (rf ? A.RFNoReply : A.DFNoReply) = 0;
        float &fullScale = rf ? A.RFFullScale : A.DFFullScale;
        if (start == 32) {
            float &flow = rf ? A.RFFlow : A.DFFlow;
            // Raw 16000 at a full scale of 20 is a flow of 10.
            flow = float(raw / 32000.0 * fullScale);
            if (OnReading)
                OnReading(rf ? adReservoirFlow : adDilutionFlow, FlowText(flow));
        } else if (start == 33128) {
            if (!FullScale(v, fullScale))
                return;
            int &slope = rf ? A.RFSlope : A.DFSlope;
            slope = int(std::trunc(fullScale)) * 20;
            // The slope must fit a 16-bit register: 20.7 gives 20 * 20 = 400, 3276 gives 65520,
            // and 3277 would give 65540, so it is not written.
            if (slope >= 0 && slope <= 65535)
                Track(c->WriteSingleRegister(34, Word(slope)));
        }
        // Register 33 is read back only.
    } else if (c == FDM.mcDorlin1TC) {
        A.TCNoReply = 0;
        if (start == 28) {
            A.TCTemperature = float(raw / 10.0);
            if (OnReading)
                OnReading(adTemperature, TemperatureText(A.TCTemperature));
        } else if (start == 127) {
            A.TCSetPoint = Round2(raw / 10.0);
        } else if (start == 148) {
            A.TCSetPointMax = double(Round(raw / 10.0));
        } else if (start == 150) {
            A.TCSetPointMin = double(Round(raw / 10.0));
        }
    } else if (c == FDM.mcMfcSF) {
        A.SFNoReply = 0;
        if (start == 32) {
            A.SFFlow = float(raw / 32000.0 * double(A.SFFullScale));
            if (OnSampleFlow)
                OnSampleFlow(raw / 32000.0 * double(A.SFFullScale));
        } else if (start == 33) {
            A.SFSetPoint = Round2(raw / 32000.0 * double(A.SFFullScale));
        } else if (start == 3329) {
            A.MfcCounter = raw;
            A.ModbusPollReady = true;
            // One value is enough: forgetting the other read keeps its failure from being reported
            // as a missing counter.
            FCounterReads.clear();
            if (OnCounterValue)
                OnCounterValue(raw);
        } else if (start == 33128) {
            FullScale(v, A.SFFullScale);
        }
    }
}

void TAccessories::NoReply(TModbusClient *c, const TTransactionInfo &)
{
    int *counter = c == FDM.mcDorlin1RF   ? &A.RFNoReply
                   : c == FDM.mcDorlin1DF ? &A.DFNoReply
                   : c == FDM.mcDorlin1TC ? &A.TCNoReply
                                          : &A.SFNoReply;
    ++*counter;
    // The count may reach NoReplyLimit without effect; the next silent request acts. A normal
    // reply to a read sets it back to 0, so the misses must follow one another.
    if (*counter <= NoReplyLimit)
        return;
    // Past the limit: the display blanks and the kind's polling stops until its item is checked.
    if (c == FDM.mcMfcSF) {
        A.SFFlow = 0;
        if (OnSampleBlank)
            OnSampleBlank();
        if (FMfcChecked) {
            FMfcChecked = false;
            if (OnCheckedChanged)
                OnCheckedChanged();
        }
        return;
    }
    const TAccessoryDisplay d = c == FDM.mcDorlin1RF ? adReservoirFlow : c == FDM.mcDorlin1DF ? adDilutionFlow : adTemperature;
    if (OnReading)
        OnReading(d, QString());
    // One flag covers the three kit devices, so a single silent one stops polling for all three.
    // The test keeps the callback to the change itself.
    if (FKitChecked) {
        FKitChecked = false;
        if (OnCheckedChanged)
            OnCheckedChanged();
    }
}

void TAccessories::SingleRegisterWrite(TModbusClient *c, const TTransactionInfo &info, Word addr, Word)
{
    if (info.Reply != srNormalReply)
        return;
    // A keypad acknowledgement counts only for the write it answers: a late one of an earlier
    // write must not open the keypad for the next.
    if (c == FDM.mcDorlin1TC && (addr == 768 || addr == 5376 || addr == 5632) && info.ID == FKeypadWriteID)
        A.KeypadAck = true;
    // A set point becomes the current one once its write is confirmed.
    const auto it = FPendingSetPoints.find(info.ID);
    if (it == FPendingSetPoints.end())
        return;
    // The requested value is stored, not one worked back from the raw register, so its text can
    // match the one passed to ApplyDorlinSetPoints.
    const double value = it.value();
    FPendingSetPoints.erase(it);
    if (c == FDM.mcDorlin1RF && addr == 33)
        A.RFSetPoint = value;
    else if (c == FDM.mcDorlin1DF && addr == 33)
        A.DFSetPoint = value;
    else if (c == FDM.mcDorlin1TC && addr == 127)
        A.TCSetPoint = value;
    else if (c == FDM.mcMfcSF && addr == 33)
        A.SFSetPoint = value;
}

// ------------------------------------------------------------------------------------------
// The line

std::uint32_t TAccessories::Track(std::uint32_t id)
{
    if (FTrackStartUp)
        FStartUp.insert(id);
    return id;
}

// Gives queued requests some time, 100 ms for each up to a cap, then throws the rest away, so what
// follows starts on an empty queue. Polling is off on return, even with the line closed; the
// caller has to turn it on again.
void TAccessories::WaitForPendingTransactions()
{
    A.ModbusPollReady = false;
    TModbusConnection *c = FDM.mbConnection;
    if (!c->Active())
        return;
    const qint64 ms = qint64(c->CountPendingTransactions(nullptr)) * 100;
    // Of that time the whole seconds count at most one: 25 pending wait 1.5 s.
    WallDelay(std::min<qint64>(ms / 1000, 1) * 1000 + ms % 1000);
    // The line may have closed during the wait.
    if (c->Active())
        c->DiscardPendingTransactions(nullptr);
}

QString TAccessories::PortProblem(const QString &reason) const
{
    const TModbusConnection *c = FDM.mbConnection;
    // Matches the error text word for word; if that wording changes, the more general texts below
    // are used.
    if (reason == QLatin1String("Failed to update device control block")) {
        const QString parity = c->Parity() == psNone ? QStringLiteral("no") : c->Parity() == psOdd ? QStringLiteral("odd") : QStringLiteral("even");
        return QStringLiteral("The port refused %1 parity at %2 baud, 8 data bits (\"MbusParity\" in Orvane.ini chooses the parity).")
            .arg(parity)
            .arg(c->BaudRate() == brCustom ? c->CustomBaudRate() : 0u);
    }
    if (c->Port().isEmpty())
        return QStringLiteral("No port is chosen.");
    return QStringLiteral("%1: %2").arg(c->Port(), reason);
}

void TAccessories::ReadMfcLimits()
{
    TModbusClient *sf = FDM.mcMfcSF;
    Track(sf->WriteSingleRegister(3336, 1));
    Track(sf->WriteSingleRegister(3330, 9));
    // The full scale is asked for before register 33, because the set point is scaled by it when
    // its reply comes.
    Track(sf->ReadHoldingRegisters(33128, 2));
    Track(sf->ReadHoldingRegisters(33, 1));
}

void TAccessories::ReadKitLimits()
{
    Track(FDM.mcDorlin1RF->ReadHoldingRegisters(33128, 2));
    Track(FDM.mcDorlin1DF->ReadHoldingRegisters(33128, 2));
    Track(FDM.mcDorlin1TC->ReadHoldingRegisters(148, 1));
    Track(FDM.mcDorlin1TC->ReadHoldingRegisters(150, 1));
    Track(FDM.mcDorlin1RF->ReadHoldingRegisters(33, 1));
    Track(FDM.mcDorlin1DF->ReadHoldingRegisters(33, 1));
    Track(FDM.mcDorlin1TC->ReadHoldingRegisters(127, 1));
}

void TAccessories::WaitForStartUpQueue()
{
    // The first poll's flush must not discard the start-up's requests or the register-34 writes
    // their replies queue: polling waits until they are through (each at most a receive time-out
    // and a retry or two; bounded in any case).
    QElapsedTimer waited;
    waited.start();
    while (LineOpen() && !FStartUp.isEmpty() && !waited.hasExpired(30000))
        WallDelay(50);
    FStartUp.clear();
}

void TAccessories::InitialiseModbus()
{
    // Guards against a second start while the waits below are running.
    if (FInitialising)
        return;
    FInitialising = true;
    if (OnBusyBox)
        OnBusyBox(true);
    Delay(3000); // the operator's pause with the busy box: on the workstation's clock
    QString failure;
    try {
        FDM.mbConnection->Open();
        FTrackStartUp = true;
        if (S.MBusMfcUsed && LineOpen())
            ReadMfcLimits();
        if (S.DorlinUsed && LineOpen())
            ReadKitLimits();
        WaitForStartUpQueue();
        FTrackStartUp = false;
        A.ModbusPollReady = true;
    } catch (const std::exception &e) {
        FTrackStartUp = false;
        failure = QString::fromUtf8(e.what());
    }
    if (OnBusyBox)
        OnBusyBox(false);
    // Cleared before the error dialog, because SCKPortExecute calls this method again and would
    // otherwise be turned away.
    FInitialising = false;
    if (!failure.isEmpty()) {
        Prompts().Error(PortError + CrLf + PortProblem(failure));
        // Failing to open leads to the port choice and from there back here, until a port opens or
        // the operator cancels.
        SCKPortExecute();
    }
}

void TAccessories::SCKPortExecute()
{
    QString port = S.MbusPort;
    if (!Prompts().ChoosePort(SelectPortCaption, port) || port.trimmed().isEmpty())
        return;
    TModbusConnection *c = FDM.mbConnection;
    // A port is a setting of a closed line: an open one closes first, then opens on the new port.
    if (c->Active()) {
        A.ModbusPollReady = false;
        c->Close();
    }
    S.MbusPort = port.trimmed();
    c->SetPort(S.MbusPort);
    WallDelay(500);
    InitialiseModbus();
}

// Writes one register and waits a fixed 500 ms for SingleRegisterWrite to see the matching ID. The
// flag is cleared before the write, so an earlier acknowledgement cannot pass for this one, and
// again after use.
bool TAccessories::KeypadStep(Word reg, Word value)
{
    A.KeypadAck = false;
    FKeypadWriteID = FDM.mcDorlin1TC->WriteSingleRegister(reg, value);
    WallDelay(500);
    if (!A.KeypadAck)
        return false;
    A.KeypadAck = false;
    return true;
}

bool TAccessories::LockKeypad()
{
    // The second write goes out just if the first was acknowledged.
    return KeypadStep(768, 5) && KeypadStep(5376, 0);
}

bool TAccessories::UnlockKeypad()
{
    return KeypadStep(768, 6) && KeypadStep(5632, 0);
}

// ------------------------------------------------------------------------------------------
// Commands

void TAccessories::ApplyDorlinSetPoints(const QString &reservoirFlow, const QString &dilutionFlow, const QString &temperature)
{
    // Sends the changed values in turn: two flows, then the temperature. A field that is unchanged
    // or unusable is skipped without stopping the others.
    if (!S.DorlinUsed || !LineOpen())
        return;
    WaitForPendingTransactions();
    auto flow = [this](TModbusClient *c, const QString &text, double current, float fullScale) {
        double f = 0;
        Word raw = 0;
        // The comparison is by text, so the same number spelled differently is sent again.
        if (text == FloatToStr(current) || !TryStrToFloat(text, f) || !RawSetPoint(f, fullScale, raw))
            return;
        FPendingSetPoints.insert(c->WriteSingleRegister(33, raw), f);
    };
    flow(FDM.mcDorlin1RF, reservoirFlow, A.RFSetPoint, A.RFFullScale);
    WallDelay(1000);
    flow(FDM.mcDorlin1DF, dilutionFlow, A.DFSetPoint, A.DFFullScale);
    WallDelay(1000);
    double t = 0;
    if (temperature != FloatToStr(A.TCSetPoint) && TryStrToFloat(temperature, t) && std::isfinite(t)) {
        const qint64 raw = Round(t * 10.0);
        // In tenths, 37.2 becomes 372 and the 16-bit limit is 6553.5. The write needs an
        // acknowledged keypad lock; without it the temperature stays unsent.
        if (raw >= 0 && raw <= 65535 && LockKeypad()) {
            FPendingSetPoints.insert(FDM.mcDorlin1TC->WriteSingleRegister(127, Word(raw)), t);
            UnlockKeypad();
        }
    }
    A.ModbusPollReady = true;
}

void TAccessories::SetSampleFlow(double flow)
{
    if (!FMfcChecked) {
        Prompts().Error(QStringLiteral("Please Enable MFC component"));
        return;
    }
    if (!S.MBusMfcUsed || !LineOpen())
        return;
    WaitForPendingTransactions();
    Word raw = 0;
    if (RawSetPoint(flow, A.SFFullScale, raw))
        FPendingSetPoints.insert(FDM.mcMfcSF->WriteSingleRegister(33, raw), flow);
    A.ModbusPollReady = true;
}

void TAccessories::SetKitChecked(bool on)
{
    // Unlike the stop in NoReply, this also changes the setting in S.
    FKitChecked = on;
    S.DorlinUsed = on;
    if (on) {
        // Without the reset, counts past the limit would stop polling again at the next missed
        // reply.
        A.RFNoReply = A.DFNoReply = A.TCNoReply = 0;
        // On an open line the kit's limits are read now (the start-up did not read them).
        if (LineOpen() && A.ModbusPollReady) {
            WaitForPendingTransactions();
            FTrackStartUp = true;
            ReadKitLimits();
            WaitForStartUpQueue();
            FTrackStartUp = false;
            A.ModbusPollReady = true;
        }
    } else if (OnReading) {
        OnReading(adReservoirFlow, QString());
        OnReading(adDilutionFlow, QString());
        OnReading(adTemperature, QString());
    }
    if (OnCheckedChanged)
        OnCheckedChanged();
}

void TAccessories::SetMfcChecked(bool on)
{
    FMfcChecked = on;
    S.MBusMfcUsed = on;
    if (on) {
        A.SFNoReply = 0;
        // Skipped while polling is off, for instance because the start-up is still using the line.
        if (LineOpen() && A.ModbusPollReady) {
            WaitForPendingTransactions();
            FTrackStartUp = true;
            ReadMfcLimits();
            WaitForStartUpQueue();
            FTrackStartUp = false;
            A.ModbusPollReady = true;
        }
    } else {
        A.SFFlow = 0;
        if (OnSampleBlank)
            OnSampleBlank();
    }
    if (OnCheckedChanged)
        OnCheckedChanged();
}

void TAccessories::SampleFlowShown(double value)
{
    // Below 0.05 the alarm is reported once, until the flow recovers; above it, the normal state
    // is reported on each call. Exactly 0.05 changes nothing. Starting without an alarm, 0.04,
    // 0.03 and 0.06 call back with false, not at all, and with true.
    if (value < 0.05 && !SampleAlarmed) {
        SampleAlarmed = true;
        if (OnSampleColour)
            OnSampleColour(false);
    } else if (value > 0.05) {
        SampleAlarmed = false;
        if (OnSampleColour)
            OnSampleColour(true);
    }
}

// ------------------------------------------------------------------------------------------
// The run's hand-off

void TAccessories::ResetSampleMfcCounter()
{
    if (!S.MBusMfcUsed || !LineOpen() || !FMfcChecked)
        return;
    WaitForPendingTransactions();
    FDM.mcMfcSF->WriteSingleRegister(3329, 0);
    WallDelay(200);
    // A repeat 200 ms later, so the counter is still cleared if one write is lost.
    FDM.mcMfcSF->WriteSingleRegister(3329, 0);
    A.ModbusPollReady = true;
}

// Asks for the counter and returns without the value, which arrives through OnCounterValue; -1
// means there is none. After a request, polling stays off until a reply, or the failure of the
// reads, turns it on, so a poll's flush cannot drop the request.
void TAccessories::ReadSampleMfcCounter()
{
    if (!S.MBusMfcUsed || !LineOpen()) {
        if (OnCounterValue)
            OnCounterValue(-1); // nothing can be read: the run has no metered volume
        return;
    }
    WaitForPendingTransactions();
    A.MfcCounter = -1;
    FCounterReads.clear();
    FCounterReads.insert(FDM.mcMfcSF->ReadHoldingRegisters(3329, 1));
    WallDelay(200);
    // Polling already back on means that the first read was answered or failed, so no second is
    // sent.
    if (!A.ModbusPollReady)
        FCounterReads.insert(FDM.mcMfcSF->ReadHoldingRegisters(3329, 1));
}

void TAccessories::DispatcherPoll()
{
    dorlinTurn = !dorlinTurn;
    if (!A.ModbusPollReady || !LineOpen())
        return;
    // Turns alternate only while both kinds are read; the kit alone is read on every tick,
    // as the sample MFC alone is.
    if (S.DorlinUsed && FKitChecked && !(S.MBusMfcUsed && FMfcChecked))
        dorlinTurn = true;
    if (S.DorlinUsed && FKitChecked && dorlinTurn) {
        WaitForPendingTransactions();
        FDM.mcDorlin1RF->ReadHoldingRegisters(32, 1);
        FDM.mcDorlin1DF->ReadHoldingRegisters(32, 1);
        FDM.mcDorlin1TC->ReadHoldingRegisters(28, 1);
        A.ModbusPollReady = true;
        // The flows compared as the Singles they are: 0.2 is neither below nor above 0.2.
        auto recolour = [this](TAccessoryDisplay d, float flow, bool &lime) {
            if (flow < 0.2f && lime) {
                lime = false;
                if (OnFlowColour)
                    OnFlowColour(d, false);
            } else if (flow > 0.2f && !lime) {
                lime = true;
                if (OnFlowColour)
                    OnFlowColour(d, true);
            }
        };
        // Uses the flows stored by earlier replies, as the requests just queued are answered
        // later.
        recolour(adReservoirFlow, A.RFFlow, RFLime);
        recolour(adDilutionFlow, A.DFFlow, DFLime);
    } else {
        // Hands the tick to the sample MFC: with both kinds active the ticks alternate; with the
        // MFC alone, resetting here makes every tick its own.
        dorlinTurn = false;
    }
    if (S.MBusMfcUsed && FMfcChecked && !dorlinTurn) {
        WaitForPendingTransactions();
        FDM.mcMfcSF->ReadHoldingRegisters(32, 1);
        A.ModbusPollReady = true;
    }
}
