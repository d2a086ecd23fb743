/*
 * Connects simulated devices to the Modbus server objects of one connection and shapes what goes
 * back on the wire. AddDevice pairs a device with a server, and the handlers set in Bind answer
 * from that device. A request enters ProcessRemoteTransaction, which plays the station's fault or
 * lets the base class serve it, and the result is journaled. Late replies and echoes are just
 * noted there in two atomics and carried out by DoBeforeFrameSendAsync. Device time runs apart
 * from this: Tick turns elapsed wall time into calls of Advance.
 */
#include "ModbusSimLine.h"

#include <QStringList>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <thread>
#include <unistd.h>

TModbusSimLine::TModbusSimLine(quint32 seed, QObject *parent) : TModbusConnection(parent), FRandom(seed)
{
    SetConnectionMode(cmServer);
    // Connecting does not start the timer. Until StartClock runs, device time moves only through
    // direct calls of Advance.
    connect(&FClock, &QTimer::timeout, this, [this] { Tick(); });
}

TModbusSimLine::~TModbusSimLine()
{
    Close();
    FEntries.clear(); // the servers leave the connection while it still exists
}

// --- devices ------------------------------------------------------------------------------------

TSimDevice *TModbusSimLine::AddDevice(const TDeviceKind &kind, Byte address, const QMap<QString, double> &initial,
                                      QString &error)
{
    // Station 0 is the broadcast address, which ProcessRemoteTransaction handles separately, so no
    // device may take it.
    if (address < 1 || address > 247) {
        error = QStringLiteral("station %1 is outside 1..247").arg(address);
        return nullptr;
    }
    if (Device(address)) {
        error = QStringLiteral("two devices at station %1").arg(address);
        return nullptr;
    }
    TEntry e;
    // The device's seed is drawn from the line's generator, so the same line seed and the same
    // order of additions give each device the same seed again. A device that fails its InitError
    // check has used up a draw too.
    e.Device = std::make_unique<TSimDevice>(kind, address, quint32(FRandom()), initial);
    if (!e.Device->InitError().isEmpty()) {
        error = e.Device->InitError();
        return nullptr;
    }
    e.Server = std::make_unique<TModbusServer>();
    e.Server->SetAddress(address);
    // The handlers are in place before the server joins the connection, so it cannot be asked
    // anything while unbound.
    Bind(*e.Server, *e.Device);
    e.Server->SetConnection(this);
    // The handlers hold a raw pointer to the device. It stays valid when the vector grows, because
    // the entry's unique_ptr moves and the device itself does not.
    FEntries.push_back(std::move(e));
    return FEntries.back().Device.get();
}

TSimDevice *TModbusSimLine::Device(Byte address) const
{
    for (const TEntry &e : FEntries)
        if (e.Device->Address() == address)
            return e.Device.get();
    return nullptr;
}

std::vector<TSimDevice *> TModbusSimLine::Devices() const
{
    std::vector<TSimDevice *> list;
    for (const TEntry &e : FEntries)
        list.push_back(e.Device.get());
    return list;
}

// Works on a copy of the addresses and touches the devices only after every check has passed, so a
// refused call changes nothing. With devices at 10 and 11, the moves 10 to 11 and 11 to 10 give
// the targets 11 and 10, which do not clash, and the two swap.
bool TModbusSimLine::Readdress(const QList<QPair<Byte, Byte>> &moves, QString &error)
{
    std::vector<Byte> target;
    for (const TEntry &e : FEntries)
        target.push_back(e.Device->Address());
    QList<Byte> moved;
    for (const auto &m : moves) {
        if (moved.contains(m.first)) {
            error = QStringLiteral("station %1 is moved twice").arg(m.first);
            return false;
        }
        moved << m.first;
        size_t i = 0;
        // No address has changed yet, so the search finds the device by its station from before
        // the call, whatever the earlier moves in the list say.
        while (i < FEntries.size() && FEntries[i].Device->Address() != m.first)
            ++i;
        if (i == FEntries.size()) {
            error = QStringLiteral("no device at station %1").arg(m.first);
            return false;
        }
        if (m.second < 1 || m.second > 247) {
            error = QStringLiteral("station %1 is outside 1..247").arg(m.second);
            return false;
        }
        target[i] = m.second;
    }
    // The check runs over all devices, moved or not: moving 10 to 12 fails while another device
    // stays at 12.
    for (size_t i = 0; i < target.size(); ++i)
        for (size_t j = i + 1; j < target.size(); ++j)
            if (target[i] == target[j]) {
                error = QStringLiteral("two devices at station %1").arg(target[i]);
                return false;
            }
    for (size_t i = 0; i < target.size(); ++i) {
        // Device and server each keep the address and must change together: Device() looks up by
        // the first, the connection's servers carry the second.
        FEntries[i].Device->SetAddress(target[i]);
        FEntries[i].Server->SetAddress(target[i]);
    }
    return true;
}

