/*
 * Runs one serial line: it opens or borrows the port, starts a worker thread that carries the
 * transactions, and brings the outcome back to clients, servers and event handlers on the main
 * thread. Requests enter through EnqueueTransaction and results return through the Handle methods,
 * which first filter out what no longer has a receiver. Every opening gets a new session number,
 * and messages are compared with it so that those of an earlier opening are not taken for current
 * ones. Timing values shared with the worker are guarded by FLock, while settings that shape the
 * port can change only when the connection is closed or are pushed to the open port at once.
 */
#include "modbus/ModbusConnection.h"

#include "modbus/ModbusClient.h"
#include "modbus/RodEvadError.h"
#include "modbus/SerialDevice.h"
#include "modbus/TransactionThread.h"
#include "platform/core/Prompts.h"

#include <QSerialPortInfo>

#include <cerrno>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

static const QString KMustNotBeActive = QStringLiteral("Connection must NOT be active for the requested action to be performed");
static const QString KMustBeActive = QStringLiteral("Connection MUST be active for the requested action to be performed");

TModbusConnection::TModbusConnection(QObject *parent)
    : QObject(parent), TModbusCodec(tmRTU, cmClient), FInternalWindow(std::make_unique<QObject>())
{
    // Nonblocking, so reading the event while it is not signalled returns at once; close-on-exec
    // keeps the descriptor out of programs this process starts.
    FBreakEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (FBreakEvent < 0)
        throw EOSError::Last();
    // Derives both timing values from the default settings, so they are valid before any setter
    // has run.
    UpdateRealSilentInterval();
}

TModbusConnection::~TModbusConnection()
{
    // Set before anything is torn down, because the Handle methods test it and drop client results
    // and input discards from here on.
    FDestroying = true;
    // Closed without the open/close events: the owner that assigned them may already be gone
    // (Qt frees children after their parent's own destructor has run).
    if (FActive) {
        FActive = false;
        // The worker ends before the descriptor is purged and closed. The system may give a closed
        // number to another file at once, and the worker must not be left using it.
        FThread.reset();
        if (FDeviceHandle >= 0) {
            SerialDevice::PurgeBoth(FDeviceHandle);
            if (FHookExistingPort) {
                // A hooked port belongs to whoever supplied it, so it only gets its old flags back
                // and stays open.
                if (FHookedFlags != -1)
                    ::fcntl(FDeviceHandle, F_SETFL, FHookedFlags);
            } else {
                SerialDevice::CloseExclusive(FDeviceHandle);
            }
            FDeviceHandle = -1;
        }
    }
    // Walks a copy, since a client may unregister itself inside ConnectionFreed and thereby change
    // FClientList.
    for (TModbusClient *c : QList<TModbusClient *>(FClientList))
        c->ConnectionFreed(this);
    for (TModbusServerBase *s : QList<TModbusServerBase *>(FServerList))
        s->ConnectionFreed(this);
    FClientList.clear();
    FServerList.clear();
    FInternalWindow.reset(); // drops messages of the worker not yet handled
    ::close(FBreakEvent);
}

// --- properties ---------------------------------------------------------------------------------

void TModbusConnection::CheckInactive() const
{
    if (Running())
        throw ERodEvadError(KMustNotBeActive);
}

void TModbusConnection::CheckActive() const
{
    // Both are tested because they change at different moments: DoOpen creates the thread before
    // it sets FActive, and DoClose clears FActive before it ends the thread. Requests are refused
    // in both of these gaps.
    if (!FActive || !FThread)
        throw ERodEvadError(KMustBeActive);
}

void TModbusConnection::SetActive(bool value)
{
    // While loading, the wish is only remembered, because opening now would use settings that have
    // not all arrived. The last value set wins.
    if (FLoading) {
        FStreamedActive = value;
        return;
    }
    if (value == FActive)
        return;
    // FActive is not written here. DoOpen sets it only after everything has succeeded, so a failed
    // opening raises and leaves the connection inactive.
    if (value)
        DoOpen();
    else
        DoClose();
}

