/*
 * Builds Modbus requests, queues them on a connection, and turns the finished transactions into
 * typed events. A client method checks the connection and its arguments, then Request wraps the
 * function's fields in header and error check and hands the transaction over. When the transaction
 * is done it comes back through DoneTransaction, where ParseReply compares the reply with the
 * request and fires the event for its function code; custom transactions skip that parsing. The
 * connection's own write methods build broadcasts with the same helpers but have no client behind
 * them, so no event here follows from them. Both sides rely on one frame layout: address at index
 * 0, function code at index 1, fields from index 2.
 */
#include "modbus/ModbusClient.h"

#include "modbus/RodEvadError.h"

// --- diagnostics --------------------------------------------------------------------------------

static const TDiagnosticActionInfo KDiagnostics[] = {
    {0x00, 0xA537, true},  // daReturnQueryData
    {0x01, 0x0000, true},  // daRestartCommsOption
    {0x01, 0xFF00, true},  // daRestartCommsOptionAndClearEventLog
    {0x02, 0x0000, false}, // daReturnDiagnosticRegister
    {0x04, 0x0000, false}, // daForceListenOnlyMode
    {0x0A, 0x0000, true},  // daClearCountersAndDiagnosticRegister
    {0x0B, 0x0000, false}, // daReturnBusMessageCount
    {0x0C, 0x0000, false}, // daReturnBusCommErrorCount
    {0x0D, 0x0000, false}, // daReturnBusExceptionErrorCount
    {0x0E, 0x0000, false}, // daReturnServerMessageCount
    {0x0F, 0x0000, false}, // daReturnServerNoReplyCount
    {0x10, 0x0000, false}, // daReturnServerNegativeAcknowledgeCount
    {0x11, 0x0000, false}, // daReturnServerBusyCount
    {0x12, 0x0000, false}, // daReturnBusCharacterOverrunCount
    {0x14, 0x0000, true},  // daClearOverrunCounterAndFlag
};

// Indexed by the enumerator like KDiagnostics, so both tables and TDiagnosticAction must keep the
// same order and length.
static const char *const KDiagnosticNames[] = {
    "daReturnQueryData", "daRestartCommsOption", "daRestartCommsOptionAndClearEventLog",
    "daReturnDiagnosticRegister", "daForceListenOnlyMode", "daClearCountersAndDiagnosticRegister",
    "daReturnBusMessageCount", "daReturnBusCommErrorCount", "daReturnBusExceptionErrorCount",
    "daReturnServerMessageCount", "daReturnServerNoReplyCount", "daReturnServerNegativeAcknowledgeCount",
    "daReturnServerBusyCount", "daReturnBusCharacterOverrunCount", "daClearOverrunCounterAndFlag",
};

const TDiagnosticActionInfo &DiagnosticActionInfo(TDiagnosticAction Action)
{
    // The action is the table index and is not range-checked, so it must be one of the
    // enumerators.
    return KDiagnostics[Action];
}

const char *DiagnosticActionName(TDiagnosticAction Action)
{
    return KDiagnosticNames[Action];
}

// The action a request was built from: the first with its sub-function, except that
// sub-function 1 with data 0xFF00 also clears the event log.
static TDiagnosticAction DiagnosticActionOf(Word subFunction, Word data)
{
    // Tested before the search because two entries share sub-function 1: the loop would stop at
    // the earlier one, daRestartCommsOption, and the 0xFF00 variant would be reported under the
    // wrong name.
    if (subFunction == 0x01 && data == 0xFF00)
        return daRestartCommsOptionAndClearEventLog;
    for (int i = 0; i <= int(daClearOverrunCounterAndFlag); ++i)
        if (KDiagnostics[i].SubFunction == subFunction)
            return TDiagnosticAction(i);
    // Not reached for requests made by Diagnostics, since their sub-function comes from the same
    // table.
    throw ERodEvadError(QStringLiteral("Diagnostic action was not recognized"));
}

// --- file records -------------------------------------------------------------------------------

TModbusFileRecord::TModbusFileRecord(Word AFileID, Word AStartReg, int ARegCount) : FFileID(AFileID)
{
    // Sets both the start and the size; an invalid range throws here, and the record does not come
    // into being.
    AdjustRange(AStartReg, ARegCount);
}

// Moves or resizes the record within register numbers 0 to 9999. Values stay at their index, not
// at their register number: going from start 10, count 3 to start 11, count 2 leaves the value
// that belonged to register 10 at index 0, where it now stands for register 11.
void TModbusFileRecord::AdjustRange(Word AStartReg, int ARegCount)
{
    // Both checks come before any change, so a call that throws leaves the record as it was.
    if (ARegCount < 0)
        throw ERodEvadError(QStringLiteral("Value must be between %1 and %2").arg(0).arg(10000 - int(AStartReg)));
    // The last register is start + count - 1: start 9990 with count 10 ends at 9999 and passes,
    // count 11 ends at 10000 and throws. A count of 0 is accepted.
    if (int(AStartReg) + ARegCount - 1 > 9999)
        throw ERodEvadError(QStringLiteral("Starting register index is invalid (%1)").arg(AStartReg));
    FRegValues.resize(ARegCount); // new entries are 0
    FStartReg = AStartReg;
}

// Index counts from the start of the record, not from register 0; with a count of 0 no index
// passes.
void TModbusFileRecord::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= RegCount())
        throw ERodEvadError(QStringLiteral("Register index is invalid (%1)").arg(Index));
}

Word TModbusFileRecord::RegValues(int Index) const
{
    CheckIndex(Index);
    return FRegValues.at(Index);
}

void TModbusFileRecord::SetRegValues(int Index, Word Value)
{
    CheckIndex(Index);
    FRegValues[Index] = Value;
}

