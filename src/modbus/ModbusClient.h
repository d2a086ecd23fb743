/*
 * Declares the client side of the Modbus exchange, together with the table type for diagnostic
 * actions and the containers for file records. A call goes from a public request method through
 * Request, which builds the frame and queues it on the connection. The finished transaction comes
 * back through DoneTransaction, and its outcome reaches the application through the event members,
 * with a protected virtual of matching parameters beside each of them. The client and its
 * connection point at each other without ownership, so each side has to tell the other when it
 * goes away.
 */
#pragma once
// A Modbus client (master) for one station on a connection in cmClient mode.  Every request
// checks its arguments, queues a transaction and returns its ID at once; the reply comes back
// later on the main thread as an event carrying the transaction's TTransactionInfo and the
// request's own parameters.

#include "modbus/ModbusConnection.h"
#include "modbus/ModbusTypes.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Diagnostics (function 8): each action sends one sub-function and data word.
enum TDiagnosticAction {
    daReturnQueryData,
    daRestartCommsOption,
    daRestartCommsOptionAndClearEventLog,
    daReturnDiagnosticRegister,
    // By the Modbus standard a station that enters listen-only mode sends no reply to this
    // request, so silence is the normal outcome here.
    daForceListenOnlyMode,
    daClearCountersAndDiagnosticRegister,
    daReturnBusMessageCount,
    daReturnBusCommErrorCount,
    daReturnBusExceptionErrorCount,
    daReturnServerMessageCount,
    daReturnServerNoReplyCount,
    daReturnServerNegativeAcknowledgeCount,
    daReturnServerBusyCount,
    daReturnBusCharacterOverrunCount,
    daClearOverrunCounterAndFlag
};

// The wire form of one action. Keeping it as data lets a single request method serve all the
// actions, and Echo decides how the reply word becomes the Result given to DoDiagnostics.
struct TDiagnosticActionInfo
{
    Word SubFunction;
    Word Data;
    bool Echo; // the reply must echo the data and the result is 0; else the result is the word
};
// Hands out a reference, not a copy, so callers read the shared entry and cannot change it.
const TDiagnosticActionInfo &DiagnosticActionInfo(TDiagnosticAction Action);
const char *DiagnosticActionName(TDiagnosticAction Action);

// One group of registers of a file (functions 20 and 21).  Record numbers run from 0 to 9999.
class TModbusFileRecord
{
public:
    TModbusFileRecord(Word AFileID, Word AStartReg, int ARegCount);
    // Changes start and count in one step. With numbers limited to 0 to 9999, going from start
    // 9990 with 10 registers to start 0 with 20 works here, while calling SetRegCount(20) first
    // would ask for 9990 to 10009 on the way.
    void AdjustRange(Word AStartReg, int ARegCount);

    Word FileID() const { return FFileID; }
    void SetFileID(Word value) { FFileID = value; }
    Word StartReg() const { return FStartReg; }
    // Keeps the count and moves the range: with start 10 and 5 registers, SetStartReg(20) asks
    // AdjustRange for start 20 and 5 registers.
    void SetStartReg(Word value) { AdjustRange(value, RegCount()); }
    // The count is the size of the value vector and has no field of its own, so the two cannot
    // disagree.
    int RegCount() const { return int(FRegValues.size()); }
    // Keeps the start and changes only the length, again through AdjustRange so that both setters
    // share one path.
    void SetRegCount(int value) { AdjustRange(FStartReg, value); }
    Word RegValues(int Index) const;
    void SetRegValues(int Index, Word Value);
    const TRegValues &Values() const { return FRegValues; }

private:
    void CheckIndex(int Index) const;
    Word FFileID;
    // One value per register; element 0 belongs to FStartReg, and the size doubles as RegCount.
    TRegValues FRegValues;
    Word FStartReg = 0;
};

