#pragma once
// Simulated Modbus devices, described as data.  A device kind (TDeviceKind) is a table of points
// (which table, which address, how many registers, whether the line may write it, its starting
// value and accepted range) plus the behaviours that give it life (a flow that follows its set
// point, a counter that integrates, a handshake that guards parameter writes).  A TSimDevice is
// one instance of a kind at a station address; the line (ModbusSimLine.h) answers requests from
// it through a TModbusServer, and the control channel (ModbusSimControl.h) reads and sets it.
//
// Adding a device kind means adding a table of points and, where the generic behaviours
// (TFollow, TWander, TCounter, TResetOnWrite in ModbusSimBehaviours.h) do not say enough, one
// behaviour class; see ModbusSimKinds.cpp and ARCHITECTURE.md.

#include "modbus/ModbusServer.h"
#include "modbus/ModbusTypes.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

// The four Modbus tables; their short names on the control channel and in the journal.
enum TSimTable { stCoil, stDiscreteInput, stHolding, stInput };
const char *SimTableName(TSimTable t); // "co", "di", "hr", "ir"
bool ParseSimTable(const QString &text, TSimTable &t);

// How a point's registers hold its value.  32-bit types take two registers, the high 16 bits in
// the register with the lower address.
enum TPointType { ptU16, ptS16, ptU32, ptF32, ptBit };
const char *PointTypeName(TPointType t);
int PointWidth(TPointType t); // registers (or bits) taken

struct TPointSpec
{
    QString Name; // for the control channel; empty for anonymous items of a bank
    TSimTable Table = stHolding;
    Word Address = 0;
    TPointType Type = ptU16;
    bool Writable = false; // by the line (coils and holding registers only)
    double Initial = 0;    // typed value (a float for ptF32, else an integer)
    double Min = -std::numeric_limits<double>::infinity(); // accepted line writes, 16-bit points
    double Max = std::numeric_limits<double>::infinity();
    QString Note; // what the register means, for --describe
};

class TSimDevice;

// Life of a device: ticks of device time, and a say in the writes the line makes.
class TSimBehaviour
{
public:
    virtual ~TSimBehaviour() = default;
    // Called once when the device is made, after the points have their starting values.
    virtual void Start(TSimDevice &Device) {}
    virtual void Tick(TSimDevice &Device, double Seconds) {}
    // A write the line asks for (already in range and writable): allow it or refuse it.
    virtual TItemWriteStatus CanWrite(TSimDevice &Device, TSimTable Table, Word Address, Word Value)
    {
        return iwsAllowWrite;
    }
    // After a write from the line has been stored.
    virtual void Written(TSimDevice &Device, TSimTable Table, Word Address, Word Value) {}
};

using TBehaviourFactory = std::function<std::unique_ptr<TSimBehaviour>()>;

// A kind of device: its points and behaviours.  The builder functions keep kind tables short.
struct TDeviceKind
{
    QString Name;  // "mfc", "cal3300", ...
    QString Title; // one line for --describe
    std::vector<TPointSpec> Points;
    std::vector<TBehaviourFactory> Behaviours;

    TPointSpec &Add(TSimTable table, Word address, const QString &name, TPointType type, bool writable,
                    double initial, const QString &note = QString());
    // count consecutive anonymous 16-bit items (bits for coils and discrete inputs), with the
    // starting value of item i given by initial(i).
    void AddBlock(TSimTable table, Word first, int count, bool writable, const std::function<double(int)> &initial);
    void Behaviour(TBehaviourFactory factory) { Behaviours.push_back(std::move(factory)); }
    const TPointSpec *Find(const QString &name) const;
};

