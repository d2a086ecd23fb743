/*
 * Answers one decoded Modbus request at a time, taking it from a transaction's query buffer and
 * leaving the finished frame in the reply buffer. ProcessTransaction records the command and the
 * broadcast flag, filters the function code and hands a bounded reader to one read or write
 * method. Those methods keep one order: parse and range-check the fields, ask permission item by
 * item, run the value handlers, then build the reply. Handlers may build an exception reply or
 * detach the connection on the way, so the reply buffer's size and FConnection are looked at again
 * before a normal reply.
 */
#include "modbus/ModbusServer.h"

#include "modbus/RodEvadError.h"

#include <array>

namespace {

const QString KNoActiveTransaction = QStringLiteral("There is no active transaction");
const QString KNoActiveConnection = QStringLiteral("There is no active connection");

// A request field that lies past the end of the request: answered with exception 3.
struct ETruncatedRequest
{
};

} // namespace

// The fields of the request in hand, read strictly inside the request's own bytes.  The decoded
// frame still ends with its error check and the buffer's capacity reaches further, so reading by
// capacity alone would take a short request's check bytes (or stale bytes) for data.
class TModbusServer::TRequest
{
public:
    TRequest(const Byte *data, int end) : FData(data), FEnd(end) {}
    Byte GetByte()
    {
        // Tested before the read, so a throw leaves FPos where it was. With FEnd 6, two words fit
        // at positions 2 and 4, and the next read of either size throws.
        if (FPos + 1 > FEnd)
            throw ETruncatedRequest();
        return FData[FPos++];
    }
    Word GetWord()
    {
        if (FPos + 2 > FEnd)
            throw ETruncatedRequest();
        // The high byte comes first on the wire: 0x01 0x2C gives 0x012C, which is 300.
        const Word w = Word((FData[FPos] << 8) | FData[FPos + 1]);
        FPos += 2;
        return w;
    }
    int Remaining() const { return FEnd - FPos; }

private:
    // Borrowed from the query buffer, so the reader must not outlive the transaction.
    const Byte *FData;
    int FEnd;
    int FPos = 2; // after the address and the function code
};

TModbusServer::TModbusServer(QObject *parent) : QObject(parent)
{
}

TModbusServer::~TModbusServer()
{
    // Unregisters while the object is still whole, so that the connection is not left with a
    // pointer to a destroyed server.
    SetConnection(nullptr);
}

void TModbusServer::SetAddress(Byte value)
{
    // 0 is kept out because ProcessTransaction takes a frame address of 0 for a broadcast. A
    // refused value leaves FAddress as it was.
    if (value < 1 || value > 247)
        throw ERodEvadError(QStringLiteral("Value must be between %1 and %2").arg(1).arg(247));
    FAddress = value;
}

void TModbusServer::SetConnection(TModbusConnection *value)
{
    if (value == FConnection)
        return;
    // The old connection is left before the pointer changes, and FConnection already names the new
    // one when RegisterServer runs. Passing nullptr only detaches.
    if (FConnection)
        FConnection->UnregisterServer(this);
    FConnection = value;
    if (FConnection)
        FConnection->RegisterServer(this);
}

void TModbusServer::ConnectionFreed(TModbusConnection *Connection)
{
    // Only the pointer is dropped, without calling UnregisterServer on a connection that is going
    // away. A later SetConnection(nullptr), such as the destructor's, then finds nothing to do.
    if (Connection == FConnection)
        FConnection = nullptr;
}

void TModbusServer::CheckActiveTransaction() const
{
    if (!FActiveTransaction)
        throw ERodEvadError(KNoActiveTransaction);
}

void TModbusServer::CheckConnected() const
{
    if (!FConnection || !FConnection->Active() || FConnection->Loading())
        throw ERodEvadError(KNoActiveConnection);
}

void TModbusServer::EmitExceptionReply(TServerException Exception)
{
    CheckActiveTransaction();
    BuildExceptionReply(Byte(Exception));
}