// Owns its records through unique pointers, which makes the list movable but not copyable. The
// pointers handed out by Add and Items are borrowed: they stay valid while the list grows, because
// only the vector of pointers is reallocated, and they end with Clear, with the removal of that
// record or with the list itself.
class TModbusFileRecordList
{
public:
    TModbusFileRecord *Add(Word AFileID, Word AStartReg, int ARegCount);
    // Takes the values directly, so the register count follows from the size of ARegValues and is
    // not passed separately.
    TModbusFileRecord *Add(Word AFileID, Word AStartReg, const TRegValues &ARegValues);
    void Clear() { FList.clear(); }
    void Delete(int Index);
    int Remove(TModbusFileRecord *FileRecord);
    // The access is range checked by at(). A negative Index becomes a huge size_t in the cast, so
    // it raises std::out_of_range just like an Index past the end.
    TModbusFileRecord *Items(int Index) const { return FList.at(size_t(Index)).get(); }
    int Count() const { return int(FList.size()); }

private:
    std::vector<std::unique_ptr<TModbusFileRecord>> FList;
};

// Belongs to the main thread. A reply is delivered only while this object is in the connection's
// client list, its address still equals the one in the transaction and the port has not been
// closed since; otherwise HandleTransactionDone drops it without an event.
class TModbusClient : public QObject
{
    Q_OBJECT
public:
    explicit TModbusClient(QObject *parent = nullptr);
    ~TModbusClient() override;

    // --- published properties ---------------------------------------------------------------
    TModbusConnection *Connection() const { return FConnection; }
    void SetConnection(TModbusConnection *value);
    Byte ServerAddress() const { return FServerAddress; }
    // The address must not change under a waiting request: the connection compares it with the
    // transaction's address when the reply arrives and drops the reply if they differ.
    void SetServerAddress(Byte value); // discards this client's waiting requests first
    int MaxConsecutiveTimeouts() const { return FMaxConsecutiveTimeouts; }
    void SetMaxConsecutiveTimeouts(int value); // -1 switches the watch off
    std::uint32_t ConsecutiveTimeoutCount() const { return FConsecutiveTimeoutCount; }

    // --- requests: each returns the transaction ID ---------------------------------------------
    std::uint32_t ReadCoils(Word StartBit, Word BitCount, void *UserData = nullptr);
    std::uint32_t ReadDiscreteInputs(Word StartBit, Word BitCount, void *UserData = nullptr);
    std::uint32_t ReadHoldingRegisters(Word StartReg, Word RegCount, void *UserData = nullptr);
    std::uint32_t ReadInputRegisters(Word StartReg, Word RegCount, void *UserData = nullptr);
    std::uint32_t WriteSingleCoil(Word BitAddr, bool BitValue, void *UserData = nullptr);
    std::uint32_t WriteSingleRegister(Word RegAddr, Word RegValue, void *UserData = nullptr);
    std::uint32_t ReadExceptionStatus(void *UserData = nullptr);
    std::uint32_t Diagnostics(TDiagnosticAction Action, void *UserData = nullptr);
    std::uint32_t WriteMultipleCoils(Word StartBit, const TBitValues &BitValues, void *UserData = nullptr);
    std::uint32_t WriteMultipleRegisters(Word StartReg, const TRegValues &RegValues, void *UserData = nullptr);
    std::uint32_t ReportServerID(void *UserData = nullptr);
    std::uint32_t ReadFileRecord(const TModbusFileRecordList &FileRecList, void *UserData = nullptr);
    std::uint32_t WriteFileRecord(const TModbusFileRecordList &FileRecList, void *UserData = nullptr);
    std::uint32_t MaskWriteSingleRegister(Word RegAddr, Word AndMask, Word OrMask, void *UserData = nullptr);
    std::uint32_t ReadWriteMultipleRegisters(Word StartRegToRead, Word RegCountToRead, Word StartRegToWrite,
                                             const TRegValues &RegValuesToWrite, void *UserData = nullptr);
    // For a function code without a method of its own. Its completion event receives the
    // transaction itself, not decoded values, so the handler has to read the reply on its own.
    std::uint32_t InitCustomTransaction(Byte Command, const QByteArray &RequestData, bool PromiscuousMode,
                                        void *UserData = nullptr);

    // --- other operations ---------------------------------------------------------------------
    void CheckConnected() const;
    void CheckDisconnected() const;
    // Called by the connection on the main thread for every finished transaction of this client.
    virtual void DoneTransaction(TModbusTransaction *Transaction);
    // Not const, because OnTranslateExceptionCode takes the description by reference and a handler
    // may replace the text.
    QString ExceptionCodeToStr(Byte ExceptionCode);
    void ClearConsecutiveTimeoutCounter() { FConsecutiveTimeoutCount = 0; }

