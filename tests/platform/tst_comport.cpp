/*
 * Tests the serial port classes and the opening of documents with the desktop's program.
 * TSerialComPort is run against a real pseudo-terminal: PtyPeer holds the far end, the port opens
 * the near end through a symlink, and bytes, hang-ups and timers come back through callbacks.
 * TScriptedComPort needs no device; there the test sets modem lines, answers and failures itself.
 * The callbacks depend on the event loop, so a test has to let it run before it looks at their
 * results.
 */
#include "platform/core/ComPort.h"
#include "platform/core/ScriptedComPort.h"
#include "platform/core/ShellOpen.h"

#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The far end of a pseudo-terminal, reached through a symlink as the simulators offer it.
struct PtyPeer
{
    // -1 means not open. Close() relies on it, which lets a test close the peer early and the
    // destructor run Close() again without closing a descriptor twice.
    int master = -1;
    // Held open along with the master: on Linux, reading a master whose other end nobody has open
    // fails with EIO.
    int slave = -1;
    QString link;

    // Opens the pair, prepares both ends and puts the symlink in place last, so the name exists
    // only once the line is ready. False means no pair or no link; linkPath must not exist yet,
    // since QFile::link does not overwrite.
    bool Create(const QString &linkPath)
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return false;
        termios t{};
        tcgetattr(slave, &t);
        // Raw mode turns off echo, line buffering and the translation of \r to \n. Without it the
        // peer would get its own bytes back, and packets ending in \r would arrive changed.
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        // Non-blocking, so that ReadAvailable() can stop when nothing is waiting; a blocking read
        // would hang the test. The existing flags are read first and kept.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        link = linkPath;
        return QFile::link(QString::fromLatin1(name), linkPath);
    }
    // The whole block has to go in with one write; a short count or an error fails the running
    // test.
    void Write(const QByteArray &b) const { QVERIFY(::write(master, b.constData(), size_t(b.size())) == b.size()); }
    // Reads in blocks of up to 256 bytes until read() gives 0 or an error, which includes "nothing
    // waiting" on the non-blocking master. May return an empty array, or only part of a message,
    // so callers collect the pieces.
    QByteArray ReadAvailable() const
    {
        QByteArray out;
        char buf[256];
        for (;;) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, int(n));
        }
        return out;
    }
    void Close()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
        master = slave = -1;
    }
    ~PtyPeer() { Close(); }
};

} // namespace

// The pseudo-terminal tests each build their own directory, peer and port. The peer is declared
// before the port and so destroyed after it, which keeps a test's end from looking like a hang-up.
class TestComPort : public QObject
{
    Q_OBJECT
private slots:
    void ptyLineCarriesDataAndToleratesWhatItRefuses()
    {
        QTemporaryDir dir;
        PtyPeer peer;
        QVERIFY(peer.Create(dir.filePath("link")));

        TSerialComPort port;
        port.SetDeviceName(peer.link);
        // Set before Open(), so opening has to apply all three to a line that has no real speed or
        // framing.
        port.SetBaudRate(2400);
        port.SetDataBits(7);
        port.SetStopBits(2);
        QVERIFY2(port.Open(), qPrintable(port.ErrorString()));
        QVERIFY(port.IsOpen());
        // A pseudo-terminal has no modem lines and no DTR/RTS: noted, and the line works.
        QVERIFY(!port.ModemLinesSupported());
        QVERIFY(port.Refused().contains("modem lines"));
        port.SetDTR(true);
        port.SetRTS(false);
        QVERIFY(port.Refused().contains("DTR"));
        QCOMPARE(port.ModemLines(), TModemLines{});

        QCOMPARE(port.Write("?V\r"), qint64(3));
        QByteArray got;
        // The bytes may come in several pieces, so the condition adds each one to got and is met
        // at three.
        QVERIFY(WaitFor([&] { got += peer.ReadAvailable(); return got.size() >= 3; }, 3000));
        QCOMPARE(got, QByteArray("?V\r"));

        int triggers = 0;
        QByteArray in;
        port.OnTriggerAvail = [&](TComPort *p, int count) {
            ++triggers;
            // The count passed is what the buffer holds at that moment. The loop then empties it,
            // so bytes arriving later cause a new trigger with their own count.
            QCOMPARE(count, p->InBuffUsed());
            while (p->CharReady())
                in += p->GetChar();
        };
        peer.Write("0032,V0A\r");
        QVERIFY(WaitFor([&] { return in.size() >= 9; }, 3000));
        QCOMPARE(in, QByteArray("0032,V0A\r"));
        // At least one, not exactly one: the nine bytes may be delivered together or in parts.
        QVERIFY(triggers >= 1);

        // Flushing drops what is waiting, and nothing is delivered for it.
        port.OnTriggerAvail = nullptr;
        // With no callback set nobody takes the bytes out, so the four of "junk" stay in the
        // buffer for FlushInBuffer() to drop.
        peer.Write("junk");
        QVERIFY(WaitFor([&] { return port.InBuffUsed() == 4; }, 3000));
        port.FlushInBuffer();
        QCOMPARE(port.InBuffUsed(), 0);
    }