void TModbusServer::BuildExceptionReply(Byte Code)
{
    if (!FConnection) // a handler took the server off its connection
        throw ERodEvadError(KNoActiveConnection);
    TModbusBuffer &r = FActiveTransaction->ReplyBuffer();
    // Whatever was already in the buffer is discarded, so the last exception reply built is the
    // one that stands. The error check has to be appended last, after the bytes it covers.
    r.SetSize(0);
    FConnection->EmitHeader(this, r);
    // The high bit marks the reply as an exception: command 3 is answered as 0x83, command 16 as
    // 0x90.
    r.PutByte(Byte(FCommand | 0x80));
    r.PutByte(Code);
    FConnection->EmitErrorCheck(r);
    // The event fires once the reply is complete. It gets the raw code as well, since
    // ServerExceptionOf folds codes outside 1 to 8 into seUnknown.
    DoCommandHandlerException(FCommand, ServerExceptionOf(Code), Code);
}

void TModbusServer::Refuse(Byte Code, bool WriteCommand)
{
    // Code 1 needs its own test because ProcessTransaction rejects a command before working out
    // whether it is a write, and passes false for it.
    if (FBroadcast && (WriteCommand || Code == 1))
        return;
    BuildExceptionReply(Code);
}

TModbusBuffer &TModbusServer::StartNormalReply()
{
    // A value handler may have detached the server since CheckConnected ran. The buffer is not
    // emptied here: callers come only with an empty one, append their fields and must finish with
    // EmitErrorCheck.
    if (!FConnection)
        throw ERodEvadError(KNoActiveConnection);
    TModbusBuffer &r = FActiveTransaction->ReplyBuffer();
    FConnection->EmitHeader(this, r);
    r.PutByte(FCommand);
    return r;
}

void TModbusServer::ProcessTransaction(TModbusTransaction *Transaction)
{
    // Must come first, because the transmission mode is read through FConnection below.
    CheckConnected();
    // Clears FActiveTransaction on every way out, including exceptions from check handlers, so
    // EmitExceptionReply cannot reach a transaction after its processing has ended.
    struct TActiveGuard
    {
        TModbusServer *Server;
        ~TActiveGuard() { Server->FActiveTransaction = nullptr; }
    } guard{this};
    FActiveTransaction = Transaction;
    // Emptied by the connection already; again here because every server of a broadcast works on
    // the same transaction.
    Transaction->ReplyBuffer().SetSize(0);

    const TModbusBuffer &q = Transaction->QueryBuffer();
    // Index just past the last request byte, error check excluded: an 8-byte RTU read request
    // gives 6, and so does its 7-byte ASCII form.
    const int end = q.Size() - ModbusFrame::ErrorCheckSize(FConnection->TransmissionMode());
    if (end < 2)
        return; // no function code: nothing a reply could name
    const Byte *bytes = q.StartPtr();
    FBroadcast = bytes[0] == 0;
    FCommand = bytes[1];

    // Unsupported function codes are refused here, before the application is asked, so the
    // dispatch below needs no default case.
    switch (FCommand) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 15: case 16:
        break;
    default:
        Refuse(1, false);
        return;
    }
    bool accept = false;
    DoAcceptCommand(FCommand, accept);
    if (!accept) {
        Refuse(1, false);
        return;
    }

    TRequest request(bytes, end);
    // Worked out before parsing because the catch below needs it: a truncated broadcast write must
    // stay unanswered.
    const bool write = FCommand == 5 || FCommand == 6 || FCommand == 15 || FCommand == 16;
    try {
        switch (FCommand) {
        case 1: ReadBits(request, true); break;
        case 2: ReadBits(request, false); break;
        case 3: ReadRegisters(request, true); break;
        case 4: ReadRegisters(request, false); break;
        case 5: WriteSingleCoil(request); break;
        case 6: WriteSingleRegister(request); break;
        case 15: WriteMultipleCoils(request); break;
        case 16: WriteMultipleRegisters(request); break;
        }
    } catch (const ETruncatedRequest &) {
        // Each method reads all its fields before it calls an item handler, so a truncated request
        // has stored nothing by the time it lands here.
        Refuse(3, write);
    }
}

// --- reads --------------------------------------------------------------------------------------

