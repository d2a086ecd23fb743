// The connection and its worker thread against a scripted peer on a pseudo-terminal: line
// timing, retries, echo, stations, broadcast, monitor and server loops, opening and closing.

#include "PtyPeer.h"
#include "TestSupport.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "modbus/RodEvadError.h"
#include "modbus/SerialDevice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <mutex>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono;

// Turns the outcome of fn into text, so that one QCOMPARE checks both that a call threw and what
// it said. A call that returns gives "no error", which the tests also compare against where a call
// must succeed. Only Exception is caught here; a different type passes on to the test runner.
template <typename Fn> static QString ErrorOf(Fn fn)
{
    try {
        fn();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

// A read-holding-registers reply of station addr with values.
static QByteArray HoldingReply(int addr, const QList<int> &values)
{
    // HoldingReply(1, {11}) gives 01 03 02 00 0B and two check bytes, seven in all. The byte count
    // is a single byte, twice the number of values, so a list of more than 127 values would wrap
    // it. Registers go out high byte first.
    QByteArray f;
    f.append(char(addr));
    f.append(char(3));
    f.append(char(2 * values.size()));
    for (int v : values) {
        f.append(char(v >> 8));
        f.append(char(v & 0xFF));
    }
    return WithCrc(f);
}

// One recorded completion of a register read. It holds copies, so a test can look at it after the
// transaction itself is gone.
struct TDone
{
    TTransactionInfo Info;
    TRegValues Values;
    // Milliseconds on the Clock of the owning TLine, which starts when the line is built and not
    // when the request is queued.
    qint64 AtMs = 0;
};

// A connection on a fresh pseudo-terminal at 8N1 and one client at station 1 whose completions
// are recorded.  Where a reply is expected the receive time-out is long, so that a machine
// loaded by other tests never turns a late peer into a failure (it costs nothing when the reply
// comes); where silence is expected the test makes it short.
struct TLine
{
    // The order of these members matters. Members are destroyed from the last to the first, so the
    // client goes before the connection, and the connection before the pseudo-terminal it has
    // open.
    TPtyPeer Peer;
    TModbusConnection Conn;
    TModbusClient Client;
    QList<TDone> Done;
    // Counts completions of whatever function, where Done takes holding register reads only. Tests
    // that expect nothing to be delivered check this counter, since it would also show a
    // completion of another kind.
    int Processed = 0;
    QElapsedTimer Clock;

    // Parity has to be set to none before the first Open, because the default is even and a
    // pseudo-terminal refuses it. The minimum silent interval is lowered from 50 to 10 ms, which
    // keeps the tests quick. A test may still change any setting between this and its own Open.
    explicit TLine(int receiveTimeout = 1500)
    {
        Conn.SetPort(Peer.Path());
        Conn.SetParity(psNone);
        Conn.SetMinimumSilentInterval(10);
        Conn.SetReceiveTimeout(std::uint32_t(receiveTimeout));
        Client.SetConnection(&Conn);
        // Both handlers capture this, so a TLine has to stay where it was built; the tests keep it
        // as a local variable and do not copy it.
        Client.OnHoldingRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word, Word,
                                               const TRegValues &v) { Done.append({info, v, Clock.elapsed()}); };
        Client.OnTransactionProcessed = [this](TModbusClient *, const TTransactionInfo &, Byte, bool) { ++Processed; };
        Clock.start();
    }
    // Waits until at least n completions are recorded and returns false if ms runs out first.
    // Wrapped in QVERIFY it ends the test on a time-out, which is what makes the later access to
    // Done[n - 1] valid.
    bool WaitDone(int n, int ms = 5000)
    {
        return WaitFor([&] { return Done.size() >= n; }, ms);
    }
};

// A station for the server tests that builds real replies and can be told to fail. Calls counts
// each request handed to it, whether or not an answer reaches the line.
class TServerStub : public TModbusServerBase
{
public:
    explicit TServerStub(Byte address) : FAddress(address) {}
    Byte Address() const override { return FAddress; }
    // Reads the request straight from the query buffer and writes the reply piece by piece, the
    // error check last because it covers all bytes before it. The count is raised before the
    // throw, so a failed call is counted too.
    void ProcessTransaction(TModbusTransaction *T) override
    {
        ++Calls;
        if (Throw)
            throw ERodEvadError(QStringLiteral("handler failed"));
        // Answers function 3 with registers equal to their addresses.
        const Byte *q = T->QueryBuffer().StartPtr();
        // The reply buffer is filled from its first byte: address, function, byte count,
        // registers, check.
        TModbusBuffer &r = T->ReplyBuffer();
        r.PutByte(FAddress);
        r.PutByte(q[1]);
        // For the request 02 03 00 10 00 02 this gives start 0x10 and count 2, so the reply
        // carries the registers 0010 and 0011 behind a byte count of 4.
        const int start = (q[2] << 8) | q[3], count = (q[4] << 8) | q[5];
        r.PutByte(Byte(2 * count));
        for (int i = 0; i < count; ++i)
            r.PutWordHiLo(Word(start + i));
        // The check is left to the connection, as its form depends on the transmission mode.
        // Connection must therefore be set before a request can arrive; a test that registers the
        // stub sets it by hand.
        Connection->EmitErrorCheck(r);
    }
    // Called when the connection is destroyed. Clearing the pointer lets a test see that the call
    // was made and keeps the stub from holding a dangling pointer.
    void ConnectionFreed(TModbusConnection *) override { Connection = nullptr; }

    TModbusConnection *Connection = nullptr;
    int Calls = 0;
    // When set, ProcessTransaction throws instead of answering, which lets a test see what an
    // exception in a server does to the worker.
    bool Throw = false;

private:
    Byte FAddress;
};

// QtTest runs the private slots one by one in the order of their declaration, and a slot whose
// name ends in _data supplies the rows for the slot of the same name without that ending. Each
// test builds its own connections, so the order of the tests carries no meaning.
class TestModbusConnection : public QObject
{
    Q_OBJECT
private slots:
    // Pins the settings of a fresh connection, on which the other tests build: they change only
    // what they need and take the rest from here.
    void defaults()
    {
        TModbusConnection c;
        QCOMPARE(c.Active(), false);
        QCOMPARE(c.BaudRate(), br19200);
        QCOMPARE(c.ConnectionMode(), cmClient);
        QCOMPARE(c.CustomBaudRate(), 19200u);
        QCOMPARE(c.DataBits(), db8);
        QCOMPARE(c.DTREnabled(), true);
        QCOMPARE(c.EchoQueryBeforeReply(), false);
        QCOMPARE(c.FlowControl(), fcNone);
        QCOMPARE(c.HookExistingPort(), false);
        QCOMPARE(c.InputBufferSize(), 1024);
        QCOMPARE(c.MaxRetries(), 1u);
        QCOMPARE(c.OutputBufferSize(), 1024);
        QCOMPARE(c.Parity(), psEven);
        QCOMPARE(c.Port(), QStringLiteral("COM1"));
        QCOMPARE(c.ReceiveTimeout(), 1000u);
        QCOMPARE(c.RefetchDelay(), 0u);
        QCOMPARE(c.RTSEnabled(), true);
        QCOMPARE(c.RTSHoldDelay(), 0u);
        QCOMPARE(c.SendTimeout(), 1000u);
        QCOMPARE(c.SilentInterval(), 4u);
        QCOMPARE(c.StopBits(), sb1);
        QCOMPARE(c.ThreadPriority(), tpNormal);
        QCOMPARE(c.TransmissionMode(), tmRTU);
        QCOMPARE(c.TurnaroundDelay(), 100u);
        QCOMPARE(c.MinimumSilentInterval(), 50u);
        // The silent interval of 4 characters would come to only 3 ms at 19200 8E1 (4 * 11 bits /
        // 19200 = 2.3 ms, rounded up). The minimum of 50 ms is larger and wins.
        QCOMPARE(c.RealSilentInterval(), 50u);
        QCOMPARE(c.FrameEndByLength(), true);
        QCOMPARE(c.LateReplyGuard(), TModbusConnection::FollowReceiveTimeout);
        // While the guard follows the receive time-out its real value is that time-out, 1000 ms
        // here. With a time-out of 60000 it stops at MaxLateReplyGuard, and an explicit 0 turns it
        // off whatever the time-out is.
        QCOMPARE(c.RealLateReplyGuard(), 1000u);
        c.SetReceiveTimeout(60000);
        QCOMPARE(c.RealLateReplyGuard(), TModbusConnection::MaxLateReplyGuard);
        c.SetLateReplyGuard(0);
        QCOMPARE(c.RealLateReplyGuard(), 0u);
        // The IDs start at 0 and reading one uses it up, so the second call has to give 1.
        QCOMPARE(c.GetNextUniqueID(), 0u);
        QCOMPARE(c.GetNextUniqueID(), 1u);
    }

    // In RTU mode the silent interval is a number of characters, converted to milliseconds from
    // the bits per character and the baud rate and rounded up. In ASCII mode it is taken as
    // milliseconds directly. In both modes the minimum is applied last.
    void realSilentInterval_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<int>("silent");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("expected");
        QTest::newRow("defaults") << int(tmRTU) << int(br19200) << int(db8) << int(psEven) << int(sb1) << 4 << 50 << 50;
        // A character of 8E1 has 11 bits: start, eight data, parity, stop. Four of them are 44
        // bits, 2.29 ms at 19200, which rounds up to 3.
        QTest::newRow("19200 8E1") << int(tmRTU) << int(br19200) << int(db8) << int(psEven) << int(sb1) << 4 << 0 << 3;
        // Without parity a character has 10 bits, so four take 40 / 9600 = 4.17 ms. The result is
        // 5 and not 4: rounding down would make the pause shorter than four characters.
        QTest::newRow("9600 8N1") << int(tmRTU) << int(br9600) << int(db8) << int(psNone) << int(sb1) << 4 << 0 << 5;
        // 40 bits at 115200 take 0.35 ms. Rounding up also keeps a fast line from ending with an
        // interval of 0.
        QTest::newRow("115200 8N1") << int(tmRTU) << int(br115200) << int(db8) << int(psNone) << int(sb1) << 4 << 0 << 1;
        // Start, seven data, parity and two stop bits are 11 bits again: 44 / 1200 = 36.67 ms, so
        // 37. Parity and the second stop bit both have to be counted to get there.
        QTest::newRow("1200 7O2") << int(tmRTU) << int(br1200) << int(db7) << int(psOdd) << int(sb2) << 4 << 0 << 37;
        // The setting here is 35 characters of 10 bits: 350 / 110 = 3.1818 s, so 3182 ms. The row
        // covers a slow line with a long interval.
        QTest::newRow("110 8N1 3.5") << int(tmRTU) << int(br110) << int(db8) << int(psNone) << int(sb1) << 35 << 0 << 3182;
        // At 9600 8N1 four characters would give 5 ms in RTU mode. The expected 4 shows that in
        // ASCII mode the baud rate plays no part.
        QTest::newRow("ascii") << int(tmASCII) << int(br9600) << int(db8) << int(psNone) << int(sb1) << 4 << 0 << 4;
        QTest::newRow("ascii minimum") << int(tmASCII) << int(br9600) << int(db8) << int(psNone) << int(sb1) << 4 << 50 << 50;
        QTest::newRow("ascii long") << int(tmASCII) << int(br9600) << int(db8) << int(psNone) << int(sb1) << 1000 << 50 << 1000;
    }
    void realSilentInterval()
    {
        QFETCH(int, mode);
        QFETCH(int, baud);
        QFETCH(int, dataBits);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        QFETCH(int, silent);
        QFETCH(int, minimum);
        QFETCH(int, expected);
        // The connection stays closed: the interval follows from the settings alone and needs no
        // port. That is also why rows with parity or seven data bits work here, though a
        // pseudo-terminal would refuse them.
        TModbusConnection c;
        c.SetTransmissionMode(TTransmissionMode(mode));
        c.SetBaudRate(TBaudRate(baud));
        c.SetDataBits(TDataBits(dataBits));
        c.SetParity(TParityScheme(parity));
        c.SetStopBits(TStopBits(stopBits));
        c.SetSilentInterval(std::uint32_t(silent));
        c.SetMinimumSilentInterval(std::uint32_t(minimum));
        QCOMPARE(int(c.RealSilentInterval()), expected);
    }

    // Setting a custom rate also switches BaudRate to brCustom, so no separate call is needed. The
    // test then checks the lower limit of two settings whose range is 1 to the largest 32-bit
    // value.
    void customBaudRate()
    {
        TModbusConnection c;
        c.SetMinimumSilentInterval(0);
        c.SetParity(psNone);
        c.SetCustomBaudRate(1000);
        QCOMPARE(c.BaudRate(), brCustom);
        // Four characters of 10 bits at 1000 baud take exactly 40 ms. This shows that the custom
        // rate itself enters the calculation, and that an exact result is not rounded up any
        // further.
        QCOMPARE(c.RealSilentInterval(), 40u);
        QCOMPARE(ErrorOf([&] { c.SetCustomBaudRate(0); }), QStringLiteral("Value must be between 1 and 4294967295"));
        QCOMPARE(ErrorOf([&] { c.SetMaxRetries(0); }), QStringLiteral("Value must be between 1 and 4294967295"));
        c.SetMaxRetries(4294967295u);
        QCOMPARE(c.MaxRetries(), 4294967295u);
    }

    // Settings fall into two groups. Those that decide how the port is opened or used are refused
    // while the connection is active; line settings such as the baud rate are applied to the open
    // port.
    void restrictedWhileActive()
    {
        TLine line;
        line.Conn.Open();
        QVERIFY(line.Conn.Active());
        const QString text = QStringLiteral("Connection must NOT be active for the requested action to be performed");
        TModbusConnection &c = line.Conn;
        // Each value in this block differs from the one in force. That is needed, since setting
        // the present value again is accepted and would not show the refusal.
        QCOMPARE(ErrorOf([&] { c.SetPort(QStringLiteral("COM2")); }), text);
        QCOMPARE(ErrorOf([&] { c.SetConnectionMode(cmServer); }), text);
        QCOMPARE(ErrorOf([&] { c.SetTransmissionMode(tmASCII); }), text);
        QCOMPARE(ErrorOf([&] { c.SetFlowControl(fcRtsCts); }), text);
        QCOMPARE(ErrorOf([&] { c.SetDTREnabled(false); }), text);
        QCOMPARE(ErrorOf([&] { c.SetRTSEnabled(false); }), text);
        QCOMPARE(ErrorOf([&] { c.SetHookExistingPort(true); }), text);
        QCOMPARE(ErrorOf([&] { c.SetInputBufferSize(4096); }), text);
        QCOMPARE(ErrorOf([&] { c.SetOutputBufferSize(4096); }), text);
        // The same value is no change.
        QCOMPARE(ErrorOf([&] { c.SetPort(line.Peer.Path()); }), QStringLiteral("no error"));
        QCOMPARE(ErrorOf([&] { c.SetTransmissionMode(tmRTU); }), QStringLiteral("no error"));
        QCOMPARE(c.TransmissionMode(), tmRTU);

        // Line settings reach the open port at once.
        termios t{};
        // Terminal settings belong to the terminal and not to one descriptor, so the peer's own
        // slave descriptor shows what the connection set through its own.
        QCOMPARE(::tcgetattr(line.Peer.SlaveFd(), &t), 0);
        QCOMPARE(::cfgetospeed(&t), speed_t(B19200));
        c.SetBaudRate(br9600);
        QCOMPARE(::tcgetattr(line.Peer.SlaveFd(), &t), 0);
        QCOMPARE(::cfgetospeed(&t), speed_t(B9600));
        // A pseudo-terminal refuses parity: the change is reported.
        QCOMPARE(ErrorOf([&] { c.SetParity(psEven); }), QStringLiteral("Failed to update device control block"));

        c.Close();
        // The same call was refused above while the port was open. After Close it goes through,
        // without any need for the device to exist.
        c.SetPort(QStringLiteral("COM2"));
        QCOMPARE(c.Port(), QStringLiteral("COM2"));
    }

    // Goes through the ways Open can fail and checks each time that the connection is left
    // inactive and can be used again. One connection is used for nearly all of it, so a failure
    // that left something behind would break a later step.
    void openFailures()
    {
        QTemporaryDir dir;
        TModbusConnection c;
        int before = 0, after = 0;
        c.OnBeforeOpen = [&](TModbusConnection *) { ++before; };
        c.OnAfterOpen = [&](TModbusConnection *) { ++after; };
        c.SetParity(psNone);
        c.SetPort(dir.filePath(QStringLiteral("missing")));
        QCOMPARE(ErrorOf([&] { c.Open(); }), QStringLiteral("Could not open serial port"));
        QVERIFY(!c.Active());
        // OnBeforeOpen runs ahead of the attempt and so also for one that fails; OnAfterOpen runs
        // for a successful one only.
        QCOMPARE(before, 1);
        QCOMPARE(after, 0);

        // A regular file is not a serial port.
        QFile f(dir.filePath(QStringLiteral("plain")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        c.SetPort(f.fileName());
        QCOMPARE(ErrorOf([&] { c.Open(); }), QStringLiteral("Could not open serial port"));

        // A port already in use.
        TPtyPeer peer;
        // A second connection in the same process holds the port. Its opening does not count in
        // before and after, as the handlers are set on c alone.
        TModbusConnection first;
        first.SetParity(psNone);
        first.SetPort(peer.Path());
        first.Open();
        c.SetPort(peer.Path());
        QCOMPARE(ErrorOf([&] { c.Open(); }), QStringLiteral("Could not open serial port"));
        QVERIFY(!c.Active());
        first.Close();
        // The same connection opens the port as soon as the other has closed it, so the refusal
        // before it left no trace.
        c.Open();
        QVERIFY(c.Active());
        c.Close();

        // Settings the device rejects release the port again.
        c.SetParity(psEven);
        // The port itself can be opened here and only the settings fail. If the descriptor stayed
        // open after that, the later Open on the same path would be refused as in use.
        QCOMPARE(ErrorOf([&] { c.Open(); }), QStringLiteral("Failed to update device control block"));
        QVERIFY(!c.Active());
        // Parity is set back to none so that seven data bits are the only thing left for the
        // pseudo-terminal to refuse.
        c.SetDataBits(db7);
        c.SetParity(psNone);
        QCOMPARE(ErrorOf([&] { c.Open(); }), QStringLiteral("Failed to update device control block"));
        c.SetDataBits(db8);
        // The setter takes -1 without complaint; the buffer size is judged only when the port is
        // opened, and with a message of its own.
        c.SetInputBufferSize(-1);
        QCOMPARE(ErrorOf([&] { c.Open(); }), QStringLiteral("Failed to initialize serial I/O buffers"));
        c.SetInputBufferSize(1024);
        c.Open();
        QVERIFY(c.Active());
        // Two attempts of c succeeded: the one after the other connection had closed, and the last
        // one. The failures in between did not add to the count.
        QCOMPARE(after, 2);

        // Nothing can be queued on an inactive connection.
        TModbusConnection idle;
        // The refused call leaves the transaction with its unique_ptr, which frees it at the end
        // of the test.
        auto t = std::make_unique<TModbusTransaction>(256);
        QCOMPARE(ErrorOf([&] { idle.EnqueueTransaction(t.get(), nullptr); }),
                 QStringLiteral("Connection MUST be active for the requested action to be performed"));
        QCOMPARE(ErrorOf([&] { idle.WriteSingleRegister(1, 2); }),
                 QStringLiteral("Connection MUST be active for the requested action to be performed"));
        // Counting is allowed on an inactive connection and gives 0, unlike queueing, which
        // throws.
        QCOMPARE(idle.CountPendingTransactions(nullptr), 0);
    }

    // With HookExistingPort the connection does not open a device but asks a handler for a
    // descriptor that is already open. The test checks the missing handler, a full transaction
    // over the adopted descriptor, and what is left of the descriptor after Close.
    void hookedPort()
    {
        TModbusConnection c;
        c.SetParity(psNone);
        c.SetHookExistingPort(true);
        QCOMPARE(ErrorOf([&] { c.Open(); }), QStringLiteral("Could not open serial port")); // no handler

        TLine line;
        // The test is the owner of this descriptor and closes it at the end. O_NOCTTY keeps the
        // pseudo-terminal from becoming the controlling terminal of the test process.
        const int fd = ::open(QFile::encodeName(line.Peer.Path()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        line.Conn.SetHookExistingPort(true);
        // A name that matches no device shows that Port is not used in this mode.
        line.Conn.SetPort(QStringLiteral("ignored"));
        // The handle comes in as InvalidHandle and the handler overwrites it. With no handler, or
        // one that leaves it alone, no descriptor is there to adopt, which is the failure checked
        // at the top of the test.
        line.Conn.OnGetHookedPortHandle = [fd](TModbusConnection *, quintptr &h) {
            QCOMPARE(h, TModbusConnection::InvalidHandle);
            h = quintptr(fd);
        };
        line.Peer.Start([](const QByteArray &) { return QList<TPeerAction>{{0, HoldingReply(1, {7})}}; });
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(1));
        QCOMPARE(line.Done[0].Info.Reply, srNormalReply);
        line.Conn.Close();
        // The adopted descriptor is left open, and blocking again as its owner had it.
        QVERIFY(::fcntl(fd, F_GETFD) != -1);
        // The owner opened the descriptor without O_NONBLOCK, and the flag has to be clear again
        // after Close, or the owner's next read would return at once instead of waiting.
        QCOMPARE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        ::close(fd);
    }

    // A hooked descriptor that its owner closes under the worker: ppoll reports POLLNVAL at once
    // on every call, so the worker must end with the error instead of spinning on it.
    void closedDescriptorEndsWorker()
    {
        TLine line(300);
        const int fd = ::open(QFile::encodeName(line.Peer.Path()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        // In monitor mode the worker receives without sending anything first, so it is waiting on
        // the descriptor when the test closes it.
        line.Conn.SetConnectionMode(cmMonitor);
        line.Conn.SetHookExistingPort(true);
        line.Conn.OnGetHookedPortHandle = [fd](TModbusConnection *, quintptr &h) { h = quintptr(fd); };
        QStringList fatal;
        line.Conn.OnFatalThreadException = [&](TModbusConnection *, const std::exception &e) {
            fatal.append(QString::fromUtf8(e.what()));
        };
        line.Conn.Open();
        QTest::qWait(50); // the worker is in its receive
        // CPU time is taken before the descriptor is closed, so the span to the second sample
        // covers both the way the worker ends and the half second after it.
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        QElapsedTimer t;
        t.start();
        ::close(fd);
        QVERIFY(WaitFor([&] { return !fatal.isEmpty(); }, 2000));
        // The error handler is called while the connection is still active; by the time the wait
        // returns, the close that follows it must have been done as well.
        QVERIFY(!line.Conn.Active());
        QVERIFY2(fatal[0].contains(QStringLiteral("Bad file descriptor")), qPrintable(fatal[0]));
        // Half a second more: a spinning worker would burn most of it.
        QTest::qWait(500);
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        // User and system time are added up, as a loop around a system call that returns at once
        // spends much of its time in the kernel. RUSAGE_SELF covers all threads of the process, so
        // the worker is included.
        const auto cpuMs = [](const rusage &r) {
            return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
        };
        const qint64 used = cpuMs(after) - cpuMs(before);
        // With 600 ms elapsed the limit is 150 ms. A worker that spins would use close to the
        // whole span, so a quarter separates the two cases clearly and leaves room for the other
        // threads.
        QVERIFY2(used < qint64(t.elapsed()) / 4, qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(used).arg(t.elapsed())));
    }

    // The RTS hold after a send waits on the break event: closing during a long hold returns at
    // once instead of after the hold.
    void closeCutsRtsHold()
    {
        // Static, so that the lambda can reach it without a capture, and atomic, because the
        // worker changes it while the test reads it. It is set to 0 explicitly since a static
        // keeps its value between runs of the test function.
        static std::atomic<int> rtsRaised{0};
        rtsRaised = 0;
        // A pseudo-terminal has no modem lines, so a substitute takes the calls and reports
        // success. Only the raising of RTS is counted; lowering it and changes of DTR pass
        // unnoticed.
        SerialDevice::SetModemLineDriver([](int, int lineBit, bool on) {
            if (lineBit == TIOCM_RTS && on)
                ++rtsRaised;
            return true;
        });
        // Takes the substitute driver out again however the test ends, including the early return
        // of a failed check. It is declared before the line, so the connection is closed first and
        // still uses the substitute while it closes.
        struct TRestore { ~TRestore() { SerialDevice::SetModemLineDriver(nullptr); } } restore;

        TLine line;
        line.Conn.SetFlowControl(fcRtsToggle);
        // The hold is twenty times the limit checked below, so a Close that waited for it could
        // not pass by chance.
        line.Conn.SetRTSHoldDelay(2000);
        line.Peer.Start([](const QByteArray &) { return QList<TPeerAction>{}; });
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        // The request has left the port (and been drained): the worker is in its hold now.
        QVERIFY(WaitFor([&] { return line.Peer.FrameCount() >= 1; }, 3000));
        // One request raises RTS once. The value 1 also shows that the line was raised for the
        // send and not already when the port was opened.
        QCOMPARE(rtsRaised.load(), 1);
        QElapsedTimer t;
        t.start();
        line.Conn.Close();
        QVERIFY2(t.elapsed() < 100, qPrintable(QStringLiteral("Close took %1 ms").arg(t.elapsed())));
    }

    // ChangeRTS and ChangeDTR are refused when the flow control in use drives that line itself.
    // Each kind of flow control is tried on both lines, and the two sides of each comparison must
    // agree, so a missing refusal fails as much as one too many.
    void modemLineRules()
    {
        TModbusConnection idle;
        QCOMPARE(ErrorOf([&] { idle.ChangeRTS(true); }),
                 QStringLiteral("Connection MUST be active for the requested action to be performed"));
        QCOMPARE(ErrorOf([&] { idle.ChangeDTR(true); }),
                 QStringLiteral("Connection MUST be active for the requested action to be performed"));

        const QString owned = QStringLiteral("Flow control is not valid for the requested action to be performed");
        for (TFlowControl fc : {fcNone, fcRtsToggle, fcRtsCts, fcDtrDsr}) {
            TLine line;
            line.Conn.SetFlowControl(fc);
            line.Conn.Open();
            // ErrorOf keeps the two cases apart by their text: refused by the connection, or
            // passed on and refused by the device. The second proves that the connection let the
            // call through.
            const QString rts = ErrorOf([&] { line.Conn.ChangeRTS(true); });
            const QString dtr = ErrorOf([&] { line.Conn.ChangeDTR(true); });
            // A pseudo-terminal has no modem lines: where the change is allowed the device refuses it.
            QCOMPARE(rts == owned, fc == fcRtsToggle || fc == fcRtsCts);
            QCOMPARE(dtr == owned, fc == fcDtrDsr);
            if (rts != owned)
                QVERIFY2(rts.startsWith(QStringLiteral("System Error")), qPrintable(rts));
        }
    }

    // MaxRetries 3 against a silent station: srNone after three receive time-outs and three
    // refetch pauses, and three requests on the line.
    void retriesAgainstSilence()
    {
        TLine line(150);
        // MaxRetries counts attempts in total and not repeats after the first, so 3 means three
        // requests. The counter in Info.Retries is counted the same way.
        line.Conn.SetMaxRetries(3);
        line.Conn.SetRefetchDelay(40);
        // Handlers whose names end in Async run on the worker thread, so the list they fill needs
        // a lock on both sides.
        std::mutex lock;
        QList<steady_clock::time_point> sent; // seen by the worker itself
        line.Conn.OnAfterFrameSendAsync = [&](TModbusConnection *) {
            std::lock_guard<std::mutex> g(lock);
            sent << steady_clock::now();
        };
        QByteArray request;
        line.Peer.Start([](const QByteArray &) { return QList<TPeerAction>(); });
        line.Conn.Open();
        QElapsedTimer t;
        t.start();
        line.Client.ReadHoldingRegisters(0, 2);
        QVERIFY(line.WaitDone(1, 5000));
        const qint64 elapsed = t.elapsed();
        QCOMPARE(line.Done[0].Info.Reply, srNone);
        QCOMPARE(line.Done[0].Info.Retries, 3u);
        // A read that got no reply still reports one value for each requested register, all 0. The
        // reply code tells this from a real zero.
        QCOMPARE(line.Done[0].Values, TRegValues({0, 0}));
        // Three attempts of 150 ms time-out and 40 ms pause are 570 ms; 5 ms are allowed for
        // rounding. The third pause counts too, although no request follows it.
        QVERIFY2(elapsed >= 3 * (150 + 40) - 5, qPrintable(QString::number(elapsed)));
        // Three requests on the line, one receive time-out plus one pause apart.
        QVERIFY(WaitFor([&] {
            request.clear();
            for (const TPeerFrame &f : line.Peer.Frames())
                request += f.Bytes;
            return request.size() >= 24;
        }));
        // One request is 8 bytes, so three make the 24 waited for above. The bytes are compared
        // joined together, because the peer may split or merge requests when it cuts its input
        // into frames.
        const QByteArray one = WithCrc(QByteArray::fromHex("010300000002"));
        QCOMPARE(request, one + one + one);
        std::lock_guard<std::mutex> g(lock);
        // The handler runs once after each request sent. Three entries give two distances, each at
        // least 190 ms.
        QCOMPARE(sent.size(), 3);
        for (int i = 1; i < 3; ++i)
            QVERIFY(duration_cast<milliseconds>(sent[i] - sent[i - 1]).count() >= 150 + 40);
    }

    void stations_data()
    {
        QTest::addColumn<QByteArray>("first");   // written first, then after 150 ms:
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("reply");
        QTest::addColumn<int>("value");
        // Rows where the peer writes only once leave second empty; the test then adds no further
        // action.
        QTest::newRow("right station") << HoldingReply(1, {11}) << QByteArray() << int(srNormalReply) << 11;
        // A reply of station 2 does not end the wait for station 1. The right one follows 150 ms
        // later, within the same attempt, which the check for a single attempt in the test
        // confirms.
        QTest::newRow("other station ignored") << HoldingReply(2, {22}) << HoldingReply(1, {11}) << int(srNormalReply) << 11;
        // When only the wrong station speaks, the outcome is the same as for silence and not an
        // invalid frame: the time-out runs to its end.
        QTest::newRow("only other station") << HoldingReply(2, {22}) << QByteArray() << int(srNone) << 0;
        // The data of this reply, 01 03 02 00 0B, takes indexes 0 to 4, so the edit at index 5
        // damages the check and leaves the data intact.
        QTest::newRow("bad crc") << QByteArray(HoldingReply(1, {11})).replace(5, 1, "\x00") << QByteArray()
                                 << int(srInvalidFrame) << 0;
        // The check of this frame is right, but address and function alone are too little for a
        // reply. So a matching check is not enough for a frame to be accepted.
        QTest::newRow("too short") << WithCrc(QByteArray::fromHex("0103")) << QByteArray() << int(srInvalidFrame) << 0;
        // A well-formed reply to function 4 from the right station. The frame is sound but does
        // not belong to the request, which is reported apart from a damaged one.
        QTest::newRow("other function") << WithCrc(QByteArray::fromHex("0104020007")) << QByteArray()
                                        << int(srUnmatchedReply) << 0;
        QTest::newRow("exception") << WithCrc(QByteArray::fromHex("018302")) << QByteArray() << int(srExceptionReply) << 0;
        // Function byte above 0x80 but longer than an exception reply: not an exception.
        QTest::newRow("long 0x83") << WithCrc(QByteArray::fromHex("0183020007")) << QByteArray() << int(srNormalReply) << 7;
    }
    void stations()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, reply);
        QFETCH(int, value);
        // Only the row that ends in silence has to sit out the time-out, so only it gets a short
        // one. 300 ms still leaves room for the wrong station's reply to come in and be passed
        // over.
        TLine line(reply == srNone ? 300 : 1500);
        line.Peer.Start([&](const QByteArray &) {
            QList<TPeerAction> a{{0, first}};
            if (!second.isEmpty())
                a.append({150, second});
            return a;
        });
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(1));
        QCOMPARE(int(line.Done[0].Info.Reply), reply);
        QCOMPARE(int(line.Done[0].Values.value(0)), value);
        // With MaxRetries at its default of 1 each outcome, good or bad, comes from a single
        // attempt.
        QCOMPARE(line.Done[0].Info.Retries, 1u);
        if (reply == srExceptionReply) {
            QCOMPARE(line.Done[0].Info.ExceptionCode, Byte(2));
            QCOMPARE(line.Done[0].Info.Exception, seIllegalDataAddress);
        }
    }

    // The code 0C is in a valid exception frame but has no name of its own. It is kept as the
    // number 12 in ExceptionCode while Exception becomes seUnknown, so a caller can still see what
    // the station sent.
    void unknownExceptionCode()
    {
        TLine line;
        line.Peer.Start([](const QByteArray &) { return QList<TPeerAction>{{0, WithCrc(QByteArray::fromHex("01830C"))}}; });
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(1));
        QCOMPARE(line.Done[0].Info.Reply, srExceptionReply);
        QCOMPARE(line.Done[0].Info.ExceptionCode, Byte(12));
        QCOMPARE(line.Done[0].Info.Exception, seUnknown);
    }

    // The last argument of InitCustomTransaction decides whether a reply from a station other than
    // the addressed one is taken. The peer answers as station 7 both times, and only the flag
    // differs.
    void promiscuousCustom()
    {
        TLine line;
        QList<TTransactionInfo> custom;
        line.Client.OnCustomTransactionComplete = [&](TModbusClient *, TModbusTransaction *t, Byte command) {
            QCOMPARE(command, Byte(0x41));
            // A failed comparison returns from the handler before the append, so reaching two
            // entries means that 99 stood in the reply buffer both times. After the second
            // transaction, which ends with srNone, the buffer thus still holds the frame that was
            // passed over.
            QCOMPARE(t->ReplyBuffer().StartPtr()[2], Byte(0x99));
            custom.append(t->Info);
        };
        line.Peer.Start([](const QByteArray &) { return QList<TPeerAction>{{0, WithCrc(QByteArray::fromHex("074199"))}}; });
        line.Conn.Open();
        line.Client.InitCustomTransaction(0x41, QByteArray::fromHex("0102"), true);
        QVERIFY(WaitFor([&] { return custom.size() == 1; }));
        // The time-out can be changed while the port is open. It is shortened only now, as the
        // first transaction expected an answer and the second has to wait in vain.
        line.Conn.SetReceiveTimeout(300); // station 1 stays silent
        line.Client.InitCustomTransaction(0x41, QByteArray::fromHex("0102"), false);
        QVERIFY(WaitFor([&] { return custom.size() == 2; }));
        QCOMPARE(custom[0].Reply, srNormalReply);
        // For a reply taken from anyone, Info.Address names the station that answered. Without a
        // reply it keeps the address asked, as the second entry shows.
        QCOMPARE(custom[0].Address, Byte(7));
        QCOMPARE(custom[1].Reply, srNone); // station 7 is not station 1
        QCOMPARE(custom[1].Address, Byte(1));
        // The data bytes 01 02 go out unchanged between the command and the check; the caller
        // supplies neither address nor check.
        QCOMPARE(line.Peer.Frames().at(0).Bytes, WithCrc(QByteArray::fromHex("01410102")));
    }

    // Some adapters return what was sent, so the request comes back ahead of the reply.
    // EchoQueryBeforeReply makes the connection drop such an echo if there is one; a line without
    // an echo must go on working with the setting on.
    void echo_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<int>("peer"); // 0 no echo, 1 echo and reply together, 2 echo, pause, reply
        QTest::addColumn<int>("reply");
        QTest::newRow("no echo") << true << 0 << int(srNormalReply);
        QTest::newRow("echo with reply") << true << 1 << int(srNormalReply);
        QTest::newRow("echo then reply") << true << 2 << int(srNormalReply);
        // With the setting off, the 8 bytes of the request and the 7 of the reply are taken as one
        // received frame, and its check fails.
        QTest::newRow("unexpected echo") << false << 1 << int(srInvalidFrame);
    }
    void echo()
    {
        QFETCH(bool, setting);
        QFETCH(int, peer);
        QFETCH(int, reply);
        TLine line;
        line.Conn.SetEchoQueryBeforeReply(setting);
        line.Peer.Start([peer](const QByteArray &q) {
            const QByteArray r = HoldingReply(1, {5});
            if (peer == 0)
                return QList<TPeerAction>{{0, r}};
            if (peer == 1)
                return QList<TPeerAction>{{0, q + r}};
            // 60 ms is well above the 10 ms of silence that ends a frame on this line, so the echo
            // arrives as a frame of its own and the wait for the reply has to start afresh after
            // it.
            return QList<TPeerAction>{{0, q}, {60, r}};
        });
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(1));
        QCOMPARE(int(line.Done[0].Info.Reply), reply);
        if (reply == srNormalReply)
            QCOMPARE(line.Done[0].Values, TRegValues({5}));
    }

    // A damaged reply uses up an attempt just as silence does. Only the first answer is damaged,
    // so the second attempt succeeds and the completion reports two attempts and the good value.
    void badCrcIsRetried()
    {
        TLine line;
        line.Conn.SetMaxRetries(2);
        int n = 0;
        line.Peer.Start([&n](const QByteArray &) {
            QByteArray r = HoldingReply(1, {9});
            // Flipping one bit always changes the last check byte, whatever its value, so the
            // frame cannot stay valid by accident.
            if (n++ == 0)
                r[r.size() - 1] = char(r.at(r.size() - 1) ^ 0x01);
            return QList<TPeerAction>{{0, r}};
        });
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(1));
        QCOMPARE(line.Done[0].Info.Reply, srNormalReply);
        QCOMPARE(line.Done[0].Info.Retries, 2u);
        QCOMPARE(line.Done[0].Values, TRegValues({9}));
        QCOMPARE(line.Peer.FrameCount(), 2);
    }

    // A reply that comes after the time-out is not taken for the next request's.
    void lateReply()
    {
        // Here the first request has timed out and its reply has arrived before the second is
        // queued. The case of two requests queued together, where the reply comes in between, is
        // left to lateReplyGuard.
        TLine line(100);
        int n = 0;
        line.Peer.Start([&n](const QByteArray &) {
            return n++ == 0 ? QList<TPeerAction>{{300, HoldingReply(1, {1})}} : QList<TPeerAction>{{0, HoldingReply(1, {2})}};
        });
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(1));
        QCOMPARE(line.Done[0].Info.Reply, srNone);
        // The reply leaves 300 ms after the request and the time-out took 100 of them, so 400 ms
        // more is enough for it to come in.
        QTest::qWait(400); // the late reply is now waiting in the input
        line.Conn.SetReceiveTimeout(1500);
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(2));
        QCOMPARE(line.Done[1].Info.Reply, srNormalReply);
        // The late reply carried 1. Reading 2 shows that the old input was cleared before the
        // second request and not taken as its answer.
        QCOMPARE(line.Done[1].Values, TRegValues({2}));
    }

    // How a reply ends, by its length or by silence, against replies with gaps, noise behind them
    // and checks that fail.  Framing by silence is what the line did before length framing.
    void frameEnd_data()
    {
        QTest::addColumn<bool>("byLength");
        QTest::addColumn<int>("silent");      // MinimumSilentInterval; 0 gives 3 ms at 19200 8N1
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<int>("pause");       // ms before second
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("reply");
        QTest::addColumn<int>("value");
        const QByteArray r = HoldingReply(1, {7});
        const QByteArray exception = WithCrc(QByteArray::fromHex("018302"));
        QByteArray badCrc = r;
        badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 0x01);
        // A byte count of 255 in a frame that fills the whole 256-byte area, check included.
        QByteArray huge = QByteArray::fromHex("0103FF") + QByteArray(251, '\x11');
        huge = WithCrc(huge);
        for (const bool length : {true, false}) {
            const char *how = length ? "length" : "silence";
            // The part before the gap is 01 03 02. By length the receive knows that 7 bytes are
            // due and waits for the rest; by silence the 3 ms are over long before the 20 ms gap,
            // and three bytes are no valid frame.
            QTest::addRow("two parts 20 ms apart, %s", how)
                << length << 0 << r.left(3) << 20 << r.mid(3) << int(length ? srNormalReply : srInvalidFrame) << (length ? 7 : 0);
            // The noise comes after 30 ms, inside the 50 ms of silence still being waited for. By
            // silence it becomes the tail of the exception and spoils its check; by length the
            // frame has ended after its 5 bytes.
            QTest::addRow("exception then noise, %s", how)
                << length << 50 << exception << 30 << QByteArray("\x55\x55\x55", 3) << int(length ? srExceptionReply : srInvalidFrame) << 0;
            // A frame that fails its check at the predicted length is left to silence: the same
            // outcome either way.
            QTest::addRow("bad check at its length, %s", how) << length << 10 << badCrc << 0 << QByteArray() << int(srInvalidFrame) << 0;
            QTest::addRow("0x83 longer than an exception, %s", how)
                << length << 10 << WithCrc(QByteArray::fromHex("0183020007")) << 0 << QByteArray() << int(srNormalReply) << 7;
            // The frame passes its check, so it is not invalid. One register was requested, which
            // calls for a byte count of 2 and not 255, hence an unmatched reply.
            QTest::addRow("byte count beyond the frame area, %s", how)
                << length << 10 << huge << 0 << QByteArray() << int(srUnmatchedReply) << 0;
        }
    }
    void frameEnd()
    {
        QFETCH(bool, byLength);
        QFETCH(int, silent);
        QFETCH(QByteArray, first);
        QFETCH(int, pause);
        QFETCH(QByteArray, second);
        QFETCH(int, reply);
        QFETCH(int, value);
        TLine line;
        // FrameEndByLength is on by default, so tests that do not mention it run with length
        // framing.
        line.Conn.SetFrameEndByLength(byLength);
        line.Conn.SetMinimumSilentInterval(std::uint32_t(silent));
        line.Peer.Start([&](const QByteArray &) {
            QList<TPeerAction> a{{0, first}};
            if (!second.isEmpty())
                a.append({pause, second});
            return a;
        });
        line.Conn.Open();
        // Makes sure the intended interval is really in force: at 19200 8N1 four characters are 40
        // bits, 2.08 ms, rounded up to 3.
        QCOMPARE(line.Conn.RealSilentInterval(), std::uint32_t(silent == 0 ? 3 : silent));
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(1));
        QCOMPARE(int(line.Done[0].Info.Reply), reply);
        QCOMPARE(int(line.Done[0].Values.value(0)), value);
    }

    // Characters behind a complete reply (a server that pads, noise) are no part of it: the
    // reply is normal, they are reported as discarded, and the next transaction is normal too.
    void strayCharactersAfterAReply()
    {
        TLine line;
        QList<QByteArray> discarded;
        line.Conn.OnInputDiscard = [&](TModbusConnection *, const TFrameData &d) { discarded << d; };
        int n = 0;
        line.Peer.Start([&n](const QByteArray &) {
            // The counter is also the value sent, so each completion shows which of the answers it
            // was given.
            ++n;
            return QList<TPeerAction>{{0, HoldingReply(1, {n}) + QByteArray("\xA5\x5A\x00", 3)}};
        });
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(2));
        QCOMPARE(line.Done[0].Info.Reply, srNormalReply);
        QCOMPARE(line.Done[0].Values, TRegValues({1}));
        QCOMPARE(line.Done[1].Info.Reply, srNormalReply);
        QCOMPARE(line.Done[1].Values, TRegValues({2}));
        // Only two requests are made, so the second report cannot wait for a third: the characters
        // behind a reply are collected after that reply and not first when the next request is
        // sent.
        QVERIFY(WaitFor([&] { return discarded.size() == 2; }));
        QCOMPARE(discarded[0], QByteArray("\xA5\x5A\x00", 3));
        QCOMPARE(discarded[1], QByteArray("\xA5\x5A\x00", 3));
    }

    // Characters that come some time after a complete reply wait in the input until the next
    // request: it must still read, report and purge them first, also where a request that
    // follows a reply at once leaves that out.
    void strayCharactersBetweenRequests_data()
    {
        QTest::addColumn<bool>("byLength");
        QTest::newRow("length") << true;
        QTest::newRow("silence") << false;
    }
    void strayCharactersBetweenRequests()
    {
        QFETCH(bool, byLength);
        TLine line;
        line.Conn.SetFrameEndByLength(byLength);
        QList<QByteArray> discarded;
        line.Conn.OnInputDiscard = [&](TModbusConnection *, const TFrameData &d) { discarded << d; };
        int n = 0;
        line.Peer.Start([&n](const QByteArray &) {
            ++n;
            return QList<TPeerAction>{{0, HoldingReply(1, {n})}};
        });
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(1));
        // Written only once the first transaction is complete, so the characters belong to no
        // reply and find nobody reading.
        line.Peer.Write(QByteArray("\x11\x22\x33", 3));
        // Until the three are in the port's input, where the client will find them.
        QVERIFY(WaitFor([&] {
            // FIONREAD gives the number of bytes waiting in the terminal's input. Going on before
            // all three are there could split them over two reports, or let some arrive during the
            // second transaction.
            int waiting = 0;
            return ::ioctl(line.Peer.SlaveFd(), FIONREAD, &waiting) == 0 && waiting == 3;
        }));
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(2));
        QCOMPARE(line.Done[0].Info.Reply, srNormalReply);
        QCOMPARE(line.Done[1].Info.Reply, srNormalReply);
        QCOMPARE(line.Done[1].Values, TRegValues({2}));
        // One report with all three characters shows that they were read together before the
        // second request, whose reply was then taken normally.
        QVERIFY(WaitFor([&] { return discarded.size() == 1; }));
        QCOMPARE(discarded[0], QByteArray("\x11\x22\x33", 3));
    }

    // RTU has no transaction ID: a reply that comes after the time-out must not be taken for the
    // next request's.  The peer answers the first request 150 ms late (the time-out is 100 ms)
    // and the second at once; both requests are queued together.
    void lateReplyGuard_data()
    {
        QTest::addColumn<bool>("byLength");
        QTest::addColumn<int>("guard");
        QTest::addColumn<int>("second"); // the value the second transaction reports
        // The first request times out at 100 ms and the guard, equal to the time-out, holds the
        // line to about 200 ms. The late reply at 150 ms falls into that span and is discarded, so
        // the second request gets its own answer, 2.
        QTest::newRow("guard, length") << true << int(TModbusConnection::FollowReceiveTimeout) << 2;
        QTest::newRow("guard, silence") << false << int(TModbusConnection::FollowReceiveTimeout) << 2;
        // Without the guard the late reply is taken for the second request's: the fault itself.
        QTest::newRow("no guard, length") << true << 0 << 1;
    }
    void lateReplyGuard()
    {
        QFETCH(bool, byLength);
        QFETCH(int, guard);
        QFETCH(int, second);
        TLine line(100);
        line.Conn.SetFrameEndByLength(byLength);
        // The column is an int, so the setting is cast back to its unsigned type here.
        line.Conn.SetLateReplyGuard(std::uint32_t(guard));
        QList<QByteArray> discarded;
        line.Conn.OnInputDiscard = [&](TModbusConnection *, const TFrameData &d) { discarded << d; };
        int n = 0;
        line.Peer.Start([&n](const QByteArray &) {
            return n++ == 0 ? QList<TPeerAction>{{150, HoldingReply(1, {1})}} : QList<TPeerAction>{{0, HoldingReply(1, {2})}};
        });
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(2));
        // The late reply does not rescue the first transaction: once timed out it is reported as
        // srNone, with the guard and without.
        QCOMPARE(line.Done[0].Info.Reply, srNone);
        QCOMPARE(line.Done[1].Info.Reply, srNormalReply);
        QCOMPARE(int(line.Done[1].Values.value(0)), second);
        if (guard != 0) {
            QVERIFY(WaitFor([&] { return !discarded.isEmpty(); }));
            // What the guard takes off the line is handed to OnInputDiscard as a whole frame, so
            // an application can still see it.
            QCOMPARE(discarded[0], HoldingReply(1, {1}));
        }
    }

    // Broadcasts fire no event and hold the line for TurnaroundDelay.
    void broadcast()
    {
        TLine line;
        line.Conn.SetTurnaroundDelay(150);
        // (A peer starved by a loaded machine may take several frames for one: it answers
        // whatever ends with the read request.)
        const QByteArray read = WithCrc(QByteArray::fromHex("010300000001"));
        // Gives no answer to the two broadcasts. Testing the end of the input rather than the
        // whole also works when a broadcast and the read request were joined.
        line.Peer.Start([read](const QByteArray &q) {
            return q.endsWith(read) ? QList<TPeerAction>{{0, HoldingReply(1, {3})}} : QList<TPeerAction>();
        });
        // When each frame left, seen by the worker itself.
        std::mutex lock;
        QList<steady_clock::time_point> before, after;
        line.Conn.OnBeforeFrameSendAsync = [&](TModbusConnection *) {
            std::lock_guard<std::mutex> g(lock);
            before << steady_clock::now();
        };
        line.Conn.OnAfterFrameSendAsync = [&](TModbusConnection *) {
            std::lock_guard<std::mutex> g(lock);
            after << steady_clock::now();
        };
        // A client with server address 0 sends broadcasts. It shares the connection with the
        // normal client, so the read queued afterwards has to wait for both turnaround pauses.
        TModbusClient broadcaster;
        broadcaster.SetServerAddress(0);
        broadcaster.SetConnection(&line.Conn);
        int events = 0;
        broadcaster.OnTransactionProcessed = [&](TModbusClient *, const TTransactionInfo &, Byte, bool) { ++events; };
        broadcaster.OnSingleRegisterWrite = [&](TModbusClient *, const TTransactionInfo &, Word, Word) { ++events; };
        line.Conn.Open();
        const std::uint32_t id1 = broadcaster.WriteSingleRegister(10, 0x1234);
        const std::uint32_t id2 = line.Conn.WriteSingleCoil(3, true);
        // The write made through the client and the one made directly on the connection draw their
        // IDs from the same counter.
        QCOMPARE(id2, id1 + 1);
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(1));
        // Leaves time for an event that should not come; without the wait the zero below could be
        // read too early.
        QTest::qWait(50);
        QCOMPARE(events, 0);
        QByteArray wire;
        for (const TPeerFrame &f : line.Peer.Frames())
            wire += f.Bytes;
        // A write made on the connection itself also goes to station 0, and a coil is switched on
        // with FF00. The three frames must leave in the order in which they were queued.
        QCOMPARE(wire, WithCrc(QByteArray::fromHex("0006000A1234")) + WithCrc(QByteArray::fromHex("00050003FF00")) + read);
        QCOMPARE(line.Done[0].Info.Reply, srNormalReply);
        {
            // The lock is confined to this block. The custom request below makes the worker call
            // the same handlers, and it would be stuck at the lock if the test still held it.
            std::lock_guard<std::mutex> g(lock);
            QCOMPARE(before.size(), 3);
            // Measured from the end of one send to the start of the next, so the time needed for
            // sending does not count towards the 150 ms.
            QVERIFY(duration_cast<milliseconds>(before[1] - after[0]).count() >= 150);
            QVERIFY(duration_cast<milliseconds>(before[2] - after[1]).count() >= 150);
        }

        // A custom request to station 0 waits for a reply and completes as usual.
        line.Conn.SetReceiveTimeout(300); // nobody answers station 0
        QList<TTransactionInfo> custom;
        broadcaster.OnCustomTransactionComplete = [&](TModbusClient *, TModbusTransaction *t, Byte) { custom.append(t->Info); };
        broadcaster.InitCustomTransaction(0x42, QByteArray(), false);
        QVERIFY(WaitFor([&] { return custom.size() == 1; }));
        QCOMPARE(custom[0].Reply, srNone);
        QCOMPARE(events, 1); // OnTransactionProcessed of the custom request
    }

    // An exception that leaves a handler on the worker's side ends the worker. The order checked
    // is: OnFatalThreadException with the connection still active, then the close with a single
    // OnAfterClose. None of the three requests, neither the one under way nor the two waiting,
    // gets a completion.
    void fatalWorkerException()
    {
        TLine line;
        line.Peer.Start([](const QByteArray &) { return QList<TPeerAction>{{0, HoldingReply(1, {1})}}; });
        QStringList fatal;
        int closed = 0;
        line.Conn.OnFatalThreadException = [&](TModbusConnection *c, const std::exception &e) {
            QVERIFY(c->Active());
            fatal.append(QString::fromUtf8(e.what()));
        };
        line.Conn.OnAfterClose = [&](TModbusConnection *) { ++closed; };
        line.Conn.OnPreprocessIncomingFrame = [](TModbusConnection *, Byte *, int, int &) {
            throw ERodEvadError(QStringLiteral("preprocessing failed"));
        };
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        line.Client.ReadHoldingRegisters(1, 1);
        line.Client.ReadHoldingRegisters(2, 1);
        QVERIFY(WaitFor([&] { return !line.Conn.Active(); }));
        QCOMPARE(fatal, QStringList{QStringLiteral("preprocessing failed")});
        QCOMPARE(closed, 1);
        // Gives a stray completion time to show up before the two counts are checked.
        QTest::qWait(50);
        QCOMPARE(line.Processed, 0);
        QCOMPARE(line.Done.size(), 0);
        // It can be opened again.
        line.Conn.OnPreprocessIncomingFrame = nullptr;
        // The failure leaves nothing behind: with the handler removed the same object opens the
        // port again. The value of the count afterwards shows that the requests queued earlier
        // were not kept.
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(1));
        QCOMPARE(line.Done[0].Info.Reply, srNormalReply);
    }

    // A preprocessing handler may rewrite what was received.
    void preprocessRewrites()
    {
        TLine line;
        line.Peer.Start([](const QByteArray &) { return QList<TPeerAction>{{0, "XX" + HoldingReply(1, {4})}}; });
        // The handler works directly in the receive area. size goes in and out by reference, and
        // capacity is the limit for a handler that adds bytes. What it leaves there is what gets
        // checked and matched.
        line.Conn.OnPreprocessIncomingFrame = [](TModbusConnection *, Byte *buffer, int capacity, int &size) {
            QCOMPARE(capacity, 256);
            // The size is tested first, so buffer[0] is not read from an empty receive and the new
            // size stays above 0. memmove is needed because source and target overlap: 9 received
            // bytes become the 7 of the reply.
            if (size > 2 && buffer[0] == 'X') {
                memmove(buffer, buffer + 2, size_t(size - 2));
                size -= 2;
            }
        };
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(1));
        QCOMPARE(line.Done[0].Info.Reply, srNormalReply);
        QCOMPARE(line.Done[0].Values, TRegValues({4}));
    }

    void frameEvents()
    {
        TLine line;
        QList<QByteArray> sent, received;
        int before = 0, after = 0;
        line.Conn.OnFrameSend = [&](TModbusConnection *, const TFrameData &d) { sent.append(d); };
        line.Conn.OnFrameReceive = [&](TModbusConnection *, const TFrameData &d) { received.append(d); };
        line.Conn.OnBeforeFrameSendAsync = [&](TModbusConnection *) { ++before; };
        line.Conn.OnAfterFrameSendAsync = [&](TModbusConnection *) { ++after; };
        line.Peer.Start([](const QByteArray &) { return QList<TPeerAction>{{0, HoldingReply(1, {0x0102})}}; });
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0x10, 1);
        QVERIFY(line.WaitDone(1));
        QVERIFY(WaitFor([&] { return received.size() == 1; }));
        // Both events deliver the whole frame as it is on the line, address and check included.
        QCOMPARE(sent, QList<QByteArray>{WithCrc(QByteArray::fromHex("010300100001"))});
        QCOMPARE(received, QList<QByteArray>{HoldingReply(1, {0x0102})});
        QCOMPARE(before, 1);
        QCOMPARE(after, 1);
    }

    // The peer compares the whole request and stays silent if it differs. A wrong frame therefore
    // shows up as srNone in the reply check and not as a hanging test.
    void asciiTransaction()
    {
        TLine line;
        line.Conn.SetTransmissionMode(tmASCII);
        line.Peer.Start([](const QByteArray &q) {
            // the request must be the ASCII form of 01 03 00 05 00 02
            if (q != AsciiFrame(QByteArray::fromHex("010300050002")))
                return QList<TPeerAction>();
            return QList<TPeerAction>{{0, AsciiFrame(QByteArray::fromHex("010304ABCD0001"))}};
        });
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(5, 2);
        QVERIFY(line.WaitDone(1));
        QCOMPARE(line.Done[0].Info.Reply, srNormalReply);
        // In the answer, 04 is the byte count and ABCD and 0001 are the two registers. A value
        // above 0x7FFF has to come through unsigned.
        QCOMPARE(line.Done[0].Values, TRegValues({0xABCD, 1}));
    }

    void pendingCountAndDiscard()
    {
        // The peer stays silent, so the first request keeps the worker busy for at least 200 ms.
        // The counting and discarding below rely on that: during this time no waiting request is
        // taken from the queue.
        TLine line(200);
        line.Peer.Start([](const QByteArray &) { return QList<TPeerAction>(); });
        TModbusClient other;
        other.SetServerAddress(2);
        other.SetConnection(&line.Conn);
        int otherEvents = 0;
        other.OnTransactionProcessed = [&](TModbusClient *, const TTransactionInfo &, Byte, bool) { ++otherEvents; };
        QCOMPARE(line.Conn.CountPendingTransactions(nullptr), 0); // inactive
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1); // taken by the worker at once
        QVERIFY(WaitFor([&] { return line.Peer.FrameCount() == 1; }));
        line.Client.ReadHoldingRegisters(1, 1);
        other.ReadHoldingRegisters(2, 1);
        other.ReadHoldingRegisters(3, 1);
        // The request the worker has taken is no longer pending, so four requests give a count of
        // 3. Passing nullptr counts for all stations.
        QCOMPARE(line.Conn.CountPendingTransactions(nullptr), 3);
        QCOMPARE(line.Conn.CountPendingTransactions(&line.Client), 1);
        QCOMPARE(line.Conn.CountPendingTransactions(&other), 2);
        // Counting goes by address, whoever queued the request.
        TModbusClient sameAddress;
        sameAddress.SetServerAddress(2);
        QCOMPARE(line.Conn.CountPendingTransactions(&sameAddress), 2);
        line.Conn.DiscardPendingTransactions(&other);
        QCOMPARE(line.Conn.CountPendingTransactions(nullptr), 1);
        // Changing the address discards the client's waiting requests too.
        line.Client.SetServerAddress(5);
        QCOMPARE(line.Conn.CountPendingTransactions(nullptr), 0);
        // Outlasts the 200 ms time-out of the request under way, so a discarded request that was
        // still in the queue would have been sent by then.
        QTest::qWait(350);
        // The request under way went to station 1; its completion finds the client at 5 and is dropped.
        QCOMPARE(line.Processed, 0);
        QCOMPARE(otherEvents, 0);
        QCOMPARE(line.Peer.FrameCount(), 1);
    }

    void completionNeedsRegisteredClient()
    {
        // The peer answers after 100 ms, which leaves time to remove the client while its request
        // is on the line. The 250 ms waits below then cover the arrival of the reply.
        TLine line(200);
        line.Peer.Start([](const QByteArray &) { return QList<TPeerAction>{{100, HoldingReply(1, {1})}}; });
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(WaitFor([&] { return line.Peer.FrameCount() == 1; }));
        // Detaching the client unregisters it. The worker still finishes the transaction, but the
        // completion finds no registered client to go to.
        line.Client.SetConnection(nullptr);
        QTest::qWait(250);
        QCOMPARE(line.Processed, 0);
        // A client freed while its request is on the line gets nothing, and nothing breaks.
        auto gone = std::make_unique<TModbusClient>();
        gone->SetConnection(&line.Conn);
        gone->ReadHoldingRegisters(0, 1);
        QVERIFY(WaitFor([&] { return line.Peer.FrameCount() == 2; }));
        gone.reset();
        QTest::qWait(250);
        // The first client was detached and the second took itself off the list when it was
        // destroyed, so the connection holds no pointer to either.
        QCOMPARE(line.Conn.ClientCount(), 0);
    }

    void closeDiscardsQueue()
    {
        TLine line(150);
        line.Peer.Start([](const QByteArray &) { return QList<TPeerAction>(); });
        // A million attempts of 150 ms would take more than 40 hours, so a Close that waited for
        // the current transaction would be noticed at once.
        line.Conn.SetMaxRetries(1000000);
        line.Conn.Open();
        for (int i = 0; i < 5; ++i)
            line.Client.ReadHoldingRegisters(Word(i), 1);
        QVERIFY(WaitFor([&] { return line.Peer.FrameCount() >= 1; }));
        QElapsedTimer t;
        t.start();
        line.Conn.Close(); // does not wait for a million attempts
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        // Close must also not leave a completion behind that is delivered later, so the test waits
        // a little before it reads the count.
        QTest::qWait(50);
        QCOMPARE(line.Processed, 0);
    }

    // A peer that floods the line never hangs the worker: receives end when the frame area is full.
    void floodDoesNotHang()
    {
        TLine line(200);
        // In a flood the pause of 20 ms does not come, so the receive cannot end by silence. It
        // ends when the area is full, and the contents fail the check.
        line.Conn.SetMinimumSilentInterval(20);
        line.Peer.StartFlood();
        line.Conn.Open();
        line.Client.ReadHoldingRegisters(0, 1);
        QVERIFY(line.WaitDone(1, 3000));
        QCOMPARE(line.Done[0].Info.Reply, srInvalidFrame);
        QElapsedTimer t;
        t.start();
        // The flood is still running here. Closing has to work while characters keep coming in;
        // the peer is stopped only afterwards.
        line.Conn.Close();
        QVERIFY(t.elapsed() < 1000);
        line.Peer.Stop();
    }

    // In monitor mode the worker only listens and reports each frame, request or reply, without
    // regard to the station. The handler gets address, function and the data without the check.
    void monitor()
    {
        TLine line(250);
        line.Conn.SetConnectionMode(cmMonitor);
        QStringList captured;
        int invalid = 0;
        line.Conn.OnInspectCapturedFrame = [&](TModbusConnection *, Byte address, Byte command, const TFrameData &data) {
            captured.append(QStringLiteral("%1 %2 %3").arg(address).arg(command).arg(QString::fromLatin1(data.toHex())));
        };
        line.Conn.OnInvalidFrameDiscard = [&](TModbusConnection *) { ++invalid; };
        line.Conn.Open();
        // Frames 150 ms apart: far more than the silent interval, even on a loaded machine.
        line.Peer.Write(WithCrc(QByteArray::fromHex("0103000A0002")));
        QTest::qWait(150);
        line.Peer.Write(HoldingReply(1, {0x1111, 0x2222}));
        QTest::qWait(150);
        line.Peer.Write(WithCrc(QByteArray::fromHex("0211"))); // a minimal request: 4 bytes
        QTest::qWait(150);
        line.Peer.Write(QByteArray::fromHex("DEADBEEF00"));
        QVERIFY(WaitFor([&] { return captured.size() == 3 && invalid >= 1; }));
        // The byte count 04 of the reply is part of the data, as the monitor does not interpret
        // it. The last frame has the function 0x11, decimal 17, and no data, hence the blank at
        // the end.
        QCOMPARE(captured, QStringList({QStringLiteral("1 3 000a0002"), QStringLiteral("1 3 0411112222"),
                                        QStringLiteral("2 17 ")}));
        // An idle line reports an empty receive once per ReceiveTimeout, not continuously.
        const int before = invalid;
        QElapsedTimer idle;
        idle.start();
        // Two reports are needed because the first may belong to a receive that began before the
        // clock was started. Between the first and the second lies at least one full time-out of
        // 250 ms.
        QVERIFY(WaitFor([&] { return invalid - before >= 2; }, 3000));
        QVERIFY2(idle.elapsed() >= 250, qPrintable(QString::number(idle.elapsed())));
        QElapsedTimer t;
        t.start();
        line.Conn.Close(); // cuts the receive under way short
        // The limit is below the receive time-out of 250 ms, so a Close that let the receive run
        // out would usually exceed it.
        QVERIFY(t.elapsed() < 200);
    }

    void server()
    {
        TLine line(200);
        line.Conn.SetConnectionMode(cmServer);
        TServerStub s1(1), s2(2);
        // The stub needs the connection for the check at the end of its reply, and registering
        // does not set the pointer.
        s1.Connection = s2.Connection = &line.Conn;
        line.Conn.RegisterServer(&s1);
        line.Conn.RegisterServer(&s2);
        line.Conn.RegisterServer(&s2);
        line.Conn.RegisterServer(nullptr);
        // Registering the same server twice and registering nullptr both leave the list as it was.
        // A double entry would run s2 twice for each request.
        QCOMPARE(line.Conn.ServerCount(), 2);
        int invalid = 0;
        line.Conn.OnInvalidFrameDiscard = [&](TModbusConnection *) { ++invalid; };
        line.Conn.Open();
        QList<QByteArray> replies;
        // In this test the peer is the master: it sends with Write, and what arrives here are the
        // replies of the stubs.
        line.Peer.Start([&](const QByteArray &f) {
            replies.append(f);
            return QList<TPeerAction>();
        });
        line.Peer.Write(WithCrc(QByteArray::fromHex("020300100002")));
        QVERIFY(WaitFor([&] { return replies.size() == 1; }));
        QCOMPARE(replies[0], WithCrc(QByteArray::fromHex("02030400100011")));
        QCOMPARE(s2.Calls, 1);
        QCOMPARE(s1.Calls, 0);
        // Broadcast: every server runs, nobody answers.  An unknown station: nobody runs.
        line.Peer.Write(WithCrc(QByteArray::fromHex("000300000001")));
        // The stub builds a reply to the broadcast as well, as it does not look at the address.
        // That replies keeps its size further down shows that the connection does not send it.
        QVERIFY(WaitFor([&] { return s1.Calls == 1 && s2.Calls == 2; }));
        line.Peer.Write(WithCrc(QByteArray::fromHex("090300000001")));
        // Nothing is expected to happen for station 9, so there is no event to wait for and a
        // fixed time has to do.
        QTest::qWait(200);
        QCOMPARE(s1.Calls, 1);
        QCOMPARE(s2.Calls, 2);
        QCOMPARE(replies.size(), 1);
        // A server that throws kills the worker.
        QStringList fatal;
        line.Conn.OnFatalThreadException = [&](TModbusConnection *, const std::exception &e) { fatal.append(QString::fromUtf8(e.what())); };
        s1.Throw = true;
        line.Peer.Write(WithCrc(QByteArray::fromHex("010300000001")));
        // The exception thrown in the stub takes the same way as one from the preprocessing
        // handler: it is reported, and the connection closes.
        QVERIFY(WaitFor([&] { return !line.Conn.Active(); }));
        QCOMPARE(fatal, QStringList{QStringLiteral("handler failed")});
        line.Conn.UnregisterServer(&s1);
        QCOMPARE(line.Conn.ServerCount(), 1);
        // The stubs go before the line: the line must not tell a gone stub it is freed.
        line.Conn.UnregisterServer(&s2);
    }

    void serverIdleDiscards()
    {
        TLine line(150);
        line.Conn.SetConnectionMode(cmServer);
        int invalid = 0;
        line.Conn.OnInvalidFrameDiscard = [&](TModbusConnection *) { ++invalid; };
        QElapsedTimer t;
        t.start();
        line.Conn.Open();
        // In server mode, as in monitor mode, a receive that ends empty is reported through
        // OnInvalidFrameDiscard, once per receive time-out.
        QVERIFY(WaitFor([&] { return invalid >= 3; }, 5000));
        // Three reports have at least two full time-outs of 150 ms between them, so a lower total
        // would mean that the worker does not wait.
        QVERIFY2(t.elapsed() >= 2 * 150, qPrintable(QString::number(t.elapsed())));
        // Closing from inside the synchronous handler neither deadlocks nor crashes.
        line.Conn.OnInvalidFrameDiscard = [&](TModbusConnection *c) { c->Close(); };
        QVERIFY(WaitFor([&] { return !line.Conn.Active(); }, 2000));
    }

    // Between BeginLoading and EndLoading, SetActive only notes the wish, and the port is opened
    // at the end. The order in which properties are loaded is then free: here the port and parity
    // are set after Active.
    void loading()
    {
        TPtyPeer peer;
        TModbusConnection c;
        c.BeginLoading();
        c.SetActive(true);
        QVERIFY(!c.Active());
        c.SetPort(peer.Path());
        c.SetParity(psNone);
        c.EndLoading();
        QVERIFY(c.Active());
        c.Close();

        TPromptsGuard prompts;
        // Must be registered before EndLoading, since that is where the message appears. No call
        // is wrapped in ErrorOf, so an exception would end the test.
        prompts->ExpectError(QStringLiteral("Could not open serial port"));
        TModbusConnection bad;
        bad.BeginLoading();
        bad.SetPort(QStringLiteral("/nonexistent/tty"));
        bad.SetActive(true);
        bad.EndLoading(); // shown, not raised
        QVERIFY(!bad.Active());
        // Zero means that the expected message was really shown; without this check a failure that
        // went unreported would pass.
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    void threadPriority()
    {
        TLine line;
        line.Conn.Open();
        // Set after Open, so the change has to reach a worker that already exists.
        line.Conn.SetThreadPriority(tpLowest);
        // Some thread of this process now runs at nice 10 (the worker applies it itself if it
        // had not started yet).
        auto niceTen = [] {
            const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &task : tasks) {
                QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
                if (!stat.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray s = stat.readAll();
                // The name in the second field may itself contain blanks and parentheses, so the
                // split starts behind the last one. Index 0 is then field 3, which makes field 19
                // index 16.
                const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
                if (fields.value(16).toInt() == 10) // field 19 of stat: nice
                    return true;
            }
            return false;
        };
        // Polled, because the worker may apply the priority only once it runs. On Linux the nice
        // value belongs to a single thread, so each entry under task has to be looked at.
        QVERIFY(WaitFor(niceTen, 2000));
    }

    // COM names count from 1 and the ttyS devices from 0, so COM12 becomes ttyS11, in either
    // letter case. A name with a slash is a path and is left unchanged, also when relative. Any
    // other name is put under /dev, including COM0, which has no ttyS counterpart.
    void portNames_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("device");
        QTest::newRow("COM1") << "COM1" << "/dev/ttyS0";
        QTest::newRow("com12") << "com12" << "/dev/ttyS11";
        QTest::newRow("bare name") << "ttyUSB0" << "/dev/ttyUSB0";
        QTest::newRow("path") << "/tmp/line/client" << "/tmp/line/client";
        QTest::newRow("relative path") << "line/client" << "line/client";
        QTest::newRow("COM0 is a name") << "COM0" << "/dev/COM0";
    }
    void portNames()
    {
        QFETCH(QString, port);
        QFETCH(QString, device);
        QCOMPARE(SerialDevice::DevicePath(port), device);
    }

    // The result depends on the machine, so only rules are checked: old entries are gone, each
    // entry is an existing path under /dev, and none occurs twice. An empty list passes, as a
    // machine may have no serial port.
    void enumerateSerialPorts()
    {
        QStringList list{QStringLiteral("left over")};
        EnumerateSerialPorts(list);
        QVERIFY(!list.contains(QStringLiteral("left over")));
        for (const QString &p : list) {
            QVERIFY2(p.startsWith(QStringLiteral("/dev/")) && QFileInfo::exists(p), qPrintable(p));
            QCOMPARE(list.count(p), 1);
        }
    }

    void clientsAndDestruction()
    {
        auto c = std::make_unique<TModbusConnection>();
        TModbusClient a, b;
        a.SetConnection(c.get());
        b.SetConnection(c.get());
        // SetConnection has already registered this client, so the second registration changes
        // nothing and the count stays at 2. The list keeps the order of registration.
        c->RegisterClient(&a);
        QCOMPARE(c->ClientCount(), 2);
        QCOMPARE(c->Clients(0), &a);
        QCOMPARE(c->Clients(1), &b);
        TServerStub s(3);
        c->RegisterServer(&s);
        s.Connection = c.get();
        // The connection goes before its clients and the server, and has to tell each of them.
        // Otherwise their destructors, which run at the end of the test, could reach for an object
        // that no longer exists.
        c.reset();
        QCOMPARE(a.Connection(), nullptr);
        QCOMPARE(b.Connection(), nullptr);
        QCOMPARE(s.Connection, nullptr);
    }
};

// The tests need an event loop but no display, so a main without GUI is enough. The class with
// Q_OBJECT is defined in this source file, which is why the moc output is included below.
QTEST_GUILESS_MAIN(TestModbusConnection)
#include "tst_modbus_connection.moc"