    // --- events -------------------------------------------------------------------------------
    using TMultipleBitsAccessEvent = std::function<void(TModbusClient *Sender, const TTransactionInfo &Info,
                                                        Word StartBit, Word BitCount, const TBitValues &BitValues)>;
    using TSingleCoilWriteEvent =
        std::function<void(TModbusClient *Sender, const TTransactionInfo &Info, Word BitAddr, bool BitValue)>;
    using TMultipleRegistersAccessEvent = std::function<void(TModbusClient *Sender, const TTransactionInfo &Info,
                                                             Word StartReg, Word RegCount, const TRegValues &RegValues)>;
    using TSingleRegisterWriteEvent =
        std::function<void(TModbusClient *Sender, const TTransactionInfo &Info, Word RegAddr, Word RegValue)>;
    using TSingleRegisterMaskWriteEvent = std::function<void(TModbusClient *Sender, const TTransactionInfo &Info,
                                                             Word RegAddr, Word AndMask, Word OrMask)>;
    using TMultipleRegistersReadWriteEvent = std::function<void(
        TModbusClient *Sender, const TTransactionInfo &Info, Word StartRegToRead, Word RegCountToRead,
        const TRegValues &RegValuesToRead, Word StartRegToWrite, Word RegCountToWrite, const TRegValues &RegValuesToWrite)>;
    using TFileRecordAccessEvent =
        std::function<void(TModbusClient *Sender, const TTransactionInfo &Info, TModbusFileRecordList *FileRecList)>;
    using TExceptionStatusReadEvent =
        std::function<void(TModbusClient *Sender, const TTransactionInfo &Info, const TExceptionStatusValues &StatusValues)>;
    using TServerIdentificationReportEvent = std::function<void(TModbusClient *Sender, const TTransactionInfo &Info,
                                                                int Count, const TServerIdentificationData &Data)>;
    using TDiagnosticsEvent = std::function<void(TModbusClient *Sender, const TTransactionInfo &Info,
                                                 TDiagnosticAction Action, Word Result)>;
    using TCustomTransactionCompleteEvent =
        std::function<void(TModbusClient *Sender, TModbusTransaction *Transaction, Byte Command)>;
    using TTransactionProcessedEvent =
        std::function<void(TModbusClient *Sender, const TTransactionInfo &Info, Byte Command, bool Custom)>;
    using TModbusClientNotifyEvent = std::function<void(TModbusClient *Sender)>;
    using TTranslateExceptionCodeEvent =
        std::function<void(TModbusClient *Sender, Byte ExceptionCode, QString &Description)>;