// The server's events answer from the device.  A refusal set on the control channel takes
// precedence: 2 and 3 come from the checks (as a device would refuse), 4 from a failing store or
// fetch, any other code from EmitExceptionReply.
void TModbusSimLine::Bind(TModbusServer &server, TSimDevice &device)
{
    TSimDevice *d = &device;
    server.OnAcceptCommand = [](TModbusServer *, Byte, bool &accept) { accept = true; };
    // Shared check of the four read events. Code 2 and items the device lacks clear allow. Codes
    // other than 0, 2 and 4 are sent as an exception while allow stays true, and FEmitted limits
    // that to one exception reply per request, even if several of its items are refused. Code 4
    // passes here and acts when the value is fetched.
    auto canRead = [this, d](TModbusServer *s, TSimTable table, Word a, bool &allow) {
        const int code = d->Refusal(table, a);
        if (code == 2) {
            allow = false;
            return;
        }
        allow = d->CanRead(table, a);
        if (allow && code != 0 && code != 4 && !FEmitted) {
            FEmitted = true;
            s->EmitExceptionReply(TServerException(code));
        }
    };
    server.OnCanReadCoil = [canRead](TModbusServer *s, Word a, bool &allow) { canRead(s, stCoil, a, allow); };
    server.OnCanReadDiscreteInput = [canRead](TModbusServer *s, Word a, bool &allow) { canRead(s, stDiscreteInput, a, allow); };
    server.OnCanReadHoldingRegister = [canRead](TModbusServer *s, Word a, bool &allow) { canRead(s, stHolding, a, allow); };
    server.OnCanReadInputRegister = [canRead](TModbusServer *s, Word a, bool &allow) { canRead(s, stInput, a, allow); };
    // Write counterpart of canRead, with code 3 also answered through the status. After an emitted
    // exception the status still allows the write, so the store handlers may run; FSkipStores is
    // what keeps them from changing the device.
    auto canWrite = [this, d](TModbusServer *s, TSimTable table, Word a, Word v, TItemWriteStatus &status) {
        const int code = d->Refusal(table, a);
        if (code == 2 || code == 3) {
            status = code == 2 ? iwsIllegalAddress : iwsIllegalValue;
            return;
        }
        status = d->CanWrite(table, a, v);
        if (status == iwsAllowWrite && code != 0 && code != 4 && !FEmitted) {
            FEmitted = FSkipStores = true;
            s->EmitExceptionReply(TServerException(code));
        }
    };
    server.OnCanWriteCoil = [canWrite](TModbusServer *s, Word a, bool v, TItemWriteStatus &st) {
        canWrite(s, stCoil, a, v ? 1 : 0, st);
    };
    server.OnCanWriteHoldingRegister = [canWrite](TModbusServer *s, Word a, Word v, TItemWriteStatus &st) {
        canWrite(s, stHolding, a, v, st);
    };
    // Code 4 is raised as an exception from inside the fetch or store handler, ahead of any access
    // to the device, so the item concerned is neither read nor changed.
    auto failing = [d](TSimTable table, Word a) {
        if (d->Refusal(table, a) == 4)
            throw std::runtime_error("device failure");
    };
    server.OnGetCoilValue = [d, failing](TModbusServer *, Word a, bool &v) {
        failing(stCoil, a);
        v = d->Read(stCoil, a) != 0;
    };
    server.OnGetDiscreteInputValue = [d, failing](TModbusServer *, Word a, bool &v) {
        failing(stDiscreteInput, a);
        v = d->Read(stDiscreteInput, a) != 0;
    };
    server.OnGetHoldingRegisterValue = [d, failing](TModbusServer *, Word a, Word &v) {
        failing(stHolding, a);
        v = d->Read(stHolding, a);
    };
    server.OnGetInputRegisterValue = [d, failing](TModbusServer *, Word a, Word &v) {
        failing(stInput, a);
        v = d->Read(stInput, a);
    };
    server.OnSetCoilValue = [this, d, failing](TModbusServer *, Word a, bool v) {
        failing(stCoil, a);
        if (!FSkipStores)
            d->Write(stCoil, a, v ? 1 : 0);
    };
    server.OnSetHoldingRegisterValue = [this, d, failing](TModbusServer *, Word a, Word v) {
        failing(stHolding, a);
        if (!FSkipStores)
            d->Write(stHolding, a, v);
    };
}

