/*
 * Plays the far device on the master side of a pseudo-terminal. A worker thread collects the bytes
 * written to the slave side, closes a frame once the line has been silent for the gap, records it
 * under the lock and writes what the handler returns. Flooding uses the same thread member, so
 * starting either mode first stops and joins the one before. FStop is the only signal the worker
 * gets, and both loops look at it once per round.
 */
#include "PtyPeer.h"

#include "modbus/ModbusBuffer.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

TPtyPeer::TPtyPeer(int gapMs) : FGapMs(gapMs)
{
    char name[256] = {0};
    termios t{};
    ::cfmakeraw(&t);
    if (::openpty(&FMaster, &FSlave, name, &t, nullptr) != 0)
        qFatal("openpty failed: %s", strerror(errno));
    ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    FPath = QString::fromLocal8Bit(name);
}

TPtyPeer::~TPtyPeer()
{
    Stop();
    ::close(FMaster);
    ::close(FSlave);
}

// Stop joins the old thread before FHandler is replaced, so no running Run can call the handler
// while it changes. Frames already recorded stay in the list across a restart.
void TPtyPeer::Start(THandler handler)
{
    Stop();
    FHandler = std::move(handler);
    FStop = false;
    FThread = std::thread([this] { Run(); });
}

void TPtyPeer::StartFlood()
{
    Stop();
    FStop = false;
    FThread = std::thread([this] { Flood(); });
}

void TPtyPeer::Stop()
{
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}

// The master is non-blocking, so a write may take only part of the bytes. A full buffer is waited
// out in steps of 10 ms; any other error drops the rest silently.
void TPtyPeer::Write(const QByteArray &bytes)
{
    int done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(FMaster, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += int(n);
        else if (errno == EAGAIN) {
            pollfd p{FMaster, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else
            return;
    }
}

QList<TPeerFrame> TPtyPeer::Frames() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FFrames;
}

int TPtyPeer::FrameCount() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return int(FFrames.size());
}

void TPtyPeer::Run()
{
    QByteArray frame;
    Clock::time_point first;
    char buf[1024];
    while (!FStop) {
        pollfd p{FMaster, POLLIN, 0};
        // With nothing held, poll wakes every 20 ms just to look at FStop. Once bytes are held the
        // wait shrinks to the gap, so a poll that returns 0 means the frame is complete.
        const int rc = ::poll(&p, 1, frame.isEmpty() ? 20 : FGapMs);
        if (rc > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(FMaster, buf, sizeof buf);
            if (n > 0) {
                if (frame.isEmpty())
                    first = Clock::now();
                frame.append(buf, int(n));
            }
            continue;
        }
        if (rc > 0 && (p.revents & POLLHUP)) {
            ::usleep(2000); // nobody has the terminal open at the moment
            continue;
        }
        if (frame.isEmpty())
            continue;
        {
            std::lock_guard<std::mutex> lock(FLock);
            // Recorded before the handler runs, so a test that has seen the reply also finds the
            // request in Frames.
            FFrames.append({frame, first});
        }
        const QList<TPeerAction> actions = FHandler ? FHandler(frame) : QList<TPeerAction>();
        frame.clear();
        for (const TPeerAction &a : actions) {
            if (a.DelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(a.DelayMs));
            Write(a.Bytes);
        }
    }
}

void TPtyPeer::Flood()
{
    QByteArray junk(64, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char(0x55 ^ (i * 37));
    char sink[1024];
    while (!FStop) {
        // Input is read and thrown away, so what the other side sends does not pile up while the
        // junk goes out.
        [[maybe_unused]] ssize_t r = ::read(FMaster, sink, sizeof sink);
        const ssize_t n = ::write(FMaster, junk.constData(), size_t(junk.size()));
        if (n <= 0) {
            pollfd p{FMaster, POLLOUT, 0};
            ::poll(&p, 1, 5);
        }
    }
}

QByteArray WithCrc(const QByteArray &frame)
{
    const Word crc = ModbusCRC16(reinterpret_cast<const Byte *>(frame.constData()), int(frame.size()));
    QByteArray out = frame;
    out.append(char(crc & 0xFF));
    out.append(char(crc >> 8));
    return out;
}

QByteArray AsciiFrame(const QByteArray &frame)
{
    const Byte lrc = ModbusLRC8(reinterpret_cast<const Byte *>(frame.constData()), int(frame.size()));
    QByteArray bytes = frame;
    bytes.append(char(lrc));
    // For the bytes 01 03 the LRC is FC, the two's complement of their sum 04, and the result is
    // ":0103FC" with CR LF.
    return ":" + bytes.toHex().toUpper() + "\r\n";
}
