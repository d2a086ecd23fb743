#include "modbus/TransactionThread.h"

#include "modbus/ModbusConnection.h"
#include "modbus/ReplyLength.h"
#include "modbus/RodEvadError.h"
#include "modbus/SerialDevice.h"

#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

// A call the worker runs on the main thread and waits for.  Cancelled when the worker is told to
// end, so that a main thread that is itself waiting for the worker (closing from inside a
// handler) never deadlocks with it.
struct TSyncCall
{
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    bool Cancelled = false;
    std::exception_ptr Error;
};

static void SignalEvent(int fd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

static void ResetEvent(int fd)
{
    std::uint64_t value;
    [[maybe_unused]] ssize_t n = ::read(fd, &value, sizeof value);
}

// Characters at the end of a reply of known length that the receive waits for one by one.
static constexpr int AwakeTail = 4;

static timespec ToTimespec(Clock::duration d)
{
    if (d < Clock::duration::zero())
        d = Clock::duration::zero();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}

TTransactionThread::TTransactionThread(TModbusConnection *connection, std::uint64_t session)
    : FConnection(connection),
      FSession(session),
      FFd(connection->FDeviceHandle),
      FMode(connection->FConnectionMode),
      FTransmission(connection->FTransmissionMode),
      FContext(connection->FInternalWindow.get()),
      FInterimBufferSize(ModbusFrame::RawFrameBufferSize(connection->FTransmissionMode)),
      FInputBuffer(size_t(FInterimBufferSize)),
      FOutputBuffer(size_t(FInterimBufferSize)),
      FCheckBuffer(ModbusFrame::FrameCapacity(connection->FTransmissionMode))
{
    FEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (FEvent < 0)
        throw EOSError::Last();
    ResetEvent(FConnection->FBreakEvent); // a break left from an earlier opening
    FPriority = int(connection->FThreadPriority);
    FThread = std::thread([this] {
        {
            std::lock_guard<std::mutex> lock(FPriorityLock);
            FTid = int(::syscall(SYS_gettid));
            SetNativePriority(TThreadPriority(FPriority));
        }
        // The receive sleeps through the characters of a reply it can count on; the kernel's
        // default 50 us of timer slack would add most of a character time at 115200 baud.
        ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
        Execute();
    });
}

TTransactionThread::~TTransactionThread()
{
    FTerminated = true;
    {
        std::lock_guard<std::mutex> lock(FCallLock);
        if (FPendingCall) {
            std::lock_guard<std::mutex> callLock(FPendingCall->Lock);
            FPendingCall->Cancelled = true;
            FPendingCall->Done.notify_all();
        }
    }
    SignalEvent(FConnection->FBreakEvent);
    SignalEvent(FEvent);
    if (FThread.joinable())
        FThread.join();
    ::close(FEvent);
    std::lock_guard<std::mutex> lock(FQueueLock);
    FTransactionQueue.clear();
}

void TTransactionThread::Enqueue(std::unique_ptr<TModbusTransaction> transaction)
{
    {
        std::lock_guard<std::mutex> lock(FQueueLock);
        FTransactionQueue.push_back(std::move(transaction));
    }
    SignalEvent(FEvent);
}

int TTransactionThread::Count(const std::function<bool(const TModbusTransaction &)> &pred) const
{
    std::lock_guard<std::mutex> lock(FQueueLock);
    int n = 0;
    for (const auto &t : FTransactionQueue)
        if (pred(*t))
            ++n;
    return n;
}

void TTransactionThread::Discard(const std::function<bool(const TModbusTransaction &)> &pred)
{
    std::deque<std::unique_ptr<TModbusTransaction>> dropped;
    {
        std::lock_guard<std::mutex> lock(FQueueLock);
        for (auto it = FTransactionQueue.begin(); it != FTransactionQueue.end();) {
            if (pred(**it)) {
                dropped.push_back(std::move(*it));
                it = FTransactionQueue.erase(it);
            } else {
                ++it;
            }
        }
    }
    // freed outside the lock
}

bool TTransactionThread::QueueEmpty() const
{
    std::lock_guard<std::mutex> lock(FQueueLock);
    return FTransactionQueue.empty();
}

std::unique_ptr<TModbusTransaction> TTransactionThread::TakeFirst()
{
    std::lock_guard<std::mutex> lock(FQueueLock);
    if (FTransactionQueue.empty())
        return nullptr;
    auto t = std::move(FTransactionQueue.front());
    FTransactionQueue.pop_front();
    return t;
}

// Linux threads of an ordinary user have nice values, not priorities: the seven steps map onto
// them as the Windows steps sit around a normal thread.  Lowering always works; raising needs the
// right to (CAP_SYS_NICE or RLIMIT_NICE) and is otherwise left as it was.
void TTransactionThread::ApplyPriority(TThreadPriority priority)
{
    // Before the thread knows its id it applies the latest value itself.
    std::lock_guard<std::mutex> lock(FPriorityLock);
    FPriority = int(priority);
    if (FTid != 0)
        SetNativePriority(priority);
}

void TTransactionThread::SetNativePriority(TThreadPriority priority)
{
    const int tid = FTid;
    static constexpr int nice[] = {0, 10, 5, 0, -5, -10, -20};
    sched_param param{};
    param.sched_priority = 0;
    ::sched_setscheduler(tid, priority == tpIdle ? SCHED_IDLE : SCHED_OTHER, &param);
    ::setpriority(PRIO_PROCESS, id_t(tid), nice[priority]);
}

void TTransactionThread::Post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(FContext, std::move(fn), Qt::QueuedConnection);
}

