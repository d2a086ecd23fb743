#pragma once
// A Modbus server (slave) for one station address on a connection in cmServer mode.  It holds
// no data of its own: for every item a request names it asks the application, through events,
// whether the item may be read or written, then fetches or stores the value through further
// events, and builds the normal reply or the exception reply.  The connection's worker runs it
// on the main thread, one request at a time, and sends what it built.
//
// Every var parameter of an event starts refusing (false, iwsIllegalAddress) or at zero, so a
// server without handlers answers every supported command with exception 1 and, once commands
// are accepted, every read with exception 2.

#include "modbus/ModbusConnection.h"
#include "modbus/ModbusTransaction.h"
#include "modbus/ModbusTypes.h"

#include <QObject>

#include <functional>

// The answer of a write check.
enum TItemWriteStatus { iwsIllegalAddress, iwsIllegalValue, iwsAllowWrite };

class TModbusServer : public QObject, public TModbusServerBase
{
    Q_OBJECT
public:
    explicit TModbusServer(QObject *parent = nullptr);
    ~TModbusServer() override; // leaves its connection

    // Largest counts a request may carry; more gets exception 3.
    static constexpr int MaxReadBits = 2008;
    static constexpr int MaxReadRegisters = 125;
    static constexpr int MaxWriteCoils = 1976;
    static constexpr int MaxWriteRegisters = 123;

    // --- published properties ---------------------------------------------------------------
    Byte Address() const override { return FAddress; }
    void SetAddress(Byte value); // 1..247
    TModbusConnection *Connection() const { return FConnection; }
    void SetConnection(TModbusConnection *value); // unregisters from the old one, registers with the new

    // --- operations ---------------------------------------------------------------------------
    // Builds the reply to the request in the transaction's query buffer into its (emptied) reply
    // buffer, or leaves it empty when nothing is to be answered.  Exceptions of the value handlers
    // are answered with exception 4; those of the check handlers and of OnCommandHandlerException
    // pass through (to the connection's worker, which ends).
    void ProcessTransaction(TModbusTransaction *Transaction) override;
    // From any handler during ProcessTransaction: replaces the reply with an exception reply of
    // the current command whose code is the ordinal of Exception; no normal reply follows.
    void EmitExceptionReply(TServerException Exception);
    void CheckActiveTransaction() const; // "There is no active transaction"
    void CheckConnected() const;         // "There is no active connection"

    // --- events -------------------------------------------------------------------------------
    using TAcceptCommandEvent = std::function<void(TModbusServer *Sender, Byte Command, bool &Accept)>;
    using TCanReadDiscreteBitEvent = std::function<void(TModbusServer *Sender, Word BitAddr, bool &Allow)>;
    using TCanReadRegisterEvent = std::function<void(TModbusServer *Sender, Word RegAddr, bool &Allow)>;
    using TCanWriteCoilEvent =
        std::function<void(TModbusServer *Sender, Word BitAddr, bool BitValue, TItemWriteStatus &Status)>;
    using TCanWriteRegisterEvent =
        std::function<void(TModbusServer *Sender, Word RegAddr, Word RegValue, TItemWriteStatus &Status)>;
    using TGetDiscreteBitValueEvent = std::function<void(TModbusServer *Sender, Word BitAddr, bool &BitValue)>;
    using TGetRegisterValueEvent = std::function<void(TModbusServer *Sender, Word RegAddr, Word &RegValue)>;
    using TSetCoilValueEvent = std::function<void(TModbusServer *Sender, Word BitAddr, bool BitValue)>;
    using TSetRegisterValueEvent = std::function<void(TModbusServer *Sender, Word RegAddr, Word RegValue)>;
    using TCommandHandlerExceptionEvent =
        std::function<void(TModbusServer *Sender, Byte Command, TServerException Exception, Byte ExceptionCode)>;

    TAcceptCommandEvent OnAcceptCommand;
    TCanReadDiscreteBitEvent OnCanReadCoil, OnCanReadDiscreteInput;
    TCanReadRegisterEvent OnCanReadHoldingRegister, OnCanReadInputRegister;
    TCanWriteCoilEvent OnCanWriteCoil;
    TCanWriteRegisterEvent OnCanWriteHoldingRegister;
    TGetDiscreteBitValueEvent OnGetCoilValue, OnGetDiscreteInputValue;
    TGetRegisterValueEvent OnGetHoldingRegisterValue, OnGetInputRegisterValue;
    TSetCoilValueEvent OnSetCoilValue;
    TSetRegisterValueEvent OnSetHoldingRegisterValue;
    TCommandHandlerExceptionEvent OnCommandHandlerException;

protected:
    virtual void DoAcceptCommand(Byte Command, bool &Accept);
    virtual void DoCanReadCoil(Word BitAddr, bool &Allow);
    virtual void DoCanReadDiscreteInput(Word BitAddr, bool &Allow);
    virtual void DoCanReadHoldingRegister(Word RegAddr, bool &Allow);
    virtual void DoCanReadInputRegister(Word RegAddr, bool &Allow);
    virtual void DoCanWriteCoil(Word BitAddr, bool BitValue, TItemWriteStatus &Status);
    virtual void DoCanWriteHoldingRegister(Word RegAddr, Word RegValue, TItemWriteStatus &Status);
    virtual void DoGetCoilValue(Word BitAddr, bool &BitValue);
    virtual void DoGetDiscreteInputValue(Word BitAddr, bool &BitValue);
    virtual void DoGetHoldingRegisterValue(Word RegAddr, Word &RegValue);
    virtual void DoGetInputRegisterValue(Word RegAddr, Word &RegValue);
    virtual void DoSetCoilValue(Word BitAddr, bool BitValue);
    virtual void DoSetHoldingRegisterValue(Word RegAddr, Word RegValue);
    virtual void DoCommandHandlerException(Byte Command, TServerException Exception, Byte ExceptionCode);

private:
    class TRequest;

    void ConnectionFreed(TModbusConnection *Connection) override;
    // Builds an exception reply unless the request is one that is never answered that way
    // (any exception of a broadcast write, exception 1 of any broadcast).
    void Refuse(Byte Code, bool WriteCommand);
    void BuildExceptionReply(Byte Code);
    TModbusBuffer &StartNormalReply();
    void ReadBits(TRequest &Request, bool Coils);
    void ReadRegisters(TRequest &Request, bool Holding);
    void WriteSingleCoil(TRequest &Request);
    void WriteSingleRegister(TRequest &Request);
    void WriteMultipleCoils(TRequest &Request);
    void WriteMultipleRegisters(TRequest &Request);

    TModbusTransaction *FActiveTransaction = nullptr;
    Byte FAddress = 1;
    TModbusConnection *FConnection = nullptr;
    // The request in hand.
    Byte FCommand = 0;
    bool FBroadcast = false;
};
