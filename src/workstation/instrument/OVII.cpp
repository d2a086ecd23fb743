#include "workstation/instrument/OVII.h"

#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"

#include <QRegularExpression>
#include <algorithm>
#include <QTimer>

namespace {

constexpr int ResetTicks = 180;     // wait for the reset banner
constexpr int ReplyTicks = 54;      // wait for a gas or gain reply
constexpr int DsrLossTicks = 18;    // DSR low this long: the instrument is gone
constexpr int MaxResends = 5;
constexpr int WaitStepMs = 5;       // how often a reply wait looks at the input
constexpr int MaxPacketChars = 32;  // a packet is 8; anything longer is noise

// Strict hex: every character a hex digit.
bool HexValue(const QString &s, int &value)
{
    if (s.isEmpty())
        return false;
    int v = 0;
    for (QChar c : s) {
        const int d = c.isDigit() ? c.unicode() - '0'
                      : (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ? c.unicode() - 'A' + 10
                      : (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ? c.unicode() - 'a' + 10 : -1;
        if (d < 0)
            return false;
        // "1A" gives 1, then 1 * 16 + 10 = 26.
        v = v * 16 + d;
    }
    // Written only when the whole text has passed, so a failure leaves the caller's value as it
    // was.
    value = v;
    return true;
}

// Whether command switches on any of the bits in mask of the output byte with this letter.
bool SetsBits(const QString &command, QChar letter, int mask)
{
    if (command.size() != 4 || command.at(0) != QLatin1Char('!') || command.at(1) != letter)
        return false;
    const QChar fourth = command.at(3);
    if (fourth == QLatin1Char('H')) {
        const int bit = command.at(2).digitValue();
        return bit >= 0 && bit <= 7 && (mask & (1 << bit));
    }
    int value = 0;
    return fourth != QLatin1Char('L') && HexValue(command.mid(2, 2), value) && (value & mask);
}

} // namespace

TOVII::TOVII(QObject *parent, TComPort *port) : QObject(parent), FPort(port ? port : new TSerialComPort)
{
    // The port belongs to this object from here on, even one the caller passed in.
    FPort->setParent(this);
    FPort->OnTriggerAvail = [this](TComPort *, int) { ParseInput(); };
    FPort->OnTriggerModemStatus = [this](TComPort *, bool dsr, bool dcd) { ModemStatusChanged(dsr, dcd); };
    FPort->OnTriggerTimer = [this](TComPort *, int handle) {
        // The port reports timers by handle, and only the DSR timer matters here.
        if (handle == TrigDSR)
            DsrTimerExpired();
    };
    FPort->OnHangUp = [this](TComPort *, const QString &reason) { LineHungUp(reason); };

    AutoRangeTimer = new QTimer(this);
    AutoRangeTimer->setInterval(TimerInterval(3000));
    AutoRangeTimer->setSingleShot(false);
    connect(AutoRangeTimer, &QTimer::timeout, this, &TOVII::AutoRangeTimerTimer);

    // Chooses /dev/ttyS0 without opening it.
    SetPortNumber(1);
}

TOVII::~TOVII()
{
    FSchematic = nullptr;
    FSafe.clear(); // no one is left to tell
    if (FPort->IsOpen())
        FPort->Close();
}

// ------------------------------------------------------------------------------------------
// Port

QString TOVII::DeviceForComNumber(int n)
{
    // COM numbers start at 1 and device numbers at 0: 1 is /dev/ttyS0. Zero or less gives an empty
    // name.
    return n > 0 ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : QString();
}

int TOVII::ComNumberForDevice(const QString &device)
{
    static const QRegularExpression re(QStringLiteral("^/dev/ttyS(\\d+)$"));
    const QRegularExpressionMatch m = re.match(device);
    // 0 means the device has no COM number; PortDisplayName then shows the device name instead.
    return m.hasMatch() ? m.captured(1).toInt() + 1 : 0;
}

void TOVII::SetPortNumber(int n)
{
    SetPortName(DeviceForComNumber(n));
}

void TOVII::SetPortName(const QString &device)
{
    const QString name = device.trimmed();
    FPortNumber = ComNumberForDevice(name);
    if (name == FPortName)
        return;
    // Another device: the line to the old one is no longer the instrument's.
    if (FPort->IsOpen())
        CloseLine();
    FPortName = name;
}

QString TOVII::PortDisplayName() const
{
    return FPortNumber > 0 ? QString::number(FPortNumber) : FPortName;
}

bool TOVII::PortOpen() const
{
    return FPort->IsOpen();
}

bool TOVII::OpenLine()
{
    // An open line keeps its settings; a changed baud rate is applied at the next opening.
    if (FPort->IsOpen())
        return true;
    if (!PortAssigned())
        return false;
    FPort->SetDeviceName(FPortName);
    FPort->SetBaudRate(FBaudRate);
    FPort->SetDataBits(7);
    FPort->SetParity(pNone);
    FPort->SetStopBits(2);
    return FPort->Open();
}

void TOVII::CloseLine()
{
    FPending.clear();
    AbandonSafety();
    if (TrigDSR)
        FPort->SetTimerTrigger(TrigDSR, 0, false);
    FPort->SetStatusTrigger(false);
    TrigMS = 0;
    FPort->Close();
}

// Opening blocks until the reset has its answer or times out, and throws when the device cannot be
// opened. A line that is already open is not reset; SetResetCommunications does that.
void TOVII::SetPortOpen(bool open)
{
    if (!PortAssigned())
        return;
    if (!open) {
        CloseLine();
        return;
    }
    if (FPort->IsOpen())
        return;
    if (!OpenLine())
        throw EComPortError(QStringLiteral("Cannot open %1: %2").arg(FPortName, FPort->ErrorString()));
    FLost = false;
    ResetLink();
}

void TOVII::SetResetCommunications(bool reset)
{
    if (reset && FPort->IsOpen()) {
        FLost = false;
        ResetLink();
    }
}

// ------------------------------------------------------------------------------------------
// Commands

void TOVII::SetCommand(const QString &value)
{
    // A command given while another is unanswered is dropped, not queued. Callers that cannot
    // repeat it use SendWhenFree.
    if (FBusy)
        return;
    // Starts a fresh echo check: the resend count and the accepted flag belong to one command.
    GCommandCounter = 0;
    ReplyOk = false;
    FPortString.clear();
    FCommand = value;
    SendLine(value);
    if (value.contains(QLatin1String("!B"))) {
        AutoRangeTimer->start();
        // "!B40" is kept as "B40", the form in which the answer to the later "?B" query is
        // searched for it.
        GMCommand = value.mid(1, 3);
    }
    if (value.startsWith(QLatin1String("!H")))
        UpdateOutputByte(value, HCommand);
    else if (value.startsWith(QLatin1String("!G")))
        UpdateOutputByte(value, GCommand);
}

// "!Gnh"/"!GnL" switch bit n; "!Gxx" sets the whole byte.  A malformed command leaves the byte.
void TOVII::UpdateOutputByte(const QString &value, int &byte)
{
    if (value.size() < 4)
        return;
    const QChar fourth = value.at(3);
    // H and L are not hex digits, so the two forms cannot be confused. "!G4H" sets bit 4 (0x10)
    // and leaves the rest; "!G40" makes the whole byte 0x40.
    if (fourth == QLatin1Char('H') || fourth == QLatin1Char('L')) {
        const int bit = value.at(2).digitValue();
        if (bit < 0 || bit > 7)
            return;
        if (fourth == QLatin1Char('H'))
            byte |= 1 << bit;
        else
            byte &= ~(1 << bit);
        return;
    }
    int v = 0;
    if (HexValue(value.mid(2, 2), v))
        byte = v & 0xFF;
}

void TOVII::SendLine(const QString &text)
{
    // A line the loss of the instrument closed stays closed until the operator reconnects.
    if (!FPort->IsOpen() && (FLost || !OpenLine()))
        return;
    FPort->SetDTR(true);
    FPort->SetRTS(false);
    // Clears out what arrived earlier, so that old characters are not taken for the reply to this
    // command.
    FPort->FlushInBuffer();
    FPort->Write(text.toLatin1() + '\r');
    FBusy = true;
    // Lets ParseInput see whether a handler wrote something while a packet was being handled.
    ++FWrites;
}

bool TOVII::WaitForReply(const QString &text, int ticks)
{
    // Waits do not nest: one started from an event during another fails at once.
    if (ReadPort || !FPort->IsOpen())
        return false;
    ReadPort = true;
    const QByteArray want = text.toLatin1();
    QByteArray tail;
    const qint64 deadline = MonotonicMs() + ComTicksToMs(ticks);
    bool found = false;
    for (;;) {
        while (!found && FPort->IsOpen() && FPort->CharReady()) {
            tail += FPort->GetChar();
            // Keeps just the last characters, as many as the wanted text has, so a match is found
            // anywhere in the stream. What is read here is consumed; the parser gets only what
            // follows the match.
            if (tail.size() > want.size())
                tail.remove(0, tail.size() - want.size());
            found = tail == want;
        }
        if (found || !FPort->IsOpen())
            break;
        const qint64 left = deadline - MonotonicMs();
        if (left <= 0)
            break;
        Delay(qMin<qint64>(left, WaitStepMs));
    }
    ReadPort = false;
    // ParseInput ignored the input that arrived during the wait, so a pass is posted for what is
    // left.
    ScheduleParse();
    return found;
}

bool TOVII::WaitUntilFree(int ticks)
{
    const qint64 deadline = MonotonicMs() + ComTicksToMs(ticks);
    // Also ends when the port closes. The result tells whether the link is free, not why the wait
    // ended.
    while (FBusy && FPort->IsOpen() && MonotonicMs() < deadline)
        Delay(WaitStepMs);
    return !FBusy;
}

// Returns true only when this command has just been written; false means that it is queued or
// could not go out. A command already waiting is not added twice and keeps its place and its first
// deadline.
bool TOVII::SendWhenFree(const QString &command, int ticks)
{
    const bool waiting = std::any_of(FPending.cbegin(), FPending.cend(),
                                     [&](const TPendingCommand &p) { return p.Command == command; });
    if (!waiting)
        FPending.append({command, MonotonicMs() + ComTicksToMs(ticks)});
    if (FBusy)
        return false;
    // Free: whatever waited before goes first.
    const bool first = FPending.first().Command == command;
    SendPending();
    return first && FBusy && FCommand == command;
}

QStringList TOVII::PendingCommands() const
{
    QStringList out;
    for (const TPendingCommand &p : FPending)
        out << p.Command;
    return out;
}

bool TOVII::SafetyBits(const QString &command, QChar &letter, int &mask)
{
    if (command.size() != 4 || command.at(0) != QLatin1Char('!'))
        return false;
    letter = command.at(1);
    if (letter != QLatin1Char('G') && letter != QLatin1Char('H'))
        return false;
    const QChar fourth = command.at(3);
    if (fourth == QLatin1Char('L')) {
        const int bit = command.at(2).digitValue();
        if (bit < 0 || bit > 7)
            return false;
        mask = 1 << bit;
        return true;
    }
    if (fourth == QLatin1Char('H'))
        return false; // switches something on
    int value = 0;
    if (!HexValue(command.mid(2, 2), value))
        return false;
    mask = ~value & 0xFF;
    return mask != 0;
}

int TOVII::SafetyIndex(const QString &command) const
{
    for (int i = 0; i < FSafe.size(); ++i)
        if (FSafe.at(i).Command == command)
            return i;
    return -1;
}

QStringList TOVII::SafetyCommands() const
{
    QStringList out;
    for (const TSafeCommand &c : FSafe)
        out << c.Command;
    return out;
}

bool TOVII::SendSafe(const QString &command)
{
    QChar letter;
    int mask = 0;
    if (!SafetyBits(command, letter, mask))
        return false;
    // A line the loss closed carries nothing, nor does a link that is not active (but for a
    // reset under way, whose "!Z00" switches the heaters off anyway): the heater stays as it is,
    // and the operator must hear of it.
    if (FLost || !FPort->IsOpen() || (!FActive && !FResetting)) {
        DoSafetyNotConfirmed(command);
        return false;
    }
    // A waiting command that would switch the same output on again goes.
    for (int i = FPending.size() - 1; i >= 0; --i)
        if (SetsBits(FPending.at(i).Command, letter, mask))
            FPending.removeAt(i);
    if (SafetyIndex(command) < 0)
        FSafe.append({command, letter, mask});
    if (FBusy)
        return false;
    SendPending();
    return FBusy && FCommand == command;
}

void TOVII::AbandonSafety()
{
    if (FSafe.isEmpty())
        return;
    const QList<TSafeCommand> lost = FSafe;
    FSafe.clear();
    for (const TSafeCommand &c : lost)
        DoSafetyNotConfirmed(c.Command);
}

bool TOVII::WaitForEcho(QChar letter, int ticks)
{
    // Counted by the whole character, so that noise with the eighth bit set is not taken for the
    // letter (a pseudo-terminal passes it, whatever the data bits).
    const qsizetype i = letter.unicode();
    if (i >= qsizetype(FEchoes.size()))
        return false;
    const quint64 start = FEchoes[i];
    const qint64 deadline = MonotonicMs() + ComTicksToMs(ticks);
    while (FEchoes[i] == start && FPort->IsOpen() && MonotonicMs() < deadline)
        Delay(WaitStepMs);
    return FEchoes[i] != start;
}

bool TOVII::ShowOvControl()
{
    if (FOvControlOpen || !OnShowOvControl)
        return false;
    FOvControlOpen = true;
    OnShowOvControl(this);
    FOvControlOpen = false;
    return true;
}

void TOVII::SendPending()
{
    // A safety command goes first, and again whenever the link is free until it is confirmed.
    if (!FBusy && !FSafe.isEmpty()) {
        SetCommand(FSafe.first().Command);
        if (!FBusy)
            return;
    }
    while (!FBusy && !FPending.isEmpty()) {
        const TPendingCommand next = FPending.takeFirst();
        if (next.DeadlineMs < MonotonicMs())
            continue; // waited too long: whatever it was for has passed
        SetCommand(next.Command);
        if (!FBusy)
            break; // the line could not take it; the rest waits for a packet
    }
}

void TOVII::CheckVersion()
{
    SetCommand(QStringLiteral("?V"));
}

void TOVII::WhoAreYou()
{
    SetCommand(QStringLiteral("?O"));
}

void TOVII::Check()
{
    SetCommand(QStringLiteral("?A"));
    WaitForReply(QStringLiteral("A"), ReplyTicks);
}

QString TOVII::ModeGainCommand(int mode, int gain)
{
    static const int GainBits[4] = {0x00, 0x40, 0x80, 0xC0};
    static const int ModeBits[3] = {0x20, 0x00, 0x30};
    if (gain < 0 || gain > 3 || mode < 0 || mode > 2)
        return QString();
    // Gain 1 with mode 0 is 0x40 | 0x20, "!B60"; gain 0 with mode 1 needs the padding to become
    // "!B00". Upper case matters because the gain confirmation compares case-sensitively.
    return QStringLiteral("!B%1").arg(GainBits[gain] | ModeBits[mode], 2, 16, QLatin1Char('0')).toUpper();
}

void TOVII::SetModeGain(int mode, int gain)
{
    const QString cmd = ModeGainCommand(mode, gain);
    if (cmd.isEmpty())
        return;
    SetCommand(cmd);
    // The comma makes the wait match the packet's letter and not a hex digit B in the signal.
    WaitForReply(QStringLiteral(",B"), ReplyTicks);
}

void TOVII::OpenValve()
{
    // Both forms set the whole byte. Compared with CloseValve, 0x12 adds bit 4 to 0x02, and 0x48
    // adds bit 3 to 0x40.
    SetCommand(FGType == gtDUDVantrel ? QStringLiteral("!G12") : QStringLiteral("!G48"));
}

void TOVII::CloseValve()
{
    SetCommand(FGType == gtDUDVantrel ? QStringLiteral("!G02") : QStringLiteral("!G40"));
}

void TOVII::AutoRangeTimerTimer()
{
    // The timer repeats by itself; stopping it gives one query for each gain command.
    AutoRangeTimer->stop();
    // The query often falls due while a run's step holds the link; refused, the gain would never
    // be confirmed and auto-ranging would stay off for the whole run.
    SendWhenFree(QStringLiteral("?B"));
}

// ------------------------------------------------------------------------------------------
// Link reset and loss

void TOVII::ResetLink()
{
    // A reset is a wait; a second one asked for meanwhile (from an event handled during the
    // wait) would only fight the first over the input.
    if (FResetting)
        return;
    FResetting = true;
    FActive = false;
    FPending.clear(); // commands for the instrument as it was
    SetCommand(QStringLiteral("!Z00"));
    if (WaitForReply(QStringLiteral("V"), ResetTicks)) {
        DoOVAction(iaDeltaDSR, true);
        if (FPort->IsOpen()) {
            FPort->SetStatusTrigger(true);
            TrigMS = 1;
            if (!TrigDSR)
                TrigDSR = FPort->AddTimerTrigger();
            FActive = true;
        }
        // "!Z00" switches every output off.  Bits kept from before would make the next echo
        // "miss" them (resent five times, then no data); heaters waiting to be switched off are
        // off; the schematic shows the idle state.
        GCommand = 0;
        HCommand = 0;
        FLastCommand.clear();
        FSafe.clear();
        ShowIdleFlow();
    } else {
        FLost = true;
        DoOVAction(iaDeltaDSR, false);
        CloseLine();
    }
    FBusy = false;
    FResetting = false;
}

void TOVII::ModemStatusChanged(bool deltaDSR, bool deltaDCD)
{
    const TModemLines lines = FPort->ModemLines();
    // Low DSR only starts a countdown, and only when DCD is low too. DSR coming back does not
    // cancel it; DsrTimerExpired reads the line again instead.
    if (deltaDSR && !lines.DSR && !lines.DCD && TrigDSR)
        FPort->SetTimerTrigger(TrigDSR, DsrLossTicks, true);
    if (deltaDCD && lines.DSR)
        DoOVAction(iaDeltaDCD, true);
}

void TOVII::DsrTimerExpired()
{
    if (FPort->ModemLines().DSR)
        return;
    // The state changes before the event, so a handler already finds the link inactive.
    LinkLost();
    DoOVAction(iaDeltaDSR, false);
}

void TOVII::LinkLost()
{
    FLost = true;
    FActive = false;
    SetSignalText(QString());
    SetLight(olActive, false);
    SetLight(olGas1, false);
    SetLight(olGas2, false);
    AbandonSafety();
}

// The line has no DSR to lose: a hang-up (the device vanished, the far end closed) is the
// same news.  The line is closed already; the command in flight can never be answered.
void TOVII::LineHungUp(const QString &)
{
    CloseLine();
    FBusy = false;
    // The closed port ends WaitForReply with false, and ResetLink then reports the failure. Going
    // on here would report it twice.
    if (FResetting)
        return; // the reset's own wait fails and reports
    LinkLost();
    DoOVAction(iaDeltaDSR, false);
}

// ------------------------------------------------------------------------------------------
// Packet decoding

void TOVII::ScheduleParse()
{
    // One posted pass is enough, as it reads all that has arrived by then.
    if (FParsePosted || !FPort->IsOpen() || !FPort->CharReady())
        return;
    FParsePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FParsePosted = false;
            ParseInput();
        },
        Qt::QueuedConnection);
}

