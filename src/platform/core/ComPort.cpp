/*
 * Turns serial input, modem line changes, timers and a lost line into optional callbacks, and
 * drives a real device through QSerialPort. The base class holds the trigger state and the list of
 * settings the device refused; the serial class opens the line, reports what was not accepted and
 * feeds events in. Input and hang-up callbacks are posted to the event loop, whereas timer and
 * modem callbacks run straight from their timers. The modem trigger may be armed before opening:
 * Open starts its poll and Close stops it while keeping it armed.
 */
#include "platform/core/ComPort.h"
#include "platform/core/Clock.h"

#include <QSerialPort>
#include <QTimer>
#include <cmath>
#include <cerrno>
#include <poll.h>
#include <termios.h>

// ComTicksPerSecond ticks make 1000 ms; other counts round to the nearest millisecond.
int ComTicksToMs(int ticks)
{
    return int(std::lround(double(ticks) * 1000.0 / ComTicksPerSecond));
}

// ------------------------------------------------------------------------------------------
// TComPort

TComPort::TComPort(QObject *parent) : QObject(parent) {}

TComPort::~TComPort() = default;

void TComPort::Refuse(const QString &what)
{
    // Each refusal is listed once, however often the same setting is tried.
    if (!FRefused.contains(what))
        FRefused << what;
}

void TComPort::SetStatusTrigger(bool armed)
{
    FStatusArmed = armed;
    // The levels at the moment of arming become the reference, so only later changes are reported.
    if (armed && IsOpen())
        ResetModemBaseline();
    const bool poll = armed && IsOpen() && ModemLinesSupported();
    if (poll && !FPollTimer) {
        FPollTimer = new QTimer(this);
        // One tick of the current clock, converted to a wall-clock interval once, when the timer
        // is first created.
        FPollTimer->setInterval(TimerInterval(ComTicksToMs(1)));
        connect(FPollTimer, &QTimer::timeout, this, &TComPort::PollModemLines);
    }
    if (FPollTimer) {
        if (poll)
            FPollTimer->start();
        else
            FPollTimer->stop();
    }
}

void TComPort::ResetModemBaseline()
{
    FLastLines = ModemLinesSupported() ? ModemLines() : TModemLines{};
    FHaveBaseline = true;
}

void TComPort::PollModemLines()
{
    if (!IsOpen() || !ModemLinesSupported())
        return;
    ModemLinesNow(ModemLines());
}

void TComPort::ModemLinesNow(const TModemLines &lines)
{
    // With nothing to compare against, the first reading only becomes the baseline and triggers no
    // callback.
    if (!FHaveBaseline) {
        FLastLines = lines;
        FHaveBaseline = true;
        return;
    }
    const bool dDSR = lines.DSR != FLastLines.DSR;
    const bool dDCD = lines.DCD != FLastLines.DCD;
    // Stored before the callback, and also while unarmed, so one change is never reported twice.
    // Changes of CTS or RI alone are remembered but cause no call.
    FLastLines = lines;
    if (FStatusArmed && (dDSR || dDCD))
        DoTriggerModemStatus(dDSR, dDCD);
}

int TComPort::AddTimerTrigger()
{
    // Handles only count up, so a removed one is not given out again. The new trigger stays
    // inactive until SetTimerTrigger.
    const int h = FNextHandle++;
    FTimerActive.insert(h, false);
    return h;
}

void TComPort::SetTimerTrigger(int handle, int ticks, bool activate)
{
    if (!FTimerActive.contains(handle))
        return;
    // Stopping first makes a repeated activation begin a full new interval; with activate false
    // the trigger is simply left idle.
    StopTriggerTimer(handle);
    FTimerActive[handle] = activate;
    if (activate)
        StartTriggerTimer(handle, ComTicksToMs(ticks));
}

bool TComPort::TimerTriggerActive(int handle) const
{
    return FTimerActive.value(handle, false);
}

void TComPort::RemoveTrigger(int handle)
{
    if (!FTimerActive.contains(handle))
        return;
    StopTriggerTimer(handle);
    FTimerActive.remove(handle);
    // Deferred deletion, because a handler may remove its own trigger while this timer's timeout
    // signal is still being delivered.
    if (QTimer *t = FTimers.take(handle))
        t->deleteLater();
}

void TComPort::StartTriggerTimer(int handle, int ms)
{
    QTimer *t = FTimers.value(handle);
    // Created at the first activation and reused afterwards. It is single-shot, so a handler
    // wanting a repeat must activate the trigger again.
    if (!t) {
        t = new QTimer(this);
        t->setSingleShot(true);
        connect(t, &QTimer::timeout, this, [this, handle] { TimerTriggerExpired(handle); });
        FTimers.insert(handle, t);
    }
    t->start(TimerInterval(ms));
}

void TComPort::StopTriggerTimer(int handle)
{
    if (QTimer *t = FTimers.value(handle))
        t->stop();
}

