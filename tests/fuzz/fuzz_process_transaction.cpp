// Fuzz target: any decoded request through a server-mode connection's dispatch to two servers,
// in RTU and ASCII, with handlers that allow, refuse, raise and choose exception replies as the
// input says.  Beyond "no crash, no hang", the reply is checked against the request: its
// station, function, error check and size; a normal reply to a write only when the request was
// whole and consistent; stored values taken from the request's own bytes; no reply to a
// broadcast write; nothing at all for a station nobody serves.
//
// Input: byte 0 picks the transmission mode (bit 0), whether the error check is added by the
// harness (bit 1, so mutations reach the server instead of failing the check) and the handler
// behaviour (bits 2..7); byte 1 moves the refusal window; the rest is the frame.

#include "modbus/ModbusConnection.h"
#include "modbus/ModbusServer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

struct TSetCall
{
    Word Address;
    Word Value;
};

struct TFixture
{
    TModbusConnection Conn;
    TModbusServer Servers[2];
    int Master = -1;
    int Slave = -1;

    // Per-input behaviour.
    Byte Behaviour = 0;
    Byte Window = 0;
    std::vector<TSetCall> Sets;

    explicit TFixture(TTransmissionMode mode)
    {
        char name[256] = {};
        termios t{};
        ::cfmakeraw(&t);
        if (::openpty(&Master, &Slave, name, &t, nullptr) != 0)
            std::abort();
        Conn.SetPort(QString::fromLocal8Bit(name));
        Conn.SetParity(psNone);
        Conn.SetConnectionMode(cmServer);
        Conn.SetTransmissionMode(mode);
        Conn.SetReceiveTimeout(0xFFFFFFFFu); // the worker waits on a line nobody writes to
        Servers[0].SetAddress(1);
        Servers[1].SetAddress(2);
        for (TModbusServer &s : Servers) {
            s.SetConnection(&Conn);
            Bind(s);
        }
        Conn.Open();
    }

    bool InWindow(Word a) const { return Byte(a) >= Window || (Behaviour & 0x04); }

    void Bind(TModbusServer &s)
    {
        s.OnAcceptCommand = [this](TModbusServer *, Byte c, bool &accept) { accept = !((Behaviour & 0x08) && c == 3); };
        auto canRead = [this](TModbusServer *, Word a, bool &allow) { allow = InWindow(a); };
        s.OnCanReadCoil = s.OnCanReadDiscreteInput = canRead;
        s.OnCanReadHoldingRegister = s.OnCanReadInputRegister = canRead;
        s.OnCanWriteCoil = [this](TModbusServer *, Word a, bool, TItemWriteStatus &st) {
            st = InWindow(a) ? iwsAllowWrite : (Behaviour & 0x10) ? iwsIllegalValue : iwsIllegalAddress;
        };
        s.OnCanWriteHoldingRegister = [this](TModbusServer *, Word a, Word v, TItemWriteStatus &st) {
            st = !InWindow(a) ? iwsIllegalAddress : (v == 0xFFFF && (Behaviour & 0x10)) ? iwsIllegalValue : iwsAllowWrite;
        };
        auto getBit = [this](TModbusServer *srv, Word a, bool &v) {
            v = (a * 7) & 1;
            if ((Behaviour & 0x20) && Byte(a) == Window)
                throw 1;
            if ((Behaviour & 0x40) && Byte(a) == Window)
                srv->EmitExceptionReply(seServerBusy);
        };
        auto getReg = [this](TModbusServer *srv, Word a, Word &v) {
            v = Word(a * 31);
            if ((Behaviour & 0x20) && Byte(a) == Window)
                throw 1;
            if ((Behaviour & 0x40) && Byte(a) == Window)
                srv->EmitExceptionReply(seServerBusy);
        };
        s.OnGetCoilValue = s.OnGetDiscreteInputValue = getBit;
        s.OnGetHoldingRegisterValue = s.OnGetInputRegisterValue = getReg;
        s.OnSetCoilValue = [this](TModbusServer *, Word a, bool v) {
            Sets.push_back({a, Word(v)});
            if ((Behaviour & 0x80) && Byte(a) == Window)
                throw 2;
        };
        s.OnSetHoldingRegisterValue = [this](TModbusServer *, Word a, Word v) {
            Sets.push_back({a, v});
            if ((Behaviour & 0x80) && Byte(a) == Window)
                throw 2;
        };
    }
};

TFixture &Fixture(TTransmissionMode mode)
{
    // Never destroyed: the workers keep waiting until the process ends.
    static TFixture *rtu = new TFixture(tmRTU);
    static TFixture *ascii = new TFixture(tmASCII);
    return mode == tmRTU ? *rtu : *ascii;
}