bool TTransactionThread::CallOnMainThread(std::function<void()> fn)
{
    auto call = std::make_shared<TSyncCall>();
    {
        std::lock_guard<std::mutex> lock(FCallLock);
        if (FTerminated)
            return false;
        FPendingCall = call;
    }
    Post([call, fn = std::move(fn)] {
        {
            std::lock_guard<std::mutex> lock(call->Lock);
            if (call->Cancelled)
                return;
        }
        std::exception_ptr error;
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(call->Lock);
        call->Error = error;
        call->Finished = true;
        call->Done.notify_all();
    });
    bool finished;
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(call->Lock);
        call->Done.wait(lock, [&] { return call->Finished || call->Cancelled; });
        finished = call->Finished;
        error = call->Error;
    }
    {
        std::lock_guard<std::mutex> lock(FCallLock);
        FPendingCall.reset();
    }
    if (!finished)
        return false;
    if (error)
        std::rethrow_exception(error);
    return true;
}

void TTransactionThread::Execute()
{
    try {
        switch (FMode) {
        case cmClient: ClientExecute(); break;
        case cmServer: ServerExecute(); break;
        case cmMonitor: MonitorExecute(); break;
        }
    } catch (...) {
        TModbusConnection *c = FConnection;
        const std::uint64_t session = FSession;
        Post([c, session, error = std::current_exception()] { c->HandleFatal(error, session); });
    }
}

void TTransactionThread::WaitForWakeUp()
{
    pollfd fds[2] = {{FEvent, POLLIN, 0}, {FConnection->FBreakEvent, POLLIN, 0}};
    while (!FTerminated) {
        const int rc = ::poll(fds, 2, -1);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            throw EOSError::Last();
        if (fds[0].revents & POLLIN)
            ResetEvent(FEvent);
        return;
    }
}

void TTransactionThread::SleepMs(std::uint32_t ms)
{
    if (ms == 0 || FTerminated)
        return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    pollfd fd{FConnection->FBreakEvent, POLLIN, 0};
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero() || FTerminated)
            return;
        const timespec ts = ToTimespec(left);
        const int rc = ::ppoll(&fd, 1, &ts, nullptr);
        if (rc > 0)
            return;
        if (rc < 0 && errno != EINTR)
            throw EOSError::Last();
    }
}