void TComPort::TimerTriggerExpired(int handle)
{
    if (!FTimerActive.value(handle, false))
        return;
    // Cleared before the callback so that a handler can activate the same trigger again and have
    // that stick.
    FTimerActive[handle] = false;
    DoTriggerTimer(handle);
}

void TComPort::InputArrived()
{
    // Several notifications before delivery collapse into one callback, whose count is taken at
    // delivery and so covers all bytes waiting by then.
    if (FAvailPosted)
        return;
    FAvailPosted = true;
    // Delivered from the event loop, never from inside the device's own notification, so a
    // handler may wait or open a modal window.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset before the handler runs, so bytes arriving while it waits post a new delivery.
            // If the input was flushed meanwhile, n is 0 and no call is made.
            FAvailPosted = false;
            const int n = InBuffUsed();
            if (n > 0)
                DoTriggerAvail(n);
        },
        Qt::QueuedConnection);
}

void TComPort::HangUpDetected(const QString &reason)
{
    if (FHangUpPosted)
        return;
    // Set before Close so that further errors on the dying line cannot report a second hang-up.
    // The line is already closed when the posted OnHangUp runs.
    FHangUpPosted = true;
    SetError(reason);
    Close();
    QMetaObject::invokeMethod(this, [this, reason] { DoHangUp(reason); }, Qt::QueuedConnection);
}

void TComPort::DoTriggerAvail(int count)
{
    if (OnTriggerAvail)
        OnTriggerAvail(this, count);
}

void TComPort::DoTriggerModemStatus(bool deltaDSR, bool deltaDCD)
{
    if (OnTriggerModemStatus)
        OnTriggerModemStatus(this, deltaDSR, deltaDCD);
}

void TComPort::DoTriggerTimer(int handle)
{
    if (OnTriggerTimer)
        OnTriggerTimer(this, handle);
}

void TComPort::DoHangUp(const QString &reason)
{
    // Reset before the callback, so a handler may reopen the port and a later hang-up is detected
    // again.
    FHangUpPosted = false;
    if (OnHangUp)
        OnHangUp(this, reason);
}

// ------------------------------------------------------------------------------------------
// TSerialComPort

// The device behind fd has gone: the far end of a pseudo-terminal closed, an adapter was
// unplugged, or the descriptor is no longer valid.
static bool LineGone(int fd)
{
    if (fd < 0)
        return true;
    // A zero timeout makes this a check that does not block. Hang-up, error and invalid-descriptor
    // flags are reported by poll without being requested.
    pollfd p{fd, POLLIN, 0};
    int rc;
    do
        rc = ::poll(&p, 1, 0);
    while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return true;
    // Waiting input alone does not count as gone.
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

class TSerialComPort::Private
{
public:
    QSerialPort port;
    bool hungUp = false;
};

static QSerialPort::DataBits QtDataBits(int bits)
{
    // Any value other than 5, 6 or 7 is treated as 8 data bits.
    switch (bits) {
    case 5: return QSerialPort::Data5;
    case 6: return QSerialPort::Data6;
    case 7: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
    }
}

TSerialComPort::TSerialComPort(QObject *parent) : TComPort(parent), d(new Private)
{
    connect(&d->port, &QSerialPort::readyRead, this, [this] { InputArrived(); });
    connect(&d->port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if ((e != QSerialPort::ReadError && e != QSerialPort::ResourceError) || !d->port.isOpen())
            return;
        // The text is fetched before clearError resets it.
        const QString why = d->port.errorString();
        d->port.clearError();
        // QSerialPort also reports a read error when its read notification finds nothing to
        // read: the input was flushed between the moment the event loop saw it and the read
        // (SendLine flushes before every command, and the packet stream never stops). The line
        // is fine then; only a line that has really gone is a hang-up.
        if (!LineGone(d->port.handle()))
            return;
        // A read that finds the end of the line (a pseudo-terminal whose far end closed) or a
        // device that vanished: the line is gone, and reading it again would only spin.
        HangUpDetected(e == QSerialPort::ReadError ? QStringLiteral("The line was hung up") : why);
    });
}

TSerialComPort::~TSerialComPort()
{
    // The connected handlers reach the port through d, so it is closed while d still exists.
    d->port.close();
    delete d;
}