void TModbusConnection::EndLoading()
{
    if (!FLoading)
        return;
    // Has to be cleared before SetActive, which would otherwise just store the value again and
    // never open the port.
    FLoading = false;
    if (FStreamedActive)
        GuardedCall([this] { SetActive(true); });
}

void TModbusConnection::SetBaudRate(TBaudRate value)
{
    // The field is set first because both following calls compute from it. If the open port
    // refuses the settings, the exception leaves the property at the new value.
    FBaudRate = value;
    UpdateRealSilentInterval();
    ApplyLineSettingsToPort();
}

void TModbusConnection::SetCustomBaudRate(std::uint32_t value)
{
    // A rate of 0 would hang up the line and divide the silent interval by zero.
    if (value == 0)
        throw ERodEvadError(QStringLiteral("Value must be between %1 and %2").arg(1).arg(4294967295u));
    FCustomBaudRate = value;
    // Selecting a custom rate also switches to brCustom, so the number takes effect without a
    // separate call to SetBaudRate.
    FBaudRate = brCustom;
    UpdateRealSilentInterval();
    ApplyLineSettingsToPort();
}

void TModbusConnection::SetDataBits(TDataBits value)
{
    FDataBits = value;
    UpdateRealSilentInterval();
    ApplyLineSettingsToPort();
}

void TModbusConnection::SetParity(TParityScheme value)
{
    FParity = value;
    UpdateRealSilentInterval();
    ApplyLineSettingsToPort();
}

void TModbusConnection::SetStopBits(TStopBits value)
{
    FStopBits = value;
    UpdateRealSilentInterval();
    ApplyLineSettingsToPort();
}

void TModbusConnection::SetSilentInterval(std::uint32_t value)
{
    // The unit depends on the transmission mode: character times in RTU, milliseconds in ASCII.
    // UpdateRealSilentInterval turns either into milliseconds.
    FSilentInterval = value;
    UpdateRealSilentInterval();
}

void TModbusConnection::SetMinimumSilentInterval(std::uint32_t value)
{
    FMinimumSilentInterval = value;
    UpdateRealSilentInterval();
}

std::uint32_t TModbusConnection::RealSilentInterval() const
{
    std::shared_lock lock(FLock);
    return FRealSilentInterval;
}

// Recomputes the silent interval in milliseconds and the time of one character in nanoseconds; it
// has to run after a change of any setting it reads. Example for RTU at 9600 baud with 8 data
// bits, parity and one stop bit: 11 bits per character, so an interval of 4 characters is 4.58 ms
// and is rounded up to 5, and one character takes 1145834 ns.
void TModbusConnection::UpdateRealSilentInterval()
{
    double real;
    if (FTransmissionMode == tmASCII) {
        real = FSilentInterval;
    } else {
        // One start bit, the data bits, an optional parity bit and the stop bits. Eight data bits
        // without parity and with one stop bit make 10.
        const int bits = 1 + (FDataBits == db7 ? 7 : 8) + (FParity != psNone ? 1 : 0) + (FStopBits == sb2 ? 2 : 1);
        const double baud = FBaudRate == brCustom ? double(FCustomBaudRate) : double(BaudRateValue(FBaudRate));
        // Rounded up, because a shorter pause could be mistaken for a gap inside a frame.
        real = std::ceil(double(bits) * double(FSilentInterval) * 1000.0 / baud);
    }
    // The minimum applies to both modes. At high baud rates the computed RTU pause shrinks to very
    // little, and this keeps it at a usable length.
    if (real < double(FMinimumSilentInterval))
        real = FMinimumSilentInterval;
    // Limited before the cast below, since converting a double beyond the range of a 32-bit
    // integer is undefined behaviour.
    if (real > 4294967295.0)
        real = 4294967295.0;
    // Computed again outside the RTU branch, because the character time is needed in ASCII mode as
    // well.
    const int bits = 1 + (FDataBits == db7 ? 7 : 8) + (FParity != psNone ? 1 : 0) + (FStopBits == sb2 ? 2 : 1);
    const double baud = FBaudRate == brCustom ? double(FCustomBaudRate) : double(BaudRateValue(FBaudRate));
    // The lock is held only for storing. Both results change together, so a reader does not meet a
    // new interval while the character time is half written.
    std::unique_lock lock(FLock);
    FRealSilentInterval = std::uint32_t(real);
    FCharacterTimeNs = baud > 0 ? std::int64_t(std::ceil(double(bits) * 1e9 / baud)) : 0;
}

