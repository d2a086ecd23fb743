/*
 * Holds the register image of a simulated device and the rules for reaching it. A kind's points
 * are expanded into single 16-bit items keyed by table and address, and typed values are split
 * into those items by SetValue and joined again by Value. Writes from the line pass CanWrite, then
 * Write, which stores the item and tells the behaviours; behaviours and the control channel use
 * SetValue, where a hold blocks stores that are not forced. Advance drives the behaviours in short
 * steps. The fault functions only translate between text and TSimFault.
 */
#include "ModbusSimDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const char *SimTableName(TSimTable t)
{
    switch (t) {
    case stCoil: return "co";
    case stDiscreteInput: return "di";
    case stHolding: return "hr";
    case stInput: return "ir";
    }
    return "?";
}

bool ParseSimTable(const QString &text, TSimTable &t)
{
    // Matching against SimTableName keeps parsing and printing on one set of names. t is left
    // untouched when nothing matches.
    for (TSimTable c : {stCoil, stDiscreteInput, stHolding, stInput})
        if (text.compare(QLatin1String(SimTableName(c)), Qt::CaseInsensitive) == 0) {
            t = c;
            return true;
        }
    return false;
}

const char *PointTypeName(TPointType t)
{
    switch (t) {
    case ptU16: return "u16";
    case ptS16: return "s16";
    case ptU32: return "u32";
    case ptF32: return "f32";
    case ptBit: return "bit";
    }
    return "?";
}

int PointWidth(TPointType t)
{
    return t == ptU32 || t == ptF32 ? 2 : 1;
}

static bool IsBitTable(TSimTable t)
{
    return t == stCoil || t == stDiscreteInput;
}

// --- kinds --------------------------------------------------------------------------------------

TPointSpec &TDeviceKind::Add(TSimTable table, Word address, const QString &name, TPointType type, bool writable,
                             double initial, const QString &note)
{
    TPointSpec p;
    p.Name = name;
    p.Table = table;
    p.Address = address;
    // Coils and discrete inputs are single bits, so the requested type is overridden for them.
    p.Type = IsBitTable(table) ? ptBit : type;
    // Modbus has no function that writes discrete inputs or input registers, so the flag is
    // dropped for those tables.
    p.Writable = writable && (table == stCoil || table == stHolding);
    p.Initial = initial;
    p.Note = note;
    Points.push_back(p);
    // The reference lets the caller set Min and Max on the new point, but it is valid only until
    // the next Add, since push_back may move the vector's elements.
    return Points.back();
}

// An empty initial function starts every item at 0. The items have no name, so Find never returns
// them.
void TDeviceKind::AddBlock(TSimTable table, Word first, int count, bool writable, const std::function<double(int)> &initial)
{
    for (int i = 0; i < count; ++i)
        Add(table, Word(first + i), QString(), ptU16, writable, initial ? initial(i) : 0.0);
}

