/*
 * Turns poll ticks into one-register Modbus reads and their replies into display texts and lamp
 * words. IssuePoll reads the item in FTag and steps through FOptions; the client callbacks hand
 * each reply to RegistersRead, which finds its meaning in TarvekMap and passes it to Decode or
 * ReadError. User actions go out through Write. FAuto and FManual exclude each other, and a READY
 * state reply can end auto mode. One phase timer serves both the manual states and the coil, with
 * FPhaseTag telling which of them it is timing.
 */
#include "testbench/core/TarvekModel.h"

#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"

#include <QPointer>
#include <algorithm>

namespace {
constexpr Word RegManualMode = 1001;
constexpr Word RegStatus = 1002;
constexpr Word RegOvenProtection = 1004;
constexpr Word RegState = 1005;
constexpr Word RegAutoCycle = 1006;
constexpr Word RegVapTime = 1016;
constexpr Word RegFlushTime = 1017;
constexpr Word RegDesorpTime = 1018;
constexpr Word RegCoolTime = 1019;
constexpr Word RegSwitchValve = 1032;
constexpr Word RegArgonValve = 1033;
constexpr Word RegFan = 1034;
constexpr Word RegDesorpCoil = 1035;
constexpr Word RegTtlIn = 1048;
constexpr Word RegTtlOut = 1049;
constexpr Word RegGas1Threshold = 1058;
constexpr Word RegGas2Threshold = 1059;
constexpr Word RegGas1Reading = 1060;
constexpr Word RegGas2Reading = 1061;
// Must stay the index of "READY" in TarvekStateText, because Decode compares the raw state with
// it.
constexpr Word StateReady = 2;

const QString InvalidThreshold = QStringLiteral("Invalid or Out of Range value entered");
} // namespace

const TTarvekMap &TarvekMap(TTarvekKind kind)
{
    using T = TTarvekTable;
    using I = TTarvekItem;
    static const TTarvekMap model1 = {
        {{T::Input, RegStatus}, I::Status},   {{T::Holding, RegState}, I::State},
        {{T::Input, RegTtlIn}, I::TtlIn},     {{T::Holding, RegTtlOut}, I::TtlOut},
        {{T::Input, RegOvenProtection}, I::OvenProtection},
    };
    // Starts from a copy of model1, so model1 has to be defined first. An entry added there
    // reaches the MK2 as well.
    static const TTarvekMap mk2 = [] {
        TTarvekMap m = model1;
        m[{T::Holding, RegGas1Threshold}] = I::Gas1Threshold;
        m[{T::Holding, RegGas2Threshold}] = I::Gas2Threshold;
        m[{T::Input, RegGas1Reading}] = I::Gas1Reading;
        m[{T::Input, RegGas2Reading}] = I::Gas2Reading;
        return m;
    }();
    return kind == TTarvekKind::MK2 ? mk2 : model1;
}

QString TarvekStateText(Word state, const QString &previous)
{
    static const char *const texts[] = {"STARTUP", "WAITING FOR OVENS", "READY",       "VAPORISATION",
                                        "FLUSH",   "DESORP",            "COOL",        "FINISHED",
                                        "ERROR STATE", "PROGRAMMING",   "MANUAL MODE"};
    // Word is unsigned, so the upper bound is enough: 2 gives READY, 10 gives MANUAL MODE, and 11
    // or more keeps the previous text.
    if (state < std::size(texts))
        return QLatin1String(texts[state]);
    return previous;
}

QString TarvekStatusCaption(TTarvekKind kind, int bit)
{
    static const char *const captions[] = {"Running",
                                           "Air Present",
                                           "Argon Present",
                                           "Ovens at Temp",
                                           "Over Temp Trigger",
                                           "6 Port A (2 way) Internal",
                                           "6 Port B (2 way) Internal",
                                           "Jumper (Diagnose Mode)",
                                           "Fan status",
                                           "Desorp Coil (On/Off)",
                                           "Return (Digital input from OV)",
                                           "ACT (Digital input from OV)",
                                           "Start (Digital input from OV)",
                                           "Status of Argon"};
    if (bit < 0 || bit >= TTarvekModel::StatusLamps)
        return {};
    // On the MK2 bits 1 and 2 carry the gas lamps in reverse order: bit 1 is gas 2 and bit 2 is
    // gas 1.
    if (kind == TTarvekKind::MK2 && bit == 1)
        return QStringLiteral("Gas 2 Present");
    if (kind == TTarvekKind::MK2 && bit == 2)
        return QStringLiteral("Gas 1 Present");
    return QLatin1String(captions[bit]);
}

