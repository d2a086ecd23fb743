// Fuzz target: any bytes as the reply a client gets, for each function the client offers, the
// whole way a reply takes: the client builds and queues its request, the worker sends it on a
// pseudo-terminal, the harness reads it off the far end and answers with the input's bytes, the
// worker ends the reply (at its predicted length or by silence), classifies it, and the client
// parses it on the main thread and fires its events.  Beyond "no crash, no hang": every request
// completes once with a named outcome; srUnexpectedReply is never final; an exception reply is
// exactly station, function | 0x80 and a code; and a normal reply is the frame the function's
// format prescribes, from the station asked, whose values are the ones the event reports (a
// write's reply echoes the request exactly).
//
// Input: byte 0: bit 0 ASCII, bit 1 the harness adds the station and the error check (so
// mutations reach the parser), bit 2 the station comes from the input then, bits 3..7 the
// function; bytes 1..8 the request's parameters; the rest is the reply (the whole frame when bit
// 1 is clear).

#include "fuzz_support.h"
#include "modbus/ModbusBuffer.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusCodec.h"
#include "modbus/ModbusConnection.h"
#include "modbus/RodEvadError.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr Byte Station = 17;

struct TEvent
{
    int Kind = 0; // the function whose event fired
    TTransactionInfo Info;
    Word Start = 0, Count = 0;
    QList<bool> Bits;
    QList<Word> Regs;
    QByteArray Data;
    int Action = -1;
    Word Result = 0;
};

struct TLine
{
    TModbusConnection Conn;
    TModbusClient Client;
    int Master = -1, Slave = -1;
    std::vector<TEvent> Events;
    int Processed = 0;
    TTransactionInfo Last;
    QByteArray Received; // the last frame the worker received, as it came

    explicit TLine(TTransmissionMode mode)
    {
        char name[256] = {};
        termios t{};
        ::cfmakeraw(&t);
        if (::openpty(&Master, &Slave, name, &t, nullptr) != 0)
            std::abort();
        ::fcntl(Master, F_SETFL, ::fcntl(Master, F_GETFL) | O_NONBLOCK);
        Conn.SetPort(QString::fromLocal8Bit(name));
        Conn.SetParity(psNone);
        Conn.SetBaudRate(br115200);
        Conn.SetTransmissionMode(mode);
        Conn.SetReceiveTimeout(40);
        Conn.SetMinimumSilentInterval(0);
        Conn.SetLateReplyGuard(0);
        Conn.SetMaxRetries(1);
        Client.SetConnection(&Conn);
        Client.SetServerAddress(Station);
        Bind();
        Conn.Open();
    }

    void Add(int kind, const TTransactionInfo &info, Word start = 0, Word count = 0)
    {
        TEvent e;
        e.Kind = kind;
        e.Info = info;
        e.Start = start;
        e.Count = count;
        Events.push_back(e);
    }