int TTransactionThread::ReadAvailable(int count, short revents)
{
    Byte *in = FInputBuffer.data();
    const ssize_t n = ::read(FFd, in + count, size_t(FInterimBufferSize - count));
    if (n > 0)
        return count + int(n);
    // Raw terminal input (no minimum count, no timer) reads 0 when nothing is waiting, so 0
    // means "gone" only after ppoll said there was something to read.
    if ((n < 0 && (errno == EAGAIN || errno == EINTR) && !(revents & (POLLERR | POLLHUP))) || (n == 0 && revents == 0))
        return count;
    // POLLERR or POLLHUP with nothing to read stays raised: retrying would spin.  The device
    // went away (a pseudo-terminal whose other end closed, an unplugged adapter): nothing more
    // will come, so this ends the worker.
    if (n >= 0 || errno == EAGAIN || errno == EINTR)
        errno = EIO;
    throw EOSError::Last();
}

// One receive: it ends when the raw frame area is full, when the real silent interval passes
// with no new character once one has arrived, or when ReceiveTimeout has passed since it began.
// A client's reply of known length (shape.Request) ends instead once that many characters are in
// and its check holds; until then a gap does not end it.  When the check fails there, or the
// reply turns out to have no known length, the silent interval ends it as above.
int TTransactionThread::Receive(const TReplyShape &shape)
{
    const std::uint32_t total = FConnection->ReceiveTimeout();
    const std::uint32_t silent = FConnection->RealSilentInterval();
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(total);
    const auto gap = std::chrono::milliseconds(silent);
    Byte *in = FInputBuffer.data();
    const int capacity = FInterimBufferSize;
    int count = 0;
    Clock::time_point lastChar;

    bool byLength = shape.Request != nullptr;
    const Byte *query = byLength ? shape.Request->QueryBuffer().StartPtr() : nullptr;
    const int querySize = byLength ? shape.Request->QueryBuffer().Size() : 0;
    const auto charTime = std::chrono::nanoseconds(byLength ? FConnection->CharacterTimeNs() : 0);
    int skip = -1;   // characters of the request's echo before the reply; -1 while undecided
    int need = 0;    // characters that must be in before the length can be judged again
    int wakeAt = 0;  // the count a sleep may wait for (see below)
    int complete = 0; // the reply's end, once it is complete by length and checks
    bool slept = false;
    const int shortest = ExceptionReplyChars(FTransmission);

    // Judges what has come so far: sets complete, or need, or gives up on the length.
    auto judge = [&] {
        if (skip < 0) {
            const int e = shape.Echo;
            const int seen = std::min(count, e);
            if (e == 0 || std::memcmp(in, FOutputBuffer.data(), size_t(seen)) != 0)
                skip = 0;
            else if (count >= e)
                skip = e;
            else {
                need = e;
                wakeAt = e - AwakeTail;
                return;
            }
        }
        const TReplyLength r = PredictReplyLength(FTransmission, query, querySize, in + skip, count - skip);
        if (r.State == TReplyLengthState::Unknown) {
            byLength = false;
            return;
        }
        if (r.State == TReplyLengthState::NeedMore) {
            // No reply is shorter than an exception reply: nothing can end before that many
            // characters are in, and by then the header is in too.
            need = skip + r.Chars;
            wakeAt = skip + std::max(r.Chars, shortest);
            return;
        }
        const int end = std::min(skip + r.Chars, capacity);
        if (count < end) {
            need = end;
            wakeAt = end - AwakeTail;
            return;
        }
        if (FConnection->DecodeFrame(in + skip, end - skip, FCheckBuffer))
            complete = end;
        else
            byLength = false; // a frame that does not check at its length: silence decides
    };

    pollfd fds[2] = {{FFd, POLLIN, 0}, {FConnection->FBreakEvent, POLLIN, 0}};
    while (count < capacity) {
        if (byLength && count > 0) {
            judge();
            if (complete)
                break;
        }
        const auto limit = count == 0 || byLength ? deadline : std::min(deadline, lastChar + gap);
        const auto now = Clock::now();
        if (limit <= now)
            break;
        // With the length known, sleep through the characters still to come rather than waking
        // for every one the line delivers, but not through the last few (AwakeTail): the one on
        // the wire now may be nearly through, a timer wakes late, and the reply is done the
        // moment the last arrives.  Those few are waited for one by one, because a processor
        // that has just slept long is slow to wake for the next (a halted virtual CPU, a deep
        // idle state), while a few short waits before the last keep it quick to answer: ending
        // the sleep two characters early left the last character noticed some 5 us later than
        // by a client that wakes for every one.  While the header is incomplete the sleep lasts
        // until the shortest reply is due.  A sleep only pays when it saves a wake-up, so it
        // spans two characters at least.
        const int sleepChars = byLength && count > 0 && !slept && charTime.count() > 0 ? wakeAt - count : 0;
        const bool sleepFirst = sleepChars >= 2;
        const timespec ts = ToTimespec(sleepFirst ? std::min(limit - now, Clock::duration(sleepChars * charTime)) : limit - now);
        fds[0].revents = fds[1].revents = 0;
        const int rc = sleepFirst ? ::ppoll(&fds[1], 1, &ts, nullptr) : ::ppoll(fds, 2, &ts, nullptr);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            throw EOSError::Last();
        }
        if (fds[1].revents & POLLIN)
            break; // the connection is closing: give back what has come
        if (sleepFirst) {
            const int before = count;
            count = ReadAvailable(count, 0);
            // Fewer characters than the line's pace brings (one held back, as a USB adapter's
            // latency timer does, or none at all): the rest may come at once, so the next wait
            // is for them, not another sleep at the line's pace.
            slept = count - before < sleepChars - 1;
            if (count != before)
                lastChar = Clock::now();
            continue;
        }
        if (rc == 0)
            continue;
        if (fds[0].revents & POLLNVAL) {
            // The descriptor was closed under us (a hooked port its owner closed): every
            // further ppoll would return at once, so the worker ends with the error.
            errno = EBADF;
            throw EOSError::Last();
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const int before = count;
            count = ReadAvailable(count, fds[0].revents);
            if (count != before) {
                lastChar = Clock::now();
                slept = false;
            }
        }
    }
    FReceiveTimedOut = !complete && Clock::now() >= deadline;
    // The read that completed the reply took less than it asked for: the input was empty then.
    FInputEmptyAt = complete && count < capacity ? lastChar : Clock::time_point();
    if (complete && count > complete) {
        // What came after a complete reply (padding, noise, a late echo) is no part of it.
        ReportDiscard(in + complete, count - complete);
        PostDiscard();
        count = complete;
    }
    int size = count;
    FConnection->DoPreprocessIncomingFrame(in, capacity, size);
    if (size < 0)
        size = 0;
    if (size > capacity)
        size = capacity;
    return size;
}

