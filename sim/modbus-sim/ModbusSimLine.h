#pragma once
// The simulated devices on one Modbus line: a server-mode TModbusConnection with one
// TModbusServer per device, bound to the device through the server's events.  On top of the
// servers it plays each device's faults (silent, bad CRC, wrong address, exception, late reply,
// echo of the query), counts and journals every request, and runs the devices' dynamics on a
// clock of device time (scaled, frozen or advanced at will).

#include "ModbusSimDevice.h"

#include "modbus/ModbusConnection.h"
#include "modbus/ModbusServer.h"

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <vector>

class TModbusSimLine : public TModbusConnection
{
    Q_OBJECT
public:
    explicit TModbusSimLine(quint32 seed = 1, QObject *parent = nullptr);
    ~TModbusSimLine() override;

    // --- devices --------------------------------------------------------------------------------
    // nullptr (with the reason in error) when the address is outside 1..247 or taken.
    TSimDevice *AddDevice(const TDeviceKind &kind, Byte address, const QMap<QString, double> &initial,
                          QString &error);
    TSimDevice *Device(Byte address) const;
    std::vector<TSimDevice *> Devices() const; // in the order added
    // Moves devices to other stations, all at once (so two devices can swap); every move names a
    // station as it is before any of them.
    bool Readdress(const QList<QPair<Byte, Byte>> &moves, QString &error);

    // --- device time ------------------------------------------------------------------------------
    double TimeScale() const { return FTimeScale; }
    void SetTimeScale(double scale) { FTimeScale = scale; }
    bool Frozen() const { return FFrozen; }
    void SetFrozen(bool frozen);
    double DeviceTime() const { return FDeviceTime; }
    // Runs every device's behaviours for this much device time (in short steps).
    void Advance(double seconds);
    // Starts the clock that advances device time with the wall clock x TimeScale.
    void StartClock(int periodMs = 50);

    // --- wire faults that need the port ----------------------------------------------------------
    // The descriptor echoes of queries are written to (the port the connection hooked).
    void SetEchoHandle(int fd) { FEchoHandle = fd; }

    // One journal line per request served and per fault played: "REQ <station> <request> ->
    // <outcome>".  Main thread.
    std::function<void(const QString &line)> OnJournal;

    // The journal text of a request (address + PDU, without the error check), e.g.
    // "read-holding hr:32x1", "write-register hr:3329=0".
    static QString DescribeRequest(const Byte *frame, int length);

protected:
    void ProcessRemoteTransaction(TModbusTransaction *Transaction) override;
    void DoPreprocessIncomingFrame(Byte *Buffer, int Capacity, int &DataSize) override;
    void DoBeforeFrameSendAsync() override;

private:
    struct TEntry
    {
        std::unique_ptr<TSimDevice> Device;
        std::unique_ptr<TModbusServer> Server;
    };
    void Bind(TModbusServer &server, TSimDevice &device);
    QString Outcome(const TModbusTransaction &t) const;
    void Journal(const QString &text);
    void Tick();

    std::vector<TEntry> FEntries;
    std::mt19937 FRandom;
    double FTimeScale = 1.0;
    bool FFrozen = false;
    double FDeviceTime = 0.0;
    QTimer FClock;
    QElapsedTimer FWall;
    qint64 FLastWallNs = 0;

    // The request in hand (main thread).
    bool FEmitted = false;    // a refusal already chose the exception reply
    bool FSkipStores = false; // ... so nothing of this request is stored

    // Handed from the main thread's processing to the worker's send (the worker waits for the
    // processing, so the order is fixed; atomics keep the tools quiet about it).
    std::atomic<int> FPendingDelayMs{0};
    std::atomic<bool> FPendingEcho{false};
    int FEchoHandle = -1;
    std::vector<Byte> FLastQuery; // worker thread only
};