double TarvekOvenProtection(TTarvekKind kind, Word raw)
{
    // First model: raw 255 gives 400 and raw 128 gives about 200.8, shown as 201. On the MK2 raw
    // 128 is 128 degrees.
    return kind == TTarvekKind::MK2 ? double(raw) : double(raw) * 400.0 / 255.0;
}

QString TarvekOvenProtectionText(TTarvekKind kind, Word raw)
{
    return QStringLiteral("Oven Protection Temp: ") + QString::asprintf("%.0f", TarvekOvenProtection(kind, raw));
}

Word TarvekTtlOutMask(const QList<int> &ticked)
{
    // Items 0 and 3 give 1 | 8 = 9. A repeated item changes nothing, and one outside 0..15 is
    // skipped so that the shift stays within the word.
    Word mask = 0;
    for (int i : ticked)
        if (i >= 0 && i < 16)
            mask |= Word(1u << i);
    return mask;
}

TTarvekModel::TTarvekModel(TTarvekKind kind, QObject *parent)
    : TDeviceModel(kind == TTarvekKind::MK2 ? QStringLiteral("70.318 MK2") : QStringLiteral("70.318"), 247, 400,
                   30000, parent),
      FKind(kind), FClient(new TModbusClient), FPhaseTimer(0, this), FEditLock(EditLockMs, this)
{
    FClient->setObjectName(QStringLiteral("mcTVK"));
    AddClient(FClient);
    // The two callbacks differ in the table they pass on. The reply's address alone would not tell
    // an input register from a holding register with the same number.
    FClient->OnInputRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word,
                                           const TRegValues &values) {
        RegistersRead(TTarvekTable::Input, info, start, values);
    };
    FClient->OnHoldingRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word,
                                             const TRegValues &values) {
        RegistersRead(TTarvekTable::Holding, info, start, values);
    };
    FPhaseTimer.OnTimer = [this] { PhaseTimerTimer(); };
    FEditLock.OnTimer = [this] { EditLockTimerTimer(); };
}

void TTarvekModel::InitState()
{
    // FOptions is empty until this or ApplyScan has run, and IssuePoll sends nothing while it is
    // empty. Items are numbered as in the switch of IssuePoll, with 5, the gas item, on the MK2
    // alone.
    FO = 0;
    FTag = 0;
    FOptions.clear();
    for (int i = 0; i < ItemCount(); ++i)
        FOptions.push_back(i);
    FGetGasThreshold = FKind == TTarvekKind::MK2;
    FCanEditRows = {1, 2};
}

void TTarvekModel::Blank()
{
    FLedText.clear();
    FStatus = FTtlIn = FTtlOut = 0;
}

void TTarvekModel::Close()
{
    // Both timers stop before the base class closes, so a phase still running cannot fire later
    // and write to the unit.
    FPhaseTimer.SetEnabled(false);
    FEditLock.SetEnabled(false);
    TDeviceModel::Close();
}

void TTarvekModel::ApplyScan(double scanRate, const std::vector<int> &ticked)
{
    // The timer rests while the interval and list change. Ticked items are filtered, stripped of
    // duplicates and sorted: 3, 1, 3, 9 becomes 1, 3. FO returns to 0 so that it is a valid index
    // into a list that may now be shorter.
    PollTimer().SetEnabled(false);
    PollTimer().SetInterval(int(Round(scanRate)));
    FOptions.clear();
    for (int i : ticked)
        if (i >= 0 && i < ItemCount() && std::find(FOptions.begin(), FOptions.end(), i) == FOptions.end())
            FOptions.push_back(i);
    std::sort(FOptions.begin(), FOptions.end());
    FO = 0;
    PollTimer().SetEnabled(true);
    Changed();
}