int TTransactionThread::StripEcho(int count, int q, const TReplyShape &again)
{
    Byte *in = FInputBuffer.data();
    if (q > 0 && count >= q && std::memcmp(in, FOutputBuffer.data(), size_t(q)) == 0) {
        // Only the echo: the reply may still come, unless the receive already waited its whole
        // time-out for it (a reply of known length keeps the receive open past the echo).
        if (count == q)
            return FReceiveTimedOut && again.Request ? 0 : Receive(again);
        std::memmove(in, in + q, size_t(count - q));
        return count - q;
    }
    return count;
}

void TTransactionThread::ReportDiscard(const Byte *data, int count)
{
    if (count <= 0)
        return;
    FDiscardedCount += count;
    // Kept for the report up to one frame area; a flood is counted, not stored.
    const size_t room = FDiscarded.size() < size_t(FInterimBufferSize) ? size_t(FInterimBufferSize) - FDiscarded.size() : 0;
    FDiscarded.insert(FDiscarded.end(), data, data + std::min(size_t(count), room));
}

void TTransactionThread::PostDiscard()
{
    if (FDiscardedCount == 0)
        return;
    if (FConnection->OnInputDiscard) {
        TModbusConnection *c = FConnection;
        const std::uint64_t session = FSession;
        Post([c, session, copy = TFrameData(reinterpret_cast<const char *>(FDiscarded.data()), int(FDiscarded.size()))] {
            c->HandleInputDiscard(copy, session);
        });
    }
    FDiscarded.clear();
    FDiscardedCount = 0;
}

