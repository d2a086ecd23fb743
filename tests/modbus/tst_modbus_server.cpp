// The server: every supported command and its exception replies, the order in which handlers
// are asked, absorbed and propagated handler exceptions, broadcasts, short and inconsistent
// requests, and the whole path through the connection's worker on a pseudo-terminal.

#include "PtyPeer.h"
#include "TestSupport.h"
#include "modbus/ModbusConnection.h"
#include "modbus/ModbusServer.h"
#include "modbus/RodEvadError.h"

#include <QtTest>

#include <array>
#include <memory>
#include <mutex>
#include <tuple>

// Feeds Modbus requests to a server object and compares the replies, the stored values and the
// handler calls with what is expected. A bank of known values answers the server's handlers and
// logs much of what it is asked, while a line helper frames a request, decodes it into a
// transaction, runs it and strips the reply's verified error check. Most tests call the server or
// the connection's dispatch directly on the test's own thread; the last one sends real frames over
// a pseudo-terminal. A server has to be attached to a connection, and the connection opened,
// before it can process anything.
template <typename Fn> static QString ErrorOf(Fn fn)
{
    // Exception and its descendants become text, while anything else thrown by fn leaves this
    // function and fails the calling test. A call that does not throw gives "no error", so a
    // missing exception shows up as a mismatch.
    try {
        fn();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

// A station with 200 items in each table and a hole at 150..159 (answered with exception 2).
// Every handler call is logged, so tests see which items were asked and in which order.
struct TBank
{
    TModbusServer Server;
    std::array<bool, 200> Coils{}, Inputs{};
    std::array<Word, 200> Holding{}, InputRegs{};
    QStringList Log;
    QList<std::tuple<int, int, int>> Exceptions; // command, TServerException, code
    // The default of -1 never matches, because SetCalls counts up from 0.
    int ThrowOnSet = -1;                          // index of the Set call that raises
    // Counts the raising call too, and runs on from one request to the next. A test that wants
    // another failure at a given index has to set it back to 0 first.
    int SetCalls = 0;

    // Also the bounds check for the arrays: the value handlers index them unchecked and rely on
    // the matching check handler having refused addresses from 200 up. A read of 199 and 200 is
    // thus stopped at 200, before a value is fetched.
    static bool Exists(Word a) { return a < 200 && (a < 150 || a >= 160); }

    // The handlers capture this, so a bank must stay at the address where it was built; a copy's
    // handlers would still work on the original's arrays and log.
    explicit TBank(Byte address = 1)
    {
        Server.SetAddress(address);
        for (int i = 0; i < 200; ++i) {
            // The four tables hold different patterns, so a reply from the wrong table or shifted
            // by one address does not match. Coils 0, 3, 6 and 9 are on, so coils 0 to 9 read as
            // 49 02: bits 0, 3 and 6 make 1 + 8 + 64 = 0x49, and coil 9 is bit 1 of the second
            // byte.
            Coils[size_t(i)] = i % 3 == 0;
            Inputs[size_t(i)] = i % 2 == 1;
            Holding[size_t(i)] = Word(1000 + i);
            InputRegs[size_t(i)] = Word(2000 + i);
        }
        // Accepts even functions the server does not implement, so exception 1 for those comes
        // from the server itself and not from a refusal here.
        Server.OnAcceptCommand = [](TModbusServer *, Byte, bool &accept) { accept = true; };
        Server.OnCanReadCoil = [this](TModbusServer *, Word a, bool &allow) {
            Log << QStringLiteral("can-read-co %1").arg(a);
            allow = Exists(a);
        };
        // Not logged, like the input register check and the coil, discrete input and input
        // register getters. Tests that compare the whole log therefore use holding registers.
        Server.OnCanReadDiscreteInput = [this](TModbusServer *, Word a, bool &allow) { allow = Exists(a); };
        Server.OnCanReadHoldingRegister = [this](TModbusServer *, Word a, bool &allow) {
            Log << QStringLiteral("can-read-hr %1").arg(a);
            allow = Exists(a);
        };
        Server.OnCanReadInputRegister = [this](TModbusServer *, Word a, bool &allow) { allow = Exists(a); };
        Server.OnCanWriteCoil = [this](TModbusServer *, Word a, bool v, TItemWriteStatus &s) {
            Log << QStringLiteral("can-write-co %1=%2").arg(a).arg(int(v));
            s = Exists(a) ? iwsAllowWrite : iwsIllegalAddress;
        };
        Server.OnCanWriteHoldingRegister = [this](TModbusServer *, Word a, Word v, TItemWriteStatus &s) {
            Log << QStringLiteral("can-write-hr %1=%2").arg(a).arg(v);
            // The address is judged before the value, so 0xDEAD written into the hole is an
            // illegal address. At an existing address it gives exception 3 for a well-formed
            // request, which the server cannot refuse on its own.
            s = !Exists(a) ? iwsIllegalAddress : v == 0xDEAD ? iwsIllegalValue : iwsAllowWrite;
        };
        Server.OnGetCoilValue = [this](TModbusServer *, Word a, bool &v) { v = Coils[a]; };
        Server.OnGetDiscreteInputValue = [this](TModbusServer *, Word a, bool &v) { v = Inputs[a]; };
        Server.OnGetHoldingRegisterValue = [this](TModbusServer *, Word a, Word &v) {
            Log << QStringLiteral("get-hr %1").arg(a);
            v = Holding[a];
        };
        Server.OnGetInputRegisterValue = [this](TModbusServer *, Word a, Word &v) { v = InputRegs[a]; };
        Server.OnSetCoilValue = [this](TModbusServer *, Word a, bool v) {
            // The test comes before the log entry and the store, so a raising call leaves neither
            // behind. This handler throws a standard exception and the register one an
            // ERodEvadError, which covers two types the server has to absorb.
            if (SetCalls++ == ThrowOnSet)
                throw std::runtime_error("store failed");
            Log << QStringLiteral("set-co %1=%2").arg(a).arg(int(v));
            Coils[a] = v;
        };
        Server.OnSetHoldingRegisterValue = [this](TModbusServer *, Word a, Word v) {
            if (SetCalls++ == ThrowOnSet)
                throw ERodEvadError(QStringLiteral("store failed"));
            Log << QStringLiteral("set-hr %1=%2").arg(a).arg(v);
            Holding[a] = v;
        };
        Server.OnCommandHandlerException = [this](TModbusServer *, Byte c, TServerException e, Byte code) {
            Exceptions.append({c, int(e), code});
        };
    }
};

// An active server-mode connection on a pseudo-terminal that nobody writes to: requests are
// handed to the servers directly, as the worker would hand them over.
struct TServerLine
{
    // Declared before Conn, so the pseudo-terminal exists when the constructor asks for its path
    // and is still there while the connection is being destroyed.
    TPtyPeer Peer;
    TModbusConnection Conn;

    // The large default suits the tests in which nothing arrives on the line; throughTheLine,
    // which relies on the worker, passes 300 instead.
    explicit TServerLine(TTransmissionMode mode = tmRTU, std::uint32_t receiveTimeout = 3600000)
    {
        Conn.SetPort(Peer.Path());
        Conn.SetParity(psNone);
        Conn.SetConnectionMode(cmServer);
        Conn.SetTransmissionMode(mode);
        Conn.SetMinimumSilentInterval(10);
        Conn.SetReceiveTimeout(receiveTimeout);
    }

    QByteArray Wire(const QByteArray &frame) const
    {
        return Conn.TransmissionMode() == tmRTU ? WithCrc(frame) : AsciiFrame(frame);
    }

    // Decodes the request (address + PDU) into a fresh transaction and runs fn on it; returns
    // the reply without its error check, after checking that the check is right.
    QByteArray Run(const QByteArray &frame, const std::function<void(TModbusTransaction *)> &fn)
    {
        TModbusTransaction t(ModbusFrame::FrameCapacity(Conn.TransmissionMode()));
        const QByteArray wire = Wire(frame);
        // A request that does not decode is a mistake in the test itself, so the program is
        // aborted. The QtTest macros cannot be used here, since they return without a value.
        if (!Conn.DecodeFrame(reinterpret_cast<const Byte *>(wire.constData()), int(wire.size()), t.QueryBuffer()))
            qFatal("the test's request does not decode");
        // DecodeFrame is handed only the query buffer, so the station address is filled in here; 0
        // marks a broadcast.
        t.Info.Address = Byte(frame.at(0));
        // Starting from an empty reply makes an empty result mean that fn built no reply at all.
        t.ReplyBuffer().SetSize(0);
        fn(&t);
        const QByteArray reply = t.ReplyBuffer().ToByteArray();
        if (reply.isEmpty())
            return reply;
        // The reply buffer holds raw bytes in both modes. In RTU the body is followed by a
        // two-byte CRC, in ASCII by a single LRC byte and not yet by the hex characters of the
        // wire.
        const int check = ModbusFrame::ErrorCheckSize(Conn.TransmissionMode());
        const QByteArray body = reply.left(reply.size() - check);
        const bool checkRight =
            Conn.TransmissionMode() == tmRTU
                ? WithCrc(body) == reply
                : Byte(reply.back()) == ModbusLRC8(reinterpret_cast<const Byte *>(body.constData()), int(body.size()));
        // The marker text cannot equal an expected reply, so a wrong check fails the caller's
        // comparison and the whole reply appears in the message.
        if (!checkRight)
            return QByteArrayLiteral("bad check: ") + reply.toHex();
        return body;
    }
    // Goes straight to the given server, without the connection choosing servers by station
    // address.
    QByteArray Process(TModbusServer &s, const QByteArray &frame)
    {
        return Run(frame, [&](TModbusTransaction *t) { s.ProcessTransaction(t); });
    }
    // Lets the connection pick the servers, so the address matters here: 0 reaches all attached
    // ones, and an address nobody has gives an empty reply.
    QByteArray Dispatch(const QByteArray &frame)
    {
        return Run(frame, [&](TModbusTransaction *t) { Conn.ProcessRemoteTransaction(t); });
    }
};

// Each test that sends requests builds its own line and server, so stored values, logs and
// counters do not carry over between tests or data rows.
class TestModbusServer : public QObject
{
    Q_OBJECT
private slots:
    void properties()
    {
        TModbusServer s;
        QCOMPARE(s.Address(), Byte(1));
        QCOMPARE(s.Connection(), nullptr);
        QCOMPARE(ErrorOf([&] { s.SetAddress(0); }), QStringLiteral("Value must be between 1 and 247"));
        QCOMPARE(ErrorOf([&] { s.SetAddress(248); }), QStringLiteral("Value must be between 1 and 247"));
        // A refused address leaves the previous one in place.
        QCOMPARE(s.Address(), Byte(1));
        s.SetAddress(247);
        QCOMPARE(s.Address(), Byte(247));
        QCOMPARE(ErrorOf([&] { s.EmitExceptionReply(seServerBusy); }), QStringLiteral("There is no active transaction"));
        QCOMPARE(ErrorOf([&] { s.CheckActiveTransaction(); }), QStringLiteral("There is no active transaction"));

        // Connection: nil, inactive and loading are all "no active connection".
        TModbusTransaction t(256);
        // The server has no connection yet, and that is reported before the empty transaction is
        // looked at.
        QCOMPARE(ErrorOf([&] { s.ProcessTransaction(&t); }), QStringLiteral("There is no active connection"));
        auto conn = std::make_unique<TModbusConnection>();
        s.SetConnection(conn.get());
        QCOMPARE(conn->ServerCount(), 1);
        QCOMPARE(ErrorOf([&] { s.CheckConnected(); }), QStringLiteral("There is no active connection"));
        conn->BeginLoading();
        QCOMPARE(ErrorOf([&] { s.CheckConnected(); }), QStringLiteral("There is no active connection"));
        conn->EndLoading();

        // Moving to another connection leaves the first; freeing the connection drops it.
        TModbusConnection other;
        s.SetConnection(&other);
        QCOMPARE(conn->ServerCount(), 0);
        QCOMPARE(other.ServerCount(), 1);
        s.SetConnection(conn.get());
        // Destroying the connection while the server is attached must clear the server's pointer,
        // which would dangle otherwise.
        conn.reset();
        QCOMPARE(s.Connection(), nullptr);
        QCOMPARE(other.ServerCount(), 0);
        {
            // The opposite case: a server destroyed while attached has to take itself off the
            // connection's list, or the connection would keep a pointer to a dead object.
            TModbusServer gone;
            gone.SetConnection(&other);
            QCOMPARE(other.ServerCount(), 1);
        }
        QCOMPARE(other.ServerCount(), 0);
    }

    // Requests to station 1 (address + PDU, hex) and the reply expected (without its check).
    void requests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("stored"); // Set calls in order

        // A null rep stands for the one reply too long to write out; requests() then checks its
        // size, its header and its last value. Leaving out stored asserts that the request stores
        // nothing.
        auto row = [](const char *name, const char *req, const char *rep, QStringList stored = {}) {
            QTest::newRow(name) << Hex(req) << Hex(rep) << stored;
        };
        // Reads: bits packed least significant first, registers high byte first.
        row("read coils", "01 01 0000 000A", "01 01 02 49 02");
        // Inputs 1 to 9 with the odd ones on: addresses 1, 3, 5 and 7 are bits 0, 2, 4 and 6,
        // which makes 0x55, and address 9 is bit 0 of the second byte.
        row("read discrete inputs", "01 02 0001 0009", "01 02 02 55 01");
        row("read holding", "01 03 0002 0003", "01 03 06 03EA 03EB 03EC");
        row("read input registers", "01 04 0063 0001", "01 04 02 0833");
        row("read 125 registers is the most", "01 03 0000 007D", nullptr);
        row("read 126 registers", "01 03 0000 007E", "01 83 03");
        // The count is judged before the addresses: 0 to 2008 also runs through the hole, which
        // alone would give exception 2, yet the answer is 3.
        row("read 2009 bits", "01 01 0000 07D9", "01 81 03");
        row("read count 0", "01 04 0000 0000", "01 84 03");
        // Starts at 65500 and asks for 100 items, so it would end at 65599, past the last 16-bit
        // address.
        row("read beyond 65536", "01 03 FFDC 0064", "01 83 02");
        // Covers 148 to 151. The first two exist, but a read is answered in full or not at all.
        row("read into the hole", "01 03 0094 0004", "01 83 02");
        row("read past the last item", "01 02 00C7 0002", "01 82 02");
        // Writes echo the request (single) or give start and count (multiple).
        row("write coil on", "01 05 0007 FF00", "01 05 0007 FF00", {"set-co 7=1"});
        row("write coil off", "01 05 0006 0000", "01 05 0006 0000", {"set-co 6=0"});
        // Only FF00 and 0000 are valid coil values; anything else is exception 3, even at an
        // address that exists.
        row("write coil 0x1234", "01 05 0007 1234", "01 85 03");
        row("write coil in the hole", "01 05 0096 FF00", "01 85 02");
        row("write register", "01 06 0004 BEEF", "01 06 0004 BEEF", {"set-hr 4=48879"});
        row("write register refused value", "01 06 0004 DEAD", "01 86 03");
        row("write register in the hole", "01 06 0097 0001", "01 86 02");
        // Ten coils from address 8, least significant bit first: 0xA5 gives 1 0 1 0 0 1 0 1 for
        // coils 8 to 15, and the low two bits of 0x02 give 0 and 1 for coils 16 and 17.
        row("write coils", "01 0F 0008 000A 02 A5 02", "01 0F 0008 000A",
            {"set-co 8=1", "set-co 9=0", "set-co 10=1", "set-co 11=0", "set-co 12=0", "set-co 13=1", "set-co 14=0",
             "set-co 15=1", "set-co 16=0", "set-co 17=1"});
        row("write registers", "01 10 0001 0002 04 000A 0102", "01 10 0001 0002", {"set-hr 1=10", "set-hr 2=258"});
        // Register 149 exists and 150 does not. The empty stored list shows that 149 is not
        // written either, because every item is checked before the first is stored.
        row("write registers crossing the hole", "01 10 0095 0002 04 0001 0002", "01 90 02");
        row("write registers, third value refused", "01 10 0000 0003 06 0001 0002 DEAD", "01 90 03");
        row("write 124 registers", "01 10 0000 007C F8", "01 90 03");
        row("write 1977 coils", "01 0F 0000 07B9 F8", "01 8F 03");
        row("write coils count 0", "01 0F 0000 0000 00", "01 8F 03");
        // The start address is valid in itself, but 65535 plus 2 items passes 65536.
        row("write registers beyond 65536", "01 10 FFFF 0002 04 0001 0002", "01 90 02");
        // Unsupported functions.
        row("diagnostics", "01 08 0000 1234", "01 88 01");
        row("report server id", "01 11", "01 91 01");
        row("function 0x2B", "01 2B 0E 01 00", "01 AB 01");
        // Short and inconsistent requests: exception 3, nothing read past the request, nothing stored.
        row("read with a short count field", "01 03 0000 00", "01 83 03");
        row("read with no fields", "01 04", "01 84 03");
        row("write coil without its value", "01 05 0007", "01 85 03");
        row("write register without its value", "01 06 0004 BE", "01 86 03");
        // Two registers need four bytes. The data here agree with the byte count of 2 but not with
        // the register count, so comparing the byte count with the data alone would let this
        // through.
        row("write registers, byte count too small", "01 10 0001 0002 02 000A", "01 90 03");
        row("write registers, byte count too large", "01 10 0001 0002 06 000A 0102 0304", "01 90 03");
        row("write registers, two bytes short", "01 10 0001 0002 04 000A", "01 90 03");
        // The two counts agree, but two more bytes follow the data. The length has to match
        // exactly, not just suffice.
        row("write registers, bytes beyond the count", "01 10 0001 0001 02 000A 0102", "01 90 03");
        row("write registers without a byte count", "01 10 0001 0002", "01 90 03");
        // Ten coils fit in two bytes, so a byte count of 3 is refused although three data bytes
        // are present.
        row("write coils, byte count too large", "01 0F 0008 000A 03 A5 02 00", "01 8F 03");
        row("write coils, one byte short", "01 0F 0008 000A 02 A5", "01 8F 03");
    }
    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, stored);
        TServerLine line;
        TBank bank;
        bank.Server.SetConnection(&line.Conn);
        line.Conn.Open();
        const QByteArray got = line.Process(bank.Server, request);
        if (reply.isEmpty()) { // the largest read: just its size and values
            // Three header bytes (address, function, byte count) and 125 registers of two bytes;
            // 250 is the FA in the header.
            QCOMPARE(got.size(), 3 + 250);
            QCOMPARE(got.mid(0, 3), Hex("01 03 FA"));
            // The last register, number 124, holds 1000 + 124 = 1124 = 0x0464.
            QCOMPARE(got.mid(3 + 2 * 124, 2), Hex("0464"));
        } else {
            QCOMPARE(got.toHex(' '), reply.toHex(' '));
        }
        // The log also holds the check and get calls, so the stores are filtered out, still in
        // call order.
        QStringList sets;
        for (const QString &l : bank.Log)
            if (l.startsWith(QLatin1String("set-")))
                sets << l;
        QCOMPARE(sets, stored);
        // Exactly one OnCommandHandlerException per exception reply, with its code.
        if (!reply.isEmpty() && (Byte(reply.at(1)) & 0x80)) {
            // The high bit of the function byte marks an exception reply. The event must have
            // reported the function code as requested, without that bit, and the enum value that
            // belongs to the code sent.
            QCOMPARE(bank.Exceptions.size(), 1);
            QCOMPARE(std::get<0>(bank.Exceptions[0]), int(Byte(request.at(1))));
            QCOMPARE(std::get<2>(bank.Exceptions[0]), int(Byte(reply.at(2))));
            QCOMPARE(std::get<1>(bank.Exceptions[0]), int(ServerExceptionOf(Byte(reply.at(2)))));
        } else {
            QCOMPARE(bank.Exceptions.size(), 0);
        }
    }

    // The same checks in ASCII, whose error check is one byte.
    void asciiRequests()
    {
        // Station 17 is 0x11 in the requests. The short requests matter here because a length
        // check that assumed RTU's two check bytes would be off by one.
        TServerLine line(tmASCII);
        TBank bank(17);
        bank.Server.SetConnection(&line.Conn);
        line.Conn.Open();
        QCOMPARE(line.Process(bank.Server, Hex("11 03 0000 0002")).toHex(' '), Hex("11 03 04 03E8 03E9").toHex(' '));
        QCOMPARE(line.Process(bank.Server, Hex("11 10 0001 0002 04 000A")).toHex(' '), Hex("11 90 03").toHex(' '));
        QCOMPARE(line.Process(bank.Server, Hex("11 03 0000")).toHex(' '), Hex("11 83 03").toHex(' '));
        QCOMPARE(line.Process(bank.Server, Hex("11 10 0001 0001 02 0007")).toHex(' '), Hex("11 10 0001 0001").toHex(' '));
        QCOMPARE(bank.Holding[1], Word(7));
    }

    void noHandlers()
    {
        TServerLine line;
        TModbusServer s;
        s.SetConnection(&line.Conn);
        int exceptions = 0;
        s.OnCommandHandlerException = [&](TModbusServer *, Byte, TServerException, Byte) { ++exceptions; };
        line.Conn.Open();
        // One well-formed request for each supported function, so exception 1 can only come from
        // the missing accept handler.
        const char *requests[] = {"01 01 0000 0001", "01 02 0000 0001", "01 03 0000 0001", "01 04 0000 0001",
                                  "01 05 0000 FF00", "01 06 0000 0001", "01 0F 0000 0001 01 01",
                                  "01 10 0000 0001 02 0001"};
        for (const char *r : requests) {
            const QByteArray q = Hex(r);
            // Builds the expected reply from the request: same address, function code with the
            // high bit set, exception code 1.
            QCOMPARE(line.Process(s, q).toHex(' '), (q.left(1) + char(Byte(q.at(1)) | 0x80) + char(1)).toHex(' '));
        }
        QCOMPARE(exceptions, 8);
        // Commands accepted, but every check refuses and every value reads zero.
        s.OnAcceptCommand = [](TModbusServer *, Byte, bool &a) { a = true; };
        // With no check handler assigned an item counts as refused, which gives exception 2 for
        // reads and writes alike.
        QCOMPARE(line.Process(s, Hex("01 03 0000 0001")).toHex(' '), Hex("01 83 02").toHex(' '));
        QCOMPARE(line.Process(s, Hex("01 02 0000 0001")).toHex(' '), Hex("01 82 02").toHex(' '));
        QCOMPARE(line.Process(s, Hex("01 06 0000 0001")).toHex(' '), Hex("01 86 02").toHex(' '));
        // Once the check allows the items, the missing value handler leaves each register at 0
        // instead of causing an exception.
        s.OnCanReadHoldingRegister = [](TModbusServer *, Word, bool &a) { a = true; };
        QCOMPARE(line.Process(s, Hex("01 03 0000 0002")).toHex(' '), Hex("01 03 04 0000 0000").toHex(' '));
        // A command the handler refuses is exception 1 too.
        s.OnAcceptCommand = [](TModbusServer *, Byte c, bool &a) { a = c != 3; };
        QCOMPARE(line.Process(s, Hex("01 03 0000 0001")).toHex(' '), Hex("01 83 01").toHex(' '));
    }

    // Checks are asked in ascending order up to the first refusal; no value is fetched or stored
    // after a refusal.
    void handlerOrder()
    {
        TServerLine line;
        TBank bank;
        bank.Server.SetConnection(&line.Conn);
        line.Conn.Open();
        // Asks for 147 to 151. Address 150 is the first in the hole, so 151 is never asked and no
        // value is fetched.
        QCOMPARE(line.Process(bank.Server, Hex("01 03 0093 0005")).toHex(' '), Hex("01 83 02").toHex(' '));
        QCOMPARE(bank.Log, QStringList({"can-read-hr 147", "can-read-hr 148", "can-read-hr 149", "can-read-hr 150"}));
        bank.Log.clear();
        QCOMPARE(line.Process(bank.Server, Hex("01 03 0005 0003")).size(), 3 + 6);
        // All three checks come before the first fetch; the two are not interleaved item by item.
        QCOMPARE(bank.Log, QStringList({"can-read-hr 5", "can-read-hr 6", "can-read-hr 7", "get-hr 5", "get-hr 6",
                                        "get-hr 7"}));
        bank.Log.clear();
        QCOMPARE(line.Process(bank.Server, Hex("01 10 0000 0003 06 0001 0002 DEAD")).toHex(' '), Hex("01 90 03").toHex(' '));
        QCOMPARE(bank.Log, QStringList({"can-write-hr 0=1", "can-write-hr 1=2", "can-write-hr 2=57005"}));
        QCOMPARE(bank.Holding[0], Word(1000));
        bank.Log.clear();
        // A write coil with a bad value is refused before any check is asked.
        QCOMPARE(line.Process(bank.Server, Hex("01 05 0007 1234")).toHex(' '), Hex("01 85 03").toHex(' '));
        QVERIFY(bank.Log.isEmpty());
    }

    // Exceptions of value handlers are answered with exception 4 and go no further.
    void valueHandlerFailures()
    {
        TServerLine line;
        TBank bank;
        bank.Server.SetConnection(&line.Conn);
        line.Conn.Open();
        bank.ThrowOnSet = 1; // the second of three
        QCOMPARE(line.Process(bank.Server, Hex("01 10 000A 0003 06 0001 0002 0003")).toHex(' '), Hex("01 90 04").toHex(' '));
        // The store made before the failure stays: there is no rollback. Register 10 has its new
        // value, 11 raised before storing and 12 was never reached, hence two Set calls.
        QCOMPARE(bank.Holding[10], Word(1));
        QCOMPARE(bank.Holding[11], Word(1011));
        QCOMPARE(bank.Holding[12], Word(1012));
        QCOMPARE(bank.SetCalls, 2);
        bank.SetCalls = 0;
        bank.ThrowOnSet = 0;
        QCOMPARE(line.Process(bank.Server, Hex("01 05 0001 FF00")).toHex(' '), Hex("01 85 04").toHex(' '));
        // The failed coil write moved the counter to 1; back at 0, the next Set call raises again.
        bank.SetCalls = 0;
        QCOMPARE(line.Process(bank.Server, Hex("01 06 0001 0005")).toHex(' '), Hex("01 86 04").toHex(' '));
        bank.Server.OnGetDiscreteInputValue = [](TModbusServer *, Word a, bool &) {
            if (a == 3)
                throw 42; // not even an exception object
        };
        QCOMPARE(line.Process(bank.Server, Hex("01 02 0000 0008")).toHex(' '), Hex("01 82 04").toHex(' '));
        // One event for each of the four failed requests above.
        QCOMPARE(bank.Exceptions.size(), 4);
        // A broadcast read whose value handler fails builds no exception reply.
        QCOMPARE(line.Process(bank.Server, Hex("00 02 0000 0008")), QByteArray());
        QCOMPARE(bank.Exceptions.size(), 4);
    }

    // Exceptions of check handlers and of OnCommandHandlerException are not absorbed.
    void checkHandlerFailures_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("handler");
        QTest::newRow("accept") << Hex("01 03 0000 0001") << "accept";
        QTest::newRow("can read") << Hex("01 03 0000 0001") << "can-read";
        QTest::newRow("can write") << Hex("01 06 0000 0001") << "can-write";
        // Function 8 is not supported, so the server answers with an exception reply, and that is
        // what calls the raising event handler.
        QTest::newRow("exception event") << Hex("01 08 0000 0000") << "exception-event";
    }
    void checkHandlerFailures()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, handler);
        TServerLine line;
        TBank bank;
        auto fail = [] { throw ERodEvadError(QStringLiteral("handler failed")); };
        if (handler == QLatin1String("accept"))
            bank.Server.OnAcceptCommand = [&](TModbusServer *, Byte, bool &) { fail(); };
        else if (handler == QLatin1String("can-read"))
            bank.Server.OnCanReadHoldingRegister = [&](TModbusServer *, Word, bool &) { fail(); };
        else if (handler == QLatin1String("can-write"))
            bank.Server.OnCanWriteHoldingRegister = [&](TModbusServer *, Word, Word, TItemWriteStatus &) { fail(); };
        else
            bank.Server.OnCommandHandlerException = [&](TModbusServer *, Byte, TServerException, Byte) { fail(); };
        bank.Server.SetConnection(&line.Conn);
        line.Conn.Open();
        QCOMPARE(ErrorOf([&] { line.Process(bank.Server, request); }), QStringLiteral("handler failed"));
        // Processing is over: no transaction is active any more.
        QCOMPARE(ErrorOf([&] { bank.Server.EmitExceptionReply(seServerBusy); }), QStringLiteral("There is no active transaction"));
    }

    // A handler decides the answer with EmitExceptionReply; no normal reply follows.
    void emitExceptionReply()
    {
        TServerLine line;
        TBank bank;
        bank.Server.SetConnection(&line.Conn);
        line.Conn.Open();
        // Register 0 is fetched normally and register 1 triggers the reply. The values gathered so
        // far must not appear in it, although the handler also sets v.
        bank.Server.OnGetHoldingRegisterValue = [&](TModbusServer *s, Word a, Word &v) {
            v = a;
            if (a == 1)
                s->EmitExceptionReply(seServerBusy);
        };
        QCOMPARE(line.Process(bank.Server, Hex("01 03 0000 0003")).toHex(' '), Hex("01 83 06").toHex(' '));
        bank.Server.OnSetCoilValue = [&](TModbusServer *s, Word, bool) { s->EmitExceptionReply(seAcknowledge); };
        QCOMPARE(line.Process(bank.Server, Hex("01 05 0000 FF00")).toHex(' '), Hex("01 85 05").toHex(' '));
        // Accepting the command does not override the reply already emitted: function 4 is
        // answered with 7 and no register data.
        bank.Server.OnAcceptCommand = [&](TModbusServer *s, Byte, bool &a) {
            a = true;
            s->EmitExceptionReply(seNegativeAcknowledge);
        };
        QCOMPARE(line.Process(bank.Server, Hex("01 04 0000 0001")).toHex(' '), Hex("01 84 07").toHex(' '));
        // The whole list is compared, so each emitted reply must raise the event exactly once, in
        // request order.
        QCOMPARE(bank.Exceptions,
                 (QList<std::tuple<int, int, int>>{{3, int(seServerBusy), 6}, {5, int(seAcknowledge), 5},
                                                    {4, int(seNegativeAcknowledge), 7}}));
    }

    // A broadcast is processed by every attached server, in the order of attachment, and no
    // server builds a reply to a write or an exception 1.
    void broadcast()
    {
        TServerLine line;
        TBank a(1), b(2);
        a.Server.SetConnection(&line.Conn);
        b.Server.SetConnection(&line.Conn);
        line.Conn.Open();
        QCOMPARE(line.Dispatch(Hex("00 06 0003 1234")), QByteArray());
        QCOMPARE(a.Holding[3], Word(0x1234));
        QCOMPARE(b.Holding[3], Word(0x1234));
        QCOMPARE(line.Dispatch(Hex("00 0F 0000 0003 01 07")), QByteArray());
        QCOMPARE(line.Dispatch(Hex("00 10 0005 0002 04 0001 0002")), QByteArray());
        QCOMPARE(line.Dispatch(Hex("00 05 0002 FF00")), QByteArray());
        for (TBank *s : {&a, &b}) {
            // Coil 0 is on from the start, being a multiple of three, so it is coils 1 and 2 that
            // show the broadcast writes arrived.
            QCOMPARE(s->Coils[0], true);
            QCOMPARE(s->Coils[1], true);
            QCOMPARE(s->Coils[2], true);
            QCOMPARE(s->Holding[5], Word(1));
            QCOMPARE(s->Holding[6], Word(2));
        }
        // Refusals of a broadcast write: nothing built, nothing stored, no exception event.
        QCOMPARE(line.Dispatch(Hex("00 06 0096 0001")), QByteArray());
        // Two registers with a byte count of 2: an addressed server would answer exception 3,
        // while a broadcast is dropped silently.
        QCOMPARE(line.Dispatch(Hex("00 10 0000 0002 02 0001")), QByteArray());
        QCOMPARE(line.Dispatch(Hex("00 08 0000 0000")), QByteArray());
        QCOMPARE(a.Exceptions.size() + b.Exceptions.size(), 0);
        QCOMPARE(a.Holding[0], Word(1000));
        QCOMPARE(b.Holding[0], Word(1000));
        // An addressed request reaches only its own station.
        QCOMPARE(line.Dispatch(Hex("02 06 0004 0009")).toHex(' '), Hex("02 06 0004 0009").toHex(' '));
        QCOMPARE(a.Holding[4], Word(1004));
        QCOMPARE(b.Holding[4], Word(9));
        // No attached server has station 7, so nobody answers.
        QCOMPARE(line.Dispatch(Hex("07 06 0004 0009")), QByteArray());
    }

    // The whole path: requests from the line, replies on the line, a broadcast answered by
    // nobody, and a failing check handler that ends the worker.
    void throughTheLine()
    {
        TServerLine line(tmRTU, 300);
        TBank a(1), b(2);
        a.Server.SetConnection(&line.Conn);
        b.Server.SetConnection(&line.Conn);
        QStringList fatal;
        line.Conn.OnFatalThreadException = [&](TModbusConnection *, const std::exception &e) {
            fatal << QString::fromUtf8(e.what());
        };
        line.Conn.Open();
        QList<QByteArray> replies;
        // Guards replies, which the peer's callback fills while the test reads it. count() holds
        // the lock just for its reading, so waiting does not block the callback.
        std::mutex lock;
        line.Peer.Start([&](const QByteArray &f) {
            std::lock_guard<std::mutex> g(lock);
            replies.append(f);
            // An empty action list: the peer records the frame and sends nothing in return.
            return QList<TPeerAction>();
        });
        auto count = [&] {
            std::lock_guard<std::mutex> g(lock);
            return replies.size();
        };
        line.Peer.Write(WithCrc(Hex("02 10 0000 0002 04 0011 0022")));
        QVERIFY(WaitFor([&] { return count() == 1; }));
        line.Peer.Write(WithCrc(Hex("02 03 0000 0002")));
        QVERIFY(WaitFor([&] { return count() == 2; }));
        line.Peer.Write(WithCrc(Hex("00 05 0001 FF00")));
        // A broadcast brings no reply to wait for, so its effect is awaited instead. Coil 1 starts
        // off in both banks, which makes the change visible.
        QVERIFY(WaitFor([&] { return a.Coils[1] && b.Coils[1]; }));
        line.Peer.Write(WithCrc(Hex("01 2B 0E 01 00")));
        QVERIFY(WaitFor([&] { return count() == 3; }));
        // Gives a stray reply to the broadcast time to arrive before the count is checked to be
        // exactly three.
        QTest::qWait(100);
        {
            std::lock_guard<std::mutex> g(lock);
            QCOMPARE(replies.size(), 3); // nothing for the broadcast
            QCOMPARE(replies[0].toHex(' '), WithCrc(Hex("02 10 0000 0002")).toHex(' '));
            QCOMPARE(replies[1].toHex(' '), WithCrc(Hex("02 03 04 0011 0022")).toHex(' '));
            QCOMPARE(replies[2].toHex(' '), WithCrc(Hex("01 AB 01")).toHex(' '));
        }
        a.Server.OnCanReadCoil = [](TModbusServer *, Word, bool &) { throw ERodEvadError(QStringLiteral("check failed")); };
        line.Peer.Write(WithCrc(Hex("01 01 0000 0001")));
        // The exception leaves the check handler, is not turned into a reply and ends the worker,
        // after which the connection is no longer active.
        QVERIFY(WaitFor([&] { return !line.Conn.Active(); }));
        QCOMPARE(fatal, QStringList{QStringLiteral("check failed")});
        // The peer belongs to line, which is destroyed after replies and lock, so its callback has
        // to be stopped while they still exist.
        line.Peer.Stop();
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestModbusServer)
#include "tst_modbus_server.moc"