void TModbusServer::ReadBits(TRequest &Request, bool Coils)
{
    const Word start = Request.GetWord();
    const Word count = Request.GetWord();
    // 2008 bits pack into 251 bytes. With address, function, byte count and error check that makes
    // 256 bytes in RTU and 255 in ASCII, exactly the frame capacity, so raising the limit would
    // overflow the frame.
    if (count == 0 || count > MaxReadBits)
        return Refuse(3, false);
    // The last item may be 65535 but not beyond: start 65535 with count 1 passes, with count 2 it
    // gets exception 2. This also keeps Word(start + i) from wrapping to 0.
    if (int(start) + int(count) > 65536)
        return Refuse(2, false);
    // Permission for the whole range is settled before any value is fetched; the first refusal
    // ends the request.
    for (int i = 0; i < count; ++i) {
        bool allow = false;
        if (Coils)
            DoCanReadCoil(Word(start + i), allow);
        else
            DoCanReadDiscreteInput(Word(start + i), allow);
        if (!allow)
            return Refuse(2, false);
    }
    // Zero-filled, so bits that are off and the padding of the last byte need no writing.
    std::array<Byte, (MaxReadBits + 7) / 8> packed{};
    try {
        for (int i = 0; i < count; ++i) {
            bool value = false;
            if (Coils)
                DoGetCoilValue(Word(start + i), value);
            else
                DoGetDiscreteInputValue(Word(start + i), value);
            // The first item goes into the lowest bit of the first byte: item 10 sets bit 2 (0x04)
            // of byte 1.
            if (value)
                packed[size_t(i / 8)] |= Byte(1u << (i % 8));
        }
    } catch (...) {
        // BuildExceptionReply empties the buffer first, so code 4 replaces an exception reply the
        // handler may have built before it threw.
        if (!FBroadcast)
            BuildExceptionReply(4);
        return;
    }
    if (FActiveTransaction->ReplyBuffer().Size() != 0)
        return; // a handler chose an exception reply
    const int bytes = (count + 7) / 8;
    TModbusBuffer &r = StartNormalReply();
    r.PutByte(Byte(bytes));
    r.PutBlock(packed.data(), bytes);
    FConnection->EmitErrorCheck(r);
}

void TModbusServer::ReadRegisters(TRequest &Request, bool Holding)
{
    const Word start = Request.GetWord();
    const Word count = Request.GetWord();
    if (count == 0 || count > MaxReadRegisters)
        return Refuse(3, false);
    if (int(start) + int(count) > 65536)
        return Refuse(2, false);
    for (int i = 0; i < count; ++i) {
        bool allow = false;
        if (Holding)
            DoCanReadHoldingRegister(Word(start + i), allow);
        else
            DoCanReadInputRegister(Word(start + i), allow);
        if (!allow)
            return Refuse(2, false);
    }
    // Values are collected here first and framed only after the last handler has returned, so a
    // failure midway leaves no half-built normal reply.
    std::array<Word, MaxReadRegisters> values{};
    try {
        for (int i = 0; i < count; ++i) {
            Word value = 0;
            if (Holding)
                DoGetHoldingRegisterValue(Word(start + i), value);
            else
                DoGetInputRegisterValue(Word(start + i), value);
            values[size_t(i)] = value;
        }
    } catch (...) {
        if (!FBroadcast)
            BuildExceptionReply(4);
        return;
    }
    // ProcessTransaction emptied the buffer, so a size other than 0 means that a handler called
    // EmitExceptionReply.
    if (FActiveTransaction->ReplyBuffer().Size() != 0)
        return;
    TModbusBuffer &r = StartNormalReply();
    // At most 2 * 125 = 250, so the count fits its single byte.
    r.PutByte(Byte(2 * count));
    for (int i = 0; i < count; ++i)
        r.PutWordHiLo(values[size_t(i)]);
    FConnection->EmitErrorCheck(r);
}

// --- writes -------------------------------------------------------------------------------------

// Whether a write check let the item through; otherwise the refusal has been handled.
static bool WriteAllowed(TItemWriteStatus status, const std::function<void(Byte)> &refuse)
{
    if (status == iwsAllowWrite)
        return true;
    // Any status other than iwsAllowWrite and iwsIllegalValue is answered as an illegal address,
    // code 2.
    refuse(status == iwsIllegalValue ? 3 : 2);
    return false;
}

void TModbusServer::WriteSingleCoil(TRequest &Request)
{
    const Word address = Request.GetWord();
    const Word value = Request.GetWord();
    // Only these two words are legal for a coil; 0x0001, for example, gets exception 3 without the
    // application being asked.
    if (value != 0x0000 && value != 0xFF00)
        return Refuse(3, true);
    const bool on = value == 0xFF00;
    TItemWriteStatus status = iwsIllegalAddress;
    DoCanWriteCoil(address, on, status);
    if (!WriteAllowed(status, [this](Byte code) { Refuse(code, true); }))
        return;
    try {
        DoSetCoilValue(address, on);
    } catch (...) {
        if (!FBroadcast)
            BuildExceptionReply(4);
        return;
    }
    // A broadcast write has been carried out by now but gets no reply.
    if (FBroadcast || FActiveTransaction->ReplyBuffer().Size() != 0)
        return;
    TModbusBuffer &r = StartNormalReply();
    r.PutWordHiLo(address);
    r.PutWordHiLo(value);
    FConnection->EmitErrorCheck(r);
}