void TOVII::ParseInput()
{
    // A reply wait owns the input; and a handler of a packet that waits or shows a window must
    // not start a second pass over the same input (the pass it interrupted goes on after it).
    if (ReadPort || FParsing || !FPort->IsOpen() || !FPort->CharReady())
        return;
    FParsing = true;
    FActive = true;
    SetLight(olActive, false);

    bool passEnded = false;
    while (!passEnded && !ReadPort && FPort->IsOpen() && FPort->CharReady()) {
        const char c = FPort->GetChar();
        if (c == ',') {
            if (FPortString.size() == 4) {
                int v = 0;
                if (!HexValue(FPortString, v)) {
                    FPortString.clear();
                    FSignal = 0;
                    passEnded = true;
                    continue;
                }
                FSignal = float(v) * 0.1f;
                SetSignalText(FloatToStrF(FSignal, ffFixed, 15, 1));
                FPortString += QLatin1Char(',');
            }
            continue;
        }
        if (c != '\r') {
            FPortString += QLatin1Char(c);
            if (FPortString.size() > MaxPacketChars) {
                // Noise: its signal must not pass to the packet that follows it.
                FPortString.clear();
                FSignal = 0;
            }
            continue;
        }

        // End of a packet.
        SetLight(olActive, true);
        const QString packet = FPortString;
        const float signal = FSignal;
        FPortString.clear();
        FSignal = 0;
        if (packet.size() != 8)
            continue; // malformed: dropped, the link stays busy
        int byte = 0;
        if (!HexValue(packet.mid(6, 2), byte)) {
            passEnded = true;
            continue;
        }
        const quint64 writes = FWrites;
        const QChar letter = packet.at(5);
        if (letter.unicode() < FEchoes.size()) // always, for a Latin-1 character
            ++FEchoes[letter.unicode()];
        const bool isG = letter == QLatin1Char('G') && FCommand.size() >= 2 && FCommand.at(1) == QLatin1Char('G');
        const bool isH = letter == QLatin1Char('H') && FCommand.size() >= 2 && FCommand.at(1) == QLatin1Char('H');
        if (isG || isH) {
            const int commanded = isG ? GCommand : HCommand;
            if ((commanded & byte) != commanded && GCommandCounter <= MaxResends && !ReplyOk) {
                // A commanded bit is missing from the echo.
                const int counter = GCommandCounter++;
                if (counter == MaxResends)
                    DoNoData();
                else
                    SendLine(FCommand);
                passEnded = true;
                continue;
            }
            const int safe = SafetyIndex(FCommand);
            if (safe >= 0) {
                if (byte & FSafe.at(safe).Mask) {
                    // The heater is still on: again, for as long as the instrument answers so.
                    SendLine(FCommand);
                    passEnded = true;
                    continue;
                }
                FSafe.removeAt(safe);
            }
            ReplyOk = true;
            if (isG && FCommand != FLastCommand) {
                FLastCommand = FCommand;
                GCommandAccepted(FCommand);
            } else if (isH && FCommand.compare(FLastCommand, Qt::CaseInsensitive) != 0) {
                FLastCommand = FCommand;
                HCommandAccepted(FCommand);
            }
        } else if (letter == QLatin1Char('A')) {
            DecodeGasStatus(byte);
        } else if (letter == QLatin1Char('V')) {
            DoVersionNumber(byte >= 10 ? QStringLiteral("COAX") : QStringLiteral("SPINOFF"));
        }
        if (FCommand == QLatin1String("?B") && !GainSet && !GMCommand.isEmpty() && packet.contains(GMCommand))
            GainSet = true;
        if (FCommand == QLatin1String("?O")) {
            SetGType(byte >= 112 && byte <= 128 ? gtDUDVantrel : gtOV2);
            DoInstrumentType(FGType);
        }
        DoSignalReady(packet, signal);
        // A command a handler of this packet sent (the live signal's gain step, an abort after
        // the gas question) waits for a packet of its own: this one is not its answer.
        if (FWrites == writes) {
            FBusy = false;
            SendPending();
        }
    }
    FParsing = false;
    ScheduleParse();
}

