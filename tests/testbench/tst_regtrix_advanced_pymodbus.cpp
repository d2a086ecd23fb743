// The generic function tester's requests that the project's own server does not serve
// (diagnostics, read exception status, report server ID, mask write) against an independent
// pymodbus serial server on a serial-bus line at 19200 baud 8N1, with the log lines of each.

#include "InteropSupport.h"
#include "TestSupport.h"
#include "testbench/core/ModAdvanced.h"
#include "testbench/core/RegtrixBench.h"

#include <QtTest>

#include <memory>

// Runs each request against a live pymodbus process and checks the log text that comes back. One
// bus line, server process, bench and tester are built once and shared by all the tests, while the
// collected log is emptied before each. A test issues one request, finds its INIT line at once,
// then waits until a DONE line and a closing blank line have arrived before it picks the reply
// apart by position.
class TestRegtrixAdvancedPymodbus : public QObject
{
    Q_OBJECT
    std::unique_ptr<TBusLine> line;
    std::unique_ptr<TChild> server;
    std::unique_ptr<TRegtrixBench> bench;
    std::unique_ptr<TRodEvadAdvanced> tester;
    QStringList log;

    // Counts since the last clearing of the log, so a test that has sent one request waits for
    // exactly 1.
    int Done() const { return int(log.filter(QRegularExpression("^DONE: ")).size()); }
    // The lines after the last DONE line up to the blank line that ends the reply.
    QStringList LastReply() const
    {
        // Searches backwards, so with several replies in the log the latest one counts. Without a
        // DONE line i ends at -1 and the result is empty. The closing blank line is part of the
        // result and of the sizes the tests compare.
        int i = int(log.size()) - 1;
        while (i >= 0 && !log[i].startsWith("DONE: "))
            --i;
        return i < 0 ? QStringList() : log.mid(i + 1);
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        line = std::make_unique<TBusLine>();
        // The rate here, the server's --baud and the client's br19200 have to agree, as do the
        // server's --slave 9 and the tester's address below.
        QVERIFY2(line->Start({"server", "client"}, {"-b", "19200"}), qPrintable(line->Bus().Error()));
        server = std::make_unique<TChild>();
        QVERIFY2(server->StartReady(QStringLiteral("/usr/bin/python3"),
                                    {ScriptPath("pymodbus_server.py"), line->Path("server"), "--baud", "19200", "--slave", "9"},
                                    20000),
                 qPrintable(server->Error()));
        bench = std::make_unique<TRegtrixBench>();
        TModbusConnection &c = bench->ModbusConnection1();
        c.SetPort(line->Path("client"));
        c.SetBaudRate(br19200);
        c.SetParity(psNone);
        c.SetReceiveTimeout(2000); // Python answers in milliseconds, but give a busy machine room
        c.SetMinimumSilentInterval(20);
        c.Open();
        bench->SetLogEnabled(true);
        // Frame dumps are left out because the tests index reply lines by position and take a
        // blank last line as the end of a reply; a TX or RX line in between would upset both.
        bench->OnLog = [this](const QString &t) {
            if (!t.startsWith("TX: ") && !t.startsWith("RX: "))
                log << t;
        };
        tester = std::make_unique<TRodEvadAdvanced>(*bench);
        TPromptsGuard prompts;
        QVERIFY(tester->SetServerAddressText("9"));
    }

    void cleanupTestCase()
    {
        // Tear down in reverse order of construction: the tester was built on the bench, and the
        // bench and the server both use ends of the line.
        tester.reset();
        bench.reset();
        server.reset();
        line.reset();
    }

    void init() { log.clear(); }