// Linear search, ignoring case; with duplicate names the first one added wins. Skipping empty
// names keeps an empty query from matching an anonymous item.
const TPointSpec *TDeviceKind::Find(const QString &name) const
{
    for (const TPointSpec &p : Points)
        if (!p.Name.isEmpty() && p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// --- faults -------------------------------------------------------------------------------------

bool ParseSimFault(const QStringList &words, TSimFault &fault, QString &error)
{
    if (words.isEmpty()) {
        error = QStringLiteral("a fault needs a kind: none, silent, bad-crc, wrong-address [N], exception CODE, late MS, echo");
        return false;
    }
    // Parsed into a local copy, so the caller's fault is unchanged whenever false is returned.
    TSimFault f;
    // The share may be glued to the last word ("late:300@0.1", "silent@0.5") or be a word of its
    // own ("late 300 @0.1", "1:late:300:@0.1").
    QStringList all = words;
    QString &last = all.last();
    const int at = last.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        bool ok = false;
        const QString share = last.mid(at + 1);
        f.Probability = share.toDouble(&ok);
        if (!ok || f.Probability < 0 || f.Probability > 1) {
            error = QStringLiteral("the share after @ must be between 0 and 1, not \"%1\"").arg(share);
            return false;
        }
        last = last.left(at);
        if (last.isEmpty() && all.size() > 1)
            all.removeLast();
    }
    const QString kind = all[0].toLower();
    const QStringList args = all.mid(1);
    auto number = [&](int min, int max, const char *what) {
        bool ok = false;
        // A missing argument reads as empty text, which fails to convert and so gives the same
        // error as a bad one. Base 0 accepts 0x02 too.
        const int v = args.value(0).toInt(&ok, 0);
        if (!ok || v < min || v > max) {
            error = QStringLiteral("%1 must be between %2 and %3, not \"%4\"").arg(QLatin1String(what)).arg(min).arg(max).arg(args.value(0));
            return false;
        }
        f.Argument = v;
        return true;
    };
    if (kind == QLatin1String("none")) {
        f.Kind = sfNone;
    } else if (kind == QLatin1String("silent")) {
        f.Kind = sfSilent;
    } else if (kind == QLatin1String("bad-crc")) {
        f.Kind = sfBadCrc;
    } else if (kind == QLatin1String("echo")) {
        f.Kind = sfEcho;
    } else if (kind == QLatin1String("wrong-address")) {
        f.Kind = sfWrongAddress;
        // The station is optional here; without it Argument stays 0.
        if (!args.isEmpty() && !number(0, 255, "the station"))
            return false;
    } else if (kind == QLatin1String("exception")) {
        f.Kind = sfException;
        if (!number(0, 255, "the exception code"))
            return false;
    } else if (kind == QLatin1String("late")) {
        f.Kind = sfLate;
        if (!number(1, 60000, "the delay in ms"))
            return false;
    } else {
        error = QStringLiteral("unknown fault \"%1\": none, silent, bad-crc, wrong-address [N], exception CODE, late MS, echo").arg(kind);
        return false;
    }
    fault = f;
    return true;
}

// Writes a fault in a form ParseSimFault can read back: late with 300 ms and a share of 0.1 gives
// "late 300 @0.1". "none" returns early, because a share means nothing for it.
QString SimFaultText(const TSimFault &fault)
{
    QString t;
    switch (fault.Kind) {
    case sfNone: return QStringLiteral("none");
    case sfSilent: t = QStringLiteral("silent"); break;
    case sfBadCrc: t = QStringLiteral("bad-crc"); break;
    case sfEcho: t = QStringLiteral("echo"); break;
    case sfWrongAddress: t = QStringLiteral("wrong-address %1").arg(fault.Argument); break;
    case sfException: t = QStringLiteral("exception %1").arg(fault.Argument); break;
    case sfLate: t = QStringLiteral("late %1").arg(fault.Argument); break;
    }
    if (fault.Probability < 1.0)
        t += QStringLiteral(" @%1").arg(fault.Probability);
    return t;
}

// --- devices ------------------------------------------------------------------------------------

TSimDevice::TSimDevice(const TDeviceKind &kind, Byte address, quint32 seed, const QMap<QString, double> &initial)
    : FKind(kind), FAddress(address), FRandom(seed ^ (quint32(address) * 2654435761u))
{
    for (const TPointSpec &p : kind.Points) {
        const quint32 first = Key(p.Table, p.Address);
        // The maps point into kind.Points and FKind is a reference, so the kind must outlive the
        // device and its Points must not change once a device has been made.
        FSpecOf.insert(first, &p);
        for (int i = 0; i < PointWidth(p.Type); ++i) {
            const quint32 k = Key(p.Table, Word(p.Address + i));
            FOwner.insert(k, &p);
            // The item has to exist before SetValue below, because SetRaw ignores keys that are
            // not in FItems.
            FItems.insert(k, 0);
        }
        TPointRef ref{p.Table, p.Address, p.Type};
        SetValue(ref, p.Initial, true);
    }
    // Overrides come after all points exist, so an entry may address any item by name or by
    // address.
    for (auto it = initial.begin(); it != initial.end(); ++it) {
        TPointRef ref;
        QString error;
        if (Resolve(it.key(), ref, error))
            SetValue(ref, it.value(), true);
        else
            FInitError = error;
    }
    // Every behaviour is created before the first Start, and both follow the starting values,
    // because Start reads the points it will drive.
    for (const TBehaviourFactory &make : kind.Behaviours)
        FBehaviours.push_back(make());
    for (auto &b : FBehaviours)
        b->Start(*this);
}

bool TSimDevice::Exists(TSimTable table, Word address) const
{
    return FItems.contains(Key(table, address));
}

TItemWriteStatus TSimDevice::CanWrite(TSimTable table, Word address, Word value)
{
    // FOwner also covers the second register of a 32-bit point; FSpecOf knows only the first.
    const TPointSpec *p = FOwner.value(Key(table, address), nullptr);
    if (!p || !p->Writable)
        return iwsIllegalAddress;
    // One register of a 32-bit point is only half a value, so the range can't be judged there and
    // is skipped.
    if (PointWidth(p->Type) == 1) {
        // The range is in typed units: 0xFFF6 in an s16 point is compared as -10, not 65526.
        const double v = p->Type == ptS16 ? double(std::int16_t(value)) : double(value);
        if (v < p->Min || v > p->Max)
            return iwsIllegalValue;
    }
    // The first behaviour that objects decides the reply; later ones are not asked.
    for (auto &b : FBehaviours) {
        const TItemWriteStatus s = b->CanWrite(*this, table, address, value);
        if (s != iwsAllowWrite)
            return s;
    }
    return iwsAllowWrite;
}

void TSimDevice::Write(TSimTable table, Word address, Word value)
{
    // Forced, so a write from the line changes a held item as well. It is stored before the
    // behaviours hear of it, which lets Written read the new value or clear it again.
    SetRaw(table, address, value, true);
    for (auto &b : FBehaviours)
        b->Written(*this, table, address, value);
}

Word TSimDevice::Raw(TSimTable table, Word address) const
{
    return FItems.value(Key(table, address), 0);
}

void TSimDevice::SetRaw(TSimTable table, Word address, Word value, bool force)
{
    const quint32 k = Key(table, address);
    auto it = FItems.find(k);
    // Unknown addresses are dropped silently, so the set of items stays as the constructor made
    // it.
    if (it == FItems.end())
        return;
    if (!force && FHeld.value(k, false))
        return;
    *it = IsBitTable(table) ? Word(value != 0) : value;
}

double TSimDevice::Value(const TPointRef &ref) const
{
    const Word hi = Raw(ref.Table, ref.Address);
    switch (ref.Type) {
    case ptU16:
    case ptBit: return hi;
    case ptS16: return std::int16_t(hi);
    // High word first: registers 1 and 2 give 1 * 65536 + 2 = 65538.
    case ptU32: return double((quint32(hi) << 16) | Raw(ref.Table, Word(ref.Address + 1)));
    case ptF32: {
        const quint32 bits = (quint32(hi) << 16) | Raw(ref.Table, Word(ref.Address + 1));
        float f;
        // Copies the bit pattern; a cast would convert the number, and reading through a pointer
        // of another type is undefined.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    }
    return 0;
}

void TSimDevice::SetValue(const TPointRef &ref, double value, bool force)
{
    switch (ref.Type) {
    case ptBit:
        SetRaw(ref.Table, ref.Address, value != 0 ? 1 : 0, force);
        break;
    case ptU16:
        // Clamping before the cast makes values saturate instead of wrap: 70000 is stored as 65535
        // and -3 as 0, while 12.6 rounds to 13.
        SetRaw(ref.Table, ref.Address, Word(std::lround(std::clamp(value, 0.0, 65535.0))), force);
        break;
    case ptS16:
        SetRaw(ref.Table, ref.Address, Word(std::int16_t(std::lround(std::clamp(value, -32768.0, 32767.0)))), force);
        break;
    case ptU32: {
        // llround is needed because long may have only 32 bits, too few for the upper half of this
        // range.
        const quint32 v = quint32(std::llround(std::clamp(value, 0.0, 4294967295.0)));
        SetRaw(ref.Table, ref.Address, Word(v >> 16), force);
        SetRaw(ref.Table, Word(ref.Address + 1), Word(v & 0xFFFF), force);
        break;
    }
    case ptF32: {
        // Floats are neither clamped nor rounded to whole numbers; they only lose precision beyond
        // 32 bits.
        const float f = float(value);
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        SetRaw(ref.Table, ref.Address, Word(bits >> 16), force);
        SetRaw(ref.Table, Word(ref.Address + 1), Word(bits & 0xFFFF), force);
        break;
    }
    }
}

double TSimDevice::Value(const QString &name) const
{
    const TPointSpec *p = FKind.Find(name);
    return p ? Value(TPointRef{p->Table, p->Address, p->Type}) : 0.0;
}

void TSimDevice::SetValue(const QString &name, double value)
{
    if (const TPointSpec *p = FKind.Find(name))
        SetValue(TPointRef{p->Table, p->Address, p->Type}, value);
}

bool TSimDevice::Resolve(const QString &text, TPointRef &ref, QString &error) const
{
    // Names are tried first, so a point name wins over the address form.
    if (const TPointSpec *p = FKind.Find(text)) {
        ref = TPointRef{p->Table, p->Address, p->Type};
        return true;
    }
    const QStringList parts = text.split(QLatin1Char(':'));
    TSimTable table;
    bool ok = false;
    // Base 0 allows hexadecimal addresses such as hr:0x10. Text without a colon gives an empty
    // part, which leaves ok false.
    const uint address = parts.value(1).toUInt(&ok, 0);
    if (parts.size() < 2 || parts.size() > 3 || !ParseSimTable(parts[0], table) || !ok || address > 65535) {
        error = QStringLiteral("\"%1\" is neither a point of %2 nor TABLE:ADDRESS[:TYPE] (co, di, hr, ir; u16, s16, u32, f32)")
                    .arg(text, FKind.Name);
        return false;
    }
    ref.Table = table;
    ref.Address = Word(address);
    // Without an explicit type, the point that starts at this address supplies it. With an f32 at
    // hr:100, "hr:100" reads the float, but "hr:101" is no point's start and reads as a plain u16.
    const TPointSpec *spec = FSpecOf.value(Key(table, ref.Address), nullptr);
    ref.Type = IsBitTable(table) ? ptBit : spec ? spec->Type : ptU16;
    if (parts.size() == 3) {
        bool known = false;
        for (TPointType t : {ptU16, ptS16, ptU32, ptF32})
            if (parts[2].compare(QLatin1String(PointTypeName(t)), Qt::CaseInsensitive) == 0) {
                ref.Type = t;
                known = true;
            }
        if (!known || IsBitTable(table)) {
            error = QStringLiteral("bad type \"%1\" for %2 (u16, s16, u32, f32 for registers)").arg(parts[2], parts[0]);
            return false;
        }
    }
    // Both registers of a 32-bit type must exist, so hr:ADDRESS:f32 on the last register of a
    // block is refused.
    for (int i = 0; i < PointWidth(ref.Type); ++i)
        if (!Exists(table, Word(ref.Address + i))) {
            error = QStringLiteral("%1 has no %2:%3").arg(FKind.Name, QLatin1String(SimTableName(table))).arg(ref.Address + i);
            return false;
        }
    return true;
}

void TSimDevice::Hold(const TPointRef &ref, bool on)
{
    // Holds are kept per register, so a 32-bit point is pinned in both halves, and any other
    // reference to those registers finds them held too.
    for (int i = 0; i < PointWidth(ref.Type); ++i) {
        const quint32 k = Key(ref.Table, Word(ref.Address + i));
        if (on)
            FHeld.insert(k, true);
        else
            FHeld.remove(k);
    }
}

bool TSimDevice::Held(TSimTable table, Word address) const
{
    return FHeld.value(Key(table, address), false);
}

void TSimDevice::Advance(double seconds)
{
    // Short steps: the models' controllers recompute their outputs at every step, so a long
    // advance neither overshoots nor skips a state.
    while (seconds > 1e-12) {
        // Advancing 0.6 s runs steps of 0.25, 0.25 and 0.10 s. The loop's small threshold stops
        // rounding residue from causing one more tick; zero or negative time runs none.
        const double step = std::min(seconds, 0.25);
        // Behaviours run in the order the kind lists them, so a later one sees what earlier ones
        // stored in the same step.
        for (auto &b : FBehaviours)
            b->Tick(*this, step);
        seconds -= step;
    }
}

double TSimDevice::Gauss(double sigma)
{
    // With no spread the generator isn't touched, so noiseless points don't shift the random
    // sequence of the others.
    return sigma <= 0 ? 0.0 : sigma * FNormal(FRandom);
}

QStringList TSimDevice::Describe() const
{
    QStringList lines;
    for (const TPointSpec &p : FKind.Points) {
        if (p.Name.isEmpty())
            continue;
        const TPointRef ref{p.Table, p.Address, p.Type};
        QString where = QStringLiteral("%1:%2").arg(QLatin1String(SimTableName(p.Table))).arg(p.Address);
        // A 32-bit point is shown with both its registers, for example hr:100-101.
        if (PointWidth(p.Type) == 2)
            where += QStringLiteral("-%1").arg(p.Address + 1);
        lines << QStringLiteral("%1 %2 %3 %4 = %5%6")
                     .arg(p.Name, where, QLatin1String(PointTypeName(p.Type)),
                          p.Writable ? QStringLiteral("rw") : QStringLiteral("ro"))
                     .arg(Value(ref))
                     .arg(p.Note.isEmpty() ? QString() : QStringLiteral("  (") + p.Note + QLatin1Char(')'));
    }
    return lines;
}
