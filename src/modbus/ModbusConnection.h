#pragma once
// A Modbus line: one serial port, one worker thread (TTransactionThread) and the frame codec, as
// client (master), server (slave) or bus monitor.  Clients and servers attach through their
// Connection property.  The worker does all port input and output; client completions, frame
// copies and captured frames reach the main thread as queued calls, in posting order; server
// processing and OnInvalidFrameDiscard run on the main thread while the worker waits.

#include "modbus/ModbusCodec.h"
#include "modbus/ModbusTransaction.h"
#include "modbus/ModbusTypes.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <shared_mutex>

class TModbusClient;
class TModbusConnection;
class TTransactionThread;

// What a connection in cmServer mode needs of a server.  TModbusServer derives from it; the
// connection's ProcessRemoteTransaction runs ProcessTransaction on the main thread while the
// worker waits, and sends whatever the server left in the reply buffer.
class TModbusServerBase
{
public:
    virtual ~TModbusServerBase() = default;
    // The station address this server answers (1..247).
    virtual Byte Address() const = 0;
    // Builds the reply to the request in Transaction.QueryBuffer() into its (empty) ReplyBuffer().
    // An exception escaping here is fatal to the connection's worker, as a failing check handler
    // must be.
    virtual void ProcessTransaction(TModbusTransaction *Transaction) = 0;
    // The connection is being destroyed: drop the reference to it.
    virtual void ConnectionFreed(TModbusConnection *Connection) = 0;
};

class TModbusConnection : public QObject, protected TModbusCodec
{
    Q_OBJECT
public:
    explicit TModbusConnection(QObject *parent = nullptr);
    ~TModbusConnection() override;

    // --- published properties ---------------------------------------------------------------
    bool Active() const { return FActive; }
    void SetActive(bool value);
    TBaudRate BaudRate() const { return FBaudRate; }
    void SetBaudRate(TBaudRate value);
    TConnectionMode ConnectionMode() const { return FConnectionMode; }
    void SetConnectionMode(TConnectionMode value);
    std::uint32_t CustomBaudRate() const { return FCustomBaudRate; }
    void SetCustomBaudRate(std::uint32_t value); // also switches BaudRate to brCustom
    TDataBits DataBits() const { return FDataBits; }
    void SetDataBits(TDataBits value);
    bool DTREnabled() const { return FDTREnabled; }
    void SetDTREnabled(bool value);
    bool EchoQueryBeforeReply() const;
    void SetEchoQueryBeforeReply(bool value);
    TFlowControl FlowControl() const { return FFlowControl; }
    void SetFlowControl(TFlowControl value);
    bool HookExistingPort() const { return FHookExistingPort; }
    void SetHookExistingPort(bool value);
    int InputBufferSize() const { return FInputBufferSize; }
    void SetInputBufferSize(int value);
    TMaxRetries MaxRetries() const;
    void SetMaxRetries(TMaxRetries value);
    int OutputBufferSize() const { return FOutputBufferSize; }
    void SetOutputBufferSize(int value);
    TParityScheme Parity() const { return FParity; }
    void SetParity(TParityScheme value);
    TSerialPort Port() const { return FPort; }
    void SetPort(const TSerialPort &value);
    std::uint32_t ReceiveTimeout() const;
    void SetReceiveTimeout(std::uint32_t value);
    std::uint32_t RefetchDelay() const;
    void SetRefetchDelay(std::uint32_t value);
    bool RTSEnabled() const { return FRTSEnabled; }
    void SetRTSEnabled(bool value);
    std::uint32_t RTSHoldDelay() const;
    void SetRTSHoldDelay(std::uint32_t value);
    std::uint32_t SendTimeout() const;
    void SetSendTimeout(std::uint32_t value);
    std::uint32_t SilentInterval() const { return FSilentInterval; }
    void SetSilentInterval(std::uint32_t value);
    TStopBits StopBits() const { return FStopBits; }
    void SetStopBits(TStopBits value);
    TThreadPriority ThreadPriority() const { return FThreadPriority; }
    void SetThreadPriority(TThreadPriority value);
    TTransmissionMode TransmissionMode() const { return FTransmissionMode; }
    void SetTransmissionMode(TTransmissionMode value);
    std::uint32_t TurnaroundDelay() const;
    void SetTurnaroundDelay(std::uint32_t value);

