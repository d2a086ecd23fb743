// The generic function tester without its window, against a small register bank on the far end
// of a pseudo-terminal: value formatting, table completeness, field checks and their messages,
// the server address, the write lists, the log lines of every reply kind, the read cycle (rows
// tied to their replies, the contents grid, the restart rules, a refused request stopping the
// cycle), the write cycle, broadcasts, the register sequence files and the CSV output.

#include "PtyPeer.h"
#include "TestSupport.h"
#include "platform/core/StringGridModel.h"
#include "testbench/core/ModAdvanced.h"
#include "testbench/core/RegisterSequence.h"
#include "testbench/core/RegtrixBench.h"

#include <QFile>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <map>
#include <mutex>

// A register bank at one station: holding registers and coils 0..199 (holding i = 1000 + i
// unless set, coil i on when i is even); addresses 150..199 answer exception 2; a request for
// register 99 is never answered; replies may be held back by DelayMs.  Broadcasts are recorded
// and not answered.  Every request is recorded as "<station> <fn> <a> <b>".
struct TBank
{
    // The peer answers through the function passed to Start, which runs on the peer's own thread,
    // so it and the test share the members below.
    TPtyPeer Peer;
    // The peer's thread answers from the members below: it stops before they go.
    ~TBank() { Peer.Stop(); }
    // Guards Holding, Coils and Requests. The answering function holds it while it works out a
    // reply, and the accessors take it for one read or write at a time.
    std::mutex Lock;
    // The one station that gets answers. A frame for any other station, 0 included, is recorded
    // and then dropped.
    int Station = 1;
    // Atomic because a test sets it directly, without Lock, while the peer's thread may be reading
    // it for the next reply.
    std::atomic<int> DelayMs{0};
    std::map<int, Word> Holding;
    std::map<int, bool> Coils;
    // Requests in order of arrival. They are added before the bank decides whether to answer, so
    // unanswered ones count too.
    QStringList Requests;

    TBank()
    {
        // The bank is filled before Peer.Start, while no other thread can reach the maps, so no
        // lock is needed here.
        for (int i = 0; i < 200; ++i) {
            Holding[i] = Word(1000 + i);
            Coils[i] = i % 2 == 0;
        }
        // Gets one request frame and returns the replies to send. An empty list means silence,
        // which the client sees as a time-out.
        Peer.Start([this](const QByteArray &f) -> QList<TPeerAction> {
            // The shortest request handled here has 8 bytes: station, function, two 16-bit fields
            // and a two-byte CRC. Anything shorter is neither recorded nor answered.
            if (f.size() < 8)
                return {};
            // The casts to quint8 matter where char is signed: without them a byte of 0x80 or more
            // would turn into a negative number.
            const int station = quint8(f[0]), fn = quint8(f[1]);
            // Both fields are sent high byte first. What b means depends on the function: a count
            // for 1 to 4, 15 and 16, a value for 5 and 6.
            const int a = (quint8(f[2]) << 8) | quint8(f[3]), b = (quint8(f[4]) << 8) | quint8(f[5]);
            std::lock_guard<std::mutex> g(Lock);
            // Recording comes before the silent return below, so tests can count broadcasts and
            // reads of register 99 although no reply follows.
            Requests << QStringLiteral("%1 %2 %3 %4").arg(station).arg(fn).arg(a).arg(b);
            // A broadcast leaves here before the switch, so it changes no coil or register.
            // Address 99 is silent for every function, not just for register reads.
            if (station != Station || a == 99)
                return {};
            QByteArray reply;
            reply.append(char(station));
            // Only the starting address is looked at. The reply carries the function with its top
            // bit set, so function 4 comes back as 0x84, followed by the exception code 2.
            if (a >= 150 && a < 200) {
                reply.append(char(fn | 0x80)).append(char(2));
                return {TPeerAction{DelayMs, WithCrc(reply)}};
            }
            reply.append(char(fn));
            switch (fn) {
            case 1:
            case 2: {
                // Eight coils fit in a byte and the count is rounded up: 2 coils take 1 byte and 9
                // take 2. The bytes start at zero, so only coils that are on need to be set.
                QByteArray bytes((b + 7) / 8, 0);
                // The first coil goes into the lowest bit. Reading 2 from address 4 gives 0x01:
                // coil 4 is on, coil 5 is off. Function 2 reads the same coils as function 1.
                for (int i = 0; i < b; ++i)
                    if (Coils[a + i])
                        bytes[i / 8] = char(quint8(bytes[i / 8]) | (1 << (i % 8)));
                reply.append(char(bytes.size())).append(bytes);
                break;
            }
            case 3:
            case 4:
                // The byte count is a single byte, two per register, so the 125 registers a client
                // may ask for give 250 and still fit.
                reply.append(char(2 * b));
                // Each register goes out high byte first: 1005 is 0x03ED and is sent as 03 ED.
                for (int i = 0; i < b; ++i)
                    reply.append(char(Holding[a + i] >> 8)).append(char(Holding[a + i] & 0xFF));
                break;
            case 5:
                // Only 0xFF00 switches the coil on; any other value switches it off.
                Coils[a] = b == 0xFF00;
                // The reply to a write repeats the address and the value, or the count for
                // functions 15 and 16, exactly as they were received.
                reply.append(f.mid(2, 4));
                break;
            case 6:
                Holding[a] = Word(b);
                reply.append(f.mid(2, 4));
                break;
            case 15:
                // The data starts at byte 7, after station, function, address, count and a byte
                // count. Coil i is bit i % 8 of byte 7 + i / 8, so the tenth coil (i = 9) is bit 1
                // of byte 8.
                for (int i = 0; i < b; ++i)
                    Coils[a + i] = (quint8(f[7 + i / 8]) >> (i % 8)) & 1;
                reply.append(f.mid(2, 4));
                break;
            case 16:
                // Register i has its high byte at 7 + 2 * i and its low byte right after it; the
                // second register is in bytes 9 and 10.
                for (int i = 0; i < b; ++i)
                    Holding[a + i] = Word((quint8(f[7 + 2 * i]) << 8) | quint8(f[8 + 2 * i]));
                reply.append(f.mid(2, 4));
                break;
            default:
                // The function byte was already appended before the switch, so it is overwritten
                // rather than added. A mask write, function 22 (0x16), comes back as 0x96 with
                // code 1.
                reply[1] = char(fn | 0x80);
                reply.append(char(1));
            }
            return {TPeerAction{DelayMs, WithCrc(reply)}};
        });
    }
    // Safe to call only through the lock while the peer is running, since a request may be reading
    // the same map at that moment.
    void Set(int reg, Word v)
    {
        std::lock_guard<std::mutex> g(Lock);
        Holding[reg] = v;
    }
    Word Get(int reg)
    {
        std::lock_guard<std::mutex> g(Lock);
        // Indexing a map adds a zero entry for a register it does not hold; 0 to 199 are filled by
        // the constructor.
        return Holding[reg];
    }
    bool Coil(int bit)
    {
        std::lock_guard<std::mutex> g(Lock);
        return Coils[bit];
    }
    // Leaves the record as it is, so tests can poll it while waiting and then compare the whole
    // list with Take.
    int Count()
    {
        std::lock_guard<std::mutex> g(Lock);
        return int(Requests.size());
    }
    // Copies and clears under one lock, so a request that arrives meanwhile is either in this list
    // or in the next one, never lost between them.
    QStringList Take()
    {
        std::lock_guard<std::mutex> g(Lock);
        QStringList r = Requests;
        Requests.clear();
        return r;
    }
};

// The bench with its line open on the bank, logging into Log, and a tester addressed to 1 whose
// cycle timers fire only when told.
struct TFixture
{
    // The order of the members matters because they are destroyed in reverse: the tester goes
    // before the bench it refers to, and the bench goes before the bank at the far end of its
    // line.
    TBank Bank;
    TRegtrixBench Bench;
    QStringList Log;
    QStringList Frames;
    std::unique_ptr<TRodEvadAdvanced> Tester;