    // Each event holds a single handler, so assigning a second one replaces the first. An
    // exception that leaves a handler travels up to the GuardedCall around DoneTransaction in the
    // connection.
    TMultipleBitsAccessEvent OnCoilsRead, OnDiscreteInputsRead, OnMultipleCoilsWrite;
    TSingleCoilWriteEvent OnSingleCoilWrite;
    TMultipleRegistersAccessEvent OnHoldingRegistersRead, OnInputRegistersRead, OnMultipleRegistersWrite;
    TSingleRegisterWriteEvent OnSingleRegisterWrite;
    TSingleRegisterMaskWriteEvent OnSingleRegisterMaskWrite;
    TMultipleRegistersReadWriteEvent OnMultipleRegistersReadWrite;
    TFileRecordAccessEvent OnFileRecordRead, OnFileRecordWrite;
    TExceptionStatusReadEvent OnExceptionStatusRead;
    TServerIdentificationReportEvent OnServerIdentificationReport;
    TDiagnosticsEvent OnDiagnostics;
    // The transaction pointer is borrowed from the connection. A handler that needs the reply
    // later has to copy the data, since the object may be released once the call returns.
    TCustomTransactionCompleteEvent OnCustomTransactionComplete;
    TTransactionProcessedEvent OnTransactionProcessed;
    TModbusClientNotifyEvent OnConsecutiveTimeoutLimitExceed;
    TTranslateExceptionCodeEvent OnTranslateExceptionCode;

protected:
    // These virtuals take the same parameters as the events above, without Sender, so a subclass
    // can handle a reply by overriding instead of assigning a handler. A signature change has to
    // be made in both places.
    virtual void DoCoilsRead(const TTransactionInfo &Info, Word StartBit, Word BitCount, const TBitValues &BitValues);
    virtual void DoDiscreteInputsRead(const TTransactionInfo &Info, Word StartBit, Word BitCount, const TBitValues &BitValues);
    virtual void DoMultipleCoilsWrite(const TTransactionInfo &Info, Word StartBit, Word BitCount, const TBitValues &BitValues);
    virtual void DoSingleCoilWrite(const TTransactionInfo &Info, Word BitAddr, bool BitValue);
    virtual void DoHoldingRegistersRead(const TTransactionInfo &Info, Word StartReg, Word RegCount, const TRegValues &RegValues);
    virtual void DoInputRegistersRead(const TTransactionInfo &Info, Word StartReg, Word RegCount, const TRegValues &RegValues);
    virtual void DoMultipleRegistersWrite(const TTransactionInfo &Info, Word StartReg, Word RegCount, const TRegValues &RegValues);
    virtual void DoSingleRegisterWrite(const TTransactionInfo &Info, Word RegAddr, Word RegValue);
    virtual void DoSingleRegisterMaskWrite(const TTransactionInfo &Info, Word RegAddr, Word AndMask, Word OrMask);
    virtual void DoMultipleRegistersReadWrite(const TTransactionInfo &Info, Word StartRegToRead, Word RegCountToRead,
                                              const TRegValues &RegValuesToRead, Word StartRegToWrite,
                                              Word RegCountToWrite, const TRegValues &RegValuesToWrite);
    virtual void DoFileRecordRead(const TTransactionInfo &Info, TModbusFileRecordList *FileRecList);
    virtual void DoFileRecordWrite(const TTransactionInfo &Info, TModbusFileRecordList *FileRecList);
    virtual void DoExceptionStatusRead(const TTransactionInfo &Info, const TExceptionStatusValues &StatusValues);
    virtual void DoServerIdentificationReport(const TTransactionInfo &Info, int Count, const TServerIdentificationData &Data);
    virtual void DoDiagnostics(const TTransactionInfo &Info, TDiagnosticAction Action, Word Result);
    virtual void DoCustomTransactionComplete(TModbusTransaction *Transaction, Byte Command);
    virtual void DoTransactionProcessed(const TTransactionInfo &Info, Byte Command, bool Custom);
    virtual void DoConsecutiveTimeoutLimitExceed();
    virtual void DoTranslateExceptionCode(Byte ExceptionCode, QString &Description);

private:
    // The connection needs two private members: it calls ConnectionFreed from its destructor and
    // reads FDestroying before it delivers a reply.
    friend class TModbusConnection;
    // Called while the connection is being destroyed, with its port already closed and its worker
    // gone. The connection walks a copy of its client list, so unregistering from inside this call
    // is allowed.
    void ConnectionFreed(TModbusConnection *connection);
    // Creates a transaction for this client, lets build put the PDU after the header, adds the
    // error check and queues it.
    std::uint32_t Request(const std::function<void(TModbusBuffer &)> &build, bool custom = false,
                          bool promiscuous = false, void *UserData = nullptr);
    // Takes the transaction by reference and leaves its ownership with the connection's side.
    void ParseReply(TModbusTransaction &T, Byte Command);

    // Not owned. The connection's destructor announces its end through ConnectionFreed, and the
    // pointer must not be used after that.
    TModbusConnection *FConnection = nullptr;
    // Counts timeouts in a row, not in total; ClearConsecutiveTimeoutCounter starts the run again
    // at 0.
    std::uint32_t FConsecutiveTimeoutCount = 0;
    // Starts at -1, so the watch is off until a limit is set.
    int FMaxConsecutiveTimeouts = -1;
    // Starts at station 1, because 0 is the broadcast address.
    Byte FServerAddress = 1;
    // Checked by the connection before it calls DoneTransaction, so that a late reply does not
    // reach virtual methods of an object already being torn down.
    bool FDestroying = false;
};
