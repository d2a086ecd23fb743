#pragma once
// An evented serial line, as the instrument link expects one: settings applied when the line is
// opened, a data trigger when input is available, a modem-status trigger on DSR/DCD changes, timer
// triggers counted in ticks of 1/18.2 s, and a hang-up event when the device goes away.
//
// Everything arrives as events of the caller's event loop, on its thread.  TComPort is the
// interface the protocol code talks to; TSerialComPort runs it on a real device (or a
// pseudo-terminal) through QSerialPort, and TScriptedComPort (ScriptedComPort.h) lets tests play
// the far end without any device.
//
// Devices differ in what they can do.  A pseudo-terminal takes no modem lines, no DTR/RTS and
// sometimes no 7-bit character format; many USB adapters report no DSR.  What a device refuses
// is recorded in Refused() and otherwise ignored: the line is used as it is.  A device that
// disappears, or a pseudo-terminal whose far end closes, is reported once through OnHangUp, and
// the line is closed.

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>

class QTimer;

enum TComParity { pNone, pOdd, pEven };

struct TModemLines
{
    bool CTS = false;
    bool DSR = false;
    bool DCD = false;
    bool RI = false;
    bool operator==(const TModemLines &) const = default;
};

// The serial component's time unit: 18.2 ticks a second (about 55 ms).
constexpr double ComTicksPerSecond = 18.2;
int ComTicksToMs(int ticks);

class TComPort : public QObject
{
    Q_OBJECT
public:
    explicit TComPort(QObject *parent = nullptr);
    ~TComPort() override;

    // Settings; taken at the next Open.
    QString DeviceName() const { return FDeviceName; }
    void SetDeviceName(const QString &name) { FDeviceName = name; }
    int BaudRate() const { return FBaud; }
    void SetBaudRate(int baud) { FBaud = baud; }
    int DataBits() const { return FDataBits; }
    void SetDataBits(int bits) { FDataBits = bits; }
    TComParity Parity() const { return FParity; }
    void SetParity(TComParity parity) { FParity = parity; }
    int StopBits() const { return FStopBits; }
    void SetStopBits(int bits) { FStopBits = bits; }

    // False when the device cannot be opened; ErrorString() says why.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    QString ErrorString() const { return FError; }
    // Settings or controls the open device did not take ("7 data bits", "DTR", "modem lines").
    QStringList Refused() const { return FRefused; }

    // Output; returns the bytes queued, -1 when the line is closed or broken.
    virtual qint64 Write(const QByteArray &data) = 0;
    // Input.  GetChar needs CharReady().
    virtual int InBuffUsed() const = 0;
    bool CharReady() const { return InBuffUsed() > 0; }
    virtual char GetChar() = 0;
    virtual void FlushInBuffer() = 0;

    // Line controls and modem lines (ignored / all low where the device has none).
    virtual void SetDTR(bool on) = 0;
    virtual void SetRTS(bool on) = 0;
    virtual bool ModemLinesSupported() const = 0;
    virtual TModemLines ModemLines() const = 0;

    // The modem-status trigger: while armed, a change of DSR or DCD raises OnTriggerModemStatus.
    // Lines are polled once a tick on devices that report them; never raised where they don't.
    void SetStatusTrigger(bool armed);
    bool StatusTriggerArmed() const { return FStatusArmed; }

    // Timer triggers: a handle, then SetTimerTrigger arms it to fire once after ticks.
    int AddTimerTrigger();
    void SetTimerTrigger(int handle, int ticks, bool activate);
    bool TimerTriggerActive(int handle) const;
    void RemoveTrigger(int handle);

    // Events (assign one handler each).
    std::function<void(TComPort *Sender, int Count)> OnTriggerAvail;
    std::function<void(TComPort *Sender, bool DeltaDSR, bool DeltaDCD)> OnTriggerModemStatus;
    std::function<void(TComPort *Sender, int Handle)> OnTriggerTimer;
    std::function<void(TComPort *Sender, const QString &Reason)> OnHangUp;

protected:
    virtual void DoTriggerAvail(int count);
    virtual void DoTriggerModemStatus(bool deltaDSR, bool deltaDCD);
    virtual void DoTriggerTimer(int handle);
    virtual void DoHangUp(const QString &reason);

    // For the implementations.
    void SetError(const QString &text) { FError = text; }
    void Refuse(const QString &what);
    void ClearRefused() { FRefused.clear(); }
    // New input is in the buffer: raise the data trigger from the event loop (once per batch).
    void InputArrived();
    // Feeds the modem-status trigger with the lines now; raises it when DSR or DCD changed.
    void ModemLinesNow(const TModemLines &lines);
    // The device is gone: close it and report once, from the event loop.
    void HangUpDetected(const QString &reason);
    // Called at Open so the status trigger starts from the lines as they are.
    void ResetModemBaseline();

    // How a timer trigger waits; tests of the protocol replace it.
    virtual void StartTriggerTimer(int handle, int ms);
    virtual void StopTriggerTimer(int handle);
    void TimerTriggerExpired(int handle);

private:
    void PollModemLines();

    QString FDeviceName;
    int FBaud = 2400;
    int FDataBits = 8;
    TComParity FParity = pNone;
    int FStopBits = 1;
    QString FError;
    QStringList FRefused;

    bool FStatusArmed = false;
    bool FHaveBaseline = false;
    TModemLines FLastLines;
    QTimer *FPollTimer = nullptr;

    int FNextHandle = 1;
    QHash<int, bool> FTimerActive;
    QHash<int, QTimer *> FTimers;

    bool FAvailPosted = false;
    bool FHangUpPosted = false;
};

// The line on a real device node or pseudo-terminal, through QSerialPort.
class TSerialComPort : public TComPort
{
    Q_OBJECT
public:
    explicit TSerialComPort(QObject *parent = nullptr);
    ~TSerialComPort() override;

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    qint64 Write(const QByteArray &data) override;
    int InBuffUsed() const override;
    char GetChar() override;
    void FlushInBuffer() override;
    void SetDTR(bool on) override;
    void SetRTS(bool on) override;
    bool ModemLinesSupported() const override { return FModemLines; }
    TModemLines ModemLines() const override;

private:
    class Private;
    Private *d;
    bool FModemLines = false;
};