Word W(const Byte *p) { return Word((p[0] << 8) | p[1]); }

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const TTransmissionMode mode = (data[0] & 1) ? tmASCII : tmRTU;
    const bool addCheck = data[0] & 2;
    TFixture &f = Fixture(mode);
    f.Behaviour = data[0];
    f.Window = data[1];
    f.Sets.clear();
    const Byte *frame = data + 2;
    const int n = int(size - 2);
    const int check = ModbusFrame::ErrorCheckSize(mode);
    const int capacity = ModbusFrame::FrameCapacity(mode);

    // What the worker would have decoded.
    TModbusTransaction t(capacity);
    std::vector<Byte> wire(size_t(ModbusFrame::RawFrameBufferSize(mode)) + 8);
    int chars;
    if (addCheck) {
        if (n + check > capacity)
            return 0;
        TModbusBuffer b(capacity);
        b.PutBlock(frame, n);
        f.Conn.EmitErrorCheck(b);
        chars = f.Conn.EncodeFrame(b, wire.data(), int(wire.size()));
    } else {
        if (n > ModbusFrame::RawFrameBufferSize(mode))
            return 0;
        std::memcpy(wire.data(), frame, size_t(n));
        chars = n;
    }
    if (!f.Conn.DecodeFrame(wire.data(), chars, t.QueryBuffer()))
        return 0;
    const TModbusBuffer &q = t.QueryBuffer();
    const Byte *req = q.StartPtr();
    const int len = q.Size() - check; // address + PDU
    t.Info.Address = req[0];
    t.ReplyBuffer().SetSize(0);

    try {
        f.Conn.ProcessRemoteTransaction(&t);
    } catch (...) {
        std::abort(); // these handlers never raise from a check, so nothing may escape
    }

    const TModbusBuffer &r = t.ReplyBuffer();
    const Byte station = req[0];
    const Byte fn = len >= 2 ? req[1] : 0;
    const bool write = fn == 5 || fn == 6 || fn == 15 || fn == 16;
    if (station != 1 && station != 2) {
        if (station != 0)
            Check(r.Size() == 0 && f.Sets.empty());
        if (station == 0 && write)
            Check(r.Size() == 0);
        return 0;
    }
    if (len < 2) {
        Check(r.Size() == 0);
        return 0;
    }
    Check(r.Size() > 0);
    const Byte *rep = r.StartPtr();
    const int rlen = r.Size() - check;
    Check(rlen >= 3 && rep[0] == station);
    if (mode == tmRTU)
        Check(ModbusCRC16(rep, rlen) == Word(rep[rlen] | (rep[rlen + 1] << 8)));
    else
        Check(ModbusLRC8(rep, rlen) == rep[rlen]);
    if (rep[1] == Byte(fn | 0x80)) {
        Check(rlen == 3);
        // Nothing is stored by a request that fails its own checks before storing.
        if (rep[2] == 1 || rep[2] == 2 || rep[2] == 3)
            Check(f.Sets.empty());
        return 0;
    }
    Check(rep[1] == fn);
    switch (fn) {
    case 1: case 2: case 3: case 4: {
        Check(len >= 6);
        const int count = W(req + 4);
        const int bytes = fn <= 2 ? (count + 7) / 8 : 2 * count;
        Check(count >= 1 && rep[2] == bytes && rlen == 3 + bytes);
        break;
    }
    case 5: case 6:
        Check(len >= 6 && rlen == 6 && std::memcmp(rep + 2, req + 2, 4) == 0);
        Check(f.Sets.size() == 1 && f.Sets[0].Address == W(req + 2));
        Check(f.Sets[0].Value == (fn == 6 ? W(req + 4) : Word(W(req + 4) == 0xFF00)));
        break;
    case 15: case 16: {
        // The mend: a normal reply only for a whole and consistent request.
        Check(len >= 7);
        const int count = W(req + 4);
        const int bytes = fn == 15 ? (count + 7) / 8 : 2 * count;
        Check(req[6] == bytes && len == 7 + bytes);
        Check(rlen == 6 && std::memcmp(rep + 2, req + 2, 4) == 0);
        Check(int(f.Sets.size()) == count);
        for (int i = 0; i < count; ++i) {
            const Word v = fn == 16 ? W(req + 7 + 2 * i) : Word((req[7 + i / 8] >> (i % 8)) & 1);
            Check(f.Sets[size_t(i)].Address == Word(W(req + 2) + i) && f.Sets[size_t(i)].Value == v);
        }
        break;
    }
    default:
        Check(false); // unsupported functions are never answered normally
    }
    return 0;
}