// --- device time ----------------------------------------------------------------------------------

void TModbusSimLine::SetFrozen(bool frozen)
{
    FFrozen = frozen;
    // Moves the reference point to now, so the stretch since the last tick is not counted under
    // the new state. Before StartClock the wall clock is not valid and the reference is 0.
    FLastWallNs = FWall.isValid() ? FWall.nsecsElapsed() : 0;
}

// Ignores zero and negative steps, so device time cannot run backwards. It does not look at
// FFrozen, which is how a frozen line can still be stepped by hand.
void TModbusSimLine::Advance(double seconds)
{
    if (seconds <= 0)
        return;
    for (TEntry &e : FEntries)
        e.Device->Advance(seconds);
    FDeviceTime += seconds;
}

void TModbusSimLine::StartClock(int periodMs)
{
    FWall.start();
    FLastWallNs = 0;
    FClock.start(periodMs);
}

void TModbusSimLine::Tick()
{
    // Uses the measured time rather than the timer period, so a late tick loses nothing. At a time
    // scale of 10, 50 ms of wall time advances the devices by 0.5 s.
    const qint64 now = FWall.nsecsElapsed();
    const double wall = double(now - FLastWallNs) / 1e9;
    // Updated while frozen as well; otherwise the first tick after unfreezing would add the whole
    // pause in one jump.
    FLastWallNs = now;
    if (!FFrozen)
        Advance(wall * FTimeScale);
}

// --- requests -----------------------------------------------------------------------------------

static Word W(const Byte *p)
{
    // High byte first, as Modbus sends its words: 0x0D 0x01 gives 3329.
    return Word((p[0] << 8) | p[1]);
}

// Formats from the raw bytes and checks the length before each access, so short or odd frames end
// up as "malformed" with their data in hex. f[0] is the station, f[1] the function, and n leaves
// out the error check.
QString TModbusSimLine::DescribeRequest(const Byte *f, int n)
{
    if (n < 2)
        return QStringLiteral("(no function)");
    const Byte fn = f[1];
    const QString data = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(f + 2), n - 2).toHex().toUpper());
    auto malformed = [&](const char *name) { return QStringLiteral("%1 (malformed: %2)").arg(QLatin1String(name), data); };
    switch (fn) {
    case 1: case 2: case 3: case 4: {
        static const char *names[] = {"read-coils", "read-inputs", "read-holding", "read-input-registers"};
        static const char *tables[] = {"co", "di", "hr", "ir"};
        // Six bytes are station, function, start and count. The bytes 0C 03 00 20 00 01 become
        // "read-holding hr:32x1".
        if (n < 6)
            return malformed(names[fn - 1]);
        return QStringLiteral("%1 %2:%3x%4").arg(QLatin1String(names[fn - 1]), QLatin1String(tables[fn - 1])).arg(W(f + 2)).arg(W(f + 4));
    }
    case 5:
        if (n < 6)
            return malformed("write-coil");
        // The protocol knows two coil values, 0x0000 and 0xFF00. Anything else is shown in hex as
        // it was sent.
        if (W(f + 4) != 0 && W(f + 4) != 0xFF00)
            return QStringLiteral("write-coil co:%1=0x%2").arg(W(f + 2)).arg(W(f + 4), 4, 16, QLatin1Char('0'));
        return QStringLiteral("write-coil co:%1=%2").arg(W(f + 2)).arg(W(f + 4) ? 1 : 0);
    case 6:
        if (n < 6)
            return malformed("write-register");
        return QStringLiteral("write-register hr:%1=%2").arg(W(f + 2)).arg(W(f + 4));
    case 15:
    case 16: {
        const char *name = fn == 15 ? "write-coils" : "write-registers";
        if (n < 7)
            return malformed(name);
        const int start = W(f + 2), count = W(f + 4), bytes = f[6];
        // Coils are packed eight to a byte, registers take two bytes each: 10 coils need (10 + 7)
        // / 8 = 2 bytes, so n must be 9. As the byte count is a single byte, this match also
        // bounds the loop below.
        const int needed = fn == 15 ? (count + 7) / 8 : 2 * count;
        if (bytes != needed || n != 7 + bytes)
            return malformed(name);
        QStringList values;
        // Coils are packed from the lowest bit up, so coil 9 of the request is bit 1 of f[8].
        for (int i = 0; i < count; ++i)
            values << (fn == 15 ? QString::number((f[7 + i / 8] >> (i % 8)) & 1) : QString::number(W(f + 7 + 2 * i)));
        return QStringLiteral("%1 %2:%3x%4=%5")
            .arg(QLatin1String(name), QLatin1String(fn == 15 ? "co" : "hr"))
            .arg(start)
            .arg(count)
            .arg(values.join(QLatin1Char(',')));
    }
    default:
        return QStringLiteral("function-%1 %2").arg(fn).arg(data.isEmpty() ? QStringLiteral("(no data)") : data);
    }
}