void TTransactionThread::ClearLineBeforeSend()
{
    const Clock::time_point emptyAt = FInputEmptyAt;
    FInputEmptyAt = Clock::time_point();
    // Straight after a reply that ended at its length, the read that completed it found the input
    // empty: within a character time nothing can have come whole since that was not already on
    // the wire then, and a purge just before the send misses such a character too.  Reading and
    // purging again would only delay the request (two system calls, a few microseconds).
    if (!FLineDirty && emptyAt != Clock::time_point() &&
        Clock::now() - emptyAt < std::chrono::nanoseconds(FConnection->CharacterTimeNs()))
        return;
    Byte *in = FInputBuffer.data();
    const int capacity = FInterimBufferSize;
    const std::uint32_t guard = FLineDirty ? FConnection->RealLateReplyGuard() : 0;
    FLineDirty = false;
    if (guard > 0) {
        // RTU carries no transaction ID: a reply that comes after its time-out would be taken
        // for the next request's.  So the line must have been quiet for the guard time since
        // the failed receive (or since the last character that came after it).
        const auto guardTime = std::chrono::milliseconds(guard);
        const auto giveUp = Clock::now() + 3 * guardTime;
        auto lastActivity = FDirtySince;
        pollfd fds[2] = {{FFd, POLLIN, 0}, {FConnection->FBreakEvent, POLLIN, 0}};
        for (;;) {
            const auto now = Clock::now();
            const auto quiet = lastActivity + guardTime;
            if (quiet <= now || giveUp <= now)
                break;
            const timespec ts = ToTimespec(std::min(quiet, giveUp) - now);
            fds[0].revents = fds[1].revents = 0;
            const int rc = ::ppoll(fds, 2, &ts, nullptr);
            if (rc < 0) {
                if (errno == EINTR)
                    continue;
                throw EOSError::Last();
            }
            if (fds[1].revents & POLLIN)
                return; // closing
            if (fds[0].revents & POLLNVAL) {
                errno = EBADF;
                throw EOSError::Last();
            }
            if (rc > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                const int n = ReadAvailable(0, fds[0].revents);
                ReportDiscard(in, n);
                if (n > 0)
                    lastActivity = Clock::now();
            }
        }
    }
    // Whatever is waiting now came outside any reply.
    for (;;) {
        const int n = ReadAvailable(0, 0);
        if (n == 0)
            break;
        ReportDiscard(in, n);
        if (n < capacity)
            break;
    }
    PostDiscard();
    if (!SerialDevice::PurgeInput(FFd))
        throw EOSError::Last();
}