// The list owns the record. The returned pointer stays good while the record is in the list, even
// when the list grows, because the vector holds pointers and the records themselves do not move.
TModbusFileRecord *TModbusFileRecordList::Add(Word AFileID, Word AStartReg, int ARegCount)
{
    FList.push_back(std::make_unique<TModbusFileRecord>(AFileID, AStartReg, ARegCount));
    return FList.back().get();
}

TModbusFileRecord *TModbusFileRecordList::Add(Word AFileID, Word AStartReg, const TRegValues &ARegValues)
{
    // The record is filled before it joins the list, so an invalid range throws with the list
    // unchanged.
    auto record = std::make_unique<TModbusFileRecord>(AFileID, AStartReg, int(ARegValues.size()));
    for (int i = 0; i < ARegValues.size(); ++i)
        record->SetRegValues(i, ARegValues.at(i));
    FList.push_back(std::move(record));
    return FList.back().get();
}

// Destroys the record and moves the later ones down by one index. Index is not checked here and
// must be within the list.
void TModbusFileRecordList::Delete(int Index)
{
    FList.erase(FList.begin() + Index);
}

// Finds the record by its address, not its contents, and destroys it, so the caller's pointer
// dangles after a hit. Returns the index it had, or -1 when it is not in this list.
int TModbusFileRecordList::Remove(TModbusFileRecord *FileRecord)
{
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i].get() == FileRecord) {
            FList.erase(FList.begin() + long(i));
            return int(i);
        }
    return -1;
}

// --- request building, shared with the connection's broadcast writes -----------------------------

static const QString KBitCount = QStringLiteral("Discrete i/o count must be between 1 and %1");
// In the two start texts %1 takes the starting address; in the two count texts it takes the upper
// limit.
static const QString KBitStart = QStringLiteral("Starting discrete i/o index is invalid (%1)");
static const QString KRegCount = QStringLiteral("Register count must be between 1 and %1");
static const QString KRegStart = QStringLiteral("Starting register index is invalid (%1)");
static const QString KFileList = QStringLiteral("File record list is empty or invalid");

// Checks a count against a function's limit and keeps the last address within 16 bits. Start 65530
// with 6 items ends at 65535 and passes; 7 items would wrap past the address space and throw.
static void CheckRange(qsizetype count, int max, Word start, const QString &countText, const QString &startText)
{
    if (count < 1 || count > max)
        throw ERodEvadError(countText.arg(max));
    // The count is already known to be at most max here, so narrowing it to int loses nothing.
    if (int(start) + int(count) - 1 > 65535)
        throw ERodEvadError(startText.arg(start));
}

// Writes function 15: start, count, byte count, then the coils packed eight to a byte with the
// first coil in the lowest bit. Ten coils take (10 + 7) / 8 = 2 bytes, and the tenth sits in bit 1
// of the second byte. The caller must have limited the count, since the byte count has to fit one
// byte.
static void PutWriteMultipleCoils(TModbusBuffer &b, Word start, const TBitValues &values)
{
    const int count = int(values.size());
    b.PutByte(15);
    b.PutWordHiLo(start);
    b.PutWordHiLo(Word(count));
    const int bytes = (count + 7) / 8;
    b.PutByte(Byte(bytes));
    for (int i = 0; i < bytes; ++i) {
        Byte packed = 0;
        // The second condition ends the last byte early, which leaves its unused high bits 0 and
        // keeps the index inside values.
        for (int bit = 0; bit < 8 && i * 8 + bit < count; ++bit)
            if (values.at(i * 8 + bit))
                packed |= Byte(1u << bit);
        b.PutByte(packed);
    }
}

// The byte count is one byte, so the caller's limit of 123 registers (246 bytes) must be checked
// before this runs.
static void PutWriteMultipleRegisters(TModbusBuffer &b, Byte function, Word start, const TRegValues &values)
{
    b.PutByte(function);
    b.PutWordHiLo(start);
    b.PutWordHiLo(Word(values.size()));
    b.PutByte(Byte(2 * values.size()));
    for (Word v : values)
        b.PutWordHiLo(v);
}

// --- the connection's broadcast writes ----------------------------------------------------------

std::unique_ptr<TModbusTransaction> TModbusConnection::NewBroadcast() const
{
    // The capacity follows the transmission mode, so the mode must not change between building the
    // frame and sending it.
    return std::make_unique<TModbusTransaction>(ModbusFrame::FrameCapacity(FTransmissionMode));
}

// Closes the frame and passes it to the connection. The error check goes last because it covers
// the bytes before it.
std::uint32_t TModbusConnection::EnqueueBroadcast(std::unique_ptr<TModbusTransaction> T)
{
    EmitErrorCheck(T->QueryBuffer());
    // Copied before the hand-over, after which the transaction is no longer this method's to read.
    const std::uint32_t id = T->Info.ID;
    EnqueueTransaction(T.get(), nullptr);
    // Released after the enqueue has returned: if that throws, the unique_ptr still owns the
    // transaction and frees it.
    T.release();
    return id;
}

// Resets the transaction's info and writes the header, so it must run before the function code is
// put in the buffer. Address 0 is the Modbus broadcast address, which servers act on without
// replying.
static void StartBroadcast(TModbusConnection &c, TModbusTransaction &t, void *userData)
{
    t.Info = TTransactionInfo();
    t.Info.ID = c.GetNextUniqueID();
    t.Info.Address = 0;
    t.Info.UserData = userData;
    // A broadcast has no client, so a null of the client pointer type is passed.
    c.EmitHeader(static_cast<TModbusClient *>(nullptr), t.QueryBuffer());
}