    void Bind()
    {
        auto bits = [this](int kind) {
            return [this, kind](TModbusClient *, const TTransactionInfo &i, Word s, Word c, const TBitValues &v) {
                Add(kind, i, s, c);
                Events.back().Bits = v;
            };
        };
        auto regs = [this](int kind) {
            return [this, kind](TModbusClient *, const TTransactionInfo &i, Word s, Word c, const TRegValues &v) {
                Add(kind, i, s, c);
                Events.back().Regs = v;
            };
        };
        Client.OnCoilsRead = bits(1);
        Client.OnDiscreteInputsRead = bits(2);
        Client.OnMultipleCoilsWrite = bits(15);
        Client.OnHoldingRegistersRead = regs(3);
        Client.OnInputRegistersRead = regs(4);
        Client.OnMultipleRegistersWrite = regs(16);
        Client.OnSingleCoilWrite = [this](TModbusClient *, const TTransactionInfo &i, Word a, bool v) {
            Add(5, i, a, 1);
            Events.back().Bits = {v};
        };
        Client.OnSingleRegisterWrite = [this](TModbusClient *, const TTransactionInfo &i, Word a, Word v) {
            Add(6, i, a, 1);
            Events.back().Regs = {v};
        };
        Client.OnExceptionStatusRead = [this](TModbusClient *, const TTransactionInfo &i, const TExceptionStatusValues &v) {
            Add(7, i);
            Events.back().Bits = v;
        };
        Client.OnDiagnostics = [this](TModbusClient *, const TTransactionInfo &i, TDiagnosticAction a, Word r) {
            Add(8, i);
            Events.back().Action = int(a);
            Events.back().Result = r;
        };
        Client.OnServerIdentificationReport = [this](TModbusClient *, const TTransactionInfo &i, int n,
                                                     const TServerIdentificationData &d) {
            Add(17, i, 0, Word(n));
            Events.back().Data = d;
        };
        Client.OnFileRecordRead = [this](TModbusClient *, const TTransactionInfo &i, TModbusFileRecordList *) { Add(20, i); };
        Client.OnFileRecordWrite = [this](TModbusClient *, const TTransactionInfo &i, TModbusFileRecordList *) { Add(21, i); };
        Client.OnSingleRegisterMaskWrite = [this](TModbusClient *, const TTransactionInfo &i, Word a, Word andMask,
                                                  Word orMask) {
            Add(22, i, a);
            Events.back().Regs = {andMask, orMask};
        };
        Client.OnMultipleRegistersReadWrite = [this](TModbusClient *, const TTransactionInfo &i, Word rs, Word rc,
                                                     const TRegValues &rv, Word, Word, const TRegValues &) {
            Add(23, i, rs, rc);
            Events.back().Regs = rv;
        };
        Client.OnCustomTransactionComplete = [this](TModbusClient *, TModbusTransaction *t, Byte) { Add(100, t->Info); };
        Conn.OnFrameReceive = [this](TModbusConnection *, const TFrameData &d) { Received = d; };
        Client.OnTransactionProcessed = [this](TModbusClient *, const TTransactionInfo &i, Byte, bool) {
            ++Processed;
            Last = i;
        };
    }
};

TLine &Line(TTransmissionMode mode)
{
    // Never destroyed: the workers keep their lines until the process ends.
    static TLine *rtu = new TLine(tmRTU);
    static TLine *ascii = new TLine(tmASCII);
    return mode == tmRTU ? *rtu : *ascii;
}

// Whether fd has input within ms.  libFuzzer's time-out alarm interrupts system calls: they are
// resumed.
bool Readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    while ((r = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
    }
    return r > 0;
}

// Reads what the worker sent: everything, until the line has been quiet for a moment.
QByteArray ReadRequest(int fd)
{
    QByteArray got;
    if (!Readable(fd, 2000))
        return got;
    for (;;) {
        char buf[600];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (!Readable(fd, 1))
            return got;
    }
}

bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