int TTransactionThread::WriteAll(const Byte *data, int count, std::uint32_t timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int written = 0;
    pollfd fd{FFd, POLLOUT, 0};
    while (written < count) {
        const ssize_t n = ::write(FFd, data + written, size_t(count - written));
        if (n > 0) {
            written += int(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw EOSError::Last();
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            break;
        const timespec ts = ToTimespec(left);
        const int rc = ::ppoll(&fd, 1, &ts, nullptr);
        if (rc < 0 && errno != EINTR)
            throw EOSError::Last();
    }
    return written;
}

// No DTR/DSR handshake in the Linux driver: the send waits for DSR itself.  A device without
// modem lines has no DSR to wait for.
void TTransactionThread::WaitForDSR(std::uint32_t timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int status = SerialDevice::ModemStatus(FFd);
        if (status < 0 || (status & TIOCM_DSR) || Clock::now() >= deadline)
            return;
        SleepMs(1);
        if (FTerminated)
            return;
    }
}

void TTransactionThread::Send(const Byte *data, int count)
{
    FConnection->DoBeforeFrameSendAsync();
    const TFlowControl flow = FConnection->FFlowControl;
    const std::uint32_t timeout = FConnection->SendTimeout();
    if (flow == fcRtsToggle && !SerialDevice::SetRTS(FFd, true))
        throw EOSError::Last();
    int written = 0;
    if (flow == fcDtrDsr) {
        WaitForDSR(timeout);
        const int status = SerialDevice::ModemStatus(FFd);
        if (status < 0 || (status & TIOCM_DSR))
            written = WriteAll(data, count, timeout);
    } else {
        written = WriteAll(data, count, timeout);
    }
    if (written != count)
        throw ERodEvadError(QStringLiteral("Failed to send frame. %1 bytes sent, but only %2 were actually written.")
                                .arg(count)
                                .arg(written));
    if (flow == fcRtsToggle) {
        if (!SerialDevice::Drain(FFd))
            throw EOSError::Last();
        // The hold waits on the break event, so closing the connection cuts it short.
        SleepMs(FConnection->RTSHoldDelay());
        if (!SerialDevice::SetRTS(FFd, false))
            throw EOSError::Last();
    }
    FConnection->DoAfterFrameSendAsync();
}

void TTransactionThread::ReportFrame(const Byte *data, int count, bool sent)
{
    if (count <= 0)
        return;
    if (sent ? !FConnection->OnFrameSend : !FConnection->OnFrameReceive)
        return;
    TModbusConnection *c = FConnection;
    Post([c, copy = TFrameData(reinterpret_cast<const char *>(data), count), sent] { c->HandleFrame(copy, sent); });
}

// --- client -------------------------------------------------------------------------------------

void TTransactionThread::ClientExecute()
{
    while (!FTerminated) {
        WaitForWakeUp();
        while (!FTerminated) {
            std::unique_ptr<TModbusTransaction> t = TakeFirst();
            if (!t)
                break;
            ProcessClientTransaction(*t);
            PostCompletion();
            if (FTerminated)
                break; // closing: the transaction is freed without an event
            if (t->Info.Address != 0 || t->Custom) {
                FCompleted = std::move(t);
                // With the next request waiting, its send goes first and the completion right
                // after it: waking the main thread costs the line nothing then.  Frame reports
                // keep their order with the completions, so they get it at once.
                if (FConnection->OnFrameSend || FConnection->OnFrameReceive || QueueEmpty())
                    PostCompletion();
            }
            // a broadcast write is freed here: it fires no client event
        }
    }
}

void TTransactionThread::PostCompletion()
{
    if (!FCompleted)
        return;
    TModbusConnection *c = FConnection;
    const std::uint64_t session = FSession;
    // Made shared here, after the send it was held back for: a posted call must be copyable.
    Post([c, session, done = std::shared_ptr<TModbusTransaction>(std::move(FCompleted))] { c->HandleTransactionDone(done, session); });
}

void TTransactionThread::ProcessClientTransaction(TModbusTransaction &t)
{
    t.Info.Retries = 0;
    const int q = FConnection->EncodeFrame(t.QueryBuffer(), FOutputBuffer.data(), FInterimBufferSize);
    const bool echo = FConnection->EchoQueryBeforeReply();
    const bool listens = t.Info.Address != 0 || t.Custom;
    const bool byLength = listens && !t.Custom && FConnection->FrameEndByLength() && t.QueryBuffer().Size() >= 2
                          && ReplyLengthKnowable(t.QueryBuffer().StartPtr()[1]);
    const TReplyShape first{byLength ? &t : nullptr, echo ? q : 0};
    const TReplyShape reply{byLength ? &t : nullptr, 0}; // after the echo, or another station's frame
    for (;;) {
        t.Info.Reply = srNone;
        ++t.Info.Retries;
        ReportFrame(FOutputBuffer.data(), q, true);
        ClearLineBeforeSend();
        if (FTerminated)
            return;
        Send(FOutputBuffer.data(), q);
        PostCompletion(); // the previous transaction's, held back for this send
        if (listens) {
            bool firstReceive = true;
            do {
                int r = Receive(firstReceive ? first : reply);
                if (echo && firstReceive)
                    r = StripEcho(r, q, reply);
                firstReceive = false;
                ReportFrame(FInputBuffer.data(), r, false);
                t.Info.Reply = Classify(t, r);
            } while (t.Info.Reply == srUnexpectedReply && !FTerminated);
            if (t.Info.Reply == srUnexpectedReply)
                t.Info.Reply = srNone;
            if (t.Info.Reply != srNormalReply && t.Info.Reply != srExceptionReply) {
                FLineDirty = true;
                FDirtySince = Clock::now();
            }
        } else {
            SleepMs(FConnection->TurnaroundDelay());
            t.Info.Reply = srNormalReply;
        }
        SleepMs(FConnection->RefetchDelay());
        if (FTerminated)
            return;
        if ((t.Info.Reply == srNone || t.Info.Reply == srInvalidFrame) && t.Info.Retries < FConnection->MaxRetries())
            continue;
        return;
    }
}

TServerReply TTransactionThread::Classify(TModbusTransaction &t, int count)
{
    if (count == 0)
        return srNone;
    TModbusBuffer &reply = t.ReplyBuffer();
    if (!FConnection->DecodeFrame(FInputBuffer.data(), count, reply))
        return srInvalidFrame;
    const Byte *q = t.QueryBuffer().StartPtr();
    const Byte *r = reply.StartPtr();
    if (!t.Promiscuous && r[0] != q[0])
        return srUnexpectedReply;
    if ((r[1] & 0x7F) != q[1])
        return srUnmatchedReply;
    if (reply.Size() == ModbusFrame::MinReplyFrame(FTransmission) && r[1] > 0x80) {
        t.Info.ExceptionCode = r[2];
        t.Info.Exception = ServerExceptionOf(r[2]);
        return srExceptionReply;
    }
    return srNormalReply;
}

// --- server -------------------------------------------------------------------------------------

void TTransactionThread::ServerExecute()
{
    auto t = std::make_shared<TModbusTransaction>(ModbusFrame::FrameCapacity(FTransmission));
    FRemoteTransaction = t;
    TModbusConnection *c = FConnection;
    int sent = 0; // characters of the last reply, whose echo a 2-wire line brings back
    while (!FTerminated) {
        int r = Receive();
        if (FTerminated)
            break;
        if (sent > 0 && FConnection->EchoQueryBeforeReply())
            r = StripEcho(r, sent, TReplyShape{});
        sent = 0;
        ReportFrame(FInputBuffer.data(), r, false);
        if (FConnection->DecodeFrame(FInputBuffer.data(), r, t->QueryBuffer())) {
            t->Info = TTransactionInfo();
            t->Info.Address = t->QueryBuffer().StartPtr()[0];
            t->ReplyBuffer().SetSize(0);
            if (!CallOnMainThread([c, t] { c->ProcessRemoteTransaction(t.get()); }))
                break;
            if (t->Info.Address != 0) {
                const int q = FConnection->EncodeFrame(t->ReplyBuffer(), FOutputBuffer.data(), FInterimBufferSize);
                ReportFrame(FOutputBuffer.data(), q, true);
                if (!SerialDevice::PurgeInput(FFd))
                    throw EOSError::Last();
                Send(FOutputBuffer.data(), q);
                sent = q;
            }
        } else if (!CallOnMainThread([c] { c->DoInvalidFrameDiscard(); })) {
            break;
        }
    }
}

// --- monitor ------------------------------------------------------------------------------------

void TTransactionThread::MonitorExecute()
{
    TModbusBuffer frame(ModbusFrame::FrameCapacity(FTransmission));
    TModbusConnection *c = FConnection;
    const int check = ModbusFrame::ErrorCheckSize(FTransmission);
    while (!FTerminated) {
        const int r = Receive();
        if (FTerminated)
            break;
        ReportFrame(FInputBuffer.data(), r, false);
        if (!FConnection->DecodeFrame(FInputBuffer.data(), r, frame)) {
            if (!CallOnMainThread([c] { c->DoInvalidFrameDiscard(); }))
                break;
            continue;
        }
        const Byte *p = frame.StartPtr();
        const int dataSize = frame.Size() - 2 - check;
        TFrameData data = dataSize > 0 ? TFrameData(reinterpret_cast<const char *>(p + 2), dataSize) : TFrameData();
        Post([c, address = p[0], command = p[1], data] { c->HandleCapturedFrame(address, command, data); });
    }
}