// Faults of a device as seen on the line.
enum TSimFaultKind { sfNone, sfSilent, sfBadCrc, sfWrongAddress, sfException, sfLate, sfEcho };
struct TSimFault
{
    TSimFaultKind Kind = sfNone;
    int Argument = 0;         // wrong-address: the station replied as (0 = the next one); exception: code; late: ms
    double Probability = 1.0; // share of requests it hits
};
// "silent", "bad-crc", "wrong-address [N]", "exception CODE", "late MS", "echo", "none";
// a kind may end in @P (probability 0..1).  False with the reason in error.
bool ParseSimFault(const QStringList &words, TSimFault &fault, QString &error);
QString SimFaultText(const TSimFault &fault);

// An item on the control channel: a point's name, or TABLE:ADDRESS[:TYPE] ("hr:33128:f32").
struct TPointRef
{
    TSimTable Table = stHolding;
    Word Address = 0;
    TPointType Type = ptU16;
};

class TSimDevice
{
public:
    // initial: starting values that differ from the kind's, by point name or TABLE:ADDRESS[:TYPE];
    // an entry that names no point of the kind is reported in InitError().
    TSimDevice(const TDeviceKind &kind, Byte address, quint32 seed, const QMap<QString, double> &initial = {});
    TSimDevice(const TSimDevice &) = delete;
    TSimDevice &operator=(const TSimDevice &) = delete;

    const TDeviceKind &Kind() const { return FKind; }
    Byte Address() const { return FAddress; }
    void SetAddress(Byte address) { FAddress = address; }

    // --- the line's view (through the server's events) ----------------------------------------
    bool Exists(TSimTable table, Word address) const;
    bool CanRead(TSimTable table, Word address) const { return Exists(table, address); }
    // Writable by the line, in range, and let through by every behaviour.
    TItemWriteStatus CanWrite(TSimTable table, Word address, Word value);
    Word Read(TSimTable table, Word address) const { return Raw(table, address); }
    void Write(TSimTable table, Word address, Word value); // stores, then tells the behaviours

    // --- the device's own view (behaviours, control channel) --------------------------------
    Word Raw(TSimTable table, Word address) const;
    // Stores without asking anyone; a held item keeps its value unless force is set.
    void SetRaw(TSimTable table, Word address, Word value, bool force = false);
    double Value(const TPointRef &ref) const;
    void SetValue(const TPointRef &ref, double value, bool force = false);
    double Value(const QString &name) const;             // a named point (0 when unknown)
    void SetValue(const QString &name, double value);     // a named point, unless held
    bool Resolve(const QString &text, TPointRef &ref, QString &error) const;
    // Dynamics leave a held item alone until it is released.
    void Hold(const TPointRef &ref, bool on);
    bool Held(TSimTable table, Word address) const;

    // Runs the behaviours for some device time, in steps of at most 0.25 s.
    void Advance(double seconds);
    std::mt19937 &Random() { return FRandom; }
    double Gauss(double sigma); // normally distributed noise

    // --- faults and refusals -------------------------------------------------------------------
    TSimFault Fault;
    // Requests that touch the item are answered with this exception code (2 and 3 through the
    // check events, 4 through a failing store, any other through EmitExceptionReply).
    QMap<quint32, int> Refusals;
    static quint32 Key(TSimTable table, Word address) { return (quint32(table) << 16) | address; }
    int Refusal(TSimTable table, Word address) const { return Refusals.value(Key(table, address), 0); }

    // Requests addressed to this device (broadcasts included), and the journal text of the last.
    int Requests = 0;
    QString LastRequest;

    // One line per point: name, where, type, access, value.
    QStringList Describe() const;
    QString InitError() const { return FInitError; }

private:
    const TDeviceKind &FKind;
    Byte FAddress;
    QMap<quint32, Word> FItems;         // every item that exists
    QMap<quint32, const TPointSpec *> FSpecOf; // first item of each point -> its spec
    QMap<quint32, const TPointSpec *> FOwner;  // every item -> its point
    QMap<quint32, bool> FHeld;
    std::vector<std::unique_ptr<TSimBehaviour>> FBehaviours;
    std::mt19937 FRandom;
    std::normal_distribution<double> FNormal{0.0, 1.0};
    QString FInitError;
};