std::int64_t TModbusConnection::CharacterTimeNs() const
{
    std::shared_lock lock(FLock);
    return FCharacterTimeNs;
}

void TModbusConnection::ApplyLineSettingsToPort()
{
    // With the port closed there is nothing to do: the fields keep the values and DoOpen applies
    // them at the next opening.
    if (!Running() || FDeviceHandle < 0)
        return;
    SerialDevice::TLineSettings s;
    s.Baud = FBaudRate == brCustom ? FCustomBaudRate : BaudRateValue(FBaudRate);
    s.DataBits = FDataBits;
    s.Parity = FParity;
    s.StopBits = FStopBits;
    s.FlowControl = FFlowControl;
    s.RTSEnabled = FRTSEnabled;
    s.DTREnabled = FDTREnabled;
    if (!SerialDevice::ApplyLineSettings(FDeviceHandle, s))
        throw ERodEvadError(QStringLiteral("Failed to update device control block"));
}

// The comparison comes before CheckInactive, so assigning the current value is harmless even while
// the port is open; only a real change is refused.
#define RESTRICTED_SETTER(Name, Type, Field)                                                       \
    void TModbusConnection::Set##Name(Type value)                                                  \
    {                                                                                              \
        if (value == Field)                                                                        \
            return;                                                                                \
        CheckInactive();                                                                           \
        Field = value;                                                                             \
    }

// DTREnabled and RTSEnabled are the levels applied together with the line settings. ChangeDTR and
// ChangeRTS switch the lines of an open port and do not touch these fields.
RESTRICTED_SETTER(DTREnabled, bool, FDTREnabled)
RESTRICTED_SETTER(FlowControl, TFlowControl, FFlowControl)
RESTRICTED_SETTER(HookExistingPort, bool, FHookExistingPort)
RESTRICTED_SETTER(InputBufferSize, int, FInputBufferSize)
RESTRICTED_SETTER(OutputBufferSize, int, FOutputBufferSize)
RESTRICTED_SETTER(RTSEnabled, bool, FRTSEnabled)
#undef RESTRICTED_SETTER

void TModbusConnection::SetPort(const TSerialPort &value)
{
    if (value == FPort)
        return;
    CheckInactive();
    FPort = value;
}

void TModbusConnection::SetConnectionMode(TConnectionMode value)
{
    if (value == FConnectionMode)
        return;
    CheckInactive();
    FConnectionMode = value;
    // The codec holds its own copy of both modes, which has to follow each change or frames would
    // be measured by the wrong minimum length.
    SetCodecModes(FTransmissionMode, FConnectionMode);
}

void TModbusConnection::SetTransmissionMode(TTransmissionMode value)
{
    if (value == FTransmissionMode)
        return;
    CheckInactive();
    FTransmissionMode = value;
    SetCodecModes(FTransmissionMode, FConnectionMode);
    // The mode decides whether the silent interval counts characters or milliseconds, so the
    // derived value has to be worked out again.
    UpdateRealSilentInterval();
}

// Readers share the lock and a writer takes it alone. The getter returns a copy made under the
// lock, so the caller needs no lock of its own.
#define LOCKED_PROPERTY(Name, Type, Field)                                                         \
    Type TModbusConnection::Name() const                                                           \
    {                                                                                              \
        std::shared_lock lock(FLock);                                                              \
        return Field;                                                                              \
    }                                                                                              \
    void TModbusConnection::Set##Name(Type value)                                                  \
    {                                                                                              \
        std::unique_lock lock(FLock);                                                              \
        Field = value;                                                                             \
    }