// Broadcasts one coil to all servers on the line and returns the transaction's ID. An inactive
// connection is refused before anything is allocated.
std::uint32_t TModbusConnection::WriteSingleCoil(Word BitAddr, bool BitValue, void *UserData)
{
    CheckActive();
    auto T = NewBroadcast();
    StartBroadcast(*this, *T, UserData);
    T->QueryBuffer().PutByte(5);
    T->QueryBuffer().PutWordHiLo(BitAddr);
    // The protocol encodes a coil as a whole word: 0xFF00 is on, 0x0000 is off.
    T->QueryBuffer().PutWordHiLo(BitValue ? 0xFF00 : 0x0000);
    return EnqueueBroadcast(std::move(T));
}

std::uint32_t TModbusConnection::WriteSingleRegister(Word RegAddr, Word RegValue, void *UserData)
{
    CheckActive();
    auto T = NewBroadcast();
    StartBroadcast(*this, *T, UserData);
    T->QueryBuffer().PutByte(6);
    T->QueryBuffer().PutWordHiLo(RegAddr);
    T->QueryBuffer().PutWordHiLo(RegValue);
    return EnqueueBroadcast(std::move(T));
}

std::uint32_t TModbusConnection::WriteMultipleCoils(Word StartBit, const TBitValues &BitValues, void *UserData)
{
    CheckActive();
    // 1976 coils pack into 247 bytes; with function, start, count and byte count (6 bytes) that
    // fills the 253 bytes a Modbus PDU may have.
    CheckRange(BitValues.size(), 1976, StartBit, KBitCount, KBitStart);
    auto T = NewBroadcast();
    StartBroadcast(*this, *T, UserData);
    PutWriteMultipleCoils(T->QueryBuffer(), StartBit, BitValues);
    return EnqueueBroadcast(std::move(T));
}

std::uint32_t TModbusConnection::WriteMultipleRegisters(Word StartReg, const TRegValues &RegValues, void *UserData)
{
    CheckActive();
    // 123 registers make 246 bytes plus 6 of fields, 252 in all; one more would pass the 253-byte
    // PDU limit.
    CheckRange(RegValues.size(), 123, StartReg, KRegCount, KRegStart);
    auto T = NewBroadcast();
    StartBroadcast(*this, *T, UserData);
    PutWriteMultipleRegisters(T->QueryBuffer(), 16, StartReg, RegValues);
    return EnqueueBroadcast(std::move(T));
}

// --- client -------------------------------------------------------------------------------------

TModbusClient::TModbusClient(QObject *parent) : QObject(parent)
{
}

TModbusClient::~TModbusClient()
{
    // Raised before the client unregisters, so code reached from UnregisterClient already finds it
    // set.
    FDestroying = true;
    SetConnection(nullptr);
}

// Moves the client to another connection, or detaches it when value is null. The old connection is
// told first, so the client is not registered with two at once.
void TModbusClient::SetConnection(TModbusConnection *value)
{
    // Setting the same connection again must do nothing, or the client would be unregistered and
    // registered for no change.
    if (value == FConnection)
        return;
    if (FConnection)
        FConnection->UnregisterClient(this);
    FConnection = value;
    if (FConnection)
        FConnection->RegisterClient(this);
}

// Called for a connection that is going away: the pointer is just cleared, without the
// UnregisterClient call that SetConnection would make on it. A connection this client has already
// left is ignored.
void TModbusClient::ConnectionFreed(TModbusConnection *connection)
{
    if (FConnection == connection)
        FConnection = nullptr;
}

void TModbusClient::SetServerAddress(Byte value)
{
    if (value == FServerAddress)
        return;
    // Pending requests were built for the old address, so they are discarded before the new one
    // takes effect. Setting the same address again returns above and keeps them.
    if (FConnection)
        FConnection->DiscardPendingTransactions(this);
    FServerAddress = value;
}

// Any negative value becomes -1, which turns the counting in DoneTransaction off. A real change
// starts the count afresh; setting the current value again keeps it.
void TModbusClient::SetMaxConsecutiveTimeouts(int value)
{
    if (value < -1)
        value = -1;
    if (value == FMaxConsecutiveTimeouts)
        return;
    FMaxConsecutiveTimeouts = value;
    FConsecutiveTimeoutCount = 0;
}

// Every request method calls this first, because Request uses FConnection without testing it. A
// connection that is still loading counts as not connected.
void TModbusClient::CheckConnected() const
{
    if (!FConnection || !FConnection->Active() || FConnection->Loading())
        throw ERodEvadError(QStringLiteral("There is no active connection"));
}

// The exact opposite of CheckConnected: it passes in just those states where that one throws.
void TModbusClient::CheckDisconnected() const
{
    if (FConnection && FConnection->Active() && !FConnection->Loading())
        throw ERodEvadError(QStringLiteral("Client must be disconnected"));
}

// The common path of all client requests. build adds the function code and its fields and runs
// before this method returns, so callers may pass lambdas that capture their arguments by
// reference. Returns the ID that the events later carry in Info. The caller must have passed
// CheckConnected.
std::uint32_t TModbusClient::Request(const std::function<void(TModbusBuffer &)> &build, bool custom, bool promiscuous,
                                     void *UserData)
{
    auto T = std::make_unique<TModbusTransaction>(ModbusFrame::FrameCapacity(FConnection->TransmissionMode()));
    T->Custom = custom;
    T->Promiscuous = promiscuous;
    T->Info = TTransactionInfo();
    T->Info.ID = FConnection->GetNextUniqueID();
    T->Info.Address = FServerAddress;
    T->Info.UserData = UserData;
    // The order is fixed: the header puts the function code at the index DoneTransaction reads,
    // and the error check needs the finished body before it.
    FConnection->EmitHeader(this, T->QueryBuffer());
    build(T->QueryBuffer());
    FConnection->EmitErrorCheck(T->QueryBuffer());
    const std::uint32_t id = T->Info.ID;
    FConnection->EnqueueTransaction(T.get(), this);
    // The transaction is given up only once it is queued; an exception from build or from the
    // enqueue leaves it with the unique_ptr, which frees it.
    T.release();
    return id;
}