void TModbusServer::WriteSingleRegister(TRequest &Request)
{
    const Word address = Request.GetWord();
    const Word value = Request.GetWord();
    TItemWriteStatus status = iwsIllegalAddress;
    // The register number and value are not restricted here; the handler judges both, and
    // iwsIllegalValue leads to exception 3.
    DoCanWriteHoldingRegister(address, value, status);
    if (!WriteAllowed(status, [this](Byte code) { Refuse(code, true); }))
        return;
    try {
        DoSetHoldingRegisterValue(address, value);
    } catch (...) {
        if (!FBroadcast)
            BuildExceptionReply(4);
        return;
    }
    if (FBroadcast || FActiveTransaction->ReplyBuffer().Size() != 0)
        return;
    TModbusBuffer &r = StartNormalReply();
    r.PutWordHiLo(address);
    r.PutWordHiLo(value);
    FConnection->EmitErrorCheck(r);
}

// The byte count of a multiple write must be the one its item count needs, and the request must
// end with exactly that many data bytes: anything else is a malformed request (exception 3),
// never data taken from the error check or from beyond the frame.
static bool ByteCountMatches(int byteCount, int needed, int remaining)
{
    return byteCount == needed && remaining == needed;
}

void TModbusServer::WriteMultipleCoils(TRequest &Request)
{
    const Word start = Request.GetWord();
    const Word count = Request.GetWord();
    if (count == 0 || count > MaxWriteCoils)
        return Refuse(3, true);
    if (int(start) + int(count) > 65536)
        return Refuse(2, true);
    const int byteCount = Request.GetByte();
    const int needed = (count + 7) / 8;
    // Remaining() is taken after the byte count was read, so it covers data bytes only. Ten coils
    // need 2: a byte count of 2 with 3 bytes left is refused.
    if (!ByteCountMatches(byteCount, needed, Request.Remaining()))
        return Refuse(3, true);
    std::array<Byte, (MaxWriteCoils + 7) / 8> packed{};
    for (int i = 0; i < needed; ++i)
        packed[size_t(i)] = Request.GetByte();
    // Same bit order as in ReadBits: data bytes 0x05 0x02 turn on items 0, 2 and 9.
    auto bit = [&](int i) { return (packed[size_t(i / 8)] >> (i % 8)) & 1; };
    // All items are checked before the first is stored, so a refusal at any item leaves every coil
    // untouched.
    for (int i = 0; i < count; ++i) {
        TItemWriteStatus status = iwsIllegalAddress;
        DoCanWriteCoil(Word(start + i), bit(i), status);
        if (!WriteAllowed(status, [this](Byte code) { Refuse(code, true); }))
            return;
    }
    try {
        for (int i = 0; i < count; ++i)
            DoSetCoilValue(Word(start + i), bit(i));
    } catch (...) {
        if (!FBroadcast)
            BuildExceptionReply(4);
        return;
    }
    if (FBroadcast || FActiveTransaction->ReplyBuffer().Size() != 0)
        return;
    TModbusBuffer &r = StartNormalReply();
    r.PutWordHiLo(start);
    r.PutWordHiLo(count);
    FConnection->EmitErrorCheck(r);
}