    // The time-out sets how long a request for register 99 takes to fail, and so how long the
    // tests that use it must wait.
    explicit TFixture(int receiveTimeout = 300)
    {
        // The settings are made before Open. The silent interval and the time-out are kept short
        // so that tests with many requests stay quick.
        TModbusConnection &c = Bench.ModbusConnection1();
        c.SetPort(Bank.Peer.Path());
        c.SetParity(psNone);
        c.SetMinimumSilentInterval(5);
        c.SetReceiveTimeout(std::uint32_t(receiveTimeout));
        c.Open();
        // Logging starts after Open, so Log holds nothing about opening the line and the first
        // entry a test sees belongs to its own request.
        Bench.SetLogEnabled(true);
        // The tester's own lines; the bench's frame lines are kept apart.
        Bench.OnLog = [this](const QString &t) {
            // The tests compare stretches of Log line by line, so a frame line between INIT and
            // DONE would shift every index they use.
            if (t.startsWith("TX: ") || t.startsWith("RX: "))
                Frames << t;
            else
                Log << t;
        };
        Tester = std::make_unique<TRodEvadAdvanced>(Bench);
        // A manual timer runs only through Fire, so a test decides exactly when the next row is
        // due and can wait for a reply in between.
        Tester->ReadTimer().SetManual(true);
        Tester->WriteTimer().SetManual(true);
        // A new tester is addressed to 247, where the bank would stay silent.
        Tester->ModbusClient1()->SetServerAddress(1);
    }
    TRodEvadAdvanced &T() { return *Tester; }
    // Waits until a log line equals text (or, with prefix, starts with it).
    bool WaitLine(const QString &text, int timeoutMs = 5000)
    {
        return WaitFor([&] { return Log.contains(text); }, timeoutMs);
    }
    // Every finished request logs one line starting with DONE, whether it succeeded, failed or
    // timed out. Clearing Log also sets this count back to 0.
    int DoneCount() const { return int(Log.filter(QRegularExpression("^DONE: ")).size()); }
    bool WaitDone(int n, int timeoutMs = 5000)
    {
        // n is the total since Log was last cleared, not the number of further replies to wait
        // for.
        return WaitFor([&] { return DoneCount() >= n; }, timeoutMs);
    }
    // The log from its first line equal to start on.
    QStringList From(const QString &start) const
    {
        // Without the starting line the result is empty, so a comparison with the expected lines
        // fails instead of comparing the wrong part of the log.
        const int i = int(Log.indexOf(start));
        return i < 0 ? QStringList() : Log.mid(i);
    }
    // Row 0 of each table holds the headings, so entries start at row 1.
    void SetReadRow(int row, const QStringList &cells) { T().ReadTable().SetRow(row, cells); }
    void SetWriteRow(int row, const QStringList &cells) { T().WriteTable().SetRow(row, cells); }
    QStringList Contents(int row) { return T().ContentsGrid().Row(row); }
};

// One string per row with the heading row first, so a failed comparison points at the row that
// differs. Column widths are not included.
static QStringList TableCells(const TStringGridModel &g)
{
    QStringList all;
    for (int r = 0; r < g.RowCount(); ++r)
        all << g.Row(r).join(QChar('|'));
    return all;
}

// Loading name into t (whose tables get rows of their own first) is refused with the message
// naming spoilt and reason, and leaves both tables as they were.
static void ExpectLoadRefused(TScriptedPrompts &prompts, TRodEvadAdvanced &t, const QString &name, const QString &spoilt,
                              const QString &reason)
{
    // These entries differ from those in the files, so a load that replaced even one table before
    // finding the fault would show up in the comparison below.
    t.ReadTable().SetRow(1, {"Input Register", "9", "9", "No"});
    t.WriteTable().SetRow(1, {"Single Register", "9", "9", "No"});
    const QStringList read = TableCells(t.ReadTable()), write = TableCells(t.WriteTable());
    // The expectation must be in place before the load, because the message is answered while
    // LoadSequence is still running.
    prompts.ExpectMessage(QStringLiteral("The register sequence cannot be loaded: \"%1\" %2. Both tables were left as they were.")
                              .arg(spoilt, reason),
                          mtError, mrOk);
    // A failed check returns from this helper only, not from the test that called it. Both callers
    // use it as their last step, so nothing runs on after a failure.
    QVERIFY(!t.LoadSequence(name));
    QCOMPARE(TableCells(t.ReadTable()), read);
    QCOMPARE(TableCells(t.WriteTable()), write);
    QCOMPARE(prompts.PendingExpectations(), 0);
}