    void diagnostics_data()
    {
        // A leading ^ marks the expected text as a regular expression, used where the server's
        // number is not fixed; other rows are compared literally.
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("line");
        QTest::newRow("Return Query Data")
            << int(daReturnQueryData) << "\"Return Query Data\" action was performed by the server. It appears to be responding.";
        QTest::newRow("Clear Counters And Diagnostic Register")
            << int(daClearCountersAndDiagnosticRegister)
            << "\"Clear Counters And Diagnostic Register\" action was performed by the server.";
        QTest::newRow("Return Diagnostic Register")
            << int(daReturnDiagnosticRegister) << "^\"Return Diagnostic Register\" action returned the value \\d+\\.$";
        QTest::newRow("Return Bus Message Count")
            << int(daReturnBusMessageCount) << "^\"Return Bus Message Count\" action returned the value \\d+\\.$";
    }
    void diagnostics()
    {
        QFETCH(int, action);
        // This local hides the member of the same name, the bus line.
        QFETCH(QString, line);
        tester->Diagnostics(TDiagnosticAction(action));
        QVERIFY(log.first().startsWith("INIT: Diagnostics (code $08) [ID: "));
        // DONE comes before the reply's lines, so its arrival alone is too early; the blank last
        // line shows the reply is complete.
        QVERIFY2(WaitFor([&] { return Done() == 1 && log.last().isEmpty(); }, 10000), qPrintable(log.join('|')));
        const QStringList reply = LastReply();
        QCOMPARE(reply.size(), 3);
        QCOMPARE(reply[0], QString("Transaction succeeded"));
        if (line.startsWith('^'))
            QVERIFY2(QRegularExpression(line).match(reply[1]).hasMatch(), qPrintable(reply[1]));
        else
            QCOMPARE(reply[1], line);
        QCOMPARE(reply[2], QString());
    }

    // Report server ID: the size and the bytes in hex.
    void reportServerID()
    {
        tester->ReportServerID();
        QVERIFY(log.first().startsWith("INIT: Report Server ID (code $11) [ID: "));
        QVERIFY2(WaitFor([&] { return Done() == 1 && log.last().isEmpty(); }, 10000), qPrintable(log.join('|')));
        const QStringList reply = LastReply();
        QCOMPARE(reply.size(), 4);
        QCOMPARE(reply[0], QString("Transaction succeeded"));
        const QRegularExpressionMatch size = QRegularExpression("^Size of server identification info is (\\d+) bytes\\.$").match(reply[1]);
        QVERIFY2(size.hasMatch(), qPrintable(reply[1]));
        const int n = size.captured(1).toInt();
        QVERIFY(n > 0);
        // Each byte is two hex digits and a space, the last one included: for n = 3, "0A 1B FF "
        // matches.
        QVERIFY2(QRegularExpression(QStringLiteral("^([0-9A-F]{2} ){%1}$").arg(n)).match(reply[2]).hasMatch(), qPrintable(reply[2]));
    }

    // Read exception status: eight bits, each OFF or ON.
    void readExceptionStatus()
    {
        tester->ReadExceptionStatus();
        QVERIFY(log.first().startsWith("INIT: Read Exception Status (code $07) [ID: "));
        QVERIFY2(WaitFor([&] { return Done() == 1 && log.last().isEmpty(); }, 10000), qPrintable(log.join('|')));
        const QStringList reply = LastReply();
        // Two leading lines, eight bits and the blank line make 11; bit 7 is at index 9.
        QCOMPARE(reply.size(), 11);
        QCOMPARE(reply[0], QString("Transaction succeeded"));
        QCOMPARE(reply[1], QString("8 exception status bits were processed."));
        for (int b = 0; b < 8; ++b)
            QVERIFY2(QRegularExpression(QStringLiteral("^Exception status bit %1 is (ON|OFF)\\.$").arg(b)).match(reply[2 + b]).hasMatch(),
                     qPrintable(reply[2 + b]));
    }

    // Mask write: the server applies (value AND and) OR (or AND NOT and), as a read shows.
    void maskWrite()
    {
        QCOMPARE(tester->MaskWriteSingleRegister("5", "255", "4096"), -1);
        QVERIFY(log.first().startsWith("INIT: Mask Write Register (code $16) [ID: "));
        QVERIFY2(WaitFor([&] { return Done() == 1 && log.last().isEmpty(); }, 10000), qPrintable(log.join('|')));
        QCOMPARE(LastReply(), QStringList({"Transaction succeeded", "1 holding register was processed.",
                                           "Register: 5 | AND mask: 255 | OR mask: 4096", ""}));
        // Without this the write's DONE would still count, and the read's would bring Done() to 2.
        log.clear();
        // Reading back shows that the register itself changed, not just that the write was
        // acknowledged.
        QCOMPARE(tester->ReadHoldingRegisters("5", "1"), -1);
        QVERIFY(WaitFor([&] { return Done() == 1 && log.last().isEmpty(); }, 10000));
        // 3005 = 0x0BBD: (0x0BBD & 0x00FF) | (0x1000 & ~0x00FF) = 0x10BD.
        QVERIFY2(log.contains("Value of holding register 5 is 4285"), qPrintable(log.join('|')));
    }
};

QTEST_GUILESS_MAIN(TestRegtrixAdvancedPymodbus)
#include "tst_regtrix_advanced_pymodbus.moc"