    // --- public properties --------------------------------------------------------------------
    // Client mode: a reply whose length follows from its request (functions 1-6, 8, 15, 16, 22,
    // 23 and exception replies) ends as soon as that many characters are in and its check holds,
    // without waiting for the silent interval, and a gap inside it does not end it.  Off, or for
    // any other reply (custom requests, functions 7, 11, 12, 17, 20, 21, ...), the silent
    // interval ends it.  Server and monitor modes always frame by silence.
    bool FrameEndByLength() const;
    void SetFrameEndByLength(bool value);
    // Client mode: after a transaction that ended without a normal or exception reply, the next
    // request waits until the line has been quiet this long (ms), reading and discarding what
    // comes, so that a late reply is never taken for the next one's (RTU has no transaction
    // ID).  FollowReceiveTimeout (the default) uses ReceiveTimeout; 0 turns the wait off.  The
    // wait is at most MaxLateReplyGuard, and a line that never goes quiet is given up after three
    // guard times.
    static constexpr std::uint32_t FollowReceiveTimeout = 0xFFFFFFFFu;
    static constexpr std::uint32_t MaxLateReplyGuard = 10000;
    std::uint32_t LateReplyGuard() const;
    void SetLateReplyGuard(std::uint32_t value);
    std::uint32_t RealLateReplyGuard() const; // ms
    std::uint32_t MinimumSilentInterval() const { return FMinimumSilentInterval; }
    void SetMinimumSilentInterval(std::uint32_t value);
    std::uint32_t RealSilentInterval() const; // ms
    int ClientCount() const { return int(FClientList.size()); }
    TModbusClient *Clients(int Index) const { return FClientList.at(Index); }
    int ServerCount() const { return int(FServerList.size()); }
    TModbusServerBase *Servers(int Index) const { return FServerList.at(Index); }

    // While loading, every setter only stores its value and Active is kept aside until
    // EndLoading, which applies it and shows a failure in the error box instead of raising.
    void BeginLoading() { FLoading = true; }
    void EndLoading();
    bool Loading() const { return FLoading; }

    // --- operations ---------------------------------------------------------------------------
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    void RegisterClient(TModbusClient *Client);
    void UnregisterClient(TModbusClient *Client);
    void RegisterServer(TModbusServerBase *Server);
    void UnregisterServer(TModbusServerBase *Server);
    // Hands the transaction to the worker; from here on the connection owns it.
    void EnqueueTransaction(TModbusTransaction *Transaction, TModbusClient *AOriginator);
    std::uint32_t GetNextUniqueID() { return FNextUniqueID++; }
    // Transactions still waiting in the queue: all of them for nullptr, else those addressed to
    // the client's ServerAddress, whoever queued them.
    int CountPendingTransactions(TModbusClient *Client) const;
    // Frees the waiting transactions queued by Client (all for nullptr), without events.
    void DiscardPendingTransactions(TModbusClient *Client);
    void ChangeDTR(bool AValue);
    void ChangeRTS(bool AValue);
    // Server mode, on the main thread: runs the addressed server (every server for a broadcast).
    virtual void ProcessRemoteTransaction(TModbusTransaction *Transaction);

    // Codec (framing for the current TransmissionMode and ConnectionMode).
    void EmitHeader(TModbusClient *Client, TModbusBuffer &Buffer) const;
    void EmitHeader(TModbusServerBase *Server, TModbusBuffer &Buffer) const;
    using TModbusCodec::DecodeFrame;
    using TModbusCodec::EmitErrorCheck;
    using TModbusCodec::EmitHeader;
    using TModbusCodec::EncodeFrame;
    using TModbusCodec::MinimumDecodeFrame;

    // The connection's own broadcast writes (address 0, no originator, never an event).
    std::uint32_t WriteSingleCoil(Word BitAddr, bool BitValue, void *UserData = nullptr);
    std::uint32_t WriteSingleRegister(Word RegAddr, Word RegValue, void *UserData = nullptr);
    std::uint32_t WriteMultipleCoils(Word StartBit, const TBitValues &BitValues, void *UserData = nullptr);
    std::uint32_t WriteMultipleRegisters(Word StartReg, const TRegValues &RegValues, void *UserData = nullptr);

    // --- events -------------------------------------------------------------------------------
    // Assign them while the connection is inactive: the worker reads the three Async ones and
    // whether OnFrameSend/OnFrameReceive are assigned without a lock.
    using TNotifyEvent = std::function<void(TModbusConnection *Sender)>;
    using TFrameDataEvent = std::function<void(TModbusConnection *Sender, const TFrameData &Data)>;
    using TPreprocessIncomingFrameEvent =
        std::function<void(TModbusConnection *Sender, Byte *Buffer, int Capacity, int &DataSize)>;
    using TInspectCapturedFrameEvent = std::function<void(TModbusConnection *Sender, Byte ServerAddress,
                                                          Byte CommandCode, const TFrameData &CommandData)>;
    using TGetHookedPortHandleEvent = std::function<void(TModbusConnection *Sender, quintptr &HookHandle)>;
    using TFatalThreadExceptionEvent = std::function<void(TModbusConnection *Sender, const std::exception &E)>;

