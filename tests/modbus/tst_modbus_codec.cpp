/*
 * Checks the Modbus frame layer in memory, with no port or thread: the byte buffer, the RTU and
 * ASCII codec built on it, and the prediction of a reply's length from its first characters. The
 * tests share one path: Fill loads a buffer and leaves its cursor at the end, EmitErrorCheck
 * appends the check there, Encode turns the buffer into wire bytes, and Decode checks wire bytes
 * and loads them into a buffer. ErrorOf turns a raised error into its text, so that refusals are
 * compared as strings. Tables hold modes as plain integers, which the test bodies cast back.
 */
#include "TestSupport.h"
#include "modbus/ModbusBuffer.h"
#include "modbus/ModbusCodec.h"
#include "modbus/ReplyLength.h"
#include "modbus/RodEvadError.h"

#include <QtTest>

// Runs fn and returns the ERodEvadError message it raised, or "no error".
template <typename Fn> static QString ErrorOf(Fn fn)
{
    // Errors of another type are not caught here and escape to the calling test.
    try {
        fn();
    } catch (const ERodEvadError &e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

// Leaves the cursor behind the last byte, where EmitErrorCheck and the checksum methods need it,
// since they work on the bytes before the cursor.
static void Fill(TModbusBuffer &b, const QByteArray &bytes)
{
    // Shrinking to 0 pulls the cursor back to 0 as well; without it PutBlock would append to the
    // previous content.
    b.SetSize(0);
    b.PutBlock(bytes.constData(), int(bytes.size()));
}

// Turns the buffer into wire form as it stands and adds no error check, so callers emit one first
// when they want a complete frame. 600 bytes leave room for a full 255-byte ASCII buffer, which
// needs 1 + 2 x 255 + 2 = 513 characters.
static QByteArray Encode(const TModbusCodec &c, const TModbusBuffer &b)
{
    QByteArray out(600, '\0');
    const int n = c.EncodeFrame(b, reinterpret_cast<Byte *>(out.data()), int(out.size()));
    return out.left(n);
}

// A malformed frame gives false, while one that does not fit into b raises an error; codecErrors
// covers the second case.
static bool Decode(const TModbusCodec &c, const QByteArray &wire, TModbusBuffer &b)
{
    return c.DecodeFrame(reinterpret_cast<const Byte *>(wire.constData()), int(wire.size()), b);
}

class TestModbusCodec : public QObject
{
    Q_OBJECT
private slots:
    // Puts advance the cursor and Gets leave it, so a reader must Seek between reads. The five
    // bytes put the first word at position 1 and the second at 3; the second is stored low byte
    // first, so 0x4455 lies there as 55 44.
    void getsDoNotMoveTheCursor()
    {
        TModbusBuffer b(8);
        b.PutByte(0x11);
        b.PutWordHiLo(0x2233);
        b.PutWordLoHi(0x4455);
        QCOMPARE(b.ToByteArray(), Hex("11 22 33 55 44"));
        b.Seek(smBufStart);
        QCOMPARE(b.GetByte(), Byte(0x11));
        QCOMPARE(b.GetByte(), Byte(0x11));
        b.Seek(smNextByte);
        QCOMPARE(b.GetWordHiLo(), Word(0x2233));
        b.Seek(smNextWord);
        QCOMPARE(b.GetWordLoHi(), Word(0x4455));
        QCOMPARE(b.Position(), 3);
        b.Seek(smBufEnd);
        QCOMPARE(b.Position(), 5);
        b.Seek(smPriorWord);
        QCOMPARE(b.Position(), 3);
        char block[2] = {0, 0};
        b.GetBlock(block, 2);
        QCOMPARE(QByteArray(block, 2), Hex("55 44"));
        b.GetBlock(block, 0); // nothing, no error
        b.PutBlock(block, -1);
        QCOMPARE(b.Size(), 5);
    }

    // The cursor may stand anywhere from 0 to Size, while Size may go up to the capacity. With 3
    // bytes in a buffer of 4, position 4 is refused although the capacity would hold it.
    void positionAndSizeRules()
    {
        TModbusBuffer b(4);
        QCOMPARE(ErrorOf([&] { b.Seek(smPriorByte); }), QString("Buffer position is invalid (-1)"));
        b.PutBlock("\1\2\3", 3);
        QCOMPARE(ErrorOf([&] { b.SetPosition(4); }), QString("Buffer position is invalid (4)"));
        QCOMPARE(ErrorOf([&] { b.Seek(smNextByte); }), QString("Buffer position is invalid (4)"));
        b.SetSize(1); // below the cursor: the cursor follows
        QCOMPARE(b.Position(), 1);
        b.SetSize(4); // the capacity itself is allowed
        QCOMPARE(b.Size(), 4);
        QCOMPARE(ErrorOf([&] { b.SetSize(5); }), QString("Buffer size is invalid (5)"));
        QCOMPARE(ErrorOf([&] { b.SetSize(-2); }), QString("Buffer size is invalid (-2)"));
        b.SetSize(0);
        QCOMPARE(b.Position(), 0);
    }

    // Room is the capacity minus the cursor. After one word in a buffer of 3, a single byte is
    // left: another word or a two-byte block is refused, and one byte still fits.
    void spaceIsCheckedAgainstCapacity()
    {
        const QString noSpace = "There is not enough space in the buffer to perform the requested action";
        TModbusBuffer b(3);
        b.PutWordHiLo(1);
        QCOMPARE(ErrorOf([&] { b.PutWordHiLo(2); }), noSpace);
        QCOMPARE(ErrorOf([&] { b.PutBlock("ab", 2); }), noSpace);
        b.PutByte(3);
        QCOMPARE(ErrorOf([&] { b.PutByte(4); }), noSpace);
        // The cursor now equals the capacity, so even a one-byte read is refused, with the same
        // message as a write.
        QCOMPARE(ErrorOf([&] { b.GetByte(); }), noSpace);
        b.SetSize(1); // a Get beyond Size but within capacity is allowed (remaining capacity counts)
        QCOMPARE(ErrorOf([&] { b.GetWordHiLo(); }), QString("no error"));
        QCOMPARE(b.Size(), 1);
    }

    // Ties three routes to one checksum together: the free function, the buffer's method and the
    // emitted bytes. The value 0xCDC5 goes out low byte first, as C5 CD.
    void crc16Golden()
    {
        const QByteArray q = Hex("01 03 00 00 00 0A");
        QCOMPARE(ModbusCRC16(reinterpret_cast<const Byte *>(q.constData()), 6), Word(0xCDC5));
        TModbusBuffer b(256);
        TModbusCodec rtu(tmRTU, cmClient);
        rtu.EmitHeader(1, b);
        b.PutByte(3);
        b.PutWordHiLo(0);
        b.PutWordHiLo(10);
        QCOMPARE(b.CRC16(), Word(0xCDC5));
        rtu.EmitErrorCheck(b);
        QCOMPARE(b.ToByteArray(), Hex("01 03 00 00 00 0A C5 CD"));
        // In RTU the wire form equals the buffer, so encoding is a plain copy.
        QCOMPARE(Encode(rtu, b), Hex("01 03 00 00 00 0A C5 CD"));
        // The check covers only the bytes before the cursor.
        b.SetPosition(2);
        QCOMPARE(b.CRC16(), ModbusCRC16(reinterpret_cast<const Byte *>("\x01\x03"), 2));
    }

    // The LRC is the two's complement of the byte sum: 01 + 03 + 0A = 0E, and 100 - 0E = F2 in
    // hexadecimal. Seven bytes then become 1 + 14 + 2 = 17 characters.
    void asciiGolden()
    {
        TModbusBuffer b(255);
        TModbusCodec ascii(tmASCII, cmClient);
        Fill(b, Hex("01 03 00 00 00 0A"));
        QCOMPARE(b.LRC8(), Byte(0xF2));
        ascii.EmitErrorCheck(b);
        QCOMPARE(b.ToByteArray(), Hex("01 03 00 00 00 0A F2"));
        const QByteArray wire = Encode(ascii, b);
        QCOMPARE(wire, QByteArray(":01030000000AF2\r\n"));
        QCOMPARE(wire.size(), 17);
        // Hex digits are upper case on the way out.
        Fill(b, Hex("AB CD EF"));
        QCOMPARE(Encode(ascii, b), QByteArray(":ABCDEF\r\n"));
    }

    // Each row gives a mode, a side of the line and the raw characters. The side matters because
    // the shortest frame accepted depends on it: a client expects replies, which are at least one
    // byte longer than the shortest request.
    void decodeChecks_data()
    {
        QTest::addColumn<int>("transmission");
        QTest::addColumn<int>("connection");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("valid");
        const int rtu = tmRTU, ascii = tmASCII;
        const int client = cmClient, server = cmServer, monitor = cmMonitor;
        QTest::newRow("rtu request on server") << rtu << server << Hex("01 03 00 00 00 0A C5 CD") << true;
        // The same two check bytes in the wrong order must fail, which pins the low-byte-first
        // rule on the receiving side.
        QTest::newRow("rtu swapped crc") << rtu << server << Hex("01 03 00 00 00 0A CD C5") << false;
        QTest::newRow("rtu flipped bit") << rtu << server << Hex("01 03 00 00 00 0B C5 CD") << false;
        // 4 bytes: address, function, CRC.  Too short for a reply, enough for a request.
        const QByteArray four = Hex("01 07 41 E2");
        QTest::newRow("rtu 4 bytes client") << rtu << client << four << false;
        QTest::newRow("rtu 4 bytes server") << rtu << server << four << true;
        QTest::newRow("rtu 4 bytes monitor") << rtu << monitor << four << true;
        QTest::newRow("rtu 3 bytes server") << rtu << server << Hex("01 07 41") << false;
        // Five bytes, the shortest RTU reply: address, function, exception code and two CRC bytes.
        QTest::newRow("rtu exception reply client") << rtu << client << Hex("01 83 02 C0 F1") << true;
        QTest::newRow("ascii request") << ascii << server << QByteArray(":01030000000AF2\r\n") << true;
        // The digits spell the same bytes and the LRC would match; the lower case alone makes the
        // frame invalid.
        QTest::newRow("ascii lowercase") << ascii << server << QByteArray(":01030000000af2\r\n") << false;
        // A colon, digit pairs and CR LF always add up to an odd count; the extra LF makes 18
        // characters.
        QTest::newRow("ascii even length") << ascii << server << QByteArray(":01030000000AF2\r\n\n") << false;
        QTest::newRow("ascii no colon") << ascii << server << QByteArray(";01030000000AF2\r\n") << false;
        QTest::newRow("ascii no CR") << ascii << server << QByteArray(":01030000000AF2\n\n") << false;
        QTest::newRow("ascii no LF") << ascii << server << QByteArray(":01030000000AF2\r\r") << false;
        QTest::newRow("ascii wrong lrc") << ascii << server << QByteArray(":01030000000AF3\r\n") << false;
        // 3 bytes (address, function, LRC) = 9 characters: a request, not a reply.
        QTest::newRow("ascii 3 bytes server") << ascii << server << QByteArray(":0107F8\r\n") << true;
        QTest::newRow("ascii 3 bytes client") << ascii << client << QByteArray(":0107F8\r\n") << false;
        QTest::newRow("ascii 3 bytes monitor") << ascii << monitor << QByteArray(":0107F8\r\n") << true;
    }
    void decodeChecks()
    {
        QFETCH(int, transmission);
        QFETCH(int, connection);
        QFETCH(QByteArray, wire);
        QFETCH(bool, valid);
        const auto tm = TTransmissionMode(transmission);
        TModbusCodec c(tm, TConnectionMode(connection));
        TModbusBuffer b(ModbusFrame::FrameCapacity(tm));
        QCOMPARE(Decode(c, wire, b), valid);
        if (valid) {
            // The buffer keeps its error check; the cursor sits at its start.
            const int n = tm == tmRTU ? int(wire.size()) : int(wire.size() - 3) / 2;
            // For the 17-character ASCII request n is (17 - 3) / 2 = 7, and the cursor must be at
            // 7 - 1 = 6. For the 8-byte RTU request it is at 8 - 2 = 6.
            QCOMPARE(b.Size(), n);
            QCOMPARE(b.Position(), n - ModbusFrame::ErrorCheckSize(tm));
        }
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("transmission");
        QTest::addColumn<QByteArray>("pdu");
        QTest::newRow("rtu read") << int(tmRTU) << Hex("11 03 00 6B 00 03");
        QTest::newRow("ascii read") << int(tmASCII) << Hex("11 03 00 6B 00 03");
        QByteArray big(252, '\x5A');
        big[0] = 0x01;
        big[1] = 0x10;
        QTest::newRow("rtu largest") << int(tmRTU) << big.left(254);
        QTest::newRow("ascii largest") << int(tmASCII) << big.left(254);
    }
    // Sends a PDU through check, encoding and decoding, and compares both buffers with their
    // checks included. The two size checks show that FrameCapacity and RawFrameBufferSize are
    // large enough for what the codec produces.
    void roundTrip()
    {
        QFETCH(int, transmission);
        QFETCH(QByteArray, pdu);
        const auto tm = TTransmissionMode(transmission);
        TModbusCodec c(tm, cmServer);
        TModbusBuffer out(ModbusFrame::FrameCapacity(tm)), in(ModbusFrame::FrameCapacity(tm));
        Fill(out, pdu);
        c.EmitErrorCheck(out);
        QVERIFY(out.Size() <= ModbusFrame::FrameCapacity(tm));
        QByteArray wire(ModbusFrame::RawFrameBufferSize(tm), '\0');
        const int n = c.EncodeFrame(out, reinterpret_cast<Byte *>(wire.data()), int(wire.size()));
        QVERIFY(n <= ModbusFrame::RawFrameBufferSize(tm));
        QVERIFY(Decode(c, wire.left(n), in));
        QCOMPARE(in.ToByteArray(), out.ToByteArray());
    }

    // The length of a reply from its request and its first characters, in both wire forms.
    void replyLength_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("query"); // address, PDU (the check is left off: not looked at)
        QTest::addColumn<QByteArray>("reply"); // the bytes in so far (RTU), encoded for ASCII below
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("bytes"); // RTU characters; ASCII has 2 x bytes + 3
        const QByteArray read = Hex("01 03 00 00 00 0A");
        // The same rows run for both wire forms. Lengths are counted in bytes, and check is the
        // part that differs: two CRC bytes or one LRC byte.
        for (const int mode : {int(tmRTU), int(tmASCII)}) {
            const int check = mode == tmRTU ? 2 : 1;
            const char *m = mode == tmRTU ? "RTU" : "ASCII";
            QTest::addRow("%s: address only", m) << mode << read << Hex("01") << int(TReplyLengthState::NeedMore) << 2;
            QTest::addRow("%s: read, no count yet", m) << mode << read << Hex("01 03") << int(TReplyLengthState::NeedMore) << 3;
            // The count 0x14 is 20 bytes, or 10 registers, so the frame has 3 + 20 = 23 bytes
            // before its check: 25 characters in RTU, and 2 x 24 + 3 = 51 in ASCII.
            QTest::addRow("%s: read of 10 registers", m) << mode << read << Hex("01 03 14") << int(TReplyLengthState::Known) << 23 + check;
            QTest::addRow("%s: exception", m) << mode << read << Hex("01 83") << int(TReplyLengthState::Known) << 3 + check;
            // A write reply has a fixed size, so the function byte is enough and no count is
            // awaited.
            QTest::addRow("%s: write single", m) << mode << Hex("01 06 00 21 04 D2") << Hex("01 06") << int(TReplyLengthState::Known)
                                                 << 6 + check;
            QTest::addRow("%s: write multiple", m) << mode << Hex("01 10 00 00 00 01 02 00 07") << Hex("01 10")
                                                   << int(TReplyLengthState::Known) << 6 + check;
            QTest::addRow("%s: mask write", m) << mode << Hex("01 16 00 04 00 F2 00 25") << Hex("01 16")
                                               << int(TReplyLengthState::Known) << 8 + check;
            QTest::addRow("%s: read/write count", m) << mode << Hex("01 17 00 00 00 02 00 10 00 01 02 00 01") << Hex("01 17 04")
                                                     << int(TReplyLengthState::Known) << 7 + check;
            // An echo is as long as the query handed in, 7 bytes here, so nothing is added for the
            // check in either mode.
            QTest::addRow("%s: diagnostics echo", m) << mode << Hex("01 08 00 00 12 34 AB") << Hex("01 08")
                                                     << int(TReplyLengthState::Known) << 7;
            // Unknown even though a byte that looks like a count has arrived.
            QTest::addRow("%s: report server id", m) << mode << Hex("01 11 AB") << Hex("01 11 05") << int(TReplyLengthState::Unknown) << 0;
            QTest::addRow("%s: other function in the reply", m) << mode << read << Hex("01 2B 0E") << int(TReplyLengthState::Unknown) << 0;
        }
    }
    void replyLength()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, reply);
        QFETCH(int, state);
        QFETCH(int, bytes);
        const TTransmissionMode tm = TTransmissionMode(mode);
        QByteArray wire = reply;
        if (tm == tmASCII)
            wire = ":" + reply.toHex().toUpper();
        const TReplyLength r = PredictReplyLength(tm, reinterpret_cast<const Byte *>(query.constData()), int(query.size()),
                                                  reinterpret_cast<const Byte *>(wire.constData()), int(wire.size()));
        QCOMPARE(int(r.State), state);
        if (r.State == TReplyLengthState::Known)
            QCOMPARE(r.Chars, tm == tmRTU ? bytes : 2 * bytes + 3);
        // NeedMore gives the characters required before asking again. In ASCII that is the colon
        // plus two digits a byte, without the trailer: 2 bytes mean 5 characters.
        if (r.State == TReplyLengthState::NeedMore)
            QCOMPARE(r.Chars, tm == tmRTU ? bytes : 1 + 2 * bytes);
    }

    void replyLengthOfAnAsciiFrameWithoutColon()
    {
        const QByteArray q = Hex("01 03 00 00 00 01");
        const QByteArray wire = "0103";
        const TReplyLength r = PredictReplyLength(tmASCII, reinterpret_cast<const Byte *>(q.constData()), int(q.size()),
                                                  reinterpret_cast<const Byte *>(wire.constData()), int(wire.size()));
        QCOMPARE(int(r.State), int(TReplyLengthState::Unknown));
        // The arguments are decimal function codes: 23 is the 0x17 and 17 the 0x11 of the table
        // above.
        QVERIFY(ReplyLengthKnowable(3) && ReplyLengthKnowable(23) && !ReplyLengthKnowable(17) && !ReplyLengthKnowable(7));
    }

    // An empty buffer encodes to 0 characters without an error, even with no room for output. A
    // frame that does not fit raises an error on either path.
    void codecErrors()
    {
        TModbusBuffer empty(10);
        TModbusCodec rtu(tmRTU, cmClient), ascii(tmASCII, cmClient);
        Byte out[8];
        QCOMPARE(rtu.EncodeFrame(empty, out, 8), 0);
        QCOMPARE(ascii.EncodeFrame(empty, out, 0), 0);
        TModbusBuffer b(10);
        Fill(b, Hex("01 02 03"));
        QCOMPARE(ErrorOf([&] { rtu.EncodeFrame(b, out, 2); }), QString("Failed to encode frame"));
        QCOMPARE(ErrorOf([&] { ascii.EncodeFrame(b, out, 8); }), QString("Failed to encode frame")); // needs 9
        QCOMPARE(ErrorOf([&] { rtu.EncodeFrame(b, out, 3); }), QString("no error"));
        const QByteArray longFrame(12, '\1');
        QCOMPARE(ErrorOf([&] { Decode(rtu, longFrame, b); }), QString("Failed to decode frame"));
        // 22 digits are 11 bytes, one more than the buffer's capacity of 10.
        QCOMPARE(ErrorOf([&] { Decode(ascii, ":" + QByteArray(22, '0') + "\r\n", b); }),
                 QString("Failed to decode frame"));
        // A value the enumeration can hold but names no mode (an out-of-range one would be
        // undefined behaviour already at the cast).
        TModbusCodec odd(tmRTU, TConnectionMode(3));
        QCOMPARE(ErrorOf([&] { Decode(odd, Hex("01 03 00 00 00 0A C5 CD"), b); }), QString("Internal error"));
    }
};

// Runs the slots under a core application without a GUI. The moc include is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestModbusCodec)
#include "tst_modbus_codec.moc"