void TTarvekModel::IssuePoll()
{
    if (FOptions.empty())
        return;
    switch (FTag) {
    case 0: Track(FClient->ReadInputRegisters(RegStatus, 1)); break;
    case 1: Track(FClient->ReadHoldingRegisters(RegState, 1)); break;
    case 2: Track(FClient->ReadInputRegisters(RegTtlIn, 1)); break;
    case 3: Track(FClient->ReadHoldingRegisters(RegTtlOut, 1)); break;
    case 4: Track(FClient->ReadInputRegisters(RegOvenProtection, 1)); break;
    case 5:
        if (FKind != TTarvekKind::MK2)
            break;
        // The thresholds are read once and then left alone until InitState or ApplyThreshold sets
        // the flag again, while the readings are fetched on each gas tick.
        if (FGetGasThreshold) {
            FGetGasThreshold = false;
            Track(FClient->ReadHoldingRegisters(RegGas1Threshold, 1));
            Track(FClient->ReadHoldingRegisters(RegGas2Threshold, 1));
        }
        Track(FClient->ReadInputRegisters(RegGas1Reading, 1));
        Track(FClient->ReadInputRegisters(RegGas2Reading, 1));
        break;
    default: break;
    }
    // Chooses the item for the next tick, wrapping at the end of the list. After a scan change to
    // 1, 3 with FTag still 4, the ticks read 4, 3, 1, 3 and so on. The empty check above protects
    // the index here.
    FO = FO + 1 < int(FOptions.size()) ? FO + 1 : 0;
    FTag = FOptions[FO];
}

void TTarvekModel::TransactionProcessed(TModbusClient *client, const TTransactionInfo &info, Byte command,
                                        bool custom)
{
    // A write's completion counts as a poll like every transaction, but must not start a second
    // poll beside the one still out.
    const auto out = Outstanding();
    // CanRestartPollTimer returns the opposite of this flag during the base call. With poll 7 out,
    // the end of write 8 holds the timer; the end of poll 7 itself does not, nor does a write that
    // ends with no poll out.
    FHoldTimer = out.count(info.ID) == 0 && !out.empty();
    TDeviceModel::TransactionProcessed(client, info, command, custom);
    FHoldTimer = false;
}

void TTarvekModel::RegistersRead(TTarvekTable table, const TTransactionInfo &info, Word start,
                                 const TRegValues &values)
{
    const auto &map = TarvekMap(FKind);
    const auto it = map.find({table, start});
    if (it == map.end())
        return;
    // Reads ask for one register, so values[0] is the whole answer. A reply that is neither normal
    // nor srNone, or a normal one without values, leaves the displayed values as they were.
    if (info.Reply == srNormalReply && !values.empty()) {
        CountReply();
        Decode(it->second, values[0]);
    } else if (info.Reply == srNone) {
        ReadError(it->second);
    }
    Changed();
}

void TTarvekModel::Decode(TTarvekItem item, Word raw)
{
    switch (item) {
    case TTarvekItem::Status: FStatus = raw; break;
    case TTarvekItem::TtlIn: FTtlIn = raw; break;
    case TTarvekItem::TtlOut: FTtlOut = raw; break;
    case TTarvekItem::OvenProtection: FLedText = TarvekOvenProtectionText(FKind, raw); break;
    case TTarvekItem::Gas1Threshold: FGas[0] = QString::number(raw); break;
    case TTarvekItem::Gas2Threshold: FGas[1] = QString::number(raw); break;
    case TTarvekItem::Gas1Reading: FGas[2] = QString::number(raw); break;
    case TTarvekItem::Gas2Reading: FGas[3] = QString::number(raw); break;
    case TTarvekItem::State:
        // FLedText is shared with the oven temperature and the read errors, so the latest of them
        // shows, and an unknown state keeps whatever text is there.
        FLedText = TarvekStateText(raw, FLedText);
        if (raw != StateReady) {
            FLeftReady = true;
        } else if (FAuto) {
            // With repeat on, a READY reply in auto mode starts the next cycle at once. Without
            // it, a start followed by the replies 2, 3, 2 ignores the first 2, notes the 3 and
            // ends auto mode on the last 2.
            if (FRepeat)
                Write(RegAutoCycle, 1);
            else if (FLeftReady)
                // Only once the unit has been seen out of READY has its cycle really ended; a
                // READY read just after the start is the unit not having begun yet.
                EndAutoMode();
        }
        break;
    }
}