// Builds the body shared by functions that consist of a code and two words. Functions 5, 6 and 8
// use it too, with a value or diagnostic data in place of the count. The lambda copies its values
// because it outlives this call.
static auto ReadRequest(Byte function, Word start, Word count)
{
    return [=](TModbusBuffer &b) {
        b.PutByte(function);
        b.PutWordHiLo(start);
        b.PutWordHiLo(count);
    };
}

std::uint32_t TModbusClient::ReadCoils(Word StartBit, Word BitCount, void *UserData)
{
    CheckConnected();
    // The limit comes from the reply: 2008 bits are 251 bytes, and with function code and byte
    // count that makes the full 253-byte PDU.
    CheckRange(BitCount, 2008, StartBit, KBitCount, KBitStart);
    return Request(ReadRequest(1, StartBit, BitCount), false, false, UserData);
}

std::uint32_t TModbusClient::ReadDiscreteInputs(Word StartBit, Word BitCount, void *UserData)
{
    CheckConnected();
    CheckRange(BitCount, 2008, StartBit, KBitCount, KBitStart);
    return Request(ReadRequest(2, StartBit, BitCount), false, false, UserData);
}

std::uint32_t TModbusClient::ReadHoldingRegisters(Word StartReg, Word RegCount, void *UserData)
{
    CheckConnected();
    // 125 registers give a reply of 250 data bytes plus function code and byte count, 252 in all.
    CheckRange(RegCount, 125, StartReg, KRegCount, KRegStart);
    return Request(ReadRequest(3, StartReg, RegCount), false, false, UserData);
}

std::uint32_t TModbusClient::ReadInputRegisters(Word StartReg, Word RegCount, void *UserData)
{
    CheckConnected();
    CheckRange(RegCount, 125, StartReg, KRegCount, KRegStart);
    return Request(ReadRequest(4, StartReg, RegCount), false, false, UserData);
}

std::uint32_t TModbusClient::WriteSingleCoil(Word BitAddr, bool BitValue, void *UserData)
{
    CheckConnected();
    // Same two-word shape as a read; the value word is 0xFF00 or 0x0000, and ParseReply turns it
    // back into a bool.
    return Request(ReadRequest(5, BitAddr, BitValue ? 0xFF00 : 0x0000), false, false, UserData);
}

std::uint32_t TModbusClient::WriteSingleRegister(Word RegAddr, Word RegValue, void *UserData)
{
    CheckConnected();
    return Request(ReadRequest(6, RegAddr, RegValue), false, false, UserData);
}

std::uint32_t TModbusClient::ReadExceptionStatus(void *UserData)
{
    CheckConnected();
    return Request([](TModbusBuffer &b) { b.PutByte(7); }, false, false, UserData);
}

// Sub-function and data both come from the table. ParseReply later finds the action again from
// these two words, so the pair in KDiagnostics must identify it.
std::uint32_t TModbusClient::Diagnostics(TDiagnosticAction Action, void *UserData)
{
    CheckConnected();
    const TDiagnosticActionInfo &d = DiagnosticActionInfo(Action);
    return Request(ReadRequest(8, d.SubFunction, d.Data), false, false, UserData);
}

std::uint32_t TModbusClient::WriteMultipleCoils(Word StartBit, const TBitValues &BitValues, void *UserData)
{
    CheckConnected();
    // The same limit as for the broadcast, since the request PDU is identical.
    CheckRange(BitValues.size(), 1976, StartBit, KBitCount, KBitStart);
    return Request([&](TModbusBuffer &b) { PutWriteMultipleCoils(b, StartBit, BitValues); }, false, false, UserData);
}

std::uint32_t TModbusClient::WriteMultipleRegisters(Word StartReg, const TRegValues &RegValues, void *UserData)
{
    CheckConnected();
    CheckRange(RegValues.size(), 123, StartReg, KRegCount, KRegStart);
    return Request([&](TModbusBuffer &b) { PutWriteMultipleRegisters(b, 16, StartReg, RegValues); }, false, false,
                   UserData);
}

std::uint32_t TModbusClient::ReportServerID(void *UserData)
{
    CheckConnected();
    return Request([](TModbusBuffer &b) { b.PutByte(17); }, false, false, UserData);
}

// Asks for several records in one request. Both directions are checked beforehand: the request
// takes 7 bytes per record, so at most 35 fit, and the reply takes 2 bytes plus the registers per
// record.
std::uint32_t TModbusClient::ReadFileRecord(const TModbusFileRecordList &FileRecList, void *UserData)
{
    CheckConnected();
    const int n = FileRecList.Count();
    // Starts at 2 for function code and byte count; each record then adds its length byte, its
    // reference type and two bytes per register. One record of 124 registers gives 252 and passes,
    // 125 gives 254 and throws.
    int reply = 2;
    for (int i = 0; i < n; ++i)
        reply += 2 * FileRecList.Items(i)->RegCount() + 2;
    if (n < 1 || 2 + 7 * n > 253 || reply > 253)
        throw ERodEvadError(KFileList);
    return Request(
        [&](TModbusBuffer &b) {
            b.PutByte(20);
            b.PutByte(Byte(7 * n));
            for (int i = 0; i < n; ++i) {
                const TModbusFileRecord *r = FileRecList.Items(i);
                // 6 is the reference type the protocol prescribes for file records; ParseReply
                // expects it back.
                b.PutByte(6);
                b.PutWordHiLo(r->FileID());
                b.PutWordHiLo(r->StartReg());
                b.PutWordHiLo(Word(r->RegCount()));
            }
        },
        false, false, UserData);
}

