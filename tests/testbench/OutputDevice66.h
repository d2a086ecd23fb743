/*
 * Plays the far end of a Modbus line from in-memory registers and coils, and pairs it with a
 * connection set up to talk to it. A request is recorded first, then answered from the maps or met
 * with silence, on the peer's thread; the test changes the same maps through the setters, so both
 * sides take one lock.
 */
#pragma once
// A scripted output device on a pseudo-terminal for the stepper board and Q71R284 tests:
// holding and input registers and coils (functions 1, 3, 4, 5, 6) of one station, silent on
// demand, every request recorded as "<fn> <start> <count-or-value>" (a coil write as 0 or 1).

#include "PtyPeer.h"
#include "TestSupport.h"
#include "modbus/ModbusConnection.h"

#include <QStringList>

#include <atomic>
#include <map>
#include <mutex>

struct TOutputDevice
{
    // Members are destroyed in reverse order, so being first this one would go last, after the
    // maps its callback uses. The explicit stop in the destructor covers that.
    TPtyPeer Peer;
    // The peer's thread answers from the members below: it stops before they go.
    ~TOutputDevice() { Peer.Stop(); }
    std::mutex Lock;
    std::map<int, Word> Holding, Inputs;
    std::map<int, bool> Coils;
    std::atomic<bool> Silent{false};
    QStringList Requests;

    TOutputDevice()
    {
        Peer.Start([this](const QByteArray &f) -> QList<TPeerAction> {
            if (f.size() < 8)
                return {};
            const int fn = quint8(f[1]);
            const int a = (quint8(f[2]) << 8) | quint8(f[3]), b = (quint8(f[4]) << 8) | quint8(f[5]);
            std::lock_guard<std::mutex> g(Lock);
            // An ON write arrives as 65280 and is recorded as 1, which keeps the expected texts
            // short.
            Requests << QStringLiteral("%1 %2 %3").arg(fn).arg(a).arg(fn == 5 ? (b ? 1 : 0) : b);
            // Silence is tested after recording, so a test can still see what was asked.
            if (Silent)
                return {};
            QByteArray reply = f.left(2);
            if (fn == 3 || fn == 4) {
                auto &regs = fn == 3 ? Holding : Inputs;
                reply.append(char(2 * b));
                for (int i = 0; i < b; ++i)
                    reply.append(char(regs[a + i] >> 8)).append(char(regs[a + i] & 0xFF));
            } else if (fn == 1) {
                // Rounds up to whole bytes: 8 coils take 1 byte and 9 take 2.
                const int bytes = (b + 7) / 8;
                reply.append(char(bytes));
                for (int i = 0; i < bytes; ++i) {
                    int v = 0;
                    // The second condition stops at the last coil asked for, leaving the spare
                    // bits 0. Bit 0 of the first byte is the coil at the start address.
                    for (int k = 0; k < 8 && 8 * i + k < b; ++k)
                        v |= Coils[a + 8 * i + k] ? 1 << k : 0;
                    reply.append(char(v));
                }
            } else if (fn == 5) {
                Coils[a] = b != 0;
                // A successful write is confirmed by echoing its address and value.
                reply.append(f.mid(2, 4));
            } else if (fn == 6) {
                Holding[a] = Word(b);
                reply.append(f.mid(2, 4));
            } else {
                return {};
            }
            return {TPeerAction{0, WithCrc(reply)}};
        });
    }
    QStringList TakeRequests()
    {
        std::lock_guard<std::mutex> g(Lock);
        QStringList r = Requests;
        Requests.clear();
        return r;
    }
    void SetInput(int reg, Word v)
    {
        std::lock_guard<std::mutex> g(Lock);
        Inputs[reg] = v;
    }
    void SetHolding(int reg, Word v)
    {
        std::lock_guard<std::mutex> g(Lock);
        Holding[reg] = v;
    }
    void SetCoil(int bit, bool v)
    {
        std::lock_guard<std::mutex> g(Lock);
        Coils[bit] = v;
    }
};

struct TLine
{
    TOutputDevice Device;
    TModbusConnection Conn;
    TLine()
    {
        // The device is declared before the connection, so its pseudo-terminal exists by the time
        // the path is asked for.
        Conn.SetPort(Device.Peer.Path());
        Conn.SetParity(psNone);
        Conn.SetMinimumSilentInterval(5);
        Conn.SetReceiveTimeout(200);
        Conn.Open();
    }
};