// Reads the result back from the reply buffer, so it has to run after the base class has served
// the request and before a fault alters the reply.
QString TModbusSimLine::Outcome(const TModbusTransaction &t) const
{
    const TModbusBuffer &r = t.ReplyBuffer();
    const int check = ModbusFrame::ErrorCheckSize(TransmissionMode());
    const int n = r.Size() - check;
    if (r.Size() == 0 || n < 2)
        return QStringLiteral("no reply");
    const Byte *p = r.StartPtr();
    // An exception reply is the function code with its top bit set, followed by the exception
    // code.
    if (p[1] & 0x80)
        return QStringLiteral("exception %1").arg(n >= 3 ? p[2] : 0);
    const Byte fn = p[1];
    if (fn >= 1 && fn <= 4 && n >= 3) {
        const Byte *q = t.QueryBuffer().StartPtr();
        // The item count comes from the query, because a reply carries just a byte count: 10 and
        // 16 coils both come back in 2 bytes.
        const int count = W(q + 4);
        QStringList values;
        for (int i = 0; i < count; ++i)
            values << (fn <= 2 ? QString::number((p[3 + i / 8] >> (i % 8)) & 1) : QString::number(W(p + 3 + 2 * i)));
        return QStringLiteral("normal ") + values.join(QLatin1Char(','));
    }
    return QStringLiteral("normal");
}

void TModbusSimLine::Journal(const QString &text)
{
    if (OnJournal)
        OnJournal(text);
}

