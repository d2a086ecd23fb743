#pragma once
// The worker of one open connection: it alone reads and writes the port.  Client mode sends the
// queued transactions one at a time and posts each finished one to the main thread; server mode
// has the main thread process every decoded request while it waits; monitor mode posts every
// decodable frame.  Nothing thrown here crosses to the main thread: an exception that ends the
// loop is carried there as a fatal thread exception.

#include "modbus/ModbusBuffer.h"
#include "modbus/ModbusTransaction.h"
#include "modbus/ModbusTypes.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TModbusConnection;
struct TSyncCall;

// What a client receive knows of the reply it waits for: the request (for the reply's length)
// and how many characters of its echo come first.
struct TReplyShape
{
    const TModbusTransaction *Request = nullptr; // nullptr: silence ends the frame
    int Echo = 0;
};

class TTransactionThread
{
public:
    // Creates the queue, the wake-up event and the character areas, then starts the loop of the
    // connection's mode.  session tags every message so the main thread can drop stale ones.
    TTransactionThread(TModbusConnection *connection, std::uint64_t session);
    // Requests termination, cuts the current wait short, waits for the loop to end and frees
    // every transaction still queued, without events.
    ~TTransactionThread();

    void Enqueue(std::unique_ptr<TModbusTransaction> transaction);
    int Count(const std::function<bool(const TModbusTransaction &)> &pred) const;
    void Discard(const std::function<bool(const TModbusTransaction &)> &pred);
    void ApplyPriority(TThreadPriority priority);

private:
    void SetNativePriority(TThreadPriority priority);
    void Execute();
    void ClientExecute();
    void ProcessClientTransaction(TModbusTransaction &t);
    // Hands the last finished transaction to the main thread, if one is held back.
    void PostCompletion();
    TServerReply Classify(TModbusTransaction &t, int count);
    void ServerExecute();
    void MonitorExecute();

    int Receive(const TReplyShape &shape = {});
    // Reads what the port holds into the input area from count on; returns the new count.
    // Throws when the device has gone.
    int ReadAvailable(int count, short revents);
    // Drops an echo of the last q characters sent at the start of the input; returns the count.
    int StripEcho(int count, int q, const TReplyShape &again);
    // Client mode, before a request goes out: throws away (and reports) what came since the last
    // reply, and after a transaction without a reply waits for the line to be quiet first; then
    // purges the input.  Straight after a reply complete by length that left the input empty,
    // there is nothing to throw away and it returns at once.
    void ClearLineBeforeSend();
    void ReportDiscard(const Byte *data, int count);
    void PostDiscard();
    void Send(const Byte *data, int count);
    int WriteAll(const Byte *data, int count, std::uint32_t timeoutMs);
    void WaitForDSR(std::uint32_t timeoutMs);
    void ReportFrame(const Byte *data, int count, bool sent);
    void SleepMs(std::uint32_t ms);
    void WaitForWakeUp();
    // Runs fn on the main thread and waits for it; false when termination cut the wait short.
    // An exception of fn is raised here.
    bool CallOnMainThread(std::function<void()> fn);
    void Post(std::function<void()> fn);
    bool QueueEmpty() const;
    std::unique_ptr<TModbusTransaction> TakeFirst();

    TModbusConnection *FConnection;
    const std::uint64_t FSession;
    const int FFd;
    const TConnectionMode FMode;
    const TTransmissionMode FTransmission;
    QObject *FContext;

    int FEvent = -1; // eventfd: the auto-reset wake-up event
    const int FInterimBufferSize;
    std::vector<Byte> FInputBuffer;
    std::vector<Byte> FOutputBuffer;
    std::shared_ptr<TModbusTransaction> FRemoteTransaction;
    TModbusBuffer FCheckBuffer; // decodes a reply complete by length, to check it
    // Client mode: the last transaction ended without a reply, so a late one may still come.
    bool FLineDirty = false;
    std::chrono::steady_clock::time_point FDirtySince;
    std::vector<Byte> FDiscarded; // characters thrown away, kept until reported
    int FDiscardedCount = 0;
    bool FReceiveTimedOut = false; // the last receive ran to its ReceiveTimeout
    // When the last receive ended with a reply complete by length and the input read empty.
    std::chrono::steady_clock::time_point FInputEmptyAt;
    std::unique_ptr<TModbusTransaction> FCompleted; // finished, its completion not yet posted

    mutable std::mutex FQueueLock;
    std::deque<std::unique_ptr<TModbusTransaction>> FTransactionQueue;

    std::atomic<bool> FTerminated{false};
    std::mutex FPriorityLock;
    int FTid = 0;
    int FPriority = int(tpNormal);
    std::mutex FCallLock;
    std::shared_ptr<TSyncCall> FPendingCall;
    std::thread FThread;
};
