// The client's requests and reply parsing: golden request bytes, every reply check, argument
// errors with their texts, the consecutive time-out watch and the file record classes.

#include "PtyPeer.h"
#include "TestSupport.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "modbus/RodEvadError.h"

#include <QtTest>

// Drives a Modbus client against a scripted peer on a pseudo-terminal and compares the request
// bytes and the resulting events with fixed expectations. TBench joins peer, connection and client
// and writes each event as a line of text, so a finished transaction shows up as two lines: its
// own event, then TransactionProcessed. Tests that need an answer start the peer first, open the
// connection, make the request and then wait until the log has grown by those two lines. Issue
// turns the name in a table row into a client call, and ErrorOf turns a thrown exception into
// text, so that refused and accepted arguments are compared in the same way.
template <typename Fn> static QString ErrorOf(Fn fn)
{
    try {
        // Only Exception and types derived from it become text; anything else passes through to
        // the caller.
        fn();
    } catch (const Exception &e) {
        return e.Message();
    }
    // This text also stands in the tables as the expected result of an accepted request, so
    // changing it here means changing those rows too.
    return QStringLiteral("no error");
}

static QString Bits(const TBitValues &v)
{
    // The first element comes leftmost, so the text reads in address order, not as a binary
    // number.
    QString s;
    for (bool b : v)
        s += b ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

static QString Regs(const TRegValues &v)
{
    // Values are decimal: the reply bytes 0102 0304 become "258,772".
    QStringList s;
    for (Word w : v)
        s << QString::number(w);
    return s.join(QLatin1Char(','));
}

static QString Reply(const TTransactionInfo &i)
{
    return QString::fromLatin1(ServerReplyName(i.Reply));
}

// A connection on a pseudo-terminal at 8N1 and one client at station 1 whose every event is
// written to Log as one line.
struct TBench
{
    // Members are destroyed in reverse order, so the client goes before the connection and the
    // connection before the pseudo-terminal it has open. Keep this order.
    TPtyPeer Peer;
    TModbusConnection Conn;
    TModbusClient Client;
    QStringList Log;
    // The information of the latest finished transaction, for checks that the log text does not
    // cover, such as address, retries, ID and user data.
    TTransactionInfo Last;

    // The default leaves a slow machine time to answer. Tests that want silence pass a smaller
    // value, because they have to sit through the whole time-out.
    explicit TBench(int receiveTimeout = 1500)
    {
        Conn.SetPort(Peer.Path());
        // A pseudo-terminal carries 8N1 only, so parity has to be off.
        Conn.SetParity(psNone);
        Conn.SetMinimumSilentInterval(5);
        Conn.SetReceiveTimeout(std::uint32_t(receiveTimeout));
        Client.SetConnection(&Conn);
        // Builds a handler for one event name. The handler keeps the bare pointer, so name must be
        // a string literal or live as long as the client; it also keeps this, so a bench must not
        // be copied or moved.
        auto bits = [this](const char *name) {
            return [this, name](TModbusClient *, const TTransactionInfo &i, Word start, Word count, const TBitValues &v) {
                Log << QStringLiteral("%1 %2 %3 %4 %5").arg(QLatin1String(name), Reply(i)).arg(start).arg(count).arg(Bits(v));
            };
        };
        // For reads the values logged are those taken from the reply; for writes they are those of
        // the request, which is why a write with a wrong reply still logs its full values.
        auto regs = [this](const char *name) {
            return [this, name](TModbusClient *, const TTransactionInfo &i, Word start, Word count, const TRegValues &v) {
                Log << QStringLiteral("%1 %2 %3 %4 %5").arg(QLatin1String(name), Reply(i)).arg(start).arg(count).arg(Regs(v));
            };
        };
        // Each record is written as file/start:values, for example 4/1:3582,32. The list is turned
        // into text inside the handler and its pointer is not kept.
        auto files = [this](const char *name) {
            return [this, name](TModbusClient *, const TTransactionInfo &i, TModbusFileRecordList *list) {
                QStringList r;
                for (int k = 0; k < list->Count(); ++k)
                    r << QStringLiteral("%1/%2:%3").arg(list->Items(k)->FileID()).arg(list->Items(k)->StartReg()).arg(Regs(list->Items(k)->Values()));
                Log << QStringLiteral("%1 %2 %3").arg(QLatin1String(name), Reply(i), r.join(QLatin1Char(' ')));
            };
        };
        Client.OnCoilsRead = bits("CoilsRead");
        Client.OnDiscreteInputsRead = bits("DiscreteInputsRead");
        Client.OnMultipleCoilsWrite = bits("MultipleCoilsWrite");
        Client.OnHoldingRegistersRead = regs("HoldingRegistersRead");
        Client.OnInputRegistersRead = regs("InputRegistersRead");
        Client.OnMultipleRegistersWrite = regs("MultipleRegistersWrite");
        Client.OnFileRecordRead = files("FileRecordRead");
        Client.OnFileRecordWrite = files("FileRecordWrite");
        Client.OnSingleCoilWrite = [this](TModbusClient *, const TTransactionInfo &i, Word a, bool v) {
            Log << QStringLiteral("SingleCoilWrite %1 %2 %3").arg(Reply(i)).arg(a).arg(int(v));
        };
        Client.OnSingleRegisterWrite = [this](TModbusClient *, const TTransactionInfo &i, Word a, Word v) {
            Log << QStringLiteral("SingleRegisterWrite %1 %2 %3").arg(Reply(i)).arg(a).arg(v);
        };
        Client.OnSingleRegisterMaskWrite = [this](TModbusClient *, const TTransactionInfo &i, Word a, Word andMask, Word orMask) {
            Log << QStringLiteral("SingleRegisterMaskWrite %1 %2 %3 %4").arg(Reply(i)).arg(a).arg(andMask).arg(orMask);
        };
        // The read part comes first, then the write part: "3 2 1,2 14 1 255" means that two
        // registers read from 3 gave 1 and 2, and that one register, 255, was written at 14.
        Client.OnMultipleRegistersReadWrite = [this](TModbusClient *, const TTransactionInfo &i, Word rs, Word rc,
                                                     const TRegValues &rv, Word ws, Word wc, const TRegValues &wv) {
            Log << QStringLiteral("MultipleRegistersReadWrite %1 %2 %3 %4 %5 %6 %7")
                       .arg(Reply(i)).arg(rs).arg(rc).arg(Regs(rv)).arg(ws).arg(wc).arg(Regs(wv));
        };
        Client.OnExceptionStatusRead = [this](TModbusClient *, const TTransactionInfo &i, const TExceptionStatusValues &v) {
            Log << QStringLiteral("ExceptionStatusRead %1 %2").arg(Reply(i), Bits(v));
        };
        Client.OnServerIdentificationReport = [this](TModbusClient *, const TTransactionInfo &i, int count,
                                                     const TServerIdentificationData &d) {
            Log << QStringLiteral("ServerIdentificationReport %1 %2 %3").arg(Reply(i)).arg(count).arg(QString::fromLatin1(d.toHex()));
        };
        Client.OnDiagnostics = [this](TModbusClient *, const TTransactionInfo &i, TDiagnosticAction a, Word result) {
            Log << QStringLiteral("Diagnostics %1 %2 %3").arg(Reply(i), QLatin1String(DiagnosticActionName(a))).arg(result);
        };
        // Logs the whole reply frame in hex, with station and CRC, since the client does not
        // interpret a custom reply. The command is that of the request: 65 even where the reply
        // carried C1.
        Client.OnCustomTransactionComplete = [this](TModbusClient *, TModbusTransaction *t, Byte command) {
            Log << QStringLiteral("CustomTransactionComplete %1 %2 %3")
                       .arg(Reply(t->Info)).arg(command).arg(QString::fromLatin1(t->ReplyBuffer().ToByteArray().toHex()));
        };
        Client.OnTransactionProcessed = [this](TModbusClient *, const TTransactionInfo &i, Byte command, bool custom) {
            // Set before the line is appended, so a test that has seen the second log line can
            // rely on Last being filled.
            Last = i;
            Log << QStringLiteral("TransactionProcessed %1 %2 %3").arg(Reply(i)).arg(command).arg(int(custom));
        };
    }
};

// Issues the request a row of the table names.
static void Issue(TModbusClient &c, const QString &op)
{
    // The arguments in this chain are the source of the request bytes in the table:
    // ReadCoils(0x13, 9) must go out as 01 0013 0009. Change the two together.
    if (op == "coils")
        c.ReadCoils(0x13, 9);
    else if (op == "inputs")
        c.ReadDiscreteInputs(0, 3);
    else if (op == "holding")
        c.ReadHoldingRegisters(0x10, 2);
    else if (op == "input regs")
        c.ReadInputRegisters(1, 1);
    else if (op == "coil")
        c.WriteSingleCoil(0xAC, true);
    else if (op == "register")
        c.WriteSingleRegister(1, 3);
    else if (op == "status")
        c.ReadExceptionStatus();
    else if (op == "diag query")
        c.Diagnostics(daReturnQueryData);
    else if (op == "diag count")
        c.Diagnostics(daReturnBusMessageCount);
    else if (op == "diag restart")
        c.Diagnostics(daRestartCommsOptionAndClearEventLog);
    else if (op == "coils write")
        c.WriteMultipleCoils(0x13, {true, false, true, true, false, false, true, true, true});
    else if (op == "registers write")
        c.WriteMultipleRegisters(1, {10, 258});
    else if (op == "server id")
        c.ReportServerID();
    else if (op == "file read") {
        TModbusFileRecordList list;
        // Two records give two groups of seven bytes (type, file, start, count), hence the byte
        // count 0E, 14, in the expected request.
        list.Add(4, 1, 2);
        list.Add(3, 9, 1);
        c.ReadFileRecord(list);
    } else if (op == "file write") {
        TModbusFileRecordList list;
        // One record of two registers takes 7 bytes of heading and 4 of data, hence the byte count
        // 0B, 11.
        list.Add(4, 7, TRegValues{0x06AF, 0x04BE});
        c.WriteFileRecord(list);
    } else if (op == "mask")
        c.MaskWriteSingleRegister(4, 0xF2, 0x25);
    else if (op == "read write")
        c.ReadWriteMultipleRegisters(3, 2, 14, {0x00FF});
    else if (op == "custom")
        c.InitCustomTransaction(0x41, QByteArray::fromHex("0102"), false);
    else
        QFAIL(qPrintable(QStringLiteral("no such operation: ") + op));
}

// The class has no fields: every test builds the objects it needs, so log, transaction IDs and
// time-out counts do not carry over from one row to the next.
class TestModbusClient : public QObject
{
    Q_OBJECT
private slots:
    // Request and reply leave out station and CRC, which the test adds. The values in an event
    // show how far parsing got before a reply was refused: zeros if its byte count was wrong, real
    // values if the fault lay further on.
    void requestsAndReplies_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("request"); // PDU sent to station 1
        QTest::addColumn<QByteArray>("reply");   // PDU station 1 answers; empty: silence
        QTest::addColumn<QString>("event");
        // fromHex skips characters that are not hex digits, so the blanks in the rows only group
        // the fields.
        auto row = [](const char *tag, const char *op, const char *request, const char *reply, const char *event) {
            QTest::newRow(tag) << QString::fromLatin1(op) << QByteArray::fromHex(request) << QByteArray::fromHex(reply)
                               << QString::fromLatin1(event);
        };
        // Coils are packed lowest bit first: CD is 1100 1101 and reads 10110011, and the ninth
        // coil is the low bit of 01, giving 101100111. The start 0x13 is logged as 19.
        row("coils", "coils", "01 0013 0009", "01 02 CD 01", "CoilsRead srNormalReply 19 9 101100111");
        // Nine coils need two bytes; a reply that announces one is refused before any value is
        // taken.
        row("coils bad count", "coils", "01 0013 0009", "01 01 CD", "CoilsRead srUnmatchedReply 19 9 000000000");
        // An empty reply keeps the peer silent, so the request ends by time-out with srNone and
        // zeros.
        row("coils silent", "coils", "01 0013 0009", "", "CoilsRead srNone 19 9 000000000");
        row("inputs", "inputs", "02 0000 0003", "02 01 05", "DiscreteInputsRead srNormalReply 0 3 101");
        row("holding", "holding", "03 0010 0002", "03 04 0102 0304", "HoldingRegistersRead srNormalReply 16 2 258,772");
        row("holding bad count", "holding", "03 0010 0002", "03 02 0102", "HoldingRegistersRead srUnmatchedReply 16 2 0,0");
        // The byte count is right but only one register follows: the first value is taken, the
        // second stays 0 and the reply counts as unmatched.
        row("holding short", "holding", "03 0010 0002", "03 04 0102", "HoldingRegistersRead srUnmatchedReply 16 2 258,0");
        row("holding odd count", "holding", "03 0010 0002", "03 05 0102 0304 05", "HoldingRegistersRead srUnmatchedReply 16 2 0,0");
        // Both registers are read before the surplus bytes are noticed, so the values are complete
        // although the reply is refused.
        row("holding trailing", "holding", "03 0010 0002", "03 04 0102 0304 0506", "HoldingRegistersRead srUnmatchedReply 16 2 258,772");
        // An exception reply is the function code with its top bit set, 03 becoming 83, followed
        // by the exception code.
        row("holding exception", "holding", "03 0010 0002", "83 02", "HoldingRegistersRead srExceptionReply 16 2 0,0");
        row("input regs", "input regs", "04 0001 0001", "04 02 ABCD", "InputRegistersRead srNormalReply 1 1 43981");
        row("coil", "coil", "05 00AC FF00", "05 00AC FF00", "SingleCoilWrite srNormalReply 172 1");
        // A write is confirmed only by an exact echo. The event keeps the requested value, 1, not
        // the 0 that came back.
        row("coil other value", "coil", "05 00AC FF00", "05 00AC 0000", "SingleCoilWrite srUnmatchedReply 172 1");
        row("register", "register", "06 0001 0003", "06 0001 0003", "SingleRegisterWrite srNormalReply 1 3");
        row("coils trailing", "coils", "01 0013 0009", "01 02 CD 01 00", "CoilsRead srUnmatchedReply 19 9 101100111");
        row("register trailing", "register", "06 0001 0003", "06 0001 0003 00", "SingleRegisterWrite srUnmatchedReply 1 3");
        row("register other value", "register", "06 0001 0003", "06 0001 0004", "SingleRegisterWrite srUnmatchedReply 1 3");
        // 6D is 0110 1101, which reads 10110110 from the lowest bit.
        row("status", "status", "07", "07 6D", "ExceptionStatusRead srNormalReply 10110110");
        // The query data must come back unchanged. It is only compared, and the event's result
        // stays 0, unlike the counter row below, where 0123 is reported as 291.
        row("diag query", "diag query", "08 0000 A537", "08 0000 A537", "Diagnostics srNormalReply daReturnQueryData 0");
        row("diag query not echoed", "diag query", "08 0000 A537", "08 0000 0000", "Diagnostics srUnmatchedReply daReturnQueryData 0");
        row("diag other sub", "diag query", "08 0000 A537", "08 0001 A537", "Diagnostics srUnmatchedReply daReturnQueryData 0");
        row("diag count", "diag count", "08 000B 0000", "08 000B 0123", "Diagnostics srNormalReply daReturnBusMessageCount 291");
        row("diag restart", "diag restart", "08 0001 FF00", "08 0001 FF00",
            "Diagnostics srNormalReply daRestartCommsOptionAndClearEventLog 0");
        // The reverse of reading: on, off, on, on, off, off, on, on sets bits 0, 2, 3, 6 and 7,
        // which is CD, and the ninth coil gives 01. The reply repeats only start and count.
        row("coils write", "coils write", "0F 0013 0009 02 CD 01", "0F 0013 0009", "MultipleCoilsWrite srNormalReply 19 9 101100111");
        row("coils write bad", "coils write", "0F 0013 0009 02 CD 01", "0F 0013 0008",
            "MultipleCoilsWrite srUnmatchedReply 19 9 101100111");
        row("registers write", "registers write", "10 0001 0002 04 000A 0102", "10 0001 0002",
            "MultipleRegistersWrite srNormalReply 1 2 10,258");
        row("registers write bad", "registers write", "10 0001 0002 04 000A 0102", "10 0001 0001",
            "MultipleRegistersWrite srUnmatchedReply 1 2 10,258");
        row("server id", "server id", "11", "11 03 AA BB FF", "ServerIdentificationReport srNormalReply 3 aabbff");
        // A byte beyond the announced three makes the reply unmatched: the count is then reported
        // as 0, while the bytes themselves are still handed over.
        row("server id trailing", "server id", "11", "11 03 AA BB FF 00", "ServerIdentificationReport srUnmatchedReply 0 aabbff");
        row("server id short", "server id", "11", "11 03 AA", "ServerIdentificationReport srUnmatchedReply 0 aa");
        // Each record in the reply starts with its own length, counting the type byte and the
        // data: 05 for two registers, 03 for one. With the length bytes themselves that makes 6 +
        // 4 = 10, the 0A in front.
        row("file read", "file read", "14 0E 06 0004 0001 0002 06 0003 0009 0001", "14 0A 05 06 0DFE 0020 03 06 33CD",
            "FileRecordRead srNormalReply 4/1:3582,32 3/9:13261");
        // A first length of 04 cannot hold the type byte and two registers, so neither record
        // receives values, not even the second, whose part is correct.
        row("file read bad length", "file read", "14 0E 06 0004 0001 0002 06 0003 0009 0001",
            "14 0A 04 06 0DFE 0020 03 06 33CD", "FileRecordRead srUnmatchedReply 4/1:0,0 3/9:0");
        row("file write", "file write", "15 0B 06 0004 0007 0002 06AF 04BE", "15 0B 06 0004 0007 0002 06AF 04BE",
            "FileRecordWrite srNormalReply 4/7:1711,1214");
        row("file write differs", "file write", "15 0B 06 0004 0007 0002 06AF 04BE", "15 0B 06 0004 0007 0002 06AF 04BF",
            "FileRecordWrite srUnmatchedReply 4/7:1711,1214");
        row("mask", "mask", "16 0004 00F2 0025", "16 0004 00F2 0025", "SingleRegisterMaskWrite srNormalReply 4 242 37");
        row("mask differs", "mask", "16 0004 00F2 0025", "16 0004 00F2 0024", "SingleRegisterMaskWrite srUnmatchedReply 4 242 37");
        // The write part goes to 000E, 14, with 02 as its byte count; the reply carries only the
        // registers read.
        row("read write", "read write", "17 0003 0002 000E 0001 02 00FF", "17 04 0001 0002",
            "MultipleRegistersReadWrite srNormalReply 3 2 1,2 14 1 255");
        row("read write bad", "read write", "17 0003 0002 000E 0001 02 00FF", "17 02 0001",
            "MultipleRegistersReadWrite srUnmatchedReply 3 2 0,0 14 1 255");
        row("read write trailing", "read write", "17 0003 0002 000E 0001 02 00FF", "17 04 0001 0002 03",
            "MultipleRegistersReadWrite srUnmatchedReply 3 2 1,2 14 1 255");
        row("custom", "custom", "41 0102", "41 99", "CustomTransactionComplete srNormalReply 65 014199d03a");
        row("custom exception", "custom", "41 0102", "C1 01", "CustomTransactionComplete srExceptionReply 65 01c101b050");
    }
    void requestsAndReplies()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(QString, event);
        // The silent row has to wait for the time-out, so it gets a short one.
        TBench b(reply.isEmpty() ? 60 : 1500);
        // Runs on the peer's thread and uses reply by reference; reply is declared before the
        // bench and therefore outlives it. Both branches name the list type because the lambda's
        // return type is deduced from them.
        b.Peer.Start([&](const QByteArray &) {
            return reply.isEmpty() ? QList<TPeerAction>() : QList<TPeerAction>{{0, WithCrc("\x01" + reply)}};
        });
        b.Conn.Open();
        Issue(b.Client, op);
        // Two lines mean that the transaction is over; checking after the first would miss
        // TransactionProcessed and leave Last unset.
        QVERIFY(WaitFor([&] { return b.Log.size() == 2; }));
        QCOMPARE(b.Peer.Frames().at(0).Bytes, WithCrc("\x01" + request));
        QCOMPARE(b.Log.at(0), event);
        // The second word of the expected event is the reply name, and the closing line must
        // report the same one.
        const QString reached = event.section(QLatin1Char(' '), 1, 1);
        // The command is taken from the request, so the row answered with 83 02 still expects 3.
        QCOMPARE(b.Log.at(1), QStringLiteral("TransactionProcessed %1 %2 %3").arg(reached).arg(Byte(request.at(0))).arg(int(op == "custom")));
        QCOMPARE(b.Last.Address, Byte(1));
        // One attempt, also for the silent row: nothing is repeated at the default setting.
        QCOMPARE(b.Last.Retries, 1u);
    }

    void identifiersAndUserData()
    {
        TBench b;
        b.Peer.Start([](const QByteArray &) { return QList<TPeerAction>{{0, WithCrc(QByteArray::fromHex("01060001000A"))}}; });
        b.Conn.Open();
        int tag = 0;
        const std::uint32_t first = b.Client.WriteSingleRegister(1, 10, &tag);
        QVERIFY(WaitFor([&] { return b.Log.size() == 2; }));
        QCOMPARE(b.Last.ID, first);
        // The pointer is compared, never followed: the client has to hand it back unchanged.
        QCOMPARE(b.Last.UserData, static_cast<void *>(&tag));
        // IDs go up by one for each request. This one is not waited for, as only its number
        // matters.
        QCOMPARE(b.Client.WriteSingleRegister(1, 10), first + 1);
    }

    // In the row names "65535+2" means start 65535, count 2. The count limits follow from the 253
    // bytes of a Modbus PDU: a coil read reply has 2 bytes of heading, leaving 251 * 8 = 2008
    // coils; a multiple write has 6, leaving 247 bytes for 1976 coils or 123 registers.
    void argumentErrors_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("text");
        auto row = [](const char *op, const char *text) { QTest::newRow(op) << QString::fromLatin1(op) << QString::fromLatin1(text); };
        row("coils 0", "Discrete i/o count must be between 1 and 2008");
        row("coils 2009", "Discrete i/o count must be between 1 and 2008");
        row("coils 2008", "no error");
        row("coils 65535+2", "Starting discrete i/o index is invalid (65535)");
        // One item at 65535 is the last valid address; a second would be at 65536, so the row
        // above is refused.
        row("coils 65535+1", "no error");
        row("inputs 2009", "Discrete i/o count must be between 1 and 2008");
        row("holding 126", "Register count must be between 1 and 125");
        row("holding 0", "Register count must be between 1 and 125");
        row("holding 125", "no error");
        row("holding 65500+100", "Starting register index is invalid (65500)");
        row("input regs 126", "Register count must be between 1 and 125");
        row("coils write 0", "Discrete i/o count must be between 1 and 1976");
        row("coils write 1977", "Discrete i/o count must be between 1 and 1976");
        row("coils write 1976", "no error");
        row("coils write 65535+2", "Starting discrete i/o index is invalid (65535)");
        row("registers write 124", "Register count must be between 1 and 123");
        row("registers write 0", "Register count must be between 1 and 123");
        row("registers write 123", "no error");
        row("registers write 65535+2", "Starting register index is invalid (65535)");
        row("read write read 126", "Register count must be between 1 and 125");
        row("read write read 65535+2", "Starting register index is invalid (65535)");
        // Reading and writing in one request takes 10 bytes of heading, which leaves 243 bytes,
        // room for 121 registers.
        row("read write write 122", "Register count must be between 1 and 121");
        row("read write write 65500+121", "Starting register index is invalid (65500)");
        // Read count 0 and write count 122 are both out of range; the text for 125 shows that the
        // read part is checked first.
        row("read write both bad", "Register count must be between 1 and 125");
        row("file read empty", "File record list is empty or invalid");
        // 36 records of 7 bytes and 2 bytes of heading make 254, one more than a PDU holds; 35
        // records make 247.
        row("file read 36 records", "File record list is empty or invalid");
        row("file read 35 records", "no error");
        // Here the request is short but its answer would not fit: 2 bytes of heading, 2 for the
        // record and 125 * 2 of data make 254. With 124 registers it is 252.
        row("file read reply 254", "File record list is empty or invalid");
        row("file read reply 252", "no error");
        row("file write empty", "File record list is empty or invalid");
        // 2 bytes of heading, 7 for the record and 122 * 2 of data fill the PDU exactly; one
        // register more makes 255.
        row("file write 253", "no error");
        row("file write 255", "File record list is empty or invalid");
        // The function code takes one byte of the 253, so 252 remain for the data.
        row("custom 253", "Invalid request data size (253)");
        row("custom 252", "no error");
        // These two are called on the connection, not on the client, and must keep the same
        // limits.
        row("broadcast registers 124", "Register count must be between 1 and 123");
        row("broadcast coils 1977", "Discrete i/o count must be between 1 and 1976");
    }
    void argumentErrors()
    {
        QFETCH(QString, op);
        QFETCH(QString, text);
        // The peer is never started, so accepted requests go unanswered; the short time-out keeps
        // them brief.
        TBench b(50);
        b.Conn.Open();
        TModbusClient &c = b.Client;
        // Makes n equal records of file 1 from register 0. In the calls below the temporary
        // pointer lives until the full expression ends, so the list exists throughout the call.
        auto records = [](int n, int count) {
            auto list = std::make_shared<TModbusFileRecordList>();
            for (int i = 0; i < n; ++i)
                list->Add(1, 0, count);
            return list;
        };
        // The row name selects the call, so a new row in the table needs a branch here with the
        // same name.
        const QString error = ErrorOf([&] {
            if (op == "coils 0") c.ReadCoils(0, 0);
            else if (op == "coils 2009") c.ReadCoils(0, 2009);
            else if (op == "coils 2008") c.ReadCoils(0, 2008);
            else if (op == "coils 65535+2") c.ReadCoils(65535, 2);
            else if (op == "coils 65535+1") c.ReadCoils(65535, 1);
            else if (op == "inputs 2009") c.ReadDiscreteInputs(0, 2009);
            else if (op == "holding 126") c.ReadHoldingRegisters(0, 126);
            else if (op == "holding 0") c.ReadHoldingRegisters(0, 0);
            else if (op == "holding 125") c.ReadHoldingRegisters(0, 125);
            else if (op == "holding 65500+100") c.ReadHoldingRegisters(65500, 100);
            else if (op == "input regs 126") c.ReadInputRegisters(0, 126);
            else if (op == "coils write 0") c.WriteMultipleCoils(0, TBitValues());
            else if (op == "coils write 1977") c.WriteMultipleCoils(0, TBitValues(1977, true));
            else if (op == "coils write 1976") c.WriteMultipleCoils(0, TBitValues(1976, true));
            else if (op == "coils write 65535+2") c.WriteMultipleCoils(65535, TBitValues(2, true));
            else if (op == "registers write 124") c.WriteMultipleRegisters(0, TRegValues(124, 1));
            else if (op == "registers write 0") c.WriteMultipleRegisters(0, TRegValues());
            else if (op == "registers write 123") c.WriteMultipleRegisters(0, TRegValues(123, 1));
            else if (op == "registers write 65535+2") c.WriteMultipleRegisters(65535, TRegValues(2, 1));
            else if (op == "read write read 126") c.ReadWriteMultipleRegisters(0, 126, 0, {1});
            else if (op == "read write read 65535+2") c.ReadWriteMultipleRegisters(65535, 2, 0, {1});
            else if (op == "read write write 122") c.ReadWriteMultipleRegisters(0, 1, 0, TRegValues(122, 1));
            else if (op == "read write write 65500+121") c.ReadWriteMultipleRegisters(0, 1, 65500, TRegValues(121, 1));
            else if (op == "read write both bad") c.ReadWriteMultipleRegisters(0, 0, 0, TRegValues(122, 1));
            else if (op == "file read empty") c.ReadFileRecord(TModbusFileRecordList());
            else if (op == "file read 36 records") c.ReadFileRecord(*records(36, 1));
            else if (op == "file read 35 records") c.ReadFileRecord(*records(35, 1));
            else if (op == "file read reply 254") c.ReadFileRecord(*records(1, 125));
            else if (op == "file read reply 252") c.ReadFileRecord(*records(1, 124));
            else if (op == "file write empty") c.WriteFileRecord(TModbusFileRecordList());
            else if (op == "file write 253") c.WriteFileRecord(*records(1, 122));
            else if (op == "file write 255") c.WriteFileRecord(*records(1, 123));
            else if (op == "custom 253") c.InitCustomTransaction(0x41, QByteArray(253, 'x'), false);
            else if (op == "custom 252") c.InitCustomTransaction(0x41, QByteArray(252, 'x'), false);
            else if (op == "broadcast registers 124") b.Conn.WriteMultipleRegisters(0, TRegValues(124, 1));
            else if (op == "broadcast coils 1977") b.Conn.WriteMultipleCoils(0, TBitValues(1977, true));
            else QFAIL("unknown row");
        });
        QCOMPARE(error, text);
        // Nothing is queued by a failed request.
        if (text != QLatin1String("no error"))
            QCOMPARE(b.Conn.CountPendingTransactions(nullptr) + b.Peer.FrameCount(), 0);
    }

    void connectionChecks()
    {
        TModbusClient c;
        const QString none = QStringLiteral("There is no active connection");
        QCOMPARE(ErrorOf([&] { c.ReadCoils(0, 1); }), none);
        QCOMPARE(ErrorOf([&] { c.ReadCoils(0, 0); }), none); // the connection is checked first
        // A client without a connection counts as disconnected, so this check passes.
        QCOMPARE(ErrorOf([&] { c.CheckDisconnected(); }), QStringLiteral("no error"));
        TBench b;
        // A connection that is assigned but not yet open gives the same error as none at all.
        QCOMPARE(ErrorOf([&] { b.Client.ReadHoldingRegisters(0, 1); }), none);
        b.Conn.Open();
        QCOMPARE(ErrorOf([&] { b.Client.CheckConnected(); }), QStringLiteral("no error"));
        QCOMPARE(ErrorOf([&] { b.Client.CheckDisconnected(); }), QStringLiteral("Client must be disconnected"));
    }

    // MaxConsecutiveTimeouts 2, MaxRetries 1: the third time-out in a row fires, a reply in
    // between starts the count again.
    void consecutiveTimeouts()
    {
        TBench b(200);
        QStringList script = {"silent", "silent", "exception", "silent", "silent", "silent", "silent"};
        // Advances with every frame the peer receives. Past the end of the script value() returns
        // an empty string, which means silence; the requests further down depend on that.
        int n = 0;
        b.Peer.Start([&](const QByteArray &) {
            const QString what = script.value(n++);
            return what == "exception" ? QList<TPeerAction>{{0, WithCrc(QByteArray::fromHex("018302"))}} : QList<TPeerAction>();
        });
        int fired = 0;
        QList<std::uint32_t> counts;
        b.Client.OnConsecutiveTimeoutLimitExceed = [&](TModbusClient *) { ++fired; };
        b.Client.SetMaxConsecutiveTimeouts(2);
        b.Conn.Open();
        for (int i = 0; i < script.size(); ++i) {
            b.Client.ReadHoldingRegisters(0, 1);
            // One request at a time: the counter is read only after the transaction has logged
            // both of its lines.
            QVERIFY(WaitFor([&] { return b.Log.size() == 2 * (i + 1); }));
            counts << b.Client.ConsecutiveTimeoutCount();
        }
        // Two time-outs count to 2, the exception reply resets to 0 because it is still an answer,
        // two more reach 2 again, the third passes the limit, fires and resets, and the last one
        // counts 1.
        QCOMPARE(counts, QList<std::uint32_t>({1, 2, 0, 1, 2, 0, 1}));
        QCOMPARE(fired, 1);

        // Every unanswered attempt counts.
        b.Conn.SetMaxRetries(2);
        // Drops the 1 left over from the script, so that the next count comes from a single
        // request.
        b.Client.ClearConsecutiveTimeoutCounter();
        b.Client.ReadHoldingRegisters(0, 1);
        // The log grows by two lines per request, not per attempt, so two attempts still add only
        // two.
        QVERIFY(WaitFor([&] { return b.Log.size() == 2 * script.size() + 2; }));
        QCOMPARE(b.Client.ConsecutiveTimeoutCount(), 2u);
        // This request starts at the limit of 2 and passes it: the event fires a second time and
        // the counter ends at 0.
        b.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(WaitFor([&] { return b.Log.size() == 2 * script.size() + 4; }));
        QCOMPARE(fired, 2);
        QCOMPARE(b.Client.ConsecutiveTimeoutCount(), 0u);

        // Switched off, nothing counts; a change clears the counter.
        b.Client.SetMaxConsecutiveTimeouts(-7);
        // Any negative limit is expected to read back as -1; here -7 was set.
        QCOMPARE(b.Client.MaxConsecutiveTimeouts(), -1);
        b.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(WaitFor([&] { return b.Log.size() == 2 * script.size() + 6; }));
        QCOMPARE(b.Client.ConsecutiveTimeoutCount(), 0u);
    }

    void exceptionCodeTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "Unknown exception code";
        QTest::newRow("1") << 1 << "Illegal command";
        QTest::newRow("2") << 2 << "Illegal data address";
        QTest::newRow("3") << 3 << "Illegal data value";
        QTest::newRow("4") << 4 << "Server failure";
        QTest::newRow("5") << 5 << "Acknowledge";
        QTest::newRow("6") << 6 << "Server is busy";
        QTest::newRow("7") << 7 << "Negative acknowledge";
        QTest::newRow("8") << 8 << "Memory parity error";
        QTest::newRow("12") << 12 << "Unknown exception code";
        QTest::newRow("255") << 255 << "Unknown exception code";
    }
    void exceptionCodeTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        TModbusClient c;
        QCOMPARE(c.ExceptionCodeToStr(Byte(code)), text);
        // The handler receives the text by reference and leaves it alone for codes it does not
        // know, so the standard text stays for every row but 12.
        c.OnTranslateExceptionCode = [](TModbusClient *, Byte code, QString &d) {
            if (code == 12)
                d = QStringLiteral("Device specific");
        };
        QCOMPARE(c.ExceptionCodeToStr(Byte(code)), code == 12 ? QStringLiteral("Device specific") : text);
    }

    void fileRecords()
    {
        // Registers in a file run from 0 to 9999, so ten from 9990 reach exactly the last one.
        TModbusFileRecord r(3, 9990, 10);
        QCOMPARE(r.RegCount(), 10);
        // 9990 + 11 would pass 9999. The message names the start even though the count was being
        // changed.
        QCOMPARE(ErrorOf([&] { r.SetRegCount(11); }), QStringLiteral("Starting register index is invalid (9990)"));
        QCOMPARE(ErrorOf([&] { r.SetStartReg(9991); }), QStringLiteral("Starting register index is invalid (9991)"));
        QCOMPARE(ErrorOf([&] { TModbusFileRecord(1, 9999, 2); }), QStringLiteral("Starting register index is invalid (9999)"));
        // The index counts from 0 within the record and is not a register address: 9 is the last
        // of ten, and 10 and -1 are refused.
        r.SetRegValues(9, 77);
        QCOMPARE(r.RegValues(9), Word(77));
        QCOMPARE(ErrorOf([&] { r.RegValues(10); }), QStringLiteral("Register index is invalid (10)"));
        QCOMPARE(ErrorOf([&] { r.SetRegValues(-1, 0); }), QStringLiteral("Register index is invalid (-1)"));
        // The start has to move first: twelve registers from 9990 would be refused.
        r.SetStartReg(0);
        r.SetRegCount(12);
        // Growing the record keeps the values already there and fills the new places with 0.
        QCOMPARE(r.RegValues(9), Word(77));
        QCOMPARE(r.RegValues(11), Word(0));

        TModbusFileRecordList list;
        TModbusFileRecord *a = list.Add(1, 0, 2);
        TModbusFileRecord *b = list.Add(2, 5, TRegValues{1, 2, 3});
        QCOMPARE(b->RegCount(), 3);
        QCOMPARE(b->RegValues(2), Word(3));
        // The refused record must not stay in the list, so the count remains 2.
        QCOMPARE(ErrorOf([&] { list.Add(1, 9999, 5); }), QStringLiteral("Starting register index is invalid (9999)"));
        QCOMPARE(list.Count(), 2);
        // Remove returns the index the record had, or -1 if it is not in the list. The second call
        // passes the old pointer only to be looked up; the test does not use the record again.
        QCOMPARE(list.Remove(a), 0);
        QCOMPARE(list.Remove(a), -1);
        // The later record moves up to index 0 and is still the same object.
        QCOMPARE(list.Items(0), b);
        list.Delete(0);
        QCOMPARE(list.Count(), 0);
    }
};

// Runs with a core application: no display is needed, but there is an event loop for the waits
// above.
QTEST_GUILESS_MAIN(TestModbusClient)
#include "tst_modbus_client.moc"
