// serial-bus itself: pacing like a wire, delivery to every open endpoint, echo, faults, links.

#include "InteropSupport.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

#include <poll.h>
#include <unistd.h>

// Reads until count bytes have come; returns them and the time the last one took.
static QByteArray ReadCount(int fd, int count, int timeoutMs, qint64 &lastAtMs, const QElapsedTimer &clock)
{
    QByteArray out;
    char buf[512];
    while (out.size() < count && clock.elapsed() < timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, int(n));
            lastAtMs = clock.elapsed();
        }
    }
    return out;
}

class TestSerialBus : public QObject
{
    Q_OBJECT
private slots:
    // 100 characters at 9600 8N1 take about 104 ms on the wire, and arrive spread over that time.
    void pacing_data()
    {
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("expectedMs");
        QTest::newRow("9600 8N1") << "9600" << "8N1" << 104;
        QTest::newRow("19200 8E2") << "19200" << "8E2" << 62;
    }
    void pacing()
    {
        QFETCH(QString, baud);
        QFETCH(QString, format);
        QFETCH(int, expectedMs);
        TBusLine line;
        QVERIFY2(line.Start({"a", "b"}, {"-b", baud, "-f", format}), qPrintable(line.Bus().Error()));
        const int a = OpenRaw(line.Path("a")), b = OpenRaw(line.Path("b"));
        QVERIFY(a >= 0 && b >= 0);
        QTest::qWait(20); // the bus notices the open ports
        QByteArray data(100, '\0');
        for (int i = 0; i < 100; ++i)
            data[i] = char(i);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::write(a, data.constData(), 100), ssize_t(100));
        qint64 firstAt = -1, lastAt = 0;
        QByteArray got = ReadCount(b, 1, 2000, firstAt, clock);
        got += ReadCount(b, 99, 2000, lastAt, clock);
        QCOMPARE(got, data);
        // Never faster than the wire (a loaded machine may only make it later).
        QVERIFY2(lastAt >= expectedMs - 3 && lastAt < expectedMs + 2000, qPrintable(QString::number(lastAt)));
        QVERIFY(firstAt <= lastAt);
        ::close(a);
        ::close(b);
    }

    // Every open endpoint hears a frame; the sender only with echo; a closed port gets nothing,
    // not even later.
    void delivery()
    {
        TBusLine line;
        QVERIFY2(line.Start({"a:echo", "b", "c", "d"}, {"-b", "0"}), qPrintable(line.Bus().Error()));
        const int a = OpenRaw(line.Path("a")), b = OpenRaw(line.Path("b")), c = OpenRaw(line.Path("c"));
        QVERIFY(a >= 0 && b >= 0 && c >= 0);
        QTest::qWait(20);
        QCOMPARE(::write(a, "hello", 5), ssize_t(5));
        QCOMPARE(ReadAvailable(b, 20, 1000), QByteArray("hello"));
        QCOMPARE(ReadAvailable(c, 20, 1000), QByteArray("hello"));
        QCOMPARE(ReadAvailable(a, 20, 1000), QByteArray("hello")); // echo
        QCOMPARE(::write(b, "hi", 2), ssize_t(2));
        QCOMPARE(ReadAvailable(a, 20, 1000), QByteArray("hi"));
        QCOMPARE(ReadAvailable(b, 20, 100), QByteArray()); // no echo on b
        // d was never open: opening it now finds nothing from before.
        const int d = OpenRaw(line.Path("d"));
        QVERIFY(d >= 0);
        QCOMPARE(ReadAvailable(d, 20, 100), QByteArray());
        ::close(a);
        ::close(b);
        ::close(c);
        ::close(d);
    }

    void faults()
    {
        {
            TBusLine line;
            QVERIFY2(line.Start({"a", "b"}, {"-b", "0", "--drop", "1"}), qPrintable(line.Bus().Error()));
            const int a = OpenRaw(line.Path("a")), b = OpenRaw(line.Path("b"));
            QTest::qWait(20);
            QCOMPARE(::write(a, "lost", 4), ssize_t(4));
            QCOMPARE(ReadAvailable(b, 20, 200), QByteArray());
            ::close(a);
            ::close(b);
        }
        {
            TBusLine line;
            QVERIFY2(line.Start({"a", "b"}, {"-b", "0", "--flip", "1", "--seed", "7"}), qPrintable(line.Bus().Error()));
            const int a = OpenRaw(line.Path("a")), b = OpenRaw(line.Path("b"));
            QTest::qWait(20);
            const QByteArray sent("\x00\xFF\x55\xAA", 4);
            QCOMPARE(::write(a, sent.constData(), 4), ssize_t(4));
            const QByteArray got = ReadAvailable(b, 20, 1000);
            QCOMPARE(got.size(), 4);
            for (int i = 0; i < 4; ++i) // exactly one bit of each character flipped
                QCOMPARE(qPopulationCount(quint8(got[i] ^ sent[i])), 1);
            ::close(a);
            ::close(b);
        }
        {
            TBusLine line;
            QVERIFY2(line.Start({"a", "b"}, {"-b", "0", "--latency", "150"}), qPrintable(line.Bus().Error()));
            const int a = OpenRaw(line.Path("a")), b = OpenRaw(line.Path("b"));
            QTest::qWait(20);
            QElapsedTimer clock;
            clock.start();
            QCOMPARE(::write(a, "x", 1), ssize_t(1));
            qint64 at = 0;
            QCOMPARE(ReadCount(b, 1, 2000, at, clock), QByteArray("x"));
            QVERIFY2(at >= 148, qPrintable(QString::number(at)));
            ::close(a);
            ::close(b);
        }
    }

    // A port with a receive FIFO gets its characters N at a time, and the rest four character
    // times after the last one.
    void fifo()
    {
        TBusLine line;
        QVERIFY2(line.Start({"a", "b"}, {"-b", "1200", "--fifo", "4"}), qPrintable(line.Bus().Error()));
        const int a = OpenRaw(line.Path("a")), b = OpenRaw(line.Path("b"));
        QVERIFY(a >= 0 && b >= 0);
        QTest::qWait(20);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::write(a, "0123456789", 10), ssize_t(10));
        QList<QPair<qint64, int>> chunks; // (ms, characters)
        QByteArray got;
        char buf[64];
        while (got.size() < 10 && clock.elapsed() < 2000) {
            pollfd p{b, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            const ssize_t n = ::read(b, buf, sizeof buf);
            if (n > 0) {
                got.append(buf, int(n));
                chunks.append({clock.elapsed(), int(n)});
            }
        }
        QCOMPARE(got, QByteArray("0123456789"));
        // 8.3 ms a character: four of them before the first hand-over, the last two 4 character
        // times after the tenth.
        QVERIFY2(chunks.first().second >= 4, qPrintable(QString::number(chunks.first().second)));
        QVERIFY2(chunks.first().first >= 31, qPrintable(QString::number(chunks.first().first)));
        QVERIFY2(chunks.last().first >= 113, qPrintable(QString::number(chunks.last().first)));
        ::close(a);
        ::close(b);
    }

    // A held character leaves a gap inside the frame many character times long (0.52 ms at
    // 19200 8N1), and the characters behind it still come intact and in order.  Each frame has
    // a good chance of a gap of 8 ms or more with holds of up to 20 ms; three frames of five
    // must show one, which a busy machine's own stalls are unlikely to fake.
    void jitter()
    {
        TBusLine line;
        QVERIFY2(line.Start({"a", "b"}, {"-b", "19200", "--jitter", "20:1", "--seed", "3"}), qPrintable(line.Bus().Error()));
        const int a = OpenRaw(line.Path("a")), b = OpenRaw(line.Path("b"));
        QVERIFY(a >= 0 && b >= 0);
        QTest::qWait(20);
        int framesWithGap = 0;
        QStringList largest;
        for (int frame = 0; frame < 5; ++frame) {
            QByteArray sent(20, '\0');
            for (int i = 0; i < sent.size(); ++i)
                sent[i] = char(frame * 20 + i);
            QCOMPARE(::write(a, sent.constData(), size_t(sent.size())), ssize_t(sent.size()));
            QElapsedTimer clock;
            clock.start();
            QByteArray got;
            double lastAtMs = -1, largestGapMs = 0;
            char buf[64];
            while (got.size() < sent.size() && clock.elapsed() < 2000) {
                pollfd p{b, POLLIN, 0};
                if (::poll(&p, 1, 10) <= 0)
                    continue;
                const ssize_t n = ::read(b, buf, sizeof buf);
                if (n <= 0)
                    continue;
                const double atMs = double(clock.nsecsElapsed()) / 1e6;
                if (lastAtMs >= 0)
                    largestGapMs = std::max(largestGapMs, atMs - lastAtMs);
                lastAtMs = atMs;
                got.append(buf, int(n));
            }
            QCOMPARE(got, sent);
            largest << QString::number(largestGapMs, 'f', 1);
            if (largestGapMs >= 8)
                ++framesWithGap;
        }
        QVERIFY2(framesWithGap >= 3, qPrintable("largest gap per frame (ms): " + largest.join(' ')));
        ::close(a);
        ::close(b);
    }

    void linksAndArguments()
    {
        QTemporaryDir dir;
        const QString bus = ProgramPath("serial-bus");
        QProcess p;
        p.start(bus, {dir.filePath("only-one")});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 2);
        p.start(bus, {"--flip", "2", dir.filePath("a"), dir.filePath("b")});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("probability"));
        p.start(bus, {"--jitter", "12:1.5", dir.filePath("a"), dir.filePath("b")});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("jitter"));
        // A plain file is never replaced.
        QFile f(dir.filePath("file"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        p.start(bus, {dir.filePath("file"), dir.filePath("b")});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QFileInfo(dir.filePath("file")).isFile());

        TChild child;
        QVERIFY(child.StartReady(bus, {dir.filePath("a"), dir.filePath("b")}));
        QVERIFY(QFileInfo(dir.filePath("a")).isSymLink());
        child.Stop(); // SIGTERM removes the links
        QVERIFY(!QFileInfo::exists(dir.filePath("a")) && !QFileInfo(dir.filePath("a")).isSymLink());
        QVERIFY(!QFileInfo(dir.filePath("b")).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestSerialBus)
#include "tst_serial_bus.moc"
