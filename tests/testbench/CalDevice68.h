#pragma once
// A scripted CAL 3300 controller on a pseudo-terminal: holding registers (functions 3 and 6) and
// input registers (function 4), per station or for every station, writes to the registers in
// Deaf left unanswered (a handshake the controller does not acknowledge), replies to the
// registers in Late sent after a delay, silent on demand (all stations or the ones in
// SilentStations).  Every request is recorded as "<fn> <register> <count-or-value>", and with
// its station in front in StationRequests.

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
    // Keyed by station << 16 | register; station 0 answers for every station.
    std::map<int, Word> Holding, Inputs;
    std::set<int> Deaf;
    std::map<int, int> Late; // register -> delay of its reply in ms
    std::atomic<bool> Silent{false};
    std::set<int> SilentStations;
    QStringList Requests, StationRequests;

    TCalDevice()
    {
        Peer.Start([this](const QByteArray &f) -> QList<TPeerAction> {
            if (f.size() < 8)
                return {};
            const int station = quint8(f[0]);
            const int fn = quint8(f[1]);
            const int a = (quint8(f[2]) << 8) | quint8(f[3]), b = (quint8(f[4]) << 8) | quint8(f[5]);
            std::lock_guard<std::mutex> g(Lock);
            Requests << QStringLiteral("%1 %2 %3").arg(fn).arg(a).arg(b);
            StationRequests << QStringLiteral("%1 %2 %3 %4").arg(station).arg(fn).arg(a).arg(b);
            if (Silent || SilentStations.count(station))
                return {};
            QByteArray reply = f.left(2);
            if (fn == 3 || fn == 4) {
                auto &regs = fn == 3 ? Holding : Inputs;
                reply.append(char(2 * b));
                for (int i = 0; i < b; ++i) {
                    const Word v = Value(regs, station, a + i);
                    reply.append(char(v >> 8)).append(char(v & 0xFF));
                }
            } else if (fn == 6) {
                if (Deaf.count(a))
                    return {};
                // A register scripted for this station keeps its own value; others share one.
                const int key = Holding.count((station << 16) | a) ? (station << 16) | a : a;
                Holding[key] = Word(b);
                reply.append(f.mid(2, 4));
            } else {
                return {};
            }
            const auto late = Late.find(a);
            return {TPeerAction{late == Late.end() ? 0 : late->second, WithCrc(reply)}};
        });
    }
    static Word Value(const std::map<int, Word> &regs, int station, int reg)
    {
        auto it = regs.find((station << 16) | reg);
        if (it == regs.end())
            it = regs.find(reg);
        return it == regs.end() ? Word(0) : it->second;
    }
    QStringList TakeRequests()
    {
        std::lock_guard<std::mutex> g(Lock);
        QStringList r = Requests;
        Requests.clear();
        StationRequests.clear();
        return r;
    }
    QStringList TakeStationRequests()
    {
        std::lock_guard<std::mutex> g(Lock);
        QStringList r = StationRequests;
        Requests.clear();
        StationRequests.clear();
        return r;
    }
    void Set(int reg, Word v, int station = 0)
    {
        std::lock_guard<std::mutex> g(Lock);
        Holding[(station << 16) | reg] = Word(v);
    }
    void SetInput(int reg, Word v, int station = 0)
    {
        std::lock_guard<std::mutex> g(Lock);
        Inputs[(station << 16) | reg] = Word(v);
    }
    Word Get(int reg, int station)
    {
        std::lock_guard<std::mutex> g(Lock);
        return Value(Holding, station, reg);
    }
    void SetDeaf(int reg)
    {
        std::lock_guard<std::mutex> g(Lock);
        Deaf.insert(reg);
    }
    void ClearDeaf()
    {
        std::lock_guard<std::mutex> g(Lock);
        Deaf.clear();
    }
    void SetLate(int reg, int ms)
    {
        std::lock_guard<std::mutex> g(Lock);
        Late[reg] = ms;
    }
};

struct TCalLine
{
    TCalDevice Device;
    TModbusConnection Conn;
    explicit TCalLine(int receiveTimeout = 200)
    {
        Conn.SetPort(Device.Peer.Path());
        Conn.SetParity(psNone);
        Conn.SetMinimumSilentInterval(5);
        Conn.SetReceiveTimeout(receiveTimeout);
        Conn.Open();
    }
};