// The worker reads these anew for every receive, send or transaction, so a change reaches the
// open port at once.
LOCKED_PROPERTY(ReceiveTimeout, std::uint32_t, FReceiveTimeout)
LOCKED_PROPERTY(SendTimeout, std::uint32_t, FSendTimeout)
LOCKED_PROPERTY(RefetchDelay, std::uint32_t, FRefetchDelay)
LOCKED_PROPERTY(RTSHoldDelay, std::uint32_t, FRTSHoldDelay)
LOCKED_PROPERTY(TurnaroundDelay, std::uint32_t, FTurnaroundDelay)
LOCKED_PROPERTY(EchoQueryBeforeReply, bool, FEchoQueryBeforeReply)
LOCKED_PROPERTY(FrameEndByLength, bool, FFrameEndByLength)
LOCKED_PROPERTY(LateReplyGuard, std::uint32_t, FLateReplyGuard)
#undef LOCKED_PROPERTY

std::uint32_t TModbusConnection::RealLateReplyGuard() const
{
    // Reads the fields directly under one lock, so the two belong together. Calling the getters
    // here would take the same shared mutex twice in one thread, which is undefined behaviour.
    std::shared_lock lock(FLock);
    // FollowReceiveTimeout is a marker and not a duration: it selects the current receive timeout.
    // Either choice is then capped at MaxLateReplyGuard.
    const std::uint32_t guard = FLateReplyGuard == FollowReceiveTimeout ? FReceiveTimeout : FLateReplyGuard;
    return guard < MaxLateReplyGuard ? guard : MaxLateReplyGuard;
}

TMaxRetries TModbusConnection::MaxRetries() const
{
    std::shared_lock lock(FLock);
    return FMaxRetries;
}

void TModbusConnection::SetMaxRetries(TMaxRetries value)
{
    // Zero is refused before the lock is taken, so the worker can rely on a value of at least 1.
    if (value == 0)
        throw ERodEvadError(QStringLiteral("Value must be between %1 and %2").arg(1).arg(4294967295u));
    std::unique_lock lock(FLock);
    FMaxRetries = value;
}

void TModbusConnection::SetThreadPriority(TThreadPriority value)
{
    // Stored in any state, but passed on only when a worker is running.
    FThreadPriority = value;
    ApplyThreadPriority();
}

void TModbusConnection::ApplyThreadPriority()
{
    if (Running() && FThread)
        FThread->ApplyPriority(FThreadPriority);
}

// --- opening and closing ------------------------------------------------------------------------