    TNotifyEvent OnBeforeOpen, OnAfterOpen, OnBeforeClose, OnAfterClose;
    TNotifyEvent OnBeforeFrameSendAsync, OnAfterFrameSendAsync; // worker thread
    TFrameDataEvent OnFrameSend, OnFrameReceive;
    TPreprocessIncomingFrameEvent OnPreprocessIncomingFrame; // worker thread
    TInspectCapturedFrameEvent OnInspectCapturedFrame;
    TNotifyEvent OnInvalidFrameDiscard;
    // Client mode, posted: characters that came outside a reply (after a complete reply, between
    // requests, a late reply) and were thrown away.
    TFrameDataEvent OnInputDiscard;
    TGetHookedPortHandleEvent OnGetHookedPortHandle;
    TFatalThreadExceptionEvent OnFatalThreadException;

    // The handle value a hook handler starts with (no handler = no port).
    static constexpr quintptr InvalidHandle = ~quintptr(0);

protected:
    virtual void DoBeforeOpen();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterClose();
    virtual void DoBeforeFrameSendAsync();
    virtual void DoAfterFrameSendAsync();
    virtual void DoFrameSend(const TFrameData &Data);
    virtual void DoFrameReceive(const TFrameData &Data);
    virtual void DoPreprocessIncomingFrame(Byte *Buffer, int Capacity, int &DataSize);
    virtual void DoInspectCapturedFrame(Byte ServerAddress, Byte CommandCode, const TFrameData &CommandData);
    virtual void DoInvalidFrameDiscard();
    virtual void DoInputDiscard(const TFrameData &Data);
    virtual void DoGetHookedPortHandle(quintptr &HookHandle);
    virtual void DoFatalThreadException(const std::exception &E);

private:
    friend class TTransactionThread;

    void DoOpen();
    void DoClose();
    void CheckInactive() const;
    void CheckActive() const;
    bool Running() const { return FActive && !FLoading; }
    void UpdateRealSilentInterval();
    void ApplyLineSettingsToPort();
    void ApplyThreadPriority();
    std::uint32_t EnqueueBroadcast(std::unique_ptr<TModbusTransaction> T);
    std::unique_ptr<TModbusTransaction> NewBroadcast() const;

    // Main-thread side of the four messages of the worker.
    void HandleTransactionDone(std::shared_ptr<TModbusTransaction> T, std::uint64_t session);
    void HandleFrame(const TFrameData &data, bool sent);
    void HandleInputDiscard(const TFrameData &data, std::uint64_t session);
    // Nanoseconds one character takes on the line at the current format and rate.
    std::int64_t CharacterTimeNs() const;
    void HandleCapturedFrame(Byte address, Byte command, const TFrameData &data);
    void HandleFatal(std::exception_ptr error, std::uint64_t session);

    // Property fields.
    bool FActive = false;
    TBaudRate FBaudRate = br19200;
    TConnectionMode FConnectionMode = cmClient;
    std::uint32_t FCustomBaudRate = 19200;
    TDataBits FDataBits = db8;
    bool FDTREnabled = true;
    bool FEchoQueryBeforeReply = false;
    TFlowControl FFlowControl = fcNone;
    bool FHookExistingPort = false;
    int FInputBufferSize = 1024;
    TMaxRetries FMaxRetries = 1;
    std::uint32_t FMinimumSilentInterval = 50;
    int FOutputBufferSize = 1024;
    TParityScheme FParity = psEven;
    TSerialPort FPort = QStringLiteral("COM1");
    std::uint32_t FReceiveTimeout = 1000;
    std::uint32_t FRefetchDelay = 0;
    bool FRTSEnabled = true;
    std::uint32_t FRTSHoldDelay = 0;
    std::uint32_t FSendTimeout = 1000;
    std::uint32_t FSilentInterval = 4;
    TStopBits FStopBits = sb1;
    TThreadPriority FThreadPriority = tpNormal;
    TTransmissionMode FTransmissionMode = tmRTU;
    std::uint32_t FTurnaroundDelay = 100;
    bool FFrameEndByLength = true;
    std::uint32_t FLateReplyGuard = FollowReceiveTimeout;
    std::int64_t FCharacterTimeNs = 572917; // 11 bits at 19200 baud

    int FBreakEvent = -1; // eventfd: cuts the worker's waits short when it is destroyed
    QList<TModbusClient *> FClientList;
    int FDeviceHandle = -1;
    int FHookedFlags = -1; // file status flags of a hooked descriptor, restored on close
    std::unique_ptr<QObject> FInternalWindow; // context of the worker's queued calls
    mutable std::shared_mutex FLock;
    std::uint32_t FNextUniqueID = 0;
    std::uint32_t FRealSilentInterval = 50;
    QList<TModbusServerBase *> FServerList;
    bool FStreamedActive = false;
    std::unique_ptr<TTransactionThread> FThread;

    bool FLoading = false;
    bool FDestroying = false;
    std::uint64_t FSession = 0; // one per opening: a message of an earlier opening is stale
};

// Fills List with the machine's serial ports (device paths such as /dev/ttyS0, /dev/ttyUSB0).
// Pseudo-terminals are not listed; the port dialogs accept a typed path for them.
void EnumerateSerialPorts(QStringList &List);