void TTarvekModel::ReadError(TTarvekItem item)
{
    switch (item) {
    case TTarvekItem::Status:
        FStatus = 0;
        FLedText = QStringLiteral("STATUS READ ERROR");
        break;
    case TTarvekItem::State: FLedText = QStringLiteral("STATE READ ERROR"); break;
    case TTarvekItem::TtlIn:
        FTtlIn = 0;
        FLedText = QStringLiteral("TTL IN READ ERROR");
        break;
    case TTarvekItem::TtlOut:
        FTtlOut = 0;
        FLedText = QStringLiteral("TTL OUT READ ERR");
        break;
    case TTarvekItem::Gas1Reading: FGas[2].clear(); break;
    case TTarvekItem::Gas2Reading: FGas[3].clear(); break;
    // A failed oven temperature or threshold read keeps the last text.
    default: break;
    }
}

bool TTarvekModel::Write(Word reg, Word value)
{
    // The result is that of GuardedCall, which lets ApplyPhaseTimes and ApplyThreshold stop when a
    // write fails.
    return GuardedCall([&] { FClient->WriteSingleRegister(reg, value); });
}

void TTarvekModel::SetVapMinutes(int v)
{
    FVap = std::clamp(v, 1, 20);
}

void TTarvekModel::SetFlushSeconds(int v)
{
    FFlush = std::clamp(v, 1, 60);
}

void TTarvekModel::SetDesorpSeconds(int v)
{
    FDesorp = std::clamp(v, 10, 15);
}

void TTarvekModel::SetCoolSeconds(int v)
{
    FCool = std::clamp(v, 1, 60);
}

bool TTarvekModel::ApplyPhaseTimes()
{
    if (!ConnectionOpen())
        return false;
    // The busy flag turns ApplyTimesEnabled off during the writes, and Changed announces both
    // edges.
    FApplyBusy = true;
    Changed();
    // Vaporisation is kept in minutes but written in seconds, so 5 goes out as 300. The chain
    // stops at the first write that fails; those before it have already been issued.
    const bool ok = Write(RegVapTime, Word(FVap * 60)) && Write(RegFlushTime, Word(FFlush))
                    && Write(RegDesorpTime, Word(FDesorp)) && Write(RegCoolTime, Word(FCool));
    FApplyBusy = false;
    Changed();
    return ok;
}

QString TTarvekModel::StartStopCaption() const
{
    return FAuto ? QStringLiteral("Stop Auto Mode") : QStringLiteral("Start Auto Mode");
}

void TTarvekModel::StartStopClick()
{
    if (FManual)
        return;
    FAuto = !FAuto;
    // Forgets any state seen before this click, so that an old non-READY reply cannot make the
    // next READY end the new cycle.
    FLeftReady = false;
    Write(RegAutoCycle, FAuto ? 1 : 0);
    Changed();
}

void TTarvekModel::EndAutoMode()
{
    FAuto = false;
    FLeftReady = false;
}

void TTarvekModel::SetManualMode(bool on)
{
    if (FAuto)
        return;
    FManual = on;
    Write(RegManualMode, on ? 1 : 0);
    Changed();
}

void TTarvekModel::SetSwitchValve(int item)
{
    FSwitchValve = item;
    // This register counts from 1, so item 0 writes 1 and item 1 writes 2. The argon valve, fan
    // and coil take the item index itself.
    Write(RegSwitchValve, Word(item + 1));
    Changed();
}

void TTarvekModel::SetArgonValve(int item)
{
    FArgonValve = item;
    Write(RegArgonValve, Word(item));
    Changed();
}