Word W(const QByteArray &b, int at)
{
    return Word((Byte(b[at]) << 8) | Byte(b[at + 1]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 9)
        return 0;
    FuzzApplication();
    const TTransmissionMode mode = (data[0] & 1) ? tmASCII : tmRTU;
    const bool addCheck = data[0] & 2;
    const bool anyStation = data[0] & 4;
    const int pick = data[0] >> 3; // 0..31
    const Byte *p = data + 1;      // 8 parameter bytes
    const Word a = Word((p[0] << 8) | p[1]), b = Word((p[2] << 8) | p[3]), c = Word((p[4] << 8) | p[5]);
    const QByteArray tail(reinterpret_cast<const char *>(data + 9), qsizetype(size - 9));
    TLine &l = Line(mode);
    l.Events.clear();
    l.Processed = 0;
    l.Received.clear();

    // The request, through the client's own builders.
    int fn = 0;
    Word count = 0;
    TBitValues bitsOut;
    TRegValues regsOut;
    try {
        switch (pick % 16) {
        case 0: fn = 1, count = Word(1 + b % 2000), l.Client.ReadCoils(a, count); break;
        case 1: fn = 2, count = Word(1 + b % 2000), l.Client.ReadDiscreteInputs(a, count); break;
        case 2: fn = 3, count = Word(1 + b % 125), l.Client.ReadHoldingRegisters(a, count); break;
        case 3: fn = 4, count = Word(1 + b % 125), l.Client.ReadInputRegisters(a, count); break;
        case 4: fn = 5, l.Client.WriteSingleCoil(a, b & 1); break;
        case 5: fn = 6, l.Client.WriteSingleRegister(a, b); break;
        case 6: fn = 7, l.Client.ReadExceptionStatus(); break;
        case 7: fn = 8, l.Client.Diagnostics(TDiagnosticAction(b % 15)); break;
        case 8:
            fn = 15, count = Word(1 + b % 64);
            for (int i = 0; i < count; ++i)
                bitsOut << bool((c >> (i % 16)) & 1);
            l.Client.WriteMultipleCoils(a, bitsOut);
            break;
        case 9:
            fn = 16, count = Word(1 + b % 16);
            for (int i = 0; i < count; ++i)
                regsOut << Word(c + 257 * i);
            l.Client.WriteMultipleRegisters(a, regsOut);
            break;
        case 10: fn = 17, l.Client.ReportServerID(); break;
        case 11: {
            fn = 20;
            TModbusFileRecordList list;
            list.Add(Word(1 + a % 4), Word(b % 9000), 1 + c % 8);
            if (p[6] & 1)
                list.Add(Word(1 + p[7] % 4), Word(p[7] * 3), 1 + p[6] % 5);
            l.Client.ReadFileRecord(list);
            break;
        }
        case 12: {
            fn = 21;
            TModbusFileRecordList list;
            TModbusFileRecord *r = list.Add(Word(1 + a % 4), Word(b % 9000), 1 + c % 4);
            for (int i = 0; i < r->RegCount(); ++i)
                r->SetRegValues(i, Word(c * (i + 1)));
            l.Client.WriteFileRecord(list);
            break;
        }
        case 13: fn = 22, l.Client.MaskWriteSingleRegister(a, b, c); break;
        case 14:
            fn = 23, count = Word(1 + b % 125);
            for (int i = 0; i < 1 + p[6] % 8; ++i)
                regsOut << Word(c ^ i);
            l.Client.ReadWriteMultipleRegisters(a, count, Word(c), regsOut);
            break;
        default:
            fn = 100;
            l.Client.InitCustomTransaction(Byte(65 + p[6] % 8), QByteArray(reinterpret_cast<const char *>(p), 4), p[7] & 1);
            break;
        }
    } catch (const ERodEvadError &) {
        // Refused (a range past the last address): nothing may go out.
        FuzzCheck(!Readable(l.Master, 20), "a refused request sends nothing");
        return 0;
    }

    const QByteArray request = ReadRequest(l.Master);
    FuzzCheck(!request.isEmpty(), "the request went out");

    // The reply: as given, or the input's PDU behind the station, with its error check.
    QByteArray reply = tail;
    if (addCheck) {
        QByteArray pdu;
        const int capacity = ModbusFrame::FrameCapacity(mode);
        const int check = ModbusFrame::ErrorCheckSize(mode);
        const Byte station = anyStation && !tail.isEmpty() ? Byte(tail[0]) : Station;
        const QByteArray body = anyStation && !tail.isEmpty() ? tail.mid(1) : tail;
        if (1 + body.size() + check > capacity)
            pdu = QByteArray(1, char(station)) + body.left(capacity - check - 1);
        else
            pdu = QByteArray(1, char(station)) + body;
        TModbusCodec codec(mode, cmClient);
        TModbusBuffer buf(capacity);
        buf.PutBlock(pdu.constData(), int(pdu.size()));
        codec.EmitErrorCheck(buf);
        std::vector<Byte> out(size_t(ModbusFrame::RawFrameBufferSize(mode)) + 8);
        const int n = codec.EncodeFrame(buf, out.data(), int(out.size()));
        reply = QByteArray(reinterpret_cast<const char *>(out.data()), n);
    }
    if (!reply.isEmpty())
        FuzzCheck(WriteAll(l.Master, reply), "the reply is written");

    QElapsedTimer waited;
    waited.start();
    while (l.Processed == 0 && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    FuzzCheck(l.Processed == 1, "the request completes once, in time");
    const TServerReply r = l.Last.Reply;
    FuzzCheck(r == srNone || r == srInvalidFrame || r == srUnmatchedReply || r == srExceptionReply || r == srNormalReply,
              "a named final outcome");
    FuzzCheck(l.Events.size() == 1 && l.Events[0].Kind == fn, "the function's own event, once");
    const TEvent &e = l.Events[0];
    FuzzCheck(e.Info.ID == l.Last.ID && e.Info.Reply == r, "the event carries the outcome");
    if (fn == 100 || (r != srExceptionReply && r != srNormalReply))
        return 0;
    // What the client decoded: the last frame received (a reply ended at its predicted length
    // may be shorter than what was written).
    TModbusCodec codec(mode, cmClient);
    TModbusBuffer decoded(ModbusFrame::FrameCapacity(mode));
    FuzzCheck(codec.DecodeFrame(reinterpret_cast<const Byte *>(l.Received.constData()), int(l.Received.size()), decoded),
              "a reply taken is a frame that decodes");
    const QByteArray pdu(reinterpret_cast<const char *>(decoded.StartPtr()),
                         decoded.Size() - ModbusFrame::ErrorCheckSize(mode));
    if (r == srExceptionReply) {
        FuzzCheck(pdu.size() == 3 && Byte(pdu[0]) == Station && Byte(pdu[1]) == Byte(fn | 0x80), "an exception frame");
        FuzzCheck(e.Info.ExceptionCode == Byte(pdu[2]), "with its code");
        return 0;
    }
    // A normal reply: the frame the function prescribes, from the station asked.
    FuzzCheck(pdu.size() >= 2 && Byte(pdu[0]) == Station && Byte(pdu[1]) == fn, "a normal reply from the station asked");
    switch (fn) {
    case 1:
    case 2: {
        const int bytes = (count + 7) / 8;
        FuzzCheck(pdu.size() == 3 + bytes && Byte(pdu[2]) == bytes, "a bit read's byte count and length");
        FuzzCheck(e.Start == a && e.Count == count && e.Bits.size() == count, "the bits asked");
        for (int i = 0; i < count; ++i)
            FuzzCheck(e.Bits[i] == bool((Byte(pdu[3 + i / 8]) >> (i % 8)) & 1), "the bits served");
        break;
    }
    case 3:
    case 4:
    case 23:
        FuzzCheck(pdu.size() == 3 + 2 * count && Byte(pdu[2]) == 2 * count, "a register read's byte count and length");
        FuzzCheck(e.Start == a && e.Count == count && e.Regs.size() == count, "the registers asked");
        for (int i = 0; i < count; ++i)
            FuzzCheck(e.Regs[i] == W(pdu, 3 + 2 * i), "the registers served");
        break;
    case 5:
        FuzzCheck(pdu.size() == 6 && W(pdu, 2) == a && W(pdu, 4) == ((b & 1) ? 0xFF00 : 0), "a coil write's echo");
        break;
    case 6:
        FuzzCheck(pdu.size() == 6 && W(pdu, 2) == a && W(pdu, 4) == b, "a register write's echo");
        break;
    case 7:
        FuzzCheck(pdu.size() == 3, "an exception status is one byte");
        for (int i = 0; i < 8; ++i)
            FuzzCheck(e.Bits.value(i) == bool((Byte(pdu[2]) >> i) & 1), "the status bits served");
        break;
    case 8:
        FuzzCheck(pdu.size() == 6 && e.Action == int(b % 15), "a diagnostics reply's length and action");
        if (!DiagnosticActionInfo(TDiagnosticAction(e.Action)).Echo)
            FuzzCheck(e.Result == W(pdu, 4), "the diagnostic value served");
        break;
    case 15:
    case 16:
        FuzzCheck(pdu.size() == 6 && W(pdu, 2) == a && W(pdu, 4) == count, "a multiple write's echo");
        FuzzCheck(fn == 15 ? e.Bits == bitsOut : e.Regs == regsOut, "the values written");
        break;
    case 17:
        FuzzCheck(pdu.size() == 3 + Byte(pdu[2]) && e.Count == Byte(pdu[2]) && e.Data == pdu.mid(3),
                  "the identification served, its length as counted");
        break;
    case 22:
        FuzzCheck(pdu.size() == 8 && W(pdu, 2) == a && W(pdu, 4) == b && W(pdu, 6) == c, "a mask write's echo");
        break;
    default:
        break;
    }
    return 0;
}