void TOVII::DecodeGasStatus(int gasByte)
{
    // The two gas bits are swapped between the types. Byte 0x04 means gas 1 absent (word 1) on an
    // OV2 but gas 2 absent (word 2) on a Vantrel, so the type must be known first.
    const int gas1Mask = FGType == gtOV2 ? 8 : 4;
    const int gas2Mask = FGType == gtOV2 ? 4 : 8;
    int word = 0;
    if (gasByte & gas1Mask) {
        SetLight(olGas1, true);
    } else {
        SetLight(olGas1, false);
        word += 1;
    }
    if (gasByte & gas2Mask) {
        SetLight(olGas2, true);
    } else {
        SetLight(olGas2, false);
        word += 2;
    }
    // Stored before the event, so a handler that reads the word gets the new one.
    FGasWord = word;
    DoGasCheck(word);
}

// ------------------------------------------------------------------------------------------
// Schematic state

void TOVII::SetSchematic(TOVIISchematic *view)
{
    // A new view is brought up to date at once, since later calls report changes only. Null
    // detaches the view; the view is not deleted here.
    FSchematic = view;
    if (!view)
        return;
    view->TypeChanged(FGType);
    view->SignalTextChanged(FSignalText);
    for (int i = 0; i < 3; ++i)
        view->LightChanged(TOVIILight(i), FLights[i]);
    view->SamplingChanged(Sampling);
    view->FlowPathChanged(BitmapNo, ArgonOn);
}