// Each test with a matching _data function runs once per row of it. The temporary folder lasts as
// long as the object and is shared by all tests, so each test uses file names of its own.
class TestRegtrixAdvanced : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Runs before every test function. The C locale fixes the decimal point, so expected texts
    // such as 2.5 do not depend on the machine.
    void init() { QLocale::setDefault(QLocale::c()); }

    // Covers the functions of the Fn column with their X and Y operands. An operand that is needed
    // but unusable gives the text Err, not an exception or a number.
    void formatValue_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("fn");
        QTest::addColumn<QString>("x");
        QTest::addColumn<QString>("y");
        QTest::addColumn<QString>("text");
        // The value is multiplied by X and divided by Y: 8 * 10 / 4 = 20.
        QTest::newRow("*x/y 10 4 of 8") << 8 << "*x/y" << "10" << "4" << "20";
        QTest::newRow("*x 10") << 8 << "*x" << "10" << "" << "80";
        // 0.1 has no exact binary form; shown with seven digits the product is still 0.8, without
        // a tail of stray digits.
        QTest::newRow("*x 0.1 in single precision") << 8 << "*x" << "0.1" << "" << "0.8";
        QTest::newRow("/x 4") << 10 << "/x" << "4" << "" << "2.5";
        QTest::newRow("/x 3 (seven digits)") << 10 << "/x" << "3" << "" << "3.333333";
        QTest::newRow("/x 0") << 8 << "/x" << "0" << "" << "Err";
        QTest::newRow("*x/y y 0") << 8 << "*x/y" << "1" << "0" << "Err";
        QTest::newRow("*x empty x") << 8 << "*x" << "" << "" << "Err";
        QTest::newRow("*x/y text y") << 8 << "*x/y" << "2" << "abc" << "Err";
        // 65535 * 1e38 is about 6.6e42, beyond the largest single-precision number of about
        // 3.4e38, so the result is an error rather than infinity.
        QTest::newRow("*x overflow") << 65535 << "*x" << "1e38" << "" << "Err";
        QTest::newRow("*x negative factor") << 3 << "*x" << "-1.5" << "" << "-4.5";
        // A blank function shows the register as an unsigned number and never looks at X, so the
        // text abc does no harm.
        QTest::newRow("no function") << 65535 << " " << "abc" << "" << "65535";
        // An IEEE number takes two registers. One register alone cannot be decoded and is shown as
        // it is.
        QTest::newRow("IEEE single register") << 7 << "IEEE" << "" << "" << "7";
        QTest::newRow("empty Fn") << 0 << "" << "" << "" << "0";
    }
    void formatValue()
    {
        QFETCH(int, value);
        QFETCH(QString, fn);
        QFETCH(QString, x);
        QFETCH(QString, y);
        QFETCH(QString, text);
        QCOMPARE(TRodEvadAdvanced::FormatValue(Word(value), fn, x, y), text);
    }

    // Two registers form one single-precision number, the first holding the upper 16 bits: 0x3F80
    // and 0x0000 make 0x3F800000, which is 1.
    void singleText_data()
    {
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 0x3F80 << 0x0000 << "1";
        // 0x40490FDB is about 3.1415927 and is rounded to seven significant digits.
        QTest::newRow("pi") << 0x4049 << 0x0FDB << "3.141593";
        QTest::newRow("-2.5") << 0xC020 << 0x0000 << "-2.5";
        QTest::newRow("0") << 0 << 0 << "0";
        // With all exponent bits set, a non-zero fraction means not a number (0x7FC00000) and a
        // zero fraction means infinity (0x7F800000). Both have fixed texts in capitals.
        QTest::newRow("nan") << 0x7FC0 << 0x0000 << "NAN";
        QTest::newRow("inf") << 0x7F80 << 0x0000 << "INF";
    }
    void singleText()
    {
        QFETCH(int, high);
        QFETCH(int, low);
        QFETCH(QString, text);
        QCOMPARE(TRodEvadAdvanced::SingleText(Word(high), Word(low)), text);
    }

    // A row is complete when type, address and count are either all filled or all blank. Each row
    // is judged by itself, so empty rows between filled ones are allowed.
    void tableComplete_data()
    {
        QTest::addColumn<QStringList>("row1");
        QTest::addColumn<QStringList>("row5");
        QTest::addColumn<bool>("complete");
        QTest::newRow("empty") << QStringList() << QStringList() << true;
        QTest::newRow("full rows") << QStringList{"Holding Register", "1", "2"} << QStringList{"Discrete Coil", "0", "8"} << true;
        QTest::newRow("type without count") << QStringList{"Holding Register", "1", ""} << QStringList() << false;
        QTest::newRow("count without type") << QStringList() << QStringList{"", "1", "2"} << false;
        // A type of one blank is treated as no type, so the address and count beside it make the
        // row incomplete; alone, as in the next case, it is fine.
        QTest::newRow("blank type counts as none") << QStringList{" ", "1", "2"} << QStringList() << false;
        QTest::newRow("blank type alone") << QStringList{" ", "", ""} << QStringList() << true;
        QTest::newRow("include and Fn play no part") << QStringList{"", "", "", "Yes", "IEEE", "1"} << QStringList() << true;
        QTest::newRow("gap between rows") << QStringList{"Input Register", "3", "1"} << QStringList{"Input Register", "9", "1"}
                                          << true;
    }
    void tableComplete()
    {
        QFETCH(QStringList, row1);
        QFETCH(QStringList, row5);
        QFETCH(bool, complete);
        TRegtrixBench bench;
        TRodEvadAdvanced t(bench);
        t.ReadTable().SetRow(1, row1);
        t.ReadTable().SetRow(5, row5);
        QCOMPARE(TRodEvadAdvanced::TableComplete(t.ReadTable()), complete);
        // The last row is checked too.
        t.ReadTable().SetRow(TRodEvadAdvanced::ReadRows, {"Discrete Input", "4"});
        QVERIFY(!TRodEvadAdvanced::TableComplete(t.ReadTable()));
    }

    // The tables' shapes and headers, the choices, the cycle times and the status texts.
    void shapeAndTexts()
    {
        TRegtrixBench bench;
        TRodEvadAdvanced t(bench);
        // The count includes the heading row: 19 rows can be filled here and 39 in the write
        // table.
        QCOMPARE(t.ReadTable().RowCount(), 20);
        QCOMPARE(t.ReadTable().Row(0), QStringList({"TYPE", "Address", "Count", "Include", "Fn", "X", "Y"}));
        QCOMPARE(t.WriteTable().RowCount(), 40);
        QCOMPARE(t.WriteTable().Row(0), QStringList({"Type", "Address", "Value", "Include", "Note"}));
        QCOMPARE(t.ContentsGrid().RowCount(), 100);
        QCOMPARE(t.ContentsGrid().Row(0), QStringList({"Address", "Valued Returned", "Formatted Value"}));
        QCOMPARE(TRodEvadAdvanced::CycleTimes().size(), 20);
        QCOMPARE(TRodEvadAdvanced::CycleTimes().last(), QString("2000"));
        QCOMPARE(t.ReadTimer().Interval(), 100);
        // The argument is an index into CycleTimes, not a time: index 4 gives 500 ms and index 19,
        // the last entry, gives 2000 ms.
        t.SetReadCycleTime(4);
        QCOMPARE(t.ReadTimer().Interval(), 500);
        t.SetWriteCycleTime(19);
        QCOMPARE(t.WriteTimer().Interval(), 2000);
        QCOMPARE(t.ModbusClient1()->ServerAddress(), Byte(247));
        QCOMPARE(t.ModbusClient1()->Connection(), &bench.ModbusConnection1());
        // The bench was never opened here, so the status texts show the state before any
        // connection.
        QCOMPARE(t.ConnectionStatusText(), QString("Modbus connection: Closed"));
        QCOMPARE(t.ServerAddressStatusText(), QString("Remote server address: 247"));
        QCOMPARE(t.PendingStatusText(), QString("There is no Modbus transaction currently pending."));
        QCOMPARE(TRodEvadAdvanced::DiagnosticActionText(daReturnQueryData), QString("Return Query Data"));
        QCOMPARE(TRodEvadAdvanced::DiagnosticActionText(daClearOverrunCounterAndFlag), QString("Clear Overrun Counter And Flag"));
    }

    // "Modbus Client Options...": an integer 1..247 becomes the address; anything else is
    // refused with its message and leaves the address (300 does not wrap to 44).
    void serverAddress_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("address");
        QTest::newRow("5") << "5" << "" << 5;
        // Blanks around the number are accepted. The address is already 247 before the answer, so
        // this case mainly shows that no message appears.
        QTest::newRow("247") << " 247 " << "" << 247;
        QTest::newRow("abc") << "abc" << "'abc' is not a valid server address." << 247;
        QTest::newRow("300 would be 44") << "300" << "'300' is not a valid server address. Value must be between 1 and 247" << 247;
        QTest::newRow("0 is a broadcast") << "0" << "'0' is not a valid server address. Value must be between 1 and 247" << 247;
        QTest::newRow("256 would be 0") << "256" << "'256' is not a valid server address. Value must be between 1 and 247" << 247;
    }
    void serverAddress()
    {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(int, address);
        TPromptsGuard prompts;
        TRegtrixBench bench;
        TRodEvadAdvanced t(bench);
        prompts->ExpectInput("Enter the address of a remote server (acceptable values are 1 through 247):", answer);
        // An empty message in the data marks an accepted answer. No message is scripted then, so
        // an unexpected one would fail the test through the prompts guard.
        if (!message.isEmpty())
            prompts->ExpectMessage(message, mtError, mrOk);
        QCOMPARE(t.ClientOptions(), message.isEmpty());
        // The refused rows expect 247, the address of a new tester, which shows that the answer
        // was not stored even in part.
        QCOMPARE(int(t.ModbusClient1()->ServerAddress()), address);
        QCOMPARE(t.ServerAddressStatusText(), QString("Remote server address: %1").arg(address));
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(prompts->Records().first().Caption, QString("Modbus Client Options"));
    }

    // A failing field check shows its message, names the field and sends nothing.
    void fieldChecks_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("fields");
        // The index of the refused field, counted from 0. The request methods return it so that a
        // caller can tell which entry to correct; -1 means that every field was accepted.
        QTest::addColumn<int>("bad");
        QTest::addColumn<QString>("message");
        QTest::newRow("coils: start text") << "coils" << QStringList{"x1", "1"} << 0 << "'x1' is not a valid integer value";
        // The counts in these cases lie just outside the limits. Reading allows 2008 coils or 125
        // registers, while the write lists allow fewer: 1976 coils or 123 registers.
        QTest::newRow("coils: count 2009") << "coils" << QStringList{"0", "2009"} << 1 << "Value must be between 1 and 2008";
        QTest::newRow("inputs: start 65536") << "inputs" << QStringList{"65536", "1"} << 0 << "Value must be between 0 and 65535";
        QTest::newRow("holding: count 126") << "holding" << QStringList{"0", "126"} << 1 << "Value must be between 1 and 125";
        QTest::newRow("input regs: count 0") << "inputregs" << QStringList{"0", "0"} << 1 << "Value must be between 1 and 125";
        QTest::newRow("input regs: empty start") << "inputregs" << QStringList{"", "1"} << 0 << "'' is not a valid integer value";
        QTest::newRow("mask: OR -1") << "mask" << QStringList{"1", "2", "-1"} << 2 << "Value must be between 0 and 65535";
        // Only decimal numbers are taken, although the log prints function codes with a dollar
        // sign in hexadecimal.
        QTest::newRow("mask: AND text") << "mask" << QStringList{"1", "$FF", "0"} << 1 << "'$FF' is not a valid integer value";
        QTest::newRow("coil list: count 1977") << "coillist" << QStringList{"0", "1977"} << 1 << "Value must be between 1 and 1976";
        QTest::newRow("register list: count 124") << "reglist" << QStringList{"0", "124"} << 1 << "Value must be between 1 and 123";
    }
    void fieldChecks()
    {
        QFETCH(QString, request);
        QFETCH(QStringList, fields);
        QFETCH(int, bad);
        QFETCH(QString, message);
        TPromptsGuard prompts;
        // The line is really open, so a request that slipped past the check would reach the bank
        // and be recorded.
        TFixture f;
        prompts->ExpectMessage(message, mtError, mrOk);
        // Every row names a bad field of 0 or more, so a request name that matches no branch
        // leaves -1 here and fails the comparison below.
        int result = -1;
        if (request == "coils")
            result = f.T().ReadCoils(fields[0], fields[1]);
        else if (request == "inputs")
            result = f.T().ReadDiscreteInputs(fields[0], fields[1]);
        else if (request == "holding")
            result = f.T().ReadHoldingRegisters(fields[0], fields[1]);
        else if (request == "inputregs")
            result = f.T().ReadInputRegisters(fields[0], fields[1]);
        else if (request == "mask")
            result = f.T().MaskWriteSingleRegister(fields[0], fields[1], fields[2]);
        else if (request == "coillist")
            result = f.T().UpdateCoilList(fields[0], fields[1]);
        else if (request == "reglist")
            result = f.T().UpdateRegisterList(fields[0], fields[1]);
        QCOMPARE(result, bad);
        QCOMPARE(prompts->PendingExpectations(), 0);
        // Gives a request that should not exist time to arrive; checking at once could miss it.
        QTest::qWait(100);
        QVERIFY(f.Bank.Take().isEmpty());
        // An empty log shows that the check comes before the INIT line is written.
        QVERIFY(f.Log.isEmpty());
    }

    // The write lists: "Coil Count:" 3 from 10 gives Coil 10..12 and no single write; resizing
    // keeps the states kept; a register value is stored as its lowest 16 bits, a bad one keeps
    // the old value with its message.
    void writeLists()
    {
        TPromptsGuard prompts;
        TRegtrixBench bench;
        TRodEvadAdvanced t(bench);
        // A result of -1 means both fields were accepted; otherwise it would be the index of the
        // bad one.
        QCOMPARE(t.UpdateCoilList("10", "3"), -1);
        QCOMPARE(t.CoilCount(), 3);
        QCOMPARE(t.CoilCaption(0), QString("Coil 10"));
        QCOMPARE(t.CoilCaption(2), QString("Coil 12"));
        // A single write needs a list of exactly one entry; with three coils only the multiple
        // write is offered.
        QVERIFY(!t.WriteSingleCoilEnabled());
        t.SetCoilValue(0, true);
        t.SetCoilValue(2, true);
        // States belong to positions in the list, not to coil addresses: the ON given to coil 10
        // now applies to coil 20, and the two added entries start OFF.
        QCOMPARE(t.UpdateCoilList("20", "5"), -1);
        QCOMPARE(t.CoilCaption(0), QString("Coil 20"));
        QVERIFY(t.CoilValue(0) && !t.CoilValue(1) && t.CoilValue(2) && !t.CoilValue(3) && !t.CoilValue(4));
        // Shrinking the list cuts it at the end, so the first entry keeps its ON.
        QCOMPARE(t.UpdateCoilList("20", "1"), -1);
        QVERIFY(t.WriteSingleCoilEnabled());
        QVERIFY(t.CoilValue(0));

        QCOMPARE(t.UpdateRegisterList("100", "2"), -1);
        QCOMPARE(t.RegisterCaption(1), QString("Register 101"));
        QCOMPARE(t.RegisterValueText(1), QString("0"));
        QVERIFY(!t.WriteSingleRegisterEnabled());
        // Keeping the lowest 16 bits turns -1 into 65535, and 70000 into 70000 - 65536 = 4464.
        QVERIFY(t.SetRegisterValueText(0, "-1"));
        QCOMPARE(t.RegisterValueText(0), QString("65535"));
        QVERIFY(t.SetRegisterValueText(1, "70000"));
        QCOMPARE(t.RegisterValueText(1), QString("4464"));
        // The message names the entry by its caption, which is the start address plus the
        // position: 100 + 1.
        prompts->ExpectMessage("You've entered an invalid value for 'Register 101'", mtError, mrOk);
        QVERIFY(!t.SetRegisterValueText(1, "abc"));
        QCOMPARE(t.RegisterValueText(1), QString("4464"));
        // Growing keeps the values already entered and gives the new third entry 0.
        QCOMPARE(t.UpdateRegisterList("100", "3"), -1);
        QCOMPARE(t.RegisterValueText(0), QString("65535"));
        QCOMPARE(t.RegisterValueText(2), QString("0"));
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    // Manual requests log INIT; every reply logs DONE, its outcome and its values, and ends with
    // a blank line.
    void replyLines()
    {
        TFixture f;
        QCOMPARE(f.T().ReadHoldingRegisters("5", "2"), -1);
        QVERIFY(f.WaitDone(1));
        // The ID changes from request to request, so it is cut out of the INIT line: the text
        // after "[ID: " without the closing bracket. The DONE line must carry the same ID.
        const QString id = f.Log.first().section("[ID: ", 1).chopped(1);
        QCOMPARE(f.Log.first(), QString("INIT: Read Holding Registers (code $03) [ID: %1]").arg(id));
        QCOMPARE(f.From("DONE: Read Holding Registers (code $03) [ID: " + id + "]"),
                 QStringList({"DONE: Read Holding Registers (code $03) [ID: " + id + "]", "Transaction succeeded",
                              "2 holding registers were processed.", "Value of holding register 5 is 1005",
                              "Value of holding register 6 is 1006", ""}));

        // Clearing the log restarts the DONE count, so each step below waits for 1 again.
        f.Log.clear();
        QCOMPARE(f.T().ReadCoils("3", "1"), -1);
        QVERIFY(f.WaitDone(1));
        // The DONE line is compared with itself here because its ID is not known in advance; the
        // next check covers its beginning. One item uses the singular wording.
        QCOMPARE(f.Log.mid(1), QStringList({f.Log.value(1), "Transaction succeeded", "1 coil was processed.", "Coil 3 is OFF.", ""}));
        QVERIFY(f.Log.value(1).startsWith("DONE: Read Coils (code $01) [ID: "));

        f.Log.clear();
        // The bank answers discrete inputs from its coils, where even addresses are on, so 4 is ON
        // and 5 is OFF.
        QCOMPARE(f.T().ReadDiscreteInputs("4", "2"), -1);
        QVERIFY(f.WaitDone(1));
        QCOMPARE(f.Log.mid(2), QStringList({"Transaction succeeded", "2 discrete inputs were processed.",
                                             "Discrete input 4 is ON.", "Discrete input 5 is OFF.", ""}));

        f.Log.clear();
        // An exception reply still counts as an answer: it has its own outcome line and the
        // server's reason, which tells it apart from a time-out.
        QCOMPARE(f.T().ReadInputRegisters("160", "1"), -1); // exception 2 from the bank
        QVERIFY(f.WaitDone(1));
        QCOMPARE(f.Log.mid(2), QStringList({"Transaction failed (server returned exception reply)",
                                             "Server exception: Illegal data address", ""}));

        f.Log.clear();
        QCOMPARE(f.T().ReadHoldingRegisters("99", "1"), -1); // never answered
        QVERIFY(f.WaitDone(1));
        QCOMPARE(f.Log.mid(2), QStringList({"Transaction timed out (no reply)", ""}));

        f.Log.clear();
        // The log shows the function in hexadecimal, so $16 is function 22. The bank has no case
        // for it and answers with exception 1.
        QCOMPARE(f.T().MaskWriteSingleRegister("7", "255", "4096"), -1); // the bank does not know 22
        QVERIFY(f.WaitDone(1));
        QVERIFY(f.Log.first().startsWith("INIT: Mask Write Register (code $16) [ID: "));
        QVERIFY(f.Log.value(1).startsWith("DONE: Mask Write Register (code $16) [ID: "));
        QCOMPARE(f.Log.mid(2), QStringList({"Transaction failed (server returned exception reply)",
                                             "Server exception: Illegal command", ""}));

        f.Log.clear();
        // The list is set to one entry first, which is the condition for a single write.
        f.T().UpdateCoilList("40", "1");
        f.T().SetCoilValue(0, true);
        f.T().WriteSingleCoil();
        QVERIFY(f.WaitDone(1));
        QVERIFY(f.Log.first().startsWith("INIT: Write Single Coil (code $05) [ID: "));
        QCOMPARE(f.Log.mid(2), QStringList({"Transaction succeeded", "1 coil was processed.", "Coil 40 is ON.", ""}));
        QVERIFY(f.Bank.Coil(40) == true);

        f.Log.clear();
        f.T().UpdateCoilList("41", "3");
        f.T().SetCoilValue(1, true);
        f.T().WriteMultipleCoils();
        QVERIFY(f.WaitDone(1));
        // The first entry kept its state when the list grew.
        QCOMPARE(f.Log.mid(2), QStringList({"Transaction succeeded", "3 coils were processed.", "Coil 41 is ON.",
                                             "Coil 42 is ON.", "Coil 43 is OFF.", ""}));

        f.Log.clear();
        f.T().UpdateRegisterList("20", "1");
        // -2 is stored as 65534, and that is the value both the log and the bank must show.
        f.T().SetRegisterValueText(0, "-2");
        f.T().WriteSingleRegister();
        QVERIFY(f.WaitDone(1));
        QVERIFY(f.Log.first().startsWith("INIT: Write Single Register (code $06) [ID: "));
        QCOMPARE(f.Log.mid(2), QStringList({"Transaction succeeded", "1 holding register was processed.",
                                             "Value of holding register 20 is 65534", ""}));
        // The log is written by the client, so the bank's own register is checked as well to show
        // that the value really arrived.
        QCOMPARE(f.Bank.Get(20), Word(65534));

        f.Log.clear();
        f.T().UpdateRegisterList("30", "2");
        f.T().SetRegisterValueText(1, "9");
        f.T().WriteMultipleRegisters();
        QVERIFY(f.WaitDone(1));
        QVERIFY(f.Log.first().startsWith("INIT: Write Multiple Registers (code $10) [ID: "));
        // The list kept its first value when it grew.
        QCOMPARE(f.Log.mid(2), QStringList({"Transaction succeeded", "2 holding registers were processed.",
                                             "Value of holding register 30 is 65534", "Value of holding register 31 is 9", ""}));
        QCOMPARE(f.Bank.Get(31), Word(9));
        // Nothing reached the contents grid: no read cycle has started yet.
        QVERIFY(!f.T().WriteToGrid());
        QVERIFY(f.T().ContentsGrid().Row(1).join("").isEmpty());
    }

    // Broadcast writes go to station 0 through the connection, log INIT and the broadcasting
    // line and never a DONE.
    void broadcastWrites()
    {
        TFixture f;
        // The flags are separate: one covers coil writes, the other register writes.
        f.T().BroadcastCoils = true;
        f.T().BroadcastRegisters = true;
        f.T().UpdateCoilList("8", "1");
        f.T().WriteSingleCoil();
        f.T().UpdateRegisterList("9", "2");
        f.T().WriteMultipleRegisters();
        QVERIFY(WaitFor([&] { return f.Bank.Count() >= 2; }));
        // With a time-out of 300 ms, 700 ms is longer than two of them in a row. If the client
        // were waiting for replies after all, its DONE lines would have appeared by now.
        QTest::qWait(700);
        // Station 0 is the broadcast address. The first request switches coil 8 off; the second
        // writes 2 registers from address 9.
        QCOMPARE(f.Bank.Take(), QStringList({"0 5 8 0", "0 16 9 2"}));
        QCOMPARE(f.Log.size(), 4);
        QVERIFY(f.Log[0].startsWith("INIT: Write Single Coil (code $05) [ID: "));
        QCOMPARE(f.Log[1], QString("Broadcasting mode: No reply is expected to be returned from a remote server(s)."));
        QVERIFY(f.Log[2].startsWith("INIT: Write Multiple Registers (code $10) [ID: "));
        QCOMPARE(f.Log[3], f.Log[1]);
        QCOMPARE(f.DoneCount(), 0);
    }

    // The read cycle: one row per tick, rows without a type restart the cycle, "No" and a
    // blank type are skipped, and the contents grid follows each row's Fn, X and Y.
    void readCycle()
    {
        TFixture f;
        // Registers 1 and 2 together hold 0x3F800000, the single-precision form of 1, for the IEEE
        // row.
        f.Bank.Set(1, 0x3F80);
        f.Bank.Set(2, 0x0000);
        f.Bank.Set(10, 8);
        // The rows cover each way through the cycle: a decoded pair, a formula, an excluded row, a
        // blank type, IEEE on coils and a division by zero. Row 7 is left empty on purpose.
        f.SetReadRow(1, {"Holding Register", "1", "2", "Yes", "IEEE"});
        f.SetReadRow(2, {"Holding Register", "10", "1", "Yes", "*x/y", "10", "4"});
        f.SetReadRow(3, {"Holding Register", "10", "1", "No", "*x", "2"});
        f.SetReadRow(4, {" ", "", "", "Yes"});
        f.SetReadRow(5, {"Discrete Coil", "4", "2", "Yes", "IEEE"});
        f.SetReadRow(6, {"Holding Register", "10", "1", "Yes", "/x", "0"});
        f.T().StartReadCycle();
        QVERIFY(f.T().ReadCycleRunning());
        // Starting a cycle replaces the first headings of the grid with these, which are also the
        // ones found in a saved CSV file.
        QCOMPARE(f.T().ContentsGrid().Row(0), QStringList({"Address", "Returned Value", "formatted Value"}));
        // Seven ticks take rows 1 to 7. Ticks 2, 3 and 6 send nothing: row 3 is excluded, row 4
        // has a blank type and row 7 has none, so waiting for a reply would time out.
        for (int tick = 0; tick < 7; ++tick) {
            const int before = f.DoneCount();
            QVERIFY(f.T().ReadTimer().Fire());
            if (tick != 2 && tick != 3 && tick != 6)
                QVERIFY(f.WaitDone(before + 1));
        }
        // Leaves time for a request that should not have been sent to show up in the bank's list.
        QTest::qWait(100);
        QCOMPARE(f.Bank.Take(), QStringList({"1 3 1 2", "1 3 10 1", "1 1 4 2", "1 3 10 1"}));
        // An IEEE pair takes one grid line, with the raw 32 bits in hexadecimal beside the decoded
        // number.
        QCOMPARE(f.Contents(1), QStringList({"1", "3F800000", "1"}));
        QCOMPARE(f.Contents(2), QStringList({"10", "8", "20"}));
        // IEEE makes no sense for single bits, so each coil keeps its state and its own line but
        // gets an error text as its formatted value.
        QCOMPARE(f.Contents(3), QStringList({"4", "ON", "Error IEEE"}));
        QCOMPARE(f.Contents(4), QStringList({"5", "OFF", "Error IEEE"}));
        QCOMPARE(f.Contents(5), QStringList({"10", "8", "Err"}));
        // The grid position counts the lines filled: one for the pair, one for the formula, two
        // for the coils and one for the division make 5.
        QCOMPARE(f.T().WriteToGridPos(), 5);
        // No INIT for the cycle's reads; the IEEE pair is one line.
        QVERIFY(f.Log.filter("INIT:").isEmpty());
        QVERIFY(f.Log.contains("Value of holding register 1 is 3F800000"));
        // Row 7 has no type: the cycle starts again at row 1, and the grid goes on below.
        QCOMPARE(f.T().CurRowPos_R(), 0);
        QVERIFY(f.T().ReadTimer().Fire());
        QVERIFY(f.WaitDone(5));
        QCOMPARE(f.Bank.Take(), QStringList({"1 3 1 2"}));
        QCOMPARE(f.Contents(6), QStringList({"1", "3F800000", "1"}));
        f.T().StopReadCycle();
        QVERIFY(!f.T().ReadCycleRunning());
        QCOMPARE(f.T().CurRowPos_R(), 0);
    }

    // Every row filled: after row 19 the cycle goes back to row 1 and the grid to its first row.
    void readCycleWrapsAtTheEnd()
    {
        TFixture f;
        // Only row 2 is sent. The others are filled so that no row without a type restarts the
        // cycle early.
        for (int r = 1; r <= TRodEvadAdvanced::ReadRows; ++r)
            f.SetReadRow(r, {"Holding Register", QString::number(r), "1", r == 2 ? "Yes" : "No"});
        f.T().StartReadCycle();
        for (int tick = 0; tick < TRodEvadAdvanced::ReadRows; ++tick)
            QVERIFY(f.T().ReadTimer().Fire());
        QVERIFY(f.WaitDone(1));
        // Excluded rows take no grid line, so 19 ticks filled only one.
        QCOMPARE(f.T().WriteToGridPos(), 1);
        // The position now lies one past the last row; the return to row 1 happens on the next
        // tick, not on this one.
        QCOMPARE(f.T().CurRowPos_R(), 20);
        QVERIFY(f.T().ReadTimer().Fire()); // row 1 again (not included)
        // Only this wrap at the end of the table takes the grid back to its top. A restart at a
        // row without a type lets it go on below, as readCycle shows.
        QCOMPARE(f.T().WriteToGridPos(), 0);
        QVERIFY(f.T().ReadTimer().Fire()); // row 2
        QVERIFY(f.WaitDone(2));
        QCOMPARE(f.Contents(1), QStringList({"2", "1002", "1002"}));
        QCOMPARE(f.T().WriteToGridPos(), 1);
        QCOMPARE(f.Bank.Take(), QStringList({"1 3 2 1", "1 3 2 1"}));
    }

    // Replies are tied to their rows by the request itself: a row that times out, a manual read
    // in between and a reply from before a restart shift nothing.
    void repliesKeepTheirRows()
    {
        // A shorter time-out than usual, because the first row has to run into it.
        TFixture f(250);
        f.Bank.Set(10, 8);
        f.Bank.Set(20, 0x3F80);
        f.Bank.Set(21, 0x0000);
        // The rows use different factors, so a value formatted with a neighbouring row's X would
        // show: 8 becomes 24 with row 2 but 8000 with this one.
        f.SetReadRow(1, {"Holding Register", "99", "1", "Yes", "*x", "1000"}); // never answered
        f.SetReadRow(2, {"Holding Register", "10", "1", "Yes", "*x", "3"});
        f.SetReadRow(3, {"Holding Register", "20", "2", "Yes", "IEEE"});
        f.SetReadRow(4, {"Holding Register", "150", "1", "Yes", "*x", "3"}); // exception reply
        f.T().StartReadCycle();
        QVERIFY(f.T().ReadTimer().Fire());
        QVERIFY(f.WaitDone(1));
        // While a cycle is running a manual read also gets a grid line, but without a row to take
        // Fn and X from: 8 stays 8.
        QCOMPARE(f.T().ReadHoldingRegisters("10", "1"), -1); // manual: no row, plain value
        QVERIFY(f.WaitDone(2));
        // Three ticks without a wait put several requests in the queue at once, so their replies
        // must find their rows by more than the current row position.
        QVERIFY(f.T().ReadTimer().Fire());
        QVERIFY(f.T().ReadTimer().Fire());
        QVERIFY(f.T().ReadTimer().Fire());
        QVERIFY(f.WaitDone(5));
        // A row that gets no value still takes a line, marked as an error, so the lines below stay
        // in step with the requests.
        QCOMPARE(f.Contents(1), QStringList({"99", "Error", ""}));
        QCOMPARE(f.Contents(2), QStringList({"10", "8", "8"}));
        QCOMPARE(f.Contents(3), QStringList({"10", "8", "24"}));
        QCOMPARE(f.Contents(4), QStringList({"20", "3F800000", "1"}));
        QCOMPARE(f.Contents(5), QStringList({"150", "Error", ""}));
        // A manual read of an IEEE pair is not decoded: it has no row.
        QCOMPARE(f.T().ReadHoldingRegisters("20", "2"), -1);
        QVERIFY(f.WaitDone(6));
        // Undecoded, the pair gives two lines, one per register: 0x3F80 is 16256 and 0x0000 is 0.
        QCOMPARE(f.Contents(6), QStringList({"20", "16256", "16256"}));
        QCOMPARE(f.Contents(7), QStringList({"21", "0", "0"}));
        f.T().StopReadCycle();

        // A reply that arrives after a restart of the cycle stays out of the cleared grid.
        f.Bank.DelayMs = 150;
        // Empties the record so that the count below sees only the new request.
        f.Bank.Take();
        f.SetReadRow(1, {"Holding Register", "10", "1", "Yes", "*x", "3"});
        f.T().StartReadCycle();
        QVERIFY(f.T().ReadTimer().Fire());
        // Stopping discards requests that are still queued, so the test must wait until this one
        // has left; otherwise there would be no late reply.
        QVERIFY(WaitFor([&] { return f.Bank.Count() == 1; })); // on the line, answer held back
        f.T().StopReadCycle();
        f.T().StartReadCycle();
        // Six requests were finished before and the log was not cleared, so the late reply is the
        // seventh DONE.
        QVERIFY(f.WaitDone(7, 3000));
        QVERIFY(f.Log.contains("Value of holding register 10 is 8"));
        // The late reply is logged like any other, but it belongs to the run before the restart
        // and must not move the new grid's position.
        QCOMPARE(f.T().WriteToGridPos(), 0);
        QVERIFY(f.Contents(1).join("").isEmpty());
    }

    // An incomplete table stops the cycle with the alert; a request the client refuses stops it
    // at once with the row named, instead of failing again on every tick.
    void cycleStops_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("message");
        // The alert column separates two kinds of stop: an incomplete table is found before
        // anything is sent, while a refused request is found only when its row is due.
        QTest::addColumn<bool>("alert");
        QTest::newRow("read: type without count")
            << true << QStringList{"Holding Register", "1", ""}
            << "Ensure that all the entries are complete before clicking on the Read Button" << true;
        QTest::newRow("write: value without type")
            << false << QStringList{"", "1", "5"}
            << "Ensure that all the entries are complete before clicking on the Write Button" << true;
        QTest::newRow("read: 126 registers")
            << true << QStringList{"Holding Register", "1", "126", "Yes"}
            << "The read cycle stopped at row 2 of the read table: Register count must be between 1 and 125" << false;
        // Two coils from 65535 would need address 65536, which does not exist. Start and count are
        // each allowed, so only the check on the whole range can refuse them.
        QTest::newRow("read: coil range past 65535")
            << true << QStringList{"Discrete Coil", "65535", "2", "Yes"}
            << "The read cycle stopped at row 2 of the read table: Starting discrete i/o index is invalid (65535)" << false;
        QTest::newRow("read: address 70000")
            << true << QStringList{"Input Register", "70000", "1", "Yes"}
            << "The read cycle stopped at row 2 of the read table: Value must be between 0 and 65535" << false;
        QTest::newRow("write: register value 70000")
            << false << QStringList{"Single Register", "1", "70000", "Yes"}
            << "The write cycle stopped at row 2 of the write table: Value must be between 0 and 65535" << false;
    }
    void cycleStops()
    {
        QFETCH(bool, read);
        QFETCH(QStringList, row);
        QFETCH(QString, message);
        QFETCH(bool, alert);
        TPromptsGuard prompts;
        TFixture f;
        if (read) {
            // A sound first row shows how far the cycle got: it is sent when row 2 is refused, but
            // not when the table is incomplete.
            f.SetReadRow(1, {"Holding Register", "1", "1", "Yes"});
            f.SetReadRow(2, row);
            f.T().StartReadCycle();
        } else {
            f.SetWriteRow(1, {"Single Register", "1", "1", "Yes"});
            f.SetWriteRow(2, row);
            f.T().StartWriteCycle();
        }
        TPollTimer &timer = read ? f.T().ReadTimer() : f.T().WriteTimer();
        if (alert)
            prompts->ExpectMessage(message, mtWarning, mrOk);
        else
            prompts->ExpectError(message);
        // For an incomplete table this first tick already raises the alert, because the whole
        // table is checked before row 1 goes out.
        timer.Fire();
        if (!alert) // row 1 goes out before row 2 fails
            QVERIFY(WaitFor([&] { return f.Bank.Count() == 1; }));
        for (int tick = 0; tick < 5; ++tick)
            timer.Fire(); // stops firing once the cycle has stopped
        QVERIFY(!timer.Enabled());
        QCOMPARE(prompts->PendingExpectations(), 0);
        // Six ticks must give a single message; a cycle that kept running would raise it again
        // each time row 2 came up.
        QCOMPARE(prompts->Records().size(), 1);
        if (alert)
            QCOMPARE(prompts->Records().first().Caption, QString("Alert"));
        // The position is set back, so a new start begins at row 1 and not at the row that failed.
        QCOMPARE(read ? f.T().CurRowPos_R() : f.T().CurRowPos_W(), 0);
        // Waits for a stray request before the final count: none for the alert, one for row 1
        // otherwise.
        QTest::qWait(200);
        QCOMPARE(f.Bank.Take().size(), alert ? 0 : 1);
    }

    // The write cycle writes each included row's value: a coil is ON for any non-zero value.
    void writeCycle()
    {
        TFixture f;
        f.SetWriteRow(1, {"Single Coil", "10", "0", "Yes", "off"});
        // Any value other than 0 means ON and is sent as 0xFF00, which the bank records as 65280.
        f.SetWriteRow(2, {"Single Coil", "11", "5", "Yes", "on"});
        // The multiple types use functions 15 and 16 but still write one item per row, so their
        // count is 1.
        f.SetWriteRow(3, {"Multiple Coils", "13", "1", "Yes"});
        f.SetWriteRow(4, {"Multiple Register", "16", "77", "Yes"});
        f.SetWriteRow(5, {"Single Register", "14", "65535", "No"});
        f.SetWriteRow(6, {"Single Register", "15", "4", "Yes"});
        QList<int> selected;
        // Reports each row the cycle comes to, including the excluded row 5 and the empty row 7,
        // which send nothing.
        f.T().OnWriteRowSelected = [&](int row) { selected << row; };
        f.T().StartWriteCycle();
        // Eight ticks: six filled rows, the empty row 7 that restarts the cycle, then row 1 again.
        // Ticks 4 and 6 bring no reply to wait for.
        for (int tick = 0; tick < 8; ++tick) {
            const int before = f.DoneCount();
            QVERIFY(f.T().WriteTimer().Fire());
            if (tick != 4 && tick != 6)
                QVERIFY(f.WaitDone(before + 1));
        }
        QCOMPARE(selected, QList<int>({1, 2, 3, 4, 5, 6, 7, 1}));
        QTest::qWait(100);
        QCOMPARE(f.Bank.Take(), QStringList({"1 5 10 0", "1 5 11 65280", "1 15 13 1", "1 16 16 1", "1 6 15 4", "1 5 10 0"}));
        QVERIFY(!f.Bank.Coil(10));
        QVERIFY(f.Bank.Coil(11));
        QVERIFY(f.Bank.Coil(13));
        QCOMPARE(f.Bank.Get(16), Word(77));
        // Row 5 is excluded, so register 14 still holds its starting value of 1000 + 14.
        QCOMPARE(f.Bank.Get(14), Word(1014));
        QVERIFY(f.Log.filter("INIT:").isEmpty());
        QVERIFY(f.Log.contains("Coil 11 is ON."));
        // The same button starts and stops the cycle; here it is running, so the click stops it.
        f.T().WriteButtonClick();
        QVERIFY(!f.T().WriteCycleRunning());
        QCOMPARE(f.T().CurRowPos_W(), 0);
    }

    // Stopping a cycle discards what is still queued; the status line counts the queue.
    void stopDiscardsPending()
    {
        TFixture f(300);
        for (int r = 1; r <= 3; ++r)
            f.SetReadRow(r, {"Holding Register", "99", "1", "Yes"}); // never answered
        f.T().StartReadCycle();
        // Nothing is answered, so the first request holds the line until it times out and the
        // other two wait behind it.
        for (int r = 0; r < 3; ++r)
            f.T().ReadTimer().Fire();
        // The count covers only the waiting requests, not the one on the line: three sent, two
        // pending.
        QVERIFY(WaitFor([&] { return f.T().PendingStatusText() == "Pending Modbus transaction count: 2"; }, 2000));
        f.T().ReadButtonClick();
        QVERIFY(!f.T().ReadCycleRunning());
        QCOMPARE(f.T().PendingStatusText(), QString("There is no Modbus transaction currently pending."));
        // The request on the line is not taken back. It still ends with its own time-out and a
        // DONE line.
        QVERIFY(f.WaitDone(1));
        // Longer than two more time-outs of 300 ms, so if the discarded requests had been sent
        // after all, their DONE lines would be in the log.
        QTest::qWait(800);
        QCOMPARE(f.DoneCount(), 1);

        f.Log.clear();
        // The notice is logged between blank lines even though nothing is left to discard.
        f.T().DiscardPendingTransactions();
        QCOMPARE(f.Log, QStringList({"", "Pending Modbus transactions are being discarded...", ""}));
    }

    // Saving writes the read table to .rmr and the write table to .rmv beside it; loading
    // restores both exactly, widths included.
    void sequenceFilesRoundTrip()
    {
        TPromptsGuard prompts;
        TRegtrixBench bench;
        TRodEvadAdvanced t(bench);
        t.ReadTable().SetRow(1, {"Holding Register", "1", "2", "Yes", "IEEE", "", ""});
        // The last row, with a comma and quotes in its cells; the write table adds a line break
        // and letters outside ASCII. All of them must come back unchanged.
        t.ReadTable().SetRow(19, {"Discrete Input", "65535", "1", "No", "*x/y", "1,5", "\"q\""});
        t.WriteTable().SetRow(2, {"Single Coil", "5", "1", "Yes", "a note, with a comma\nand a line"});
        t.WriteTable().SetRow(39, {"Single Register", "7", "8", "No", "ünïcode"});
        t.ReadTable().SetColWidth(6, 33);
        t.WriteTable().SetColWidth(4, 222);
        const QString name = dir.filePath("test.rmr");
        QVERIFY(t.SaveSequence(name));
        QVERIFY(QFile::exists(dir.filePath("test.rmv")));
        const QStringList read = TableCells(t.ReadTable()), write = TableCells(t.WriteTable());

        TRodEvadAdvanced u(bench);
        // Row 3 is empty in the saved tables, so these entries must disappear: loading replaces a
        // table and does not merge into it.
        u.ReadTable().SetRow(3, {"Input Register", "3", "3", "Yes"});
        u.WriteTable().SetRow(3, {"Single Coil", "3", "3", "Yes"});
        QVERIFY(u.LoadSequence(name));
        QCOMPARE(TableCells(u.ReadTable()), read);
        QCOMPARE(TableCells(u.WriteTable()), write);
        QCOMPARE(u.ReadTable().ColWidth(6), 33);
        QCOMPARE(u.WriteTable().ColWidth(4), 222);
        // Neither saving nor loading a sound file asks or reports anything, so the first record
        // below belongs to the save dialog.
        QCOMPARE(prompts->Records().size(), 0);

        // The dialogs add the default extension; the .rmv name replaces it.
        prompts->ExpectSaveFile(dir.filePath("second"));
        t.SaveSequenceClick();
        QVERIFY(QFile::exists(dir.filePath("second.rmr")));
        QVERIFY(QFile::exists(dir.filePath("second.rmv")));
        // The open dialog also gets the name without an extension and must find second.rmr.
        prompts->ExpectOpenFile(dir.filePath("second"));
        u.LoadSequenceClick();
        QCOMPARE(TableCells(u.ReadTable()), read);
        QCOMPARE(prompts->Records().at(0).Text, QString("Save Register Sequence As"));
        QCOMPARE(prompts->Records().at(1).Text, QString("Select Register Sequence to load"));

        // A name ending in .rmv would put both tables into one file.
        prompts->ExpectMessage("", mtError, mrOk);
        QVERIFY(!t.SaveSequence(dir.filePath("clash.rmv")));
        QVERIFY(!QFile::exists(dir.filePath("clash.rmv")));
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    // The file dialogs open in the user's documents folder, then in the folder of the last file
    // saved or loaded (by any tester), never in the working folder; a cancelled or failed save
    // leaves the folder as it was.
    void fileDialogsStartInDocumentsThenTheLastFolder()
    {
        TPromptsGuard prompts;
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        // The documents folder is worked out from HOME, so this must come first: the test creates
        // that folder and later deletes it with all its contents.
        qputenv("HOME", home.path().toLocal8Bit());
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(QDir().mkpath(documents));
        // The folder is shared by all testers and outlives them, so what earlier tests left there
        // is cleared first.
        TRodEvadAdvanced::SetFileFolder(QString());
        TRegtrixBench bench;
        TRodEvadAdvanced t(bench), u(bench);
        auto folderOfLast = [&] { return prompts->Records().last().Folder; };

        // The second argument false plays a user who cancels the dialog. The record still tells
        // which folder it opened in.
        prompts->ExpectSaveFile(QString(), false); // cancelled
        t.SaveSequenceClick();
        QCOMPARE(folderOfLast(), documents);
        QVERIFY(QDir(dir.path()).mkpath("sequences"));
        prompts->ExpectSaveFile(dir.filePath("sequences/first"));
        t.SaveSequenceClick();
        QVERIFY(QFile::exists(dir.filePath("sequences/first.rmr")));
        prompts->ExpectOpenFile(QString(), false);
        u.LoadSequenceClick(); // another tester: the same folder
        QCOMPARE(folderOfLast(), dir.filePath("sequences"));
        prompts->ExpectSaveFile(dir.filePath("no/such/folder/out"));
        prompts->ExpectMessage("", mtError, mrOk);
        t.SaveContentsClick(); // fails: the folder stays
        // After the failed save the last record is its error message, so another dialog is opened
        // and cancelled just to read the starting folder.
        prompts->ExpectSaveFile(QString(), false);
        t.SaveContentsClick();
        QCOMPARE(folderOfLast(), dir.filePath("sequences"));
        prompts->ExpectOpenFile(dir.filePath("sequences/first.rmr"));
        u.LoadSequenceClick();
        QCOMPARE(TRodEvadAdvanced::FileFolder(), dir.filePath("sequences"));
        QCOMPARE(prompts->PendingExpectations(), 0);

        // Without a documents folder: the home folder.
        TRodEvadAdvanced::SetFileFolder(QString());
        // With the folder remembered above cleared and the documents folder gone, only the home
        // folder is left to fall back on.
        QVERIFY(QDir(documents).removeRecursively());
        QCOMPARE(TRodEvadAdvanced::FileFolder(), QDir::homePath());
        qputenv("HOME", oldHome);
    }

    // A damaged or foreign file is refused whole, with its name and the reason, and both
    // tables stay as they were; a missing .rmv loads the read table alone.
    void sequenceFilesRefused_data()
    {
        QTest::addColumn<QString>("file");     // which file is spoilt: rmr or rmv
        // A text starting with @ is not written to the file as it stands: it names the single
        // change that the test makes to a sound document.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("rmr not JSON") << "rmr" << QByteArray("TMS\x01\x02 binary grid") << "it is not a register sequence file";
        QTest::newRow("rmr truncated") << "rmr" << QByteArray("{\"format\": \"Regtrix register sequence\", \"ver")
                                       << "it is not a register sequence file";
        QTest::newRow("rmv empty") << "rmv" << QByteArray() << "it is not a register sequence file";
        QTest::newRow("rmr holds a write table") << "rmr" << QByteArray("@write") << "it holds a write table instead of a read table";
        QTest::newRow("rmv holds a read table") << "rmv" << QByteArray("@read") << "it holds a read table instead of a write table";
        QTest::newRow("rmr newer version") << "rmr" << QByteArray("@version") << "its version (2) is not supported";
        // The rows in the file include the headings, so a full read table has 20.
        QTest::newRow("rmr row missing") << "rmr" << QByteArray("@short") << "it holds 19 rows instead of 20";
        QTest::newRow("rmv number cell") << "rmv" << QByteArray("@number") << "the cell in row 1, column 1 is not a text";
    }
    void sequenceFilesRefused()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        TPromptsGuard prompts;
        TRegtrixBench bench;
        TRodEvadAdvanced t(bench);
        t.ReadTable().SetRow(1, {"Holding Register", "1", "2", "Yes"});
        t.WriteTable().SetRow(1, {"Single Coil", "5", "1", "Yes"});
        // The name of the data row becomes part of the file name, with blanks replaced, so no case
        // finds the files of another.
        const QString name = dir.filePath(QStringLiteral("bad-%1.rmr").arg(QTest::currentDataTag()).replace(' ', '_'));
        // Both files are saved in good order first; then only one is overwritten, so the refusal
        // can come from that file alone.
        QVERIFY(t.SaveSequence(name));
        const QString spoilt = file == "rmr" ? name : SequenceValuesFileName(name);
        // "@..." builds a well-formed document with one thing wrong.
        if (content.startsWith('@')) {
            const QString what = QString::fromLatin1(content.mid(1));
            const bool rmr = file == "rmr";
            QJsonObject o = QJsonDocument::fromJson(SequenceDocument(rmr ? "read" : "write", rmr ? t.ReadTable() : t.WriteTable())).object();
            QJsonArray cells = o.value("cells").toArray();
            // The whole document is replaced by a sound one of the other kind, so only its kind is
            // wrong for this file.
            if (what == "write" || what == "read")
                o = QJsonDocument::fromJson(SequenceDocument(what, what == "read" ? t.ReadTable() : t.WriteTable())).object();
            else if (what == "version")
                o.insert("version", 2);
            else if (what == "short")
                cells.removeLast();
            else if (what == "number") {
                // Row 0 of the cells is the heading row, so index 1 is the first entry. Its
                // address, a text until now, becomes the number 5.
                QJsonArray row = cells.at(1).toArray();
                row.replace(1, 5);
                cells.replace(1, row);
            }
            // The array taken out above is a copy, so a change to it has no effect until it is put
            // back into the document.
            if (what == "short" || what == "number")
                o.insert("cells", cells);
            content = QJsonDocument(o).toJson();
        }
        QFile f(spoilt);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        // Closing writes out what is still buffered; the load below opens the same file by name.
        f.close();

        ExpectLoadRefused(*prompts, t, name, spoilt, reason);
    }

    // A sound file whose cells a cycle could not send: refused naming the row and the column,
    // both tables unchanged.
    void sequenceCellsRefused_data()
    {
        QTest::addColumn<QString>("file"); // the table with the bad row: rmr (read) or rmv (write)
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("reason");
        // The expected texts list the choices in full, so a new type in the read table means
        // changing this line as well.
        const QString readTypes = "which is not one of Discrete Coil, Discrete Input, Holding Register, Input Register";
        const QString address = "which is not an address from 0 to 65535";
        QTest::newRow("read type") << "rmr" << 2 << QStringList{"Holding Registers", "1", "2", "Yes"}
                                   << "holds \"Holding Registers\" in row 2, column 0 (\"TYPE\"), " + readTypes;
        QTest::newRow("address over") << "rmr" << 5 << QStringList{"Input Register", "65536", "2", "Yes"}
                                      << "holds \"65536\" in row 5, column 1 (\"Address\"), " + address;
        // The row is marked No and would never be sent, yet its cells are checked like any others.
        QTest::newRow("address negative") << "rmr" << 19 << QStringList{"Discrete Input", "-1", "2", "No"}
                                          << "holds \"-1\" in row 19, column 1 (\"Address\"), " + address;
        // An address is checked even when the row has no type. A missing entry is accepted, a
        // wrong one is not.
        QTest::newRow("address text") << "rmr" << 3 << QStringList{"", "abc", "", ""}
                                      << "holds \"abc\" in row 3, column 1 (\"Address\"), " + address;
        QTest::newRow("registers over") << "rmr" << 4 << QStringList{"Holding Register", "0", "126", "Yes"}
                                        << "holds \"126\" in row 4, column 2 (\"Count\"), which is not a count from 1 to 125 "
                                           "for \"Holding Register\"";
        QTest::newRow("registers none") << "rmr" << 4 << QStringList{"Input Register", "0", "0", "Yes"}
                                        << "holds \"0\" in row 4, column 2 (\"Count\"), which is not a count from 1 to 125 "
                                           "for \"Input Register\"";
        // The upper limit depends on the type in the same row: 2008 for coils, but 125 for the
        // registers above.
        QTest::newRow("coils over") << "rmr" << 6 << QStringList{"Discrete Coil", "10", "2009", "Yes"}
                                    << "holds \"2009\" in row 6, column 2 (\"Count\"), which is not a count from 1 to 2008 "
                                       "for \"Discrete Coil\"";
        QTest::newRow("write type") << "rmv" << 7 << QStringList{"Single Registers", "1", "2", "Yes"}
                                    << "holds \"Single Registers\" in row 7, column 0 (\"Type\"), which is not one of "
                                       "Multiple Coils, Multiple Register, Single Coil, Single Register";
        QTest::newRow("write address") << "rmv" << 39 << QStringList{"Single Coil", "70000", "1", "Yes"}
                                       << "holds \"70000\" in row 39, column 1 (\"Address\"), " + address;
        QTest::newRow("register value") << "rmv" << 8 << QStringList{"Single Register", "3", "65536", "Yes"}
                                        << "holds \"65536\" in row 8, column 2 (\"Value\"), which is not a value from 0 to "
                                           "65535 for \"Single Register\"";
        // A coil takes any integer, so only text that is not a number is refused; a register value
        // must lie between 0 and 65535.
        QTest::newRow("coil value") << "rmv" << 9 << QStringList{"Multiple Coils", "3", "on", "Yes"}
                                    << "holds \"on\" in row 9, column 2 (\"Value\"), which is not a coil value (an integer)";
    }
    void sequenceCellsRefused()
    {
        QFETCH(QString, file);
        QFETCH(int, row);
        QFETCH(QStringList, cells);
        QFETCH(QString, reason);
        TPromptsGuard prompts;
        TRegtrixBench bench;
        TRodEvadAdvanced t(bench);
        t.ReadTable().SetRow(1, {"Holding Register", "1", "2", "Yes"});
        t.WriteTable().SetRow(1, {"Single Coil", "5", "1", "Yes"});
        (file == "rmr" ? t.ReadTable() : t.WriteTable()).SetRow(row, cells);
        const QString name = dir.filePath(QStringLiteral("cells-%1.rmr").arg(QTest::currentDataTag()).replace(' ', '_'));
        // Saving does not check the cells. It succeeds with the bad row in place, which is how the
        // test gets its file.
        QVERIFY(t.SaveSequence(name));

        // A second tester does the loading, so the tables that must stay unchanged are not the
        // ones the file was made from.
        TRodEvadAdvanced u(bench);
        ExpectLoadRefused(*prompts, u, name, file == "rmr" ? name : SequenceValuesFileName(name), reason);
    }

    // The limits themselves load, blanks around a cell included; incomplete rows are the cycles'
    // business and load as they are.
    void sequenceCellsAtTheirLimits()
    {
        TPromptsGuard prompts;
        TRegtrixBench bench;
        TRodEvadAdvanced t(bench);
        // The blanks are ignored by the check but kept in the table: the comparison below expects
        // the cells exactly as they were entered.
        t.ReadTable().SetRow(1, {"Holding Register ", " 65535", "125 ", "Yes"});
        t.ReadTable().SetRow(2, {"Discrete Coil", "0", "2008", "Yes"});
        t.ReadTable().SetRow(3, {"Discrete Input", "0", "1", "Yes"});
        t.ReadTable().SetRow(4, {" ", "", "7", ""});
        // A count without a type would stop a read cycle with its alert, but it does not prevent
        // loading.
        t.ReadTable().SetRow(5, {"Input Register", "", "", "Yes"});
        t.WriteTable().SetRow(1, {"Single Coil", "65535", "-5", "Yes"});
        t.WriteTable().SetRow(2, {"Multiple Register", "0", "65535", "Yes"});
        t.WriteTable().SetRow(3, {"Single Register", "0", "0", "Yes", "any note"});
        const QString name = dir.filePath("limits.rmr");
        QVERIFY(t.SaveSequence(name));
        TRodEvadAdvanced u(bench);
        QVERIFY(u.LoadSequence(name));
        QCOMPARE(TableCells(u.ReadTable()), TableCells(t.ReadTable()));
        QCOMPARE(TableCells(u.WriteTable()), TableCells(t.WriteTable()));
        QCOMPARE(prompts->Records().size(), 0);
    }

    // Removes the .rmv file after saving, so only the read table can be loaded, and checks that
    // the write table keeps its own entries without any message.
    void sequenceWithoutValuesFile()
    {
        TPromptsGuard prompts;
        TRegtrixBench bench;
        TRodEvadAdvanced t(bench);
        t.ReadTable().SetRow(1, {"Holding Register", "1", "2", "Yes"});
        const QString name = dir.filePath("alone.rmr");
        QVERIFY(t.SaveSequence(name));
        QVERIFY(QFile::remove(dir.filePath("alone.rmv")));
        TRodEvadAdvanced u(bench);
        // An entry of its own makes it visible if a missing file were taken as an empty table.
        u.WriteTable().SetRow(4, {"Single Coil", "4", "4", "Yes"});
        const QStringList write = TableCells(u.WriteTable());
        QVERIFY(u.LoadSequence(name));
        QCOMPARE(u.ReadTable().Row(1).mid(0, 4), QStringList({"Holding Register", "1", "2", "Yes"}));
        QCOMPARE(TableCells(u.WriteTable()), write);
        // A file that does not exist at all is refused.
        prompts->ExpectMessage("", mtError, mrOk);
        QVERIFY(!u.LoadSequence(dir.filePath("missing.rmr")));
    }

    // The contents as CSV: the header and the rows written, UTF-8, CR LF.
    void contentsAsCsv()
    {
        TPromptsGuard prompts;
        TFixture f;
        // One row reading two registers gives two grid lines: 1010 * 0.5 = 505 and 1011 * 0.5 =
        // 505.5.
        f.SetReadRow(1, {"Holding Register", "10", "2", "Yes", "*x", "0.5"});
        f.T().StartReadCycle();
        f.T().ReadTimer().Fire();
        QVERIFY(f.WaitDone(1));
        prompts->ExpectSaveFile(dir.filePath("out"));
        f.T().SaveContentsClick();
        QFile csv(dir.filePath("out.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // Only the lines filled so far are written, not the empty rest of the grid. Each line, the
        // last included, ends with CR LF.
        QCOMPARE(csv.readAll(), QByteArray("Address,Returned Value,formatted Value\r\n10,1010,505\r\n11,1011,505.5\r\n"));
        QCOMPARE(prompts->Records().first().Text, QString("Save Register Output As"));
        prompts->ExpectMessage("", mtError, mrOk);
        // A folder that does not exist is not created: the save reports an error and returns
        // false.
        QVERIFY(!f.T().SaveContents(dir.filePath("no/such/folder/out.csv")));
    }

    // Opening on show: a port that cannot be opened is logged and raised for the error box.
    void openFailureIsLogged()
    {
        TRegtrixBench bench;
        QStringList log;
        bench.SetLogEnabled(true);
        bench.OnLog = [&](const QString &t) { log << t; };
        // A path in the temporary folder that no test creates, so opening fails the same way on
        // every machine.
        bench.ModbusConnection1().SetPort(dir.filePath("no-such-port"));
        TRodEvadAdvanced t(bench);
        // The failure must reach the caller as an exception as well as the log, so both are
        // checked.
        QVERIFY_THROWS_EXCEPTION(std::exception, t.OpenConnection());
        // Only the beginning is matched, because the rest of the line may differ from system to
        // system.
        const QStringList failed = log.filter(QRegularExpression("^Failed to open Modbus connection. Could not open serial port"));
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.first().endsWith("\r\n"));
        QCOMPARE(t.ConnectionStatusText(), QString("Modbus connection: Closed"));
    }
};

// Runs the tests with an event loop but without a display, which is enough because the tester is
// used here without its window.
QTEST_GUILESS_MAIN(TestRegtrixAdvanced)
#include "tst_regtrix_advanced.moc"
