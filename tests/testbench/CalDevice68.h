#pragma once
// A scripted CAL 3300 controller on a pseudo-terminal: holding registers (functions 3 and 6) of
// one station, writes to the registers in Deaf left unanswered (a handshake the controller does
// not acknowledge), silent on demand, every request recorded as "<fn> <register> <count-or-value>".

#include "PtyPeer.h"
#include "TestSupport.h"
#include "modbus/ModbusConnection.h"

#include <QStringList>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

struct TCalDevice
{
    TPtyPeer Peer;
    std::mutex Lock;
    std::map<int, Word> Holding;
    std::set<int> Deaf;
    std::atomic<bool> Silent{false};
    QStringList Requests;

    TCalDevice()
    {
        Peer.Start([this](const QByteArray &f) -> QList<TPeerAction> {
            if (f.size() < 8)
                return {};
            const int fn = quint8(f[1]);
            const int a = (quint8(f[2]) << 8) | quint8(f[3]), b = (quint8(f[4]) << 8) | quint8(f[5]);
            std::lock_guard<std::mutex> g(Lock);
            Requests << QStringLiteral("%1 %2 %3").arg(fn).arg(a).arg(b);
            if (Silent)
                return {};
            QByteArray reply = f.left(2);
            if (fn == 3) {
                reply.append(char(2 * b));
                for (int i = 0; i < b; ++i)
                    reply.append(char(Holding[a + i] >> 8)).append(char(Holding[a + i] & 0xFF));
            } else if (fn == 6) {
                if (Deaf.count(a))
                    return {};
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
    void Set(int reg, Word v)
    {
        std::lock_guard<std::mutex> g(Lock);
        Holding[reg] = v;
    }
    void SetDeaf(int reg)
    {
        std::lock_guard<std::mutex> g(Lock);
        Deaf.insert(reg);
    }
};

struct TCalLine
{
    TCalDevice Device;
    TModbusConnection Conn;
    TCalLine()
    {
        Conn.SetPort(Device.Peer.Path());
        Conn.SetParity(psNone);
        Conn.SetMinimumSilentInterval(5);
        Conn.SetReceiveTimeout(200);
        Conn.Open();
    }
};
