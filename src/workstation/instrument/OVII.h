#pragma once
// The instrument link: one serial line to the analyser, one-line text commands out, 8-character
// status packets in.  A command makes the link busy until the next whole packet; output
// commands are verified against the echoed output byte and resent up to five times; the
// instrument's loss is noticed through DSR (where the line has modem lines) or a hang-up of the
// line (where it has none: pseudo-terminals, many USB adapters).
//
// GUI-free.  What the schematic on the main window shows is protocol state kept here; a view
// that implements TOVIISchematic is told of every change.

#include "platform/core/ComPort.h"
#include "platform/core/Exceptions.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>

class QTimer;

enum TOrvaneType { gtOV2, gtDUDVantrel };

enum TInstActions {
    iaTurnOffInstrument,
    iaResetInstrument,
    iaSetIdle,
    iaOpenGas,
    iaCloseGas,
    iaSetModeGain,
    iaID,
    iaDeltaDSR,
    iaDeltaDCD,
    iaResetGport,
    iaTrap1Off,
    iaTrap2Off
};

// The pictures of the DUD Vantrel unit.
enum TSamplingCondition { scNotSampling, scPreSampling, scSampling, scHeatC, scHeatR, scCoolC, scCoolR };

// The three status lights of the schematic.
enum TOVIILight { olActive, olGas1, olGas2 };

// The instrument's serial line could not be opened.
class EComPortError : public Exception
{
public:
    using Exception::Exception;
};

// What the schematic is told.  Every call comes after the state in TOVII has changed.
class TOVIISchematic
{
public:
    virtual ~TOVIISchematic() = default;
    virtual void SignalTextChanged(const QString &text) = 0; // empty: the panel is cleared
    virtual void LightChanged(TOVIILight light, bool lit) = 0;
    virtual void TypeChanged(TOrvaneType type) = 0;
    // The OV2 gas-unit picture takes an accepted output command ("!G40" resets it).
    virtual void GasUnitCommand(const QString &command) = 0;
    virtual void SamplingChanged(TSamplingCondition sampling) = 0;
    // The pipes: BitmapNo 0/1 the sample route, 2/3 the purge route; the gas line lime while
    // argon is on, red while off.
    virtual void FlowPathChanged(int bitmapNo, bool argonOn) = 0;
};

class TOVII : public QObject
{
    Q_OBJECT
public:
    // The link owns port; without one it makes a TSerialComPort.
    explicit TOVII(QObject *parent = nullptr, TComPort *port = nullptr);
    ~TOVII() override;

    // ---- properties
    // The COM number n stands for /dev/ttyS(n-1); a device path without a number (a USB
    // adapter, a pseudo-terminal) is set through PortName and leaves PortNumber 0.
    int PortNumber() const { return FPortNumber; }
    void SetPortNumber(int n);
    QString PortName() const { return FPortName; }
    void SetPortName(const QString &device);
    // A port has been chosen (the protocol's "port number is not 0").
    bool PortAssigned() const { return !FPortName.isEmpty(); }
    // The port as the operator's messages name it: the COM number, else the device path.
    QString PortDisplayName() const;
    static QString DeviceForComNumber(int n);
    static int ComNumberForDevice(const QString &device);

    bool PortOpen() const;
    // True opens the line (EComPortError when it cannot be opened) and resets the link;
    // False closes it.  Nothing happens without a port.
    void SetPortOpen(bool open);
    // True resets the link on the open line.
    void SetResetCommunications(bool reset);
    // The instrument was lost (no data, DSR loss, hang-up or a failed reset) and no one has
    // opened or reset the line since: commands are not sent on a line closed by the loss, so
    // nothing reopens it behind the operator's back.
    bool Lost() const { return FLost; }

    int BaudRate() const { return FBaudRate; }
    void SetBaudRate(int baud) { FBaudRate = baud; }
    TOrvaneType GType() const { return FGType; }
    void SetGType(TOrvaneType type);
    int GasWord() const { return FGasWord; }
    void SetGasWord(int word) { FGasWord = word; }
    QString Command() const { return FCommand; }
    void SetCommand(const QString &value);

    // ---- events
    std::function<void(TOVII *Sender)> OnNoData;
    std::function<void(TOVII *Sender, int Gas)> OnGasCheck;
    std::function<void(TOVII *Sender, const QString &Version)> OnVersionNumber;
    std::function<void(TOVII *Sender, TOrvaneType OrvaneType)> OnInstrumentType;
    std::function<void(TOVII *Sender, const QString &Packet, float Signal)> OnSignalReady;
    std::function<void(TOVII *Sender, TInstActions InstAction, bool Success)> OnOVAction;
    // A safety command (SendSafe) was not confirmed before the link was lost.
    std::function<void(TOVII *Sender, const QString &Command)> OnSafetyNotConfirmed;
    // The manual-control window: the program's windows show it modally from this hook (the
    // link itself has no windows).
    std::function<void(TOVII *Sender)> OnShowOvControl;