void TOVII::SetGType(TOrvaneType type)
{
    FGType = type;
    if (FSchematic)
        FSchematic->TypeChanged(type);
}

void TOVII::SetSignalText(const QString &text)
{
    FSignalText = text;
    if (FSchematic)
        FSchematic->SignalTextChanged(text);
}

void TOVII::SetLight(TOVIILight light, bool lit)
{
    // The view hears only of real changes, although the parser sets the lights with every packet.
    if (FLights[light] == lit)
        return;
    FLights[light] = lit;
    if (FSchematic)
        FSchematic->LightChanged(light, lit);
}

void TOVII::SetSampling(TSamplingCondition s)
{
    Sampling = s;
    if (FSchematic)
        FSchematic->SamplingChanged(s);
}

// Runs once the echo has confirmed a command. An OV2 passes it to the schematic's gas unit and
// flow path, a Vantrel turns it into a sampling condition. Texts must match exactly, and
// whole-byte commands other than "!G40" and "!G00" change nothing here.
void TOVII::GCommandAccepted(const QString &command)
{
    const bool ov2 = FGType == gtOV2;
    auto toGasUnit = [&] {
        if (ov2 && FSchematic)
            FSchematic->GasUnitCommand(command);
    };
    if (command == QLatin1String("!G40") || command == QLatin1String("!G00")) {
        ShowIdleFlow();
        return;
    }
    if (command == QLatin1String("!G2H") || command == QLatin1String("!G2L")) {
        // Argon is on while bit 2 is low.
        ArgonOn = command == QLatin1String("!G2L");
        toGasUnit();
        UpdateFlowPath();
        return;
    }
    static const QStringList flush = {"!G3L", "!G3H", "!G4L", "!G4H"};
    if (flush.contains(command)) {
        // Remembered for UpdateFlowPath, which derives the flow picture from the last flush
        // command.
        FGCommand = command;
        if (ov2) {
            toGasUnit();
            UpdateFlowPath();
        } else {
            SetSampling(command == QLatin1String("!G4L") ? scNotSampling : scPreSampling);
        }
        return;
    }
    static const QStringList others = {"!G0L", "!G0H", "!G1L", "!G1H", "!G5L", "!G5H",
                                       "!G6L", "!G6H", "!G7L", "!G7H"};
    if (!others.contains(command))
        return;
    if (ov2) {
        toGasUnit();
        return;
    }
    // In a Vantrel trap clean "!G7H" shows scHeatC, "!G7L" scSampling, "!G0H" scCoolC, "!G0L"
    // scSampling and "!G5L" scNotSampling.
    if (command == QLatin1String("!G6H"))
        SetSampling(scCoolR);
    else if (command == QLatin1String("!G6L"))
        SetSampling(scPreSampling);
    else if (command == QLatin1String("!G7H"))
        SetSampling(scHeatC);
    else if (command == QLatin1String("!G7L") || command == QLatin1String("!G0L") || command == QLatin1String("!G5H"))
        SetSampling(scSampling);
    else if (command == QLatin1String("!G0H"))
        SetSampling(scCoolC);
    else if (command == QLatin1String("!G5L"))
        SetSampling(scNotSampling);
}