// Returns true at once on an open port, without applying changed settings; those need Close first.
// Otherwise it sets the format, opens, compares what the driver took, probes the modem lines and
// resumes an armed status trigger. Settings the device did not take are listed as refused and do
// not make the call fail.
bool TSerialComPort::Open()
{
    if (d->port.isOpen())
        return true;
    ClearRefused();
    SetError(QString());
    d->port.setPortName(DeviceName());
    d->port.setBaudRate(BaudRate());
    d->port.setDataBits(QtDataBits(DataBits()));
    d->port.setParity(Parity() == pOdd ? QSerialPort::OddParity
                      : Parity() == pEven ? QSerialPort::EvenParity : QSerialPort::NoParity);
    d->port.setStopBits(StopBits() == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    d->port.setFlowControl(QSerialPort::NoFlowControl);
    if (!d->port.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError e = d->port.error();
        const QString why = d->port.errorString();
        d->port.clearError();
        // A missing or forbidden device would fail with any format, so no second attempt is made.
        if (e == QSerialPort::DeviceNotFoundError || e == QSerialPort::PermissionError) {
            SetError(why);
            return false;
        }
        // Some devices refuse the character format outright: fall back to 8N1.
        d->port.setDataBits(QSerialPort::Data8);
        d->port.setParity(QSerialPort::NoParity);
        d->port.setStopBits(QSerialPort::OneStop);
        if (!d->port.open(QIODevice::ReadWrite)) {
            SetError(d->port.errorString());
            d->port.clearError();
            return false;
        }
        // The line is open at 8N1 although another format may have been asked for; callers learn
        // of it only from the refused list.
        Refuse(QStringLiteral("character format"));
    }
    d->hungUp = false;

    // What the device really took (a pseudo-terminal may ignore the character format).
    termios tio{};
    // The driver's own settings are read back: if 7 bits were asked for and it reports CS8, "7
    // data bits" is refused.
    if (tcgetattr(d->port.handle(), &tio) == 0) {
        const tcflag_t want = DataBits() == 7 ? CS7 : DataBits() == 6 ? CS6 : DataBits() == 5 ? CS5 : CS8;
        if ((tio.c_cflag & CSIZE) != want)
            Refuse(QStringLiteral("%1 data bits").arg(DataBits()));
        if (StopBits() == 2 && !(tio.c_cflag & CSTOPB))
            Refuse(QStringLiteral("2 stop bits"));
    }

    // Called only for its side effect: an error afterwards means the device has no readable modem
    // lines.
    d->port.pinoutSignals();
    FModemLines = d->port.error() == QSerialPort::NoError;
    if (!FModemLines)
        Refuse(QStringLiteral("modem lines"));
    d->port.clearError();
    // Has to follow the probe, since ModemLines returns default values while FModemLines is false.
    ResetModemBaseline();
    if (StatusTriggerArmed())
        SetStatusTrigger(true);
    return true;
}

void TSerialComPort::Close()
{
    if (d->port.isOpen())
        d->port.close();
    d->port.clearError();
    SetStatusTrigger(StatusTriggerArmed()); // stops the poll while closed
}

bool TSerialComPort::IsOpen() const
{
    return d->port.isOpen();
}

qint64 TSerialComPort::Write(const QByteArray &data)
{
    if (!d->port.isOpen())
        return -1;
    const qint64 n = d->port.write(data);
    // Checked again because an error during the write can reach the handler above, which may close
    // the port. The result counts bytes accepted for sending, or is -1 when closed.
    if (d->port.isOpen())
        d->port.flush();
    return n;
}

int TSerialComPort::InBuffUsed() const
{
    return d->port.isOpen() ? int(d->port.bytesAvailable()) : 0;
}

char TSerialComPort::GetChar()
{
    // With nothing to read the result is 0, the same as a received zero byte, so check InBuffUsed
    // first.
    char c = 0;
    d->port.getChar(&c);
    return c;
}

void TSerialComPort::FlushInBuffer()
{
    if (d->port.isOpen()) {
        // Discards unread input; a delivery already posted then finds nothing and stays silent.
        d->port.clear(QSerialPort::Input);
        d->port.clearError();
    }
}

void TSerialComPort::SetDTR(bool on)
{
    if (!d->port.isOpen())
        return;
    // A device without this line is recorded as refusing it and the port stays usable. On a closed
    // port the request is dropped, not remembered.
    if (!d->port.setDataTerminalReady(on))
        Refuse(QStringLiteral("DTR"));
    d->port.clearError();
}

void TSerialComPort::SetRTS(bool on)
{
    if (!d->port.isOpen())
        return;
    if (!d->port.setRequestToSend(on))
        Refuse(QStringLiteral("RTS"));
    d->port.clearError();
}

TModemLines TSerialComPort::ModemLines() const
{
    TModemLines m;
    // A closed port or one without modem lines yields the default values, not the last known ones.
    if (!d->port.isOpen() || !FModemLines)
        return m;
    const QSerialPort::PinoutSignals s = d->port.pinoutSignals();
    // Keeps a failed reading from lingering as the port's error state.
    d->port.clearError();
    m.CTS = s.testFlag(QSerialPort::ClearToSendSignal);
    m.DSR = s.testFlag(QSerialPort::DataSetReadySignal);
    m.DCD = s.testFlag(QSerialPort::DataCarrierDetectSignal);
    m.RI = s.testFlag(QSerialPort::RingIndicatorSignal);
    return m;
}
