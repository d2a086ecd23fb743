/*
 * Turns one line of text into an action on a simulated device or on the whole line of devices, and
 * always hands back one line of reply. The first word picks a branch; small helpers then check the
 * word count and turn the remaining words into a device, a point or a number. A helper that fails
 * throws, and the single handler at the end makes that the error reply. In each branch the checks
 * come before the first change, so a command answered with an error has changed nothing.
 */
#include "ModbusSimControl.h"

#include "ModbusSimLine.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Integer types go through qint64 because QString's default for a double keeps six significant
// digits: 16777216 would read 1.67772e+07. It also holds the full unsigned 32-bit range; a
// fraction is cut off, not rounded.
QString ValueText(double v, TPointType type)
{
    if (type == ptF32)
        return QString::number(v, 'g', 7);
    return QString::number(qint64(v));
}

// Carries the reason from the helpers to the handler in Execute, which leaves their return values
// free for the result itself.
struct TControlError
{
    QString Text;
};

} // namespace

QString TModbusSimControl::Execute(const QString &text)
{
    // Runs of blanks and tabs count as one separator, so no argument can contain a space.
    const QStringList w = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return QStringLiteral("error empty command (help lists them)");
    // Only the command word ignores case; "GET" works, but "freeze ON" is refused.
    const QString cmd = w[0].toLower();
    // n counts the command word too: "get 10 flow" has 3. Surplus words are ignored.
    auto need = [&](int n, const char *form) {
        if (w.size() < n)
            throw TControlError{QStringLiteral("%1 takes %2").arg(cmd, QLatin1String(form))};
    };
    // Base 0 accepts 0x0a for 10, but also reads a leading zero as octal, so 010 is station 8. The
    // limit is tested before the cast to Byte, which would otherwise turn 266 into 10.
    auto station = [&]() -> TSimDevice & {
        bool ok = false;
        const uint a = w.value(1).toUInt(&ok, 0);
        TSimDevice *d = ok && a <= 255 ? FLine.Device(Byte(a)) : nullptr;
        if (!d)
            throw TControlError{QStringLiteral("no device at station %1").arg(w.value(1))};
        return *d;
    };
    auto point = [&](TSimDevice &d, const QString &t) {
        TPointRef ref;
        QString error;
        if (!d.Resolve(t, ref, error))
            throw TControlError{error};
        return ref;
    };
    // Decimal is tried first, so 010 is ten here, unlike in a station address; 0x10 fails as a
    // double and is then read as 16.
    auto number = [&](const QString &t) {
        bool ok = false;
        double v = t.toDouble(&ok);
        if (!ok) {
            const long long i = t.toLongLong(&ok, 0); // 0x... too
            v = double(i);
        }
        if (!ok)
            throw TControlError{QStringLiteral("\"%1\" is not a number").arg(t)};
        return v;
    };
    try {
        if (cmd == QLatin1String("help")) {
            return QStringLiteral("ok devices describe get set hold release fault refuse requests last freeze advance "
                                  "time-scale time help quit");
        } else if (cmd == QLatin1String("devices")) {
            QStringList list;
            for (TSimDevice *d : FLine.Devices())
                list << QStringLiteral("%1:%2").arg(d->Address()).arg(d->Kind().Name);
            return QStringLiteral("ok ") + list.join(QLatin1Char(' '));
        } else if (cmd == QLatin1String("describe")) {
            need(2, "STATION");
            TSimDevice &d = station();
            QStringList parts;
            for (const TPointSpec &p : d.Kind().Points) {
                if (p.Name.isEmpty())
                    continue;
                const TPointRef ref{p.Table, p.Address, p.Type};
                // The arg calls fill the lowest markers left, so their order must follow the
                // numbering. A part reads like flow=hr:32/f32/rw=1.5.
                parts << QStringLiteral("%1=%2:%3/%4/%5=%6")
                             .arg(p.Name, QLatin1String(SimTableName(p.Table)))
                             .arg(p.Address)
                             .arg(QLatin1String(PointTypeName(p.Type)), p.Writable ? QStringLiteral("rw") : QStringLiteral("ro"))
                             .arg(ValueText(d.Value(ref), p.Type));
            }
            return QStringLiteral("ok %1 %2").arg(d.Kind().Name, parts.join(QStringLiteral("; ")));
        } else if (cmd == QLatin1String("get")) {
            need(3, "STATION POINT");
            TSimDevice &d = station();
            const TPointRef ref = point(d, w[2]);
            return QStringLiteral("ok ") + ValueText(d.Value(ref), ref.Type);
        } else if (cmd == QLatin1String("set") || cmd == QLatin1String("hold")) {
            const bool hold = cmd == QLatin1String("hold");
            need(hold ? 3 : 4, hold ? "STATION POINT [VALUE]" : "STATION POINT VALUE");
            TSimDevice &d = station();
            const TPointRef ref = point(d, w[2]);
            // The store is forced, so it also changes a point that is already held. Without VALUE,
            // "hold" pins whatever the point contains now.
            if (w.size() >= 4)
                d.SetValue(ref, number(w[3]), true);
            if (hold)
                d.Hold(ref, true);
            return QStringLiteral("ok");
        } else if (cmd == QLatin1String("release")) {
            need(3, "STATION POINT");
            TSimDevice &d = station();
            d.Hold(point(d, w[2]), false);
            return QStringLiteral("ok");
        } else if (cmd == QLatin1String("fault")) {
            need(3, "STATION KIND [ARG] [@P]");
            TSimDevice &d = station();
            // Parsed into a local first, so a bad fault description leaves the device's current
            // fault in force.
            TSimFault f;
            QString error;
            if (!ParseSimFault(w.mid(2), f, error))
                throw TControlError{error};
            d.Fault = f;
            return QStringLiteral("ok ") + SimFaultText(f);
        } else if (cmd == QLatin1String("refuse")) {
            need(4, "STATION POINT CODE");
            TSimDevice &d = station();
            const TPointRef ref = point(d, w[2]);
            bool ok = false;
            const int code = w[3].toInt(&ok);
            if (!ok || code < 0 || code > 255)
                throw TControlError{QStringLiteral("the exception code must be 0..255, not \"%1\"").arg(w[3])};
            // A 32-bit point is entered under both its registers, so touching either half is
            // refused: hr:32:f32 gives keys 131104 and 131105, table 2 shifted by 16 bits plus the
            // address.
            for (int i = 0; i < PointWidth(ref.Type); ++i) {
                const quint32 key = TSimDevice::Key(ref.Table, Word(ref.Address + i));
                if (code == 0)
                    d.Refusals.remove(key);
                else
                    d.Refusals.insert(key, code);
            }
            return QStringLiteral("ok");
        } else if (cmd == QLatin1String("requests")) {
            need(2, "STATION");
            return QStringLiteral("ok %1").arg(station().Requests);
        } else if (cmd == QLatin1String("last")) {
            need(2, "STATION");
            const QString last = station().LastRequest;
            return last.isEmpty() ? QStringLiteral("ok (none)") : QStringLiteral("ok ") + last;
        } else if (cmd == QLatin1String("freeze")) {
            need(2, "on|off");
            if (w[1] != QLatin1String("on") && w[1] != QLatin1String("off"))
                throw TControlError{QStringLiteral("freeze takes on or off")};
            FLine.SetFrozen(w[1] == QLatin1String("on"));
            return QStringLiteral("ok");
        } else if (cmd == QLatin1String("advance")) {
            need(2, "SECONDS");
            const double s = number(w[1]);
            // The devices step a quarter of a second at a time while the line waits: an hour is
            // a fraction of a second, a day would stall the line for seconds.
            if (!(s >= 0 && s <= 3600))
                throw TControlError{QStringLiteral("advance takes 0..3600 seconds (send more for longer)")};
            FLine.Advance(s);
            return QStringLiteral("ok");
        } else if (cmd == QLatin1String("time-scale")) {
            need(2, "X");
            const double x = number(w[1]);
            if (!(x > 0 && x <= 10000))
                throw TControlError{QStringLiteral("the time scale must be above 0 and at most 10000")};
            FLine.SetTimeScale(x);
            return QStringLiteral("ok");
        } else if (cmd == QLatin1String("time")) {
            return QStringLiteral("ok %1").arg(FLine.DeviceTime(), 0, 'f', 3);
        } else if (cmd == QLatin1String("quit")) {
            // Only raises the flag, so the caller still gets the "ok" to send before it acts on
            // QuitRequested().
            FQuit = true;
            return QStringLiteral("ok");
        }
        return QStringLiteral("error unknown command \"%1\" (help lists them)").arg(w[0]);
    } catch (const TControlError &e) {
        return QStringLiteral("error ") + e.Text;
    }
}