void TModbusConnection::DoOpen()
{
    // Runs before anything is acquired, so a handler that raises stops the opening with nothing to
    // undo.
    DoBeforeOpen();
    int fd = -1;
    if (FHookExistingPort) {
        quintptr handle = InvalidHandle;
        DoGetHookedPortHandle(handle);
        // The range is tested before the cast. On a 64-bit system the handle 4294967299 would
        // otherwise shrink to 3 and might hit an unrelated open file. F_GETFD then succeeds only
        // for a descriptor that is really open.
        if (handle <= quintptr(INT_MAX) && ::fcntl(int(handle), F_GETFD) != -1)
            fd = int(handle);
    } else {
        fd = SerialDevice::OpenExclusive(SerialDevice::DevicePath(FPort));
    }
    if (fd < 0)
        throw ERodEvadError(QStringLiteral("Could not open serial port"));

    // Stored before the worker is created, since the worker receives this connection and may start
    // at once.
    FDeviceHandle = fd;
    try {
        if (FHookExistingPort) {
            // The old flags are kept for closing. A value of -1 means they could not be read, and
            // every place that restores them tests for it.
            FHookedFlags = ::fcntl(fd, F_GETFL);
            if (FHookedFlags == -1 || ::fcntl(fd, F_SETFL, FHookedFlags | O_NONBLOCK) == -1)
                throw ERodEvadError(QStringLiteral("Could not open serial port"));
        }
        // The kernel's terminal queues have a fixed size; only a size no driver could take fails.
        if (FInputBufferSize < 0 || FOutputBufferSize < 0)
            throw ERodEvadError(QStringLiteral("Failed to initialize serial I/O buffers"));
        SerialDevice::TLineSettings s;
        s.Baud = FBaudRate == brCustom ? FCustomBaudRate : BaudRateValue(FBaudRate);
        s.DataBits = FDataBits;
        s.Parity = FParity;
        s.StopBits = FStopBits;
        s.FlowControl = FFlowControl;
        s.RTSEnabled = FRTSEnabled;
        s.DTREnabled = FDTREnabled;
        if (!SerialDevice::ApplyLineSettings(fd, s))
            throw ERodEvadError(QStringLiteral("Failed to update device control block"));
        // Raised before the worker exists, so the worker carries the new number from its start. A
        // message sent in session 3 that is handled after a reopening as session 4 no longer
        // matches and is dropped.
        ++FSession;
        FThread = std::make_unique<TTransactionThread>(this, FSession);
    } catch (...) {
        // Undoes the acquisition in the way that fits the port: a hooked one gets its flags back,
        // an own one is closed. FActive is still false here, so the rethrown error leaves a
        // connection that can be opened again.
        if (FHookExistingPort) {
            if (FHookedFlags != -1)
                ::fcntl(fd, F_SETFL, FHookedFlags);
        } else {
            SerialDevice::CloseExclusive(fd);
        }
        FDeviceHandle = -1;
        throw;
    }
    // Set last among the steps that can fail, and before the event, so a handler of OnAfterOpen
    // can already queue requests.
    FActive = true;
    DoAfterOpen();
}

void TModbusConnection::DoClose()
{
    // The port and the worker still run during this event, so a handler can make use of the open
    // connection one last time.
    DoBeforeClose();
    // Cleared before the worker ends, so that no new request is accepted while it shuts down and
    // its remaining results are not delivered.
    FActive = false;
    FThread.reset();
    if (FDeviceHandle >= 0) {
        SerialDevice::PurgeBoth(FDeviceHandle);
        if (FHookExistingPort) {
            if (FHookedFlags != -1)
                ::fcntl(FDeviceHandle, F_SETFL, FHookedFlags);
        } else {
            SerialDevice::CloseExclusive(FDeviceHandle);
        }
        FDeviceHandle = -1;
    }
    // Comes after the handle is reset to -1 and the thread is gone, so the handler sees a fully
    // closed connection and may open it again.
    DoAfterClose();
}

// --- clients, servers and the queue -------------------------------------------------------------

void TModbusConnection::RegisterClient(TModbusClient *Client)
{
    // A null pointer or a second registration is ignored, so each client is listed at most once.
    if (Client && !FClientList.contains(Client))
        FClientList.append(Client);
}

void TModbusConnection::UnregisterClient(TModbusClient *Client)
{
    // Does nothing for a client that is not listed. Once removed, the client is never dereferenced
    // for a late result, because HandleTransactionDone looks it up here first.
    FClientList.removeAll(Client);
}

void TModbusConnection::RegisterServer(TModbusServerBase *Server)
{
    if (Server && !FServerList.contains(Server))
        FServerList.append(Server);
}

void TModbusConnection::UnregisterServer(TModbusServerBase *Server)
{
    FServerList.removeAll(Server);
}

void TModbusConnection::EnqueueTransaction(TModbusTransaction *Transaction, TModbusClient *AOriginator)
{
    // Ownership passes only after this check. When it raises, the transaction still belongs to the
    // caller; afterwards the unique pointer hands it to the worker's queue.
    CheckActive();
    Transaction->Originator = AOriginator;
    FThread->Enqueue(std::unique_ptr<TModbusTransaction>(Transaction));
}