void TTarvekModel::SetFan(int item)
{
    FFan = item;
    Write(RegFan, Word(item));
    Changed();
}

void TTarvekModel::StartPhase(int tag, int ms)
{
    // One timed action at a time: the new one replaces whatever was timing.
    FPhaseTimer.SetEnabled(false);
    FPhaseTag = tag;
    FPhaseTimer.SetInterval(ms);
    FPhaseTimer.SetEnabled(true);
}

void TTarvekModel::SetDesorpCoil(int item)
{
    FCoil = item;
    Write(RegDesorpCoil, Word(item));
    // Only switching on starts the timer, 15000 ms for 15 seconds. PhaseTimerTimer calls this with
    // 0 to switch off, which therefore does not start it again.
    if (item == 1)
        StartPhase(PhaseCoil, FDesorp * 1000);
    Changed();
}

void TTarvekModel::SetManualState(int item)
{
    if (item < StateVaporisation || item > StateFinish)
        return;
    FState = item;
    FPhaseTag = PhaseState;
    // The items follow the unit's states from 3 on: StateVaporisation (0) writes 3, VAPORISATION,
    // and StateFinish (4) writes 7, FINISHED.
    Write(Word(RegState), Word(item + 3));
    // Holds the four timed states in enum order. StateFinish has no entry, so it must not reach
    // the lookup; it stops the timer instead. Vaporisation at 5 minutes runs 300 * 1000 = 300000
    // ms.
    const int seconds[] = {FVap * 60, FFlush, FDesorp, FCool};
    if (item != StateFinish)
        StartPhase(PhaseState, seconds[item] * 1000);
    else
        FPhaseTimer.SetEnabled(false);
    Changed();
}

void TTarvekModel::PhaseTimerTimer()
{
    // Stopping first makes the timer one-shot. Neither call below starts it again.
    FPhaseTimer.SetEnabled(false);
    if (FPhaseTag == PhaseCoil)
        SetDesorpCoil(0);
    else
        SetManualState(StateFinish);
}

void TTarvekModel::ResetCycle()
{
    // Sends the same value as stopping auto mode but leaves FAuto and FLeftReady alone.
    Write(RegAutoCycle, 0);
}

void TTarvekModel::SetTtlOut(Word mask)
{
    // The lamps follow when a poll reads the register back, as FTtlOut is not set here.
    Write(RegTtlOut, mask);
}

bool TTarvekModel::SetThresholdText(int row, const QString &text)
{
    if ((row != 1 && row != 2) || !FCanEditRows.count(row))
        return false;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < ThresholdMin || v > ThresholdMax) {
        // Changed comes before the message so that a view can show the kept text again while the
        // box is open. 200 and 600 are accepted, 199 and 601 are not.
        Changed();
        Prompts().ShowMessage(InvalidThreshold);
        return false;
    }
    FGas[row - 1] = QString::number(v);
    Changed();
    return true;
}

bool TTarvekModel::ApplyThreshold(int row)
{
    if ((row != 1 && row != 2) || !ConnectionOpen())
        return false;
    bool ok = false;
    // Checked again because the text may come from a reply of the unit or still be empty, not just
    // from SetThresholdText.
    const int v = FGas[row - 1].toInt(&ok);
    if (!ok || v < ThresholdMin || v > ThresholdMax) {
        Prompts().ShowMessage(InvalidThreshold);
        return false;
    }
    if (!Write(row == 1 ? RegGas1Threshold : RegGas2Threshold, Word(v)))
        return false;
    // Locks the edits of both rows and has the next gas tick read both thresholds back. Switching
    // the timer off and on gives the full 5 seconds again after a second Apply.
    FCanEditRows.clear();
    FGetGasThreshold = true;
    FEditLock.SetEnabled(false);
    FEditLock.SetEnabled(true);
    Changed();
    return true;
}

void TTarvekModel::EditLockTimerTimer()
{
    FEditLock.SetEnabled(false);
    FCanEditRows = {1, 2};
    Changed();
}