void TOVII::HCommandAccepted(const QString &command)
{
    if (FGType != gtDUDVantrel)
        return;
    if (command.compare(QLatin1String("!H01"), Qt::CaseInsensitive) == 0)
        SetSampling(scHeatR);
    else if (command.compare(QLatin1String("!H00"), Qt::CaseInsensitive) == 0)
        SetSampling(scPreSampling);
}

void TOVII::UpdateFlowPath()
{
    // Bit 0 follows "!G3x" and bit 1 "!G4x": both high give 3, then "!G3L" leaves 2. After an
    // argon command FGCommand is unchanged, so only ArgonOn differs.
    if (FGCommand != FLastGCommand) {
        if (FGCommand == QLatin1String("!G3H"))
            BitmapNo |= 1;
        else if (FGCommand == QLatin1String("!G3L"))
            BitmapNo &= ~1;
        else if (FGCommand == QLatin1String("!G4H"))
            BitmapNo |= 2;
        else if (FGCommand == QLatin1String("!G4L"))
            BitmapNo &= ~2;
        FLastGCommand = FGCommand;
    }
    if (FSchematic)
        FSchematic->FlowPathChanged(BitmapNo, ArgonOn);
}

void TOVII::ShowIdleFlow()
{
    // Both pictures: the one not on show must not come back stale when the type changes (a
    // reset starts as an OV2 until the instrument tells its type, and "!Z00" cleared the outputs
    // a Vantrel picture would still show).
    SetSampling(scNotSampling);
    if (FSchematic)
        FSchematic->GasUnitCommand(QStringLiteral("!G40"));
    FLastGCommand = QStringLiteral("!G3L");
    // Both flush valves are off now; a later flow update must not bring back the last one.
    FGCommand = FLastGCommand;
    BitmapNo = 0;
    ArgonOn = true;
    GainSet = false;
    if (FSchematic)
        FSchematic->FlowPathChanged(BitmapNo, ArgonOn);
}

// ------------------------------------------------------------------------------------------
// Events

void TOVII::DoNoData()
{
    FLost = true;
    if (OnNoData)
        OnNoData(this);
    AbandonSafety();
}

void TOVII::DoSafetyNotConfirmed(const QString &command)
{
    if (OnSafetyNotConfirmed)
        OnSafetyNotConfirmed(this, command);
}

void TOVII::DoGasCheck(int gas)
{
    if (OnGasCheck)
        OnGasCheck(this, gas);
}

void TOVII::DoVersionNumber(const QString &version)
{
    if (OnVersionNumber)
        OnVersionNumber(this, version);
}

void TOVII::DoInstrumentType(TOrvaneType type)
{
    if (OnInstrumentType)
        OnInstrumentType(this, type);
}

void TOVII::DoSignalReady(const QString &packet, float signal)
{
    if (OnSignalReady)
        OnSignalReady(this, packet, signal);
}

// For iaDeltaDSR, success means that a reset was answered, and false that it failed or the link
// was lost. iaDeltaDCD is reported only with true.
void TOVII::DoOVAction(TInstActions action, bool success)
{
    if (OnOVAction)
        OnOVAction(this, action, success);
}
