#pragma once
// One request and its reply, from the request call to the completion event.  A client builds it,
// the connection's queue and worker own it while it is on the line, and the main-thread dispatch
// frees it after the client has seen it.

#include "modbus/ModbusBuffer.h"
#include "modbus/ModbusTypes.h"

#include <QPointer>

class TModbusClient;

class TModbusTransaction
{
public:
    // Both buffers get capacity bytes: the frame capacity of the connection's transmission mode.
    explicit TModbusTransaction(int capacity) : FQueryBuffer(capacity), FReplyBuffer(capacity) {}
    TModbusTransaction(const TModbusTransaction &) = delete;
    TModbusTransaction &operator=(const TModbusTransaction &) = delete;

    TModbusBuffer &QueryBuffer() { return FQueryBuffer; }
    const TModbusBuffer &QueryBuffer() const { return FQueryBuffer; }
    TModbusBuffer &ReplyBuffer() { return FReplyBuffer; }
    const TModbusBuffer &ReplyBuffer() const { return FReplyBuffer; }

    bool Custom = false;       // built by InitCustomTransaction
    TTransactionInfo Info;     // handed to every client event
    // The client that queued it; nullptr for the connection's own broadcast writes.  A guarded
    // pointer: a client freed while its request is on the line simply gets no completion.
    QPointer<TModbusClient> Originator;
    bool Promiscuous = false;  // accept a reply from any station

private:
    TModbusBuffer FQueryBuffer;
    TModbusBuffer FReplyBuffer;
};