// Sends each record's 7-byte head followed by its registers. An empty list is refused, and so is
// one whose PDU would pass 253 bytes; a single record can thus hold at most 122 registers (2 + 7 +
// 244 = 253).
std::uint32_t TModbusClient::WriteFileRecord(const TModbusFileRecordList &FileRecList, void *UserData)
{
    CheckConnected();
    const int n = FileRecList.Count();
    int bytes = 0;
    for (int i = 0; i < n; ++i)
        bytes += 2 * FileRecList.Items(i)->RegCount() + 7;
    if (n < 1 || 2 + bytes > 253)
        throw ERodEvadError(KFileList);
    return Request(
        [&](TModbusBuffer &b) {
            b.PutByte(21);
            // Fits one byte, because the check above limits it to 251.
            b.PutByte(Byte(bytes));
            for (int i = 0; i < n; ++i) {
                const TModbusFileRecord *r = FileRecList.Items(i);
                b.PutByte(6);
                b.PutWordHiLo(r->FileID());
                b.PutWordHiLo(r->StartReg());
                b.PutWordHiLo(Word(r->RegCount()));
                for (Word v : r->Values())
                    b.PutWordHiLo(v);
            }
        },
        false, false, UserData);
}

// The server computes (current AND AndMask) OR (OrMask AND NOT AndMask), so bits set in AndMask
// are kept. With current 0x0034, AndMask 0x00F0 and OrMask 0x0005 the register becomes 0x0035.
std::uint32_t TModbusClient::MaskWriteSingleRegister(Word RegAddr, Word AndMask, Word OrMask, void *UserData)
{
    CheckConnected();
    return Request(
        [=](TModbusBuffer &b) {
            b.PutByte(22);
            b.PutWordHiLo(RegAddr);
            b.PutWordHiLo(AndMask);
            b.PutWordHiLo(OrMask);
        },
        false, false, UserData);
}

std::uint32_t TModbusClient::ReadWriteMultipleRegisters(Word StartRegToRead, Word RegCountToRead, Word StartRegToWrite,
                                                        const TRegValues &RegValuesToWrite, void *UserData)
{
    CheckConnected();
    CheckRange(RegCountToRead, 125, StartRegToRead, KRegCount, KRegStart);
    // The write limit is lower than that of function 16 because the second address and count take
    // 4 more bytes: 10 + 2 * 121 = 252.
    CheckRange(RegValuesToWrite.size(), 121, StartRegToWrite, KRegCount, KRegStart);
    return Request(
        [&](TModbusBuffer &b) {
            b.PutByte(23);
            b.PutWordHiLo(StartRegToRead);
            b.PutWordHiLo(RegCountToRead);
            b.PutWordHiLo(StartRegToWrite);
            b.PutWordHiLo(Word(RegValuesToWrite.size()));
            b.PutByte(Byte(2 * RegValuesToWrite.size()));
            for (Word v : RegValuesToWrite)
                b.PutWordHiLo(v);
        },
        false, false, UserData);
}

// Sends any function code with raw data. The custom flag makes DoneTransaction hand over the whole
// transaction instead of parsing it, so the caller interprets the reply, even for a standard
// function code.
std::uint32_t TModbusClient::InitCustomTransaction(Byte Command, const QByteArray &RequestData, bool PromiscuousMode,
                                                   void *UserData)
{
    CheckConnected();
    // 252 bytes and the function code make up the 253-byte PDU.
    if (RequestData.size() > 252)
        throw ERodEvadError(QStringLiteral("Invalid request data size (%1)").arg(RequestData.size()));
    return Request(
        [&](TModbusBuffer &b) {
            b.PutByte(Command);
            b.PutBlock(RequestData.constData(), int(RequestData.size()));
        },
        true, PromiscuousMode, UserData);
}

// --- completion ---------------------------------------------------------------------------------

namespace {

// Reads a reply's PDU after the function code.  Unlike the buffer's own Gets it stops at the
// error check: a reply whose counts promise more than it carries is a bad reply, not a source of
// stale bytes.
class TReplyReader
{
public:
    // Keeps a pointer into the buffer, which must outlive the reader. The end lies before the
    // error check, whose size depends on the transmission mode.
    TReplyReader(const TModbusBuffer &buffer, int errorCheckSize)
        : FData(buffer.StartPtr()), FEnd(buffer.Size() - errorCheckSize)
    {
    }
    Byte ReadByte()
    {
        Need(1);
        return FData[FPos++];
    }
    // Both bytes are checked before either is read, so a word cut in half throws and the position
    // stays where it was.
    Word ReadWord()
    {
        Need(2);
        const Word w = Word((FData[FPos] << 8) | FData[FPos + 1]);
        FPos += 2;
        return w;
    }
    // Every byte of the PDU has been read.
    bool AtEnd() const { return FPos == FEnd; }

private:
    // The exception is the signal for a short reply; the check lambda in ParseReply catches it and
    // marks the reply unmatched.
    void Need(int n) const
    {
        if (FPos + n > FEnd)
            throw ERodEvadError(QStringLiteral("There is not enough space in the buffer to perform the requested action"));
    }
    const Byte *FData;
    int FEnd;
    // Skips the address and the function code.
    int FPos = 2;
};

// Reads a word, high byte first: 0x01 0x2C gives 300. There is no bounds check, so it is meant for
// requests whose layout the builders above have fixed.
Word QueryWord(const TModbusBuffer &q, int pos)
{
    return Word((q.StartPtr()[pos] << 8) | q.StartPtr()[pos + 1]);
}

} // namespace