int TModbusConnection::CountPendingTransactions(TModbusClient *Client) const
{
    if (!FActive || !FThread)
        return 0;
    if (!Client)
        return FThread->Count([](const TModbusTransaction &) { return true; });
    // Counts by station address, not by originator. Two clients for the same station with 3 and 2
    // waiting requests both get 5.
    const Byte address = Client->ServerAddress();
    return FThread->Count([address](const TModbusTransaction &t) { return t.Info.Address == address; });
}

void TModbusConnection::DiscardPendingTransactions(TModbusClient *Client)
{
    // Only a client connection has requests of its own to withdraw, so in the other modes the call
    // has no effect.
    if (!FActive || !FThread || FConnectionMode != cmClient)
        return;
    if (!Client)
        FThread->Discard([](const TModbusTransaction &) { return true; });
    else
        FThread->Discard([Client](const TModbusTransaction &t) { return t.Originator == Client; });
}

void TModbusConnection::ChangeDTR(bool AValue)
{
    CheckActive();
    // With DTR/DSR flow control the line is driven by the handshake, and setting it by hand would
    // disturb that.
    if (FFlowControl == fcDtrDsr)
        throw ERodEvadError(QStringLiteral("Flow control is not valid for the requested action to be performed"));
    if (!SerialDevice::SetDTR(FDeviceHandle, AValue))
        throw EOSError::Last();
}

void TModbusConnection::ChangeRTS(bool AValue)
{
    CheckActive();
    // Both RTS schemes drive the line themselves, so a manual change is refused for either.
    if (FFlowControl == fcRtsToggle || FFlowControl == fcRtsCts)
        throw ERodEvadError(QStringLiteral("Flow control is not valid for the requested action to be performed"));
    if (!SerialDevice::SetRTS(FDeviceHandle, AValue))
        throw EOSError::Last();
}

void TModbusConnection::ProcessRemoteTransaction(TModbusTransaction *Transaction)
{
    const Byte address = Transaction->Info.Address;
    if (address != 0) {
        // The first server with the address gets the request and the search ends there. Returning
        // at once also means that a list changed by the handler is not walked any further. An
        // address nobody serves is passed over in silence.
        for (TModbusServerBase *s : FServerList)
            if (s->Address() == address) {
                s->ProcessTransaction(Transaction);
                return;
            }
        return;
    }
    // Address 0 is a broadcast and goes to every registered server. The loop walks a copy, because
    // processing may register or unregister a server.
    for (TModbusServerBase *s : QList<TModbusServerBase *>(FServerList))
        s->ProcessTransaction(Transaction);
}

void TModbusConnection::EmitHeader(TModbusClient *Client, TModbusBuffer &Buffer) const
{
    // Without a client the frame is addressed to 0, the broadcast address.
    TModbusCodec::EmitHeader(Client ? Client->ServerAddress() : Byte(0), Buffer);
}

void TModbusConnection::EmitHeader(TModbusServerBase *Server, TModbusBuffer &Buffer) const
{
    TModbusCodec::EmitHeader(Server->Address(), Buffer);
}

// --- main-thread side of the worker's messages --------------------------------------------------

void TModbusConnection::HandleTransactionDone(std::shared_ptr<TModbusTransaction> T, std::uint64_t session)
{
    TModbusClient *client = T->Originator;
    // The order matters: the pointer is first looked up in the list and only then dereferenced,
    // since the client may have been deleted while the result was on its way. The address test
    // drops replies meant for the station the client was set to before.
    if (!client || !FClientList.contains(client) || client->ServerAddress() != T->Info.Address)
        return;
    // Results of a closed or reopened port, and those for objects being destroyed, are dropped
    // without an event.
    if (!FActive || session != FSession || FDestroying || client->FDestroying)
        return;
    GuardedCall([&] { client->DoneTransaction(T.get()); });
}

void TModbusConnection::HandleFrame(const TFrameData &data, bool sent)
{
    // No session is compared here, so a frame that did pass over the line is still reported after
    // the port has closed.
    GuardedCall([&] {
        if (sent)
            DoFrameSend(data);
        else
            DoFrameReceive(data);
    });
}