void TModbusServer::WriteMultipleRegisters(TRequest &Request)
{
    const Word start = Request.GetWord();
    const Word count = Request.GetWord();
    if (count == 0 || count > MaxWriteRegisters)
        return Refuse(3, true);
    if (int(start) + int(count) > 65536)
        return Refuse(2, true);
    const int byteCount = Request.GetByte();
    if (!ByteCountMatches(byteCount, 2 * count, Request.Remaining()))
        return Refuse(3, true);
    std::array<Word, MaxWriteRegisters> values{};
    // Cannot run past the request, since ByteCountMatches has established that exactly 2 * count
    // bytes are left.
    for (int i = 0; i < count; ++i)
        values[size_t(i)] = Request.GetWord();
    for (int i = 0; i < count; ++i) {
        TItemWriteStatus status = iwsIllegalAddress;
        DoCanWriteHoldingRegister(Word(start + i), values[size_t(i)], status);
        if (!WriteAllowed(status, [this](Byte code) { Refuse(code, true); }))
            return;
    }
    try {
        for (int i = 0; i < count; ++i)
            DoSetHoldingRegisterValue(Word(start + i), values[size_t(i)]);
    } catch (...) {
        if (!FBroadcast)
            BuildExceptionReply(4);
        return;
    }
    if (FBroadcast || FActiveTransaction->ReplyBuffer().Size() != 0)
        return;
    // The reply repeats only start and count, not the data written.
    TModbusBuffer &r = StartNormalReply();
    r.PutWordHiLo(start);
    r.PutWordHiLo(count);
    FConnection->EmitErrorCheck(r);
}

// --- events -------------------------------------------------------------------------------------

void TModbusServer::DoAcceptCommand(Byte Command, bool &Accept)
{
    // An empty std::function throws when called, hence the test here and in the methods below.
    // Without a handler the caller's initial value stands, which for this one means refusal.
    if (OnAcceptCommand)
        OnAcceptCommand(this, Command, Accept);
}

void TModbusServer::DoCanReadCoil(Word BitAddr, bool &Allow)
{
    if (OnCanReadCoil)
        OnCanReadCoil(this, BitAddr, Allow);
}

void TModbusServer::DoCanReadDiscreteInput(Word BitAddr, bool &Allow)
{
    if (OnCanReadDiscreteInput)
        OnCanReadDiscreteInput(this, BitAddr, Allow);
}

void TModbusServer::DoCanReadHoldingRegister(Word RegAddr, bool &Allow)
{
    if (OnCanReadHoldingRegister)
        OnCanReadHoldingRegister(this, RegAddr, Allow);
}

void TModbusServer::DoCanReadInputRegister(Word RegAddr, bool &Allow)
{
    if (OnCanReadInputRegister)
        OnCanReadInputRegister(this, RegAddr, Allow);
}

void TModbusServer::DoCanWriteCoil(Word BitAddr, bool BitValue, TItemWriteStatus &Status)
{
    // The handler sees the requested value too, so it can refuse the value and not just the
    // address.
    if (OnCanWriteCoil)
        OnCanWriteCoil(this, BitAddr, BitValue, Status);
}

void TModbusServer::DoCanWriteHoldingRegister(Word RegAddr, Word RegValue, TItemWriteStatus &Status)
{
    if (OnCanWriteHoldingRegister)
        OnCanWriteHoldingRegister(this, RegAddr, RegValue, Status);
}

void TModbusServer::DoGetCoilValue(Word BitAddr, bool &BitValue)
{
    if (OnGetCoilValue)
        OnGetCoilValue(this, BitAddr, BitValue);
}

void TModbusServer::DoGetDiscreteInputValue(Word BitAddr, bool &BitValue)
{
    if (OnGetDiscreteInputValue)
        OnGetDiscreteInputValue(this, BitAddr, BitValue);
}

void TModbusServer::DoGetHoldingRegisterValue(Word RegAddr, Word &RegValue)
{
    // RegValue arrives as 0, and that is what the reply carries if the handler leaves it alone.
    if (OnGetHoldingRegisterValue)
        OnGetHoldingRegisterValue(this, RegAddr, RegValue);
}

void TModbusServer::DoGetInputRegisterValue(Word RegAddr, Word &RegValue)
{
    if (OnGetInputRegisterValue)
        OnGetInputRegisterValue(this, RegAddr, RegValue);
}

void TModbusServer::DoSetCoilValue(Word BitAddr, bool BitValue)
{
    // Runs once per coil in ascending address order, for single and multiple writes alike.
    if (OnSetCoilValue)
        OnSetCoilValue(this, BitAddr, BitValue);
}

void TModbusServer::DoSetHoldingRegisterValue(Word RegAddr, Word RegValue)
{
    if (OnSetHoldingRegisterValue)
        OnSetHoldingRegisterValue(this, RegAddr, RegValue);
}

void TModbusServer::DoCommandHandlerException(Byte Command, TServerException Exception, Byte ExceptionCode)
{
    if (OnCommandHandlerException)
        OnCommandHandlerException(this, Command, Exception, ExceptionCode);
}