// Takes a finished transaction, whatever its outcome, and fires events in a set order: the one for
// its function (or the custom one), then the general one, then possibly the time-out limit.
void TModbusClient::DoneTransaction(TModbusTransaction *Transaction)
{
    CheckConnected();
    TModbusTransaction &T = *Transaction;
    // Taken from the request, which is there even when no reply came.
    const Byte command = T.QueryBuffer().StartPtr()[1];
    if (T.Custom) {
        const TServerReply r = T.Info.Reply;
        // A promiscuous request accepts a reply from another address, so the event reports the
        // address that answered. The three outcomes listed are those with a reply in the buffer to
        // read it from.
        if (T.Promiscuous && (r == srUnmatchedReply || r == srExceptionReply || r == srNormalReply))
            T.Info.Address = T.ReplyBuffer().StartPtr()[0];
        DoCustomTransactionComplete(Transaction, command);
    } else {
        ParseReply(T, command);
    }
    // Comes after parsing because ParseReply may turn a normal reply into an unmatched one, and
    // this event should report the final verdict.
    DoTransactionProcessed(T.Info, command, T.Custom);

    // -1 turns the count off; 0 is a real limit that the first counted retry exceeds.
    if (FMaxConsecutiveTimeouts >= 0) {
        const TServerReply r = T.Info.Reply;
        if (r == srUnmatchedReply || r == srExceptionReply || r == srNormalReply) {
            // Even an exception or a reply that does not match shows that something answered, so
            // the run of failures ends.
            FConsecutiveTimeoutCount = 0;
        } else {
            // Adds the transaction's retries rather than 1. With a limit of 3 and two failures of
            // 2 retries each, the count goes to 2 and then 4, and the event fires at 4.
            FConsecutiveTimeoutCount += T.Info.Retries;
            if (FConsecutiveTimeoutCount > std::uint32_t(FMaxConsecutiveTimeouts)) {
                // Cleared before the event, so the next run starts at 0 and the event is not
                // repeated for each further failure.
                FConsecutiveTimeoutCount = 0;
                DoConsecutiveTimeoutLimitExceed();
            }
        }
    }
}