void TModbusConnection::HandleInputDiscard(const TFrameData &data, std::uint64_t session)
{
    // Unlike plain frames, discarded input is reported only for the opening it belongs to.
    if (!FActive || session != FSession || FDestroying)
        return;
    GuardedCall([&] { DoInputDiscard(data); });
}

void TModbusConnection::HandleCapturedFrame(Byte address, Byte command, const TFrameData &data)
{
    GuardedCall([&] { DoInspectCapturedFrame(address, command, data); });
}

void TModbusConnection::HandleFatal(std::exception_ptr error, std::uint64_t session)
{
    // Rethrowing is the way to get at the exception held by the pointer. One not derived from
    // std::exception cannot be passed to the event, so it is swallowed here and only the closing
    // below follows.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        GuardedCall([&] { DoFatalThreadException(e); });
    } catch (...) {
    }
    // Tested after the event, because the handler may have closed or reopened the connection. Only
    // the session that failed is closed, not a newer one.
    if (FActive && session == FSession)
        GuardedCall([this] { SetActive(false); });
}

// --- events -------------------------------------------------------------------------------------

void TModbusConnection::DoBeforeOpen()
{
    // The test is needed here and in the methods below, because calling an empty std::function
    // raises std::bad_function_call.
    if (OnBeforeOpen)
        OnBeforeOpen(this);
}

void TModbusConnection::DoAfterOpen()
{
    if (OnAfterOpen)
        OnAfterOpen(this);
}

void TModbusConnection::DoBeforeClose()
{
    if (OnBeforeClose)
        OnBeforeClose(this);
}

void TModbusConnection::DoAfterClose()
{
    if (OnAfterClose)
        OnAfterClose(this);
}

void TModbusConnection::DoBeforeFrameSendAsync()
{
    if (OnBeforeFrameSendAsync)
        OnBeforeFrameSendAsync(this);
}

void TModbusConnection::DoAfterFrameSendAsync()
{
    if (OnAfterFrameSendAsync)
        OnAfterFrameSendAsync(this);
}

void TModbusConnection::DoFrameSend(const TFrameData &Data)
{
    if (OnFrameSend)
        OnFrameSend(this, Data);
}

void TModbusConnection::DoFrameReceive(const TFrameData &Data)
{
    if (OnFrameReceive)
        OnFrameReceive(this, Data);
}

void TModbusConnection::DoPreprocessIncomingFrame(Byte *Buffer, int Capacity, int &DataSize)
{
    // The handler edits the bytes in place and may change DataSize through the reference; Capacity
    // is the room it must stay within.
    if (OnPreprocessIncomingFrame)
        OnPreprocessIncomingFrame(this, Buffer, Capacity, DataSize);
}

void TModbusConnection::DoInspectCapturedFrame(Byte ServerAddress, Byte CommandCode, const TFrameData &CommandData)
{
    if (OnInspectCapturedFrame)
        OnInspectCapturedFrame(this, ServerAddress, CommandCode, CommandData);
}

void TModbusConnection::DoInvalidFrameDiscard()
{
    if (OnInvalidFrameDiscard)
        OnInvalidFrameDiscard(this);
}

void TModbusConnection::DoInputDiscard(const TFrameData &Data)
{
    if (OnInputDiscard)
        OnInputDiscard(this, Data);
}

void TModbusConnection::DoGetHookedPortHandle(quintptr &HookHandle)
{
    // Without a handler the handle keeps the InvalidHandle that DoOpen put in before the call.
    if (OnGetHookedPortHandle)
        OnGetHookedPortHandle(this, HookHandle);
}

void TModbusConnection::DoFatalThreadException(const std::exception &E)
{
    if (OnFatalThreadException)
        OnFatalThreadException(this, E);
}

// --- ports of the machine -----------------------------------------------------------------------

void EnumerateSerialPorts(QStringList &List)
{
    // The list is replaced, not extended, so after the call it holds only the ports present now.
    List.clear();
    // Gives the full device path as the system knows it, for example /dev/ttyUSB0 on Linux, not
    // the short port name.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        List.append(info.systemLocation());
}