    void farEndClosingIsAHangUp()
    {
        QTemporaryDir dir;
        PtyPeer peer;
        QVERIFY(peer.Create(dir.filePath("link")));
        TSerialComPort port;
        port.SetDeviceName(peer.link);
        QVERIFY(port.Open());
        int hangUps = 0;
        port.OnHangUp = [&](TComPort *, const QString &reason) {
            ++hangUps;
            QVERIFY(!reason.isEmpty());
        };
        peer.Close();
        QVERIFY(WaitFor([&] { return hangUps > 0; }, 3000));
        QVERIFY(!port.IsOpen());
        // The wait gives a second, unwanted report time to arrive before the count is checked.
        QTest::qWait(100); // and only once
        QCOMPARE(hangUps, 1);
        // After the hang-up the port counts as closed, and Write answers -1 instead of a byte
        // count.
        QCOMPARE(port.Write("x\r"), qint64(-1));
    }

    // Input flushed between the moment the event loop saw it and QSerialPort's read (the
    // instrument link flushes before every command while packets keep coming): QSerialPort
    // reports a read error for the empty read, which is no hang-up; the line goes on.
    void flushRacingTheReadIsNoHangUp()
    {
        QTemporaryDir dir;
        PtyPeer peer;
        QVERIFY(peer.Create(dir.filePath("link")));
        TSerialComPort port;
        port.SetDeviceName(peer.link);
        QVERIFY(port.Open());
        int hangUps = 0;
        port.OnHangUp = [&](TComPort *, const QString &) { ++hangUps; };
        QByteArray in;
        port.OnTriggerAvail = [&](TComPort *p, int) {
            while (p->CharReady())
                in += p->GetChar();
        };
        // Repeated because the outcome depends on timing; it stops early if the port closes, and
        // the checks after the loop then fail.
        for (int i = 0; i < 20 && port.IsOpen(); ++i) {
            peer.Write("0123,G40\r");
            // qSleep, unlike qWait, does not run the event loop. The packet reaches the system's
            // queue while the port has not yet noticed it.
            QTest::qSleep(2); // in the line's input queue, not yet read
            // Runs before the read notification of the same pass of the event loop.
            QMetaObject::invokeMethod(&port, [&] { port.FlushInBuffer(); }, Qt::QueuedConnection);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        QTest::qWait(50);
        QCOMPARE(hangUps, 0);
        QVERIFY(port.IsOpen());
        in.clear();
        peer.Write("0124,G40\r");
        // Only the end is compared, since bytes of earlier packets that escaped a flush may still
        // be delivered in front of this one.
        QVERIFY(WaitFor([&] { return in.endsWith("0124,G40\r"); }, 3000));
    }

    void missingDeviceDoesNotOpen()
    {
        QTemporaryDir dir;
        TSerialComPort port;
        // The directory is new and empty, so the name cannot exist.
        port.SetDeviceName(dir.filePath("no-such-port"));
        QVERIFY(!port.Open());
        QVERIFY(!port.IsOpen());
        QVERIFY(!port.ErrorString().isEmpty());
    }

    void timerTriggerFiresOnceAfterItsTicks()
    {
        QTemporaryDir dir;
        PtyPeer peer;
        QVERIFY(peer.Create(dir.filePath("link")));
        TSerialComPort port;
        port.SetDeviceName(peer.link);
        QVERIFY(port.Open());
        const int h = port.AddTimerTrigger();
        QList<int> fired;
        port.OnTriggerTimer = [&](TComPort *, int handle) { fired << handle; };
        QElapsedTimer t;
        t.start();
        port.SetTimerTrigger(h, 2, true); // 2 ticks, about 110 ms
        QVERIFY(port.TimerTriggerActive(h));
        QVERIFY(WaitFor([&] { return !fired.isEmpty(); }, 3000));
        // The clock starts before the trigger is armed, so it can't show less than the real delay.
        // Two ticks of about 55 ms make 110; the limit of 100 allows for a coarse timer.
        QVERIFY(t.elapsed() >= 100);
        QCOMPARE(fired, QList<int>{h});
        // Firing disarms the trigger, but the handle stays valid and is armed again below.
        QVERIFY(!port.TimerTriggerActive(h));
        // Disarmed before it expires: never fires.
        port.SetTimerTrigger(h, 1, true);
        port.SetTimerTrigger(h, 1, false);
        // 150 ms is well over the one tick it was armed for, so a trigger still alive would have
        // fired by now.
        QTest::qWait(150);
        QCOMPARE(fired.size(), 1);
    }

    void statusTriggerReportsDsrAndDcdChangesWhileArmed()
    {
        TScriptedComPort port;
        port.SetModemLinesSupported(true);
        // The first three values are CTS, DSR and DCD, as the single changes below show.
        port.SetModemLines({false, true, true, false});
        QVERIFY(port.Open());
        QList<QPair<bool, bool>> deltas;
        port.OnTriggerModemStatus = [&](TComPort *, bool dsr, bool dcd) { deltas.append({dsr, dcd}); };

        port.SetModemLines({false, false, true, false}); // not armed yet
        QVERIFY(deltas.isEmpty());
        // Arming starts from the lines as they are now: the DSR change made just before is not
        // reported afterwards.
        port.SetStatusTrigger(true);
        port.SetModemLines({true, false, true, false}); // CTS only: not reported
        port.SetModemLines({true, true, true, false});  // DSR
        port.SetModemLines({true, true, false, false}); // DCD
        port.SetModemLines({true, false, true, false}); // both
        // The flags say which line changed, not its level. DCD going off gives {false, true}, and
        // DSR going off while DCD comes on gives {true, true}.
        QCOMPARE(deltas, (QList<QPair<bool, bool>>{{true, false}, {false, true}, {true, true}}));
        port.SetStatusTrigger(false);
        port.SetModemLines({true, true, true, false});
        QCOMPARE(deltas.size(), 3);
    }

    void scriptedPortRecordsLinesAndDeliversFromTheEventLoop()
    {
        TScriptedComPort port;
        // Runs inside Write(), so the reply is in the input buffer before Write() returns.
        // "!Z00\r" gets no answer.
        port.OnWritten = [&](const QByteArray &b) {
            if (b == "?V\r")
                port.Feed("0000,V0A\r");
        };
        int avail = 0;
        port.OnTriggerAvail = [&](TComPort *, int n) { avail += n; };
        // A write to the closed port is refused and leaves no trace in Lines() below.
        QCOMPARE(port.Write("x"), qint64(-1)); // closed
        QVERIFY(port.Open());
        port.Write("!Z00\r");
        port.Write("?V\r");
        // Lines() cuts the written bytes at each \r and leaves the \r out.
        QCOMPARE(port.Lines(), QStringList({"!Z00", "?V"}));
        QCOMPARE(port.InBuffUsed(), 9); // in the buffer at once
        QCOMPARE(avail, 0);             // the trigger comes from the event loop
        QCoreApplication::processEvents();
        QCOMPARE(avail, 9);

        int hangUps = 0;
        port.OnHangUp = [&](TComPort *, const QString &) { ++hangUps; };
        // The port is closed at once; the callback is counted after a pass of the event loop.
        port.HangUp();
        QVERIFY(!port.IsOpen());
        QCoreApplication::processEvents();
        QCOMPARE(hangUps, 1);

        // Makes the next Open() fail with this text as its error.
        port.SetOpenError("No such file or directory");
        QVERIFY(!port.Open());
        QCOMPARE(port.ErrorString(), QString("No such file or directory"));
    }

    void shellOpenReportsTheShellCodes()
    {
        QTemporaryDir dir;
        // A missing directory gives 3; an existing directory without the file gives 2, as on the
        // next line.
        QCOMPARE(ShellOpenDocument(dir.filePath("Help/missing/manual.pdf")), 3);
        QCOMPARE(ShellOpenDocument(dir.filePath("manual.pdf")), 2);
        QFile f(dir.filePath("manual.pdf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
        f.close();
        // Without any desktop opener on the path there is no program for the type.
        const QByteArray path = qgetenv("PATH");
        // The temporary directory holds only the PDF, so no opener can be found there. The old
        // path is put back before the comparison, because a failing QCOMPARE leaves the function
        // at once and later code would keep the changed path.
        qputenv("PATH", dir.path().toLocal8Bit());
        const int code = ShellOpenDocument(f.fileName());
        qputenv("PATH", path);
        QCOMPARE(code, 31);
    }
};

// No window is needed, but notifiers, timers and queued calls need an event loop, which
// QCoreApplication provides.
QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