// Takes addresses, counts and written values from the request and uses the reply to confirm them
// or to supply what was read. The function's event fires whether or not the reply is good, so
// handlers must look at Info.Reply before using the values.
void TModbusClient::ParseReply(TModbusTransaction &T, Byte Command)
{
    const TModbusBuffer &q = T.QueryBuffer();
    TReplyReader reply(T.ReplyBuffer(), ModbusFrame::ErrorCheckSize(FConnection->TransmissionMode()));
    TTransactionInfo &info = T.Info;
    const bool normal = info.Reply == srNormalReply;
    // Runs the reply checks; a failed check, a reply too short for them, or one with bytes left
    // after the fields its function has (a frame of some other shape whose check held) is an
    // unmatched reply.
    auto check = [&](const std::function<bool()> &read, bool whole = true) {
        // Exceptions and failures keep the result they came with, and the values keep their
        // presets.
        if (!normal)
            return;
        try {
            if (!read() || (whole && !reply.AtEnd()))
                info.Reply = srUnmatchedReply;
        } catch (const ERodEvadError &) {
            info.Reply = srUnmatchedReply;
        }
    };

    switch (Command) {
    case 1:
    case 2: {
        // These positions are the ones ReadRequest wrote: start at index 2, count at index 4.
        const Word start = QueryWord(q, 2), count = QueryWord(q, 4);
        // Sized from the request, so the event gets one value per requested bit even when the
        // reply fails.
        TBitValues values(count, false);
        check([&] {
            // A different byte count means the reply answers some other request: 10 bits must come
            // back as 2 bytes.
            if (reply.ReadByte() != (count + 7) / 8)
                return false;
            Byte packed = 0;
            for (int i = 0; i < count; ++i) {
                // A new byte is fetched at every eighth bit, lowest bit first, so bit 9 is bit 1
                // of the second byte. Padding bits in the last byte are not looked at.
                if (i % 8 == 0)
                    packed = reply.ReadByte();
                values[i] = (packed >> (i % 8)) & 1;
            }
            return true;
        });
        if (Command == 1)
            DoCoilsRead(info, start, count, values);
        else
            DoDiscreteInputsRead(info, start, count, values);
        break;
    }
    case 3:
    case 4: {
        const Word start = QueryWord(q, 2), count = QueryWord(q, 4);
        TRegValues values(count, 0);
        check([&] {
            // Checked before the loop, so a reply with a different number of registers leaves the
            // values at 0.
            if (reply.ReadByte() != 2 * count)
                return false;
            for (int i = 0; i < count; ++i)
                values[i] = reply.ReadWord();
            return true;
        });
        if (Command == 3)
            DoHoldingRegistersRead(info, start, count, values);
        else
            DoInputRegistersRead(info, start, count, values);
        break;
    }
    case 5: {
        const Word addr = QueryWord(q, 2), value = QueryWord(q, 4);
        // A good reply repeats both words. && reads them from left to right, which keeps address
        // and value in wire order.
        check([&] { return reply.ReadWord() == addr && reply.ReadWord() == value; });
        DoSingleCoilWrite(info, addr, value == 0xFF00);
        break;
    }
    case 6: {
        const Word addr = QueryWord(q, 2), value = QueryWord(q, 4);
        check([&] { return reply.ReadWord() == addr && reply.ReadWord() == value; });
        DoSingleRegisterWrite(info, addr, value);
        break;
    }
    case 7: {
        TExceptionStatusValues values(8, false);
        check([&] {
            // One byte holds all eight states; the lowest bit goes to index 0.
            const Byte status = reply.ReadByte();
            for (int i = 0; i < 8; ++i)
                values[i] = (status >> i) & 1;
            return true;
        });
        DoExceptionStatusRead(info, values);
        break;
    }
    case 8: {
        const Word sub = QueryWord(q, 2), data = QueryWord(q, 4);
        // The request holds just the two words, so the action is looked up from them again.
        const TDiagnosticAction action = DiagnosticActionOf(sub, data);
        Word result = 0;
        check([&] {
            if (reply.ReadWord() != sub)
                return false;
            const Word returned = reply.ReadWord();
            // Echo actions must send the request's data back, and their result stays 0; for the
            // others the returned word is the result, such as a counter.
            if (KDiagnostics[action].Echo)
                return returned == data;
            result = returned;
            return true;
        });
        DoDiagnostics(info, action, result);
        break;
    }
    case 15: {
        const Word start = QueryWord(q, 2), count = QueryWord(q, 4);
        TBitValues values(count, false);
        // The reply carries no coil values, so they are unpacked from the request. The data starts
        // at index 7, after address, function, start, count and byte count.
        for (int i = 0; i < count; ++i)
            values[i] = (q.StartPtr()[7 + i / 8] >> (i % 8)) & 1;
        check([&] { return reply.ReadWord() == start && reply.ReadWord() == count; });
        DoMultipleCoilsWrite(info, start, count, values);
        break;
    }
    case 16: {
        const Word start = QueryWord(q, 2), count = QueryWord(q, 4);
        TRegValues values(count, 0);
        // As with coils, the written registers are taken from the request, from index 7 on.
        for (int i = 0; i < count; ++i)
            values[i] = QueryWord(q, 7 + 2 * i);
        check([&] { return reply.ReadWord() == start && reply.ReadWord() == count; });
        DoMultipleRegistersWrite(info, start, count, values);
        break;
    }
    case 17: {
        TServerIdentificationData data;
        int count = 0;
        check([&] {
            // The length is the server's choice, so nothing in the request can confirm it; it must
            // instead match the bytes present, by the reader's end check on one side and AtEnd on
            // the other.
            count = reply.ReadByte();
            for (int i = 0; i < count; ++i)
                data.append(char(reply.ReadByte()));
            return true;
        });
        // The count is evaluated after the check, so it is 0 unless the reply passed, even if some
        // bytes had been read into data before the failure.
        DoServerIdentificationReport(info, info.Reply == srNormalReply ? count : 0, data);
        break;
    }
    case 20: {
        TModbusFileRecordList list;
        // The request's byte count is 7 per record, so the division is exact.
        const int records = q.StartPtr()[2] / 7;
        int expected = 0;
        for (int i = 0; i < records; ++i) {
            // Start of the record's 7-byte head: reference type at +0, file at +1, starting
            // register at +3, count at +5.
            const int at = 3 + 7 * i;
            list.Add(QueryWord(q, at + 1), QueryWord(q, at + 3), QueryWord(q, at + 5));
            // What the record takes in the reply: its length byte, its reference type and its
            // registers. Two registers make 6 bytes.
            expected += 2 * QueryWord(q, at + 5) + 2;
        }
        check([&] {
            if (reply.ReadByte() != expected)
                return false;
            for (int i = 0; i < records; ++i) {
                TModbusFileRecord *r = list.Items(i);
                // The record's length byte counts the reference type and the data but not itself,
                // so it is 5 for two registers.
                if (reply.ReadByte() != 2 * r->RegCount() + 1)
                    return false;
                if (reply.ReadByte() != 6)
                    return false;
                for (int k = 0; k < r->RegCount(); ++k)
                    r->SetRegValues(k, reply.ReadWord());
            }
            return true;
        });
        DoFileRecordRead(info, &list);
        break;
    }
    case 21: {
        TModbusFileRecordList list;
        const int bytes = q.StartPtr()[2];
        int at = 3;
        // Records vary in size here, so the walk goes by the request's byte count instead of a
        // number of records.
        while (at < 3 + bytes) {
            const Word count = QueryWord(q, at + 5);
            TModbusFileRecord *r = list.Add(QueryWord(q, at + 1), QueryWord(q, at + 3), count);
            for (int k = 0; k < count; ++k)
                r->SetRegValues(k, QueryWord(q, at + 7 + 2 * k));
            // Past the 7-byte head and the data; a record of two registers moves on by 11.
            at += 7 + 2 * count;
        }
        check(
            [&] {
                // A good reply repeats the request byte for byte, address and error check
                // included. The sizes are compared first so that equal does not run past the
                // shorter one. The reply reader is not used, hence the false below, without which
                // AtEnd would fail.
                const TModbusBuffer &r = T.ReplyBuffer();
                return r.Size() == q.Size() && std::equal(q.StartPtr(), q.StartPtr() + q.Size(), r.StartPtr());
            },
            false); // the whole frame is compared
        DoFileRecordWrite(info, &list);
        break;
    }
    case 22: {
        const Word addr = QueryWord(q, 2), andMask = QueryWord(q, 4), orMask = QueryWord(q, 6);
        // The reply repeats all three words; the register's resulting value is not part of it.
        check([&] { return reply.ReadWord() == addr && reply.ReadWord() == andMask && reply.ReadWord() == orMask; });
        DoSingleRegisterMaskWrite(info, addr, andMask, orMask);
        break;
    }
    case 23: {
        const Word readStart = QueryWord(q, 2), readCount = QueryWord(q, 4);
        const Word writeStart = QueryWord(q, 6), writeCount = QueryWord(q, 8);
        // The written values sit at index 11, after address, function, four words and the byte
        // count.
        TRegValues written(writeCount, 0);
        for (int i = 0; i < writeCount; ++i)
            written[i] = QueryWord(q, 11 + 2 * i);
        TRegValues values(readCount, 0);
        check([&] {
            // The reply covers the read half alone; nothing in it confirms the written values.
            if (reply.ReadByte() != 2 * readCount)
                return false;
            for (int i = 0; i < readCount; ++i)
                values[i] = reply.ReadWord();
            return true;
        });
        DoMultipleRegistersReadWrite(info, readStart, readCount, values, writeStart, writeCount, written);
        break;
    }
    default:
        break;
    }
}

// Gives the text for a Modbus exception code; codes outside 1 to 8 get a general text instead of
// an index outside the table.
QString TModbusClient::ExceptionCodeToStr(Byte ExceptionCode)
{
    static const char *const texts[] = {"Illegal command", "Illegal data address", "Illegal data value",
                                        "Server failure",  "Acknowledge",          "Server is busy",
                                        "Negative acknowledge", "Memory parity error"};
    QString description = ExceptionCode >= 1 && ExceptionCode <= 8 ? QString::fromLatin1(texts[ExceptionCode - 1])
                                                                   : QStringLiteral("Unknown exception code");
    // The handler gets the string by reference, so it can replace the text, for example with a
    // translation.
    DoTranslateExceptionCode(ExceptionCode, description);
    return description;
}

