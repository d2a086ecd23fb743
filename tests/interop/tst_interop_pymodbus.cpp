// Our client against an independent serial server on pymodbus, in RTU and in ASCII, over a
// serial-bus line paced at 19200 baud 8N1.

#include "InteropSupport.h"
#include "TestSupport.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"

#include <QtTest>

// Drives one client through reads, writes, a mask write, a combined read and write, diagnostics
// and a server ID report, once per transmission mode. Handlers copy each reply into shared locals
// and bump a counter; a helper sends a request and waits for that counter, so requests go out
// strictly one at a time. The steps build on each other: later reads expect values that earlier
// writes left in the server, so their order matters.
class TestInteropPymodbus : public QObject
{
    Q_OBJECT
private slots:
    void allFunctions_data()
    {
        // The enum travels as a plain int, a type QtTest columns know without a metatype
        // declaration, and is cast back when the connection is set up.
        QTest::addColumn<int>("mode");
        QTest::newRow("rtu") << int(tmRTU);
        QTest::newRow("ascii") << int(tmASCII);
    }
    void allFunctions()
    {
        QFETCH(int, mode);
        TBusLine line;
        // The line has to be up before anything else, because the server and the connection both
        // take their port paths from it.
        QVERIFY2(line.Start({"server", "client"}, {"-b", "19200"}), qPrintable(line.Bus().Error()));
        TChild server;
        QVERIFY2(server.StartReady(QStringLiteral("/usr/bin/python3"),
                                   {ScriptPath("pymodbus_server.py"), line.Path("server"), "--mode",
                                    mode == tmRTU ? "rtu" : "ascii", "--baud", "19200"},
                                   20000),
                 qPrintable(server.Error()));

        TModbusConnection conn;
        conn.SetPort(line.Path("client"));
        conn.SetParity(psNone);
        conn.SetTransmissionMode(TTransmissionMode(mode));
        conn.SetReceiveTimeout(2000); // Python answers in a few milliseconds, but give it room on a busy machine
        conn.SetMinimumSilentInterval(20); // a stalled machine must not split a frame
        conn.SetFrameEndByLength(InteropFrameEndByLength());
        TModbusClient client;
        client.SetConnection(&conn);

        TTransactionInfo info;
        TRegValues regs;
        TBitValues bits;
        int done = 0;
        // Handlers capture locals by reference, so they may run only while this function is
        // active. The counter goes up last, once the values are stored.
        auto onRegs = [&](TModbusClient *, const TTransactionInfo &i, Word, Word, const TRegValues &v) {
            info = i;
            regs = v;
            ++done;
        };
        auto onBits = [&](TModbusClient *, const TTransactionInfo &i, Word, Word, const TBitValues &v) {
            info = i;
            bits = v;
            ++done;
        };
        // Multiple writes share the handlers of the reads and overwrite regs or bits too, so a
        // read has to be checked before the next request.
        client.OnHoldingRegistersRead = client.OnInputRegistersRead = client.OnMultipleRegistersWrite = onRegs;
        client.OnCoilsRead = client.OnDiscreteInputsRead = client.OnMultipleCoilsWrite = onBits;
        client.OnSingleRegisterWrite = [&](TModbusClient *, const TTransactionInfo &i, Word, Word) { info = i; ++done; };
        client.OnSingleCoilWrite = [&](TModbusClient *, const TTransactionInfo &i, Word, bool) { info = i; ++done; };
        client.OnSingleRegisterMaskWrite = [&](TModbusClient *, const TTransactionInfo &i, Word, Word, Word) { info = i; ++done; };
        // Of the two value lists only the first is kept; the check after the combined request
        // expects the registers read back there.
        client.OnMultipleRegistersReadWrite = [&](TModbusClient *, const TTransactionInfo &i, Word, Word, const TRegValues &v,
                                                  Word, Word, const TRegValues &) {
            info = i;
            regs = v;
            ++done;
        };
        // Starts at an action that is never requested, so the later comparison passes only if the
        // handler stored the reported one.
        TDiagnosticAction action = daClearOverrunCounterAndFlag;
        client.OnDiagnostics = [&](TModbusClient *, const TTransactionInfo &i, TDiagnosticAction a, Word) {
            info = i;
            action = a;
            ++done;
        };
        QByteArray id;
        client.OnServerIdentificationReport = [&](TModbusClient *, const TTransactionInfo &i, int, const TServerIdentificationData &d) {
            info = i;
            id = d;
            ++done;
        };
        // True only for a normal reply within 5 seconds. An exception reply and silence both give
        // false, and the caller tells them apart by info, which is cleared first so that an
        // earlier reply cannot count.
        auto run = [&](const std::function<void()> &request) {
            const int before = done;
            info = TTransactionInfo();
            request();
            return WaitFor([&] { return done > before; }, 5000) && info.Reply == srNormalReply;
        };
        conn.Open();

        // The expected values put 3000 plus the address in holding registers and 4000 plus the
        // address in input registers.
        QVERIFY(run([&] { client.ReadHoldingRegisters(0, 10); }));
        QCOMPARE(regs, TRegValues({3000, 3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008, 3009}));
        QVERIFY(run([&] { client.ReadInputRegisters(95, 5); }));
        QCOMPARE(regs, TRegValues({4095, 4096, 4097, 4098, 4099}));
        // Nine coils need a second data byte, so this also covers bit unpacking across a byte
        // boundary.
        QVERIFY(run([&] { client.ReadCoils(0, 9); }));
        QCOMPARE(bits, TBitValues({true, false, false, false, true, false, false, false, true}));
        QVERIFY(run([&] { client.ReadDiscreteInputs(4, 3); }));
        QCOMPARE(bits, TBitValues({false, true, false}));

        QVERIFY(run([&] { client.WriteSingleRegister(20, 0x1234); }));
        QVERIFY(run([&] { client.WriteMultipleRegisters(21, {7, 8, 9}); }));
        QVERIFY(run([&] { client.ReadHoldingRegisters(20, 4); }));
        QCOMPARE(regs, TRegValues({0x1234, 7, 8, 9}));
        QVERIFY(run([&] { client.WriteSingleCoil(1, true); }));
        QVERIFY(run([&] { client.WriteMultipleCoils(10, {true, true, false, true, true, true, false, false, true}); }));
        QVERIFY(run([&] { client.ReadCoils(0, 2); }));
        QCOMPARE(bits, TBitValues({true, true}));
        QVERIFY(run([&] { client.ReadCoils(10, 9); }));
        QCOMPARE(bits, TBitValues({true, true, false, true, true, true, false, false, true}));
        // The AND mask keeps bits of the old value and the OR mask supplies the others: 0x1234 &
        // 0x00F2 = 0x0030, 0x0025 & ~0x00F2 = 0x0005, giving 0x0035.
        QVERIFY(run([&] { client.MaskWriteSingleRegister(20, 0x00F2, 0x0025); }));
        QVERIFY(run([&] { client.ReadHoldingRegisters(20, 1); }));
        QCOMPARE(regs, TRegValues({Word((0x1234 & 0xF2) | (0x25 & ~0xF2))}));
        // Both ranges start at 30, so getting 55 and 66 back shows that the write is carried out
        // before the read.
        QVERIFY(run([&] { client.ReadWriteMultipleRegisters(30, 2, 30, {55, 66}); }));
        QCOMPARE(regs, TRegValues({55, 66}));
        QVERIFY(run([&] { client.Diagnostics(daReturnQueryData); }));
        QCOMPARE(action, daReturnQueryData);
        QVERIFY(run([&] { client.ReportServerID(); }));
        QVERIFY2(id.contains("Pymodbus"), id.constData());

        // Beyond the data block: an exception reply.
        QVERIFY(!run([&] { client.ReadHoldingRegisters(99, 2); }));
        // The request covers addresses 99 and 100. The failed run alone could also mean a timeout,
        // hence the checks on the reply kind and the exception code.
        QCOMPARE(info.Reply, srExceptionReply);
        QCOMPARE(info.Exception, seIllegalDataAddress);
        // An unknown station stays silent (the server ignores missing stations).
        conn.SetReceiveTimeout(200);
        client.SetServerAddress(9);
        QVERIFY(!run([&] { client.ReadHoldingRegisters(0, 1); }));
        QCOMPARE(info.Reply, srNone);
        // With the longer timeout and station 1 restored, one more read shows that the connection
        // still works after an unanswered request.
        conn.SetReceiveTimeout(2000);
        client.SetServerAddress(1);
        QVERIFY(run([&] { client.ReadHoldingRegisters(0, 1); }));
    }
};

QTEST_GUILESS_MAIN(TestInteropPymodbus)
#include "tst_interop_pymodbus.moc"