void TModbusSimLine::ProcessRemoteTransaction(TModbusTransaction *T)
{
    // These flags latch while one request is served and must be cleared for the next, or a single
    // refusal would suppress later exceptions and stores.
    FEmitted = FSkipStores = false;
    FPendingDelayMs = 0;
    FPendingEcho = false;
    const TModbusBuffer &q = T->QueryBuffer();
    const int check = ModbusFrame::ErrorCheckSize(TransmissionMode());
    const QString what = DescribeRequest(q.StartPtr(), q.Size() - check);
    const Byte station = T->Info.Address;

    // A broadcast goes to the base class once and counts as a request for every device. Faults are
    // not played on it.
    if (station == 0) {
        TModbusConnection::ProcessRemoteTransaction(T);
        QStringList stations;
        for (TEntry &e : FEntries) {
            ++e.Device->Requests;
            e.Device->LastRequest = QStringLiteral("REQ 0 %1 -> broadcast").arg(what);
            stations << QString::number(e.Device->Address());
        }
        Journal(QStringLiteral("REQ 0 %1 -> broadcast (stations %2)").arg(what, stations.join(QLatin1Char(','))));
        return;
    }
    TSimDevice *d = Device(station);
    if (!d) {
        Journal(QStringLiteral("REQ %1 %2 -> no device").arg(station).arg(what));
        return;
    }
    ++d->Requests;
    const TSimFault fault = d->Fault;
    // A random number is drawn only when a fault is set with a share below 1. With a share of
    // 0.25, draws from 0 up to 0.25 hit, about one request in four.
    const bool faulty = fault.Kind != sfNone &&
                        (fault.Probability >= 1.0 || std::uniform_real_distribution<double>(0.0, 1.0)(FRandom) < fault.Probability);
    QString outcome;
    // The base class is not called, so the request stores nothing and no reply is built.
    if (faulty && fault.Kind == sfSilent) {
        outcome = QStringLiteral("fault silent");
    } else if (faulty && fault.Kind == sfException) {
        // The device refuses without looking at the request: nothing is stored.
        TModbusBuffer &r = T->ReplyBuffer();
        r.SetSize(0);
        EmitHeader(Byte(station), r);
        r.PutByte(Byte(q.StartPtr()[1] | 0x80));
        r.PutByte(Byte(fault.Argument));
        // The error check covers the bytes before it, so it goes in last. Function 3 is refused as
        // 0x83.
        EmitErrorCheck(r);
        outcome = QStringLiteral("fault exception %1").arg(fault.Argument);
    } else {
        // The remaining faults spoil only the reply: the request is served first, so its writes
        // are stored even if the client cannot use the answer.
        TModbusConnection::ProcessRemoteTransaction(T);
        outcome = Outcome(*T);
        TModbusBuffer &r = T->ReplyBuffer();
        if (faulty && r.Size() > 0) {
            switch (fault.Kind) {
            case sfBadCrc:
                // Flipping some bits of the last byte is sure to change it, so the error check no
                // longer matches the frame.
                r.StartPtr()[r.Size() - 1] ^= 0x5A;
                outcome += QStringLiteral(", fault bad-crc");
                break;
            case sfWrongAddress: {
                // Without an argument the next station is used, wrapping at the top: 12 gives 13
                // and 247 gives 1.
                const Byte other = fault.Argument ? Byte(fault.Argument) : Byte(station % 247 + 1);
                // The old check is cut off and computed anew over the changed address, so the
                // address is the one thing wrong with the frame. The seek puts the new check at
                // the end.
                r.SetSize(r.Size() - check);
                r.StartPtr()[0] = other;
                r.Seek(smBufEnd);
                EmitErrorCheck(r);
                outcome += QStringLiteral(", fault wrong-address %1").arg(other);
                break;
            }
            case sfLate:
                // Only noted here; the sleep happens on the worker thread, so the main thread goes
                // on meanwhile.
                FPendingDelayMs = fault.Argument;
                outcome += QStringLiteral(", fault late %1 ms").arg(fault.Argument);
                break;
            case sfEcho:
                FPendingEcho = true;
                outcome += QStringLiteral(", fault echo");
                break;
            default:
                break;
            }
        }
    }
    d->LastRequest = QStringLiteral("REQ %1 %2 -> %3").arg(station).arg(what, outcome);
    Journal(d->LastRequest);
}

// --- worker thread ------------------------------------------------------------------------------

void TModbusSimLine::DoPreprocessIncomingFrame(Byte *Buffer, int Capacity, int &DataSize)
{
    TModbusConnection::DoPreprocessIncomingFrame(Buffer, Capacity, DataSize);
    // Copied after the base call, so the echo uses the data and size that call left behind.
    if (DataSize > 0)
        FLastQuery.assign(Buffer, Buffer + DataSize);
}

void TModbusSimLine::DoBeforeFrameSendAsync()
{
    TModbusConnection::DoBeforeFrameSendAsync();
    // The exchange reads and clears in one step, so a delay applies to one reply.
    const int delay = FPendingDelayMs.exchange(0);
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (FPendingEcho.exchange(false) && FEchoHandle >= 0) {
        // The query comes back first, as on a line that echoes, and the reply right after it.
        size_t done = 0;
        // A write may take only part of the query. When the descriptor is full, poll waits up to
        // 100 ms for room before the next try; an interrupted write is repeated, and other errors
        // give up the echo.
        while (done < FLastQuery.size()) {
            const ssize_t n = ::write(FEchoHandle, FLastQuery.data() + done, FLastQuery.size() - done);
            if (n > 0) {
                done += size_t(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p{FEchoHandle, POLLOUT, 0};
                ::poll(&p, 1, 100);
            } else if (n < 0 && errno != EINTR) {
                break;
            }
        }
    }
}