// --- events -------------------------------------------------------------------------------------

#define FIRE(Event, ...)                                                                           \
    if (Event)                                                                                     \
        Event(this, __VA_ARGS__);

// The methods from here on forward to the event of the same name, and an unset event is skipped.
// FIRE ends in its own semicolon, which is why its uses have none.
void TModbusClient::DoCoilsRead(const TTransactionInfo &Info, Word StartBit, Word BitCount, const TBitValues &BitValues)
{
    FIRE(OnCoilsRead, Info, StartBit, BitCount, BitValues)
}
void TModbusClient::DoDiscreteInputsRead(const TTransactionInfo &Info, Word StartBit, Word BitCount,
                                         const TBitValues &BitValues)
{
    FIRE(OnDiscreteInputsRead, Info, StartBit, BitCount, BitValues)
}
void TModbusClient::DoMultipleCoilsWrite(const TTransactionInfo &Info, Word StartBit, Word BitCount,
                                         const TBitValues &BitValues)
{
    FIRE(OnMultipleCoilsWrite, Info, StartBit, BitCount, BitValues)
}
// BitValue is what was requested, not a state read back from the server.
void TModbusClient::DoSingleCoilWrite(const TTransactionInfo &Info, Word BitAddr, bool BitValue)
{
    FIRE(OnSingleCoilWrite, Info, BitAddr, BitValue)
}
void TModbusClient::DoHoldingRegistersRead(const TTransactionInfo &Info, Word StartReg, Word RegCount,
                                           const TRegValues &RegValues)
{
    FIRE(OnHoldingRegistersRead, Info, StartReg, RegCount, RegValues)
}
void TModbusClient::DoInputRegistersRead(const TTransactionInfo &Info, Word StartReg, Word RegCount,
                                         const TRegValues &RegValues)
{
    FIRE(OnInputRegistersRead, Info, StartReg, RegCount, RegValues)
}
void TModbusClient::DoMultipleRegistersWrite(const TTransactionInfo &Info, Word StartReg, Word RegCount,
                                             const TRegValues &RegValues)
{
    FIRE(OnMultipleRegistersWrite, Info, StartReg, RegCount, RegValues)
}
void TModbusClient::DoSingleRegisterWrite(const TTransactionInfo &Info, Word RegAddr, Word RegValue)
{
    FIRE(OnSingleRegisterWrite, Info, RegAddr, RegValue)
}
void TModbusClient::DoSingleRegisterMaskWrite(const TTransactionInfo &Info, Word RegAddr, Word AndMask, Word OrMask)
{
    FIRE(OnSingleRegisterMaskWrite, Info, RegAddr, AndMask, OrMask)
}
// RegValuesToRead comes from the reply and is all 0 when there was no normal one; RegValuesToWrite
// comes from the request and is complete in either case.
void TModbusClient::DoMultipleRegistersReadWrite(const TTransactionInfo &Info, Word StartRegToRead, Word RegCountToRead,
                                                 const TRegValues &RegValuesToRead, Word StartRegToWrite,
                                                 Word RegCountToWrite, const TRegValues &RegValuesToWrite)
{
    FIRE(OnMultipleRegistersReadWrite, Info, StartRegToRead, RegCountToRead, RegValuesToRead, StartRegToWrite,
         RegCountToWrite, RegValuesToWrite)
}
// The list is a local of ParseReply: handlers may use it during the call but must copy what they
// want to keep.
void TModbusClient::DoFileRecordRead(const TTransactionInfo &Info, TModbusFileRecordList *FileRecList)
{
    FIRE(OnFileRecordRead, Info, FileRecList)
}
// The records are rebuilt from the request, and as with reads the list is gone once the handler
// returns.
void TModbusClient::DoFileRecordWrite(const TTransactionInfo &Info, TModbusFileRecordList *FileRecList)
{
    FIRE(OnFileRecordWrite, Info, FileRecList)
}
void TModbusClient::DoExceptionStatusRead(const TTransactionInfo &Info, const TExceptionStatusValues &StatusValues)
{
    FIRE(OnExceptionStatusRead, Info, StatusValues)
}
void TModbusClient::DoServerIdentificationReport(const TTransactionInfo &Info, int Count,
                                                 const TServerIdentificationData &Data)
{
    FIRE(OnServerIdentificationReport, Info, Count, Data)
}
// Result has a meaning for actions whose table entry is not an echo; for the rest it stays 0.
void TModbusClient::DoDiagnostics(const TTransactionInfo &Info, TDiagnosticAction Action, Word Result)
{
    FIRE(OnDiagnostics, Info, Action, Result)
}
// Passes the transaction itself rather than its info, because the handler has to read the raw
// reply buffer.
void TModbusClient::DoCustomTransactionComplete(TModbusTransaction *Transaction, Byte Command)
{
    FIRE(OnCustomTransactionComplete, Transaction, Command)
}
void TModbusClient::DoTransactionProcessed(const TTransactionInfo &Info, Byte Command, bool Custom)
{
    FIRE(OnTransactionProcessed, Info, Command, Custom)
}
// Written out because FIRE needs at least one argument after the sender.
void TModbusClient::DoConsecutiveTimeoutLimitExceed()
{
    if (OnConsecutiveTimeoutLimitExceed)
        OnConsecutiveTimeoutLimitExceed(this);
}
void TModbusClient::DoTranslateExceptionCode(Byte ExceptionCode, QString &Description)
{
    FIRE(OnTranslateExceptionCode, ExceptionCode, Description)
}
#undef FIRE