    // ---- operations
    void SendLine(const QString &text);
    // Waits (processing events) until text has arrived, consuming the input up to it, or ticks
    // have passed.  False on a closed line, and for a wait started while another one runs.
    bool WaitForReply(const QString &text, int ticks);
    // Waits (processing events) until the link is free, at most ticks; true when it is.  For a
    // sender that would otherwise lose its command to the busy rule.
    bool WaitUntilFree(int ticks);
    // Sends command once the link is free, without waiting: at once when it is, otherwise right
    // after the packet that frees it.  For senders that do not retry by themselves (the busy rule
    // would drop their command).  Waiting commands go in the order given, the same command is not
    // kept twice, and a command still waiting after ticks is dropped; a reset or a closed line
    // drops them all.  True when the command went at once.
    static constexpr int PendingTicks = 91; // about 5 s
    bool SendWhenFree(const QString &command, int ticks = PendingTicks);
    QStringList PendingCommands() const;
    void ClearPending() { FPending.clear(); }
    // A safety command: a trap heater switched off ("!G0L", "!G7L", "!H00": a bit cleared, or a
    // whole byte).  It goes ahead of everything SendWhenFree keeps waiting, never expires, and a
    // waiting command that would undo it is dropped.  It is sent when the link is free and counts
    // as done only when the instrument echoes its letter with the bits it clears clear (the
    // ordinary check only looks for set bits, so it would take any echo); every echo still
    // showing them sends it again, until it is confirmed or the link is lost.  A lost link, or
    // one that cannot carry it (closed, not active), raises OnSafetyNotConfirmed.  False when
    // not sent at once.
    bool SendSafe(const QString &command);
    QStringList SafetyCommands() const; // waiting or sent, not yet confirmed
    // The letter of a safety command and the bits it must find clear; false for any other command.
    static bool SafetyBits(const QString &command, QChar &letter, int &mask);
    // Waits (processing events) until the decoder has read a packet with this echo letter, at
    // most ticks; true when one came.  Unlike WaitForReply it leaves the packet to the decoder,
    // so the echo is verified and the link freed as for any command.  False on a closed line.
    bool WaitForEcho(QChar letter, int ticks);
    void CheckVersion();
    void WhoAreYou();
    void Check();
    void SetModeGain(int mode, int gain);
    static QString ModeGainCommand(int mode, int gain); // "!B" + two hex digits; empty out of range
    void OpenValve();
    void CloseValve();
    // Shows the manual-control window (OnShowOvControl) unless it is open already: false then,
    // and false when no window is supplied.
    bool ShowOvControl();
    bool OvControlOpen() const { return FOvControlOpen; }
    // AutoRangeTimer's handler: stops it and asks for the gain byte.
    void AutoRangeTimerTimer();

    // ---- state (the protocol's public fields)
    bool FBusy = false;   // a command was written and no whole packet decoded since
    bool FActive = false; // the link is alive
    bool GainSet = false; // the instrument confirmed the last "!B" byte
    QString FLastCommand;
    QString FGCommand;
    QString FLastGCommand = QStringLiteral("!G3L");
    int GCommand = 0;
    int HCommand = 0;
    QString GMCommand;
    QString FPortString;
    float FSignal = 0;
    int GCommandCounter = 0;
    bool ReplyOk = false;
    bool ReadPort = false;
    bool ArgonOn = true;
    int BitmapNo = 0;
    TSamplingCondition Sampling = scNotSampling;
    int TrigMS = 0;  // non-zero while the modem-status trigger is armed
    int TrigDSR = 0; // the DSR timer trigger
    QTimer *AutoRangeTimer = nullptr;

    // ---- the schematic
    void SetSchematic(TOVIISchematic *view);
    QString SignalText() const { return FSignalText; }
    bool Light(TOVIILight light) const { return FLights[light]; }

    TComPort *Port() const { return FPort; }
    // Runs the packet decoder over the available input (the line's data trigger does this).
    void ParseInput();

protected:
    virtual void DoNoData();
    virtual void DoGasCheck(int gas);
    virtual void DoVersionNumber(const QString &version);
    virtual void DoInstrumentType(TOrvaneType type);
    virtual void DoSignalReady(const QString &packet, float signal);
    virtual void DoOVAction(TInstActions action, bool success);
    virtual void DoSafetyNotConfirmed(const QString &command);

    void ResetLink();
    void DecodeGasStatus(int gasByte);
    void ModemStatusChanged(bool deltaDSR, bool deltaDCD);
    void DsrTimerExpired();
    void LineHungUp(const QString &reason);

private:
    bool OpenLine();
    void CloseLine();
    void UpdateOutputByte(const QString &value, int &byte);
    void GCommandAccepted(const QString &command);
    void HCommandAccepted(const QString &command);
    void UpdateFlowPath();
    void ShowIdleFlow();
    void SetSampling(TSamplingCondition s);
    void SetSignalText(const QString &text);
    void SetLight(TOVIILight light, bool lit);
    void LinkLost();
    void ScheduleParse();
    void SendPending();
    int SafetyIndex(const QString &command) const;
    void AbandonSafety();

    TComPort *FPort;
    TOVIISchematic *FSchematic = nullptr;
    int FPortNumber = 0;
    QString FPortName;
    int FBaudRate = 2400;
    TOrvaneType FGType = gtOV2;
    int FGasWord = 0;
    QString FCommand;
    QString FSignalText;
    bool FLights[3] = {false, false, false};
    bool FParsing = false;
    bool FResetting = false;
    bool FLost = false;
    bool FParsePosted = false;
    struct TPendingCommand
    {
        QString Command;
        qint64 DeadlineMs;
    };
    QList<TPendingCommand> FPending;
    struct TSafeCommand
    {
        QString Command;
        QChar Letter;
        int Mask;
    };
    QList<TSafeCommand> FSafe;
    quint64 FWrites = 0; // lines written so far
    std::array<quint64, 256> FEchoes{}; // whole packets decoded, by echo letter (Latin-1)
    bool FOvControlOpen = false;
};
